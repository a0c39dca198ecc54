#!/usr/bin/env node
// Measures the browser build: the size of each file the phone downloads (raw, gzipped and
// brotli, as `make serve` sends it precompressed) and what it fetches before the first frame;
// the time from navigation to the first drawn frame in headless Chromium at a phone's size; the
// CPU that each screen of the game costs the browser's renderer and GPU processes against two
// floors run beside it in the same windows of time; the first tap; and Lighthouse's mobile
// scores, three runs. Each measured page is checked to show what its row says it shows, and a
// page that does not stops the run. Goals are ratios to the floor, reported beside each row.
// Usage: node bench/web_bench.mjs [DIST_DIR] [RUNS]
// BENCH_BESIDE=OTHER_DIST also opens each screen of another build (the one before a change) in a
// browser of its own, in the same windows, checked the same way: a before and after in one run.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { findChromium } from '../scripts/chromium.mjs';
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
const gzipOf = {};
// Every file the phone may fetch, those in folders (the scenes) by their path in the app.
const shipped = (dir, prefix = '') => readdirSync(dir).sort().flatMap((f) =>
  statSync(join(dir, f)).isDirectory() ? shipped(join(dir, f), `${prefix}${f}/`) : [`${prefix}${f}`]);
for (const f of shipped(dist)) {
  const path = join(dist, f);
  if (f.endsWith('.gz') || f.endsWith('.br')) continue;
  const body = readFileSync(path);
  const z = gzipSync(body, { level: 9 }).length;
  const b = existsSync(path + '.br') ? statSync(path + '.br').size : z;
  gzipOf[f] = z;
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

// A row that does not show what it says stops the run: its figures would be of something else.
function fail(message) {
  console.error(`\nweb_bench: ${message}`);
  process.exit(1);
}

const server = await serve(dist, { port: 0, quiet: true });
const url = `http://127.0.0.1:${server.address().port}/`;
const besideDist = process.env.BENCH_BESIDE ? resolve(process.env.BENCH_BESIDE) : null;
const besideServer = besideDist ? await serve(besideDist, { port: 0, quiet: true }) : null;
const besideUrl = besideServer ? `http://127.0.0.1:${besideServer.address().port}/` : null;
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Each measured page has a browser of its own, so that its renderer and GPU processes are its
// alone; the server side of each is kept to read the browser's process id.
async function launch() {
  const side = await chromium.launchServer({ executablePath: findChromium(), headless: true });
  const browser = await chromium.connect(side.wsEndpoint());
  return { browser, pid: side.process().pid, close: async () => { await browser.close(); await side.close(); } };
}

const firstFrame = (page) =>
  page.waitForFunction(() => window.snakeFirstFrameAt !== undefined, null, { timeout: 30000 })
    .then(() => page.evaluate(() => window.snakeFirstFrameAt));

// --- Loading -----------------------------------------------------------------------------

const cold = [], cached = [];
let fetchedFirst = null;
if (!skip.has('load')) {
  const { browser, close } = await launch();
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    // Every file the page and its workers asked for, by name and when the asking started.
    const asked = [];
    context.on('requestfinished', (r) => asked.push([new URL(r.url()).pathname.slice(1) || 'index.html', r.timing().startTime]));
    await page.goto(url);
    cold.push(await firstFrame(page));
    if (i === 0) {
      // Those asked for before the first frame was drawn (the page's clock to the epoch's).
      const drawnAt = await page.evaluate(() => performance.timeOrigin + window.snakeFirstFrameAt);
      await page.waitForTimeout(500);
      fetchedFirst = [...new Set(asked.filter(([, at]) => at <= drawnAt).map(([f]) => f))].sort();
    }
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    cached.push(await firstFrame(page));
    await context.close();
  }
  await close();
}

// --- Renderer and GPU CPU, each screen beside the floors ---------------------------------

// A floor page: the game's viewport meta and a canvas of the game's size at the screen's pixel
// ratio with an opaque backing store, `g` its context, drawn on by `script`.
const floorPage = (script) => `<!doctype html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #12141c; }
#canvas { display: block; width: 100%; height: 100%; }</style></head>
<body><canvas id="canvas"></canvas><script>
const c = document.getElementById('canvas');
const r = c.getBoundingClientRect();
c.width = Math.round(r.width * devicePixelRatio);
c.height = Math.round(r.height * devicePixelRatio);
const g = c.getContext('2d', { alpha: false });
${script}</script></body></html>`;

// The first floor is the page a careful program showing one moving thing would be: the game's
// viewport meta, canvas size, device pixel ratio and opaque backing store, repainting at every
// animation frame only the square that moves (the old one's place and the new one), never the
// whole canvas. Its `squareMoves` counts the frames it drew.
const squarePage = floorPage(`g.fillStyle = '#12141c';
g.fillRect(0, 0, c.width, c.height);
const size = 60, y = Math.round(c.height / 2);
let x = 0;
window.squareMoves = 0;
function f() {
  g.fillStyle = '#12141c';
  g.fillRect(x, y, size, size);
  x = (x + 4) % (c.width - size);
  g.fillStyle = '#e0e4ee';
  g.fillRect(x, y, size, size);
  ++window.squareMoves;
  requestAnimationFrame(f);
}
requestAnimationFrame(f);
`);

// The second: a plain canvas snake of our own, as a careful small game would be written (no
// snake game is packaged on npm as a page of its own: those there are components of a UI
// framework, or for terminals). A 120-cell snake winds up and down a 17 x 17 board on the same
// canvas, six steps a second; a step paints the new head's cell and the old tail's, nothing
// else, and frames between steps draw nothing. Its `snakeSteps` counts the steps.
const snakePage = floorPage(`const n = 17, cell = Math.floor(c.width / n), y0 = Math.round((c.height - n * cell) / 2);
g.fillStyle = '#12141c';
g.fillRect(0, 0, c.width, c.height);
g.fillStyle = '#1c2030';
g.fillRect(0, y0, n * cell, n * cell);
// The route: up column 0, down column 1, ..., over all 289 cells and round again.
const route = [];
for (let x = 0; x < n; ++x) for (let k = 0; k < n; ++k) route.push([x, x % 2 ? k : n - 1 - k]);
const paint = (p, colour) => { g.fillStyle = colour; g.fillRect(p[0] * cell + 1, y0 + p[1] * cell + 1, cell - 2, cell - 2); };
const length = 120;
let head = length - 1;
for (let i = 0; i < length; ++i) paint(route[i], '#7bd389');
window.snakeSteps = 0;
let next = performance.now() + 1000 / 6;
function f(t) {
  if (t >= next) {
    next += 1000 / 6;
    paint(route[(head - length + 1 + route.length) % route.length], '#1c2030');
    head = (head + 1) % route.length;
    paint(route[head], '#7bd389');
    ++window.snakeSteps;
  }
  requestAnimationFrame(f);
}
requestAnimationFrame(f);
`);

// Counts the frames the page posts to its drawing worker (frames drawn), and the announcements.
function postCounter() {
  window.benchPosts = 0;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, transfer) {
    if (message && message.calls) ++window.benchPosts;
    return post.call(this, message, transfer);
  };
}

// The Easy scene with a snake that grows to `cells` cells: its start-up growth is written into
// the scene file as the page fetches it. A build from before the scenes were files of their own
// (one beside this one) packs them in one data file, whose length must stay: a space of indent
// makes room there.
async function longSnakeRoute(context, cells) {
  await context.route('**/{scenes/MapEasy.json,snake.data}', async (route) => {
    const packed = route.request().url().endsWith('/snake.data');
    const response = await route.fetch();
    const body = Buffer.from(await response.body());
    const from = Buffer.from(packed ? ' "excessLength": 2,' : '"excessLength":2,');
    const scene = body.indexOf(Buffer.from(packed ? '"class": "MapEasy"' : '"class":"MapEasy"'));
    const at = body.indexOf(from, scene);
    if (scene < 0 || at < 0) throw new Error(`no Easy scene growth in ${route.request().url()}`);
    const grown = Buffer.from(`"excessLength":${cells - 1},`.padStart(packed ? from.length : 0, ' '));
    if (packed && grown.length !== from.length) throw new Error(`a ${cells}-cell snake does not fit the scene's field`);
    await route.fulfill({ response, body: Buffer.concat([body.subarray(0, at), grown, body.subarray(at + from.length)]) });
  });
}

// The map in play: { alive, length, steps }, or null off the maps.
const playState = (page) => page.evaluate(() => {
  const s = window.Module && Module.calledRun ? Module.UTF8ToString(Module._snakePlayState()) : '';
  if (!s) return null;
  const [alive, length, steps] = s.split(' ').map(Number);
  return { alive: alive === 1, length, steps };
});
// The names of the shown canvas buttons (the page's accessible mirror of them).
const shownButtons = (page) => page.evaluate(() =>
  [...document.querySelectorAll('#controls button')].map((b) => b.getAttribute('aria-label')));

// Steers the snake on the wrapping Easy board up and down in columns side by side, by keys as a
// player would: after each run of `run` steps one to the right, then back the other way. The
// board is 17 cells a side: a run of 7 to 16 cells never meets itself, and the columns come
// round again only after 17 runs, so a snake shorter than 17 runs never meets itself. The runs
// lengthen with the snake, and the state is read often enough to keep them so at any speed:
// about 10 to 15 times a second, a cost the game's row bears and the floors do not.
function steer(page, stop) {
  return (async () => {
    let from = null, down = true;
    while (!stop.done) {
      const s = await playState(page);
      if (s && s.alive) {
        if (from === null) from = s.steps;
        const run = Math.min(13, Math.max(10, Math.ceil(s.length / 17) + 2));
        if (s.steps - from >= run) {
          // The way back is a reversal of the heading until the step to the right is taken, so it
          // is pressed once that step is.
          await page.keyboard.press('ArrowRight');
          for (let t = 0; t < 30 && !stop.done && ((await playState(page))?.steps ?? Infinity) <= s.steps; ++t) await sleep(20);
          await page.keyboard.press(down ? 'ArrowDown' : 'ArrowUp');
          down = !down;
          from = s.steps;
        }
      }
      await sleep(100);
    }
  })();
}

// The screens measured. `still` rows are goals against 0.25 of the square floor, `play` rows
// against 1.0; `check` says what a page must show all through its windows, or why not.
const longCells = 120;
const rows = [
  {
    name: 'main menu (its snake glides)', path: '',
    check: async (p) => ((await shownButtons(p)).includes('PLAY') ? null : 'not the main menu'),
  },
  {
    name: 'play: Easy, short snake', path: '?scene=MapEasy', goal: 1.0,
    check: async (p) => {
      const s = await playState(p);
      return s?.alive && s.length <= 12 ? null : `the snake is ${s ? (s.alive ? `${s.length} cells long` : 'dead') : 'off the map'}`;
    },
  },
  {
    name: `play: Easy, ${longCells}-cell snake`, path: '?scene=MapEasy', cells: longCells, steer: true, goal: 1.0,
    ready: async (p) => ((await playState(p))?.length ?? 0) >= longCells,
    check: async (p) => {
      const s = await playState(p);
      return s?.alive && s.length >= longCells ? null : `the snake is ${s ? (s.alive ? `${s.length} cells long` : 'dead') : 'off the map'}`;
    },
  },
  {
    name: 'still: paused', path: '?scene=MapEasy', goal: 0.25,
    prepare: async (p) => p.keyboard.press('Escape'),
    check: async (p) => ((await shownButtons(p)).includes('RESUME') ? null : 'not the pause menu'),
  },
  {
    name: 'still: game-over card', path: '?scene=MapHard', goal: 0.25,
    // The snake heads up off the Hard board by itself; the card follows, and an advertisement
    // may come over it, which is closed by a tap on its close button, as a player would.
    ready: async (p) => {
      const close = await p.evaluate(() => {
        const b = [...document.querySelectorAll('#controls button')].find((e) => /close/i.test(e.getAttribute('aria-label')));
        const r = b?.getBoundingClientRect();
        return r ? [r.x + r.width / 2, r.y + r.height / 2] : null;
      });
      if (close) await p.touchscreen.tap(close[0], close[1]);
      p.cardSince = close || !(await shownButtons(p)).includes('PLAY AGAIN') ? null : p.cardSince ?? Date.now();
      return p.cardSince !== null && Date.now() - p.cardSince > 3000;
    },
    check: async (p) => {
      const b = await shownButtons(p);
      if (b.some((n) => /close|advert/i.test(n))) return `an advertisement is shown (${b.join(', ')})`;
      return b.includes('PLAY AGAIN') && b.includes('MAIN MENU') ? null : `not the game-over card (${b.join(', ')})`;
    },
  },
  {
    name: 'still: settings', path: '?scene=SettingsScene', goal: 0.25,
    check: async (p) => ((await shownButtons(p)).includes('SAVE') ? null : 'not the settings screen'),
  },
];

// The CPU time (seconds) of a browser's renderer and GPU processes, and of its audio service,
// read from /proc: every process under the browser's, by the type on its command line (a thread
// that ends inside a window takes its time with it; the pages' threads live as long as they do).
function cpuOf(root) {
  const children = {};
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      (children[ppid] ??= []).push(Number(d));
    } catch {}
  }
  const out = { renderer: 0, gpu: 0, audio: 0 };
  const walk = (pid) => {
    for (const c of children[pid] ?? []) {
      try {
        const cmd = readFileSync(`/proc/${c}/cmdline`, 'utf8');
        // Each thread's time on a CPU in nanoseconds: finer than the process's clock ticks, which
        // a page that costs a tenth of a percent of a core would not show.
        let seconds = 0;
        for (const t of readdirSync(`/proc/${c}/task`))
          seconds += Number(readFileSync(`/proc/${c}/task/${t}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
        // The browser's own interface has a renderer too, the same in every browser: not the page's.
        if (cmd.includes('--type=renderer') && !cmd.includes('--top-chrome-webui')) out.renderer += seconds;
        else if (cmd.includes('--type=gpu-process')) out.gpu += seconds;
        else if (cmd.includes('AudioService')) out.audio += seconds;
      } catch {}
      walk(c);
    }
  };
  walk(root);
  return out;
}

async function openPage(setup, body, at = url) {
  const side = await launch();
  const context = await side.browser.newContext(phone);
  if (body) await context.route('**/__floor.html', (route) => route.fulfill({ contentType: 'text/html', body }));
  if (setup.cells) await longSnakeRoute(context, setup.cells);
  await context.addInitScript(postCounter);
  // A returning player: a new one's first game shows a note for its first seconds.
  if (!body) await context.addInitScript(() => localStorage.setItem('snake.firstGameHint', '1'));
  const page = await context.newPage();
  // BENCH_QUERY=offscreen=0 opens every game page with that in its address too.
  const query = process.env.BENCH_QUERY ? (setup.path ? '&' : '?') + process.env.BENCH_QUERY : '';
  await page.goto(at + (body ? '__floor.html' : setup.path + query));
  if (!body) await firstFrame(page);
  const stop = { done: false };
  const steering = setup.steer ? steer(page, stop) : null;
  return {
    page, pid: side.pid,
    close: async () => {
      stop.done = true;
      await steering;
      await side.close();
    },
  };
}

const frameSeconds = Number(process.env.BENCH_FRAME_SECONDS ?? 10);
const frameWindows = Number(process.env.BENCH_FRAME_WINDOWS ?? 3);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const frameRows = [];
if (!skip.has('frames')) {
  // The floors stay open for the whole run, beside each screen in turn.
  const square = await openPage({}, squarePage);
  const snake = await openPage({}, snakePage);
  const counters = { square: () => square.page.evaluate(() => window.squareMoves), snake: () => snake.page.evaluate(() => window.snakeSteps) };
  // BENCH_ROWS=still measures only the rows whose name holds that text.
  for (const setup of rows.filter((r) => r.name.includes(process.env.BENCH_ROWS ?? ''))) {
    // The build measured, and the one beside it where asked: each made ready and checked alike.
    const games = [await openPage(setup)];
    if (besideUrl) games.push(await openPage(setup, undefined, besideUrl));
    const named = (i, what) => `${setup.name}${i ? ' (the build beside)' : ''}${what}`;
    await games[0].page.waitForTimeout(1500);
    for (const [i, game] of games.entries()) {
      if (setup.prepare) await setup.prepare(game.page);
      if (!setup.ready) continue;
      const until = Date.now() + 40000;
      while (!(await setup.ready(game.page))) {
        if (Date.now() > until) fail(named(i, `: the screen was never ready (${await setup.check(game.page)})`));
        await sleep(200);
      }
    }
    await games[0].page.waitForTimeout(1500);
    const checkAll = async (what) => {
      for (const [i, game] of games.entries()) {
        const why = await setup.check(game.page);
        if (why) fail(named(i, `, ${what}: ${why}`));
      }
    };
    const windows = [];
    for (let w = 0; w < frameWindows; ++w) {
      await checkAll(`window ${w + 1}`);
      const pids = [...games.map((g) => g.pid), square.pid, snake.pid];
      const posts = () => Promise.all(games.map((g) => g.page.evaluate(() => window.benchPosts)));
      const at0 = Date.now();
      const c0 = pids.map(cpuOf);
      const n0 = [await posts(), await counters.square(), await counters.snake()];
      // The page is looked at all through the window, not only at its ends.
      const end = at0 + frameSeconds * 1000;
      while (Date.now() < end) {
        await sleep(Math.min(500, end - Date.now()));
        await checkAll(`window ${w + 1}, ${((Date.now() - at0) / 1000).toFixed(1)} s in`);
      }
      const c1 = pids.map(cpuOf);
      const n1 = [await posts(), await counters.square(), await counters.snake()];
      const s = (Date.now() - at0) / 1000;
      const share = (i) => (c1[i].renderer + c1[i].gpu - c0[i].renderer - c0[i].gpu) / s;
      const k = games.length;
      windows.push({
        game: share(0), square: share(k), snake: share(k + 1), audio: (c1[0].audio - c0[0].audio) / s,
        posts: (n1[0][0] - n0[0][0]) / s, squareFrames: (n1[1] - n0[1]) / s, snakeSteps: (n1[2] - n0[2]) / s,
        beside: k > 1 ? share(1) : undefined, besidePosts: k > 1 ? (n1[0][1] - n0[0][1]) / s : undefined,
      });
      // The floors must have done their work: a stalled floor would flatter the game.
      const last = windows[windows.length - 1];
      if (!(last.squareFrames >= 50)) fail(`the square floor drew ${last.squareFrames} frames a second, not 60`);
      if (!(last.snakeSteps >= 5.5 && last.snakeSteps <= 6.5)) fail(`the snake floor stepped ${last.snakeSteps} times a second, not 6`);
    }
    frameRows.push({ setup, windows });
    for (const game of games) await game.close();
  }
  await square.close();
  await snake.close();
}

// --- The first tap -------------------------------------------------------------------------

// Records every animation frame's time from the first script on, so the page's own frames are
// counted, not a sampler's.
function frameRecorder() {
  window.benchFrames = [];
  const tick = (t) => { window.benchFrames.push(t); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
}

// The first tap opens the audio: the longest animation frame and the longest task in the
// second around it, on the main menu at full speed.
async function firstTap(browser) {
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
  const { browser, close } = await launch();
  coldTap = await firstTap(browser);
  for (let i = 0; i < 5; ++i) taps.push(await firstTap(browser));
  await close();
}
server.close();
besideServer?.close();

// --- Report --------------------------------------------------------------------------------

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, min ${s[0].toFixed(0)} ms, max ${s[s.length - 1].toFixed(0)} ms`;
};
if (!skip.has('load')) {
  console.log(`\nnavigation to first drawn frame, ${runs} runs, served from 127.0.0.1 (no network delay):`);
  console.log(`  first visit:           ${stats(cold)}`);
  console.log(`  reload from the cache: ${stats(cached)}`);
  // A file the count has no size for would be counted as nothing.
  const unsized = fetchedFirst.filter((f) => gzipOf[f] === undefined);
  if (unsized.length) fail(`fetched before the first frame, but not a file of the app folder: ${unsized.join(', ')}`);
  if (!fetchedFirst.includes('snake.wasm')) fail(`the first frame came without the game's code: ${fetchedFirst.join(', ')}`);
  const before = fetchedFirst.reduce((n, f) => n + gzipOf[f], 0);
  console.log(`  fetched before the first frame of a first visit, gzipped: ${(before / 1024).toFixed(1)} KiB ` +
    `(${fetchedFirst.map((f) => `${f} ${(gzipOf[f] / 1024).toFixed(1)}`).join(', ')}) [goal <= 170 KiB]`);
}
const verdict = (ratio, goal) => (goal === undefined ? '' : ratio <= goal ? `meets <= ${goal}` : `MISSES <= ${goal}`);
if (frameRows.length) {
  console.log(`\nRenderer + GPU processes' CPU, share of a core, each screen in a browser of its own beside the two floors ` +
    `(390 x 844 at DPR 3), medians of ${frameWindows} windows of ${frameSeconds} s, 1x:`);
  console.log(`  square floor: repaints a moving square at every frame; snake floor: a plain canvas snake, 6 steps/s`);
  console.log(`  ${'screen'.padEnd(30)} ${'game'.padStart(7)} ${'square'.padStart(7)} ${'ratio'.padStart(6)} ${'goal'.padStart(13)} ` +
    `${'snake'.padStart(7)} ${'ratio'.padStart(6)} ${'frames/s'.padStart(9)} ${'audio'.padStart(6)}`);
  const pct = (x) => `${(100 * x).toFixed(1)}%`.padStart(7);
  for (const { setup, windows: ws } of frameRows) {
    const med = (f) => median(ws.map(f));
    const ratio = med((w) => w.game / w.square);
    console.log(`  ${setup.name.padEnd(30)} ${pct(med((w) => w.game))} ${pct(med((w) => w.square))} ${ratio.toFixed(2).padStart(6)} ` +
      `${verdict(ratio, setup.goal).padStart(13)} ${pct(med((w) => w.snake))} ${med((w) => w.snake / w.square).toFixed(2).padStart(6)} ` +
      `${med((w) => w.posts).toFixed(1).padStart(9)} ${pct(med((w) => w.audio)).slice(1)}`);
    console.log(`  ${''.padEnd(30)} per window: game / square ${ws.map((w) => (w.game / w.square).toFixed(2)).join(', ')}; ` +
      `game ${ws.map((w) => (100 * w.game).toFixed(1)).join(', ')} %; square ${ws.map((w) => (100 * w.square).toFixed(1)).join(', ')} %`);
    if (besideUrl) {
      console.log(`  ${''.padEnd(30)} the build beside: ${pct(med((w) => w.beside)).trim()}, ratio ${med((w) => w.beside / w.square).toFixed(2)} ` +
        `(windows ${ws.map((w) => (w.beside / w.square).toFixed(2)).join(', ')}), ${med((w) => w.besidePosts).toFixed(1)} frames/s; ` +
        `this build / it ${med((w) => w.game / w.beside).toFixed(2)}`);
    }
  }
  console.log('  frames/s: frames the game posted to its drawing worker; audio: the browser\'s audio service, not counted above');
}
if (taps.length) {
  console.log('\nthe first tap on the main menu (opens the audio), 1x, 5 runs, the second around it:');
  console.log(`  longest frame: ${stats(taps.map((t) => t.longest))}`);
  console.log(`  longest task:  ${stats(taps.map((t) => t.task))} (0: none over 50 ms); audio ${taps.map((t) => t.audio).join(', ')}`);
  console.log(`  the browser's first audio context: longest frame ${coldTap.longest.toFixed(0)} ms, ` +
    `longest task ${coldTap.task.toFixed(0)} ms`);
}

// Lighthouse's mobile preset (its default: a phone's screen, a slow 4G network and a 4x slower
// CPU, simulated) against the same server as `make serve`, each run in a Chromium of its own.
if (!skip.has('lighthouse')) {
  const { default: lighthouse } = await import(requireWeb.resolve('lighthouse'));
  const chromeLauncher = await import(requireWeb.resolve('chrome-launcher'));
  const lhServer = await serve(dist, { port: 0, quiet: true });
  const lhUrl = `http://127.0.0.1:${lhServer.address().port}/`;
  const lighthouseRuns = Number(process.env.BENCH_LIGHTHOUSE_RUNS ?? 3);
  console.log(`\nLighthouse, mobile, ${lhUrl}, ${lighthouseRuns} runs [goal: performance >= 0.95 in each, layout shift 0]:`);
  try {
    for (let i = 0; i < lighthouseRuns; ++i) {
      const chrome = await chromeLauncher.launch({ chromePath: findChromium(), chromeFlags: ['--headless=new', '--no-sandbox'] });
      try {
        const { lhr } = await lighthouse(lhUrl, { port: chrome.port, output: 'json', logLevel: 'error' });
        const a = (id) => lhr.audits[id].displayValue;
        console.log(`  run ${i + 1}, Lighthouse ${lhr.lighthouseVersion}: performance ${lhr.categories.performance.score.toFixed(2)}, ` +
          `accessibility ${lhr.categories.accessibility.score.toFixed(2)}, best practices ${lhr.categories['best-practices'].score.toFixed(2)}, ` +
          `SEO ${lhr.categories.seo.score.toFixed(2)}; first contentful paint ${a('first-contentful-paint')}, largest ` +
          `${a('largest-contentful-paint')}, speed index ${a('speed-index')}, blocking ${a('total-blocking-time')}, ` +
          `layout shift ${a('cumulative-layout-shift')}`);
        for (const c of ['accessibility', 'best-practices', 'seo'])
          for (const ref of lhr.categories[c].auditRefs)
            if (ref.weight > 0 && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1)
              console.log(`    ${c} falls short on: ${lhr.audits[ref.id].title}`);
      } finally {
        await chrome.kill();
      }
    }
  } finally {
    lhServer.close();
  }
}
