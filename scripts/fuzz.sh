#!/usr/bin/env bash
# Runs the libFuzzer targets built by the fuzz preset, each for SECONDS, from a seed corpus of
# the shipped scenes, the hand-made seeds and every input that once failed. A failing input
# is left in build/fuzz/failures-TARGET/; add it to tests/fuzz/found/TARGET/ once mended, and
# the test suite replays it from then on.
# Usage: scripts/fuzz.sh SECONDS [scene] [script] [replay] [replay_body]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?seconds}
shift
targets=("$@")
[ $# -eq 0 ] && targets=(scene script replay replay_body)
build=build/fuzz
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus-$t
  failures=$build/failures-$t
  mkdir -p "$corpus" "$failures"
  seeds=(tests/fuzz/seeds/$t tests/fuzz/found/$t)
  [ "$t" = scene ] && seeds+=(scenes scenes/adfree)
  # A body longer than this seals into more letters than a code may have: refused at once.
  max_len=65536
  [ "$t" = replay_body ] && max_len=12300
  for dir in "${seeds[@]}"; do find "$dir" -maxdepth 1 -type f -exec cp -n {} "$corpus"/ \; ; done
  log=$build/fuzz-$t.log
  echo "fuzz: $t for $seconds s (log: $log)"
  # A unit slower than 10 s is a hang, and more than 2 GB a runaway allocation: both count.
  if UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
      "$build/snake_fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=$max_len \
      -dict=tests/fuzz/$t.dict -artifact_prefix="$failures/" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
    echo "fuzz: $t: $runs runs, coverage $cov edges, corpus $(ls "$corpus" | wc -l) files, 0 failures"
  else
    status=1
    echo "fuzz: $t FAILED; the input is in $failures/:"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5
  fi
done
exit $status
