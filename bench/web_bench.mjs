#!/usr/bin/env node
// Measures the browser build: the size of each file the phone downloads (raw, gzipped and
// brotli, as `make serve` sends it precompressed), the time from navigation to the first
// drawn frame in headless Chromium at a phone's size, from the network and then from the
// service worker's cache, the main thread's busy time per second of play against a bare
// canvas page that clears at every animation frame, and Lighthouse's mobile scores against
// the same server. It reports; it does not judge.
// Usage: node bench/web_bench.mjs [DIST_DIR] [RUNS]
import { accessSync, constants, existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { serve } from '../scripts/serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const dist = resolve(process.argv[2] ?? join(repo, 'build/web/dist'));
const runs = Number(process.argv[3] ?? 10);
// playwright-core and lighthouse live with the web tests.
const requireWeb = createRequire(join(repo, 'tests/web/package.json'));
const { chromium } = requireWeb('playwright-core');

const kib = (n) => (n / 1024).toFixed(1).padStart(9);
console.log('file                       raw KiB  gzip KiB    br KiB');
let raw = 0, gz = 0, br = 0, codeGz = 0, codeBr = 0;
for (const f of readdirSync(dist).sort()) {
  const path = join(dist, f);
  if (!statSync(path).isFile() || f.endsWith('.gz') || f.endsWith('.br')) continue;
  const body = readFileSync(path);
  const z = gzipSync(body, { level: 9 }).length;
  const b = existsSync(path + '.br') ? statSync(path + '.br').size : z;
  raw += body.length;
  gz += z;
  br += b;
  if (f === 'snake.js' || f === 'snake.wasm') {
    codeGz += z;
    codeBr += b;
  }
  console.log(`${f.padEnd(24)} ${kib(body.length)} ${kib(z)} ${kib(b)}`);
}
console.log(`${'total'.padEnd(24)} ${kib(raw)} ${kib(gz)} ${kib(br)}`);
console.log(`${'wasm + js'.padEnd(24)} ${' '.repeat(9)} ${kib(codeGz)} ${kib(codeBr)}`);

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

// Main-thread busy time per second: Chromium's own TaskDuration metric over a few seconds of
// play on the Easy map, against a bare page on the same server that clears a canvas of the
// same size at every animation frame.
const barePage = `<!doctype html><html><body style="margin:0"><canvas id="c" style="width:100vw;height:100vh"></canvas>
<script>const c = document.getElementById('c'); c.width = innerWidth * devicePixelRatio; c.height = innerHeight * devicePixelRatio;
const g = c.getContext('2d', { alpha: false });
function f() { g.fillStyle = '#12141c'; g.fillRect(0, 0, c.width, c.height); requestAnimationFrame(f); } f();</script></body></html>`;
const busySeconds = 5;
async function busyPerSecond(path, ready) {
  const context = await browser.newContext(phone);
  await context.route('**/__bare.html', (route) => route.fulfill({ contentType: 'text/html', body: barePage }));
  const page = await context.newPage();
  await page.goto(url + path);
  await ready(page);
  await page.waitForTimeout(1000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = await busy();
  await page.waitForTimeout(busySeconds * 1000);
  const t1 = await busy();
  await context.close();
  return (t1 - t0) / busySeconds;
}
const gameBusy = [], bareBusy = [];
for (let i = 0; i < 3; ++i) {
  gameBusy.push(await busyPerSecond('?scene=MapEasy', firstFrame));
  bareBusy.push(await busyPerSecond('__bare.html', async () => {}));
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
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`\nmain-thread busy time per second, ${busySeconds} s windows, median of 3:`);
console.log(`  game in play (Easy): ${(median(gameBusy) * 1000).toFixed(1)} ms/s, bare canvas page: ` +
  `${(median(bareBusy) * 1000).toFixed(1)} ms/s, ratio ${(median(gameBusy) / median(bareBusy)).toFixed(2)}`);

// Lighthouse's mobile preset (its default: a phone's screen, a slow 4G network and a 4x slower
// CPU, simulated) against the same server as \`make serve\`, in its own Chromium.
const { default: lighthouse } = await import(requireWeb.resolve('lighthouse'));
const chromeLauncher = await import(requireWeb.resolve('chrome-launcher'));
const lhServer = await serve(dist, { port: 0, quiet: true });
const lhUrl = `http://127.0.0.1:${lhServer.address().port}/`;
const chrome = await chromeLauncher.launch({ chromePath: findChromium(), chromeFlags: ['--headless=new', '--no-sandbox'] });
try {
  const result = await lighthouse(lhUrl, { port: chrome.port, output: 'json', logLevel: 'error' });
  const lhr = result.lhr;
  console.log(`\nLighthouse ${lhr.lighthouseVersion}, mobile, ${lhUrl}:`);
  for (const c of ['performance', 'accessibility', 'best-practices', 'seo'])
    console.log(`  ${c.padEnd(15)} ${lhr.categories[c].score.toFixed(2)}`);
  for (const a of ['first-contentful-paint', 'total-blocking-time', 'largest-contentful-paint', 'speed-index'])
    console.log(`  ${a.padEnd(25)} ${lhr.audits[a].displayValue}`);
  for (const c of ['accessibility', 'best-practices', 'seo'])
    for (const ref of lhr.categories[c].auditRefs)
      if (ref.weight > 0 && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1)
        console.log(`  ${c} falls short on: ${lhr.audits[ref.id].title}`);
} finally {
  await chrome.kill();
  lhServer.close();
}
