// Opens the main window's page against the web service's loopback stand-in.
import { openPage } from '../harness.mjs';

export function mainCommands(extra = {}) {
  return {
    start_watch: () => ({ char_name: 'Ana', zone: null }),
    get_game_running: () => false,
    store_read: () => null,
    store_write: () => null,
    currency_rates: () => ({ league: 'Dawn', hour: 1_700_000_000, exalted: 400, chaos: 50 }),
    trade_data: () => ({ result: [] }),
    ...extra,
  };
}

// The native secret store of the web-service token, in memory: h.secret.token
// is what the page stored (null when it dropped it).
function secretStore(token) {
  const secret = { token };
  const windowOp = (op, args) => {
    if (op === 'token_get') return { token: secret.token, persistent: true };
    if (op === 'token_set') {
      secret.token = args && args.token ? args.token : null;
      return { persistent: true };
    }
    return null;
  };
  return { secret, windowOp };
}

// With clock set, the page's timers and Date run on a fake clock installed
// before any of its scripts (page.clock.runFor moves it on).
export async function openMain(svc, { lang = 'en', storage = {}, commands = {}, clock = false, viewport, token = null } = {}) {
  const seed = { apiUrl: svc.url, lang, ...storage };
  const { secret, windowOp } = secretStore(token);
  const opts = { commands: mainCommands(commands), storage: seed, viewport, windowOp };
  let h;
  if (!clock) {
    h = await openPage('/index.html', opts);
  } else {
    h = await openPage('/icon.png', opts);
    await h.page.clock.install();
    await h.page.goto(new URL('/index.html', h.page.url()).href);
  }
  h.secret = secret;
  return h;
}

export async function show(page, id) {
  await page.evaluate((p) => document.querySelector(`.nav[data-page="${p}"]`).click(), id);
}

export const text = (page, sel) => page.evaluate((s) => document.querySelector(s).textContent, sel);

export async function until(fn, what, ms = 5000) {
  const end = Date.now() + ms;
  while (!(await fn())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
