#!/usr/bin/env node
// Completes the web app folder after the link: copies the page and the manifest, draws the
// icons, and writes the service worker with the list of files to keep and a version taken
// from their contents, so that a new build replaces the old cache and an unchanged one
// keeps it.
// Usage: node scripts/web_dist.mjs PAGE_DIR DIST_DIR QR_PACKAGE_DIR
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { writeIcons } from './make_icons.mjs';

const [pageDir, dist, qrDir] = process.argv.slice(2);
if (!pageDir || !dist || !qrDir) {
  console.error('usage: web_dist.mjs PAGE_DIR DIST_DIR QR_PACKAGE_DIR');
  process.exit(2);
}
copyFileSync(join(pageDir, 'manifest.webmanifest'), join(dist, 'manifest.webmanifest'));
copyFileSync(join(pageDir, 'draw.js'), join(dist, 'draw.js'));
// The page's policy: nothing but this origin's files, the one inline script and style by their
// hashes, and compiling the game's WebAssembly.
const page = readFileSync(join(pageDir, 'index.html'), 'utf8');
const inline = (tag) => [...page.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))]
  .map((m) => `'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`).join(' ');
const csp = [
  "default-src 'self'", `script-src 'self' 'wasm-unsafe-eval' ${inline('script')}`, `style-src 'self' ${inline('style')}`,
  "img-src 'self'", "connect-src 'self'", "worker-src 'self'", "manifest-src 'self'", "object-src 'none'",
  "base-uri 'none'", "form-action 'none'",
].join('; ');
writeFileSync(join(dist, 'index.html'), page.replace('@CSP@', csp));
writeIcons(dist, [32, 192, 512]);
// The QR encoder of a copied share link: lean-qr's byte-mode-only build, already minified (every
// player downloads it after the first frame, so its size counts), under its licence's notice.
const qrPackage = JSON.parse(readFileSync(join(qrDir, 'package.json'), 'utf8'));
const qrCopyright = readFileSync(join(qrDir, 'LICENSE'), 'utf8').match(/^Copyright .*$/m)?.[0] ?? '';
writeFileSync(join(dist, 'qr.mjs'),
  `/*! ${qrPackage.name} ${qrPackage.version} | ${qrPackage.license} License | ${qrCopyright} */\n` +
  readFileSync(join(qrDir, 'nano.mjs'), 'utf8'));

const files = ['index.html', 'draw.js', 'snake.js', 'snake.wasm', 'snake.data', 'qr.mjs', 'manifest.webmanifest', 'icon-32.png', 'icon-192.png',
  'icon-512.png'];
const hash = createHash('sha256');
for (const f of files) hash.update(readFileSync(join(dist, f)));
const worker = readFileSync(join(pageDir, 'sw.js'), 'utf8');
hash.update(worker);
const version = hash.digest('hex').slice(0, 12);
writeFileSync(join(dist, 'sw.js'),
  worker.replace('@VERSION@', version).replace('@FILES@', JSON.stringify(['./', ...files])));

// Each compressible file also goes precompressed, at the strongest settings, so the server
// sends a phone the fewest bytes without compressing on every request.
for (const f of ['index.html', 'draw.js', 'snake.js', 'snake.wasm', 'snake.data', 'qr.mjs', 'manifest.webmanifest', 'sw.js']) {
  const body = readFileSync(join(dist, f));
  writeFileSync(join(dist, f + '.gz'), gzipSync(body, { level: 9 }));
  writeFileSync(join(dist, f + '.br'), brotliCompressSync(body, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
  }));
}
console.log(`web app in ${dist} (cache snake-${version})`);
