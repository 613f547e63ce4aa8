#!/usr/bin/env bash
# Takes screenshot-windows-96.png and screenshot-windows-144.png, the native window morcelo.exe
# under Wine at 96 and 144 dpi, on a folder of sample files with one selected (given on its
# command line). Wine draws the window's frame itself, as Windows would. Needs the Debian
# packages of scripts/debian-packages-windows.txt, imagemagick (import) and xdotool; run it after
# the Windows build (scripts/test-windows.sh) when the window changes, then commit the PNGs.
# packaging/metainfo/take-windows-screenshots.sh [BUILD_WIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../../build-win}" && pwd)
for tool in Xvfb import xdotool; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
xvfb=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
wine=/usr/lib/wine/wine64
"$wine" wineboot --init </dev/null >/dev/null 2>&1
# Wine draws the frame and caption itself instead of leaving them to a window manager.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# The window opens on the folder of the file it is given: a folder of files a user would cut.
folder="$WINEPREFIX/drive_c/users/Camille/Documents"
mkdir -p "$folder"
cp "$build/main_window/win32/morcelo.exe" "$folder/"
head -c 9000000 /dev/urandom >"$folder/vacances-2026.zip"
head -c 300000 /dev/urandom >"$folder/rapport-annuel.pdf"
head -c 4000000 /dev/urandom >"$folder/sauvegarde.tar"
mkdir -p "$folder/Factures" "$folder/Photos"

for dpi in 96 144; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1
  wineserver -w
  "$wine" 'C:\users\Camille\Documents\morcelo.exe' \
    'C:\users\Camille\Documents\vacances-2026.zip' </dev/null >/dev/null 2>&1 &
  window=$(xdotool search --sync --name '^Morcelo !!$' | head -1)
  sleep 2
  import -window "$window" "$here/screenshot-windows-$dpi.png"
  echo "wrote $here/screenshot-windows-$dpi.png: $(file -b "$here/screenshot-windows-$dpi.png")"
  xdotool search --name '^Morcelo !!$' >/dev/null && "$wine" taskkill /im morcelo.exe \
    >/dev/null 2>&1 || true
  wineserver -w
done
