#!/usr/bin/env bash
# The software-centre metadata: AppStream's validator accepts it (without the network), it names
# the window's desktop entry by the entry's own file name, and its screenshot is a PNG here.
# metainfo_test.sh METAINFO DESKTOP_ENTRY SCREENSHOT_PNG
set -uo pipefail
metainfo=$1 desktop=$2 screenshot=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! command -v appstreamcli >/dev/null; then
  echo "FAIL: appstreamcli is missing (scripts/setup.sh installs appstream)"
  exit 1
fi
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net refuses $metainfo"

# AppStream matches the metadata to the desktop entry by name: <id>.desktop, and the launchable.
entry=$(basename "$desktop")
id=$(sed -n 's:^ *<id>\(.*\)</id>$:\1:p' "$metainfo")
[ "$id.desktop" = "$entry" ] || fail "the id '$id' is not the desktop entry's name $entry"
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named after '$id'"
grep -qF "<launchable type=\"desktop-id\">$entry</launchable>" "$metainfo" ||
  fail "the launchable is not $entry"
grep -qE "^Exec=morcelo( |$)" "$desktop" && grep -qF '<binary>morcelo</binary>' "$metainfo" ||
  fail "the metadata does not provide the binary that the desktop entry starts"

# The screenshot: a PNG of the size the metadata states.
size=$(file -b "$screenshot" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/width="\1" height="\2"/p')
[ -n "$size" ] || fail "$screenshot is not a PNG: $(file -b "$screenshot")"
grep -qE "<image type=\"source\" $size>https://[^<]+\.png</image>" "$metainfo" ||
  fail "the screenshot is not stated as an https address of a PNG of $size"

echo "$failures failures"
[ "$failures" -eq 0 ]
