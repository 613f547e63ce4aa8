#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang in build-fuzz/ and runs each on its seeds for
# a bounded time: 60 seconds in all by default, shared between the targets.
#   scripts/fuzz.sh            # as CI runs it
#   scripts/fuzz.sh 3600       # an hour in all; MORCELO_FUZZ_SECONDS=3600 does the same
# New inputs that reach new code are kept in build-fuzz/corpus/<target>/; a crash leaves its input
# in build-fuzz/crashes/ and fails the script. Extra CMake arguments come after the seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"
total_seconds=${1:-${MORCELO_FUZZ_SECONDS:-60}}
shift $(($# > 0 ? 1 : 0))

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORCELO_FUZZ=ON -DMORCELO_TESTS=OFF "$@"
cmake --build "$build" --target morcelo_fuzzers -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

mapfile -t targets < <(cd "$root/fuzz/corpus" && ls -d -- *_fuzzer)
seconds=$((total_seconds / ${#targets[@]}))
seconds=$((seconds > 0 ? seconds : 1))
mkdir -p "$build/crashes"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$build/$target.log"
  echo "Fuzzing $target for $seconds s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$corpus" "$root/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$target failed; its input is in $build/crashes/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "  $runs runs, $((runs / seconds)) per second, $(ls "$corpus" | wc -l) inputs kept"
done
