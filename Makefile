# The two commands of the README: `make run` plays the game, `make test` runs every test.

.PHONY: run test test-sanitize test-tsan test-fuzz soak fuzz build deps bench bench-window bench-server format lint install package clean

BUILD_TYPE ?= release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
PREFIX ?= /usr/local

# The native build includes the leaderboard server, so its libraries come with the game's.
deps:
	@scripts/install-deps.sh native server

build: deps
	@cmake --preset $(BUILD_TYPE) >/dev/null
	@cmake --build --preset $(BUILD_TYPE) -j $(JOBS)

run: build
	@build/$(BUILD_TYPE)/snake $(ARGS)

test: deps
	@cmake --preset ci >/dev/null
	@cmake --build --preset ci -j $(JOBS)
	@# The window tests need a display: a virtual one when there is none.
	@if [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null; then \
	  ALSOFT_DRIVERS=null xvfb-run -a ctest --preset ci -j $(JOBS); \
	else ALSOFT_DRIVERS=null ctest --preset ci -j $(JOBS); fi
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-tsan
	@$(MAKE) --no-print-directory test-fuzz
	@$(MAKE) --no-print-directory test-web WEB_WERROR=ON

# The sanitizer part of the tests builds only the engine, the game, the soak and the replay
# drivers: a short soak and the fuzz corpus replayed under ASan and UBSan.
test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS)

# Threads under ThreadSanitizer: many verifying through the rules library at once, as a server does,
# and two whole engines playing side by side.
test-tsan:
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan

# `make soak SOAK_MINUTES=10 SOAK_SCENES=play` plays only the four play scenes.
SOAK_MINUTES ?= 3
SOAK_SCENES ?= all
soak: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS) --target snake_soak
	@UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
	  build/sanitize/snake_soak --seconds $$(( $(SOAK_MINUTES) * 60 )) --scenes $(SOAK_SCENES)

# The fuzz targets are built with clang (warnings as errors) at every `make test`, so that a
# change that breaks them fails there; each then runs once over its seeds and every input
# that once failed.
test-fuzz:
	@scripts/install-deps.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target snake_fuzz_scene snake_fuzz_script snake_fuzz_replay \
	  snake_fuzz_replay_body
	@build/fuzz/snake_fuzz_scene -runs=0 tests/fuzz/seeds/scene tests/fuzz/found/scene scenes scenes/adfree \
	  >build/fuzz/test-scene.log 2>&1 || { tail -20 build/fuzz/test-scene.log; exit 1; }
	@build/fuzz/snake_fuzz_script -runs=0 tests/fuzz/seeds/script tests/fuzz/found/script \
	  >build/fuzz/test-script.log 2>&1 || { tail -20 build/fuzz/test-script.log; exit 1; }
	@build/fuzz/snake_fuzz_replay -runs=0 tests/fuzz/seeds/replay tests/fuzz/found/replay \
	  >build/fuzz/test-replay.log 2>&1 || { tail -20 build/fuzz/test-replay.log; exit 1; }
	@build/fuzz/snake_fuzz_replay_body -runs=0 tests/fuzz/seeds/replay_body tests/fuzz/found/replay_body \
	  >build/fuzz/test-replay_body.log 2>&1 || { tail -20 build/fuzz/test-replay_body.log; exit 1; }
	@echo "fuzz targets: built with clang, seeds and found inputs replayed"

# `make fuzz FUZZ_MINUTES=10 FUZZ_TARGETS=scene` runs one target; all run one after the other.
FUZZ_MINUTES ?= 2
FUZZ_TARGETS ?= scene script replay replay_body
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target snake_fuzz_scene snake_fuzz_script snake_fuzz_replay \
	  snake_fuzz_replay_body
	@scripts/fuzz.sh $$(( $(FUZZ_MINUTES) * 60 )) $(FUZZ_TARGETS)

bench: build
	@build/$(BUILD_TYPE)/snake_bench

# The leaderboard server's figures, on SQLite and on a PostgreSQL of its own (with its usual
# flushes to disk), all on 127.0.0.1.
bench-server: deps
	@cmake --preset $(BUILD_TYPE) >/dev/null
	@cmake --build --preset $(BUILD_TYPE) -j $(JOBS) --target snake-server snake_server_bench
	@SNAKE_PG_DURABLE=1 tests/server/with_postgres.sh build/$(BUILD_TYPE)/snake_server_bench

# The game on each screen against a bare SDL2 window, side by side under one virtual display.
bench-window: build
	@scripts/install-deps.sh bench
	@python3 bench/window_bench.py build/$(BUILD_TYPE)

format:
	@clang-format -i $$(git ls-files 'src/*.h' 'src/*.cpp' 'src/*.cxx' 'tests/*.cpp' 'bench/*.cpp')

# clang-tidy over src/ with the committed .clang-tidy (scripts/lint.sh says how).
lint:
	@scripts/install-deps.sh native server web lint
	@JOBS=$(JOBS) scripts/lint.sh

# `make install PREFIX=DIR` (default /usr/local); the installed game finds its data from its
# own location, so any prefix works.
install: build
	@cmake --install build/$(BUILD_TYPE) --prefix $(PREFIX)

# A Debian package of the release build, in build/release/package/.
package:
	@$(MAKE) --no-print-directory build BUILD_TYPE=release
	@cd build/release && cpack -G DEB
	@ls build/release/package/*.deb

clean:
	@rm -rf build

# The browser build. Debian's emscripten finds its JavaScript helpers only through NODE_PATH.
.PHONY: web serve test-web bench-web
WEB_DIST := build/web/dist
WEB_ENV := NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}
# The address `make serve` listens on: a name of its own, since some shells export HOST.
SNAKE_HOST ?= 127.0.0.1
PORT ?= 8080

# `make test` builds the browser app with warnings as errors, as CI does for the native build;
# a player's `make web` does not, so a newer compiler's new warning never stops it. The players'
# build also leaves the per-frame trace out; the browser tests build it in.
WEB_WERROR ?= OFF
WEB_TRACE ?= OFF

# What the page ships from npm (the QR encoder), pinned by its lock file.
web/lib/node_modules/.package-lock.json: web/lib/package.json web/lib/package-lock.json
	@scripts/install-deps.sh web
	@cd web/lib && npm ci --no-audit --no-fund --loglevel=error

# The build splits the game's code after a profile of its first frame in headless Chromium,
# which it drives with the web tests' playwright-core.
web: web/lib/node_modules/.package-lock.json tests/web/node_modules/.package-lock.json
	@scripts/install-deps.sh web
	@$(WEB_ENV) emcmake cmake --preset web -DSNAKE_WERROR=$(WEB_WERROR) -DSNAKE_TRACE=$(WEB_TRACE) >/dev/null
	@$(WEB_ENV) cmake --build --preset web -j $(JOBS)

# 127.0.0.1 only, unless asked: `SNAKE_HOST=0.0.0.0 make serve` lets a phone on the network in.
# The leaderboard server serves the page and its API on one origin; its SQLite file and key
# stay in build/server-data.
serve: web deps
	@cmake --preset $(BUILD_TYPE) >/dev/null
	@cmake --build --preset $(BUILD_TYPE) -j $(JOBS) --target snake-server
	@echo "Serving $(WEB_DIST) on http://$(SNAKE_HOST):$(PORT)/ (Ctrl+C stops)"
	@build/$(BUILD_TYPE)/snake-server --listen $(SNAKE_HOST):$(PORT) --web $(WEB_DIST) --data build/server-data

tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@scripts/install-deps.sh web
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error

test-web: tests/web/node_modules/.package-lock.json
	@$(MAKE) --no-print-directory web WEB_TRACE=ON
	@node tests/web/run.mjs $(WEB_DIST)

bench-web: web tests/web/node_modules/.package-lock.json
	@node bench/web_bench.mjs $(WEB_DIST)
