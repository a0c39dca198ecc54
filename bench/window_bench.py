#!/usr/bin/env python3
"""Runs the game on each screen beside its floor, a bare SDL2 program, and prints the CPU and
peak-RSS figures of the game against the floor, with the goals they are held to.

The floor (bench/bare_window.cpp) is what a careful program of the game's kind costs: a window of
the game's size that fills its window surface and presents it sixty times a second, the path the
game draws on, with no GL renderer. Each program runs under an Xvfb of its own, so the CPU each
one's X server spends on its pictures is counted with it; both run at once, so they share the
machine's load. Each screen is measured over --seconds after a settling time, --runs times, and the
median is printed. One play row has a snake of LONG_SNAKE cells, from a copy of the Easy scene
whose snake grows to that length from its start (--scenes), steered up and down the board by keys.

Every measured window is checked to be what it says, from screenshots of the game's window at its
start, middle and end: a play row's snake is there, moving and not on the game-over card (the long
one at least LONG_SNAKE_MIN cells long); the game-over row shows the card itself; the still screens
hold still. A row that fails its check stops the run with the reason; a figure of the wrong screen
is worse than none. The goals are printed beside the ratios; --strict makes a missed goal fail.

Usage: bench/window_bench.py [BUILD_DIR] [--seconds S] [--runs N] [--shots DIR] [--strict]
"""
import argparse
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

TICK = os.sysconf("SC_CLK_TCK")

# The goals, as ratios to the floor measured in the same window.
PLAY_GOAL = 1.2  # (game + its X server) / (floor + its X server), in play with the music on
STILL_GOAL = 0.5  # the same on screens that hold still
RSS_GOAL_MIB = 20.0  # peak RSS over the floor's


class SetupError(RuntimeError):
    """A window that did not come up: the machine's trouble, not the game's; tried again once."""


class WrongScreen(RuntimeError):
    """A window that failed its check. A steered snake can die when a loaded machine delays the
    typed keys, so a play window is taken once more, said aloud, and never counted."""


def returning_player_folder():
    """A fresh data folder of a player who has played before: a new one's first game shows a note
    on the board for its first seconds, which is not what a row measures."""
    data = tempfile.mkdtemp(prefix="snake-bench-")
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump({"firstGameHint": 1}, f)
    return data


def cpu_seconds(pid):
    """CPU time of all the process's threads: the scheduler's nanoseconds where it keeps them
    (clock ticks are 10 ms, coarse against a share of a percent), else utime + stime."""
    total, seen = 0, False
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
                    seen = True
            except FileNotFoundError:
                pass  # a thread that just ended
    except FileNotFoundError:
        pass
    if seen:
        return total / 1e9
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Display:
    """An Xvfb of a phone's size of its own; the server picks a free display number and writes
    it to a pipe, in two writes (the number, then a newline): the pipe is read to the newline,
    since a read end closed after the first makes the second fail, and the server with it."""

    def __init__(self):
        self.log = tempfile.TemporaryFile("w+")
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1080x1920x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=self.log)
        os.close(write)
        said = b""
        while not said.endswith(b"\n"):
            more = os.read(read, 16)
            if not more:
                break
            said += more
        os.close(read)
        if not said.strip():
            why = self.said()
            self.close()
            raise SetupError(f"Xvfb did not start: {why}")
        self.env = dict(os.environ, DISPLAY=":" + said.decode().strip(),
                        ALSOFT_DRIVERS=os.environ.get("ALSOFT_DRIVERS", "null"))

    def said(self):
        """The end of what the server wrote, for a message."""
        self.log.seek(0)
        return " | ".join(line.strip() for line in self.log.read().splitlines() if line.strip())[-1500:]

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
        self.server.wait(timeout=10)
        self.log.close()


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20).stdout.strip()


def window_of(env, process, display=None):
    deadline = time.monotonic() + 60  # a loaded machine may take a while to show a window
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{process.args[0]} exited with status {process.returncode} before its window showed")
        if display and display.server.poll() is not None:
            raise SetupError(f"the Xvfb of {process.args[0]} ended (status {display.server.returncode}) before its "
                             f"window showed; it said: {display.said()}")
        out = xdotool(env, "search", "--onlyvisible", "--pid", str(process.pid))
        if out:
            return out.split()[0]
        time.sleep(0.05)
    raise SetupError(f"no window for {process.args[0]} on {env['DISPLAY']}")


class Picture:
    """A window's pixels, from xwd: `rgb` is width * height (r, g, b) rows, top down."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def count(self, colour, tolerance=24, rows=(0.0, 1.0)):
        """Pixels within `tolerance` of `colour` in each channel, in the band of `rows` (fractions of the height)."""
        r0, g0, b0 = colour
        n = 0
        for y in range(int(rows[0] * self.height), int(rows[1] * self.height)):
            row = self.rgb[3 * y * self.width:3 * (y + 1) * self.width]
            for i in range(0, len(row), 3):
                if abs(row[i] - r0) <= tolerance and abs(row[i + 1] - g0) <= tolerance and abs(row[i + 2] - b0) <= tolerance:
                    n += 1
        return n

    def pixels(self, rows):
        return (int(rows[1] * self.height) - int(rows[0] * self.height)) * self.width

    def most_common(self, rows):
        """The commonest colour in the band of `rows`."""
        seen = {}
        for y in range(int(rows[0] * self.height), int(rows[1] * self.height), 4):
            row = self.rgb[3 * y * self.width:3 * (y + 1) * self.width]
            for i in range(0, len(row), 12):
                key = row[i:i + 3]
                seen[key] = seen.get(key, 0) + 1
        return tuple(max(seen, key=seen.get))

    def differing(self, other):
        """Pixels whose colour differs from `other`'s."""
        a, b = self.rgb, other.rgb
        if a == b:
            return 0
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    def save_png(self, path):
        raw = b"".join(b"\0" + self.rgb[3 * y * self.width:3 * (y + 1) * self.width] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def screenshot(env, win):
    """The window's pixels as the X server holds them."""
    data = subprocess.run(["xwd", "-silent", "-id", win], env=env, capture_output=True, timeout=20, check=True).stdout
    h = struct.unpack(">25I", data[:100])
    header, width, height, order, bits, stride, colours = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    step = bits // 8
    if step not in (3, 4) or h[2] != 2:
        raise RuntimeError(f"xwd gave a picture of {bits} bits a pixel (format {h[2]}), not a true-colour one")
    pixels = data[header + colours * 12:]
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = pixels[y * stride:y * stride + width * step]
        out = memoryview(rgb)[3 * y * width:3 * (y + 1) * width]
        if order == 0:  # least significant byte first: blue, green, red
            out[0::3], out[1::3], out[2::3] = row[2::step], row[1::step], row[0::step]
        else:
            first = step - 3
            out[0::3], out[1::3], out[2::3] = row[first::step], row[first + 1::step], row[first + 2::step]
    return Picture(width, height, bytes(rgb))


# Colours of the game's own pictures that mark a screen (as the window shows them), and where.
BOARD_ROWS = (0.115, 0.66)  # the board, between the score bar and the arrow pad
CARD_GREEN = (24, 130, 69)  # the game-over card's PLAY AGAIN
CARD_TITLE = (255, 120, 110)  # its GAME OVER
CARD_ROWS = (0.45, 0.58)
# At the window's 405 x 720: the pixels of the board's rim (in the board's rows but not of its
# colour), and those a cell of snake brings, measured on Easy's five-cell snake.
WINDOW = (405, 720)
BOARD_RIM = 5100
PIXELS_PER_CELL = 500
LONG_SNAKE = 120
LONG_SNAKE_MIN = 100  # cells a long-snake window must show at least, all along it


STILL_PIXELS = WINDOW[0] * WINDOW[1] // 100


def snake_cells(picture):
    """About how many cells of snake the board shows: its pixels away from the board's own
    colour, less those of its rim, over a cell's share (the fruit count as a cell or two)."""
    board = picture.most_common(BOARD_ROWS)
    return (picture.pixels(BOARD_ROWS) - picture.count(board, 12, BOARD_ROWS) - BOARD_RIM) / PIXELS_PER_CELL


def on_card(picture):
    return picture.count(CARD_GREEN, 30, CARD_ROWS) > 3000


def check_play(shots, long_snake):
    for i, p in enumerate(shots):
        if on_card(p):
            return f"screenshot {i} shows a card ({'game over' if game_over_title(p) else 'paused'})"
        cells = snake_cells(p)
        least = LONG_SNAKE_MIN if long_snake else 3
        if cells < least:
            return f"screenshot {i} shows a snake of about {cells:.0f} cells, not at least {least}"
    for i in range(1, len(shots)):
        if shots[i].differing(shots[i - 1]) == 0:
            return f"screenshots {i - 1} and {i} are the same: nothing moves"
    return None


def game_over_title(picture):
    return picture.count(CARD_TITLE, 30, (0.2, 0.35)) > 500


def check_card(shots, title):
    """The card of the pause (green RESUME, no red title) or of the game's end (PLAY AGAIN under
    GAME OVER), holding still."""
    for i, p in enumerate(shots):
        if not on_card(p) or game_over_title(p) != title:
            return f"screenshot {i} does not show the {'game-over' if title else 'pause'} card"
    return check_still(shots)


def check_still(shots):
    # A few hundred pixels may still move under a card (a fruit's shine, a fading score).
    for i in range(1, len(shots)):
        moved = shots[i].differing(shots[i - 1])
        if moved > STILL_PIXELS:
            return f"screenshots {i - 1} and {i} differ in {moved} pixels: the screen does not hold still"
    return None


def check_moving(shots):
    for i in range(1, len(shots)):
        if shots[i].differing(shots[i - 1]) == 0:
            return f"screenshots {i - 1} and {i} are the same: nothing moves"
    return None


LONG_SCENES = "{long scenes}"

# Each screen: the game's options, the keys pressed once its window is up (after a pause),
# whether the snake is steered up and down the board all along (a long one would bite itself
# going straight), whether it counts as play or as a still screen for the goals, and the check
# of its screenshots.
SCREENS = [
    ("main menu", ["--scene", "NewMainMenu"], [], False, "play", check_moving),
    ("settings", ["--scene", "SettingsScene"], [], False, "still", check_still),
    ("play (Easy)", ["--scene", "MapEasy"], [], True, "play", lambda s: check_play(s, False)),
    (f"play, {LONG_SNAKE} cells", ["--scene", "MapEasy", "--scenes", LONG_SCENES], [], True, "play",
     lambda s: check_play(s, True)),
    ("paused", ["--scene", "MapEasy"], [(1.0, "Escape")], False, "still", lambda s: check_card(s, False)),
    # The Hard map's snake leaves over the top by itself; failing ads keep the interstitial
    # offer away, so the screen holds still once the game-over effects end.
    ("game over", ["--scene", "MapHard", "--ads=fail"], [], False, "still", lambda s: check_card(s, True)),
]
LONG_SETTLE = 16.0


def long_snake_scenes(build, into):
    """The game's scenes with Easy's snake growing to LONG_SNAKE cells from its start."""
    shutil.copytree(os.path.join(build, "scenes"), into, dirs_exist_ok=True)
    path = os.path.join(into, "MapEasy.json")
    with open(path) as f:
        scene = json.load(f)
    for o in scene["objects"]:
        if o.get("name") == "GameController":
            o["behaviours"][0]["excessLength"] = LONG_SNAKE - 1
    with open(path, "w") as f:
        json.dump(scene, f)


def steer(env, stop):
    """Up the board, a step right, down, a step right, ...: each run turns a second after the
    last, and the turn's second key (a reversal of the heading before it) only takes effect once
    the first has been stepped on."""
    turns = [("Right", "Down"), ("Right", "Up")]
    i = 0
    while not stop.wait(1.0):
        first, second = turns[i % 2]
        # Typed into the focused window (the game's): keys sent to a window directly are marked
        # as sent by another program, and SDL does not take them.
        xdotool(env, "key", first)
        time.sleep(0.12)
        xdotool(env, "key", second)
        i += 1


def game_window_size(build):
    """The size the game's window opens at on such a display, from a run that is ended at once."""
    display = Display()
    data = returning_player_folder()
    try:
        game = subprocess.Popen([os.path.join(build, "snake"), "--data-dir", data], env=display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            geometry = xdotool(display.env, "getwindowgeometry", "--shell", window_of(display.env, game))
        finally:
            game.terminate()
            game.wait(timeout=10)
    finally:
        shutil.rmtree(data, ignore_errors=True)
        display.close()
    fields = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
    return fields["WIDTH"], fields["HEIGHT"]


def measure(build, screen, seconds, settle, size, long_scenes, shots_dir, run):
    name, options, keys, steered, _, check = screen
    options = [long_scenes if o == LONG_SCENES else o for o in options]
    if steered and LONG_SCENES in screen[1]:
        settle = max(settle, LONG_SETTLE)
    data = returning_player_folder()
    stop = threading.Event()
    steering = None
    game_x, floor_x = Display(), Display()
    game = floor = None
    try:
        floor = subprocess.Popen([os.path.join(build, "bare_window"), *size], env=floor_x.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window_of(floor_x.env, floor, floor_x)
        log = open(os.path.join(data, "bench-stderr.txt"), "w+")
        game = subprocess.Popen([os.path.join(build, "snake"), "--data-dir", data, *options], env=game_x.env,
                                stdout=subprocess.DEVNULL, stderr=log)
        env = game_x.env
        try:
            win = window_of(env, game, game_x)
        except RuntimeError as e:
            log.seek(0)
            raise type(e)(f"{e}; it said: {log.read()[-2000:]}")
        xdotool(env, "windowfocus", "--sync", win)
        waited = 0.0
        for at, key in keys:
            time.sleep(max(0.0, at - waited))
            waited = at
            xdotool(env, "key", key)
        if steered:
            steering = threading.Thread(target=steer, args=(env, stop))
            steering.start()
        time.sleep(max(0.0, settle - waited))
        pids = (game.pid, game_x.server.pid, floor.pid, floor_x.server.pid)
        # The screenshots are taken in the window, but xwd's reading costs the game's X server
        # too: each is taken with the clocks stopped around it.
        shots = []
        spent = [0.0] * 4
        for part in range(2):
            shots.append(screenshot(env, win))
            start = [cpu_seconds(p) for p in pids]
            time.sleep(seconds / 2)
            spent = [s + cpu_seconds(p) - a for s, p, a in zip(spent, pids, start)]
        shots.append(screenshot(env, win))
        if game.poll() is not None or floor.poll() is not None:
            raise RuntimeError(f"{name}: a program ended during its window")
        if shots_dir:
            for i, p in enumerate(shots):
                p.save_png(os.path.join(shots_dir, f"{name.replace(' ', '_').replace(',', '')}-{run}-{i}.png"))
        wrong = check(shots)
        if wrong:
            raise WrongScreen(f"{name}: not the screen it measures: {wrong}")
        result = {
            "game_cpu": spent[0] / seconds,
            "game_x": spent[1] / seconds,
            "floor_cpu": spent[2] / seconds,
            "floor_x": spent[3] / seconds,
            "game_rss": peak_rss_mib(game.pid),
            "floor_rss": peak_rss_mib(floor.pid),
            "cells": snake_cells(shots[-1]),
        }
        return result
    finally:
        stop.set()
        if steering:
            steering.join()
        for p in (game, floor):
            if p and p.poll() is None:
                p.terminate()
                p.wait(timeout=10)
        game_x.close()
        floor_x.close()
        shutil.rmtree(data, ignore_errors=True)


def measure_once_more_if_needed(*args):
    screen = args[1]
    try:
        return measure(*args)
    except WrongScreen as e:
        if not screen[3]:
            raise
        print(f"window bench: {e}; this window is not counted, taking it once more", file=sys.stderr)
        return measure(*args)
    except SetupError as e:
        print(f"window bench: {e}; trying once more", file=sys.stderr)
        return measure(*args)


def first_frame(build, runs):
    """Wall time of a run that presents one frame and exits, game against floor."""
    data = returning_player_folder()
    display = Display()
    game, floor = [], []
    try:
        for _ in range(runs):
            t = time.perf_counter()
            subprocess.run([os.path.join(build, "snake"), "--data-dir", data, "--frames", "1"], env=display.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            game.append(time.perf_counter() - t)
            t = time.perf_counter()
            subprocess.run([os.path.join(build, "bare_window"), "405", "720", "--frames", "1"], env=display.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            floor.append(time.perf_counter() - t)
    finally:
        display.close()
        shutil.rmtree(data, ignore_errors=True)
    return statistics.median(game) * 1000, statistics.median(floor) * 1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build/release")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--settle", type=float, default=4.0)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", help="measure only the screens whose name contains this")
    ap.add_argument("--shots", help="keep each window's screenshots in this folder")
    ap.add_argument("--strict", action="store_true", help="fail when a goal is missed")
    args = ap.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    long_scenes = tempfile.mkdtemp(prefix="snake-bench-scenes-")
    missed = []
    try:
        long_snake_scenes(args.build, long_scenes)
        size = game_window_size(args.build)
        if tuple(int(v) for v in size) != WINDOW:
            raise RuntimeError(f"the game's window opened at {size[0]} x {size[1]}; the screenshot checks know "
                               f"{WINDOW[0]} x {WINDOW[1]}")
        print(f"each program under its own Xvfb 1080 x 1920; {args.seconds:g} s windows after {args.settle:g} s, "
              f"median of {args.runs} runs")
        print("CPU is a share of one core; '+X' counts the program's X server with it; goals: play "
              f"<= {PLAY_GOAL}x, still <= {STILL_GOAL}x the floor (+X), peak RSS <= floor + {RSS_GOAL_MIB:g} MiB")
        print(f"{'screen':<18} {'game':>6} {'+X':>6} {'floor':>6} {'+X':>6} {'ratio+X':>7} {'alone':>6}   "
              f"{'game RSS':>9} {'floor RSS':>9} {'RSS +':>7}   goal   each run: game+X / floor+X = ratio")
        for screen in [s for s in SCREENS if not args.only or args.only in s[0]]:
            runs = [measure_once_more_if_needed(args.build, screen, args.seconds, args.settle, size, long_scenes,
                                                args.shots, i) for i in range(args.runs)]
            med = lambda k: statistics.median(r[k] for r in runs)
            both = [(r["game_cpu"] + r["game_x"], r["floor_cpu"] + r["floor_x"]) for r in runs]
            ratios = [g / f if f > 0 else float("inf") for g, f in both]
            alone = [r["game_cpu"] / r["floor_cpu"] if r["floor_cpu"] > 0 else float("inf") for r in runs]
            ratio = statistics.median(ratios)
            rss = med("game_rss") - med("floor_rss")
            goal = PLAY_GOAL if screen[4] == "play" else STILL_GOAL
            met = ratio <= goal and rss <= RSS_GOAL_MIB
            if not met:
                missed.append(screen[0])
            each = ", ".join(f"{g * 100:.1f} / {f * 100:.1f} = {q:.2f}" for (g, f), q in zip(both, ratios))
            cells = f" ({med('cells'):.0f} cells)" if "cells" in screen[0] else ""
            print(f"{screen[0]:<18} {med('game_cpu') * 100:5.1f}% {med('game_x') * 100:5.1f}% "
                  f"{med('floor_cpu') * 100:5.1f}% {med('floor_x') * 100:5.1f}% {ratio:7.2f} {statistics.median(alone):6.2f}   "
                  f"{med('game_rss'):5.1f} MiB {med('floor_rss'):5.1f} MiB {rss:+5.1f} MiB   "
                  f"{'met ' if met else 'MISS'}   {each}{cells}", flush=True)
        game_ms, floor_ms = first_frame(args.build, max(args.runs, 5))
        print(f"exec to exit after the first presented frame: game {game_ms:.0f} ms, floor {floor_ms:.0f} ms, "
              f"{game_ms - floor_ms:+.0f} ms")
    except RuntimeError as e:
        print(f"window bench: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(long_scenes, ignore_errors=True)
    if missed:
        print(f"goals missed: {', '.join(missed)}")
        return 1 if args.strict else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
