#!/usr/bin/env bash
# Ctrl-C (SIGINT, which Wine gives the program as CTRL_C_EVENT) while the join waits for its copy
# to reach a slow disk: the program skips the rest of the flush, removes its temporaries and ends
# within a second, leaving the disk as it found it. The disk is a FUSE one served by this machine
# (MORCELO_SLOW_DISK_SERVER, which scripts/test-windows.sh builds; skipped without it or without
# FUSE) whose every flush takes 700 ms, given to Wine as a drive of the prefix; Wine's
# FlushFileBuffers is an fsync there.
# Usage: windows_stop_in_flush_test.sh WINE EXE
set -euo pipefail
wine=$1
exe=$2
server=${MORCELO_SLOW_DISK_SERVER:-}
skip=77
if [ -z "$server" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "no slow disk server here (scripts/test-windows.sh builds one where FUSE works)"
  exit $skip
fi
folder=$(mktemp -d)
drive=
served=
finish() {
  [ -n "$drive" ] && rm -f "$WINEPREFIX/dosdevices/$drive"
  if [ -n "$served" ]; then
    kill -TERM "$served" 2>/dev/null || true
    wait "$served" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap finish EXIT
cd "$folder"

"$server" 700 >server.out 2>server.err &
served=$!
for _ in $(seq 200); do [ -s server.out ] && break; sleep 0.01; done
disk=$(head -n 1 server.out)
if [ -z "$disk" ] || ! mountpoint -q "$disk"; then
  echo "the slow disk could not be mounted here: $(cat server.err)"
  exit $skip
fi
for letter in m n o p q r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$letter:" ]; then
    drive="$letter:"
    ln -s "$disk" "$WINEPREFIX/dosdevices/$drive"
    break
  fi
done
[ -n "$drive" ] || { echo "no free drive letter in the prefix" >&2; exit 1; }

# 256 MiB in six pieces, cut here on the ordinary disk; the copy goes to the slow one.
truncate -s 256M grand.bin
"$wine" "$exe" decouper -t 50000 grand.bin </dev/null >/dev/null 2>&1
pieces=$(ls | grep -c '^grand\.00[1-6]$' || true)
[ "$pieces" -eq 6 ] || { echo "the split made $pieces pieces" >&2; exit 1; }

"$wine" "$exe" joindre --dossier "${drive^^}\\" grand.001 </dev/null >join.out 2>join.err &
command=$!
for _ in $(seq 6000); do
  if grep -q flushing server.out; then break; fi
  sleep 0.005
done
status=0
if ! grep -q flushing server.out; then
  echo "the join never flushed its copy" >&2
  status=1
fi
# Well inside the flush, past the watch's first look.
sleep 0.1
stopped=$(date +%s%N)
kill -INT "$command"
ended=0
wait "$command" || ended=$?
took=$((($(date +%s%N) - stopped) / 1000000))
echo "ended ${took} ms after the stop, status $ended"
if [ "$ended" -ne 130 ]; then
  echo "status $ended, not 130: $(cat join.err)" >&2
  status=1
fi
if [ "$took" -gt 1000 ]; then
  echo "the process outlived the stop by ${took} ms" >&2
  status=1
fi
left=$(ls -A "$disk" | tr '\n' ' ')
if [ -n "$left" ]; then
  echo "files left on the slow disk: $left" >&2
  status=1
fi
exit $status
