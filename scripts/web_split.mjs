#!/usr/bin/env node
// Splits the game's WebAssembly in two: what the page runs up to its first frame, which the
// phone downloads before it, and the rest, which the page fetches once the first frame is
// drawn. The split follows a profile of this very build: the module is instrumented, loaded
// in headless Chromium at a phone's size until its first frame is on the screen and the menu
// has idled a few seconds more, and every function it ran by then stays in the first part. A function of the rest called before the rest has arrived
// loads it there and then (web/index.html), so nothing behaves differently, it only waits.
// Usage: node scripts/web_split.mjs DIST_DIR WASM_SPLIT WASM_OPT   (after web_dist.mjs ... page)
//   takes DIST_DIR/snake.wasm.orig (the whole module as linked) out of the folder, to
//   DIST_DIR/../snake.whole.wasm, and writes DIST_DIR/snake.wasm and DIST_DIR/snake.deferred.wasm.
import { copyFileSync, cpSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { findChromium } from './chromium.mjs';
import { serve } from './serve.mjs';

const [dist, wasmSplit, wasmOpt] = process.argv.slice(2);
if (!dist || !wasmSplit || !wasmOpt) {
  console.error('usage: web_split.mjs DIST_DIR WASM_SPLIT WASM_OPT');
  process.exit(2);
}
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const features = ['--enable-exception-handling', '--enable-sign-ext', '--enable-mutable-globals'];
// A build that only changed the page splits the same module again.
const whole = join(dist, '..', 'snake.whole.wasm');
if (existsSync(join(dist, 'snake.wasm.orig'))) renameSync(join(dist, 'snake.wasm.orig'), whole);
const work = join(dist, '..', 'split');
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const run = (tool, args) => execFileSync(tool, [...features, ...args], { stdio: ['ignore', 'inherit', 'inherit'] });

// The page as the build will ship it, with the instrumented module in place of the game's.
for (const f of ['index.html', 'draw.js', 'snake.js', 'icon-32.png']) copyFileSync(join(dist, f), join(work, f));
cpSync(join(dist, 'scenes'), join(work, 'scenes'), { recursive: true });
run(wasmSplit, ['--instrument', whole, '-o', join(work, 'snake.wasm')]);

// playwright-core lives with the web tests (`npm ci` in tests/web).
const { chromium } = createRequire(join(repo, 'tests/web/package.json'))('playwright-core');
const server = await serve(work, { port: 0, quiet: true });
const browser = await chromium.launch({ executablePath: findChromium(), headless: true });
let profile;
try {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.snakeFirstFrameAt !== undefined, null, { timeout: 60000 });
  // How many frames run before the first is on the screen depends on the machine; the menu's
  // first seconds, idle, run all the first frame may need on a slower one.
  await page.waitForTimeout(3000);
  // The instrumented module writes which functions ran into memory the page gives it.
  profile = Buffer.from(await page.evaluate(() => {
    const size = Module.asm.__write_profile(0, 0);
    const at = Module._malloc(size);
    const written = Module.asm.__write_profile(at, size);
    return Array.from(HEAPU8.subarray(at, at + written));
  }));
} finally {
  await browser.close();
  server.close();
}
if (profile.length < 16) throw new Error(`web_split: the profile is ${profile.length} bytes, too short to be one`);
writeFileSync(join(work, 'profile'), profile);

// The prefix of the new exports is the one emscripten's loader looks for; `primary` is where the
// rest takes the first part's exports from. The placeholders' namespace, named at each of a
// thousand imports of the first part, is one letter, in the glue too.
const gluePath = join(dist, 'snake.js');
const glue = readFileSync(gluePath, 'utf8').replace(/(["']?)placeholder\1:new Proxy/, 'p:new Proxy');
if (!/\bp:new Proxy/.test(glue)) throw new Error('web_split: the glue has no namespace of placeholders');
writeFileSync(gluePath, glue);
run(wasmSplit, ['--split', `--profile=${join(work, 'profile')}`, whole,
  '-o1', join(work, 'first.wasm'), '-o2', join(work, 'rest.wasm'),
  '--export-prefix=%', '--placeholder-namespace=p', '--import-namespace=primary']);
// Nothing lives below the data's start (1024), so binaryen may fold small offsets into loads.
for (const [from, to] of [['first.wasm', 'snake.wasm'], ['rest.wasm', 'snake.deferred.wasm']])
  run(wasmOpt, ['-Oz', '--converge', '--low-memory-unused', join(work, from), '-o', join(dist, to)]);
rmSync(work, { recursive: true, force: true });
console.log('web_split: the first frame\'s code in snake.wasm, the rest in snake.deferred.wasm');
