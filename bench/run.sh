#!/usr/bin/env bash
# Whole-process benchmark of morcelo-cli against the system's own tools and against the physical
# limit, side by side in one run:
#   decouper  against  split -b SIZEk -d -a 3 --numeric-suffixes=1
#                      and copy-limit split (bench/copy_limit.cpp: one copy_file_range per piece),
#                      on the first CPU of --cpu ("split") and on all of them ("split-workers":
#                      the pieces are copied by one worker per CPU)
#   joindre   against  cat of GNU split's pieces of the same source into one file
#                      and copy-limit join of those pieces
# and, on tmpfs, the same with checksums, on all the CPUs of --cpu (the hashing has threads):
#   decouper --controle         against split and copy-limit split, as decouper
#   joindre of a set with list  against cat and copy-limit join, as joindre
#   verifier of a set with list against sha256sum of the same pieces (one process, one thread)
#                               and copy-limit read (each piece read once, nothing else)
#   joindre of a set made with --reparation 5, five of its pieces lost ("join-heal": rebuilt
#                               into the copy)  against joindre of the whole set beside the same
#                               recovery files, and (as "limit") joindre of the whole set alone
# and, on tmpfs, with recovery files, on all the CPUs of --cpu (par2 with -t4: give it four):
#   decouper --reparation N     against split then par2 create -s<piece 1's length> -cN -t4 of
#                               the same pieces (bench/split_then_par2.sh), N = 38 or the pieces
#   reparer of a set of Morcelo's with its N volumes and 37 pieces lost (N - 1 when fewer, spread
#                               over the set)  against par2 repair -t4 of the same set
# (GNU split's pieces, not Morcelo's: piece 1's 8-byte header would shift every later byte off
# the page boundaries, and the kernel copies misplaced bytes 1.6 times slower). For the joins,
# GNU's pieces 2 and on, byte for byte Morcelo's, are hard links of the pieces ours joins, so that
# both read the same pages.
# At several piece sizes, warm cache, on a disk folder and (as root) on a tmpfs it mounts itself.
# morcelo-cli flushes its files to the device before it reports success, so each reference run is
# followed by a timed `sync` of the files it wrote; both the bare and the synced times are
# reported. Runs alternate ours / reference / limit, one warm-up round first (it also records
# peak memory with /usr/bin/time -v and checks the outputs), and every ratio is the median of the
# ratios of the runs of one round.
#
# Usage: bench/run.sh [--dir DISK_FOLDER] [--no-tmpfs] [--no-disk] [--pairs N] [--disk-pairs N]
#                     [--cpu LIST] [--sizes "300 700 1400 2800 2000000"]
#                     [--only split|join|checksums|plain|recovery|join-heal] [--source-mib N]
#                     [--cli PATH]
#                     [--results FOLDER] [--quick] [--merge CSV...]
#   --cpu: a taskset list, 5-12 by default; the rows without checksums but split-workers run on
#          its first CPU.
#   --quick: tmpfs only, 1400 KB pieces, 6 rounds (about two minutes), for trying a change.
#   --merge: no measuring; the tables and the chart of the results.csv files of earlier runs,
#            where a row of a later file replaces the same case of an earlier one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
disk_dir=/var/tmp/morcelo-bench
use_tmpfs=1
tmpfs_pairs=10
disk_pairs=20
cpu=5-12
sizes="300 700 1400 2800 2000000"
source_mib=1024
cli=""
results="$root/bench/results"
pinned=0
use_disk=1
only=""
merged=()

usage() { sed -n '2,41p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) disk_dir=$2; shift 2 ;;
    --no-tmpfs) use_tmpfs=0; shift ;;
    --no-disk) use_disk=0; shift ;;
    --only) only=$2; shift 2 ;;
    --quick) use_disk=0; sizes=1400; tmpfs_pairs=6; shift ;;
    --pairs) tmpfs_pairs=$2; shift 2 ;;
    --disk-pairs) disk_pairs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --source-mib) source_mib=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --pinned) pinned=1; shift ;;
    --merge) shift; while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do merged+=("$1"); shift; done ;;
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

# Earlier runs' rows, each case once (the last file's), in the order of the first file.
merge_results() {
  awk -F, 'FNR == 1 { if (NR == 1) print; next }
    { key = $1 "," $2 "," $3; if (!(key in row)) order[++n] = key; row[key] = $0 }
    END { for (i = 1; i <= n; i++) print row[order[i]] }' "${merged[@]}"
}

# Everything, hyperfine and the commands it times included, runs on the CPUs of --cpu (not CPU 0,
# which takes the machine's interrupts); each row without checksums on the first of them.
if [ "$pinned" -eq 0 ] && [ ${#merged[@]} -eq 0 ]; then
  require_tools
  if [ -z "$cli" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DMORCELO_TESTS=OFF \
      -DMORCELO_WINDOW=OFF >/dev/null
    cmake --build "$root/build-bench" --target morcelo-cli -j6 >/dev/null
    cli="$root/build-bench/cli/morcelo-cli"
  fi
  mkdir -p "$root/build-bench"
  c++ -O2 -std=c++20 -Wall -Wextra -o "$root/build-bench/copy-limit" "$root/bench/copy_limit.cpp"
  exec taskset -c "$cpu" "${BASH_SOURCE[0]}" --pinned --dir "$disk_dir" \
    $([ "$use_tmpfs" -eq 1 ] || echo --no-tmpfs) $([ "$use_disk" -eq 1 ] || echo --no-disk) \
    $([ -z "$only" ] || echo --only "$only") --pairs "$tmpfs_pairs" \
    --disk-pairs "$disk_pairs" --cpu "$cpu" --sizes "$sizes" --source-mib "$source_mib" \
    --cli "$cli" --results "$results"
fi
limit=$root/build-bench/copy-limit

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

# Seconds of one run of a command (no shell in between); stdout to $output when set; on the CPUs
# of $PIN (a taskset command) when set.
time_once() {
  local output=${output:-null}
  local -a pin=()
  read -r -a pin <<<"${PIN:-}"
  "${pin[@]}" hyperfine -N --runs 1 --style none --output "$output" --export-csv "$work/t.csv" \
    -- "$*" >/dev/null
  awk -F, 'NR == 2 { print $2 }' "$work/t.csv"
}

# Peak resident memory in KiB of one run; stdout to $output when set.
peak_kib() {
  local output=${output:-/dev/null}
  local -a pin=()
  read -r -a pin <<<"${PIN:-}"
  "${pin[@]}" /usr/bin/time -v -o "$work/mem.txt" "$@" >"$output"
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

ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
sum_of() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

# The operations --only names: a comma list of split, join, split-list, join-list, verify,
# join-heal, split-repair, repair, or "checksums" (split-list, join-list, verify), "plain" (split,
# split-workers, join) and "recovery" (split-repair, repair).
wants() {
  local list=",${only:-split,split-workers,join,split-list,join-list,verify,join-heal,split-repair,repair},"
  list=${list//,checksums,/,split-list,join-list,verify,}
  list=${list//,recovery,/,split-repair,repair,}
  list=${list//,plain,/,split,split-workers,join,}
  [[ $list == *",$1,"* ]]
}

# The command of one run of a case, in the array `command`: $1 ours|ref|limit, $2 operation,
# $3 piece size in KB; $run is the fresh folder it writes in.
case_command() {
  local who=$1 operation=$2 kb=$3
  case "$who/$operation" in
    ours/split | ours/split-workers)
      command=("$cli" decouper --quiet --taille "$kb" "$run/source.bin") ;;
    ours/split-list) command=("$cli" decouper --quiet --controle --taille "$kb" "$run/source.bin") ;;
    ours/join | ours/join-list) command=("$cli" joindre --quiet "$run/source.001") ;;
    ours/verify) command=("$cli" verifier --quiet "$run/source.001") ;;
    */join-heal) command=("$cli" joindre --quiet "$run/source.001") ;;
    ours/split-repair)
      command=("$cli" decouper --quiet --reparation "$volumes" --taille "$kb" "$run/source.bin") ;;
    ours/repair) command=("$cli" reparer --quiet "$run/source.001") ;;
    ref/split-repair) command=("$root/bench/split_then_par2.sh" "$source" "$kb" "$volumes" "$run") ;;
    ref/repair) command=(par2 repair -q -q -t4 "$run/source.par2") ;;
    limit/split-repair) command=("$limit" split "$source" "$((kb * 1024))" "$run/source.") ;;
    limit/repair) command=("$limit" read "${piece_files[@]}") ;;
    ref/split | ref/split-workers | ref/split-list)
      command=(split -b "${kb}k" -d -a 3 --numeric-suffixes=1 "$source" "$run/source.") ;;
    ref/join | ref/join-list) command=(cat "${gnu_files[@]}") ;;
    ref/verify) command=(sha256sum "${piece_files[@]}") ;;
    limit/split | limit/split-workers | limit/split-list) command=("$limit" split "$source" "$((kb * 1024))" "$run/source.") ;;
    limit/join | limit/join-list) command=("$limit" join "$run/joined.bin" "${gnu_files[@]}") ;;
    limit/verify) command=("$limit" read "${piece_files[@]}") ;;
  esac
}

# Untimed before a run: its fresh folder, with links to the inputs ours reads there, the inputs in
# the page cache and the device holding everything written so far.
prepare_run() {
  local who=$1 operation=$2
  fresh "$run"
  if [ "$operation" = join-heal ]; then
    # Ours without the lost pieces, the reference with all of them, both beside the recovery
    # files; the limit with all of them and no recovery files.
    case "$who" in
      ours) ln "${kept_files[@]}" "${recovery_files[@]}" "$run/" ;;
      ref) ln "${piece_files[@]}" "${recovery_files[@]}" "$run/" ;;
      limit) ln "${piece_files[@]}" "$run/" ;;
    esac
  elif [ "$who" = ours ]; then
    case "$operation" in
      split | split-workers | split-list | split-repair) ln "$source" "$run/source.bin" ;;
      *) ln "${piece_files[@]}" "${list_file[@]}" "$run/" ;;
    esac
  elif [ "$who" = ref ] && [ "$operation" = repair ]; then
    ln "${piece_files[@]}" "$run/"
  fi
  case "$who/$operation" in
    */split | */split-workers | */split-list | */split-repair) settle "$source" ;;
    */join-heal) settle "${piece_files[@]}" "${recovery_files[@]}" ;;
    ours/* | */verify | */repair) settle "${piece_files[@]}" "${list_file[@]}" ;;
    *) settle "${gnu_files[@]}" ;;
  esac
}

# What the warm-up round checks of a run's output.
check_output() {
  local who=$1 operation=$2
  case "$who/$operation" in
    ours/join | ours/join-list | */join-heal)
      cmp -s "$source" "$run/source_Copie.bin" || { echo "join output differs" >&2; exit 1; } ;;
    ours/split-list)
      (cd "$run" && sha256sum --quiet --strict -c source.000) ||
        { echo "the list does not check" >&2; exit 1; } ;;
    ours/split-repair)
      par2 verify -q -q "$run/source.par2" || { echo "par2 does not verify the set" >&2; exit 1; } ;;
    ours/repair | ref/repair)
      local name
      for name in "${lost[@]}"; do
        cmp -s "$run/$name" "$base/pieces-repair/$name" ||
          { echo "$who did not rebuild $name" >&2; exit 1; }
      done ;;
    limit/split | limit/split-workers | limit/split-list | limit/split-repair)
      cmp -s "$run/source.001" "$gnu/source.001" || { echo "limit's pieces differ" >&2; exit 1; } ;;
    limit/join | limit/join-list)
      cmp -s "$source" "$run/joined.bin" || { echo "limit's join differs" >&2; exit 1; } ;;
  esac
}

# For a join: the reference reads GNU's pieces 2 and on from the very files ours reads, their
# bytes being the same (only piece 1 differs, by its header). Two copies of the same bytes on a
# tmpfs were measured up to 8 % apart to read, by where their pages happen to lie, which a
# reference reading other pages than ours puts into every ratio of the row.
share_pages() {
  local shared="$base/gnu-shared" k name
  fresh "$shared"
  ln "${gnu_files[0]}" "$shared/"
  for ((k = 1; k < ${#gnu_files[@]}; k++)); do
    name=${gnu_files[k]##*/}
    cmp -s "${gnu_files[k]}" "$pieces/$name" || { echo "$name is not GNU's" >&2; exit 1; }
    ln "$pieces/$name" "$shared/$name"
  done
  gnu_files=("$shared"/source.[0-9][0-9][0-9])
}

# One case: $1 medium folder, $2 operation, $3 piece size in KB, $4 rounds. The rows without
# checksums run on the first CPU of the list, as before there were rows with them.
run_case() {
  local base=$1 operation=$2 kb=$3 pairs=$4
  local in="$base/in" gnu="$base/gnu" run="$base/run"
  local -a ours=() ref=() refsync=() lim=() limsync=() ratio=() ratiosync=() ratiolim=()
  local -a ratiolimsync=() reflim=() command=() pin=()
  local ours_kib ref_kib lim_kib i who t t_ours t_ref t_sync t_lim t_limsync kib output written
  local source="$in/source.bin" pieces="$base/pieces"
  local -a piece_files=() gnu_files=() list_file=() kept_files=() recovery_files=()
  case "$operation" in
    split | join) pin=(taskset -c "${cpu%%[,-]*}") ;;
  esac
  case "$operation" in
    join-list | verify) pieces="$base/pieces-list" list_file=("$pieces/source.000") ;;
    join-heal) pieces="$base/pieces-heal" recovery_files=("$base/pieces-heal"/source*.par2) ;;
  esac
  if [ "$operation" = repair ]; then
    piece_files=("$base/repair-set"/*)  # the set as it was left: pieces lost, recovery files
  elif [ "${operation#split}" = "$operation" ]; then
    local file
    for file in "$pieces"/source.[0-9][0-9][0-9]; do
      [ "${file##*.}" = 000 ] || piece_files+=("$file")  # the list is no piece
    done
    gnu_files=("$gnu"/source.[0-9][0-9][0-9])
  fi
  if [ "$operation" = join ] || [ "$operation" = join-list ]; then
    share_pages
  fi
  if [ "$operation" = join-heal ]; then
    # Five pieces lost, spread over the set: at a sixth of it, two sixths, ...
    local n=${#piece_files[@]} k lost=","
    for k in 1 2 3 4 5; do
      lost+="$((n * k / 6)),"
    done
    for ((k = 1; k <= n; k++)); do
      [[ $lost == *",$k,"* ]] || kept_files+=("${piece_files[k - 1]}")
    done
  fi
  for ((i = 0; i <= pairs; i++)); do
    for who in ours ref limit; do
      prepare_run "$who" "$operation"
      case_command "$who" "$operation" "$kb"
      output=null
      if [ "$who/${operation%-list}" = ref/join ]; then
        output="$run/joined.bin"
      fi
      if [ "$i" -eq 0 ]; then
        kib=$(PIN="${pin[*]}" output=$([ "$output" = null ] && echo /dev/null || echo "$output") \
          peak_kib "${command[@]}")
        check_output "$who" "$operation"
        case $who in ours) ours_kib=$kib ;; ref) ref_kib=$kib ;; limit) lim_kib=$kib ;; esac
      else
        t=$(PIN="${pin[*]}" output=$output time_once "${command[@]}")
        case $who in ours) t_ours=$t ;; ref) t_ref=$t ;; limit) t_lim=$t ;; esac
      fi
      # The sync of what the reference or the limit wrote: ours flushes its own files. The folder
      # alone when they wrote nothing (a read, a check), where sync would fail on "$run/*".
      written=$(find "$run" -mindepth 1 -maxdepth 1)
      case $who in
        ref) t_sync=$(output=null time_once sync "$run" $written) ;;
        limit) t_limsync=$(output=null time_once sync "$run" $written) ;;
      esac
    done
    if [ "$i" -gt 0 ]; then
      ours+=("$t_ours")
      ref+=("$t_ref")
      refsync+=("$(sum_of "$t_ref" "$t_sync")")
      lim+=("$t_lim")
      limsync+=("$(sum_of "$t_lim" "$t_limsync")")
      ratio+=("$(ratio_of "$t_ours" "$t_ref")")
      ratiosync+=("$(ratio_of "$t_ours" "${refsync[-1]}")")
      ratiolim+=("$(ratio_of "$t_ours" "$t_lim")")
      ratiolimsync+=("$(ratio_of "$t_ours" "${limsync[-1]}")")
      reflim+=("$(ratio_of "$t_ref" "$t_lim")")
    fi
  done
  rm -rf "$run" "$base/gnu-shared"
  local bytes
  bytes=$(stat -c %s "$source")
  med() { printf '%s\n' "$@" | median; }
  echo "$medium,$operation,$kb,$bytes,$(( (bytes + kb * 1024 - 1) / (kb * 1024) )),$pairs,$(med "${ours[@]}"),$(med "${ref[@]}"),$(med "${refsync[@]}"),$(med "${lim[@]}"),$(med "${limsync[@]}"),$(med "${ratio[@]}"),$(med "${ratiosync[@]}"),$(med "${ratiolim[@]}"),$(med "${ratiolimsync[@]}"),$(med "${reflim[@]}"),$ours_kib,$ref_kib,$lim_kib" >>"$csv"
  tail -n 1 "$csv" >&2
}

# The set the repair rows start from, made once by size: the whole set with its $volumes volumes in
# $base/pieces-repair, and in $base/repair-set links of all but the pieces named in `lost`, spread
# over the set (piece 1 stays: reparer is given it).
make_repair_set() {
  local base=$1 kb=$2 pieces n step
  fresh "$base/pieces-repair"
  ln "$base/in/source.bin" "$base/pieces-repair/source.bin"
  "$cli" decouper --quiet --reparation "$volumes" --taille "$kb" "$base/pieces-repair/source.bin"
  rm "$base/pieces-repair/source.bin"
  pieces=$(find "$base/pieces-repair" -name 'source.[0-9][0-9][0-9]' | wc -l)
  lost=()
  local count=$((volumes - 1 < 37 ? volumes - 1 : 37))
  if [ "$count" -gt 0 ]; then
    step=$(((pieces - 1) / count))
    for ((n = 1 + step; ${#lost[@]} < count; n += step)); do
      lost+=("source.$(printf %03d "$n")")
    done
  fi
  fresh "$base/repair-set"
  ln "$base/pieces-repair"/* "$base/repair-set/"
  for n in "${lost[@]}"; do
    rm "$base/repair-set/$n"
  done
}

# All sizes on one medium: $1 folder, $2 pairs, $3 whether the rows with checksums and recovery
# files run there.
run_medium() {
  local base=$1 pairs=$2 checksums=$3 kb bytes full="$1/full.bin" operation volumes
  local -a lost=()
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
    fresh "$base/gnu"
    split -b "${kb}k" -d -a 3 --numeric-suffixes=1 "$base/in/source.bin" "$base/gnu/source."
    volumes=$(((bytes + kb * 1024 - 1) / (kb * 1024)))
    volumes=$((volumes < 38 ? volumes : 38))
    for operation in split split-workers join split-list join-list verify join-heal split-repair \
      repair; do
      wants "$operation" || continue
      # Five volumes need ten pieces at least, so that five lost ones are a few of the set.
      if [ "$operation" = join-heal ] && [ $((bytes / (kb * 1024))) -lt 10 ]; then
        continue
      fi
      case "$operation" in
        split | split-workers | join) ;;
        *) [ "$checksums" -eq 1 ] || continue ;;
      esac
      if [ "$operation" = repair ]; then
        make_repair_set "$base" "$kb"
        [ ${#lost[@]} -gt 0 ] || continue  # a set of one piece: nothing to lose but piece 1
      fi
      case "$operation" in
        join)
          if [ ! -d "$base/pieces" ]; then
            fresh "$base/pieces"
            ln "$base/in/source.bin" "$base/pieces/source.bin"
            "$cli" decouper --quiet --taille "$kb" "$base/pieces/source.bin"
            rm "$base/pieces/source.bin"
          fi ;;
        join-list | verify)
          if [ ! -d "$base/pieces-list" ]; then
            fresh "$base/pieces-list"
            ln "$base/in/source.bin" "$base/pieces-list/source.bin"
            "$cli" decouper --quiet --controle --taille "$kb" "$base/pieces-list/source.bin"
            rm "$base/pieces-list/source.bin"
          fi ;;
        join-heal)
          fresh "$base/pieces-heal"
          ln "$base/in/source.bin" "$base/pieces-heal/source.bin"
          "$cli" decouper --quiet --reparation 5 --taille "$kb" "$base/pieces-heal/source.bin"
          rm "$base/pieces-heal/source.bin" ;;
      esac
      run_case "$base" "$operation" "$kb" "$pairs"
      if [ "$operation" = join ] || [ "$operation" = join-heal ]; then
        rm -rf "$base/pieces" "$base/pieces-heal"  # room on the tmpfs for the next set
      fi
    done
    rm -rf "$base/in" "$base/pieces" "$base/pieces-list" "$base/gnu" "$base/pieces-repair" \
      "$base/repair-set"
  done
  rm -f "$full"
}

mkdir -p "$results"
csv="$results/results.csv"
if [ ${#merged[@]} -gt 0 ]; then
  merge_results >"$work/merged.csv"
  mv "$work/merged.csv" "$csv"
  started="runs merged"
else
  echo "medium,operation,size_kb,source_bytes,pieces,pairs,ours_s,reference_s,reference_sync_s,limit_s,limit_sync_s,ratio,ratio_sync,ratio_limit,ratio_limit_sync,reference_to_limit,ours_peak_kib,reference_peak_kib,limit_peak_kib" >"$csv"
  started=$(date -u '+%Y-%m-%d %H:%M UTC')
  head -c "$((source_mib << 20))" /dev/urandom >"$work/full.bin"

  if [ "$use_tmpfs" -eq 1 ]; then
    if [ "$(id -u)" -eq 0 ]; then
      tmpfs_dir=$(mktemp -d /tmp/morcelo-bench-tmpfs.XXXXXX)
      mount -t tmpfs -o size=$((source_mib * 7))m morcelo-bench "$tmpfs_dir"
      medium=tmpfs run_medium "$tmpfs_dir/b" "$tmpfs_pairs" 1
    else
      echo "not root: no tmpfs run" >&2
    fi
  fi
  if [ "$use_disk" -eq 1 ]; then
    medium=disk-$(df --output=fstype "$(dirname "$disk_dir")" | tail -n 1) \
      run_medium "$disk_dir" "$disk_pairs" 0
  fi
fi

# The table of medians, and the targets beside them.
{
  echo "Morcelo benchmark, $started, $(nproc --all) CPUs, on CPUs $cpu (rows without checksums" \
    "on CPU ${cpu%%[,-]*}), $(uname -r)"
  echo "source: ${source_mib} MiB of random bytes, or 999 pieces' worth when smaller"
  echo "ratios: median over rounds; ref = split / cat of split's pieces / sha256sum of the pieces;" \
    "limit = copy-limit"
  awk -F, 'NR == 1 { next }
  # " ok" or " MISSED" after a target on one ratio.
  function check(name, value, bound) {
    return sprintf("  %s %.3f <= %.2f %s", name, value, bound, (value <= bound) ? "ok" : "MISSED")
  }
  {
    targets = ""
    if ($1 == "tmpfs") {
      if ($2 == "split" || $2 == "join") targets = targets check("ours/ref", $12, 1.0)
      if ($2 == "split-workers") {
        targets = targets check("ours/ref", $12, ($3 <= 300) ? 0.5 : 0.4)
      }
      if ($2 == "split-list") targets = targets check("ours/ref", $12, 0.45)
      if ($2 == "join-list") targets = targets check("ours/ref", $12, 1.05)
      if ($2 == "verify") targets = targets check("ours/ref", $12, 0.1)
      if ($2 == "join-heal") targets = targets check("ours/ref", $12, 1.5)
      if ($2 == "split-repair") targets = targets check("ours/ref", $12, 0.15)
      if ($2 == "repair") targets = targets check("ours/ref", $12, 0.2)
    } else {
      targets = check("ours/(ref+sync)", $13, ($2 == "split-workers") ? 1.0 : 0.9)
    }
    targets = targets check("peak MiB", $17 / 1024, ($2 ~ /repair|join-heal/) ? 64 : 16)
    printf "%-10s %-10s %7s KB %3s pcs %2s rounds  ours %6.3f s  ref %6.3f s  ref+sync %6.3f s" \
           "  limit %6.3f s  limit+sync %6.3f s  ours/ref %5.3f  ours/(ref+sync) %5.3f" \
           "  ours/limit %5.3f  ours/(limit+sync) %5.3f  ref/limit %5.3f" \
           "  peak %5d / %5d / %5d KiB  targets:%s\n",
      $1, $2, $3, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, targets
  }' "$csv"
} | tee "$results/results.txt"

# The same medians as Markdown tables, one per medium, as the README shows them.
awk -F, 'BEGIN {
  name["split"] = "decouper, one CPU"; name["split-workers"] = "decouper"; name["join"] = "joindre"
  name["split-list"] = "decouper --controle"
  name["join-list"] = "joindre, with a list"; name["verify"] = "verifier, with a list"
  name["join-heal"] = "joindre, 5 pieces rebuilt"
  name["split-repair"] = "decouper --reparation"; name["repair"] = "reparer"
} NR == 1 { next } {
  medium = ($1 == "tmpfs") ? "tmpfs" : "disk"
  kb = $3
  if (kb >= 1000000) kb = sprintf("%d %03d %03d", kb / 1000000, (kb / 1000) % 1000, kb % 1000)
  else if (kb >= 1000) kb = sprintf("%d %03d", kb / 1000, kb % 1000)
  # In bold, the ratio that the target is about: the bare reference on tmpfs, with sync on a disk.
  form = (medium == "tmpfs") ? "**%.2f** | %.2f" : "%.2f | **%.2f**"
  rows[medium] = rows[medium] sprintf("| %s | %s | %d | %.3f | %.3f | %.3f | %.3f | %.3f | " form \
    " | %.2f | %.2f | %.2f | %.1f |\n", name[$2], kb, $5, $7, $8, $9, $10, $11, $12, $13, $14, $15,
    $16, $17 / 1024)
} END {
  head = "| command | piece KB | pieces | ours s | ref s | ref + sync s | limit s" \
         " | limit + sync s | ours / ref | ours / (ref + sync) | ours / limit" \
         " | ours / (limit + sync) | ref / limit | peak MiB |\n" \
         "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
  if ("tmpfs" in rows) printf "tmpfs:\n\n%s%s\n", head, rows["tmpfs"]
  if ("disk" in rows) printf "disk:\n\n%s%s", head, rows["disk"]
}' "$csv" >"$results/results.md"

# The chart: one group of bars per case; the reference is 1.0.
awk -F, 'NR > 1 {
  key = $2 " " $3 " KB"
  if (!(key in seen)) { seen[key] = ++n; label[n] = key }
  if ($1 == "tmpfs") { tmpfs[key] = $12; limit[key] = $14 } else { disk[key] = $13; bare[key] = $15 }
} END {
  for (i = 1; i <= n; i++) {
    k = label[i]
    printf "\"%s\" %s %s %s %s\n", k, (k in tmpfs) ? tmpfs[k] : "NaN",
           (k in limit) ? limit[k] : "NaN", (k in disk) ? disk[k] : "NaN",
           (k in bare) ? bare[k] : "NaN"
  }
}' "$csv" >"$work/chart.dat"
# Only the series this run measured.
series=()
grep -q '^tmpfs,' "$csv" && series+=('using 2:xtic(1) title "tmpfs: vs split / cat"'
                                       'using 3:xtic(1) title "tmpfs: vs the copy_file_range limit"')
grep -q '^disk' "$csv" && series+=('using 4:xtic(1) title "disk: vs reference + sync"'
                                   'using 5:xtic(1) title "disk: vs the limit + sync"')
plot="plot"
for one in "${series[@]}"; do
  plot+=" \"$work/chart.dat\" $one,"
done
gnuplot <<EOF
set terminal pngcairo size 1000,480 font ",10" noenhanced
set output "$results/ratios.png"
set title "morcelo-cli time / reference time, median of round ratios ($started); lower is faster"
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
${plot%,}
EOF
echo "wrote $csv, $results/results.txt, $results/results.md and $results/ratios.png" >&2
