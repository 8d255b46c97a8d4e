// A loopback stand-in for GitHub's REST API and raw-content host, for the
// loot-filter installation end to end. The mock build points both at it
// (./dev: /api/github and /raw on MORVI_MOCK_PORT).
import http from 'node:http';
import { MOCK_PORT } from './mock_trade.mjs';

const REPO = 'TarnwickDev/Tarnwick-Filter-for-PoE2';

// release: the latest release's JSON; filter(path): the raw file's text for
// its decoded repository path, or null for a 404.
export async function startMockGithub({ release, filter }) {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push({ path: req.url, accept: req.headers.accept, agent: req.headers['user-agent'] });
    if (req.url === `/api/github/repos/${REPO}/releases/latest`) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(release));
      return;
    }
    const prefix = `/raw/${REPO}/${release.tag_name}/`;
    const text = req.url.startsWith(prefix) ? filter(decodeURIComponent(req.url.slice(prefix.length))) : null;
    if (text === null) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('404: Not Found');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' });
    res.end(text);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(MOCK_PORT, '127.0.0.1', resolve);
  });
  return { seen, stop: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
}
