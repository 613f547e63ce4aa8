#!/usr/bin/env bash
# morcelo-cli.exe killed from outside Windows, as when its Wine process gets SIGKILL: no handler
# of the program runs, but the system still closes its handles, so that the hidden lock file it
# opened with delete-on-close goes, and so do its temporaries, which carry a delete disposition
# until they are put in place; the next command in the folder runs.
# Usage: windows_kill_test.sh WINE EXE
set -euo pipefail
wine=$1
exe=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# 2 GiB that take no room: the split copies for seconds, long enough to be killed in the middle.
truncate -s 2G grand.bin
head -c 3000 /dev/urandom >petit.bin

"$wine" "$exe" decouper -t 100000 grand.bin </dev/null >/dev/null 2>&1 &
command=$!
# Killed once a temporary holds data: in the middle of the split, not in the microseconds
# between a temporary's creation and its delete disposition.
for _ in $(seq 400); do
  if find . -maxdepth 1 -name '.morcelo-*.tmp' -size +0 | grep -q .; then break; fi
  sleep 0.05
done
status=0
if [ ! -e .morcelo-lock ]; then
  echo "the split did not hold its folder while writing" >&2
  status=1
fi
kill -KILL "$command"
wait "$command" || true
# Wine's server closes a killed process's handles a moment after the process is gone.
for _ in $(seq 100); do
  if ! ls -A | grep -q '^\.morcelo-'; then break; fi
  sleep 0.05
done
if [ -e .morcelo-lock ]; then
  echo "the lock file outlived the killed command" >&2
  status=1
fi
# Its temporaries carry a delete disposition until they are put in place: they went with it.
hidden=$(ls -A | grep '^\.morcelo-' | tr '\n' ' ' || true)
if [ -n "$hidden" ]; then
  echo "hidden files left by the killed command: $hidden" >&2
  status=1
fi
if ! "$wine" "$exe" decouper -t 1 petit.bin </dev/null >/dev/null 2>&1; then
  echo "the next command in the folder failed" >&2
  status=1
fi
left=$(ls -A | tr '\n' ' ')
if [ "$left" != "grand.bin petit.001 petit.002 petit.003 petit.bin " ]; then
  echo "files left: $left" >&2
  status=1
fi
exit $status
