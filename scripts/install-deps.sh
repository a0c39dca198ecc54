#!/usr/bin/env bash
# Installs the Debian packages the game needs, when they are missing. Uses sudo when not root.
# Usage: scripts/install-deps.sh [native|web|lint|bench|fuzz|server]...
set -euo pipefail

native=(build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libopenal-dev libcpp-httplib-dev libssl-dev
        nlohmann-json3-dev libgtest-dev libbenchmark-dev fonts-dejavu-core xvfb xauth python3 appstream)
# terser shrinks the page's own scripts, which every phone downloads before the first frame.
web=(emscripten binaryen chromium nodejs npm node-terser)
lint=(clang clang-tidy)
# The window benchmark drives the game under a virtual display with synthetic keys and checks
# its screens from screenshots (xwd, in x11-apps).
bench=(xvfb xauth xdotool x11-apps)
# Only `make fuzz` needs clang and its libFuzzer runtime.
fuzz=(clang libclang-rt-14-dev)
# The leaderboard server: HTTP, SQLite, PostgreSQL's client and its hashes; the tests and the
# benchmark start a PostgreSQL 15 of their own.
server=(libcpp-httplib-dev libsqlite3-dev libpqxx-dev libssl-dev postgresql-15 python3)

wanted=()
for group in "${@:-native}"; do
  case "$group" in
    native) wanted+=("${native[@]}") ;;
    web) wanted+=("${web[@]}") ;;
    lint) wanted+=("${lint[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    fuzz) wanted+=("${native[@]}" "${fuzz[@]}") ;;
    server) wanted+=("${server[@]}") ;;
    *) echo "install-deps: unknown group '$group' (native, web, lint, bench, fuzz, server)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  # A Node.js from outside Debian brings its own npm, and Debian's npm package would then
  # conflict with it; the commands being there is what counts.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
