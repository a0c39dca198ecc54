# The two commands of the README: `make run` plays the game, `make test` runs every test.
.PHONY: run test build deps bench format clean

BUILD_TYPE ?= release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

deps:
	@scripts/install-deps.sh native

build: deps
	@cmake --preset $(BUILD_TYPE) >/dev/null
	@cmake --build --preset $(BUILD_TYPE) -j $(JOBS)

run: build
	@build/$(BUILD_TYPE)/snake $(ARGS)

test: deps
	@cmake --preset ci >/dev/null
	@cmake --build --preset ci -j $(JOBS)
	@ctest --preset ci -j $(JOBS)

bench: build
	@build/$(BUILD_TYPE)/snake_bench

format:
	@clang-format -i $$(git ls-files 'src/*.h' 'src/*.cpp' 'src/*.cxx' 'tests/*.cpp' 'bench/*.cpp')

clean:
	@rm -rf build
