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
# Many files per clang-format process, one process per core: it reports each file that differs.
status=0
report=$(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run -Werror 2>&1) || status=$?
mapfile -t differ < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
  <<<"$report" | sort -u)
if ((status != 0 && ${#differ[@]} == 0)); then
  echo "$report" >&2
  echo "$0: clang-format failed" >&2
  exit 1
fi
if ((${#differ[@]})); then
  printf 'not formatted: %s\n' "${differ[@]}" >&2
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format; scripts/format.sh formats them" >&2
  exit 1
fi
echo "all ${#files[@]} C and C++ files are formatted"
