#!/usr/bin/env bash
# The real morcelo, on a display of its own, ended as a session ends: a split started with the
# mouse, then SIGTERM or SIGHUP. The split stops, every earlier file stays as it was, no hidden
# file is left, and the program ends with 128 and the signal's number. Without a command running
# it ends the same way. Needs Xvfb and xdotool; exits 77 (skipped) without them.
set -euo pipefail
morcelo=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
display_pid=""
cleanup() {
  [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ ! -s "$work/window.log" ] || tail -n 30 "$work/window.log"
  exit 1
}

Xvfb -displayfd 8 -screen 0 800x600x24 -nolisten tcp 8>"$work/display" 2>"$work/xvfb.log" &
display_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no display"
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
# In the sanitized build: what the desktop's libraries keep until the end is not ours to free.
printf 'leak:libdbus-1.so\nleak:libfontconfig.so\n' >"$work/leaks.supp"
export LSAN_OPTIONS="suppressions=$work/leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Starts morcelo on $1 and waits for its window; sets pid and window.
start() {
  "$morcelo" "$1" >>"$work/window.log" 2>&1 &
  pid=$!
  # Once it is mapped, the window gets the events sent to its place on the screen.
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Morcelo !!$' | head -1)
  [ -n "$window" ] || fail "the window did not show"
}

# Whether the window's command is writing in the folder: a hidden temporary there, or a file
# without a name there that the program holds open (Linux shows it as "<folder>/#<inode>").
writing_in() {
  compgen -G "$1/.morcelo-*.tmp" >/dev/null && return 0
  local fd
  for fd in /proc/"$pid"/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in
      "$1"/\#*) return 0 ;;
    esac
  done
  return 1
}

# Sends the signal and checks the exit status.
end_with() {
  local signal=$1 number=$2 status=0
  kill "-$signal" "$pid"
  timeout 10 tail --pid="$pid" -f /dev/null || fail "still running 10 s after SIG$signal"
  wait "$pid" || status=$?
  [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: exit status $status"
}

for case in TERM:15 HUP:1; do
  signal=${case%:*} number=${case#*:}
  folder="$work/$signal"
  mkdir "$folder"
  truncate -s 4G "$folder/big.bin"  # takes no room: the split runs for seconds
  printf 'bin  002earlier piece one' >"$folder/big.001"
  printf 'earlier piece two' >"$folder/big.002"
  start "$folder/big.bin"
  # Pieces of 8192 KB (the size box, at 192,216 161x21 pixels), then Decouper (216,16 175x33).
  xdotool mousemove --window "$window" 272 226 click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 8192
  xdotool mousemove --window "$window" 303 32 click 1
  for _ in $(seq 400); do
    writing_in "$folder" && break
    sleep 0.05
  done
  writing_in "$folder" || fail "the split never started writing"
  end_with "$signal" "$number"
  left=$(cd "$folder" && ls -A | tr '\n' ' ')
  [ "$left" = "big.001 big.002 big.bin " ] || fail "SIG$signal left: $left"
  [ "$(cat "$folder/big.001")" = "bin  002earlier piece one" ] || fail "big.001 changed"
  [ "$(cat "$folder/big.002")" = "earlier piece two" ] || fail "big.002 changed"
done

start "$work"
end_with TERM 15
echo "PASS"
