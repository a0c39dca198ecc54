#!/usr/bin/env bash
# clang-tidy over every source file in src/ with the committed .clang-tidy. The native files are
# checked through a clang configuration's compile commands (so no GCC-only option is in the
# way), the browser files through the web configuration's, with emscripten's own target and
# system headers. Prints nothing but the findings; exits non-zero when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
web='^src/(platform/web/|app/web_main\.cxx)'

cmake --preset lint >/dev/null
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake --preset web >/dev/null 2>&1 || { echo "lint: the web configuration failed" >&2; exit 1; }

# emscripten's compiler wrapper adds its target and sysroot itself; clang-tidy needs them spelled
# out. The -mllvm code generation options mean nothing to it.
web_args=()
for flag in $(em++ --cflags | sed 's/-mllvm [^ ]*//g'); do web_args+=("--extra-arg-before=$flag"); done

out=$( {
  git ls-files 'src/*.cpp' 'src/*.cxx' | grep -Ev "$web" | xargs -P "$jobs" -n 4 clang-tidy -p build/lint --quiet
  git ls-files 'src/*.cpp' 'src/*.cxx' | grep -E "$web" | xargs -P "$jobs" -n 4 clang-tidy -p build/web --quiet "${web_args[@]}"
} 2>&1 | grep -v 'warnings generated' || true)
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
echo "clang-tidy: clean"
