#!/usr/bin/env bash
# Whole-process benchmark of morcelo-cli against the system's own tools, side by side in one run:
#   decouper  against  split -b SIZEk -d -a 3 --numeric-suffixes=1
#   joindre   against  cat of the same pieces into one file
# at several piece sizes, warm cache, on a disk folder and (as root) on a tmpfs it mounts itself.
# morcelo-cli flushes its files to the device before it reports success, so each reference run is
# followed by a timed `sync` of the files it wrote; both the bare and the synced reference are
# reported. Runs alternate ours / reference, one warm-up pair first (it also records peak memory
# with /usr/bin/time -v and checks the outputs), and every ratio is the median of the pair ratios.
#
# Usage: bench/run.sh [--dir DISK_FOLDER] [--no-tmpfs] [--pairs N] [--disk-pairs N] [--cpu N]
#                     [--sizes "300 700 1400 2800 2000000"] [--source-mib N] [--cli PATH]
#                     [--results FOLDER]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
disk_dir=/var/tmp/morcelo-bench
use_tmpfs=1
tmpfs_pairs=10
disk_pairs=20
cpu=5
sizes="300 700 1400 2800 2000000"
source_mib=1024
cli=""
results="$root/bench/results"
pinned=0

usage() { sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) disk_dir=$2; shift 2 ;;
    --no-tmpfs) use_tmpfs=0; shift ;;
    --pairs) tmpfs_pairs=$2; shift 2 ;;
    --disk-pairs) disk_pairs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --source-mib) source_mib=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --pinned) pinned=1; shift ;;
    -h|--help) usage 0 ;;
    *) echo "unknown option: $1" >&2; usage ;;
  esac
done

require_tools() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v taskset >/dev/null || missing+=(util-linux)
  [ ${#missing[@]} -eq 0 ] && return
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing: ${missing[*]} (sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Everything, hyperfine and the commands it times included, runs on one CPU other than 0.
if [ "$pinned" -eq 0 ]; then
  require_tools
  if [ -z "$cli" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DMORCELO_TESTS=OFF \
      -DMORCELO_WINDOW=OFF >/dev/null
    cmake --build "$root/build-bench" --target morcelo-cli -j6 >/dev/null
    cli="$root/build-bench/cli/morcelo-cli"
  fi
  exec taskset -c "$cpu" "${BASH_SOURCE[0]}" --pinned --dir "$disk_dir" \
    $([ "$use_tmpfs" -eq 1 ] || echo --no-tmpfs) --pairs "$tmpfs_pairs" \
    --disk-pairs "$disk_pairs" --cpu "$cpu" --sizes "$sizes" --source-mib "$source_mib" \
    --cli "$cli" --results "$results"
fi

case "$disk_dir$cli" in *[[:space:]]*)
  echo "paths with blanks are not supported" >&2; exit 2 ;;
esac

work=$(mktemp -d)
tmpfs_dir=""
cleanup() {
  if [ -n "$tmpfs_dir" ]; then
    umount "$tmpfs_dir" && rmdir "$tmpfs_dir"
  fi
  rm -rf "$work" "$disk_dir"
}
trap cleanup EXIT

# Seconds of one run of a command (no shell in between); stdout to $output when set.
time_once() {
  local output=${output:-null}
  hyperfine -N --runs 1 --style none --output "$output" --export-csv "$work/t.csv" -- "$*" \
    >/dev/null
  awk -F, 'NR == 2 { print $2 }' "$work/t.csv"
}

# Peak resident memory in KiB of one run; stdout to $output when set.
peak_kib() {
  local output=${output:-/dev/null}
  /usr/bin/time -v -o "$work/mem.txt" "$@" >"$output"
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/mem.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Untimed before every run: the device holds everything written so far and the inputs are in the
# page cache (it is dropped quietly under memory pressure).
settle() {
  sync
  cat "$@" >/dev/null
}

fresh() {
  rm -rf "$1"
  mkdir "$1"
}

# One case: $1 medium folder, $2 split|join, $3 piece size in KB, $4 pairs.
run_case() {
  local base=$1 operation=$2 kb=$3 pairs=$4
  local in="$base/in" pieces="$base/pieces" run="$base/run"
  local -a ours=() ref=() refsync=() ratio=() ratiosync=()
  local ours_kib ref_kib i t_ours t_ref t_sync
  local source="$in/source.bin"
  local -a piece_files=()
  if [ "$operation" = join ]; then
    piece_files=("$pieces"/source.[0-9][0-9][0-9])
  fi
  for ((i = 0; i <= pairs; i++)); do
    # ours
    if [ "$operation" = split ]; then
      fresh "$run"
      ln "$source" "$run/source.bin"
      settle "$source"
      set -- "$cli" decouper --quiet --taille "$kb" "$run/source.bin"
    else
      fresh "$run"
      ln "${piece_files[@]}" "$run/"
      settle "${piece_files[@]}"
      set -- "$cli" joindre --quiet "$run/source.001"
    fi
    if [ "$i" -eq 0 ]; then
      ours_kib=$(peak_kib "$@")
      if [ "$operation" = join ]; then
        cmp -s "$source" "$run/source_Copie.bin" || { echo "join output differs" >&2; exit 1; }
      fi
    else
      t_ours=$(time_once "$@")
    fi
    # reference, then the sync of what it wrote
    fresh "$run"
    if [ "$operation" = split ]; then
      settle "$source"
      set -- split -b "${kb}k" -d -a 3 --numeric-suffixes=1 "$source" "$run/source."
      if [ "$i" -eq 0 ]; then
        ref_kib=$(peak_kib "$@")
      else
        t_ref=$(time_once "$@")
      fi
    else
      settle "${piece_files[@]}"
      set -- cat "${piece_files[@]}"
      if [ "$i" -eq 0 ]; then
        ref_kib=$(output="$run/joined.bin" peak_kib "$@")
      else
        t_ref=$(output="$run/joined.bin" time_once "$@")
      fi
    fi
    t_sync=$(time_once sync "$run" "$run"/*)
    if [ "$i" -gt 0 ]; then
      ours+=("$t_ours")
      ref+=("$t_ref")
      refsync+=("$(awk -v a="$t_ref" -v b="$t_sync" 'BEGIN { print a + b }')")
      ratio+=("$(awk -v a="$t_ours" -v b="$t_ref" 'BEGIN { print a / b }')")
      ratiosync+=("$(awk -v a="$t_ours" -v b="${refsync[-1]}" 'BEGIN { print a / b }')")
    fi
  done
  rm -rf "$run"
  printf '%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n' "$medium" "$operation" "$kb" \
    "$(stat -c %s "$source")" "$(( ($(stat -c %s "$source") + kb * 1024 - 1) / (kb * 1024) ))" "$pairs" \
    "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${ref[@]}" | median)" \
    "$(printf '%s\n' "${refsync[@]}" | median)" "$(printf '%s\n' "${ratio[@]}" | median)" \
    "$(printf '%s\n' "${ratiosync[@]}" | median)" "$ours_kib" "$ref_kib" >>"$csv"
  tail -n 1 "$csv" >&2
}

# All sizes on one medium: $1 folder, $2 pairs.
run_medium() {
  local base=$1 pairs=$2 kb bytes full="$1/full.bin"
  mkdir -p "$base"
  cp "$work/full.bin" "$full"
  for kb in $sizes; do
    # At most 999 pieces: small piece sizes get the largest source that fits.
    bytes=$((source_mib << 20))
    if [ $((999 * kb * 1024)) -lt "$bytes" ]; then
      bytes=$((999 * kb * 1024))
    fi
    fresh "$base/in"
    head -c "$bytes" "$full" >"$base/in/source.bin"
    run_case "$base" split "$kb" "$pairs"
    fresh "$base/pieces"
    ln "$base/in/source.bin" "$base/pieces/source.bin"
    "$cli" decouper --quiet --taille "$kb" "$base/pieces/source.bin"
    rm "$base/pieces/source.bin"
    run_case "$base" join "$kb" "$pairs"
    rm -rf "$base/in" "$base/pieces"
  done
  rm -f "$full"
}

mkdir -p "$results"
csv="$results/results.csv"
echo "medium,operation,size_kb,source_bytes,pieces,pairs,ours_s,reference_s,reference_sync_s,ratio,ratio_sync,ours_peak_kib,reference_peak_kib" >"$csv"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
head -c "$((source_mib << 20))" /dev/urandom >"$work/full.bin"

if [ "$use_tmpfs" -eq 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    tmpfs_dir=$(mktemp -d /tmp/morcelo-bench-tmpfs.XXXXXX)
    mount -t tmpfs -o size=$((source_mib * 5))m morcelo-bench "$tmpfs_dir"
    medium=tmpfs run_medium "$tmpfs_dir/b" "$tmpfs_pairs"
  else
    echo "not root: no tmpfs run" >&2
  fi
fi
medium=disk-$(df --output=fstype "$(dirname "$disk_dir")" | tail -n 1) run_medium "$disk_dir" "$disk_pairs"

# The table of medians, and the targets beside them.
{
  echo "Morcelo benchmark, $started, $(nproc --all) CPUs, pinned to CPU $cpu, $(uname -r)"
  echo "source: ${source_mib} MiB of random bytes, or 999 pieces' worth when smaller"
  awk -F, 'NR == 1 { next } {
    tmpfs = ($1 == "tmpfs")
    if (tmpfs) { target = ($2 == "split") ? 0.9 : 1.0; r = $10 } else { target = 0.9; r = $11 }
    mem = ($12 < 16384) ? "ok" : "MISSED"
    printf "%-10s %-6s %8s KB %4s pcs %2s pairs  ours %7.3f s  ref %7.3f s  ref+sync %7.3f s" \
           "  ours/ref %5.3f  ours/(ref+sync) %5.3f  target %.1f %s  peak %6d / %6d KiB %s\n",
      $1, $2, $3, $5, $6, $7, $8, $9, $10, $11, target, (r <= target) ? "ok" : "MISSED", $12,
      $13, mem
  }' "$csv"
} | tee "$results/results.txt"

# The chart: one group of bars per case; the reference is 1.0.
awk -F, 'NR > 1 {
  key = $2 " " $3 " KB"
  if (!(key in seen)) { seen[key] = ++n; label[n] = key }
  if ($1 == "tmpfs") tmpfs[key] = $10; else { disk[key] = $11; bare[key] = $10 }
} END {
  for (i = 1; i <= n; i++) {
    k = label[i]
    printf "\"%s\" %s %s %s\n", k, (k in tmpfs) ? tmpfs[k] : "NaN", (k in disk) ? disk[k] : "NaN",
           (k in bare) ? bare[k] : "NaN"
  }
}' "$csv" >"$work/chart.dat"
gnuplot <<EOF
set terminal pngcairo size 1000,480 font ",10"
set output "$results/ratios.png"
set title "morcelo-cli time / reference time, median of pair ratios ($started); lower is faster"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set xtics rotate by -30
set yrange [0:*]
set grid ytics
set key outside bottom center horizontal
set arrow from graph 0, first 1 to graph 1, first 1 nohead dt 2 lw 1.5
set arrow from graph 0, first 0.9 to graph 1, first 0.9 nohead dt 3 lw 1.5 lc rgb "dark-red"
plot "$work/chart.dat" using 2:xtic(1) title "tmpfs: vs split / cat", \
     "" using 3 title "disk: vs reference + sync", \
     "" using 4 title "disk: vs reference alone (no sync)"
EOF
echo "wrote $csv, $results/results.txt and $results/ratios.png" >&2
