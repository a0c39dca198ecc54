#!/usr/bin/env python3
"""CPU of play against a bare SDL2 window, side by side under one virtual display.

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/window_cpu.py [BUILD_DIR] [SECONDS]

Starts bench/bare_window (a window of the same size with an accelerated vsynced renderer that
only clears and presents) and the game on the Easy map, where the snake glides and wraps
without end, at the same time; prints each one's CPU seconds per wall second and the ratio."""

import os
import subprocess
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
env = dict(os.environ, ALSOFT_DRIVERS="null")
started = time.monotonic()
bare = subprocess.Popen([os.path.join(build, "bare_window"), str(seconds)], env=env)
# The game stops after a number of frames: more than it can draw in the time at 120 a second,
# and it is ended by the clock below when that time is up.
game = subprocess.Popen([os.path.join(build, "snake"), "--scene", "MapEasy", "--seed", "1", "--frames", "1000000"],
                        env=env, stderr=subprocess.DEVNULL)
time.sleep(seconds)
game.terminate()
usage = {}
for name, proc in (("bare", bare), ("game", game)):
    _, status, ru = os.wait4(proc.pid, 0)
    usage[name] = ru.ru_utime + ru.ru_stime
wall = time.monotonic() - started
for name in ("bare", "game"):
    print(f"{name:5s} {usage[name]:7.2f} s CPU over {wall:5.1f} s: {100 * usage[name] / wall:5.1f} % of a core")
print(f"game / bare window: {usage['game'] / max(usage['bare'], 1e-9):.2f}")
