#!/usr/bin/env bash
# Makes the signed and spoiled installers that the WinVerifyTrust tests read, in OUT_DIR:
#   unsigned.exe          the development installer as built
#   signed.exe            signed for "Norvane Test Publisher" under a throwaway CA
#   other-publisher.exe   signed for "Someone Else" under the same CA
#   changed.exe           signed.exe with one byte of the image changed afterwards
#   truncated.exe         signed.exe cut inside its certificate table
#   server-cert.exe       signed with a TLS server certificate of the same CA
#   ecdsa-signed.exe      signed for the publisher with P-256 keys (Wine 8 cannot verify these)
# RSA keys elsewhere: Wine 8's crypt32 does not verify ECDSA certificate signatures.
# Usage: make-signing-fixtures.sh UNSIGNED_EXE OUT_DIR
set -euo pipefail
in=$1
out=$2
rm -rf "$out"
mkdir -p "$out/pki"
cd "$out/pki"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
  -subj "/CN=quelmor Windows test CA" -days 3650 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
leaf() {  # NAME COMMON_NAME EXTENDED_USAGE [CA]
  local ca=${4:-ca}
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  printf "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n" \
    "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -out "$1.pem" \
    -days 3650 -extfile "$1.ext" 2>/dev/null
}
leaf publisher "Norvane Test Publisher" codeSigning
leaf other "Someone Else" codeSigning
leaf server "localhost" serverAuth
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ecca.key \
  -out ecca.pem -subj "/CN=quelmor Windows test EC CA" -days 3650 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.csr \
  -subj "/CN=Norvane Test Publisher" 2>/dev/null
cp publisher.ext ec.ext
openssl x509 -req -in ec.csr -CA ecca.pem -CAkey ecca.key -CAcreateserial -out ec.pem -days 3650 \
  -extfile ec.ext 2>/dev/null
sign() { osslsigncode sign -certs "$1.pem" -key "$1.key" -h sha256 -in "$in" -out "$out/$2" >/dev/null; }
sign publisher signed.exe
sign other other-publisher.exe
sign server server-cert.exe
sign ec ecdsa-signed.exe
cp "$in" "$out/unsigned.exe"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
data = bytearray(open(out + "/signed.exe", "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
table = struct.unpack_from("<I", data, optional + (144 if data[optional:optional + 2] == b"\x0b\x02" else 128))[0]
changed = bytearray(data)
changed[table // 2] ^= 1
open(out + "/changed.exe", "wb").write(changed)
open(out + "/truncated.exe", "wb").write(data[:table + 40])
PY
