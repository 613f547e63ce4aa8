#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" -DMORCELO_WERROR=ON -DMORCELO_TESTS=ON
ctest --test-dir "$root/build" --output-on-failure --timeout 600 -j"$(nproc)"
"$root/scripts/test-windows.sh" -DMORCELO_WERROR=ON
