#!/usr/bin/env python3
"""Runs the game on each screen and a bare SDL2 program side by side under one virtual
display, and prints the CPU and peak-RSS figures of the game against the bare window.

The bare program opens a window of the game's size with an accelerated, vsynced renderer and
only clears and presents. Both run at once, so they share the machine's load; each screen is
measured over --seconds after a settling time, --runs times, and the median is printed. One
play row has a snake of LONG_SNAKE cells, from a copy of the Easy scene whose snake grows to that
length from its start (--scenes), steered up and down the board by keys. It reports; it does not
judge.

Usage: bench/window_bench.py [BUILD_DIR] [--seconds S] [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20).stdout.strip()


def window_of(env, process):
    deadline = time.monotonic() + 60  # a loaded machine may take a while to show a window
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{process.args[0]} exited with status {process.returncode} before its window showed")
        out = xdotool(env, "search", "--onlyvisible", "--pid", str(process.pid))
        if out:
            return out.split()[0]
        time.sleep(0.05)
    raise RuntimeError(f"no window for {process.args[0]}")


# A long snake: the Easy scene copied with the snake's start-up growth raised, so that it is
# LONG_SNAKE cells long some seconds in, and steered so that it never meets itself.
LONG_SNAKE = 120
LONG_SCENES = "{long scenes}"

# Each screen: the game's options, the keys pressed once its window is up (after a pause), and
# whether the snake is steered up and down the board all along (a long one would bite itself
# going straight); the long snake needs time to grow before it is measured.
SCREENS = [
    ("main menu", ["--scene", "NewMainMenu"], [], False),
    ("settings", ["--scene", "SettingsScene"], [], False),
    ("play (Easy)", ["--scene", "MapEasy"], [], False),
    (f"play, {LONG_SNAKE} cells", ["--scene", "MapEasy", "--scenes", LONG_SCENES], [], True),
    ("paused", ["--scene", "MapEasy"], [(1.0, "Escape")], False),
    # The Hard map's snake leaves over the top by itself; failing ads keep the interstitial
    # offer away, so the screen holds still once the game-over effects end.
    ("game over", ["--scene", "MapHard", "--ads=fail"], [], False),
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


def steer(env, win, stop):
    """Up the board, a step right, down, a step right, ...: each run turns a second after the
    last, and the turn's second key (a reversal of the heading before it) only takes effect once
    the first has been stepped on."""
    del win  # the game's window has the focus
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


def game_window_size(build, env):
    """The size the game's window opens at on this display, from a run that is ended at once."""
    data = tempfile.mkdtemp(prefix="snake-bench-")
    try:
        game = subprocess.Popen([os.path.join(build, "snake"), "--data-dir", data], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            geometry = xdotool(env, "getwindowgeometry", "--shell", window_of(env, game))
        finally:
            game.terminate()
            game.wait(timeout=10)
    finally:
        shutil.rmtree(data, ignore_errors=True)
    fields = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
    return fields["WIDTH"], fields["HEIGHT"]


def measure(build, screen, seconds, settle, env, size, long_scenes):
    name, options, keys, steered = screen
    options = [long_scenes if o == LONG_SCENES else o for o in options]
    if steered:
        settle = max(settle, LONG_SETTLE)
    data = tempfile.mkdtemp(prefix="snake-bench-")
    stop = threading.Event()
    steering = None
    try:
        # The bare window opens first: a window that opens takes the focus, and a game that
        # loses it pauses, as a phone game does when another app comes in front.
        bare = subprocess.Popen([os.path.join(build, "bare_window"), *size], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window_of(env, bare)
        game = subprocess.Popen([os.path.join(build, "snake"), "--data-dir", data, *options], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        win = window_of(env, game)
        waited = 0.0
        for at, key in keys:
            time.sleep(max(0.0, at - waited))
            waited = at
            xdotool(env, "windowfocus", "--sync", win)
            xdotool(env, "key", "--window", win, key)
        if steered:
            xdotool(env, "windowfocus", "--sync", win)
            steering = threading.Thread(target=steer, args=(env, win, stop))
            steering.start()
        time.sleep(max(0.0, settle - waited))
        g0, b0 = cpu_seconds(game.pid), cpu_seconds(bare.pid)
        time.sleep(seconds)
        g1, b1 = cpu_seconds(game.pid), cpu_seconds(bare.pid)
        result = {
            "game_cpu": (g1 - g0) / seconds,
            "bare_cpu": (b1 - b0) / seconds,
            "game_rss": peak_rss_mib(game.pid),
            "bare_rss": peak_rss_mib(bare.pid),
        }
        stop.set()
        if steering:
            steering.join()
        for p in (game, bare):
            p.terminate()
            p.wait(timeout=10)
        return result
    finally:
        stop.set()
        shutil.rmtree(data, ignore_errors=True)


def first_frame(build, env, runs):
    """Wall time of a run that presents one frame and exits, game against bare window."""
    data = tempfile.mkdtemp(prefix="snake-bench-")
    game, bare = [], []
    try:
        for _ in range(runs):
            t = time.perf_counter()
            subprocess.run([os.path.join(build, "snake"), "--data-dir", data, "--frames", "1"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            game.append(time.perf_counter() - t)
            t = time.perf_counter()
            subprocess.run([os.path.join(build, "bare_window"), "405", "720", "--frames", "1"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            bare.append(time.perf_counter() - t)
    finally:
        shutil.rmtree(data, ignore_errors=True)
    return statistics.median(game) * 1000, statistics.median(bare) * 1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build/release")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--settle", type=float, default=4.0)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", help="measure only the screens whose name contains this")
    args = ap.parse_args()

    # One virtual display of a phone's size; the server picks a free display number.
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1080x1920x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = os.read(read, 16).decode().strip()
    os.close(read)
    env = dict(os.environ, DISPLAY=":" + display, ALSOFT_DRIVERS=os.environ.get("ALSOFT_DRIVERS", "null"))
    long_scenes = tempfile.mkdtemp(prefix="snake-bench-scenes-")
    try:
        long_snake_scenes(args.build, long_scenes)
        size = game_window_size(args.build, env)
        print(f"Xvfb 1080 x 1920, {args.seconds:g} s windows after {args.settle:g} s, median of {args.runs} runs")
        print(f"{'screen':<18} {'game CPU':>9} {'bare CPU':>9} {'ratio':>6}   {'game RSS':>9} {'bare RSS':>9} {'RSS +':>7}"
              f"   each run: game / bare CPU = ratio")
        for screen in [s for s in SCREENS if not args.only or args.only in s[0]]:
            runs = [measure(args.build, screen, args.seconds, args.settle, env, size, long_scenes)
                    for _ in range(args.runs)]
            med = lambda k: statistics.median(r[k] for r in runs)
            ratios = [r["game_cpu"] / r["bare_cpu"] if r["bare_cpu"] > 0 else float("inf") for r in runs]
            each = ", ".join(f"{r['game_cpu'] * 100:.1f} / {r['bare_cpu'] * 100:.1f} = {q:.2f}" for r, q in zip(runs, ratios))
            print(f"{screen[0]:<18} {med('game_cpu') * 100:8.1f}% {med('bare_cpu') * 100:8.1f}% {statistics.median(ratios):6.2f}   "
                  f"{med('game_rss'):6.1f} MiB {med('bare_rss'):6.1f} MiB {med('game_rss') - med('bare_rss'):+5.1f} MiB   {each}")
        game_ms, bare_ms = first_frame(args.build, env, max(args.runs, 5))
        print(f"exec to exit after the first presented frame: game {game_ms:.0f} ms, bare {bare_ms:.0f} ms, "
              f"{game_ms - bare_ms:+.0f} ms")
    finally:
        shutil.rmtree(long_scenes, ignore_errors=True)
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
