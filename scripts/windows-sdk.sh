#!/usr/bin/env bash
# Produces the Windows SDK the cross build of quelmor links against: zlib, OpenSSL 3.0 and Qt 6.4
# qtbase (Core, Gui, Widgets, Network, Test, the windows platform plug-in and style, the TLS
# back-ends) for x86_64-w64-mingw32 with the posix thread model. Qt's host tools (moc, rcc, uic)
# are Debian's qt6-base-dev-tools of the same version, so the Qt built here must match it.
#
#   bash scripts/windows-sdk.sh            prints the prefix folder when it is ready
#   bash scripts/windows-sdk.sh --prebuilt-only   the same, but exits with 3 instead of building
#
# The prefix lives outside the sources: $QUELMOR_WINDOWS_SDK_CACHE, else build/windows-sdk.
# When shared/windows-sdk/ (beside the repository or a folder above it) holds a prebuilt archive whose versions
# match, it is unpacked (seconds). Otherwise the SDK is built from Debian's source packages
# (needs root for apt-get; about 80 minutes on 2 cores: OpenSSL 16, qtbase about 60).
#
# OpenSSL's DLL carries the folders it reads its configuration file, engines and providers from.
# They must be folders only an administrator can create on the customer's PC: a Linux build
# folder (/tmp/...) would be read as \tmp\... on the current drive, which any user can make, and
# a planted openssl.cnf there could load a library into every program that uses the DLL. So an
# archive is used only when its sha256 matches the SHA256SUMS beside it and its libcrypto names
# those folders; a cached prefix that does not (an older unpack) is unpacked again; and the build
# from sources compiles them in.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUELMOR_WINDOWS_SDK_CACHE:-$repo/build/windows-sdk}
prefix=$cache/prefix
# The prebuilt archive: $QUELMOR_WINDOWS_SDK_ARCHIVE, else shared/windows-sdk/ beside the
# repository or beside any folder above it (a CI clone may sit deeper than the work tree).
archive_name=quelmor-windows-sdk-x86_64-w64-mingw32.tar.xz
archive=${QUELMOR_WINDOWS_SDK_ARCHIVE:-}
if [[ -z $archive ]]; then
  dir=$repo
  while [[ $dir != / ]]; do
    dir=$(dirname "$dir")
    if [[ -f $dir/shared/windows-sdk/$archive_name ]]; then archive=$dir/shared/windows-sdk/$archive_name; break; fi
  done
fi
jobs=${JOBS:-$(nproc)}
T=x86_64-w64-mingw32
log() { echo "[windows-sdk $(date +%T)] $*" >&2; }

# The folders compiled into libcrypto: under Common Files, which only administrators can write.
openssl_win_dir='C:/Program Files/Common Files/quelmor'
openssl_dirs_ok() {
  local dll=$1/bin/libcrypto-3-x64.dll found
  [[ -f $dll ]] || return 1
  found=$(strings -a "$dll" | grep -E '^(OPENSSLDIR|ENGINESDIR|MODULESDIR): ' | sort -u) || return 1
  [[ $found == "ENGINESDIR: \"$openssl_win_dir/engines-3\""$'\n'"MODULESDIR: \"$openssl_win_dir/ossl-modules\""$'\n'"OPENSSLDIR: \"$openssl_win_dir/ssl\"" ]]
}

# The archive's checksum, when the SHA256SUMS beside it lists it and the archive matches;
# empty (and the archive is not used) otherwise.
verified_archive_sha256() {
  local sums listed actual
  sums=$(dirname "$1")/SHA256SUMS
  [[ -f $sums ]] || { log "no SHA256SUMS beside $1: the archive is not used"; return 0; }
  listed=$(awk -v name="$(basename "$1")" '$2 == name || $2 == "*" name { print $1 }' "$sums" | head -1)
  [[ -n $listed ]] || { log "SHA256SUMS does not list $(basename "$1"): the archive is not used"; return 0; }
  actual=$(sha256sum "$1" | cut -d' ' -f1)
  [[ $actual == "$listed" ]] || { log "$1 does not match its SHA256SUMS: the archive is not used"; return 0; }
  echo "$actual"
}

# The versions this project builds against; Qt's must be the host tools' own.
qt_version=$(dpkg-query -W -f '${Version}' qt6-base-dev-tools | sed 's/+.*//')
want="zlib 1.2.13; openssl 3.0; qt $qt_version"

# The versions a prefix holds, read from its own headers and CMake files.
versions_of() {
  local p=$1 z o q
  z=$(sed -n 's/^#define ZLIB_VERSION "\([0-9.]*\)".*/\1/p' "$p/include/zlib.h" 2>/dev/null)
  o=$(sed -n 's/^# *define OPENSSL_VERSION_MAJOR *\([0-9]*\)/\1/p; s/^# *define OPENSSL_VERSION_MINOR *\([0-9]*\)/\1/p' \
        "$p/include/openssl/opensslv.h" 2>/dev/null | paste -sd.)
  q=$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")/\1/p' \
        "$p/lib/cmake/Qt6Widgets/Qt6WidgetsConfigVersionImpl.cmake" \
        "$p/lib/cmake/Qt6Widgets/Qt6WidgetsConfigVersion.cmake" 2>/dev/null | head -1)
  echo "zlib $z; openssl $o; qt $q"
}

archive_sha256=
[[ -n $archive && -f $archive ]] && archive_sha256=$(verified_archive_sha256 "$archive")

# A cached prefix serves when its versions match and its OpenSSL names the right folders, and,
# when a verified archive is at hand, when it was unpacked from that very archive.
ready() {
  [[ -f $cache/versions && $(cat "$cache/versions") == "$want" ]] || return 1
  openssl_dirs_ok "$prefix" || { log "the cached SDK's OpenSSL names other folders: it is made again"; return 1; }
  local made_from
  made_from=$(cat "$cache/archive-sha256" 2>/dev/null) || true
  [[ -z $archive_sha256 || $made_from == "$archive_sha256" || $made_from == built-from-sources ]] ||
    { log "the cached SDK was not unpacked from $archive: it is unpacked again"; return 1; }
}

if ready; then echo "$prefix"; exit 0; fi
mkdir -p "$cache"
rm -rf "$prefix" "$cache/unpack" "$cache/versions" "$cache/archive-sha256"

if [[ -n $archive_sha256 ]]; then
  log "unpacking $archive"
  mkdir -p "$cache/unpack"
  tar -xJf "$archive" -C "$cache/unpack"
  got=$(versions_of "$cache/unpack/prefix")
  if [[ $got != "$want" ]]; then
    log "the archive holds $got, this build wants $want: building from sources"
  elif ! openssl_dirs_ok "$cache/unpack/prefix"; then
    log "the archive's libcrypto does not name $openssl_win_dir/...: building from sources"
  else
    mv "$cache/unpack/prefix" "$prefix"
    rm -rf "$cache/unpack"
    echo "$archive_sha256" > "$cache/archive-sha256"
    echo "$want" > "$cache/versions"
    echo "$prefix"; exit 0
  fi
  rm -rf "$cache/unpack"
fi

if [[ ${1:-} == --prebuilt-only ]]; then
  log "no prebuilt archive found (shared/windows-sdk/ above the clone or QUELMOR_WINDOWS_SDK_ARCHIVE)"
  exit 3
fi

# ---- From Debian's source packages -------------------------------------------------------------
work=$cache/work
mkdir -p "$work/src" "$prefix"
cd "$work/src"
if ! ls qt6-base_*.orig.tar.xz openssl_*.orig.tar.gz zlib_*.orig.tar.* >/dev/null 2>&1; then
  # Source packages come from the same mirror and suite as the binary ones.
  if [[ ! -f /etc/apt/sources.list.d/quelmor-src.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/quelmor-src.sources
    apt-get update -q >/dev/null
  fi
  apt-get source --download-only qt6-base openssl zlib
fi

toolchain=$work/mingw.cmake
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $T-gcc-posix)
set(CMAKE_CXX_COMPILER $T-g++-posix)
set(CMAKE_RC_COMPILER $T-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$T "$prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# zlib: Debian's repacked tarball has no win32/ folder (the DLL's resource script), so only the
# static library is built; it is all a program needs.
log zlib
rm -rf zlib zlib-build && mkdir zlib && tar -xf zlib_*.orig.tar.* -C zlib --strip-components=1
cmake -S zlib -B zlib-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
cmake --build zlib-build -j "$jobs" --target zlibstatic >/dev/null
mkdir -p "$prefix/include" "$prefix/lib"
cp zlib/zlib.h zlib-build/zconf.h "$prefix/include/"
cp zlib-build/libzlibstatic.a "$prefix/lib/libz.a"

# OpenSSL: shared libraries (Qt loads them, the application links them); 3.0's Configure has no
# no-docs, so only the software is installed. Installed under the prefix, but with the folders
# only administrators can create compiled in (Configure would take a Windows path for
# --openssldir as relative to the prefix, so they are given to the build itself).
log openssl
rm -rf openssl && mkdir openssl && tar -xf openssl_*.orig.tar.gz -C openssl --strip-components=1
(cd openssl &&
 ./Configure mingw64 --cross-compile-prefix=$T- --prefix="$prefix" --libdir=lib no-tests shared \
   >/dev/null &&
 make -j "$jobs" OPENSSLDIR="$openssl_win_dir/ssl" ENGINESDIR="$openssl_win_dir/engines-3" \
   MODULESDIR="$openssl_win_dir/ossl-modules" >/dev/null &&
 make install_sw >/dev/null)
openssl_dirs_ok "$prefix" || { log "the built libcrypto does not name $openssl_win_dir/..."; exit 1; }

# qtbase, with Debian's host tools of the same version.
log "qtbase (about an hour)"
rm -rf qtbase qtbase-build && mkdir qtbase && tar -xf qt6-base_*.orig.tar.xz -C qtbase --strip-components=1
w=qtbase/src/plugins/platforms/windows
# The tarball has no Wintab header: build the windows plug-ins without tablet input.
sed -i 's/QT_CONFIG(tabletevent)/0/' $w/qwindowspointerhandler.h $w/qwindowspointerhandler.cpp \
    $w/qwindowscontext.cpp
sed -i 's/CONDITION QT_FEATURE_tabletevent$/CONDITION FALSE/' $w/CMakeLists.txt \
    qtbase/src/plugins/platforms/direct2d/CMakeLists.txt
# Without OpenGL the windows plug-in of 6.4.2 still reaches for the dynamic-GL context.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    $w/qwindowswindow.cpp
cmake -S qtbase -B qtbase-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
  -DFEATURE_openssl_linked=ON -DOPENSSL_ROOT_DIR="$prefix" -DFEATURE_system_zlib=OFF \
  > "$work/qt-configure.log" 2>&1
cmake --build qtbase-build -j "$jobs" > "$work/qt-build.log" 2>&1 ||
  { log "qtbase failed, see $work/qt-build.log"; exit 1; }
cmake --install qtbase-build > "$work/qt-install.log" 2>&1

find "$prefix" \( -name '*.dll' -o -name '*.exe' \) -exec $T-strip --strip-unneeded {} +
got=$(versions_of "$prefix")
[[ $got == "$want" ]] || { log "built $got, wanted $want"; exit 1; }
echo built-from-sources > "$cache/archive-sha256"
echo "$want" > "$cache/versions"
rm -rf "$work"
log "done: $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
