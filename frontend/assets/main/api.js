// Client of the maker's web service (JSON under /v1/).
//
// The bearer token is the account's only credential, so it lives in the
// desktop's secret store on the native side, never in local storage; this
// module holds a copy in memory for the requests. The service address must be
// https, or plain http on the loopback interface (for local testing).
import { invoke, windowOp } from '../bridge.js';
import { translate } from '../icons.js';

export const DEFAULT_API_URL = 'https://halvane.app';
export const FORMER_API_HOST = 'skorvel.app';

const store = () => globalThis.localStorage;

export function isServiceUrl(text) {
  let u;
  try {
    u = new URL(text);
  } catch (_) {
    return false;
  }
  if (u.username || u.password) return false;
  if (u.protocol === 'https:') return true;
  if (u.protocol !== 'http:') return false;
  const host = u.hostname.toLowerCase();
  return host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

const trimSlashes = (s) => String(s).replace(/\/+$/, '');

// The build names the service (a test build a loopback stand-in); the
// product's own address stands until the native side has answered.
let buildUrl = DEFAULT_API_URL;
let buildUrlLoad = null;

export function loadServiceUrl() {
  if (!buildUrlLoad) {
    buildUrlLoad = windowOp('service_url').then((v) => {
      if (typeof v === 'string' && isServiceUrl(trimSlashes(v))) buildUrl = trimSlashes(v);
    }, () => {});
  }
  return buildUrlLoad;
}

let token = null;
let persistent = true;
let tokenLoad = null;
const tokenWatchers = new Set();

// `fn` runs whenever the token is known anew: read at start, set or removed.
export function onTokenChange(fn) {
  tokenWatchers.add(fn);
}
const tokenChanged = () => { for (const fn of tokenWatchers) fn(); };

// Reads the token from the native store once; a token an older version left in
// local storage moves there and is then deleted from local storage.
export function loadToken() {
  if (tokenLoad) return tokenLoad;
  tokenLoad = (async () => {
    try {
      const got = await windowOp('token_get');
      token = got && typeof got.token === 'string' && got.token ? got.token : null;
      persistent = !got || got.persistent !== false;
    } catch (_) {
      token = null;
    }
    let legacy = null;
    try {
      legacy = store().getItem('apiToken');
    } catch (_) { /* no storage */ }
    if (legacy) {
      if (!token) {
        try {
          const r = await windowOp('token_set', { token: legacy });
          persistent = !r || r.persistent !== false;
          token = legacy;
        } catch (_) {
          // Nothing else holds the credential yet: keep it where it is and
          // try again at the next start, using it for this session meanwhile.
          token = legacy;
          return;
        }
      }
      store().removeItem('apiToken');
    }
  })().finally(tokenChanged);
  return tokenLoad;
}

// Stores (or with null/empty removes) the token in the native store.
export async function setToken(value) {
  await loadToken();
  token = typeof value === 'string' && value ? value : null;
  tokenChanged();
  const r = await windowOp('token_set', { token });
  persistent = !r || r.persistent !== false;
  return persistent;
}

export const apiConfig = {
  get url() {
    let v = null;
    try {
      v = store().getItem('apiUrl');
    } catch (_) { /* no storage */ }
    if (v && isServiceUrl(trimSlashes(v))) return trimSlashes(v);
    return buildUrl;
  },
  set url(v) {
    const text = trimSlashes(v);
    if (!isServiceUrl(text)) throw new Error('insecure_url');
    store().setItem('apiUrl', text);
  },
  get token() {
    return token;
  },
  set token(v) {
    setToken(v).catch(() => {});
  },
  // False when the desktop has no secret store: a sign-in then lasts only until the program ends.
  get tokenPersistent() {
    return persistent;
  },
};

// A stored address of the former host is dropped so the default applies.
export function dropFormerServiceUrl() {
  try {
    const v = store().getItem('apiUrl');
    if (v && v.toLowerCase().includes(FORMER_API_HOST.toLowerCase())) store().removeItem('apiUrl');
  } catch (_) { /* no storage */ }
}

export class ApiError extends Error {
  constructor(status, code) {
    super(`${status} ${code}`);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
  }
}

// How long one exchange with the service may take, body included, and how
// large an answer may be (the longest patch note is a small fraction of it).
export const requestLimits = { timeoutMs: 20000, maxBytes: 8 * 1024 * 1024 };

async function boundedText(res, abort) {
  const declared = Number(res.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > requestLimits.maxBytes) {
    abort.abort();
    throw new Error('too_large');
  }
  if (!res.body) return res.text();
  const reader = res.body.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > requestLimits.maxBytes) {
      abort.abort();
      throw new Error('too_large');
    }
    parts.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.byteLength;
  }
  return new TextDecoder().decode(all);
}

export async function apiRequest(method, path, body, query) {
  await Promise.all([loadToken(), loadServiceUrl()]);
  const url = new URL(apiConfig.url + path);
  if (!isServiceUrl(url.href)) throw new Error('insecure_url');
  if (query) {
    for (const [k, v] of Object.entries(query)) {
      if (v === null || v === undefined || v === '') continue;
      url.searchParams.set(k, String(v));
    }
  }
  const headers = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  // A redirect is refused, so the token goes to the service's own origin
  // and nowhere else; a stalled or endless answer ends in a failure that
  // the page shows, not in "loading" for good.
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), requestLimits.timeoutMs);
  const init = { method, headers, redirect: 'error', signal: abort.signal };
  if (body !== undefined) init.body = JSON.stringify(body);
  let res;
  let text;
  try {
    res = await fetch(url.href, init);
    text = await boundedText(res, abort);
  } finally {
    clearTimeout(timer);
  }
  let data = {};
  try {
    data = text ? JSON.parse(text) : {};
  } catch (_) {
    data = {};
  }
  if (data === null || typeof data !== 'object') data = {};
  if (res.status < 200 || res.status > 299) {
    const code = typeof data.error === 'string' && data.error ? data.error : 'unknown';
    throw new ApiError(res.status, code);
  }
  return data;
}

const seg = (v) => encodeURIComponent(String(v));

export const api = {
  health: () => apiRequest('GET', '/v1/health'),
  async register(displayName, characterName) {
    const r = await apiRequest('POST', '/v1/auth/register', { displayName, characterName });
    if (!r || typeof r.token !== 'string' || !r.token) throw new Error('bad_response');
    await setToken(r.token);
    return r.user;
  },
  me: () => apiRequest('GET', '/v1/me'),
  updateMe: (fields) => apiRequest('PATCH', '/v1/me', fields),
  heartbeat: (inGame, league) => apiRequest('POST', '/v1/heartbeat', { inGame, league }),
  profile: (id) => apiRequest('GET', `/v1/users/${seg(id)}`),
  listings: (f = {}) => apiRequest('GET', '/v1/listings', undefined, {
    kind: f.kind, category: f.category, league: f.league, online: f.online, q: f.q, pageSize: f.pageSize,
  }),
  myListings: () => apiRequest('GET', '/v1/listings/mine'),
  listing: (id) => apiRequest('GET', `/v1/listings/${seg(id)}`),
  createListing: (f) => apiRequest('POST', '/v1/listings', {
    kind: f.kind,
    category: f.category,
    league: f.league,
    title: f.title,
    description: f.description,
    priceAmount: f.priceAmount,
    priceCurrency: f.priceCurrency,
  }),
  updateListing: (id, fields) => apiRequest('PATCH', `/v1/listings/${seg(id)}`, fields),
  bumpListing: (id) => apiRequest('POST', `/v1/listings/${seg(id)}/bump`),
  deleteListing: (id) => apiRequest('DELETE', `/v1/listings/${seg(id)}`),
  requestService: (id, message) => apiRequest('POST', `/v1/listings/${seg(id)}/requests`, { message }),
  requests: (role, status) => apiRequest('GET', '/v1/requests', undefined, { role, status }),
  acceptRequest: (id) => apiRequest('POST', `/v1/requests/${seg(id)}/accept`),
  declineRequest: (id) => apiRequest('POST', `/v1/requests/${seg(id)}/decline`),
  completeRequest: (id) => apiRequest('POST', `/v1/requests/${seg(id)}/complete`),
  cancelRequest: (id) => apiRequest('POST', `/v1/requests/${seg(id)}/cancel`),
  vouch: (id, { positive, comment }) => apiRequest('POST', `/v1/requests/${seg(id)}/vouch`, { positive, comment }),
  report: (fields) => apiRequest('POST', '/v1/reports', fields),
  currencyRates: (league) => apiRequest('GET', '/v1/currency/rates', undefined, { league }),
  currency: (league) => apiRequest('GET', '/v1/currency', undefined, { league }),
  currencyHistory: (league, item, hours) => apiRequest('GET', '/v1/currency/history', undefined, { league, item, hours }),
  patchNotes: (lang) => apiRequest('GET', '/v1/patch-notes', undefined, { lang }),
  patchNote: (id, lang) => apiRequest('GET', `/v1/patch-notes/${seg(id)}`, undefined, { lang }),
  guides: (category, lang) => apiRequest('GET', '/v1/guides', undefined, { category, lang }),
  guide: (slug, lang) => apiRequest('GET', `/v1/guides/${seg(slug)}`, undefined, { lang }),
};

export function errorText(err) {
  if (err instanceof ApiError) {
    const t = translate(`err_${err.code}`);
    if (t) return t;
    return translate('err_generic', { c: err.code }) ?? `Error: ${err.code}`;
  }
  return translate('err_network') ?? 'network';
}

// Divine rates: the service first, the native snapshot when it has no Exalted rate.
export async function loadRates() {
  let league = '';
  try {
    league = store().getItem('league') || '';
  } catch (_) { /* no storage */ }
  try {
    const r = await api.currencyRates(league);
    if (r && typeof r.exalted === 'number' && r.exalted !== 0) return r;
  } catch (_) { /* fall back */ }
  return invoke('currency_rates', { league });
}
