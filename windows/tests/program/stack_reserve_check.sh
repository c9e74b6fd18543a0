#!/usr/bin/env bash
# Checks that a Windows executable reserves at least MIN_BYTES of stack for its main thread, as
# its PE header says (SizeOfStackReserve). MinGW's default is 2 MiB; the program's Qt main thread
# is linked for 8 MiB, and a changed link line could drop the flag without any other sign.
#   stack_reserve_check.sh OBJDUMP EXE MIN_BYTES
set -euo pipefail
objdump=$1 exe=$2 min=$3
reserve=$("$objdump" -p "$exe" | awk '$1 == "SizeOfStackReserve" {print $2}')
[[ -n $reserve ]] || { echo "FAILED: $exe has no SizeOfStackReserve in its PE header" >&2; exit 1; }
bytes=$((16#$reserve))
if ((bytes < min)); then
  echo "FAILED: $exe reserves $bytes bytes of stack, less than $min" >&2
  exit 1
fi
echo "$exe reserves $bytes bytes of stack"
