#!/usr/bin/env bash
# The renames of morcelo-cli.exe are made durable. Under Wine the flush of a file or a folder is
# Linux's fsync of it, which strace shows with the path it has at that moment: once the pieces
# (or the copy) are renamed, each must be flushed under its final name, and their folder too.
# Usage: windows_durability_test.sh WINE EXE
set -euo pipefail
wine=$1
exe=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
folder=$(pwd -P)

traced() {
  local trace=$1
  shift
  strace -f -qq -y -e trace=fsync,fdatasync -e signal=none -o "$trace" "$wine" "$exe" "$@" </dev/null >/dev/null
}

# The line numbers of the flushes of a path in a trace, one per line.
flushes_of() {
  grep -n -F "sync(" "$1" | grep -F "<$2>)" | cut -d: -f1 || true
}

status=0
# Every final name is flushed after the last flush of a temporary, and the folder after them.
check() {
  local trace=$1
  shift
  local written
  written=$(grep -n -E 'sync\([0-9]+<.*/\.morcelo-[0-9a-f]{16}\.tmp>\)' "$trace" | tail -1 |
    cut -d: -f1)
  if [ -z "$written" ]; then
    echo "$trace: no temporary was flushed" >&2
    status=1
    return
  fi
  local last=0
  for name in "$@"; do
    local at
    at=$(flushes_of "$trace" "$folder/$name" | tail -1)
    if [ -z "$at" ] || [ "$at" -lt "$written" ]; then
      echo "$trace: $name was not flushed under its name after its rename" >&2
      status=1
    elif [ "$at" -gt "$last" ]; then
      last=$at
    fi
  done
  local own
  own=$(flushes_of "$trace" "$folder" | tail -1)
  if [ -z "$own" ] || [ "$own" -lt "$last" ]; then
    echo "$trace: the folder was not flushed after the renames" >&2
    status=1
  fi
}

# A split over an earlier set (its pieces replaced, new ones added), then its join.
head -c 3000 /dev/urandom >a.bin
"$wine" "$exe" decouper -t 1 a.bin </dev/null >/dev/null
head -c 5000 /dev/urandom >a.bin
traced split.trace decouper -t 1 a.bin
check split.trace a.001 a.002 a.003 a.004 a.005
traced join.trace joindre a.001
check join.trace a_Copie.bin
if ! cmp -s a.bin a_Copie.bin; then
  echo "the copy is not the source" >&2
  status=1
fi
if [ $status -ne 0 ]; then
  cat split.trace join.trace >&2
fi
exit $status
