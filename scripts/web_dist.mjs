#!/usr/bin/env node
// Completes the web app folder after the link: copies the page, the manifest and the scene
// files, draws the icons, and writes the service worker with the list of files to keep and a
// version taken from their contents, so that a new build replaces the old cache and an
// unchanged one keeps it.
// Usage: node scripts/web_dist.mjs PAGE_DIR DIST_DIR QR_PACKAGE_DIR SCENES_DIR [page]
//   ("page": only the page, the scenes and the icons, which the split's profile runs on)
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { writeIcons } from './make_icons.mjs';

const [pageDir, dist, qrDir, scenesDir, only] = process.argv.slice(2);
if (!pageDir || !dist || !qrDir || !scenesDir) {
  console.error('usage: web_dist.mjs PAGE_DIR DIST_DIR QR_PACKAGE_DIR SCENES_DIR [page]');
  process.exit(2);
}

// The scene files, each a file of its own that the page fetches when it is wanted, with the
// whitespace between the tokens taken out: every token stays as written (a number's "2.0"
// is not "2"), so the game reads the same scenes from fewer bytes.
function withoutSpaces(text) {
  let out = '', inString = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (inString) {
      out += c;
      if (c === '\\') out += text[++i];
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
      out += c;
    } else if (c !== ' ' && c !== '\n' && c !== '\r' && c !== '\t') out += c;
  }
  return out;
}
const scenes = [];
rmSync(join(dist, 'scenes'), { recursive: true, force: true });
// Left by builds that packed the scenes into one file for a file system the game no longer has.
for (const f of ['snake.data', 'snake.data.gz', 'snake.data.br']) rmSync(join(dist, f), { force: true });
(function copyScenes(from, to) {
  for (const name of readdirSync(join(scenesDir, from)).sort()) {
    const rel = from ? `${from}/${name}` : name;
    if (statSync(join(scenesDir, rel)).isDirectory()) copyScenes(rel, to);
    else if (name.endsWith('.json')) {
      mkdirSync(join(dist, 'scenes', from), { recursive: true });
      writeFileSync(join(dist, 'scenes', rel), withoutSpaces(readFileSync(join(scenesDir, rel), 'utf8')));
      scenes.push(`scenes/${rel}`);
    }
  }
})('', dist);

copyFileSync(join(pageDir, 'manifest.webmanifest'), join(dist, 'manifest.webmanifest'));
// The page's scripts go minified (Debian's node-terser, found through NODE_PATH): every phone
// downloads them before the first frame. Names stay as they are: the page's and the game's glue
// meet through globals and the Module object.
let terser;
try {
  terser = createRequire(import.meta.url)('terser');
} catch {
  console.error('web_dist: terser is missing (scripts/install-deps.sh web installs node-terser; NODE_PATH must reach it)');
  process.exit(1);
}
const minified = async (code) => (await terser.minify(code, { compress: true, mangle: true })).code;
writeFileSync(join(dist, 'draw.js'), await minified(readFileSync(join(pageDir, 'draw.js'), 'utf8')));
// The page's policy: nothing but this origin's files, the one inline script and style by their
// hashes, and compiling the game's WebAssembly.
let page = readFileSync(join(pageDir, 'index.html'), 'utf8').replace('@SCENES@', JSON.stringify(scenes));
for (const [, code] of [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)]) {
  const small = await minified(code);
  page = page.replace(code, () => small);  // as it is: a `$` in the code is no pattern
}
// The page's comments are for who reads its source; its style loses its comments and runs of
// whitespace (never the spaces inside a selector or a value).
page = page.replace(/<!--[\s\S]*?-->\n?/g, '').replace(/<style>([\s\S]*?)<\/style>/g, (_, css) =>
  `<style>${css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\s+/g, ' ').replace(/ ?([{};]) ?/g, '$1').trim()}</style>`);
const inline = (tag) => [...page.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))]
  .map((m) => `'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`).join(' ');
const csp = [
  "default-src 'self'", `script-src 'self' 'wasm-unsafe-eval' ${inline('script')}`, `style-src 'self' ${inline('style')}`,
  "img-src 'self'", "connect-src 'self'", "worker-src 'self'", "manifest-src 'self'", "object-src 'none'",
  "base-uri 'none'", "form-action 'none'",
].join('; ');
writeFileSync(join(dist, 'index.html'), page.replace('@CSP@', csp));
writeIcons(dist, [32, 192, 512]);
if (only === 'page') process.exit(0);
// emscripten's glue as well: its own minifier only takes out whitespace and local names here.
writeFileSync(join(dist, 'snake.js'), await minified(readFileSync(join(dist, 'snake.js'), 'utf8')));
// The QR encoder of a copied share link: lean-qr's byte-mode-only build, already minified (every
// player downloads it after the first frame, so its size counts), under its licence's notice.
const qrPackage = JSON.parse(readFileSync(join(qrDir, 'package.json'), 'utf8'));
const qrCopyright = readFileSync(join(qrDir, 'LICENSE'), 'utf8').match(/^Copyright .*$/m)?.[0] ?? '';
writeFileSync(join(dist, 'qr.mjs'),
  `/*! ${qrPackage.name} ${qrPackage.version} | ${qrPackage.license} License | ${qrCopyright} */\n` +
  readFileSync(join(qrDir, 'nano.mjs'), 'utf8'));

// The code the first frame does not run, when the build split it off (scripts/web_split.mjs).
const rest = existsSync(join(dist, 'snake.deferred.wasm')) ? ['snake.deferred.wasm'] : [];
const files = ['index.html', 'draw.js', 'snake.js', 'snake.wasm', ...rest, ...scenes, 'qr.mjs', 'manifest.webmanifest', 'icon-32.png',
  'icon-192.png', 'icon-512.png'];
const hash = createHash('sha256');
for (const f of files) hash.update(readFileSync(join(dist, f)));
const worker = readFileSync(join(pageDir, 'sw.js'), 'utf8');
hash.update(worker);
const version = hash.digest('hex').slice(0, 12);
writeFileSync(join(dist, 'sw.js'),
  worker.replace('@VERSION@', version).replace('@FILES@', JSON.stringify(['./', ...files])));

// Each compressible file also goes precompressed, at the strongest settings, so the server
// sends a phone the fewest bytes without compressing on every request.
for (const f of ['index.html', 'draw.js', 'snake.js', 'snake.wasm', ...rest, ...scenes, 'qr.mjs', 'manifest.webmanifest', 'sw.js']) {
  const body = readFileSync(join(dist, f));
  writeFileSync(join(dist, f + '.gz'), gzipSync(body, { level: 9 }));
  writeFileSync(join(dist, f + '.br'), brotliCompressSync(body, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
  }));
}
console.log(`web app in ${dist} (cache snake-${version})`);
