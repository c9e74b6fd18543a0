#!/usr/bin/env bash
# Puts the licence notices of everything the Windows program folder ships into it:
#   LICENSE.txt                 the project's own licence (Apache-2.0)
#   THIRD-PARTY-NOTICES.txt     each component: its version, licence, the files of the folder that
#                               hold it, where its source and our build recipe are
#   licenses\<component>\       the licence texts, copied from this Debian machine: the Debian
#                               copyright file of the package built from the same source, and the
#                               licence texts it refers to from /usr/share/common-licenses
# Usage: third-party-notices.sh FOLDER SDK_PREFIX
# Fails when a DLL in FOLDER belongs to no component below (a new DLL needs its notice first).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folder=$1
sdk=$2
fail() { echo "third-party-notices.sh: $*" >&2; exit 1; }
[[ -f $folder/quelmor.exe ]] || fail "no quelmor.exe in $folder"

sdk_value() { sed -n "$2" "$1" 2>/dev/null | head -1; }
qt=$(sdk_value "$sdk/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake" 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p')
openssl=$(sdk_value "$sdk/include/openssl/opensslv.h" 's/^# *define OPENSSL_FULL_VERSION_STR "\(.*\)"$/\1/p')
zlib=$(sdk_value "$sdk/include/zlib.h" 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p')
gcc=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix-runtime 2>/dev/null || true)
mingw=$(dpkg-query -W -f='${Version}' mingw-w64-common 2>/dev/null || true)
[[ -n $qt && -n $openssl && -n $zlib && -n $gcc && -n $mingw ]] ||
  fail "cannot read the versions (Qt '$qt', OpenSSL '$openssl', zlib '$zlib', GCC '$gcc', MinGW-w64 '$mingw')"

# component|licence texts (Debian copyright file first)|the folder's files that hold it (globs)
components=(
  "Qt|/usr/share/doc/libqt6core6/copyright /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3|Qt6*.dll platforms/*.dll styles/*.dll tls/*.dll imageformats/*.dll"
  "OpenSSL|/usr/share/doc/libssl3/copyright /usr/share/common-licenses/Apache-2.0|libcrypto-3-x64.dll libssl-3-x64.dll"
  "zlib|/usr/share/doc/zlib1g/copyright|app.dll"
  "GCC runtime libraries|/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright /usr/share/common-licenses/GPL-3|libstdc++-6.dll libgcc_s_seh-1.dll libssp-0.dll"
  "MinGW-w64 runtime and winpthreads|/usr/share/doc/mingw-w64-common/copyright|libwinpthread-1.dll quelmor.exe app.dll"
)
declare -A about=(
  [Qt]="Qt $qt (qtbase), the GNU Lesser General Public License version 3 (LGPL-3.0-only; the
  GPL-3.0 text is included because LGPL-3.0 builds on it). Linked dynamically: the Qt DLLs may be
  replaced by a compatible build of your own. Source: Debian's qt6-base $qt source package
  (https://sources.debian.org/src/qt6-base/ and https://download.qt.io/archive/qt/), with
  Debian's security patches. Our build recipe: build.sh of the Windows SDK archive
  (shared/windows-sdk/ beside the repository; scripts/windows-sdk.sh builds the same from
  Debian's source packages), and windows/program.cmake for how the program uses it."
  [OpenSSL]="OpenSSL $openssl, the Apache License 2.0. Source: https://www.openssl.org/source/
  (Debian's openssl source package); built by scripts/windows-sdk.sh."
  [zlib]="zlib $zlib, the zlib licence; linked statically into app.dll. Source: https://zlib.net/
  (Debian's zlib source package); built by scripts/windows-sdk.sh."
  [GCC runtime libraries]="libstdc++, libgcc and libssp of GCC $gcc (MinGW-w64, posix threads),
  the GNU General Public License version 3 with the GCC Runtime Library Exception version 3.1,
  whose text is in the Debian copyright file. Source: Debian's gcc-mingw-w64 source package."
  [MinGW-w64 runtime and winpthreads]="The MinGW-w64 runtime $mingw (its start-up code and
  static helpers, linked into quelmor.exe and the DLLs) and winpthreads (libwinpthread-1.dll):
  the MinGW-w64 licences (ZPL-2.1, MIT, BSD and public-domain parts, listed in the Debian copyright
  file). Source: Debian's mingw-w64 source package."
)

cp /usr/share/common-licenses/Apache-2.0 "$folder/LICENSE.txt"
notices=$folder/THIRD-PARTY-NOTICES.txt
rm -rf "$folder/licenses"
{
  echo "quelmor ships these third-party components. Their licence texts are in licenses\\."
  echo "quelmor itself: the Apache License 2.0 (LICENSE.txt)."
} > "$notices"
declare -A noticed=()
for entry in "${components[@]}"; do
  IFS='|' read -r name texts globs <<<"$entry"
  target=$folder/licenses/${name// /-}
  mkdir -p "$target"
  listed=()
  for text in $texts; do
    [[ -s $text ]] || fail "the licence text $text is missing (its Debian package is not installed)"
    copy=$(basename "$(dirname "$text")")
    [[ $copy == common-licenses ]] && copy=$(basename "$text") || copy="$copy.copyright"
    cp "$text" "$target/$copy.txt"
    listed+=("licenses\\${name// /-}\\$copy.txt")
  done
  files=()
  for glob in $globs; do
    for file in "$folder"/$glob; do
      [[ -f $file ]] || continue
      relative=${file#"$folder"/}
      files+=("${relative//\//\\}")
      noticed[$relative]=1
    done
  done
  {
    echo
    echo "== $name"
    echo "  ${about[$name]}"
    echo "  Files: ${files[*]:-(none in this folder)}"
    echo "  Licence texts: ${listed[*]}"
  } >> "$notices"
done

# Every DLL is ours or has its notice.
ours='^(app\.dll|quelmor_[a-z_]+_plugin\.dll)$'
while IFS= read -r -d '' dll; do
  relative=${dll#"$folder"/}
  [[ $relative =~ $ours || -n ${noticed[$relative]:-} ]] ||
    fail "$relative has no notice: add its component to scripts/lib/third-party-notices.sh"
done < <(find "$folder" -type f -iname '*.dll' -print0)
