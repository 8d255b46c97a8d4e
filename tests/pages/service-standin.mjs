// A loopback stand-in for the maker's web service under /v1/, for the page
// tests and the end-to-end run. It keeps its records in memory, answers the
// cross-origin preflight as the real service must, and lets a test slow an
// answer down, fail it, or drop the connection.
//
//   const svc = await startServiceStandin();           // any free port
//   svc.url                                            // http://127.0.0.1:N
//   svc.seen                                           // [{ method, path, query, body, auth }]
//   svc.hook = (req) => ({ status: 500 })               // or { delay: 300 }, or { drop: true }
//   svc.hook = (req) => ({ status: 307, headers: { location } })
import http from 'node:http';

const HOUR = 3600;

function fixtures(now) {
  const hour = Math.floor(now / 1000 / HOUR) * HOUR;
  const currencyItems = [
    { item: 'divine', name: 'Divine Orb', icon: '', ex: 412.5, div: 1, change24: 2.345, volume: 18234, low: false },
    { item: 'chaos', name: 'Chaos Orb', icon: '', ex: 8.4, div: 0.02036, change24: -1.04, volume: 9120, low: false },
    { item: 'regal', name: 'Regal Orb', icon: '', ex: 0.5, div: 0.00121, change24: null, volume: 310, low: false },
    { item: 'mirror', name: 'Mirror of Kalandra', icon: '', ex: 123456.7, div: 299.3, change24: 0, volume: 2, low: true },
  ];
  const history = (item, hours) => {
    const base = currencyItems.find((c) => c.item === item)?.ex ?? 1;
    const points = [];
    for (let i = hours - 1; i >= 0; i -= Math.max(1, Math.floor(hours / 48))) {
      const t = hour - i * HOUR;
      const wave = Math.sin(i / 5) * 0.06;
      points.push({ hour: t, ex: +(base * (1 + wave)).toFixed(3), div: +(base * (1 + wave) / 412.5).toFixed(5), volume: 100 + i, low: i % 17 === 3 });
    }
    return points;
  };
  return {
    patchNotes: [
      { id: 41, title: '0.4.0d Hotfix', lang: 'en', postedAt: '2026-12-20T10:00:00Z',
        sourceUrl: 'https://www.pathofexile.com/forum/view-thread/41',
        html: '<h2>Fixes</h2><ul><li>Fixed a crash in <b>Ziggurat</b>.</li></ul><p>See <a href="/forum/view-thread/40">the last notes</a>.</p><img src="x" onerror="alert(1)"><script>alert(1)</script>' },
      { id: 40, title: '0.4.0c Patch Notes', lang: 'en', postedAt: '2026-12-12T09:30:00Z',
        sourceUrl: 'https://www.pathofexile.com/forum/view-thread/40',
        html: '<p>Balance changes.</p>' },
    ],
    guides: {
      season: [
        { slug: 'dawn-mechanics', title: 'Dawn league mechanics', summary: 'What changed this season and how to start.', cover: '/uploads/dawn1.png', league: 'Dawn', lang: 'en', updatedAt: '2026-12-18T12:00:00Z',
          body: '# Starting out\nPick up the **Dawn** quest in town.\n\n- Talk to the smith\n- Open the *first* rift\n\n| Tier | Reward |\n|---|---|\n| 1 | Exalted |\n\n[Forum thread](https://www.pathofexile.com/forum) · <script>alert(1)</script>' },
      ],
      build: [
        { slug: 'ember-witch', title: 'Ember Witch', summary: 'A fire caster for the campaign.', cover: '', league: 'Dawn', lang: 'tr', updatedAt: '2026-12-10T12:00:00Z', body: 'Ateş büyüleri.' },
      ],
      crafting: [],
      boss: [],
    },
    currency: { leagues: ['Dawn', 'Standard', 'Hardcore Dawn'], hour, items: currencyItems },
    history,
  };
}

export async function startServiceStandin({ port = 0, now = Date.now() } = {}) {
  const data = fixtures(now);
  const users = new Map(); // token -> user
  const listings = [];
  const requests = [];
  let nextId = 100;
  const svc = {
    url: '',
    seen: [],
    hook: null,
    data,
    users,
    listings,
    requests,
    addUser(token, displayName, characterName = '') {
      const user = { id: nextId++, displayName, characterName, reputation: { level: 'trusted', positive: 12, negative: 1 } };
      users.set(token, user);
      return user;
    },
    addListing(owner, fields) {
      const l = { id: nextId++, kind: 'service', category: null, title: 'x', description: '', price: null, league: 'Standard', status: 'active',
        ...fields, owner: { id: owner.id, displayName: owner.displayName, characterName: owner.characterName, online: true, inGame: false, ...(fields.owner || {}) } };
      listings.push(l);
      return l;
    },
    addRequest(fields) {
      const r = { id: nextId++, status: 'pending', message: '', canVouch: false, role: 'incoming', ...fields };
      requests.push(r);
      return r;
    },
  };

  const server = http.createServer((req, res) => {
    let raw = '';
    req.on('data', (c) => { raw += c; });
    req.on('end', async () => {
      const url = new URL(req.url, 'http://x');
      const cors = {
        'access-control-allow-origin': '*',
        'access-control-allow-methods': 'GET, POST, PATCH, DELETE, OPTIONS',
        'access-control-allow-headers': 'authorization, content-type',
      };
      if (req.method === 'OPTIONS') {
        res.writeHead(204, cors);
        res.end();
        return;
      }
      // Uploaded pictures (guide covers): a small picture for each.
      if (req.method === 'GET' && url.pathname.startsWith('/uploads/')) {
        res.writeHead(200, { 'content-type': 'image/svg+xml', ...cors });
        res.end('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="7"><rect width="16" height="7" fill="#553"/></svg>');
        return;
      }
      const auth = req.headers.authorization || '';
      const rec = { method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), search: url.search,
        body: raw, json: raw ? JSON.parse(raw) : undefined, auth, contentType: req.headers['content-type'] };
      svc.seen.push(rec);
      const send = (status, doc, headers = {}) => {
        res.writeHead(status, { 'content-type': 'application/json', ...cors, ...headers });
        res.end(doc === undefined ? '' : JSON.stringify(doc));
      };
      const hooked = svc.hook ? await svc.hook(rec) : null;
      if (hooked && hooked.delay) await new Promise((r) => setTimeout(r, hooked.delay));
      if (hooked && hooked.drop) {
        req.socket.destroy();
        return;
      }
      if (hooked && hooked.status) {
        send(hooked.status, hooked.body ?? { error: hooked.error ?? 'server_error' }, hooked.headers);
        return;
      }
      try {
        route(rec, send);
      } catch (e) {
        send(500, { error: 'server_error', detail: String(e) });
      }
    });
  });

  const me = (rec) => users.get(rec.auth.replace(/^Bearer /, '')) || null;

  function route(rec, send) {
    const p = rec.path;
    const q = rec.query;
    const body = rec.json || {};
    let m;
    if (p === '/v1/health') return send(200, { ok: true });
    if (p === '/v1/auth/register' && rec.method === 'POST') {
      const name = String(body.displayName || '').trim();
      if (name.length < 3) return send(400, { error: 'invalid_request' });
      if ([...users.values()].some((u) => u.displayName === name)) return send(409, { error: 'name_taken' });
      const token = `tok-${nextId}`;
      const user = svc.addUser(token, name, body.characterName || '');
      user.reputation = { level: 'new', positive: 0, negative: 0 };
      return send(201, { token, user });
    }
    if (p === '/v1/patch-notes') return send(200, { items: data.patchNotes.map(({ id, title, lang, postedAt }) => ({ id, title, lang, postedAt })) });
    if ((m = p.match(/^\/v1\/patch-notes\/(\d+)$/))) {
      const n = data.patchNotes.find((x) => x.id === Number(m[1]));
      return n ? send(200, n) : send(404, { error: 'not_found' });
    }
    if (p === '/v1/guides') {
      const list = data.guides[q.category];
      if (!list) return send(400, { error: 'invalid_request' });
      return send(200, { items: list.map(({ body: _b, ...s }) => s) });
    }
    if ((m = p.match(/^\/v1\/guides\/(.+)$/))) {
      const slug = decodeURIComponent(m[1]);
      const g = Object.values(data.guides).flat().find((x) => x.slug === slug);
      return g ? send(200, g) : send(404, { error: 'not_found' });
    }
    if (p === '/v1/currency/rates') return send(200, { league: q.league || 'Dawn', hour: data.currency.hour, exalted: 412.5, chaos: 49.1 });
    if (p === '/v1/currency') return send(200, { league: q.league || 'Dawn', leagues: data.currency.leagues, hour: data.currency.hour, items: data.currency.items });
    if (p === '/v1/currency/history') return send(200, { points: data.history(q.item, Number(q.hours) || 24) });

    const user = me(rec);
    if (!user) return send(401, { error: 'unauthorized' });
    if (p === '/v1/me' && rec.method === 'GET') return send(200, user);
    if (p === '/v1/me' && rec.method === 'PATCH') {
      Object.assign(user, body);
      return send(200, {});
    }
    if (p === '/v1/heartbeat') return send(200, {});
    if (p === '/v1/listings' && rec.method === 'GET') {
      let items = listings.filter((l) => l.status === 'active' && l.kind === q.kind);
      if (q.category) items = items.filter((l) => l.category === q.category);
      if (q.league) items = items.filter((l) => l.league === q.league);
      if (q.online === 'true') items = items.filter((l) => l.owner.online);
      if (q.q) items = items.filter((l) => l.title.toLowerCase().includes(q.q.toLowerCase()));
      return send(200, { items: items.slice(0, Number(q.pageSize) || 50) });
    }
    if (p === '/v1/listings/mine') return send(200, { items: listings.filter((l) => l.owner.id === user.id && l.status !== 'removed') });
    if (p === '/v1/listings' && rec.method === 'POST') {
      if (String(body.title || '').trim().length < 3) return send(400, { error: 'invalid_request' });
      if (/\b(usd|iban|papara)\b/i.test(`${body.title} ${body.description}`)) return send(400, { error: 'rmt_not_allowed' });
      if (body.kind === 'service' && !body.category) return send(400, { error: 'category_required' });
      const price = body.priceAmount === null || body.priceAmount === undefined ? null : { amount: body.priceAmount, currency: body.priceCurrency };
      const l = svc.addListing(user, { kind: body.kind, category: body.category, league: body.league, title: body.title, description: body.description, price });
      return send(201, l);
    }
    if ((m = p.match(/^\/v1\/listings\/(\d+)(\/bump|\/requests)?$/))) {
      const l = listings.find((x) => x.id === Number(m[1]));
      if (!l) return send(404, { error: 'not_found' });
      if (m[2] === '/bump') return send(200, {});
      if (m[2] === '/requests') {
        if (l.owner.id === user.id) return send(400, { error: 'own_listing' });
        svc.addRequest({ listing: { title: l.title, price: l.price }, message: body.message || '', role: 'outgoing',
          other: { displayName: l.owner.displayName, characterName: l.owner.characterName, online: l.owner.online } });
        return send(201, {});
      }
      if (rec.method === 'DELETE') {
        l.status = 'removed';
        return send(200, {});
      }
    }
    if (p === '/v1/requests') return send(200, { items: requests.filter((r) => r.role === q.role) });
    if ((m = p.match(/^\/v1\/requests\/(\d+)\/(accept|decline|complete|cancel|vouch)$/))) {
      const r = requests.find((x) => x.id === Number(m[1]));
      if (!r) return send(404, { error: 'not_found' });
      const to = { accept: 'accepted', decline: 'declined', complete: 'completed', cancel: 'cancelled' }[m[2]];
      if (to) {
        r.status = to;
        if (to === 'completed') r.canVouch = true;
      } else {
        if (!r.canVouch) return send(409, { error: 'already_vouched' });
        r.canVouch = false;
      }
      return send(200, {});
    }
    return send(404, { error: 'not_found' });
  }

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  svc.url = `http://127.0.0.1:${server.address().port}`;
  svc.close = () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); });
  return svc;
}
