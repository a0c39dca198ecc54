// The page against a real leaderboard server on this machine's loopback: the server serves the
// built page and its API on one origin, with a SQLite file of its own made for the run. Played
// as a player plays it: ONLINE SCORES turned on by taps, a game by keys, a name typed into the
// page's own field.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The server the native build made, the CI build's first.
function builtServer(repo) {
  for (const preset of ['ci', 'release', 'debug']) {
    const file = join(repo, 'build', preset, 'snake-server');
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {}
  }
  return null;
}

// Starts the server on a free loopback port; resolves once it says where it listens.
function startServer(file, dist, dir) {
  const child = spawn(file, ['--listen', '127.0.0.1:0', '--web', dist, '--db', `sqlite:${join(dir, 'board.db')}`,
    '--data', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => { child.kill(); reject(new Error(`snake-server said nothing in 20 s: ${err}`)); }, 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (127\.0\.0\.1:\d+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({ child, origin: `http://${m[1]}` });
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`snake-server ended (${code}): ${err}`)); });
  });
}

export function onlineTests({ test, newPhone, until, tap, repo, dist }) {
  test('online: a game played by keys is ranked on the card, listed on the leaderboard, and renamed there', async () => {
    const file = builtServer(repo);
    if (!file) return 'skipped: snake-server is not built (cmake --preset ci && cmake --build --preset ci builds it)';
    const dir = mkdtempSync(join(tmpdir(), 'snake-online-'));
    const { child, origin } = await startServer(file, dist, dir);
    const { context, page, log } = await newPhone();
    try {
      await page.goto(`${origin}/?trace=1&scene=NewMainMenu`);
      await until(page, 'the first frames', (t) => t.frame >= 3);
      // The service worker holds the page before anything goes to the server: every answer below
      // passes through it, and the board read again after the rename must not be a kept one.
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, undefined, { timeout: 15000 });

      // ONLINE SCORES, off at first, turned on on the settings screen.
      await tap(page, 'settings');
      await until(page, 'the settings screen', (t) => t.scene === 'SettingsScene' && t.switches);
      assert.equal((await until(page, 'the switches', (t) => t.switches)).switches.onlineScores, false);
      await tap(page, 'onlineScoresSwitch');
      await until(page, 'ONLINE SCORES on', (t) => t.switches.onlineScores === true);
      await tap(page, 'saveMainButton');
      await until(page, 'the main menu', (t) => t.scene === 'NewMainMenu');
      // A player is made and tickets are kept before a game needs one.
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('snake.online.tickets') || '[]').length > 0,
        undefined, { timeout: 15000 });

      // HARD by keys: up to the maps, Space chooses, down to PLAY, Enter plays. The unsteered
      // snake leaves the board over its edge.
      await until(page, 'PLAY focused', (t) => t.focus === 'playButton');
      await page.keyboard.press('ArrowUp');
      await until(page, 'HARD focused', (t) => t.focus === 'map2');
      await page.keyboard.press('Space');
      await until(page, 'HARD chosen', (t) => t.menu.mapType === 2);
      await page.keyboard.press('ArrowDown');
      await until(page, 'PLAY focused', (t) => t.focus === 'playButton');
      await page.keyboard.press('Enter');
      await until(page, 'the Hard map', (t) => t.scene === 'MapHard' && t.timeScale === 1, undefined, 10000);
      const card = await until(page, 'a rank on the game-over card', (t) => /^#\d/.test(t.onlineRank ?? ''), undefined, 30000);
      assert.equal(card.onlineRank, '#1 of 1');
      const score = card.map.score;

      // The leaderboard from the main menu: Hard's board lists the run as the player's own.
      await tap(page, 'mainMenuButton');
      await until(page, 'the main menu', (t) => t.scene === 'NewMainMenu', undefined, 15000);
      await tap(page, 'leaderboardButton');
      await until(page, 'the leaderboard', (t) => t.scene === 'LeaderboardScene' && t.leaderboard);
      await tap(page, 'boardHard');
      // The top and the player's own place come in answers of their own.
      const board = await until(page, 'Hard\'s board and the own place',
        (t) => t.leaderboard.tab === 1 && t.leaderboard.rows[0] !== '' && t.leaderboard.own !== '');
      const before = await page.evaluate(() => localStorage.getItem('snake.online.name'));
      assert.equal(board.leaderboard.rows[0], `1.  ${before}   ${score}`);
      assert.equal(board.leaderboard.own, `YOU: #1 of 1 \u00b7 ${score}`);
      assert.equal(board.leaderboard.name, `YOU PLAY AS ${before}`);

      // NAME opens the page's own field, named for a screen reader and focused for the keyboard;
      // what is typed there (a space among it) is saved with Enter.
      await tap(page, 'nameButton');
      const field = page.locator('#textField');
      await field.waitFor({ state: 'visible' });
      assert.match(await field.getAttribute('aria-label'), /name/i);
      assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'textField');
      await page.keyboard.type('Web Racer');
      await until(page, 'the typed name on the canvas', (t) => t.leaderboard.name === 'Web Racer_');
      await page.keyboard.press('Enter');
      await until(page, 'the name saved', (t) => t.leaderboard.name === 'NAME SAVED: Web Racer', undefined, 10000);
      assert.equal(await field.count(), 0, 'the field goes once the name is kept');

      // The board read again shows the new name, not a kept answer; the server has it too.
      await tap(page, 'boardEasy');
      await until(page, 'Easy\'s board', (t) => t.leaderboard.tab === 0 && t.leaderboard.status !== 'LOADING...');
      await tap(page, 'boardHard');
      await until(page, 'the new name on Hard\'s board', (t) => t.leaderboard.tab === 1 && t.leaderboard.rows[0].includes('Web Racer'));
      const id = await page.evaluate(() => localStorage.getItem('snake.online.player'));
      const bests = await (await fetch(`${origin}/api/v1/players/${id}/bests`)).json();
      assert.equal(bests.bests.length, 1, 'the one run is the player\'s best');
      const top = await (await fetch(`${origin}/api/v1/boards/${bests.bests[0].board}/top?limit=1`)).json();
      assert.equal(top.entries[0].name, 'Web Racer');

      // No answer of /api/ is kept by the worker.
      const kept = await page.evaluate(async () => {
        const urls = [];
        for (const key of await caches.keys()) for (const r of await (await caches.open(key)).keys()) urls.push(r.url);
        return urls;
      });
      assert.ok(kept.length > 0, 'the worker keeps the page\'s files');
      assert.deepEqual(kept.filter((u) => new URL(u).pathname.startsWith('/api/')), []);
      const health = await page.evaluate(async () => (await fetch('/api/v1/health', { cache: 'no-store' })).status);
      assert.equal(health, 200);
      assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await context.close();
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
