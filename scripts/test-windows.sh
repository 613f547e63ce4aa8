#!/usr/bin/env bash
# Cross-compiles the engine, morcelo-cli and the native window morcelo.exe for Windows in
# build-win/ and runs their tests under Wine, the window's on a display of their own (Xvfb). Needs the packages of scripts/debian-packages-windows.txt (scripts/setup.sh installs them).
# Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-win"

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORCELO_WINDOW=OFF -DMORCELO_WIN32_WINDOW=ON \
  -DMORCELO_TESTS=ON "$@"
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# A prefix of this build's own. Wine's ANSI code page follows the locale: C.UTF-8 gives 1252;
# the code-page tests pick other locales themselves. No crash dialog and no debugger, so that a
# crashing test fails instead of exiting with whatever winedbg returns; no Mono or Gecko.
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
mkdir -p "$WINEPREFIX"

# A small disk that fills up, for the test of a failing write; mounting needs root (as in CI),
# elsewhere that test is skipped.
small_disk="$build/small-disk"
mkdir -p "$small_disk"
if mountpoint -q "$small_disk"; then
  umount "$small_disk"
fi
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k morcelo-small-disk "$small_disk" 2>/dev/null
then
  export MORCELO_SMALL_DISK="Z:${small_disk//\//\\}"
fi

# A disk whose flushes take their time, for the test of a stop during a join's flush: the test
# library's FUSE disk, served by a program of this machine's own (Wine runs the test), which the
# test gives to Wine as a drive. Mounting needs root and /dev/fuse; elsewhere that test is skipped.
if [ "$(id -u)" -eq 0 ] && [ -c /dev/fuse ]; then
  "${CXX:-c++}" -std=c++20 -O1 -Wall -Wextra -Werror -pthread -I"$root/test_support" -o "$build/slow-disk-server" \
    "$root/test_support/slow_disk_server.cpp" "$root/test_support/slow_disk.cpp" \
    "$root/test_support/fuse_connection.cpp"
  export MORCELO_SLOW_DISK_SERVER="$build/slow-disk-server"
fi

# A file with as many names as its file system allows but one (ext4: 65000), for the test of a
# backup link that the system refuses; made here in batches, since under Wine each link takes a
# scan of its folder. Where no limit is reached (other file systems), that test is skipped.
link_limit="$build/link-limit"
rm -rf "$link_limit"
mkdir -p "$link_limit/names/0"
: >"$link_limit/file"
for i in $(seq 250); do
  ln "$link_limit/file" "$link_limit/names/0/$i"
done
for i in $(seq 300); do
  cp -al "$link_limit/names/0" "$link_limit/names/$i" 2>/dev/null || break
done
if ! ln "$link_limit/file" "$link_limit/names/probe" 2>/dev/null; then
  rm "$link_limit/names/0/1"
  export MORCELO_LINK_LIMIT_FILE="Z:${link_limit//\//\\}\\file"
else
  rm -rf "$link_limit"
fi

# The window's tests draw on a display of this run's own, the first free one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"

finish() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  if mountpoint -q "$small_disk"; then
    umount "$small_disk"
  fi
}
trap finish EXIT

# One persistent server for the whole run: without it every test start waits about 2 s for
# Wine's helper processes, which also hold CTest's pipes open. All their output goes nowhere.
# A server an earlier run of this prefix left (with another display) goes first.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1

# Under load Wine now and then fails to start a program at all (it ends at once, status
# c0000135, before any test runs): a test that fails is run once more, and fails the run only if
# it fails again.
ctest --test-dir "$build" --output-on-failure --timeout 300 --repeat until-pass:2 \
  -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
