#!/usr/bin/env bash
# Fails when a C++ source is not laid out as .clang-format says; `clang-format -i FILE` fixes it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
folders=()
for folder in piece_set cli main_window test_support bench fuzz; do
  [ -d "$folder" ] && folders+=("$folder")
done
find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run --Werror
echo "Layout checked: $(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | wc -l) files"
