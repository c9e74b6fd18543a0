#!/usr/bin/env bash
# One release of the Windows program, from a clean tree and a folder of the bank's assets:
#   scripts/release.sh --assets DIR --out DIR --cert CERT --key KEY --timestamp-url URL
#                      [--pkcs11-module MODULE.so] [--pin-file FILE] [--chain CHAIN.pem]
#                      [--previous-version X.Y.Z] [--program-build DIR] [--allow-dirty]
# Makes in --out:
#   quelmor-setup-VERSION.exe               the signed installer (its uninstaller signed too)
#   quelmor-VERSION-windows-x64.zip         the signed program folder, with quelmor-tool.exe, for IT
#                                           teams that repackage (the tool is not in the installer)
#   quelmor-VERSION-manifest.txt            version, build date, the SDK's versions, the commit
#   quelmor-VERSION-third-party-sources.tar the corresponding source of the SDK (Qt, OpenSSL and
#                                           zlib tarballs, Debian's patches, the recipe, the
#                                           toolchain's versions), made by scripts/lib/source_bundle.py
#   quelmor-VERSION-sbom.cdx.json           the bill of materials (CycloneDX 1.5): every file of the
#                                           zip's folder and the installer with its sha256, every
#                                           component with version, licence and Debian source package
#   SHA256SUMS                              of the five files above
#   SHA256SUMS.sig                          a detached CMS signature (DER) over SHA256SUMS by the same
#                                           key, carrying the certificate and its chain
# Every PE file in the folder, the installer and its uninstaller is signed with osslsigncode
# (Authenticode, SHA-256) under CERT/KEY and time-stamped (RFC 3161) by the authority at
# --timestamp-url. KEY is a PEM file (development) or the pkcs11: URI of a key on a PKCS#11 token
# or HSM, with --pkcs11-module naming the token's module; CERT is a PEM file (the chain may follow
# the certificate) or a pkcs11: URI of the certificate on the token. --pin-file gives the token's
# PIN (or the PEM key's passphrase) from a file's first line; --chain adds intermediate
# certificates. The key is tried (a signature made and checked) before anything is built.
# --assets DIR holds .env, assets/info.txt and assets/cert/cert.pem; they are checked first
# (scripts/lib/release_assets.py) and the release is refused with a message naming the file and the
# fault. --previous-version refuses a version (cmake/product.cmake) that is not higher.
# --program-build DIR uses the Windows program built there (Release; scripts/test/windows.sh's
# build/windows) instead of building build/release-windows here.
# --allow-dirty releases from a tree with local changes (the manifest says so); for tests only.
# --sources DIR takes the SDK's source files from DIR instead of shared/windows-sdk/sources-QT/
# beside the SDK archive; each must match the SDK's share/quelmor-sdk/sources.txt, or nothing is
# released.
# QUELMOR_INSTALLER_COMPRESSOR=zlib makes the installer faster to build and larger (tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
fail() { echo "release: $*" >&2; exit 1; }
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }

assets= out= cert= key= pkcs11_module= pin_file= chain= timestamp_url= previous= build= allow_dirty=0 sources=
while [[ $# -gt 0 ]]; do
  case $1 in
    --assets) assets=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --pkcs11-module) pkcs11_module=$2; shift 2 ;;
    --pin-file) pin_file=$2; shift 2 ;;
    --chain) chain=$2; shift 2 ;;
    --timestamp-url) timestamp_url=$2; shift 2 ;;
    --previous-version) previous=$2; shift 2 ;;
    --program-build) build=$2; shift 2 ;;
    --allow-dirty) allow_dirty=1; shift ;;
    --sources) sources=$2; shift 2 ;;
    -h|--help) sed -n '2,36p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "release: unknown argument $1" >&2; usage ;;
  esac
done
[[ -n $assets && -n $out && -n $cert && -n $key && -n $timestamp_url ]] || usage
[[ -d $assets ]] || fail "the assets folder $assets does not exist"
[[ $timestamp_url =~ ^https?://[^[:space:]]+$ ]] || fail "--timestamp-url must be an http(s) address"
for tool in makensis osslsigncode zip sha256sum openssl python3 git p11tool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/setup.sh installs it)"
done

# Files by their absolute paths (the signing runs from other folders), URIs as they are; a path
# that does not exist stays as given for signing_check_config to name.
signing_path() {
  case $1 in pkcs11:* | /* | "") echo "$1" ;; *) echo "$PWD/$1" ;; esac
}
cert=$(signing_path "$cert") key=$(signing_path "$key") assets=$(cd "$assets" && pwd)
pkcs11_module=$(signing_path "$pkcs11_module") pin_file=$(signing_path "$pin_file")
chain=$(signing_path "$chain")
export QUELMOR_SIGN_CERT=$cert QUELMOR_SIGN_KEY=$key QUELMOR_SIGN_PKCS11_MODULE=$pkcs11_module
export QUELMOR_SIGN_PIN_FILE=$pin_file QUELMOR_SIGN_CHAIN=$chain
# shellcheck source=scripts/lib/signing.sh
source "$root/scripts/lib/signing.sh"
signing_check_config || fail "refused: the signing key or certificate above"
mkdir -p "$(dirname "$out")"
out=$(absolute "$out")
[[ -z $build ]] || build=$(cd "$build" && pwd)
[[ -z $sources ]] || sources=$(cd "$sources" && pwd) || fail "the sources folder $sources does not exist"
cd "$root"
version=$(bash scripts/lib/product-value.sh VERSION)
product=$(bash scripts/lib/product-value.sh NAME)
publisher=$(bash scripts/lib/product-value.sh PUBLISHER)

# 1. The assets and the version, before anything is built.
previous_args=()
[[ -n $previous ]] && previous_args=(--previous-version "$previous")
python3 scripts/lib/release_assets.py "$assets" --version "$version" "${previous_args[@]}" ||
  fail "refused: fix the assets above"

# 1b. The key signs and the certificate is its own (a wrong module, URI or PIN stops here).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/signing"
signing_probe "$work/signing" || fail "refused: cannot sign with $(signing_describe) (see above)"

# 2. The tree.
commit=$(git rev-parse HEAD)
changes=$(git status --porcelain --untracked-files=normal)
if [[ -n $changes ]]; then
  [[ $allow_dirty == 1 ]] || fail "the tree has local changes (commit or stash them first):
$changes"
  commit="$commit (with local changes)"
fi

# 3. The Windows program in release form.
if [[ -z $build ]]; then
  sdk=$(bash scripts/windows-sdk.sh)
  build=build/release-windows
  cmake -S windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64-toolchain.cmake" -DQUELMOR_WINDOWS_SDK="$sdk"
fi
build=$(cd "$build" && pwd)
[[ -f $build/CMakeCache.txt ]] || fail "$build is not a CMake build of the Windows program"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" ||
  fail "$build is not a Release build"
sdk=$(sed -n 's/^QUELMOR_WINDOWS_SDK:PATH=//p' "$build/CMakeCache.txt")
[[ -n $sdk ]] || fail "$build is not a build of the whole program (no QUELMOR_WINDOWS_SDK)"
# Only an SDK unpacked from the pinned archive or built by the recipe, of the pinned versions.
sdk_origin=$(bash scripts/windows-sdk.sh --verify "$sdk") ||
  fail "$build was built against $sdk, which is not a verified Windows SDK (see above)"
cmake --build "$build" -j "${JOBS:-2}" --target quelmor_folder quelmor-tool
folder=$build/quelmor
[[ -f $folder/quelmor.exe && -f $build/tools/quelmor-tool.exe ]] || fail "the build made no program"

# 3b. The SDK's corresponding source: every file its sources.txt lists, with that checksum.
sources_args=(--sdk "$sdk")
[[ -n $sources ]] && sources_args+=(--sources "$sources")
python3 scripts/lib/source_bundle.py check "${sources_args[@]}" ||
  fail "refused: the SDK's source files above do not match (nothing is released)"

# 4. The folder: the build's (with the licence notices) and the bank's assets; every PE signed.
mkdir -p "$out"
stage=$work/$product
cp -a "$folder" "$stage"
resources=$stage/data/resources
mkdir -p "$resources/assets/cert"
cp "$assets/.env" "$resources/.env"
cp "$assets/assets/info.txt" "$resources/assets/info.txt"
cp "$assets/assets/cert/cert.pem" "$resources/assets/cert/cert.pem"
# Every PE file of ours carries the version block an application-control rule names.
/usr/bin/python3 scripts/lib/check_pe_versions.py "$stage" "$build/tools/quelmor-tool.exe" >/dev/null ||
  fail "a PE file lacks its version block (/usr/bin/python3 scripts/lib/check_pe_versions.py $folder)"
# The build put the licence notices in (windows/program.cmake); no DLL ships without one.
python3 scripts/lib/check_notices.py "$stage" >/dev/null ||
  fail "the folder's licence notices are incomplete (python3 scripts/lib/check_notices.py $folder)"
# The source bundle the notices name: written here, then its checksum and files compared with
# the notices, the SBOM and sources.txt (a stale folder from other sources is refused).
bundle=$product-$version-third-party-sources.tar
python3 scripts/lib/source_bundle.py write "${sources_args[@]}" --out "$work/$bundle" >/dev/null ||
  fail "the source bundle could not be written"
python3 scripts/lib/check_notices.py "$stage" "${sources_args[@]}" --bundle "$work/$bundle" >&2 ||
  fail "the notices do not match the source bundle $bundle (rebuild the folder)"

export QUELMOR_SIGN_TIMESTAMP_URL=$timestamp_url QUELMOR_SIGN_DESCRIPTION=$product
mapfile -d '' pe_files < <(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
bash windows/installer/sign-pe.sh "${pe_files[@]}"
echo "release: signed ${#pe_files[@]} files of the folder"

# 5. The installer (it signs its uninstaller and itself), from the folder without the tool.
rm -f "$out/$product-setup-$version.exe"
bash windows/installer/build-installer.sh "$stage" "$out" "$version" "$publisher" \
  "$QUELMOR_SIGN_CERT" "$QUELMOR_SIGN_KEY" "$timestamp_url" >/dev/null
setup=$product-setup-$version.exe
[[ -f $out/$setup ]] || fail "makensis made no installer"

# 6. The zip: the same signed folder with quelmor-tool.exe beside the program.
cp "$build/tools/quelmor-tool.exe" "$stage/quelmor-tool.exe"
bash windows/installer/sign-pe.sh "$stage/quelmor-tool.exe"
archive=$product-$version-windows-x64.zip
rm -f "$out/$archive"
(cd "$work" && zip -qrX "$out/$archive" "$product")

# 7. The manifest and the checksums.
sdk_value() { sed -n "$2" "$1" 2>/dev/null | head -1; }
qt=$(sdk_value "$sdk/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake" 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p')
openssl=$(sdk_value "$sdk/include/openssl/opensslv.h" 's/^# *define OPENSSL_FULL_VERSION_STR "\(.*\)"$/\1/p')
zlib=$(sdk_value "$sdk/include/zlib.h" 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p')
gcc=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix-runtime 2>/dev/null || echo unknown)
# What the SDK was made from: the Debian source packages (their .dsc names carry the exact
# versions) and the qtbase patches applied, as the SDK lists them.
sdk_sources=$sdk/share/quelmor-sdk/sources.txt
sdk_packages=$(sed -n 's/^[0-9a-f]\{64\}  \([a-z0-9.+-]*\)_\([^_]*\)\.dsc$/\1 \2/p' "$sdk_sources" | paste -sd, | sed 's/,/, /g')
sdk_patches=$(sed -n 's/^patch //p' "$sdk_sources" | paste -sd' ')
[[ -n $sdk_packages ]] || fail "$sdk_sources names no source package"
manifest=$product-$version-manifest.txt
cat > "$out/$manifest" <<MANIFEST
product: $product
version: $version
publisher: $publisher
build date: $(date -u +%Y-%m-%dT%H:%M:%SZ)
commit: $commit
Qt: ${qt:-unknown}
OpenSSL: ${openssl:-unknown}
zlib: ${zlib:-unknown}
Windows SDK: $sdk_origin
SDK source packages (Debian): $sdk_packages
qtbase patches applied: ${sdk_patches:-none}
MinGW-w64 GCC: $gcc
NSIS: $(makensis -VERSION 2>/dev/null || echo unknown)
installer: $setup
program folder: $archive
MANIFEST
# The sources of the SDK: the Debian versions, the patches, the MinGW runtime's source packages.
{
  echo "third-party sources: $bundle"
  python3 scripts/lib/source_bundle.py manifest "${sources_args[@]}"
} >> "$out/$manifest"
mv "$work/$bundle" "$out/$bundle"

# 8. The bill of materials: the zip's folder and the installer, file by file, and what is in them.
sbom=$product-$version-sbom.cdx.json
python3 scripts/lib/sbom.py --folder "$stage" --installer "$out/$setup" "${sources_args[@]}" \
  --out "$out/$sbom" || fail "the bill of materials could not be written (see above)"

# 9. The checksums, and their signature by the release's key.
(cd "$out" && sha256sum "$setup" "$archive" "$manifest" > SHA256SUMS)
(cd "$out" && sha256sum "$bundle" "$sbom" >> SHA256SUMS)
rm -f "$out/SHA256SUMS.sig"
signing_cms "$out/SHA256SUMS" "$out/SHA256SUMS.sig" "$work/signing" ||
  fail "SHA256SUMS could not be signed"
echo "release: $out/$setup"
echo "release: $out/$archive"
echo "release: $out/$manifest"
echo "release: $out/$bundle"
echo "release: $out/$sbom"
echo "release: $out/SHA256SUMS"
echo "release: $out/SHA256SUMS.sig"
