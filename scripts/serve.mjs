#!/usr/bin/env node
// Serves the web app folder over HTTP for playing and testing. Binds to 127.0.0.1 unless
// SNAKE_HOST says otherwise, because a phone on the network should reach it only when asked.
// Files the build precompressed (NAME.br, NAME.gz) are sent as such to a browser that
// accepts them.
// Usage: [SNAKE_HOST=0.0.0.0] [PORT=8080] node scripts/serve.mjs [DIR]   (default build/web/dist)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { networkInterfaces } from 'node:os';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// Starts a server for `dir`; resolves to the node server once it listens (port 0 picks a
// free port, which the tests use).
export async function serve(dir, { host = '127.0.0.1', port = 8080, quiet = false } = {}) {
  const root = resolve(dir);
  // The page's own policy (the build writes it into the page) goes as a header too, where a
  // browser also honours frame-ancestors: the game is never framed by another site.
  const page = await readFile(join(root, 'index.html'), 'utf8').catch(() => '');
  const policy = page.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)?.[1];
  const csp = policy ? { 'Content-Security-Policy': `${policy}; frame-ancestors 'none'` } : {};
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://localhost');
      let path = normalize(join(root, decodeURIComponent(url.pathname)));
      if (path !== root && !path.startsWith(root + sep)) {
        res.writeHead(403).end('forbidden');
        return;
      }
      if ((await stat(path).catch(() => null))?.isDirectory()) path = join(path, 'index.html');
      const accepts = (req.headers['accept-encoding'] ?? '').split(',').map((e) => e.trim().split(';')[0]);
      let body = null;
      let encoding = null;
      for (const [name, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
        if (!accepts.includes(name)) continue;
        body = await readFile(path + suffix).catch(() => null);
        if (body) {
          encoding = name;
          break;
        }
      }
      body ??= await readFile(path);
      res.writeHead(200, {
        'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream',
        'Content-Length': body.length,
        ...(encoding ? { 'Content-Encoding': encoding } : {}),
        Vary: 'Accept-Encoding',
        ...csp,
        // The service worker keeps the game offline; the server always offers the newest.
        'Cache-Control': 'no-cache',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
      if (!quiet) console.log(`${req.method} ${url.pathname} 200`);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      if (!quiet) console.log(`${req.method} ${req.url} 404`);
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => ok(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dir = process.argv[2] ?? 'build/web/dist';
  // A variable of its own: HOST is exported by some shells with the machine's name.
  const host = process.env.SNAKE_HOST || '127.0.0.1';
  const port = Number(process.env.PORT || 8080);
  const server = await serve(dir, { host, port });
  const { port: bound } = server.address();
  console.log(`Serving ${dir} on http://${host === '0.0.0.0' ? '127.0.0.1' : host}:${bound}/`);
  if (host === '0.0.0.0') {
    for (const addrs of Object.values(networkInterfaces()))
      for (const a of addrs ?? []) if (a.family === 'IPv4' && !a.internal) console.log(`  on the network: http://${a.address}:${bound}/`);
    console.log('  (a phone browser allows the service worker, and so offline play, only on');
    console.log('   localhost or over HTTPS; over plain http on the network it plays online)');
  }
  console.log('Press Ctrl+C to stop.');
}
