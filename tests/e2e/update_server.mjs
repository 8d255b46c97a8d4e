// A loopback update server for the build that trusts the test key: one
// manifest offering 9.9.9 and its package, with minisign signatures made here.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const UPDATE_PORT = Number(process.env.MORVI_MOCK_PORT || 27291) + 5;

// The key the test build trusts.
export const trustedSigner = {
  key: crypto.createPrivateKey(fs.readFileSync(path.join(here, 'update-test-key.pem'))),
  id: Buffer.from(fs.readFileSync(path.join(here, 'update-test-key.pub'), 'utf8').split('\n')[1], 'base64')
    .subarray(2, 10),
};

// A minisign signature ("ED": over the BLAKE2b-512 hash of the file); by a
// fresh key unless a signer is given.
export function sign(data, { key, id } = { key: crypto.generateKeyPairSync('ed25519').privateKey, id: crypto.randomBytes(8) }) {
  const hash = crypto.createHash('blake2b512').update(data).digest();
  const sig = crypto.sign(null, hash, key);
  const comment = 'timestamp:1767000000\tfile:morvi-overlay';
  const global = crypto.sign(null, Buffer.concat([sig, Buffer.from(comment)]), key);
  return `untrusted comment: signature from minisign secret key\n${Buffer.concat([Buffer.from('ED'), id, sig]).toString('base64')}\n`
    + `trusted comment: ${comment}\n${global.toString('base64')}\n`;
}

// Serves the manifest and `pkg`; `seen` lists the paths asked for.
export async function serveUpdate(pkg, signature) {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(req.url);
    if (req.url === '/updates/latest.json') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({
        version: '9.9.9', notes: 'x', pub_date: '2026-12-26T00:00:00Z',
        platforms: { 'linux-x86_64': { url: `http://127.0.0.1:${UPDATE_PORT}/pkg`, signature } },
      }));
    } else if (req.url === '/pkg') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': pkg.length });
      res.end(pkg);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(UPDATE_PORT, '127.0.0.1', r));
  return { seen, close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
}
