#!/usr/bin/env bash
# Takes screenshot.png, the picture of the window that the software-centre metadata shows: the
# built morcelo under Xvfb, framed by openbox, on a folder of sample files with one selected.
# Needs the Debian packages xvfb, openbox, imagemagick (import) and xdotool; run it after a build
# when the window changes, then commit the PNG.
# packaging/metainfo/take-screenshot.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
# As root, in a mount namespace of its own, so that the folder can be /home/camille/Documents
# (on a scratch tmpfs over /home that nothing else sees) instead of a temporary folder's name.
if [ "$(id -u)" -eq 0 ] && [ -z "${MORCELO_CAPTURE_NAMESPACE:-}" ]; then
  exec unshare --mount --propagation private env MORCELO_CAPTURE_NAMESPACE=1 "$0" "$build"
fi
for tool in Xvfb openbox import xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The window opens on the folder that holds the program: a folder of files a user would cut.
cp "$build/main_window/morcelo" "$scratch/"
folder="$scratch/Documents"
if [ -n "${MORCELO_CAPTURE_NAMESPACE:-}" ]; then
  mount -t tmpfs capture /home
  folder=/home/camille/Documents
fi
mkdir -p "$folder"
mv "$scratch/morcelo" "$folder/"
head -c 9000000 /dev/urandom >"$folder/vacances-2026.zip"
head -c 300000 /dev/urandom >"$folder/rapport-annuel.pdf"
head -c 4000000 /dev/urandom >"$folder/sauvegarde.tar"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$folder" && QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec ./morcelo) >/dev/null 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name '^Morcelo !!$' | head -1)
sleep 1

# Select the archive: a click on the first entry of the file list (File1, 232 x 56 pixels into
# the window), then down to it.
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 260 64 click 1
row=$(cd "$folder" && ls | grep -n '^vacances-2026.zip$' | cut -d: -f1)
for _ in $(seq $((row - 1))); do xdotool key --window "$window" Down; done
xdotool mousemove --window "$window" 390 250
sleep 1
import -window "$window" -frame "$here/screenshot.png" 2>/dev/null ||
  import -window root -crop "$(xwininfo -id "$window" -frame | awk '/Width/{w=$2}/Height/{h=$2}/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}END{print w "x" h "+" x "+" y}')" "$here/screenshot.png"
echo "wrote $here/screenshot.png: $(file -b "$here/screenshot.png")"
