#!/usr/bin/env bash
# scripts/release.sh end to end on a build of the Windows program (ctest windows_release_test in
# build/windows, which scripts/test/windows.sh builds: nothing is built again):
#   - a throwaway CA issues the code-signing certificate (CN = the product's publisher) and a
#     time-stamp authority's certificate; the authority answers RFC 3161 queries on 127.0.0.1
#     (scripts/test/tsa_responder.py, `openssl ts`);
#   - a SoftHSM2 token made in WORK_DIR (SOFTHSM2_CONF points there, never at the machine's)
#     holds the signer's key and certificate; sign-pe.sh signs with the PEM key, with the token's
#     key and the certificate file, and the release signs everything through the token (its
#     certificate read from the token, the CA added with --chain);
#   - a wrong module, a file that is no module, a wrong key URI, a wrong PIN and a certificate
#     that is not the key's are refused before anything is built, naming the module or URI;
#   - bad assets are refused before anything is built, each with a message naming the file;
#   - the release's outputs; SHA256SUMS holds; the manifest names the version and commit;
#   - SHA256SUMS.sig verifies with the README's `openssl cms -verify` command against the CA, and
#     fails for a changed SHA256SUMS and for another CA;
#   - the SBOM (CycloneDX 1.5) is listed in SHA256SUMS and lists every PE file of the zip and the
#     installer with its sha256, and every component with version, licence and Debian source;
#   - a source folder with a tampered or a missing file is refused, naming the file;
#   - every file the notices list for the source bundle is in it with that sha256, each qtbase
#     patch its recipe/sources.txt names is in Debian's patches, and the bundle's tarballs are
#     the versions the recipe in it names (its want=() table);
#   - every PE file in the zip verifies with its time stamp (osslsigncode verify) and passes the
#     program's own signature check (quelmor-tool verify-signature, the Linux verifier);
#   - the installer, run under Wine with /S, installs a folder whose every PE file, uninstaller
#     included, verifies the same way, with the licence notices and without quelmor-tool.exe.
# Usage: release-test.sh PROGRAM_BUILD WORK_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tool=${QUELMOR_TOOL:-$root/build/default/tools/quelmor-tool/quelmor-tool}
if [[ ! -x $tool && -z ${QUELMOR_TOOL:-} && -f $root/build/default/build.ninja ]]; then
  cmake --build "$root/build/default" --target quelmor-tool >/dev/null
fi
[[ -x $tool ]] || fail "no Linux quelmor-tool at $tool (cmake --build --preset default)"
version=$(bash "$root/scripts/lib/product-value.sh" VERSION)
publisher=$(bash "$root/scripts/lib/product-value.sh" PUBLISHER)
rm -rf "$work"/{pki,assets,bad,out,unzipped,wineprefix,softhsm,pe-signing}
mkdir -p "$work/pki"
cd "$work/pki"

# The throwaway CA, the signer and the time-stamp authority.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
  -subj "/CN=quelmor release test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
issue() {  # NAME SUBJECT EXTENSIONS
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  printf '%s\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
issue signer "/CN=$publisher" "$(printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning')"
issue tsa "/CN=quelmor release test TSA" "$(printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping')"
issue other "/CN=$publisher" "$(printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning')"
cat signer.pem ca.pem > signer-chain.pem
echo 01 > tsa.serial
cat > tsa.cnf <<CNF
[tsa]
default_tsa = test_tsa
[test_tsa]
dir = $work/pki
serial = \$dir/tsa.serial
crypto_device = builtin
signer_cert = \$dir/tsa.pem
signer_key = \$dir/tsa.key
certs = \$dir/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
rm -f tsa.port
python3 "$root/scripts/test/tsa_responder.py" "$work/pki/tsa.cnf" "$work/pki/tsa.port" &
tsa_pid=$!
trap 'kill $tsa_pid 2>/dev/null || true; [[ -n ${WINEPREFIX:-} ]] && "$(dirname "$wine")/wineserver" -k 2>/dev/null || true' EXIT
for ((i = 0; i < 100; i++)); do [[ -s tsa.port ]] && break; sleep 0.1; done
[[ -s tsa.port ]] || fail "the time-stamp authority did not start"
tsa_url="http://127.0.0.1:$(cat tsa.port)/"

# The hardware token: SoftHSM2 with its token folder in the work dir, the signer's key and
# certificate imported under the label "release-signer".
module=/usr/lib/softhsm/libsofthsm2.so
[[ -f $module ]] || fail "no SoftHSM2 module at $module (bash scripts/setup.sh installs softhsm2)"
mkdir -p "$work/softhsm/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$work/softhsm/tokens" > "$work/softhsm/softhsm2.conf"
export SOFTHSM2_CONF=$work/softhsm/softhsm2.conf
softhsm2-util --init-token --free --label quelmor-release --pin 246810 --so-pin 13579111 >/dev/null
softhsm2-util --import signer.key --token quelmor-release --label release-signer --id 51 \
  --pin 246810 >/dev/null || fail "softhsm2-util could not import the signer's key"
GNUTLS_PIN=246810 p11tool --provider "$module" --login --write --load-certificate signer.pem \
  --label release-signer --id 51 "pkcs11:token=quelmor-release" >/dev/null 2>&1 ||
  fail "p11tool could not store the signer's certificate on the token"
printf '246810\n' > token.pin && printf '999999\n' > wrong.pin
token_key="pkcs11:token=quelmor-release;object=release-signer;type=private"
token_cert="pkcs11:token=quelmor-release;object=release-signer;type=cert"

# sign-pe.sh alone, one file per way of naming the key and certificate, each verified.
mkdir -p "$work/pe-signing"
while IFS='|' read -r what cert key with_module pin; do
  copy=$work/pe-signing/${what// /-}.exe
  cp "$build/quelmor/quelmor.exe" "$copy"
  QUELMOR_SIGN_CERT=$cert QUELMOR_SIGN_KEY=$key QUELMOR_SIGN_PIN_FILE=$pin \
    QUELMOR_SIGN_PKCS11_MODULE=${with_module:+$module} \
    bash "$root/windows/installer/sign-pe.sh" "$copy" || fail "sign-pe.sh, $what: not signed"
  report=$(osslsigncode verify -CAfile ca.pem -in "$copy" 2>&1) ||
    fail "sign-pe.sh, $what: the signature does not verify: $report"
  echo "sign-pe.sh, $what: verifies"
done <<CASES
PEM key and chain file|$work/pki/signer-chain.pem|$work/pki/signer.key||
token key, certificate file|$work/pki/signer-chain.pem|$token_key|yes|$work/pki/token.pin
CASES

# Good assets, and bad copies of them: each refused, naming the file and the fault.
assets=$work/assets
mkdir -p "$assets/assets/cert"
printf 'prod_base_url=https://token.bank.example/\nssp_url=https://ssp.bank.example/\nIB_url="https://ib.bank.example/"\n' > "$assets/.env"
printf 'generator---signature---payload---nonce---associated' > "$assets/assets/info.txt"
cp ca.pem "$assets/assets/cert/cert.pem"
dirty=()
[[ -z $(git -C "$root" status --porcelain) ]] || dirty=(--allow-dirty)
release() {
  bash "$root/scripts/release.sh" --cert "$token_cert" --key "$token_key" --chain ca.pem \
    --pkcs11-module "$module" --pin-file token.pin \
    --timestamp-url "$tsa_url" --program-build "$build" "${dirty[@]}" "$@"
}
refused() {  # WHAT EXPECTED_MESSAGE MAKE_FAULT [release arguments]
  local what=$1 expected=$2 make=$3; shift 3
  rm -rf "$work/bad" && cp -a "$assets" "$work/bad"
  (cd "$work/bad" && eval "$make")
  local output
  if output=$(release --assets "$work/bad" --out "$work/bad-out" "$@" 2>&1); then
    fail "$what: the release was made"
  fi
  [[ $output == *"$expected"* ]] || fail "$what: no \"$expected\" in: $output"
  [[ ! -e $work/bad-out ]] || fail "$what: made outputs before refusing"
  echo "refused, $what: $(grep -m1 "$expected" <<<"$output")"
}
refused "an http address" '.env: "IB_url" must be an https address' \
  "sed -i 's#https://ib#http://ib#' .env"
refused "a missing address" '.env: no "ssp_url" entry' "sed -i '/ssp_url/d' .env"
refused "no .env" '.env: missing' "rm .env"
refused "four sections" 'info.txt: splits at "---" into 4 section(s)' \
  "printf 'a---b---c---d' > assets/info.txt"
refused "an empty section" 'info.txt: section 3 (payload key) is empty' \
  "printf 'a---b------d---e' > assets/info.txt"
refused "a broken certificate" 'cert.pem: certificate 1 does not parse' \
  "printf -- '-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n' > assets/cert/cert.pem"
refused "no certificate" 'cert.pem: holds no PEM certificate' ": > assets/cert/cert.pem"
refused "a key instead of a certificate" 'cert.pem: block 1 is a "PRIVATE KEY"' \
  "cp $work/pki/ca.key assets/cert/cert.pem"
refused "the same version" "is not higher than the previous release's $version" ":" \
  --previous-version "$version"

# The token, wrongly named: each refused before anything is built or signed.
refused "a module that does not exist" "the PKCS#11 module /nonexistent/libnone.so does not exist" ":" \
  --pkcs11-module /nonexistent/libnone.so
refused "a file that is no PKCS#11 module" "cannot sign with the token key $token_key (module $work/pki/ca.pem)" ":" \
  --pkcs11-module "$work/pki/ca.pem"
refused "a key URI the token does not hold" "cannot sign with the token key pkcs11:token=quelmor-release;object=nobody;type=private" ":" \
  --key "pkcs11:token=quelmor-release;object=nobody;type=private"
refused "a certificate URI the token does not hold" "the token holds no certificate at pkcs11:token=quelmor-release;object=nobody" ":" \
  --cert "pkcs11:token=quelmor-release;object=nobody;type=cert"
refused "a wrong PIN" "PIN incorrect" ":" --pin-file wrong.pin
refused "a certificate of another key" "private key does not match certificate" ":" \
  --cert "$work/pki/other.pem"
refused "a key instead of the signing certificate" "the signing certificate $work/pki/signer.key holds no PEM certificate" ":" \
  --cert "$work/pki/signer.key"
refused "a key URI without a module" "a pkcs11: URI needs the token's PKCS#11 module" ":" \
  --pkcs11-module ""

# The SDK's source files: a copy of the folder (links, and one real copy) with the zlib .dsc
# changed, and one without the openssl .dsc: each refused before anything is written.
sdk=$(sed -n 's/^QUELMOR_WINDOWS_SDK:PATH=//p' "$build/CMakeCache.txt")
sources=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import third_party as tp; print(tp.find_sources(sys.argv[2]))' \
  "$root/scripts/lib" "$sdk") || fail "no source folder for the SDK $sdk"
zlib_dsc=$(grep -o 'zlib_[^ ]*\.dsc$' "$sdk/share/quelmor-sdk/sources.txt")
openssl_dsc=$(grep -o 'openssl_[^ ]*\.dsc$' "$sdk/share/quelmor-sdk/sources.txt")
bad_sources() {  # MAKE_FAULT
  rm -rf "$work/bad-sources" && mkdir -p "$work/bad-sources"
  for file in "$sources"/*; do ln -s "$file" "$work/bad-sources/"; done
  (cd "$work/bad-sources" && eval "$1")
}
bad_sources "rm $zlib_dsc && cp $sources/$zlib_dsc . && chmod u+w $zlib_dsc && echo 'Version: 9' >> $zlib_dsc"
refused "a tampered source file" "$zlib_dsc: sha256" ":" --sources "$work/bad-sources"
bad_sources "rm $openssl_dsc"
refused "a missing source file" "$openssl_dsc: missing" ":" --sources "$work/bad-sources"

# The release.
started=$(date +%s)
release --assets "$assets" --out "$work/out" --previous-version 0.9.9 > "$work/release.log" 2>&1 ||
  { cat "$work/release.log" >&2; fail "release.sh failed"; }
echo "release.sh took $(($(date +%s) - started)) s"
cd "$work/out"
setup=quelmor-setup-$version.exe zip=quelmor-$version-windows-x64.zip
manifest=quelmor-$version-manifest.txt
sbom=quelmor-$version-sbom.cdx.json
for file in "$setup" "$zip" "$manifest" "$sbom" SHA256SUMS SHA256SUMS.sig; do
  [[ -s $file ]] || fail "no $file"
done
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not hold"
for file in "$setup" "$zip" "$manifest" "$sbom"; do
  grep -q "  $file\$" SHA256SUMS || fail "SHA256SUMS does not list $file"
done
# The README's command, as a customer runs it with the publisher's root certificate.
sums_verify() {  # CA_FILE [CONTENT]
  openssl cms -verify -binary -inform DER -in SHA256SUMS.sig -content "${2:-SHA256SUMS}" \
    -CAfile "$1" -purpose any -out /dev/null 2>&1
}
report=$(sums_verify "$work/pki/ca.pem") || fail "SHA256SUMS.sig does not verify: $report"
grep -qx "CMS Verification successful" <<<"$report" || fail "openssl cms -verify said: $report"
openssl pkcs7 -inform DER -in SHA256SUMS.sig -print_certs | grep -q "^subject=.*quelmor release test CA" ||
  fail "SHA256SUMS.sig does not carry the chain"
# One digit of the installer's checksum changed.
digit=0 && [[ $(head -c1 SHA256SUMS) == 0 ]] && digit=1
sed "1s/^./$digit/" SHA256SUMS > "$work/changed-sums"
cmp -s SHA256SUMS "$work/changed-sums" && fail "the changed SHA256SUMS is not changed"
if report=$(sums_verify "$work/pki/ca.pem" "$work/changed-sums"); then
  fail "SHA256SUMS.sig verifies a changed SHA256SUMS"
fi
echo "SHA256SUMS.sig: verifies; a changed SHA256SUMS fails: $(grep -m1 -i 'digest\|failure' <<<"$report")"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/pki/stranger.key" -out "$work/pki/stranger.pem" \
  -days 1 -subj "/CN=another CA" 2>/dev/null
if report=$(sums_verify "$work/pki/stranger.pem"); then fail "SHA256SUMS.sig verifies under another CA"; fi
grep -qx "version: $version" "$manifest" || fail "the manifest does not name $version"
grep -q "^commit: $(git -C "$root" rev-parse HEAD)" "$manifest" || fail "the manifest lacks the commit"
grep -qx "Qt: 6.8.2" "$manifest" && grep -qE "^OpenSSL: 3\.5\.[0-9]+$" "$manifest" &&
  grep -qx "zlib: 1.3.1" "$manifest" || fail "the manifest lacks the SDK's versions: $(cat "$manifest")"
grep -qE "^Windows SDK: (archive [0-9a-f]{64}|built-from-sources)$" "$manifest" &&
  grep -qE "^SDK source packages \(Debian\): qt6-base 6\.8\.2\+dfsg-[^,]+, openssl 3\.5\.[^,]+, zlib " "$manifest" &&
  grep -q "^qtbase patches applied: .*upstream_cve-2025-3512" "$manifest" ||
  fail "the manifest does not say what the SDK was made from: $(cat "$manifest")"
grep -q "^third-party sources: quelmor-$version-third-party-sources.tar$" "$manifest" &&
  grep -q "^MinGW runtime libwinpthread-1.dll: .*(source mingw-w64 " "$manifest" ||
  fail "the manifest does not name the source bundle and the MinGW runtime's sources: $(cat "$manifest")"

# verified FILE: osslsigncode with the time stamp, and the program's own check.
verified() {
  local report
  report=$(osslsigncode verify -CAfile "$work/pki/ca.pem" -TSA-CAfile "$work/pki/ca.pem" \
             -in "$1" 2>&1) || fail "osslsigncode does not verify $1: $report"
  grep -qx "Timestamp Server Signature verification: ok" <<<"$report" ||
    fail "$1 carries no time stamp that verifies: $report"
  SSL_CERT_FILE=$work/pki/ca.pem SSL_CERT_DIR=/nonexistent "$tool" verify-signature \
    --publisher "$publisher" "$1" >/dev/null || fail "the program's check refuses $1"
}
verified "$setup"
/usr/bin/python3 "$root/scripts/lib/check_pe_versions.py" "$setup" >/dev/null ||
  fail "the installer lacks its version block"
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$work/out/$zip")
mapfile -d '' pe < <(find "$work/unzipped" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
for file in "${pe[@]}"; do verified "$file"; done
for file in quelmor.exe app.dll quelmor-tool.exe quelmor_secure_store_plugin.dll \
            quelmor_window_control_plugin.dll Qt6Core.dll platforms/qwindows.dll \
            data/resources/.env data/resources/assets/info.txt data/resources/assets/cert/cert.pem \
            THIRD-PARTY-NOTICES.txt LICENSE.txt; do
  [[ -f $work/unzipped/quelmor/$file ]] || fail "the zip lacks quelmor/$file"
done
echo "zip: ${#pe[@]} PE files verify with their time stamps"

# The SBOM: CycloneDX 1.5; every PE file of the zip and the installer with the sha256 measured
# here; every component with version, licence and Debian source package.
python3 - "$work/out/$sbom" "$work/unzipped" "$work/out/$setup" "$version" <<'PY' || fail "the SBOM is wrong"
import hashlib, json, os, sys
bom_path, unzipped, setup, version = sys.argv[1:]
bom = json.load(open(bom_path, encoding="utf-8"))
faults = []
if (bom.get("bomFormat"), bom.get("specVersion")) != ("CycloneDX", "1.5"):
    faults.append(f"not CycloneDX 1.5: {bom.get('bomFormat')} {bom.get('specVersion')}")
subject = bom.get("metadata", {}).get("component", {})
if (subject.get("name"), subject.get("version")) != ("quelmor", version) or \
        subject.get("licenses") != [{"expression": "Apache-2.0"}]:
    faults.append(f"metadata.component is not quelmor {version} under Apache-2.0: {subject}")
files = {c["name"]: c for c in bom["components"] if c.get("type") == "file"}
def sha(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()
def listed(name, path):
    hashes = {h["alg"]: h["content"] for h in files.get(name, {}).get("hashes", [])}
    if name not in files:
        faults.append(f"{name} is not in the SBOM")
    elif hashes.get("SHA-256") != sha(path):
        faults.append(f"{name}: the SBOM gives {hashes.get('SHA-256')}, the file is {sha(path)}")
pe = 0
for base, _, names in os.walk(unzipped):
    for n in names:
        path = os.path.join(base, n)
        name = os.path.relpath(path, unzipped)
        if n.lower().endswith((".exe", ".dll")):
            pe += 1
        listed(name, path)
listed(os.path.basename(setup), setup)
libraries = {c["bom-ref"]: c for c in bom["components"] if c.get("type") == "library"}
for ref, source in (("qt", "qt6-base"), ("openssl", "openssl"), ("zlib", "zlib"),
                    ("nlohmann-json", "nlohmann-json3"), ("mingw-w64-runtime", "mingw-w64"),
                    ("gcc-runtime", "gcc-mingw-w64"), ("qt:pcre2", "qt6-base"),
                    ("qt:harfbuzz-ng", "qt6-base"), ("qt:libpng", "qt6-base")):
    c = libraries.get(ref)
    if not c:
        faults.append(f"no component {ref}")
        continue
    properties = {p["name"]: p["value"] for p in c.get("properties", [])}
    if not c.get("version") or not c.get("licenses") or properties.get("debian:source-package") != source \
            or not properties.get("debian:source-version"):
        faults.append(f"{ref}: version, licence or Debian source package {source} missing: {c}")
for c in libraries.values():
    if not c.get("version") or not c.get("licenses"):
        faults.append(f"{c['bom-ref']}: no version or licence")
versions = {r: libraries[r].get("version") for r in ("qt", "openssl", "zlib") if r in libraries}
if versions.get("qt") != "6.8.2" or versions.get("zlib") != "1.3.1" or not str(versions.get("openssl")).startswith("3.5."):
    faults.append(f"the SDK's versions are wrong: {versions}")
depends = {d["ref"]: d.get("dependsOn", []) for d in bom.get("dependencies", [])}
if "qt:pcre2" not in depends.get("file:quelmor/Qt6Core.dll", []):
    faults.append("Qt6Core.dll does not depend on qt:pcre2")
refs = {c.get("bom-ref") for c in bom["components"]} | {"quelmor"}
dangling = sorted({r for deps in depends.values() for r in deps} - refs)
if dangling:
    faults.append(f"dependencies name what the SBOM does not hold: {dangling}")
for f in faults:
    print("SBOM:", f, file=sys.stderr)
print(f"SBOM: the zip's files ({pe} PE files among them) and the installer with their sha256, {len(libraries)} components")
sys.exit(1 if faults else 0)
PY
python3 "$root/scripts/lib/check_notices.py" "$work/unzipped/quelmor" --sdk "$sdk" >&2 ||
  fail "the zip's folder (with quelmor-tool.exe) lacks notices"

# The source bundle: what the notices list is in it with the sha256 they give, with no help from
# check_notices.py.
bundle=quelmor-$version-third-party-sources.tar
[[ -s $bundle ]] || fail "no $bundle"
grep -q "  $bundle\$" SHA256SUMS || fail "SHA256SUMS does not list $bundle"
notices=$work/unzipped/quelmor/THIRD-PARTY-NOTICES.txt
grep -q "Source bundle: $bundle sha256 $(sha256sum "$bundle" | cut -d' ' -f1)" "$notices" ||
  fail "the notices do not give $bundle's sha256"
rm -rf "$work/bundle" && mkdir -p "$work/bundle" && tar -xf "$bundle" -C "$work/bundle"
top=$work/bundle/quelmor-$version-third-party-sources
sed -n 's/^    \([0-9a-f]\{64\}\)  \(.*\)$/\1  \2/p' "$notices" > "$work/bundle-listed"
for kind in 'sources/qt6-base_.*\.orig\.tar' 'sources/qt6-base_.*\.debian\.tar' 'sources/openssl_.*\.orig\.tar\.gz$' \
            'sources/zlib_.*\.orig\.tar' 'recipe/windows-sdk-build\.sh' 'recipe/sources\.txt' TOOLCHAIN.txt; do
  grep -q "  $kind" "$work/bundle-listed" || fail "the notices list no $kind"
done
(cd "$top" && sha256sum --quiet -c "$work/bundle-listed") || fail "the bundle's files differ from the notices"
cmp -s "$top/recipe/windows-sdk-build.sh" "$root/scripts/lib/windows-sdk-build.sh" || fail "the bundle's recipe is not the repository's"
cmp -s "$top/recipe/sources.txt" "$sdk/share/quelmor-sdk/sources.txt" || fail "the bundle's sources.txt is not the SDK's"
qt_debian=$(ls "$top"/sources/qt6-base_*.debian.tar.xz)
tar -tJf "$qt_debian" > "$work/bundle-patches"
while read -r patch; do
  grep -qx "debian/patches/$patch" "$work/bundle-patches" || fail "patch $patch is not in $(basename "$qt_debian")"
done < <(sed -n 's/^patch //p' "$top/recipe/sources.txt")
# The recipe's want=() table names each package's exact version; the bundle's .dsc files are those.
for package in qt6-base openssl zlib; do
  want=$(grep -o "\[$package\]=\"[^\"]*\"" "$top/recipe/windows-sdk-build.sh" | sed 's/.*="\(.*\)"/\1/')
  [[ -n $want ]] || fail "the recipe names no version of $package"
  got=$(sed -n 's/^Version: //p' "$top/sources/${package}_${want#*:}.dsc" 2>/dev/null)
  [[ $got == "$want" ]] || fail "the bundle's $package is '$got', the recipe builds $want"
  ls "$top/sources/${package}_$(sed 's/^[0-9]*://; s/-[^-]*$//' <<<"$want").orig.tar."* >/dev/null 2>&1 ||
    fail "the bundle lacks the original tarball of $package $want"
done
echo "source bundle: $(wc -l < "$work/bundle-listed") files as the notices give, the recipe's versions"

# The installer under Wine, silent: every PE file it installs verifies, its uninstaller too.
export WINEDEBUG=-all WINEPREFIX=$work/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
"$wine" wineboot -i >/dev/null 2>&1 || true
timeout 300 "$wine" "$work/out/$setup" /S || fail "the silent install failed"
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x Public | head -1)
installed=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/quelmor
[[ -f $installed/uninstall.exe ]] || fail "nothing installed in $installed"
[[ ! -e $installed/quelmor-tool.exe ]] || fail "the installer ships quelmor-tool.exe"
python3 "$root/scripts/lib/check_notices.py" "$installed" >/dev/null || fail "the installed folder lacks notices"
mapfile -d '' pe < <(find "$installed" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
for file in "${pe[@]}"; do verified "$file"; done
/usr/bin/python3 "$root/scripts/lib/check_pe_versions.py" --installer-name="$setup" "$installed" ||
  fail "a PE file of ours installed without its version block"
echo "installed: ${#pe[@]} PE files verify with their time stamps, uninstall.exe among them"
echo "PASS"
