#!/usr/bin/env bash
# morcelo --help and --version answer on a machine with no display, as a terminal user or a
# packaging script calls them: the text on stdout, nothing on stderr, status 0, no window.
# help_without_display_test.sh MORCELO
set -uo pipefail
morcelo=$1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for words in "--help" "-h" "--version" "/tmp --help" "--version /tmp"; do
  # shellcheck disable=SC2086 # the words are split on purpose
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch" \
    timeout 20 "$morcelo" $words >"$scratch/out" 2>"$scratch/err"
  status=$?
  [ "$status" -eq 0 ] || fail "morcelo $words: status $status, $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "morcelo $words wrote on stderr: $(cat "$scratch/err")"
  case $words in
    *version*) grep -qxE 'morcelo [0-9]+\.[0-9]+\.[0-9]+' "$scratch/out" ||
      fail "morcelo $words: $(cat "$scratch/out")" ;;
    *) head -1 "$scratch/out" | grep -qx 'Usage : morcelo \[FICHIER | DOSSIER\]' ||
      fail "morcelo $words: $(head -3 "$scratch/out")"
      grep -q '^Codes de sortie :$' "$scratch/out" || fail "morcelo $words: no exit statuses" ;;
  esac
done

# A file named --help after "--" is a file to open, not a request for help: without a display
# the window cannot open, and the program does not pretend it did.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch" \
  timeout 20 "$morcelo" -- --help >"$scratch/out" 2>"$scratch/err"
status=$?
[ "$status" -ne 0 ] || fail "morcelo -- --help opened no window and still ended with 0"
[ ! -s "$scratch/out" ] || fail "morcelo -- --help printed: $(cat "$scratch/out")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
