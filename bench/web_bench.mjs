#!/usr/bin/env node
// Measures the browser build: the size of each file the phone downloads (raw and gzipped,
// as a server would send it), and the time from navigation to the first drawn frame in
// headless Chromium at a phone's size, from the network and then from the service
// worker's cache. It reports; it does not judge.
// Usage: node bench/web_bench.mjs [DIST_DIR] [RUNS]
import { accessSync, constants, readdirSync, readFileSync, statSync } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { serve } from '../scripts/serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const dist = resolve(process.argv[2] ?? join(repo, 'build/web/dist'));
const runs = Number(process.argv[3] ?? 5);
// playwright-core lives with the web tests.
const { chromium } = createRequire(join(repo, 'tests/web/package.json'))('playwright-core');

const kib = (n) => (n / 1024).toFixed(1).padStart(9);
console.log('file                       raw KiB  gzip KiB');
let raw = 0, gz = 0;
for (const f of readdirSync(dist).sort()) {
  const path = join(dist, f);
  if (!statSync(path).isFile()) continue;
  const body = readFileSync(path);
  const z = gzipSync(body, { level: 9 }).length;
  raw += body.length;
  gz += z;
  console.log(`${f.padEnd(24)} ${kib(body.length)} ${kib(z)}`);
}
console.log(`${'total'.padEnd(24)} ${kib(raw)} ${kib(gz)}`);

function findChromium() {
  for (const dir of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  throw new Error('no Chromium on PATH');
}

const server = await serve(dist, { port: 0, quiet: true });
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: findChromium(), headless: true });
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const firstFrame = (page) =>
  page.waitForFunction(() => window.snakeFirstFrameAt !== undefined, null, { timeout: 30000 })
    .then(() => page.evaluate(() => window.snakeFirstFrameAt));

const cold = [], cached = [];
for (let i = 0; i < runs; ++i) {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  await page.goto(url);
  cold.push(await firstFrame(page));
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  cached.push(await firstFrame(page));
  await context.close();
}
await browser.close();
server.close();

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, min ${s[0].toFixed(0)} ms, max ${s[s.length - 1].toFixed(0)} ms`;
};
console.log(`\nnavigation to first drawn frame, ${runs} runs, served from 127.0.0.1 (no network delay):`);
console.log(`  first visit:           ${stats(cold)}`);
console.log(`  reload from the cache: ${stats(cached)}`);
