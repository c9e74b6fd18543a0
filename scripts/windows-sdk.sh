#!/usr/bin/env bash
# Produces the Windows SDK the cross build of quelmor links against: Qt 6.8.2 qtbase (LTS: Core,
# Gui, Widgets, Network, Test, the windows platform plug-in and style, the TLS back-ends), OpenSSL
# 3.5 (LTS) and zlib 1.3.1 for x86_64-w64-mingw32 with the posix thread model, and Qt's host tools
# (moc, rcc, uic, ...) of the same version for this Linux: Debian 12's own tools are Qt 6.4's.
#
#   bash scripts/windows-sdk.sh                   prints the target prefix when it is ready
#   bash scripts/windows-sdk.sh --prebuilt-only   the same, but exits with 3 instead of building
#                                                 when there is no archive
#   bash scripts/windows-sdk.sh --verify PREFIX   checks that PREFIX is an SDK this script made
#                                                 and prints what it was made from
#
# The SDK lives outside the sources: $QUELMOR_WINDOWS_SDK_CACHE, else build/windows-sdk, with the
# target prefix in prefix/ and the host tools in host/ (a cross build takes QT_HOST_PATH from
# there: windows/CMakeLists.txt finds it beside the prefix).
#
# The prebuilt archive ($QUELMOR_WINDOWS_SDK_ARCHIVE, else shared/windows-sdk/ beside the
# repository or beside any folder above it) is used only when its sha256 is the one pinned below:
# the SHA256SUMS beside it is a second check, never the only one, since whoever can replace the
# archive can replace that file too. Any other archive there is refused (exit 1). Without an
# archive the SDK is built from Debian's source packages by scripts/lib/windows-sdk-build.sh, the
# same recipe that made the archive (needs root and Debian's archive; about two hours on 2 cores).
#
# OpenSSL's DLL carries the folders it reads its configuration file, engines and providers from.
# They must be folders only an administrator can create on the customer's PC: a Linux build
# folder (/tmp/...) would be read as \tmp\... on the current drive, which any user can make, and
# a planted openssl.cnf there could load a library into every program that uses the DLL. So an
# SDK is used only when its libcrypto names those folders.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUELMOR_WINDOWS_SDK_CACHE:-$repo/build/windows-sdk}
prefix=$cache/prefix
host=$cache/host

# The archive this project builds against, and its checksum.
archive_name=quelmor-windows-sdk-6.8.2-x86_64-w64-mingw32.tar.xz
archive_sha256_pinned=1a768866989e6d70bc2c164e6ae47b6b5399367111367b55dc718807e748a7d8
# The versions it must hold: Qt and zlib exactly, OpenSSL on the 3.5 line.
want_qt=6.8.2 want_zlib=1.3.1 want_openssl='3\.5\.[0-9]+'

log() { echo "[windows-sdk $(date +%T)] $*" >&2; }
T=x86_64-w64-mingw32

# The folders compiled into libcrypto: under Common Files, which only administrators can write.
openssl_win_dir='C:/Program Files/Common Files/quelmor'
openssl_dirs_ok() {
  local dll=$1/bin/libcrypto-3-x64.dll found
  [[ -f $dll ]] || return 1
  found=$(strings -a "$dll" | grep -E '^(OPENSSLDIR|ENGINESDIR|MODULESDIR): ' | sort -u) || return 1
  [[ $found == "ENGINESDIR: \"$openssl_win_dir/engines-3\""$'\n'"MODULESDIR: \"$openssl_win_dir/ossl-modules\""$'\n'"OPENSSLDIR: \"$openssl_win_dir/ssl\"" ]]
}

# versions_of TARGET_PREFIX HOST: what the SDK holds, read from its own headers and CMake files,
# as "qt X; host-qt Y; openssl Z; zlib W".
cmake_package_version() {
  sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")/\1/p' "$1"/Qt6ConfigVersionImpl.cmake \
    "$1"/Qt6ConfigVersion.cmake 2>/dev/null | head -1
}
versions_of() {
  local p=$1 h=$2 z o q hq
  z=$(sed -n 's/^#define ZLIB_VERSION "\([0-9.]*\)".*/\1/p' "$p/include/zlib.h" 2>/dev/null)
  o=$(sed -n 's/^# *define OPENSSL_VERSION_STR "\([0-9.]*\)".*/\1/p' "$p/include/openssl/opensslv.h" 2>/dev/null)
  q=$(cmake_package_version "$p/lib/cmake/Qt6")
  hq=$(cmake_package_version "$h/lib/cmake/Qt6")
  echo "qt ${q:-none}; host-qt ${hq:-none}; openssl ${o:-none}; zlib ${z:-none}"
}

# sdk_fault TARGET_PREFIX HOST: prints what makes the SDK unfit, nothing when it fits.
sdk_fault() {
  local got
  got=$(versions_of "$1" "$2")
  [[ $got =~ ^qt\ $want_qt\;\ host-qt\ $want_qt\;\ openssl\ $want_openssl\;\ zlib\ $want_zlib$ ]] ||
    { echo "it holds $got, this build wants qt $want_qt; host-qt $want_qt; openssl 3.5.x; zlib $want_zlib"; return; }
  [[ -x $2/libexec/moc && -x $2/libexec/rcc && -x $2/libexec/uic ]] ||
    { echo "its host tools (moc, rcc, uic in $2/libexec) are missing"; return; }
  openssl_dirs_ok "$1" || { echo "its libcrypto does not name $openssl_win_dir/... as its folders"; return; }
  [[ -s $1/share/quelmor-sdk/sources.txt ]] ||
    echo "it does not list the sources it was built from (share/quelmor-sdk/sources.txt)"
}

# --verify PREFIX: an SDK this script made (unpacked from the pinned archive or built from the
# recipe), of the pinned versions; prints its origin ("archive SHA256" or "built-from-sources").
if [[ ${1:-} == --verify ]]; then
  p=${2:?--verify PREFIX}
  p=$(cd "$p" 2>/dev/null && pwd) || { log "$2 does not exist"; exit 1; }
  origin=$(cat "$(dirname "$p")/origin" 2>/dev/null) || true
  [[ $origin == "archive $archive_sha256_pinned" || $origin == built-from-sources ]] ||
    { log "$p was not made by scripts/windows-sdk.sh from the pinned archive or the recipe (origin: ${origin:-none})"; exit 1; }
  fault=$(sdk_fault "$p" "$(dirname "$p")/host")
  [[ -z $fault ]] || { log "$p: $fault"; exit 1; }
  echo "$origin"
  exit 0
fi

# The prebuilt archive.
archive=${QUELMOR_WINDOWS_SDK_ARCHIVE:-}
if [[ -z $archive ]]; then
  dir=$repo
  while [[ $dir != / ]]; do
    dir=$(dirname "$dir")
    if [[ -f $dir/shared/windows-sdk/$archive_name ]]; then archive=$dir/shared/windows-sdk/$archive_name; break; fi
  done
fi

# verified_archive FILE: true when FILE's sha256 is the pinned one and, when a SHA256SUMS lies
# beside it, that file agrees; otherwise says why and fails.
verified_archive() {
  local actual sums listed
  actual=$(sha256sum "$1" | cut -d' ' -f1)
  if [[ $actual != "$archive_sha256_pinned" ]]; then
    log "$1 is not the pinned SDK archive: its sha256 is $actual, the pinned one $archive_sha256_pinned"
    return 1
  fi
  sums=$(dirname "$1")/SHA256SUMS
  if [[ -f $sums ]]; then
    listed=$(awk -v name="$(basename "$1")" '$2 == name || $2 == "*" name { print $1 }' "$sums" | head -1)
    if [[ -n $listed && $listed != "$actual" ]]; then
      log "$sums lists $listed for $(basename "$1"), the pinned sha256 is $actual: the archive is not used"
      return 1
    fi
  fi
}

# A cached SDK serves when it was made from the pinned archive or the recipe and still fits.
ready() {
  local origin fault
  origin=$(cat "$cache/origin" 2>/dev/null) || return 1
  [[ $origin == "archive $archive_sha256_pinned" || $origin == built-from-sources ]] || return 1
  fault=$(sdk_fault "$prefix" "$host")
  [[ -z $fault ]] || { log "the cached SDK is made again: $fault"; return 1; }
}

if ready; then echo "$prefix"; exit 0; fi
mkdir -p "$cache"
rm -rf "$prefix" "$host" "$cache/unpack" "$cache/origin" "$cache/versions" "$cache/archive-sha256"

# An archive that is there but is not the pinned one, or does not hold what it must, is refused:
# nothing is unpacked, and no build from sources stands in for it silently.
if [[ -n $archive && -f $archive ]]; then
  verified_archive "$archive" || { log "refused: $archive"; exit 1; }
  log "unpacking $archive"
  mkdir -p "$cache/unpack"
  tar -xJf "$archive" -C "$cache/unpack"
  fault=$(sdk_fault "$cache/unpack/windows" "$cache/unpack/host")
  if [[ -n $fault ]]; then
    rm -rf "$cache/unpack"
    log "refused: $archive: $fault"
    exit 1
  fi
  mv "$cache/unpack/windows" "$prefix"
  mv "$cache/unpack/host" "$host"
  rm -rf "$cache/unpack"
  echo "archive $archive_sha256_pinned" > "$cache/origin"
  echo "$prefix"
  exit 0
fi

if [[ ${1:-} == --prebuilt-only ]]; then
  log "no prebuilt archive found (shared/windows-sdk/$archive_name above the clone or QUELMOR_WINDOWS_SDK_ARCHIVE)"
  exit 3
fi

# ---- From Debian's source packages, by the recipe that made the archive ------------------------
log "building the SDK from sources (about two hours on 2 cores)"
built=$cache/built
rm -rf "$built"
# The recipe skips a source file that is already there once its sha256 matches the signed index:
# the files beside the archive save the download.
mkdir -p "$cache/work/src"
if [[ -n $archive && -d $(dirname "$archive")/sources-6.8.2 ]]; then
  cp -n "$(dirname "$archive")"/sources-6.8.2/*.{xz,gz,bz2,dsc,asc} "$cache/work/src/" 2>/dev/null || true
fi
JOBS=${JOBS:-$(nproc)} bash "$repo/scripts/lib/windows-sdk-build.sh" "$built" "$cache/work"
fault=$(sdk_fault "$built/windows" "$built/host")
[[ -z $fault ]] || { log "the SDK built from sources does not fit: $fault"; exit 1; }
mv "$built/windows" "$prefix"
mv "$built/host" "$host"
rm -rf "$built" "$cache/work"
echo built-from-sources > "$cache/origin"
log "done: $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
