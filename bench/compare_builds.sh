#!/usr/bin/env bash
# Two builds of morcelo-cli, the same command, in alternation (A B A B ...): the median of the
# ratios B/A of each pair, with the smallest and largest. For a change whose cost is measured
# against the build before it, on the same machine in the same minutes.
#
# Usage: bench/compare_builds.sh CLI_A CLI_B FOLDER split|join [PAIRS] [CPU] [SIZE_KB]
#   FOLDER: where the 1 GiB source (made once, random bytes) and each run's fresh folder go: a
#           tmpfs, or a folder on the disk; every run flushes its files, as morcelo-cli does.
#   The pieces are SIZE_KB (1400 by default: 749 pieces); PAIRS defaults to 12 (use 30 on a
#   disk), CPU to 5. A join's set, made once, is of the pieces of the first run's size.
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,10p' "$0"; exit 2; }
cli_a=$1 cli_b=$2 folder=$3 command=$4 pairs=${5:-12} cpu=${6:-5} size=${7:-1400}
source=$folder/source.bin
[ -f "$source" ] || head -c $((1024 * 1024 * 1024)) /dev/urandom >"$source"
if [ "$command" = join ] && [ ! -d "$folder/set" ]; then
  mkdir "$folder/set"
  ln "$source" "$folder/set/source.bin"
  "$cli_a" decouper -q -t "$size" "$folder/set/source.bin"
  rm "$folder/set/source.bin"
fi

# One run in a fresh folder, its inputs read once beforehand; prints its seconds.
run() {
  local cli=$1 out=$folder/run start end
  rm -rf "$out"
  mkdir "$out"
  if [ "$command" = split ]; then
    ln "$source" "$out/source.bin"
    sync
    cat "$source" >/dev/null
    start=$(date +%s.%N)
    taskset -c "$cpu" "$cli" decouper -q -t "$size" "$out/source.bin"
  else
    cp -al "$folder/set" "$out/set"
    sync
    cat "$out"/set/* >/dev/null
    start=$(date +%s.%N)
    taskset -c "$cpu" "$cli" joindre -q "$out/set/source.001"
  fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

run "$cli_a" >/dev/null  # one warm-up pair
run "$cli_b" >/dev/null
ratios=()
for _ in $(seq "$pairs"); do
  a=$(run "$cli_a")
  b=$(run "$cli_b")
  ratios+=("$(echo "scale=4; $b / $a" | bc)")
done
rm -rf "$folder/run"
printf '%s\n' "${ratios[@]}" | sort -n | awk -v command="$command" '
  { ratio[NR] = $1 }
  END {
    median = NR % 2 ? ratio[(NR + 1) / 2] : (ratio[NR / 2] + ratio[NR / 2 + 1]) / 2
    printf "%s, %d pairs: B/A median %.3f (%.3f to %.3f)\n", command, NR, median, ratio[1], ratio[NR]
  }'
