#!/usr/bin/env bash
# scripts/windows-sdk.sh refuses what is not the pinned SDK, naming the file and what differs:
#   - an archive whose sha256 is not the pinned one (a tampered copy, or any other archive under
#     its name), even when a SHA256SUMS beside it vouches for it: refused, nothing unpacked, no
#     build from sources instead;
#   - a prefix (--verify, what scripts/release.sh asks) of other versions, with host tools of
#     another Qt, without host tools or a source list, whose libcrypto names a build machine's
#     folders, or that this script did not make. A fitting fake prefix passes, so each refusal is
#     the one fault planted.
# Usage: windows_sdk_refusals.sh ROOT
set -euo pipefail
root=$(cd "$1" && pwd)
script=$root/scripts/windows-sdk.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pinned=$(sed -n 's/^archive_sha256_pinned=\([0-9a-f]\{64\}\)$/\1/p' "$script")
[[ -n $pinned ]] || { echo "FAIL: no pinned sha256 in $script" >&2; exit 1; }
name=$(sed -n 's/^archive_name=\(.*\)$/\1/p' "$script")

# expect_refusal WHAT EXPECTED COMMAND...: COMMAND fails (not with 3, "no archive") and says EXPECTED.
expect_refusal() {
  local what=$1 expected=$2 output status=0
  shift 2
  output=$("$@" 2>&1) || status=$?
  if ((status == 0 || status == 3)); then
    fail "$what: exit $status, not refused: $output"
  elif [[ $output != *"$expected"* ]]; then
    fail "$what: no \"$expected\" in: $output"
  else
    echo "refused, $what: $(grep -m1 -F "$expected" <<<"$output")"
  fi
}

# Archives: a tampered one, with and without a SHA256SUMS beside it that vouches for it.
mkdir -p "$work/shared"
archive=$work/shared/$name
printf 'not the SDK\n' > "$archive"
cache=$work/cache-archive
expect_refusal "a tampered archive" "$archive is not the pinned SDK archive: its sha256 is $(sha256sum "$archive" | cut -d' ' -f1), the pinned one $pinned" \
  env QUELMOR_WINDOWS_SDK_ARCHIVE="$archive" QUELMOR_WINDOWS_SDK_CACHE="$cache" bash "$script" --prebuilt-only
(cd "$work/shared" && sha256sum "$name" > SHA256SUMS)
expect_refusal "a tampered archive that its SHA256SUMS lists" "is not the pinned SDK archive" \
  env QUELMOR_WINDOWS_SDK_ARCHIVE="$archive" QUELMOR_WINDOWS_SDK_CACHE="$cache" bash "$script"
[[ ! -e $cache/prefix && ! -e $cache/host && ! -e $cache/work ]] ||
  fail "a refused archive left an SDK or a source build behind in $cache"

# No archive at all: --prebuilt-only says so with exit 3 (the test command's "SKIPPED").
status=0
QUELMOR_WINDOWS_SDK_ARCHIVE=$work/none.tar.xz QUELMOR_WINDOWS_SDK_CACHE=$work/cache-none \
  bash "$script" --prebuilt-only >/dev/null 2>&1 || status=$?
((status == 3)) || fail "without an archive --prebuilt-only exits with $status, not 3"

# Prefixes: make_sdk DIR writes a fake SDK that fits (the files windows-sdk.sh reads).
good_dirs='C:/Program Files/Common Files/quelmor'
make_sdk() {
  local sdk=$1 p=$1/prefix h=$1/host
  mkdir -p "$p/include/openssl" "$p/lib/cmake/Qt6" "$p/bin" "$p/share/quelmor-sdk" "$h/lib/cmake/Qt6" "$h/libexec"
  echo '#define ZLIB_VERSION "1.3.1"' > "$p/include/zlib.h"
  echo '# define OPENSSL_VERSION_STR "3.5.7"' > "$p/include/openssl/opensslv.h"
  echo 'set(PACKAGE_VERSION "6.8.2")' > "$p/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake"
  echo 'set(PACKAGE_VERSION "6.8.2")' > "$h/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake"
  for tool in moc rcc uic; do printf '#!/bin/sh\n' > "$h/libexec/$tool" && chmod +x "$h/libexec/$tool"; done
  printf '\0OPENSSLDIR: "%s/ssl"\0ENGINESDIR: "%s/engines-3"\0MODULESDIR: "%s/ossl-modules"\0' \
    "$good_dirs" "$good_dirs" "$good_dirs" > "$p/bin/libcrypto-3-x64.dll"
  echo "0000  qt6-base_6.8.2+dfsg-9+deb13u2.dsc" > "$p/share/quelmor-sdk/sources.txt"
  echo "archive $pinned" > "$sdk/origin"
}
make_sdk "$work/good"
output=$(bash "$script" --verify "$work/good/prefix" 2>&1) || fail "the fitting fake SDK is refused: $output"
[[ $output == "archive $pinned" ]] || fail "--verify prints \"$output\", not the SDK's origin"

# One fault each: WHAT|EXPECTED|what to do in the SDK's folder.
cases=(
  "Qt 6.4.2|it holds qt 6.4.2; host-qt 6.8.2|sed -i s/6.8.2/6.4.2/ prefix/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake"
  "host tools of Qt 6.4.2|host-qt 6.4.2|sed -i s/6.8.2/6.4.2/ host/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake"
  "OpenSSL 3.0|openssl 3.0.22; zlib 1.3.1, this build wants|sed -i s/3.5.7/3.0.22/ prefix/include/openssl/opensslv.h"
  "zlib 1.2.13|zlib 1.2.13, this build wants|sed -i s/1.3.1/1.2.13/ prefix/include/zlib.h"
  "no moc|its host tools (moc, rcc, uic in|rm host/libexec/moc"
  "OpenSSL folders of a build machine|its libcrypto does not name $good_dirs/...|sed -i 's#C:/Program Files/Common Files/quelmor/ssl#/tmp/build/ssl#' prefix/bin/libcrypto-3-x64.dll"
  "no source list|does not list the sources it was built from|rm prefix/share/quelmor-sdk/sources.txt"
  "another archive's SDK|was not made by scripts/windows-sdk.sh from the pinned archive or the recipe (origin: archive 0000|echo 'archive 0000' > origin"
  "an SDK of unknown origin|(origin: none)|rm origin"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what expected change <<<"$entry"
  sdk=$work/case
  rm -rf "$sdk" && make_sdk "$sdk"
  (cd "$sdk" && eval "$change")
  expect_refusal "$what" "$expected" bash "$script" --verify "$sdk/prefix"
done

if ((failures)); then
  echo "$failures failures" >&2
  exit 1
fi
echo PASS
