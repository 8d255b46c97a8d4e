// The page side of the bridge to the native program.
//
// invoke(name, args) calls a native command and resolves with its JSON result
// or rejects with its error text. listen(name, handler) receives events from
// the native side and from other pages; emit(name, payload) sends an event to
// every window. windowOp(op, args) is invoke for the commands that act on
// the calling window or that only the main window calls (its size, the
// token, updates): one way to the native side, which decides who may call
// what.
//
// Pages under test set globalThis.__morviBridge to an object with the same
// four functions before any module loads.

let native = null; // promise of the adapter
// The largest arguments the native side takes in one call.
const MAX_CALL_CHARS = 24 * 1024 * 1024;
const handlers = new Map(); // event name -> Set of handlers

function deliver(name, payload) {
  const set = handlers.get(name);
  if (!set) return;
  for (const h of [...set]) {
    try {
      h({ event: name, payload });
    } catch (e) {
      console.error(e);
    }
  }
}

function connect() {
  if (native) return native;
  const stub = globalThis.__morviBridge;
  if (stub) {
    native = Promise.resolve({
      invoke: (n, a) => stub.invoke(n, a),
      emit: (n, p) => stub.emit && stub.emit(n, p),
      windowOp: (op, a) => (stub.windowOp ? stub.windowOp(op, a) : Promise.resolve(null)),
      openUrl: (u) => Promise.resolve(stub.openUrl && stub.openUrl(u)),
      subscribe: (n) => stub.listen && stub.listen(n, (payload) => deliver(n, payload)),
    });
    return native;
  }
  native = new Promise((resolve, reject) => {
    if (typeof QWebChannel === 'undefined' || !globalThis.qt || !qt.webChannelTransport) {
      reject(new Error('no bridge'));
      return;
    }
    // eslint-disable-next-line no-undef
    new QWebChannel(qt.webChannelTransport, (ch) => {
      const b = ch.objects.bridge;
      const pending = new Map();
      let next = 1;
      b.reply.connect((id, ok, json) => {
        const p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        let value = null;
        try {
          value = json === '' ? null : JSON.parse(json);
        } catch (_) {
          value = json;
        }
        if (ok) p.resolve(value);
        else p.reject(value);
      });
      b.event.connect((name, json) => {
        let payload = null;
        try {
          payload = json === '' ? null : JSON.parse(json);
        } catch (_) {
          payload = json;
        }
        deliver(name, payload);
      });
      const call = (fn, name, args) =>
        new Promise((res, rej) => {
          const json = JSON.stringify(args === undefined ? {} : args);
          // The transport drops what the native side would refuse; answer
          // here, in the native side's words.
          if (json.length > MAX_CALL_CHARS) {
            rej(`invalid args for command \`${String(name).slice(0, 48)}\`: larger than ${MAX_CALL_CHARS} characters`);
            return;
          }
          const id = String(next++);
          pending.set(id, { resolve: res, reject: rej });
          fn(id, name, json);
        });
      resolve({
        invoke: (n, a) => call((id, n2, j) => b.invoke(id, n2, j), n, a),
        emit: (n, p) => b.emitEvent(n, JSON.stringify(p === undefined ? null : p)),
        windowOp: (op, a) => call((id, op2, j) => b.invoke(id, op2, j), op, a),
        openUrl: (u) =>
          new Promise((res, rej) => {
            const id = String(next++);
            pending.set(id, { resolve: res, reject: rej });
            b.openUrl(id, String(u));
          }),
        subscribe: () => {},
      });
    });
  });
  return native;
}

// The address under which a page may load a local file that the program
// serves to it (a clip of the Videos folder's "Morvi Overlay"): the path's
// parts percent-encoded under morvi://asset.
export function assetUrl(path) {
  return `morvi://asset${String(path).split('/').map(encodeURIComponent).join('/')}`;
}

export async function invoke(name, args = {}) {
  const b = await connect();
  return b.invoke(name, args);
}

export async function listen(name, handler) {
  let set = handlers.get(name);
  const first = !set;
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  set.add(handler);
  const b = await connect();
  if (first) b.subscribe(name);
  return () => set.delete(handler);
}

export async function emit(name, payload) {
  const b = await connect();
  b.emit(name, payload);
  // Native events reach every window, this one included, through the channel;
  // under a test stub the page hears its own event at once.
  if (globalThis.__morviBridge && globalThis.__morviBridge.echo) deliver(name, payload);
}

export async function windowOp(op, args = {}) {
  const b = await connect();
  return b.windowOp(op, args);
}

// Hands an address to the default browser. Answers null, or the refusal's
// text ("too_many_links", "address_refused") for the page to show; the
// program also says so in its toast.
export async function openUrl(url) {
  const b = await connect();
  try {
    await b.openUrl(url);
    return null;
  } catch (e) {
    return String(e);
  }
}
