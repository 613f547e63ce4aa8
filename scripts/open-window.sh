#!/usr/bin/env bash
# Sets everything up, builds, and opens the Morcelo window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
exec "$root/build/main_window/morcelo" "$@"
