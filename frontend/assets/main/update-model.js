// When the update checks run and what the banner says, without the document:
// the page hands in the updater's calls, the clock and the banner's setters.
//
//   deps.check()                 -> the update ({ version, ... }) or null
//   deps.install(update, onEvent) downloads and installs; onEvent({ event, data })
//   deps.restart()               starts the installed program
//   deps.now()                   milliseconds since 1970
//   deps.view.announce(text)     sets the banner's text and shows it
//   deps.view.text(text)         sets the banner's text
//   deps.view.busy(on)           disables (or enables) the install button
//   deps.translate(key, params)

export const CHECK_EVERY_MS = 10 * 60 * 1000;
export const FOCUS_AFTER_MS = 60 * 1000;

export function createUpdateFlow(deps) {
  // `shown`: the banner's text as its key and values, so a language switch
  // can say it again.
  const state = { pending: null, installing: false, lastCheck: 0, shown: null };
  const t = (key, params) => deps.translate(key, params) ?? '';
  const say = (key, params, first) => {
    state.shown = { key, params };
    if (first) deps.view.announce(t(key, params));
    else deps.view.text(t(key, params));
  };

  // The banner's text again, in the language now chosen.
  function redraw() {
    if (state.shown) deps.view.text(t(state.shown.key, state.shown.params));
  }

  async function checkForUpdate() {
    if (state.installing) return;
    state.lastCheck = deps.now();
    let update;
    try {
      update = await deps.check();
    } catch (_) {
      return; // silent: the next scheduled or focus check tries again
    }
    state.pending = update || null;
    if (state.pending) say('updateAvailable', { v: String(state.pending.version ?? '') }, true);
  }

  function onFocus() {
    if (deps.now() - state.lastCheck > FOCUS_AFTER_MS) checkForUpdate();
  }

  async function installUpdate() {
    if (!state.pending || state.installing) return;
    deps.view.busy(true);
    state.installing = true;
    let total = 0;
    let received = 0;
    const onEvent = (e) => {
      if (!e || typeof e !== 'object') return;
      const data = e.data && typeof e.data === 'object' ? e.data : {};
      if (e.event === 'Started') {
        total = Number(data.contentLength) > 0 ? Number(data.contentLength) : 0;
      } else if (e.event === 'Progress') {
        received += Number(data.chunkLength) || 0;
        if (total) say('updating', { p: String(Math.round((received / total) * 100)) });
      }
    };
    try {
      await deps.install(state.pending, onEvent);
      await deps.restart();
    } catch (e) {
      say('updateFailed', { e: String(e && e.message ? e.message : e) });
      deps.view.busy(false);
      state.installing = false;
    }
  }

  return { state, checkForUpdate, onFocus, installUpdate, redraw };
}
