#!/usr/bin/env bash
# morcelo-cli.exe on a console. Wine gives a program started on a terminal a console of its own
# and passes what it shows on to the terminal as UTF-8: the French letters must arrive whole, and
# the progress bar must show since the error stream is a console.
# Usage: windows_console_test.sh WINE EXE
set -euo pipefail
wine=$1
exe=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
head -c 300000 /dev/urandom >essai.bin

# script(1) provides the terminal; the escape sequences of Wine's console are dropped.
screen=$(script -qec "'$wine' '$exe' decouper -t 100 essai.bin" /dev/null </dev/null |
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')

status=0
if ! grep -qF 'Message ... — Découpage Terminé. Souriez ...' <<<"$screen"; then
  echo "the completion line did not arrive whole" >&2
  status=1
fi
if ! grep -qF '100 % [' <<<"$screen"; then
  echo "no progress bar on the console" >&2
  status=1
fi
if [ ! -f essai.003 ]; then
  echo "the pieces were not written" >&2
  status=1
fi
if [ $status -ne 0 ]; then
  printf 'What the terminal showed:\n%s\n' "$screen" >&2
fi

# Ctrl-C typed on the terminal reaches the program as a console control event: the split stops,
# removes its temporary files and ends with status 130. The sparse source reads fast but takes
# seconds to copy; the key is typed once the split writes its first piece, however long Wine
# takes to start it on a busy machine.
rm -f essai.*
truncate -s 2G grand.bin
stopped=0
(for _ in $(seq 400); do
   if ls -A | grep -q '^\.morcelo-.*\.tmp$'; then break; fi
   sleep 0.05
 done
 printf '\003'; sleep 1) |
  script -qec "'$wine' '$exe' decouper -t 100000 grand.bin" /dev/null >/dev/null || stopped=$?
left=$(ls -A)
if [ "$stopped" -ne 130 ] || [ "$left" != grand.bin ]; then
  echo "Ctrl-C: status $stopped (expected 130), files left: $left" >&2
  status=1
fi
exit $status
