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
// BENCH_SKIP=load,frames,tap,lighthouse leaves those parts out (while working on one of them).
const skip = new Set((process.env.BENCH_SKIP ?? '').split(',').filter(Boolean));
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
for (let i = 0; i < (skip.has('load') ? 0 : runs); ++i) {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  await page.goto(url);
  cold.push(await firstFrame(page));
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  cached.push(await firstFrame(page));
  await context.close();
}

// Frames against a floor: each game page open at once with a bare page in one browser, over the
// same windows of time at full speed and at 4x CPU throttling (Chromium's CPU throttling,
// Lighthouse's mobile setting). The floor page has the game's viewport meta, canvas size and
// device pixel ratio, and clears its canvas and draws one moving square at every animation frame.
// Frame rate and missed frames come from each page's own animation-frame times, main-thread busy
// time from Chromium's TaskDuration metric (the main thread's); one more window under a trace
// adds the drawing worker's.
const floorPage = `<!doctype html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #12141c; }
#canvas { display: block; width: 100%; height: 100%; }</style></head>
<body><canvas id="canvas"></canvas><script>
const c = document.getElementById('canvas');
const g = c.getContext('2d', { alpha: false });
let x = 0;
function f() {
  const r = c.getBoundingClientRect();
  const w = Math.round(r.width * devicePixelRatio), h = Math.round(r.height * devicePixelRatio);
  if (c.width !== w) c.width = w;
  if (c.height !== h) c.height = h;
  g.fillStyle = '#12141c';
  g.fillRect(0, 0, w, h);
  g.fillStyle = '#e0e4ee';
  x = (x + 4) % (w - 60);
  g.fillRect(x, h / 2, 60, 60);
  requestAnimationFrame(f);
}
requestAnimationFrame(f);
window.snakeFirstFrameAt = performance.now();
</script></body></html>`;

// Records every animation frame's time from the first script on, so the page's own frames are
// counted, not a sampler's.
function frameRecorder() {
  window.benchFrames = [];
  const tick = (t) => { window.benchFrames.push(t); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
}

// The Easy scene with a snake that grows to `cells` cells: its start-up growth is written into
// the scene inside the packed data file, keeping its length (a space of indent makes room).
async function longSnakeRoute(context, cells) {
  await context.route('**/snake.data', async (route) => {
    const response = await route.fetch();
    const body = Buffer.from(await response.body());
    // The field stands on a line of its own, indented: the indent's last space makes room.
    const from = Buffer.from(' "excessLength": 2,');
    const scene = body.indexOf(Buffer.from('"class": "MapEasy"'));
    const at = body.indexOf(from, scene);
    if (scene < 0 || at < 0) throw new Error('no Easy scene growth in snake.data');
    const to = `"excessLength":${cells - 1},`;
    const padded = to.padStart(from.length, ' ');
    if (padded.length !== from.length) throw new Error(`a ${cells}-cell snake does not fit the scene's field`);
    Buffer.from(padded).copy(body, at);
    await route.fulfill({ response, body });
  });
}

// Steers a snake on the wrapping board in a boustrophedon (up, right, down, right, ...), so that
// a long one never meets itself: each run turns a fixed time after the last, and the second
// key of a turn (a reversal of the heading before it) only takes effect after the first.
function steer(page, stop) {
  return (async () => {
    const keys = [['ArrowRight', 'ArrowDown'], ['ArrowRight', 'ArrowUp']];
    for (let i = 0; !stop.done; ++i) {
      await page.waitForTimeout(1000);
      if (stop.done) break;
      const [a, b] = keys[i % 2];
      await page.keyboard.press(a);
      await page.waitForTimeout(120);
      await page.keyboard.press(b);
    }
  })();
}

// Each game page is measured beside a floor page of its own, both open at once (each in its own
// context) and throttled alike, over the same windows of time, so the machine's load falls on
// both: a window's figures are ratios to the floor's in that window, reported as medians.
const frameSeconds = Number(process.env.BENCH_FRAME_SECONDS ?? 10);
const frameWindows = Number(process.env.BENCH_FRAME_WINDOWS ?? 3);
const pages = {
  floor: { path: '__floor.html' },
  easy: { path: '?scene=MapEasy' },
  'easy, 120-cell snake': { path: '?scene=MapEasy', cells: 120, settle: 14000, steer: true },
};

async function openPage(name) {
  const setup = pages[name];
  const context = await browser.newContext(phone);
  await context.route('**/__floor.html', (route) => route.fulfill({ contentType: 'text/html', body: floorPage }));
  if (setup.cells) await longSnakeRoute(context, setup.cells);
  await context.addInitScript(frameRecorder);
  const page = await context.newPage();
  await page.goto(url + setup.path);
  await firstFrame(page);
  const stop = { done: false };
  const steering = setup.steer ? steer(page, stop) : null;
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const close = async () => {
    stop.done = true;
    await steering;
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await context.close();
  };
  return { setup, page, cdp, close };
}

const busyOf = async (p) => (await p.cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
const markOf = async (p) => ({ frame: await p.page.evaluate(() => window.benchFrames.length), busy: await busyOf(p), at: Date.now() });

// One window's figures of a page from the marks at its start and end.
async function figuresOf(p, m0, m1) {
  const times = await p.page.evaluate(([a, b]) => window.benchFrames.slice(a, b), [m0.frame, m1.frame]);
  // A frame missed is a display refresh (1/60 s) that passed without one.
  let missed = 0, longest = 0;
  for (let i = 1; i < times.length; ++i) {
    const d = times[i] - times[i - 1];
    longest = Math.max(longest, d);
    missed += Math.max(0, Math.round(d / (1000 / 60)) - 1);
  }
  const span = (times[times.length - 1] - times[0]) / 1000;
  return { fps: (times.length - 1) / span, missed, busy: (m1.busy - m0.busy) / ((m1.at - m0.at) / 1000), longest };
}

// Busy time per second of each page's threads, from a trace of the whole browser over one more
// window: the main thread's and the drawing worker's top-level tasks (the worker's include the
// canvas's commit of each frame it draws, which TaskDuration, the main thread's alone, leaves
// out). Each page's renderer is known by the scripts its main thread runs.
const traceSeconds = Number(process.env.BENCH_TRACE_SECONDS ?? 5);
async function threadsBusy(scripts) {
  const cdp = await browser.newBrowserCDPSession();
  const events = [];
  cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline,__metadata', transferMode: 'ReportEvents' });
  await new Promise((r) => setTimeout(r, traceSeconds * 1000));
  await cdp.send('Tracing.end');
  await done;
  await cdp.detach();
  const names = {}, pids = {};
  for (const e of events) if (e.name === 'thread_name') names[`${e.pid}:${e.tid}`] = e.args.name;
  for (const e of events) {
    const script = e.name === 'FunctionCall' && e.args?.data?.url;
    if (script) for (const [page, s] of Object.entries(scripts)) if (script.includes(s)) pids[page] = e.pid;
  }
  const busy = {};
  for (const [page, pid] of Object.entries(pids)) {
    busy[page] = { main: 0, worker: 0 };
    const tasks = events.filter((e) => e.pid === pid && e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask')
      .sort((a, b) => a.ts - b.ts);
    const end = {};
    for (const e of tasks) {
      const thread = names[`${e.pid}:${e.tid}`];
      const kind = thread === 'CrRendererMain' ? 'main' : thread?.startsWith('DedicatedWorker') ? 'worker' : null;
      if (!kind || e.ts < (end[e.tid] ?? 0)) continue;
      end[e.tid] = e.ts + e.dur;
      busy[page][kind] += e.dur / 1000 / traceSeconds;
    }
  }
  return busy;
}

// The windows of one game page beside its floor, at each throttling: { throttle: [{ floor, game }] },
// and the traced window's busy times: { throttle: { floor: { main, worker }, game: ... } }.
const traced = {};
// How long after the main thread sent each frame the drawing worker had drawn it (ms), over the
// windows at each throttling: { throttle: [ms, ...] }, or nothing where the page draws itself.
const delays = {};
const drawingFigures = (p) => p.page.evaluate(() => window.snakeDrawing?.whenDrawn() ?? null);
async function framesBeside(name) {
  const [floor, game] = await Promise.all([openPage('floor'), openPage(name)]);
  await game.page.waitForTimeout(game.setup.settle ?? 1500);
  const both = [floor, game];
  const out = {};
  for (const throttle of [1, 4]) {
    await Promise.all(both.map((p) => p.cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle })));
    await game.page.waitForTimeout(500);
    const drawnBefore = await drawingFigures(game);
    out[throttle] = [];
    for (let w = 0; w < frameWindows; ++w) {
      const m0 = await Promise.all(both.map(markOf));
      await game.page.waitForTimeout(frameSeconds * 1000);
      const m1 = await Promise.all(both.map(markOf));
      const [f, g] = await Promise.all(both.map((p, i) => figuresOf(p, m0[i], m1[i])));
      out[throttle].push({ floor: f, game: g });
    }
    const drawnAfter = await drawingFigures(game);
    const sent = drawnAfter && drawnBefore ? drawnAfter.frames - drawnBefore.frames : 0;
    if (sent > 0) (delays[name] ??= {})[throttle] = drawnAfter.delays.slice(-sent);
    if (traceSeconds > 0) (traced[name] ??= {})[throttle] = await threadsBusy({ floor: '__floor.html', game: 'snake.js' });
  }
  await Promise.all(both.map((p) => p.close()));
  return out;
}

const frameRows = {};
if (!skip.has('frames'))
  for (const name of Object.keys(pages))
    if (name !== 'floor') frameRows[name] = await framesBeside(name);

// The first tap opens the audio: the longest animation frame and the longest task in the
// second around it, on the main menu at full speed.
async function firstTap() {
  const context = await browser.newContext(phone);
  await context.addInitScript(frameRecorder);
  await context.addInitScript(() => {
    window.benchTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.benchTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  });
  const page = await context.newPage();
  await page.goto(url);
  await firstFrame(page);
  await page.waitForTimeout(1500);
  const before = await page.evaluate(() => performance.now());
  // A tap on the menu's title, which is no button.
  await page.touchscreen.tap(195, 90);
  await page.waitForTimeout(1500);
  const r = await page.evaluate((t) => {
    const f = window.benchFrames.filter((x) => x > t - 500);
    let longest = 0;
    for (let i = 1; i < f.length; ++i) longest = Math.max(longest, f[i] - f[i - 1]);
    const tasks = window.benchTasks.filter(([s]) => s > t - 500).map(([, d]) => d);
    return { longest, task: tasks.length ? Math.max(...tasks) : 0, audio: window.snakeAudioState() };
  }, before);
  await context.close();
  return r;
}
// The first audio context a browser makes also starts its audio service, which costs as much
// again whatever page asks: the first run stands apart from the five after it.
const taps = [];
let coldTap = null;
if (!skip.has('tap')) {
  coldTap = await firstTap();
  for (let i = 0; i < 5; ++i) taps.push(await firstTap());
}
await browser.close();
server.close();

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, min ${s[0].toFixed(0)} ms, max ${s[s.length - 1].toFixed(0)} ms`;
};
if (!skip.has('load')) {
  console.log(`\nnavigation to first drawn frame, ${runs} runs, served from 127.0.0.1 (no network delay):`);
  console.log(`  first visit:           ${stats(cold)}`);
  console.log(`  reload from the cache: ${stats(cached)}`);
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
for (const throttle of Object.keys(frameRows).length ? [1, 4] : []) {
  console.log(`\n${throttle}x CPU throttling on both pages, 390 x 844 at DPR 3, each game page open beside a floor page, ` +
    `medians of ${frameWindows} windows of ${frameSeconds} s (floor's own figures in brackets):`);
  console.log(`  ${'page'.padEnd(22)} ${'frames/s'.padStart(12)} ${'ratio'.padStart(6)} ${'missed'.padStart(9)} ${'+floor'.padStart(7)} ` +
    `${'busy ms/s'.padStart(14)} ${'ratio'.padStart(6)} ${'longest'.padStart(8)}`);
  for (const [name, runs] of Object.entries(frameRows)) {
    const ws = runs[throttle];
    const med = (f) => median(ws.map(f));
    const more = med((w) => w.game.missed - w.floor.missed);
    console.log(`  ${name.padEnd(22)} ${med((w) => w.game.fps).toFixed(1).padStart(5)} (${med((w) => w.floor.fps).toFixed(1).padStart(5)}) ` +
      `${med((w) => w.game.fps / w.floor.fps).toFixed(3).padStart(6)} ` +
      `${String(med((w) => w.game.missed)).padStart(3)} (${String(med((w) => w.floor.missed)).padStart(3)}) ${((more >= 0 ? '+' : '') + more).padStart(7)} ` +
      `${(med((w) => w.game.busy) * 1000).toFixed(1).padStart(6)} (${(med((w) => w.floor.busy) * 1000).toFixed(1).padStart(6)}) ` +
      `${med((w) => w.game.busy / w.floor.busy).toFixed(2).padStart(6)} ${Math.max(...ws.map((w) => w.game.longest)).toFixed(0).padStart(5)} ms`);
    console.log(`  ${''.padEnd(22)} per window: frame rate ${ws.map((w) => (w.game.fps / w.floor.fps).toFixed(3)).join(', ')}; ` +
      `missed ${ws.map((w) => { const d = w.game.missed - w.floor.missed; return (d >= 0 ? '+' : '') + d; }).join(', ')}; ` +
      `busy ${ws.map((w) => (w.game.busy / w.floor.busy).toFixed(2)).join(', ')}`);
  }
}
for (const throttle of Object.keys(traced).length ? [1, 4] : []) {
  console.log(`\n${throttle}x, the same pages under a trace of ${traceSeconds} s, busy ms/s of the main thread and of the drawing ` +
    'worker (floor\'s in brackets):');
  console.log(`  ${'page'.padEnd(22)} ${'main'.padStart(15)} ${'ratio'.padStart(6)} ${'worker'.padStart(7)} ${'main + worker'.padStart(22)} ${'ratio'.padStart(6)}`);
  for (const [name, t] of Object.entries(traced)) {
    const { floor, game } = t[throttle];
    if (!floor || !game) {
      console.log(`  ${name.padEnd(22)} (a page's renderer was not found in the trace)`);
      continue;
    }
    const all = (b) => b.main + b.worker;
    console.log(`  ${name.padEnd(22)} ${game.main.toFixed(1).padStart(6)} (${floor.main.toFixed(1).padStart(6)}) ${(game.main / floor.main).toFixed(2).padStart(6)} ` +
      `${game.worker.toFixed(1).padStart(7)} ${all(game).toFixed(1).padStart(13)} (${all(floor).toFixed(1).padStart(6)}) ${(all(game) / all(floor)).toFixed(2).padStart(6)}`);
  }
}
const percentile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
for (const [name, byThrottle] of Object.entries(delays))
  for (const [throttle, ms] of Object.entries(byThrottle))
    if (ms.length)
      console.log(`\n${name}, ${throttle}x: a frame drawn by the worker ${percentile(ms, 0.5).toFixed(1)} ms after the main thread ` +
        `sent it (median of ${ms.length}), 95th percentile ${percentile(ms, 0.95).toFixed(1)} ms, longest ${Math.max(...ms).toFixed(1)} ms`);
if (taps.length) {
  console.log('\nthe first tap on the main menu (opens the audio), 1x, 5 runs, the second around it:');
  console.log(`  longest frame: ${stats(taps.map((t) => t.longest))}`);
  console.log(`  longest task:  ${stats(taps.map((t) => t.task))} (0: none over 50 ms); audio ${taps.map((t) => t.audio).join(', ')}`);
  console.log(`  the browser's first audio context: longest frame ${coldTap.longest.toFixed(0)} ms, ` +
    `longest task ${coldTap.task.toFixed(0)} ms`);
}

// Lighthouse's mobile preset (its default: a phone's screen, a slow 4G network and a 4x slower
// CPU, simulated) against the same server as \`make serve\`, in its own Chromium.
if (!skip.has('lighthouse')) {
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
}
