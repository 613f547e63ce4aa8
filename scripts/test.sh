#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test; then the checks that
# keep the code honest: the sources' layout, every Linux test again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzers for a bounded time (MORCELO_FUZZ_SECONDS, 60 by
# default), and the Windows build with its tests under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" -DMORCELO_WERROR=ON -DMORCELO_TESTS=ON
ctest --test-dir "$root/build" --output-on-failure --timeout 600 -j"$(nproc)"
"$root/scripts/check-format.sh"
"$root/scripts/test-sanitize.sh" -DMORCELO_WERROR=ON
"$root/scripts/fuzz.sh" "${MORCELO_FUZZ_SECONDS:-60}" -DMORCELO_WERROR=ON
"$root/scripts/test-windows.sh" -DMORCELO_WERROR=ON
