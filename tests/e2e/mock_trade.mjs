// A loopback stand-in for the trade API, the currency exchange and the
// publisher's picture host, for the end-to-end price check. It answers with
// the documented rate-limit headers and counts the requests it saw.
import http from 'node:http';
import { tradeData } from '../pages/trade2-fixtures.mjs';

// The same port as the mock build's addresses (./dev sets it).
export const MOCK_PORT = Number(process.env.MORVI_MOCK_PORT || 27291);
export const MOCK_TRADE_BASE = `http://127.0.0.1:${MOCK_PORT}/api/trade2`;
export const MOCK_EXCHANGE_BASE = `http://127.0.0.1:${MOCK_PORT}/api/currency-exchange/poe2`;

// A 1 × 1 picture for every path of the picture host.
const PICTURE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==', 'base64');

function listing(i) {
  return {
    id: `L${i}`,
    listing: {
      price: { amount: i, currency: 'exalted' },
      account: { name: `acc${i}`, lastCharacterName: `Satıcı${i}`, online: { league: 'Standard' } },
      whisper: '@x hi',
      indexed: new Date(Date.now() - 3600 * 1000).toISOString(),
    },
    item: { typeLine: 'Stellar Amulet', ilvl: 80, properties: [] },
  };
}

// `data` may answer the trade data documents in place of the fixtures.
export async function startMockTrade({ total = 15, data = tradeData } = {}) {
  const seen = [];
  const pictures = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    // The pages' own requests for pictures, apart from the native client's.
    if (url.pathname.startsWith('/gen/image/')) {
      pictures.push(url.pathname);
      res.writeHead(200, { 'content-type': 'image/png' });
      res.end(PICTURE);
      return;
    }
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      seen.push({ method: req.method, path: url.pathname, query: url.search, body, agent: req.headers['user-agent'], at: Date.now() });
      const send = (status, doc, rules = '5:10:60,15:60:300,30:300:1800') => {
        res.writeHead(status, {
          'content-type': 'application/json',
          'x-rate-limit-policy': 'trade-search-request-limit',
          'x-rate-limit-rules': 'Ip',
          'x-rate-limit-ip': rules,
          'x-rate-limit-ip-state': '1:10:0,1:60:0,1:300:0',
        });
        res.end(JSON.stringify(doc));
      };
      const p = url.pathname.replace('/api/trade2', '');
      const kind = p.match(/^\/data\/(leagues|stats|items|static)$/);
      if (kind) return send(200, data(kind[1]), '5:10:60');
      if (p.startsWith('/search/poe2/')) {
        const ids = Array.from({ length: total }, (_, i) => `L${i + 1}`);
        return send(200, { id: 'QMOCK', total, result: ids });
      }
      const fetch = p.match(/^\/fetch\/([^/]+)$/);
      if (fetch) {
        return send(200, { result: fetch[1].split(',').map((id) => listing(Number(id.slice(1)))) }, '12:4:10,16:12:300');
      }
      res.writeHead(404, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: { message: 'not found' } }));
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(MOCK_PORT, '127.0.0.1', resolve);
  });
  return { seen, pictures, stop: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
}
