#!/usr/bin/env bash
# Builds everything again with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/
# and runs every test of the program there, the window's included. Extra arguments go to CMake's
# configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-sanitize"

# Also while building: listing the GoogleTest cases runs the instrumented executables.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORCELO_SANITIZE=ON \
  -DMORCELO_TESTS=ON "$@"
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Not the tests of the packaging (package_*): they check the manual pages, the completion scripts,
# the metadata and the Debian package, whose only code of ours is `morcelo-cli --help`, which the
# command line's tests run here already; the package test would build and install a sanitized
# package into the system.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" \
  -E "^package_"
