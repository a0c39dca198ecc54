#!/usr/bin/env node
// The browser build in headless Chromium at a phone's size, driven by touch. The page is
// opened with ?trace=1, so every check reads the game's own state through
// window.snakeTrace() and finds buttons by the rectangles the trace gives.
//
// Usage: node tests/web/run.mjs [--only NAME] [DIST_DIR]
//   SNAKE_SHOTS=DIR   where the phone-size screenshots go (default build/web/shots)
import assert from 'node:assert/strict';
import { accessSync, constants, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import jsQR from 'jsqr';
import { PNG } from 'pngjs';
import { serve } from '../../scripts/serve.mjs';
import { onlineTests } from './online.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const args = process.argv.slice(2);
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const dist = resolve(args.filter((a, i) => a !== '--only' && args[i - 1] !== '--only')[0] ?? join(repo, 'build/web/dist'));
const shots = resolve(process.env.SNAKE_SHOTS ?? join(repo, 'build/web/shots'));
mkdirSync(shots, { recursive: true });

function findChromium() {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const file = join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error('no Chromium on PATH (scripts/install-deps.sh web installs it)');
}

// A phone: the viewport of a 6.1-inch handset, three device pixels per CSS pixel, touch.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const server = await serve(dist, { port: 0, quiet: true });
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: findChromium(), headless: true });

// Headless Chromium lets any page play sound. Phones do not: an audio context starts
// suspended and resumes only during a gesture (a touchend, a click, a key; not a touchstart).
// This puts that rule back, so the game's audio unlock is tried as a phone would try it.
function phoneAutoplayRule() {
  const Native = window.AudioContext;
  window.AudioContext = class extends Native {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    resume() {
      const gesture = window.event && ['touchend', 'click', 'mouseup', 'pointerup', 'keydown'].includes(window.event.type);
      if (!gesture || !navigator.userActivation.isActive) return Promise.reject(new DOMException('no gesture', 'NotAllowedError'));
      return super.resume();
    }
  };
  window.webkitAudioContext = window.AudioContext;
}

// --- helpers ---------------------------------------------------------------------------

const trace = (page) => page.evaluate(() => window.snakeTrace());

async function until(page, what, predicate, arg, timeout = 8000) {
  try {
    await page.waitForFunction(
      ([source, a]) => {
        const t = window.snakeTrace && window.snakeTrace();
        return t ? new Function('t', 'a', `return (${source})(t, a)`)(t, a) : false;
      },
      [predicate.toString(), arg],
      { timeout, polling: 'raf' });
  } catch (e) {
    const t = await trace(page).catch(() => null);
    throw new Error(`timed out waiting for ${what}; last trace: scene ${t?.scene}, frame ${t?.frame}, ` +
      `buttons ${JSON.stringify(t?.buttons?.map((b) => b.name))}, map ${JSON.stringify(t?.map ?? null)}`);
  }
  return trace(page);
}

async function open(page, query = '') {
  await page.goto(`${origin}/?trace=1${query}`);
  return until(page, 'the first frames', (t) => t.frame >= 3);
}

// Canvas pixels to page coordinates through the page's own letterbox mapping.
const toPage = (page, x, y) => page.evaluate(([cx, cy]) => window.snakeCanvasToPage(cx, cy), [x, y]);

async function centreOf(page, name, list = 'buttons') {
  const t = await until(page, `${name} on screen`, (tr, n) => (tr[n.list] ?? []).some((b) => b.name === n.name), { name, list }, 8000);
  const [x, y, w, h] = t[list].find((b) => b.name === name).rect;
  return toPage(page, x + w / 2, y + h / 2);
}

async function tap(page, name) {
  const p = await centreOf(page, name);
  await page.touchscreen.tap(p.x, p.y);
}

async function newPhone(options = {}) {
  // The page's policy forbids the evaluated predicates `until` builds; one test keeps it.
  const context = await browser.newContext({ ...PHONE, bypassCSP: true, ...options });
  const page = await context.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  return { context, page, log };
}

// The page may draw in a worker: what the game last drew is on the canvas once it says so.
const drawn = (page) => page.evaluate(() => window.snakeDrawing.whenDrawn());

async function screenshot(page, name) {
  await drawn(page);
  return page.screenshot({ path: join(shots, name) });
}

// --- tests -----------------------------------------------------------------------------

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('the page fills a phone screen with a sharp canvas of the phone\'s shape, no band above or below', async () => {
  const { context, page } = await newPhone();
  const t0 = await open(page);
  // Where a worker draws, the picture is a stack of strips over the canvas, each of which tells
  // the page its size once the worker's frame reaches it.
  await drawn(page);
  await page.waitForFunction(() => [...document.querySelectorAll('#strips canvas')].every((s) => s.width !== 300),
    null, { timeout: 5000 }).catch(() => {});
  const m = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const strips = [...document.querySelectorAll('#strips > div')].filter((s) => s.style.display !== 'none');
    // Each strip's rows shown (its canvas's, less the margin above and below, which its frame
    // hides), and where they lie on the page (CSS pixels), top to bottom.
    const rows = strips.map((s) => {
      const b = s.getBoundingClientRect(), k = s.firstChild, kb = k.getBoundingClientRect();
      return { w: k.width, h: Math.round(k.height * b.height / kb.height), left: b.left, top: b.top, cssW: b.width,
        cssH: b.height, stretch: kb.height * 3 / k.height };
    });
    return { rows, w: rows.length ? rows[0].w : c.width, h: rows.length ? rows.reduce((n, k) => n + k.h, 0) : c.height,
      cssW: r.width, cssH: r.height, scrollable: document.scrollingElement.scrollHeight > innerHeight,
      touchAction: getComputedStyle(c).touchAction, viewport: document.querySelector('meta[name=viewport]').content,
      description: document.querySelector('meta[name=description]')?.content ?? '' };
  });
  assert.equal(m.cssW, 390);
  assert.equal(m.cssH, 844);
  // Three device pixels per CSS pixel in the backing store.
  assert.equal(m.w, 1170);
  assert.equal(m.h, 2532);
  // The strips tile the canvas exactly, each three device pixels per CSS pixel: no gap, no
  // overlap, no stretch.
  assert.ok(m.rows.length > 1, 'drawn in strips');
  let y = 0;
  for (const k of m.rows) {
    assert.equal(k.w, 1170);
    assert.ok(Math.abs(k.left) < 0.01 && Math.abs(k.cssW - 390) < 0.01, JSON.stringify(k));
    assert.ok(Math.abs(k.top - y) < 0.02 && Math.abs(k.cssH * 3 - k.h) < 0.05 && Math.abs(k.stretch - 1) < 1e-3,
      `${JSON.stringify(k)} after ${y}`);
    y += k.h / 3;
  }
  assert.equal(m.scrollable, false);
  // The canvas keeps pans and pinches for the game; zooming the page is left to the reader.
  assert.equal(m.touchAction, 'none');
  assert.doesNotMatch(m.viewport, /user-scalable|maximum-scale/);
  assert.ok(m.description.length > 50, m.description);
  // The canvas keeps 720 pixels of width and takes the phone's 19.5:9 for its height.
  assert.deepEqual(t0.canvas, [720, Math.round(720 * 844 / 390)]);
  const topLeft = await toPage(page, 0, 0);
  const bottomRight = await toPage(page, 720, t0.canvas[1]);
  assert.ok(Math.abs(topLeft.x) < 0.01 && Math.abs(bottomRight.x - 390) < 0.01, JSON.stringify([topLeft, bottomRight]));
  assert.ok(Math.abs(topLeft.y) < 0.5 && Math.abs(bottomRight.y - 844) < 0.5, JSON.stringify([topLeft, bottomRight]));
  // On a map, the steering panel sits at the foot and the score bar at the top.
  const map = await open(page, '&scene=MapHard');
  const down = map.buttons.find((b) => b.name === 'downButton').rect;
  assert.ok(map.canvas[1] - (down[1] + down[3]) < 140, `down arrow ends ${map.canvas[1] - (down[1] + down[3])} px above the foot`);
  await page.waitForTimeout(400);
  await screenshot(page, 'web-tall-layout.png');
  await context.close();
});

test('the main menu leads to the Hard map by taps, and the first tap starts the sound', async () => {
  const { context, page, log } = await newPhone();
  await context.addInitScript(phoneAutoplayRule);
  const t0 = await open(page);
  assert.equal(t0.scene, 'NewMainMenu');
  assert.equal(t0.canvas[0], 720);
  // No sound before the first gesture: the audio is opened, or at least resumed, only then.
  assert.ok(['none', 'suspended'].includes(await page.evaluate(() => window.snakeAudioState())));
  await page.waitForTimeout(600);  // let the demonstration snake move for the picture
  await screenshot(page, 'web-menu.png');
  await tap(page, 'map2');
  const picked = await until(page, 'map 2 highlighted', (t) => t.menu && t.menu.mapType === 2);
  assert.equal(picked.menu.highlighted, 'map2');
  await page.waitForFunction(() => window.snakeAudioState() === 'running', null, { timeout: 5000 });
  await tap(page, 'playButton');
  const inMap = await until(page, 'the Hard map', (t) => t.scene === 'MapHard' && t.map && t.map.alive);
  assert.equal(inMap.map.class, 'MapHard');
  assert.equal(inMap.map.score, 0);
  // The debug log stays in the trace: the console hears it only with ?log=1.
  assert.ok(!log.includes('clicked'), JSON.stringify(log));
  await context.close();
});

test('a tap on the right arrow turns the snake right', async () => {
  const { context, page } = await newPhone();
  const t0 = await open(page, '&scene=MapHard&seed=3');
  assert.deepEqual(t0.map.direction, [0, 1]);
  assert.ok(t0.shown.includes('buttonController'), 'arrow buttons are the default steering');
  await tap(page, 'rightButton');
  const t1 = await until(page, 'the snake heading right', (t) => t.map.direction[0] === 1 && t.map.direction[1] === 0);
  assert.deepEqual(t1.map.newDir2, [1, 0]);
  // The head then moves along x: its row stays, its column grows.
  const head = (t) => t.map.snake[t.map.snake.length - 1];
  const start = head(t1);
  const t2 = await until(page, 'a step to the right', (t, s) => t.map.snake[t.map.snake.length - 1][0] > s[0], start);
  assert.equal(head(t2)[1], start[1]);
  await context.close();
});

// A finger dragged over the page from one canvas point to another, in small moves.
async function swipe(page, context, from, to, steps = 6) {
  const a = await toPage(page, from[0], from[1]), b = await toPage(page, to[0], to[1]);
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 9 }] });
  await touch('touchStart', a.x, a.y);
  for (let i = 1; i <= steps; ++i) await touch('touchMove', a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
  await touch('touchEnd');
}

test('a swipe on the board turns the snake; one that starts on a button does not', async () => {
  const { context, page } = await newPhone();
  const t0 = await open(page, '&scene=MapEasy&seed=8');
  assert.deepEqual(t0.map.direction, [0, 1]);
  // Started on the up arrow and slid right across the panel: the press is cancelled, no turn.
  const up = t0.buttons.find((b) => b.name === 'upButton').rect;
  await swipe(page, context, [up[0] + up[2] / 2, up[1] + up[3] / 2], [up[0] + up[2] / 2 + 200, up[1] + up[3] / 2]);
  const t1 = await until(page, 'some frames', (t, f) => t.frame > f + 20, t0.frame);
  assert.deepEqual(t1.map.direction, [0, 1]);
  assert.deepEqual(t1.map.newDir2, [0, 1]);
  // Over the board, about a tenth of its width to the left.
  await swipe(page, context, [400, 500], [320, 510]);
  await until(page, 'the snake heading left', (t) => t.map.direction[0] === -1 && t.map.direction[1] === 0);
  await context.close();
});

test('a tap in the gap between two arrows steers to the nearer one', async () => {
  const { context, page } = await newPhone({ viewport: { width: 360, height: 640 } });
  const t0 = await open(page, '&scene=MapEasy&seed=9');
  const right = t0.buttons.find((b) => b.name === 'rightButton').rect;
  const down = t0.buttons.find((b) => b.name === 'downButton').rect;
  // Just below the right arrow, beside the down arrow but nearer the right one.
  const x = right[0] + 10, y = right[1] + right[3] + 10;
  assert.ok(x > down[0] + down[2] && y > right[1] + right[3], 'the point lies in no button');
  const p = await toPage(page, x, y);
  await page.touchscreen.tap(p.x, p.y);
  await until(page, 'the snake heading right', (t) => t.map.direction[0] === 1 && t.map.direction[1] === 0);
  // At 360 CSS pixels wide every arrow is at least 56 CSS pixels each way.
  const a = await toPage(page, right[0], right[1]), b = await toPage(page, right[0] + right[2], right[1] + right[3]);
  assert.ok(b.x - a.x >= 56 && b.y - a.y >= 56, JSON.stringify([a, b]));
  await screenshot(page, 'web-360x640.png');
  await context.close();
});

// Touch points as a phone reports them: every finger down is listed with its own id.
async function fingers(page, context) {
  const cdp = await context.newCDPSession(page);
  return (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
}

async function middleOf(page, t, name) {
  const [x, y, w, h] = t.buttons.find((b) => b.name === name).rect;
  return toPage(page, x + w / 2, y + h / 2);
}

for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
  const at = `${viewport.width}x${viewport.height}`;

  test(`at ${at} an arrow turns the snake as the finger lands, and a second finger is a second press`, async () => {
    const { context, page } = await newPhone({ viewport });
    const t0 = await open(page, '&scene=MapEasy&seed=8');
    const right = await middleOf(page, t0, 'rightButton'), down = await middleOf(page, t0, 'downButton');
    const touch = await fingers(page, context);
    // The rules take no turn across the heading before the first step.
    await until(page, 'the first step', (t) => t.map.steps >= 1);
    await touch('touchStart', [{ x: right.x, y: right.y, id: 1 }]);
    const t1 = await until(page, 'a right turn with the finger still down', (t) => t.map.direction[0] === 1);
    await until(page, 'a step to the right', (t, s) => t.map.steps > s, t1.map.steps);
    // The first finger still holds the right arrow when the second lands on the down arrow.
    await touch('touchStart', [{ x: right.x, y: right.y, id: 1 }, { x: down.x, y: down.y, id: 2 }]);
    await until(page, 'a down turn from the second finger', (t) => t.map.direction[1] === -1);
    // Lifting either finger cancels nothing.
    await touch('touchEnd', [{ x: down.x, y: down.y, id: 2 }]);
    await touch('touchEnd', []);
    const t2 = await until(page, 'some frames', (t, f) => t.frame > f + 10, (await trace(page)).frame);
    assert.deepEqual(t2.map.direction, [0, -1]);
    await context.close();
  });

  test(`at ${at} a swipe that starts on the score bar, off the board, steers`, async () => {
    const { context, page } = await newPhone({ viewport });
    const t0 = await open(page, '&scene=MapEasy&seed=8');
    await until(page, 'the first step', (t) => t.map.steps >= 1);
    // Beside the pause button, on the score bar: no button, and not the board.
    const [x, y, w, h] = t0.buttons.find((b) => b.name === 'pauseButton').rect;
    await swipe(page, context, [x - 40, y + h / 2], [x - 200, y + h / 2]);
    await until(page, 'the snake heading left', (t) => t.map.direction[0] === -1);
    await context.close();
  });
}

test('turning the phone during play pauses the game and lays it out again, both ways', async () => {
  const { context, page } = await newPhone();
  const t0 = await open(page, '&scene=MapEasy&seed=8');
  assert.deepEqual(t0.canvas[0] < t0.canvas[1], true);
  await until(page, 'play', (t) => t.timeScale === 1 && t.map.steps >= 2);
  await page.setViewportSize({ width: 844, height: 390 });
  const t1 = await until(page, 'the paused menu in landscape', (t) => t.canvas[0] > t.canvas[1] && t.shown.includes('pausedMenu'));
  assert.equal(t1.timeScale, 0);
  await screenshot(page, 'web-844x390-paused.png');
  // In landscape every shown control is a thumb wide on its short side.
  for (const b of t1.buttons) {
    const a = await toPage(page, b.rect[0], b.rect[1]), c = await toPage(page, b.rect[0] + b.rect[2], b.rect[1] + b.rect[3]);
    assert.ok(Math.min(c.x - a.x, c.y - a.y) >= 48, `${b.name}: ${JSON.stringify([a, c])}`);
  }
  await tap(page, 'resumeButton');
  await until(page, 'play again', (t) => t.timeScale === 1, undefined, 10000);
  await page.setViewportSize({ width: 390, height: 844 });
  const t2 = await until(page, 'the paused menu in portrait', (t) => t.canvas[0] < t.canvas[1] && t.shown.includes('pausedMenu'));
  assert.equal(t2.timeScale, 0);
  await context.close();
});

test('game over buzzes the phone while the music is on', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(() => {
    window.buzzes = [];
    navigator.vibrate = (ms) => { window.buzzes.push(ms); return true; };
  });
  await open(page, '&scene=MapHard&seed=5');
  await until(page, 'game over', (t) => t.timeScale === 0);
  await page.waitForFunction(() => window.buzzes.length > 0, null, { timeout: 3000 });
  const buzzes = await page.evaluate(() => window.buzzes);
  assert.equal(buzzes.length, 1);
  assert.ok(buzzes[0] > 0 && buzzes[0] <= 200, JSON.stringify(buzzes));
  await context.close();
});

test('every settings switch fits a small and a landscape phone, and VIBRATION off keeps a game over still', async () => {
  for (const viewport of [{ width: 360, height: 640 }, { width: 844, height: 390 }]) {
    const { context, page } = await newPhone({ viewport });
    await context.addInitScript(() => {
      window.buzzes = [];
      navigator.vibrate = (ms) => { window.buzzes.push(ms); return true; };
    });
    const t = await open(page, '&scene=SettingsScene');
    const names = t.buttons.map((b) => b.name);
    for (const name of ['music', 'soundsSwitch', 'vibrationSwitch', 'reduceMotionSwitch', 'startOnFirstMoveSwitch', 'ghostSwitch', 'relaxedSwitch', 'saveMainButton'])
      assert.ok(names.includes(name), `${name} in ${JSON.stringify(names)}`);
    for (const b of t.buttons) {
      const [x, y, w, h] = b.rect;
      const a = await toPage(page, x, y), z = await toPage(page, x + w, y + h);
      const where = `${b.name} at ${viewport.width}x${viewport.height}: ${JSON.stringify([a, z])}`;
      assert.ok(a.x >= 0 && a.y >= 0 && z.x <= viewport.width && z.y <= viewport.height, where);
      assert.ok(z.x - a.x >= 24 && z.y - a.y >= 20, where);
    }
    await tap(page, 'vibrationSwitch');
    await until(page, 'the vibration off', (tr) => tr.switches.vibration === false);
    assert.equal(await page.evaluate(() => localStorage.getItem('snake.vibration')), '0');
    await screenshot(page, `web-settings-${viewport.width}x${viewport.height}.png`);
    await open(page, '&scene=MapHard&seed=5');
    await until(page, 'game over', (tr) => tr.timeScale === 0);
    await until(page, 'the game-over card', (tr) => tr.shown.includes('gameOverScene'));
    assert.deepEqual(await page.evaluate(() => window.buzzes), []);
    await context.close();
  }
});

test('the keyboard alone plays: focus on PLAY, Tab and arrows move it, Enter presses, Escape pauses', async () => {
  const { context, page } = await newPhone();
  const t0 = await open(page);
  assert.equal(t0.focus, 'playButton');
  await page.keyboard.press('Tab');
  await until(page, 'DAILY focused', (t) => t.focus === 'dailyButton' && t.focusShown);
  await page.keyboard.press('Shift+Tab');
  await until(page, 'PLAY focused again', (t) => t.focus === 'playButton');
  await page.keyboard.press('ArrowUp');
  await until(page, 'HARD focused', (t) => t.focus === 'map2');
  await page.keyboard.press('ArrowRight');
  await until(page, 'ULTRA focused', (t) => t.focus === 'map3');
  await page.keyboard.press('Space');
  await until(page, 'ULTRA chosen', (t) => t.menu.mapType === 3);
  await screenshot(page, 'web-focus-ring.png');
  await page.keyboard.press('ArrowDown');
  await until(page, 'PLAY focused', (t) => t.focus === 'playButton');
  await page.keyboard.press('Enter');
  await until(page, 'the Ultra map', (t) => t.scene === 'PlayinScene' && t.timeScale === 1, undefined, 8000);
  await page.keyboard.press('Escape');
  await until(page, 'paused with RESUME focused', (t) => t.timeScale === 0 && t.focus === 'resumeButton');
  await context.close();
});

test('a gamepad plugged in during play steers, pauses with Start and moves the focus on the card', async () => {
  const { context, page } = await newPhone();
  // A scripted pad in the browser's standard layout; none is connected until the test says so.
  await context.addInitScript(() => {
    const pad = { connected: true, index: 0, id: 'scripted', mapping: 'standard', axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.scriptedPad = { plugged: false, pad, asked: 0 };
    navigator.getGamepads = () => {
      ++window.scriptedPad.asked;
      return [window.scriptedPad.plugged ? pad : null];
    };
  });
  const t0 = await open(page, '&scene=MapEasy&seed=3');
  // No pad is asked for, frame after frame, before the browser tells of one.
  await until(page, 'frames of play', (t, f) => t.frame > f + 30, t0.frame);
  assert.equal(await page.evaluate(() => window.scriptedPad.asked), 0, 'pads asked for before one was plugged in');
  // As a browser does, the page hears of the pad once it is first used.
  const hold = (button, down) => page.evaluate(([b, d]) => {
    const { pad } = window.scriptedPad;
    pad.buttons[b] = { pressed: d, value: d ? 1 : 0 };
    if (window.scriptedPad.plugged) return;
    window.scriptedPad.plugged = true;
    window.dispatchEvent(Object.assign(new Event('gamepadconnected'), { gamepad: pad }));
  }, [button, down]);
  const tapPad = async (button) => {
    await hold(button, true);
    const f = (await trace(page)).frame;
    await until(page, 'a frame with the button down', (t, g) => t.frame > g + 1, f);
    await hold(button, false);
    await until(page, 'a frame with it up', (t, g) => t.frame > g + 3, f);
  };
  await tapPad(15);  // d-pad right
  await until(page, 'the snake heading right', (t) => t.map.direction[0] === 1);
  await tapPad(9);  // Start
  await until(page, 'paused', (t) => t.timeScale === 0 && t.focus === 'resumeButton');
  await tapPad(13);  // d-pad down
  await until(page, 'MAIN MENU focused', (t) => t.focus === 'pausedMenuButton');
  await page.evaluate(() => { window.scriptedPad.pad.axes[1] = -0.9; });
  await until(page, 'the stick moved the focus up', (t) => t.focus === 'resumeButton');
  await page.evaluate(() => { window.scriptedPad.pad.axes[1] = 0; });
  await tapPad(9);  // Start resumes
  await until(page, 'playing again', (t) => t.timeScale === 1, undefined, 8000);
  await context.close();
});

test('a gamepad the browser answers for badly leaves the page playing, with one console warning', async () => {
  // Each stub replaces navigator.getGamepads before the game starts; the page must go on
  // drawing frames and taking keys whatever it answers.
  const cases = [
    { what: 'it throws', warns: true, stub: () => { throw new DOMException('no pads here', 'SecurityError'); } },
    { what: 'it answers null', warns: false, stub: () => null },
    { what: 'it answers a number', warns: true, stub: () => 7 },
    { what: 'it answers an object that is no list', warns: true, stub: () => ({ pads: [] }) },
    { what: 'empty places only', warns: false, stub: () => [null, undefined, null, null] },
    { what: 'a pad without buttons', warns: true, stub: () => [{ connected: true, axes: [0.9, 0] }] },
    { what: 'a pad without axes', warns: true, stub: () => [{ connected: true, buttons: [{ pressed: true }] }] },
    { what: 'a pad of odd values', warns: false,
      stub: () => [{ connected: true, axes: ['x', NaN, Infinity], buttons: [7, null, 'a', { pressed: 'yes' }] }] },
    { what: 'a pad whose buttons throw', warns: true,
      stub: () => [{ connected: true, axes: [], get buttons() { throw new Error('gone'); } }] },
  ];
  for (const c of cases) {
    const { context, page, log } = await newPhone();
    await context.addInitScript((source) => {
      const stub = new Function(`return (${source})`)();
      navigator.getGamepads = stub;
    }, c.stub.toString());
    const t0 = await open(page, '&scene=MapEasy&seed=3');
    // The browser tells of a pad, then answers for it badly.
    await page.evaluate(() => window.dispatchEvent(Object.assign(new Event('gamepadconnected'), {
      gamepad: { id: 'told', index: 0, connected: true, mapping: 'standard', timestamp: 0, axes: [], buttons: [] } })));
    await page.keyboard.press('ArrowRight');
    const turned = await until(page, `${c.what}: the snake heading right`, (t) => t.map.direction[0] === 1);
    await until(page, `${c.what}: frames going on`, (t, f) => t.frame > f + 20, turned.frame);
    assert.ok(t0.frame >= 3, c.what);
    const warnings = log.filter((l) => l.startsWith('gamepads:'));
    assert.equal(warnings.length, c.warns ? 1 : 0, `${c.what}: ${JSON.stringify(log)}`);
    assert.ok(!log.some((l) => l.startsWith('pageerror')), `${c.what}: ${JSON.stringify(log)}`);
    await context.close();
  }
});

test('the browser\'s reduced motion reaches the game, and REDUCE MOTION wins once pressed', async () => {
  const { context, page } = await newPhone({ reducedMotion: 'reduce' });
  const t0 = await open(page, '&scene=SettingsScene');
  assert.equal(t0.prefersReducedMotion, true);
  assert.equal(t0.switches.reduceMotion, true);
  await tap(page, 'reduceMotionSwitch');
  await until(page, 'the switch off', (t) => t.switches.reduceMotion === false);
  assert.equal(await page.evaluate(() => localStorage.getItem('snake.reduceMotion')), '0');
  await context.close();
  const plain = await newPhone();
  const t1 = await open(plain.page, '&scene=SettingsScene');
  assert.equal(t1.prefersReducedMotion, false);
  assert.equal(t1.switches.reduceMotion, false);
  await plain.context.close();
});

test('a screen reader finds a named application with one named button per shown canvas button, and hears the game', async () => {
  const { context, page } = await newPhone();
  await open(page);
  const app = page.getByRole('application', { name: 'Snake' });
  await until(page, 'the menu', (t) => t.scene === 'NewMainMenu');
  const names = () => page.$$eval('#controls button', (bs) => bs.map((b) => b.getAttribute('aria-label')));
  await page.waitForFunction(() => document.querySelectorAll('#controls button').length === 7);
  // Each map's button says its best as well, as it shows it.
  assert.deepEqual(await names(), ['LEADERBOARD', 'EASY edges wrap BEST 10', 'HARD deadly edges BEST 10',
    'ULTRA edges + walls BEST 10', 'PLAY', 'DAILY', 'SETTINGS']);
  const snapshot = await app.ariaSnapshot();
  assert.match(snapshot, /button "PLAY"/, snapshot);
  assert.match(snapshot, /button "EASY edges wrap BEST 10" \[pressed\]/, snapshot);
  const said = () => page.evaluate(() => document.getElementById('announcer').textContent);
  await page.waitForFunction(() => document.getElementById('announcer').textContent.includes('Main menu'));
  assert.match(await said(), /EASY selected/);
  // Assistive technology presses a button by clicking it: the canvas button is pressed.
  await page.getByRole('button', { name: 'HARD deadly edges' }).evaluate((b) => b.click());
  await until(page, 'HARD chosen', (t) => t.menu.mapType === 2);
  await page.waitForFunction(() => document.getElementById('announcer').textContent.includes('HARD selected'));
  assert.equal(await page.getByRole('button', { name: 'HARD deadly edges' }).getAttribute('aria-pressed'), 'true');
  assert.equal(await page.getByRole('button', { name: 'EASY edges wrap' }).getAttribute('aria-pressed'), 'false');
  // The page's focus follows the game's, and a screen reader moving to a button moves the game's.
  await page.keyboard.press('Tab');
  await until(page, 'DAILY focused', (t) => t.focus === 'dailyButton');
  await page.waitForFunction(() => document.activeElement && document.activeElement.getAttribute('aria-label') === 'DAILY');
  await page.getByRole('button', { name: 'HARD deadly edges' }).focus();
  await until(page, 'the game focused on HARD', (t) => t.focus === 'map2');
  // The buttons follow the screen: the settings' switches, named and on or off.
  await page.getByRole('button', { name: 'SETTINGS' }).evaluate((b) => b.click());
  await until(page, 'the settings', (t) => t.scene === 'SettingsScene');
  const sounds = page.getByRole('button', { name: 'SOUNDS' });
  await sounds.waitFor({ state: 'attached' });
  await until(page, 'the scene in sight', (t, f) => t.frame > f + 40, (await trace(page)).frame);
  assert.equal(await sounds.getAttribute('aria-pressed'), 'true');
  await sounds.evaluate((b) => b.click());
  await until(page, 'the sounds off', (t) => t.switches.sounds === false);
  await page.waitForFunction(() => document.querySelector('#controls button[aria-label="SOUNDS"]').getAttribute('aria-pressed') === 'false');
  // A game to its end: the map's name, and the card's score and best.
  await open(page, '&scene=MapHard&seed=5');
  await until(page, 'the game-over card', (t) => t.shown.includes('gameOverScene'));
  await page.waitForFunction(() => /GAME OVER\. SCORE\. \d+\. BEST \d+/.test(document.getElementById('announcer').textContent));
  assert.deepEqual((await names()).slice(0, 2), ['PLAY AGAIN', 'MAIN MENU']);
  await context.close();
});

test('axe-core finds no accessibility violation on any screen', async () => {
  const { context, page } = await newPhone();
  const axe = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
  const check = async (screen) => {
    await page.addScriptTag({ path: axe });
    const result = await page.evaluate(() => window.axe.run(document));
    const found = result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    assert.deepEqual(found, [], screen);
  };
  await open(page);
  await check('menu');
  await open(page, '&scene=SettingsScene');
  await check('settings');
  await open(page, '&scene=MapEasy&seed=2');
  await check('playing');
  await page.keyboard.press('Escape');
  await until(page, 'paused', (t) => t.shown.includes('pausedMenu'));
  await check('paused');
  await open(page, '&scene=MapHard&seed=5');
  await until(page, 'the game-over card', (t) => t.shown.includes('gameOverScene'));
  await check('game over');
  await context.close();
});

test('dragging the joystick to the left steers left, once chosen on the settings screen', async () => {
  const { context, page } = await newPhone();
  await open(page, '&scene=SettingsScene');
  await tap(page, 'joystickController');
  await until(page, 'the joystick chosen', (t) => t.settings.controllerX === 1);
  const t0 = await open(page, '&scene=MapHard&seed=4');
  assert.ok(t0.shown.includes('joystickController'));
  assert.ok(!t0.shown.includes('buttonController'));
  const c = await centreOf(page, 'joystick', 'joysticks');
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 7 }] });
  await touch('touchStart', c.x, c.y);
  for (let i = 1; i <= 6; ++i) await touch('touchMove', c.x - i * 12, c.y);
  const t1 = await until(page, 'the snake heading left', (t) => t.map.direction[0] === -1 && t.map.direction[1] === 0);
  assert.deepEqual(t1.map.newDir2, [-1, 0]);
  await screenshot(page, 'web-joystick.png');
  await touch('touchEnd');
  await context.close();
});

test('the snake dies at the edge of the Hard map and the restart button starts afresh', async () => {
  const { context, page } = await newPhone();
  await open(page, '&scene=MapHard&seed=5');
  // Heading up from the middle, the snake leaves the board over the top: the game stops.
  const over = await until(page, 'game over', (t) => t.timeScale === 0);
  assert.equal(over.map.snake[over.map.snake.length - 1][1], over.map.gridBounds[1] - 1, 'stopped on the top row');
  const panel = await until(page, 'the game-over panel', (t) => t.buttons.some((b) => b.name === 'restartButton'));
  assert.ok(panel.buttons.some((b) => b.name === 'mainMenuButton'));
  assert.ok(!panel.buttons.some((b) => b.name === 'pauseButton'), 'a finished game cannot be paused');
  assert.equal(panel.timeScale, 0);
  await page.waitForTimeout(300);
  await screenshot(page, 'web-game-over.png');
  await tap(page, 'restartButton');
  const again = await until(page, 'the map started again',
    (t) => t.scene === 'MapHard' && t.map.alive && t.timeScale === 1 && !t.buttons.some((b) => b.name === 'restartButton'));
  assert.equal(again.map.score, 0);
  assert.equal(again.map.snake.length, 1);
  assert.deepEqual(again.map.direction, [0, 1]);
  await context.close();
});

test('the settings screen\'s choices survive a reload', async () => {
  const { context, page } = await newPhone();
  await open(page);
  await tap(page, 'settings');
  const s0 = await until(page, 'the settings screen', (t) => t.scene === 'SettingsScene');
  assert.equal(s0.settings.isMuted, false);
  await tap(page, 'joystickController');
  await until(page, 'the joystick chosen', (t) => t.settings.controllerX === 1);
  await tap(page, 'music');
  await until(page, 'the music muted', (t) => t.settings.isMuted === true && t.audioPaused === true);
  const stored = await page.evaluate(() => ({ c: localStorage.getItem('snake.isController'), m: localStorage.getItem('snake.isMuted') }));
  assert.ok(stored.c !== null && stored.m !== null, JSON.stringify(stored));

  await page.reload();
  const s1 = await open(page, '&scene=SettingsScene');
  assert.equal(s1.settings.controllerX, 1);
  assert.equal(s1.settings.isMuted, true);
  assert.equal(s1.audioPaused, true);
  const map = await open(page, '&scene=MapHard');
  assert.ok(map.shown.includes('joystickController'));
  assert.ok(!map.shown.includes('buttonController'));
  await context.close();
});

test('a reload without network still starts the game', async () => {
  const { context, page } = await newPhone();
  await open(page);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((ok) => navigator.serviceWorker.addEventListener('controllerchange', ok, { once: true }));
  });
  await context.setOffline(true);
  assert.equal(await page.evaluate(() => fetch('/snake.wasm', { cache: 'no-store' }).then(() => 'fetched', () => 'offline')), 'fetched',
    'the service worker answers for the game files');
  await page.reload();
  const t0 = await until(page, 'frames after the offline reload', (t) => t.frame >= 5, undefined, 15000);
  assert.equal(t0.scene, 'NewMainMenu');
  const t1 = await until(page, 'more frames', (t, f) => t.frame > f + 10, t0.frame);
  assert.ok(t1.realTime > t0.realTime);
  // Really offline: something not cached does not load.
  assert.equal(await page.evaluate(() => fetch('/not-cached.txt').then((r) => (r.ok ? 'ok' : 'refused'), () => 'refused')), 'refused');
  await context.close();
});

test('a plain visit waits only for the first frame\'s code and the menu; a press before the rest has come still plays', async () => {
  // Each case plays Easy from the menu by the page's accessible buttons; in the second the
  // page's own fetch of the rest is held back, so the press needs the rest at once.
  for (const early of [false, true]) {
    const { context, page, log } = await newPhone();
    const restAsked = [];
    page.on('request', (r) => { if (r.url().endsWith('/snake.deferred.wasm')) restAsked.push(r.resourceType()); });
    let release = () => {};
    if (early) {
      const held = new Promise((ok) => { release = ok; });
      await context.route('**/snake.deferred.wasm', async (route) => {
        if (route.request().resourceType() === 'fetch') await held;
        await route.continue().catch(() => {});
      });
    }
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.snakeFirstFrameAt !== undefined, null, { timeout: 15000 });
    const first = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((r) => r.startTime <= window.snakeFirstFrameAt).map((r) => new URL(r.name).pathname.slice(1)));
    assert.ok(first.includes('snake.wasm') && first.includes('scenes/NewMainMenu.json'), JSON.stringify(first));
    assert.deepEqual(first.filter((f) => f === 'snake.deferred.wasm' || (f.startsWith('scenes/') && f !== 'scenes/NewMainMenu.json')), [],
      `fetched before the first frame: ${JSON.stringify(first)}`);
    if (!early) await page.waitForFunction(() => performance.getEntriesByType('resource').some((r) => r.name.endsWith('/snake.deferred.wasm') && r.responseEnd > 0));
    for (const name of ['EASY', 'PLAY'])
      await page.evaluate((n) => [...document.querySelectorAll('#controls button')].find((b) => b.getAttribute('aria-label').startsWith(n)).click(), name);
    await page.waitForFunction(() => {
      const s = Module.UTF8ToString(Module._snakePlayState()).split(' ').map(Number);
      return s[0] === 1 && s[2] >= 3;
    }, null, { timeout: 15000 });
    // Held back, the rest came by the page's call there and then, while its own fetch waited.
    assert.deepEqual(restAsked.sort(), early ? ['fetch', 'xhr'] : ['fetch']);
    release();
    assert.ok(!log.some((l) => l.startsWith('pageerror') || /placeholder|deferred/.test(l)), JSON.stringify(log));
    await context.close();
  }
});

test('a browser that refuses storage still plays, and the log says so once', async () => {
  const { context, page, log } = await newPhone();
  await context.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('storage is off', 'SecurityError'); } });
  });
  await open(page, '&scene=SettingsScene');
  await tap(page, 'joystickController');
  await tap(page, 'music');
  const t = await until(page, 'both choices made', (tr) => tr.settings.controllerX === 1 && tr.settings.isMuted === true);
  const more = await until(page, 'frames going on', (tr, f) => tr.frame > f + 5, t.frame);
  assert.equal(more.scene, 'SettingsScene');
  const lines = log.filter((l) => l.startsWith('storage:'));
  assert.equal(lines.length, 1, JSON.stringify(log));
  assert.match(lines[0], /refuses local storage/);
  assert.ok(!log.some((l) => l.startsWith('pageerror')), JSON.stringify(log));
  await context.close();
});

test('every map shows the best an older build left in storage under its old key, classic and relaxed', async () => {
  // The keys as every earlier build wrote them; the ad-free edition's walled map has its own.
  const cases = [['MapEasy', 'HighScoreEasy', ''], ['MapHard', 'HighScoreHard', ''],
    ['PlayinScene', 'HighScoreUltra', ''], ['PlayinScene', 'HighScore', '&adfree=1']];
  for (const [scene, key, edition] of cases) {
    for (const relaxed of [false, true]) {
      const { context, page } = await newPhone();
      await context.addInitScript(([k, r]) => {
        localStorage.setItem(`snake.${k}`, '31');
        localStorage.setItem(`snake.${k}Relaxed`, '17');
        localStorage.setItem('snake.relaxed', r ? '1' : '0');
      }, [key, relaxed]);
      const t = await open(page, `&scene=${scene}${edition}`);
      assert.equal(t.labels.highScore, relaxed ? 'RELAXED BEST: 17' : 'HIGH SCORE: 31', `${key}${relaxed ? ' relaxed' : ''}`);
      await context.close();
    }
  }
});

test('a negative high score in storage is no record, and the log says so once', async () => {
  const { context, page, log } = await newPhone();
  await context.addInitScript(() => localStorage.setItem('snake.HighScoreHard', '-5'));
  const t = await open(page, '&scene=MapHard');
  assert.equal(t.labels.highScore, 'HIGH SCORE: 10');
  const lines = log.filter((l) => l.startsWith('storage:') && l.includes('HighScoreHard'));
  assert.equal(lines.length, 1, JSON.stringify(log));
  await context.close();
});

test('storage that refuses writes still gives back the stored best, and says so once when a write fails', async () => {
  const cases = [
    { what: 'setItem throws', init: () => {
      localStorage.setItem('snake.HighScoreEasy', '1000');
      Storage.prototype.setItem = function () { throw new DOMException('refused', 'QuotaExceededError'); };
    } },
    { what: 'the quota is full', init: () => {
      try {
        localStorage.setItem('snake.HighScoreEasy', '1000');
      } catch { /* already full from the page before */ }
      // Filled to the last character, with smaller and smaller blocks.
      let n = 0;
      for (let size = 1 << 20; size >= 1; size >>= 1) {
        try {
          for (;;) localStorage.setItem(`f${n++}`, 'x'.repeat(size));
        } catch { /* this size no longer fits */ }
      }
    } },
  ];
  for (const c of cases) {
    const { context, page, log } = await newPhone();
    await context.addInitScript(c.init);
    const easy = await open(page, '&scene=MapEasy');
    assert.equal(easy.labels.highScore, 'HIGH SCORE: 1000', c.what);
    await open(page, '&scene=SettingsScene');
    await tap(page, 'joystickController');
    const t = await until(page, 'the joystick chosen', (tr) => tr.settings.controllerX === 1);
    await until(page, 'frames going on', (tr, f) => tr.frame > f + 5, t.frame);
    assert.equal(await page.evaluate(() => localStorage.getItem('snake.isController')), null, c.what);
    const lines = log.filter((l) => l.startsWith('storage:'));
    assert.equal(lines.length, 1, `${c.what}: ${JSON.stringify(log)}`);
    assert.match(lines[0], /would not store/, c.what);
    await context.close();
  }
});

test('the page allows only its own origin, and a cancelled touch costs no console error', async () => {
  const { context, page, log } = await newPhone({ bypassCSP: false });
  // Plain evaluations only: the policy refuses code made from text, as `until` does.
  const frame = () => page.evaluate(() => window.snakeTrace?.()?.frame ?? -1);
  const framesPast = async (n) => {
    for (let tries = 0; tries < 200 && (await frame()) < n; ++tries) await page.waitForTimeout(50);
    return frame();
  };
  await context.addInitScript(() => {
    window.snakeViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.snakeViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const response = await page.goto(`${origin}/?trace=1&scene=MapEasy`);
  const policy = response.headers()['content-security-policy'] ?? '';
  assert.match(policy, /default-src 'self'/);
  assert.match(policy, /frame-ancestors 'none'/);
  assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|\*/, policy);
  const f0 = await framesPast(3);
  assert.ok(f0 >= 3, 'the game runs under its policy');
  const cdp = await context.newCDPSession(page);
  const p = await toPage(page, 400, 500);
  for (let i = 0; i < 3; ++i) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y, id: 4 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  }
  // Past, not only up to: the poll may land on the very frame it waits for.
  assert.ok((await framesPast(f0 + 11)) > f0 + 10, 'frames go on');
  assert.deepEqual(await page.evaluate(() => window.snakeViolations), []);
  assert.ok(!log.some((l) => /cancel|Content Security Policy/i.test(l)), JSON.stringify(log));
  await context.close();
});

test('hiding the page pauses the game at once, and hidden time does not make the snake leap', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(() => {
    const now = performance.now.bind(performance);
    let skew = 0;
    performance.now = () => now() + skew;
    window.snakeSkipClock = (ms) => { skew += ms; };
  });
  await open(page, '&scene=MapEasy&seed=6');
  // A minute passes between two frames, as when a phone wakes the tab.
  const before = await until(page, 'the snake moving', (t) => t.map.alive && t.timeScale === 1);
  await page.evaluate(() => window.snakeSkipClock(60000));
  const after = await until(page, 'frames after the jump', (t, f) => t.frame >= f + 3, before.frame);
  const frames = after.frame - before.frame;
  assert.ok(after.realTime - before.realTime <= 0.1 * frames + 1e-9, `${after.realTime - before.realTime} s over ${frames} frames`);

  const hidden = await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    return window.snakeTrace();
  });
  // Paused within the event itself: a hidden page gets no frame to do it in.
  assert.equal(hidden.timeScale, 0);
  await page.evaluate(() => {
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const back = await until(page, 'the pause panel', (t) => t.buttons.some((b) => b.name === 'resumeButton'));
  assert.equal(back.timeScale, 0);
  assert.deepEqual(back.map.snake, hidden.map.snake);
  await context.close();
});

// Each frame posted to the drawing worker and each key the page hears, with the page's time.
function countPostsAndKeys() {
  window.testPosts = [];
  window.testKeys = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, transfer) {
    if (message && message.calls) window.testPosts.push(performance.now());
    return post.call(this, message, transfer);
  };
  addEventListener('keydown', () => window.testKeys.push(performance.now()), true);
}

// Until no frame has been posted for `quiet` ms: the picture holds still.
async function settled(page, quiet = 400) {
  await page.waitForFunction((q) => {
    const p = window.testPosts;
    return p.length > 0 && performance.now() - p[p.length - 1] > q;
  }, quiet, { timeout: 8000, polling: 50 });
}

test('a still screen sleeps: nothing is posted and frames stop, and a key at any time into the sleep is drawn at once', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(countPostsAndKeys);
  // A returning player: a new one's first game shows a note that leaves by itself, a change due in
  // the middle of the still screen.
  await context.addInitScript(() => localStorage.setItem('snake.firstGameHint', '1'));
  await open(page, '&scene=MapEasy&seed=7');
  // The scene's fade from black waits two seconds before it runs: past it, the paused screen is
  // still once its own fade is over.
  await until(page, 'the scene\'s fade-in over', (t) => t.map.alive && t.timeScale === 1 && t.realTime > 3.5);
  await page.keyboard.press('Escape');
  await until(page, 'the pause panel', (t) => t.focus === 'resumeButton');
  // The focus moves between RESUME and the menu's button; each move redraws its ring.
  const keys = ['ArrowDown', 'ArrowUp'];
  for (const [i, ms] of [20, 120, 260, 500, 900].entries()) {
    await settled(page);
    const before = await page.evaluate(() => ({ frame: window.snakeTrace().frame, posts: window.testPosts.length }));
    await page.waitForTimeout(ms);
    const still = await page.evaluate(() => ({ frame: window.snakeTrace().frame, posts: window.testPosts.length }));
    assert.equal(still.posts, before.posts, `${ms} ms into the still screen: a frame was posted`);
    // What falls due (the music's next piece) may run a frame now and then; a screen that kept to
    // the display's 60 frames a second would run one every 17 ms.
    assert.ok(still.frame - before.frame <= 2 + ms / 100, `${still.frame - before.frame} frames in ${ms} ms of a still screen`);
    await page.keyboard.press(keys[i % 2]);
    const late = await page.waitForFunction((n) => {
      const key = window.testKeys[window.testKeys.length - 1], post = window.testPosts[n];
      return post !== undefined && post - key;
    }, still.posts, { timeout: 4000, polling: 20 }).then((h) => h.jsonValue());
    assert.ok(late <= 60, `a key ${ms} ms into the sleep was drawn ${late.toFixed(0)} ms later`);
    const t = await trace(page);
    assert.equal(t.focus, i % 2 ? 'resumeButton' : 'pausedMenuButton');
  }
  await context.close();
});

test('a sleep counts in full: RESUME\'s fade and countdown end four seconds later, from any time into a sleep', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(countPostsAndKeys);
  await open(page, '&scene=MapEasy&seed=8');
  await until(page, 'the scene\'s fade-in over', (t) => t.map.alive && t.timeScale === 1 && t.realTime > 3.5);
  for (const ms of [30, 170, 330]) {
    await page.keyboard.press('Escape');
    await until(page, 'the pause panel', (t) => t.focus === 'resumeButton' && t.timeScale === 0);
    await settled(page);
    await page.waitForTimeout(ms);
    await page.keyboard.press('Enter');
    // The page's own animation frames watch for play to come back; they run no frame of the game.
    const took = await page.evaluate(() => new Promise((resolve) => {
      const key = window.testKeys[window.testKeys.length - 1];
      const look = () => (window.snakeTrace().timeScale === 1 ? resolve(performance.now() - key) : requestAnimationFrame(look));
      requestAnimationFrame(look);
    }));
    // A second of fade, then three of countdown, in real time: a sleep cut to the longest frame
    // step would stretch them, a sleep past the due time would too.
    assert.ok(took >= 3990 && took <= 4100, `play came back ${took.toFixed(0)} ms after RESUME pressed ${ms} ms into a sleep`);
  }
  await context.close();
});

test('nothing on the page moves as the game starts: the strips are laid out before the first paint', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(() => {
    window.testShifts = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.testShifts.push(e.value);
    }).observe({ type: 'layout-shift', buffered: true });
  });
  await open(page, '&scene=MapEasy&seed=9');
  await drawn(page);
  await page.waitForTimeout(500);
  const shifts = await page.evaluate(() => window.testShifts);
  assert.deepEqual(shifts, [], 'layout shifts');
  // The strips fill the canvas's box, each canvas exactly its frame's width.
  const boxes = await page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const strips = [...document.querySelectorAll('#strips > div')].filter((d) => d.style.display !== 'none')
      .map((d) => d.getBoundingClientRect());
    return { c: [c.top, c.bottom, c.width], strips: strips.map((r) => [r.top, r.bottom, r.width]) };
  });
  assert.ok(boxes.strips.length > 1, 'the page draws in strips');
  assert.ok(Math.abs(boxes.strips[0][0] - boxes.c[0]) < 0.5 && Math.abs(boxes.strips.at(-1)[1] - boxes.c[1]) < 0.5,
    JSON.stringify(boxes));
  await context.close();
});

// What the page's own verifier says of a replay code.
const verifyInPage = (page, code) => page.evaluate((c) => {
  const bytes = Module.lengthBytesUTF8(c) + 1;
  const at = Module._malloc(bytes);
  Module.stringToUTF8(c, at, bytes);
  const out = Module.UTF8ToString(Module._snakeVerifyReplay(at));
  Module._free(at);
  return JSON.parse(out);
}, code);

const corpusGames = () => JSON.parse(readFileSync(join(repo, 'tests/replays/corpus.json'), 'utf8')).games;

test('the replays recorded natively play again step for step in the browser', async () => {
  const { context, page } = await newPhone();
  await open(page);
  for (const g of corpusGames()) {
    const v = await verifyInPage(page, g.code);
    assert.equal(v.error, undefined, `${g.name}: ${v.error}`);
    for (const key of ['map', 'score', 'length', 'steps', 'over', 'gameSeconds'])
      assert.equal(v[key], g[key], `${g.name}: ${key}`);
    assert.equal(v.stepHashes.length, g.stepHashes.length, `${g.name}: steps hashed`);
    for (let i = 0; i < g.stepHashes.length; i += 8)
      assert.equal(v.stepHashes.slice(i, i + 8), g.stepHashes.slice(i, i + 8), `${g.name}: step ${i / 8}`);
  }
  await context.close();
});

// A game over on Hard (seed 5, no steering: up into the edge) and its card.
async function toTheCard(page, query = '') {
  await open(page, '&scene=MapHard&seed=5' + query);
  return until(page, 'the game-over card', (tr) => tr.shown.includes('gameOverScene') && tr.buttons.some((b) => b.name === 'shareButton'));
}

test('SHARE hands the share sheet the line and a #r= link that opens the same run, fragment cleared', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(() => {
    window.shared = [];
    navigator.share = (data) => { window.shared.push(data); return Promise.resolve(); };
  });
  const over = await toTheCard(page);
  await tap(page, 'shareButton');
  await page.waitForFunction(() => window.shared.length === 1);
  const data = (await page.evaluate(() => window.shared))[0];
  assert.equal(data.text, `I scored ${over.map.score} on HARD in Snake`);
  const url = new URL(data.url);
  assert.equal(url.origin, origin);
  assert.ok(url.hash.startsWith('#r='), data.url);
  // No panel of our own: the sheet said it.
  assert.ok(!(await trace(page)).shown.includes('sharePanel'));

  await page.goto(`${data.url.replace('#', '?trace=1#')}`);
  const watching = await until(page, 'the run played back', (t) => t.map?.playback === true && t.map.steps > 0);
  assert.equal(watching.scene, 'MapHard');
  assert.equal(await page.evaluate(() => location.hash), '', 'the fragment is cleared after reading');
  const end = await until(page, 'the run at its end', (t) => t.shown.includes('gameOverScene'));
  assert.deepEqual(end.map.snake, over.map.snake);
  assert.equal(end.map.score, over.map.score);
  await screenshot(page, 'web-replay-end.png');
  // The card offers the map: PLAY THIS MAP where a game's own card says PLAY AGAIN.
  assert.equal(end.map.restartLabel, 'PLAY THIS MAP');
  await tap(page, 'restartButton');
  await until(page, 'a game of its own', (t) => t.map?.playback === false && t.map.steps > 0);
  await context.close();
});

test('without a share sheet, SHARE copies the link and draws its QR code', async () => {
  const { context, page } = await newPhone();
  await context.addInitScript(() => {
    window.copied = [];
    delete Navigator.prototype.share;
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: (t) => { window.copied.push(t); return Promise.resolve(); } } });
  });
  await toTheCard(page);
  await page.waitForFunction(() => window.snakeQrReady === true);
  await tap(page, 'shareButton');
  const shown = await until(page, 'the share panel', (t) => t.shown.includes('sharePanel'));
  const copied = await page.evaluate(() => window.copied);
  assert.equal(copied.length, 1);
  assert.ok(copied[0].startsWith(`${origin}/#r=`), copied[0]);
  assert.ok(shown.qr.size >= 21, 'a QR code of at least version 1');
  assert.equal(shown.qr.modules.length, shown.qr.size * shown.qr.size);
  await screenshot(page, 'web-share-qr.png');
  // What a friend's camera meets: the code on the screen reads back as the copied link.
  const png = PNG.sync.read(readFileSync(join(shots, 'web-share-qr.png')));
  const read = jsQR(new Uint8ClampedArray(png.data.buffer, png.data.byteOffset, png.data.length), png.width, png.height);
  assert.ok(read, 'the QR code on the screen can be read');
  assert.equal(read.data, copied[0]);
  await tap(page, 'shareCloseButton');
  await until(page, 'the card again', (t) => !t.shown.includes('sharePanel') && t.shown.includes('gameOverScene'));
  await context.close();
});

// The share panel on the card of the Hard game of seed 5, with the page's clipboard as `clipboard`
// sets it up (it runs in the page before the game starts).
async function shareWithClipboard(clipboard, query = '') {
  const { context, page, log } = await newPhone();
  await context.addInitScript(() => { delete Navigator.prototype.share; });
  await context.addInitScript(clipboard);
  await toTheCard(page, query);
  await page.waitForFunction(() => window.snakeQrReady === true);
  return { context, page, log };
}

const shareNote = async (page) => (await trace(page)).qr?.note;
const linkBox = (page) => page.evaluate(() => {
  const box = document.getElementById('shareLink');
  if (!box) return null;
  // What a long press selects: all of it, in a box the page lets the player select in.
  box.select();
  const r = box.getBoundingClientRect();
  return { value: box.value, selected: box.selectionEnd - box.selectionStart, userSelect: getComputedStyle(box).userSelect,
    w: r.width, h: r.height };
});

test('SHARE says LINK COPIED only once the clipboard took it; otherwise the link stands selectable', async () => {
  const cases = [
    { what: 'the clipboard refuses', copied: false,
      clipboard: () => Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new DOMException('no', 'NotAllowedError')) } }) },
    { what: 'there is no clipboard', copied: false,
      clipboard: () => Object.defineProperty(navigator, 'clipboard', { value: undefined }) },
    { what: 'writing throws at once', copied: false,
      clipboard: () => Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => { throw new TypeError('broken'); } } }) },
    { what: 'a slow write that succeeds', copied: true, slow: true,
      clipboard: () => Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => new Promise((ok) => { window.settleCopy = () => ok(); }) } }) },
    { what: 'a slow write that is refused', copied: false, slow: true,
      clipboard: () => Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => new Promise((ok, no) => { window.settleCopy = () => no(new Error('late no')); }) } }) },
  ];
  for (const c of cases) {
    const { context, page } = await shareWithClipboard(c.clipboard);
    await tap(page, 'shareButton');
    const shown = await until(page, `${c.what}: the share panel`, (t) => t.shown.includes('sharePanel'));
    if (c.slow) {
      // Until the write settles nothing is said copied, nor failed, and a few frames change nothing.
      await until(page, `${c.what}: frames while copying`, (t, f) => t.frame > f + 10, shown.frame);
      assert.equal(await shareNote(page), 'COPYING THE LINK', c.what);
      assert.equal(await linkBox(page), null, c.what);
      await page.evaluate(() => window.settleCopy());
    }
    const want = c.copied ? 'LINK COPIED' : 'COPY FAILED: HOLD TO COPY';
    await until(page, `${c.what}: the note settled`, (t, w) => t.qr?.note === w, want);
    assert.ok(shown.qr.size >= 21, `${c.what}: the QR code is drawn either way`);
    const box = await linkBox(page);
    if (c.copied) {
      assert.equal(box, null, c.what);
    } else {
      assert.ok(box, `${c.what}: the link is shown`);
      assert.ok(box.value.startsWith(`${origin}/#r=`), `${c.what}: ${box.value}`);
      assert.equal(box.selected, box.value.length, c.what);
      assert.notEqual(box.userSelect, 'none', c.what);
      assert.ok(box.w > 100 && box.h > 10, `${c.what}: ${JSON.stringify(box)}`);
      if (c.what === 'the clipboard refuses') await screenshot(page, 'web-share-copy-failed.png');
    }
    await tap(page, 'shareCloseButton');
    await until(page, `${c.what}: the card again`, (t) => !t.shown.includes('sharePanel'));
    await page.waitForFunction(() => !document.getElementById('shareLink'));
    await context.close();
  }
});

// CRC-32 as the replay code's checksum has it (the common reflected 0xEDB88320 one).
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

// A sound code of the same run, as if recorded on a board of other fields: the board's
// fingerprint, which follows the format byte, the rules version and the flags, has another
// lowest bit, and the checksum is made again.
function onAnotherBoard(code) {
  const bytes = Buffer.from(code, 'base64url');
  let i = 1;
  while (bytes[i] & 0x80) i++;
  i += 2;
  bytes[i] ^= 1;
  bytes.writeUInt32LE(crc32(bytes.subarray(0, bytes.length - 4)), bytes.length - 4);
  return bytes.toString('base64url');
}

test('a shared run says what it is, on screen and to a screen reader, and its card names its score and your best', async () => {
  const hard = corpusGames().find((g) => g.name === 'hard-144fps');
  for (const [w, h] of [[390, 844], [360, 640], [844, 390]]) {
    const { context, page } = await newPhone({ viewport: { width: w, height: h } });
    await page.goto(`${origin}/?trace=1#r=${hard.code}`);
    const playing = await until(page, 'the run played back', (t) => t.map?.playback === true && t.map.steps > 0);
    assert.ok(playing.shown.includes('replayTag'), `${w}x${h}`);
    const said = () => page.evaluate(() => document.getElementById('announcer').textContent);
    await page.waitForFunction(() => document.getElementById('announcer').textContent.includes('REPLAY: A SHARED RUN'));
    const names = () => page.$$eval('#controls button', (bs) => bs.map((b) => b.getAttribute('aria-label')));
    await page.waitForFunction(() => document.querySelectorAll('#controls button').length >= 4);
    for (const name of ['1x', 'PAUSE', 'SKIP', 'LEAVE']) assert.ok((await names()).includes(name), `${name} in ${await names()}`);
    await screenshot(page, `web-replay-tag-${w}x${h}.png`);
    await tap(page, 'replaySkipButton');
    const card = await until(page, 'the run\'s card', (t) => t.shown.includes('gameOverScene') && t.buttons.some((b) => b.name === 'shareButton'));
    assert.equal(card.map.score, hard.score);
    await page.waitForFunction(() => /RUN SCORE/.test(document.getElementById('announcer').textContent));
    const heard = await said();
    assert.match(heard, new RegExp(`RUN SCORE.*${hard.score}.*YOUR BEST 10`), heard);
    assert.doesNotMatch(heard, new RegExp(`BEST ${hard.score}`), heard);
    assert.ok((await names()).includes('PLAY THIS MAP'), `${await names()}`);
    await screenshot(page, `web-replay-card-${w}x${h}.png`);
    await context.close();
  }
});

test('a link too long for any QR code says so on the share panel', async () => {
  const { context, page } = await shareWithClipboard(
    () => Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.resolve() } }));
  // The game served from a deep path: its links are longer than the largest QR code holds.
  await page.evaluate(() => history.replaceState(null, '', '/' + 'deep/'.repeat(600)));
  await tap(page, 'shareButton');
  const shown = await until(page, 'the share panel', (t) => t.shown.includes('sharePanel') && t.qr?.note === 'LINK COPIED');
  assert.equal(shown.qr.tooLong, true);
  assert.equal(shown.qr.size, 0);
  await screenshot(page, 'web-share-too-long.png');
  await context.close();
});

test('a cut, damaged or other-board #r= link says why on screen, and the main menu opens', async () => {
  const { context, page } = await newPhone();
  const hard = corpusGames().find((g) => g.map === 'MapHard');
  const cases = [
    { bad: 'AQEJt9YD', why: /cut short/ },
    { bad: 'AQEJt9YDAQAJAQEAAAAAAABswFCx', why: /damaged/ },
    { bad: '%%%', why: /not a replay code/ },
    { bad: onAnotherBoard(hard.code), why: /another board/ },
    // Not the map the page asks for either: the link decides, and it cannot be played.
    { bad: onAnotherBoard(hard.code), why: /another board/, query: '&scene=MapHard' },
  ];
  for (const { bad, why, query = '' } of cases) {
    // A fresh load each time: a change of the fragment alone would not load the page again.
    await page.goto('about:blank');
    await page.goto(`${origin}/?trace=1${query}#r=${bad}`);
    const t = await until(page, 'the main menu', (tr) => tr.scene === 'NewMainMenu' && tr.frame >= 3);
    assert.equal(t.map, undefined, bad);
    const note = await page.waitForSelector('.notice[role=alert]');
    const said = await note.textContent();
    assert.match(said, /This replay link cannot be played: /);
    assert.match(said, why, said);
    assert.equal(await page.evaluate(() => location.hash), '');
  }
  await context.close();
});

test('each map keeps its best run in localStorage: a better one stays, an unusable one is replaced with one log line', async () => {
  const games = corpusGames();
  const better = games.find((g) => g.name === 'hard-60fps-paused');
  const easy = games.find((g) => g.map === 'MapEasy');
  const damaged = better.code.slice(0, 40) + (better.code[40] === 'A' ? 'B' : 'A') + better.code.slice(41);
  const cases = [
    { what: 'no best yet', stored: null, kept: false, line: null },
    { what: 'a better run', stored: better.code, kept: true, line: null },
    { what: 'a damaged code', stored: damaged, kept: false, line: /checksum/ },
    { what: "another map's run", stored: easy.code, kept: false, line: /MapEasy/ },
    { what: 'an oversize value', stored: 'A'.repeat(20000), kept: false, line: /20000 characters/ },
  ];
  for (const c of cases) {
    const { context, page, log } = await newPhone();
    if (c.stored !== null) await context.addInitScript((code) => localStorage.setItem('snake.bestRun.MapHard', code), c.stored);
    const over = await toTheCard(page);
    const kept = await page.evaluate(() => localStorage.getItem('snake.bestRun.MapHard'));
    if (c.kept) {
      assert.equal(kept, c.stored, c.what);
    } else {
      // The game just played: the page's verifier plays it to the card's score.
      const v = await verifyInPage(page, kept);
      assert.equal(v.error, undefined, `${c.what}: ${v.error}`);
      assert.equal(v.map, 'MapHard', c.what);
      assert.equal(v.score, over.map.score, c.what);
      assert.equal(v.steps, over.map.steps, c.what);
    }
    // The card offers the best run only when it is another game than the card's.
    assert.equal(over.shown.includes('watchBestButton'), c.kept, c.what);
    const lines = log.filter((l) => l.includes('bestRun.MapHard'));
    assert.equal(lines.length, c.line ? 1 : 0, `${c.what}: ${JSON.stringify(log)}`);
    if (c.line) assert.match(lines[0], c.line, c.what);
    await context.close();
  }
});

// Plays the map in the page by arrow keys, as a player would: towards the fruit until the score
// reaches `points`, then straight on into the edge. Resolves with the card's trace.
async function playTo(page, points) {
  // A tab in the background gets no frames: the player looks at the one played.
  await page.bringToFront();
  await page.evaluate((target) => {
    const keys = { '1,0': 'ArrowRight', '-1,0': 'ArrowLeft', '0,1': 'ArrowUp', '0,-1': 'ArrowDown' };
    let pressedAt = -1;
    const steer = () => {
      const t = window.snakeTrace();
      if (!t || !t.map || !t.map.alive || t.map.score >= target || t.map.steps === pressedAt) return;
      const head = t.map.snake[t.map.snake.length - 1], d = t.map.direction, [w, h] = t.map.gridBounds;
      // The nearest fruit off the edge: a turn taken a step late then still lands on the board.
      const inside = t.map.fruits.filter((f) => f[0] > 0 && f[1] > 0 && f[0] < w - 1 && f[1] < h - 1);
      const far = (f) => Math.abs(f[0] - head[0]) + Math.abs(f[1] - head[1]);
      const fruit = inside.sort((a, b) => far(a) - far(b))[0];
      if (!head || !fruit) return;
      const dx = Math.sign(fruit[0] - head[0]), dy = Math.sign(fruit[1] - head[1]);
      let want = dx !== 0 && dx !== -d[0] ? [dx, 0] : dy !== 0 && dy !== -d[1] ? [0, dy] : null;
      if (!want && dx === -d[0] && dx !== 0) want = [0, head[1] > 1 ? -1 : 1];  // round the back
      if (!want && dy === -d[1] && dy !== 0) want = [head[0] > 1 ? -1 : 1, 0];
      // A game that waits for the first move starts with any arrow.
      if (t.map.flow === 'waitingForFirstMove') want = want ?? d;
      else if (!want || (want[0] === d[0] && want[1] === d[1])) return;
      pressedAt = t.map.steps;
      window.dispatchEvent(new KeyboardEvent('keydown', { key: keys[want.join(',')], bubbles: true }));
    };
    window.snakeSteering = setInterval(steer, 20);
  }, points);
  const card = await until(page, 'the card after the game', (t) => t.shown.includes('gameOverScene') && t.map?.flow === 'over',
    undefined, 60000);
  await page.evaluate(() => clearInterval(window.snakeSteering));
  return card;
}

test('two tabs of the game keep each other\'s best: a worse game in one never lowers the other\'s', async () => {
  const { context, page: first, log } = await newPhone();
  // At the first start: a high score of 0, so that any point is a record, and games that wait
  // for the first move, so that each tab's game starts when its player (the test) says.
  await context.addInitScript(() => {
    if (localStorage.getItem('snake.started') === null) {
      localStorage.setItem('snake.started', '1');
      localStorage.setItem('snake.HighScoreHard', '0');
      localStorage.setItem('snake.startOnFirstMove', '1');
    }
  });
  const second = await context.newPage();
  second.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  // Both tabs have Hard open, with its high score read, before either game starts.
  await open(second, '&scene=MapHard&seed=5');
  await open(first, '&scene=MapHard&seed=9');
  const firstCard = await playTo(first, 40);
  const stored = () => first.evaluate(() => ({ high: localStorage.getItem('snake.HighScoreHard'),
    run: localStorage.getItem('snake.bestRun.MapHard') }));
  const afterFirst = await stored();
  assert.equal(afterFirst.high, String(firstCard.map.score));
  assert.ok(afterFirst.run, 'the first tab stored its run');
  // The second tab's game is a record over the 0 it read at its start, but not over the first
  // tab's.
  const secondCard = await playTo(second, 1);
  assert.ok(secondCard.map.score > 0 && secondCard.map.score < firstCard.map.score,
    `${secondCard.map.score} against ${firstCard.map.score}`);
  assert.deepEqual(await stored(), afterFirst);
  // The second tab's card offers the first tab's run, which it now knows of.
  await until(second, 'the first tab\'s run offered', (t) => t.shown.includes('watchBestButton'));
  // A switch pressed in the second tab keeps both.
  await open(second, '&scene=SettingsScene');
  await tap(second, 'music');
  await until(second, 'the music muted', (t) => t.settings.isMuted === true);
  assert.deepEqual(await stored(), afterFirst);
  assert.equal(await first.evaluate(() => localStorage.getItem('snake.isMuted')), '1');
  assert.ok(!log.some((l) => l.startsWith('pageerror')), JSON.stringify(log));
  await context.close();
});

test('WATCH BEST plays the stored run to the score it reaches, and LEAVE returns to the card', async () => {
  const best = corpusGames().find((g) => g.name === 'hard-60fps-paused');
  const { context, page } = await newPhone();
  await context.addInitScript((code) => localStorage.setItem('snake.bestRun.MapHard', code), best.code);
  const over = await toTheCard(page);
  await screenshot(page, 'web-watch-best-card.png');
  await tap(page, 'watchBestButton');
  await until(page, 'the best run played back', (t) => t.map?.playback === true && t.map.steps > 0 && t.shown.includes('replayBar'));
  await tap(page, 'replaySkipButton');
  const end = await until(page, 'the best run at its end', (t) => t.map?.playback === true && t.shown.includes('gameOverScene'));
  assert.equal(end.map.score, best.score);
  assert.equal(end.map.steps, best.steps);
  assert.ok(!end.shown.includes('watchBestButton'), 'its own card plays it with WATCH');
  await tap(page, 'watchButton');
  await until(page, 'the best run again', (t) => t.map?.playback === true && t.map.steps > 0 && t.shown.includes('replayBar'));
  await tap(page, 'replayLeaveButton');
  const back = await until(page, 'the card of the game played',
    (t, steps) => t.shown.includes('gameOverScene') && t.map?.steps === steps, over.map.steps);
  assert.deepEqual(back.map.snake, over.map.snake);
  assert.equal(back.map.score, over.map.score);
  assert.ok(back.shown.includes('watchBestButton'));
  // Watching is no game: the stored best is the same run.
  assert.equal(await page.evaluate(() => localStorage.getItem('snake.bestRun.MapHard')), best.code);
  await context.close();
});

test('a stored best run is raced: its ghost glides on the board, the pace stands under the score, and WATCH shows neither', async () => {
  const best = corpusGames().find((g) => g.name === 'hard-60fps-paused');
  const { context, page } = await newPhone();
  await context.addInitScript((code) => localStorage.setItem('snake.bestRun.MapHard', code), best.code);
  await open(page, '&scene=MapHard&seed=5');
  const racing = await until(page, 'the ghost a few steps in',
    (t) => t.race?.ghost && t.race.ghostSteps >= 4 && t.map.flow === 'playing');
  assert.equal(racing.race.runSteps, best.steps, 'the whole stored run is raced');
  assert.ok(racing.shown.includes('paceLabel'));
  assert.deepEqual(racing.race.ghost.head, racing.race.ghost.cells[racing.race.ghost.cells.length - 1]);
  await screenshot(page, 'web-race.png');
  // The ghost goes on in game time; when the game is over it stands, and the pace is the
  // score shown against the run's at that time, written as the marker writes it.
  await until(page, 'the ghost further on', (t, n) => t.race?.ghostSteps > n, racing.race.ghostSteps);
  const over = await until(page, 'the game over', (t) => t.map?.flow === 'over' && t.race);
  const pace = over.race.pace;
  assert.equal(over.race.paceText, `${pace > 0 ? '+' : ''}${pace} VS BEST`);
  await page.waitForTimeout(300);
  const still = await trace(page);
  assert.equal(still.race.ghostSteps, over.race.ghostSteps, 'the ghost stands while the game does');
  await until(page, 'the game-over card', (t) => t.buttons.some((b) => b.name === 'watchButton'));
  await tap(page, 'watchButton');
  const watching = await until(page, 'the game played back', (t) => t.map?.playback === true && t.map.steps > 0);
  assert.equal(watching.race, undefined, 'a replay races nothing');
  assert.ok(!watching.shown.includes('paceLabel'));
  await context.close();
});

test('racing a best run, a frame drawn only where it changed is still the frame drawn whole', async () => {
  // The ghost's translucent band glides and wraps on Easy under the snake; every area redrawn
  // around its ends must add up to the picture drawn whole.
  const best = corpusGames().find((g) => g.name === 'easy-60fps-long');
  const { context, page } = await newPhone();
  await context.addInitScript((code) => localStorage.setItem('snake.bestRun.MapEasy', code), best.code);
  await open(page, '&scene=MapEasy&seed=11&drawcheck=1');
  for (let i = 0; i < 8; ++i) {
    await page.waitForTimeout(350);
    await page.keyboard.press(['ArrowLeft', 'ArrowDown', 'ArrowRight', 'ArrowUp'][i % 4]);
  }
  const t = await until(page, 'a few hundred frames', (tr) => tr.frame >= 200, undefined, 60000);
  assert.ok(t.race?.ghost, 'the ghost is on the board');
  await drawn(page);
  const check = await page.evaluate(() => window.snakeDrawCheck);
  if (check.picture) writeFileSync(join(shots, 'drawcheck-race.png'), Buffer.from(check.picture.split(',')[1], 'base64'));
  assert.ok(check.frames >= 200, `${check.frames} frames compared`);
  assert.equal(check.differing, 0, `${check.differing} of ${check.frames} frames differ, the first at ${check.first} ` +
    `in ${JSON.stringify(check.where)} (redrawn in ${JSON.stringify(check.areas)}), up to ${check.most} pixels`);
  await context.close();
});

// Easy with a snake that grows to `cells` cells from its start: the scene's start-up growth,
// rewritten in the scene file as the page fetches it.
async function growSnake(context, cells) {
  await context.route('**/scenes/MapEasy.json', async (route) => {
    const response = await route.fetch();
    const body = await response.text();
    const from = '"excessLength":2,';
    const at = body.indexOf(from, body.indexOf('"class":"MapEasy"'));
    assert.ok(at >= 0, 'the Easy scene has its start-up growth');
    await route.fulfill({ response, body: body.slice(0, at) + `"excessLength":${cells - 1},` + body.slice(at + from.length) });
  });
}

test('a frame drawn only where it changed is, pixel for pixel, the frame drawn whole', async () => {
  // With ?drawcheck=1 the page draws every frame again in full on a canvas of its own and
  // compares the two; the menu's snake glides under the title, Easy's turns, wraps and eats,
  // and a long one winds up and down in columns side by side, so that the round joints of its
  // turns stand a cell apart all along the board's top and bottom rows.
  const turn = ['ArrowLeft', 'ArrowDown', 'ArrowRight', 'ArrowUp'];
  const winding = [['ArrowRight', 'ArrowDown'], ['ArrowRight', 'ArrowUp']];
  // The page draws in a worker where the browser can, and otherwise on its main thread with
  // the same code (`onPage`, as ?offscreen=0 asks): both are checked.
  for (const { scene, cells, onPage, presses } of [
    { scene: 'NewMainMenu', presses: () => [] },
    { scene: 'MapEasy', presses: (i) => [turn[i % 4]] },
    { scene: 'MapEasy', onPage: true, presses: (i) => [turn[(i + 1) % 4]] },
    { scene: 'MapEasy', cells: 60, presses: (i) => (i % 3 === 2 ? winding[(i / 3 | 0) % 2] : []) },
  ]) {
    const { context, page } = await newPhone();
    if (cells) await growSnake(context, cells);
    await open(page, `&scene=${scene}&seed=11&drawcheck=1${onPage ? '&offscreen=0' : ''}`);
    const name = scene + (cells ? `-${cells}` : '') + (onPage ? '-on-page' : '');
    assert.equal(await page.evaluate(() => window.snakeDrawing.offscreen()), !onPage, `${name}: drawn in a worker`);
    const steps = cells ? 24 : 12;
    for (let i = 0; i < steps; ++i) {
      await page.waitForTimeout(350);
      for (const key of i < 12 || cells ? presses(i) : []) {
        await page.keyboard.press(key);
        await page.waitForTimeout(120);
      }
    }
    await until(page, 'a few hundred frames', (t) => t.frame >= 200, undefined, 60000);
    await drawn(page);
    const check = await page.evaluate(() => window.snakeDrawCheck);
    if (check.picture) {
      // Both pictures around the first difference, for whoever mends it.
      writeFileSync(join(shots, `drawcheck-${name}.png`), Buffer.from(check.picture.split(',')[1], 'base64'));
    }
    assert.ok(check.frames >= 200, `${name}: ${check.frames} frames compared`);
    assert.equal(check.differing, 0, `${name}: ${check.differing} of ${check.frames} frames differ, the first at ` +
      `${check.first} in ${JSON.stringify(check.where)} (redrawn in ${JSON.stringify(check.areas)}), up to ${check.most} pixels`);
    // Each canvas drawn on is committed again: none may be drawn on where no redrawn area reaches
    // the rows it shows (a strip's hidden margins included).
    assert.ok(check.stripsDrawn > 0, `${name}: no canvas was drawn on`);
    assert.equal(check.needless, 0, `${name}: ${check.needless} of ${check.stripsDrawn} canvases drawn on showed no change`);
    if (cells) {
      const t = await trace(page);
      assert.ok(t.map.snake.length >= 30, `${name}: the snake grew to ${t.map.snake.length} cells`);
    }
    await context.close();
  }
});

// The head in the browser's own screenshot: the middle of the box around the pure-black eyes,
// in CSS pixels (nothing else the game draws is quite black). Decoded by the page itself.
async function headInScreenshot(page) {
  await drawn(page);
  const png = await page.screenshot({ scale: 'css' });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const box = document.getElementById('canvas').getBoundingClientRect();
    const { data } = g.getImageData(0, 0, img.width, img.height);
    let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
    for (let y = Math.ceil(box.top); y < Math.floor(box.bottom); ++y)
      for (let x = Math.ceil(box.left); x < Math.floor(box.right); ++x) {
        const i = (y * img.width + x) * 4;
        if (data[i] > 3 || data[i + 1] > 3 || data[i + 2] > 3) continue;
        x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
      }
    return x1 < 0 ? null : { x: (x0 + x1 + 1) / 2, y: (y0 + y1 + 1) / 2 };
  }, png.toString('base64'));
}

test('on Hard the gliding head stays in sight up to the top edge it dies at, and never goes back', async () => {
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    const { context, page } = await newPhone({ viewport });
    await open(page, '&scene=MapHard&seed=5');
    await until(page, 'the fade-in over', (t) => t.frame >= 30);
    const seen = [];
    let overAt = null;
    for (let i = 0; i < 200; ++i) {
      const t = await trace(page);
      const over = t.timeScale === 0;
      if (over && overAt === null) overAt = t.realTime;
      // The board shakes for a third of a second of the page's own time at the death: look
      // again once the page has drawn past it (a busy machine may draw few frames meanwhile).
      if (overAt !== null && t.realTime - overAt < 0.5) {
        await page.waitForTimeout(20);
        continue;
      }
      const head = await headInScreenshot(page);
      // A death between the trace and the picture marks the head (crossed-out eyes) in it:
      // that picture is no longer one of play, so look again once the board is still.
      const after = await trace(page);
      if (!over && after.timeScale === 0) {
        overAt = after.realTime;
        continue;
      }
      assert.ok(head, `${viewport.width}x${viewport.height}: no head in sight in screenshot ${seen.length}` +
        `${over ? ' after the death' : ''}`);
      seen.push(head);
      if (overAt !== null) break;
    }
    assert.ok(overAt !== null, 'the snake never died');
    assert.ok(seen.length >= 4, `only ${seen.length} screenshots`);
    // Straight up all the way: never down again, never sideways, and at the end no further
    // down than the last picture of the game in play.
    for (let i = 1; i < seen.length; ++i) {
      assert.ok(seen[i].y <= seen[i - 1].y + 1, `${viewport.width}x${viewport.height}: back from ${seen[i - 1].y} to ${seen[i].y}`);
      assert.ok(Math.abs(seen[i].x - seen[0].x) <= 1, `sideways: ${JSON.stringify(seen)}`);
    }
    assert.ok(seen[0].y - seen.at(-1).y > 0, `the head never moved: ${JSON.stringify(seen)}`);
    await screenshot(page, `web-glide-death-${viewport.width}x${viewport.height}.png`);
    await context.close();
  }
});

test('a tap on an arrow turns the gliding head round the corner in the page, never back', async () => {
  const { context, page } = await newPhone();
  const t0 = await open(page, '&scene=MapEasy&seed=8');
  await until(page, 'the first step', (t) => t.map.steps >= 1);
  const right = t0.buttons.find((b) => b.name === 'rightButton').rect;
  const before = await headInScreenshot(page);
  assert.ok(before, 'no head in sight before the turn');
  const p = await toPage(page, right[0] + right[2] / 2, right[1] + right[3] / 2);
  await page.touchscreen.tap(p.x, p.y);
  const seen = [before];
  for (let i = 0; i < 6; ++i) {
    const head = await headInScreenshot(page);
    assert.ok(head, `no head in sight in screenshot ${i}`);
    seen.push(head);
  }
  const t1 = await trace(page);
  assert.deepEqual(t1.map.direction, [1, 0], 'the turn was taken');
  // Up the screen, then to the right: never to the left, no move against the one before it
  // (the eyes found in a CSS-sized picture wobble by a few pixels), and at the end further right
  // than where it turned (a wrap over the right edge ends the look).
  for (let i = 1; i < seen.length; ++i) {
    if (Math.abs(seen[i].x - seen[i - 1].x) > 150) break;
    assert.ok(seen[i].x >= seen[i - 1].x - 1, `back to the left: ${JSON.stringify(seen)}`);
    if (i < 2) continue;
    const a = [seen[i - 1].x - seen[i - 2].x, seen[i - 1].y - seen[i - 2].y];
    const b = [seen[i].x - seen[i - 1].x, seen[i].y - seen[i - 1].y];
    assert.ok(a[0] * b[0] + a[1] * b[1] >= -16, `turned back: ${JSON.stringify(seen)}`);
  }
  assert.ok(seen.some((s) => s.x > before.x + 10), `never turned right: ${JSON.stringify(seen)}`);
  await context.close();
});

onlineTests({ test, newPhone, until, tap, repo, dist });

// --- run -------------------------------------------------------------------------------

let failed = 0, skipped = 0;
const started = Date.now();
for (const t of tests) {
  if (only && !t.name.includes(only)) continue;
  const t0 = Date.now();
  try {
    // A test that cannot run here says why, rather than passing.
    const said = await t.fn();
    if (typeof said === 'string' && said.startsWith('skipped')) {
      ++skipped;
      console.log(`skip  ${t.name}: ${said.slice('skipped: '.length)}`);
      continue;
    }
    console.log(`ok    ${t.name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failed;
    console.log(`FAIL  ${t.name}\n      ${String(e.stack ?? e).split('\n').slice(0, 6).join('\n      ')}`);
  }
}
await browser.close();
server.close();
console.log(`screenshots in ${shots}, ${((Date.now() - started) / 1000).toFixed(1)} s`);
const ran = tests.filter((t) => !only || t.name.includes(only)).length;
console.log(`web: ${ran - failed - skipped} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed ? 1 : 0);
