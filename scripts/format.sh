#!/usr/bin/env bash
# Formats every C and C++ file git tracks with the tree's .clang-format.
#   scripts/format.sh           rewrites the files that differ
#   scripts/format.sh --check   changes nothing; lists the files that differ and exits 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case ${1:-} in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || { echo "$0: clang-format is not installed (scripts/setup.sh)" >&2; exit 1; }

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if ((!check)); then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 clang-format -i
  exit 0
fi
differ=()
for file in "${files[@]}"; do
  clang-format "$file" | cmp -s - "$file" || differ+=("$file")
done
if ((${#differ[@]})); then
  printf 'not formatted: %s\n' "${differ[@]}" >&2
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format; scripts/format.sh formats them" >&2
  exit 1
fi
echo "all ${#files[@]} C and C++ files are formatted"
