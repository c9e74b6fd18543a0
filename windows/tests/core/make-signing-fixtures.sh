#!/usr/bin/env bash
# Makes the signed and spoiled installers that the WinVerifyTrust tests read, in OUT_DIR:
#   unsigned.exe          the development installer as built
#   signed.exe            signed for "Norvane Test Publisher" under a throwaway CA
#   other-publisher.exe   signed for "Someone Else" under the same CA
#   changed.exe           signed.exe with one byte of the image changed afterwards
#   truncated.exe         signed.exe cut inside its certificate table
#   server-cert.exe       signed with a TLS server certificate of the same CA
#   ecdsa-signed.exe      signed for the publisher with P-256 keys (Wine 8 cannot verify these)
#   no-common-name.exe    signed with a certificate whose subject has no common name
#   two-common-names.exe  signed with a certificate whose subject names "Norvane Test Publisher"
#                         and "Someone Else"
#   blob.exe              signed.exe with an unsigned attribute of 1,024 chosen bytes added
#   nested.exe            signed.exe with a second, nested signature (an unsigned attribute)
#   after-entry.exe       signed.exe with 1,024 chosen bytes after its WIN_CERTIFICATE, the
#                         certificate table grown to hold them
#   inside-entry.exe      signed.exe with 1,024 chosen bytes after the signature's DER inside
#                         its WIN_CERTIFICATE, the entry and the table grown to hold them
#   second-entry.exe      signed.exe with a second WIN_CERTIFICATE of chosen bytes in its table
#   publisher.pubkey.sha256, other.pubkey.sha256   SHA-256 of those signers' public keys (hex)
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
leaf() {  # NAME SUBJECT EXTENDED_USAGE [CA]
  local ca=${4:-ca}
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" -multivalue-rdn 2>/dev/null
  printf "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n" \
    "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -out "$1.pem" \
    -days 3650 -extfile "$1.ext" 2>/dev/null
}
leaf publisher "/CN=Norvane Test Publisher" codeSigning
leaf other "/CN=Someone Else" codeSigning
leaf server "/CN=localhost" serverAuth
leaf nocn "/O=Norvane Test Publisher" codeSigning
leaf twocn "/CN=Norvane Test Publisher/CN=Someone Else" codeSigning
for k in publisher other; do
  openssl x509 -in "$k.pem" -noout -pubkey | openssl pkey -pubin -outform DER |
    openssl dgst -sha256 -r | cut -d' ' -f1 > "$out/$k.pubkey.sha256"
done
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
sign nocn no-common-name.exe
sign twocn two-common-names.exe
head -c 1024 /dev/urandom > blob.bin
osslsigncode add -addUnauthenticatedBlob -in "$out/signed.exe" -out "$out/blob.exe" >/dev/null
osslsigncode sign -nest -certs other.pem -key other.key -h sha256 -in "$out/signed.exe" \
  -out "$out/nested.exe" >/dev/null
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

# Hidden bytes where the image digest does not look: the certificate table and its entry.
directory = optional + (144 if data[optional:optional + 2] == b"\x0b\x02" else 128)
size = struct.unpack_from("<I", data, directory + 4)[0]
chosen = bytes((i * 7 + 3) & 0xFF for i in range(1024))
def with_table(extra_size, body):
    out_data = bytearray(body)
    struct.pack_into("<I", out_data, directory + 4, size + extra_size)
    return out_data
open(out + "/after-entry.exe", "wb").write(with_table(1024, data + chosen))
length = struct.unpack_from("<I", data, table)[0]
der = data[table + 8:table + length]
der_length = 2 + (der[1] & 0x7F if der[1] & 0x80 else 0) + (int.from_bytes(der[2:2 + (der[1] & 0x7F)], "big") if der[1] & 0x80 else der[1])
at = table + 8 + der_length
inside = bytearray(data[:at] + chosen + data[at:])
struct.pack_into("<I", inside, table, length + 1024)
open(out + "/inside-entry.exe", "wb").write(with_table(1024, inside))
second = struct.pack("<IHH", 8 + 1016, 0x0200, 0x0002) + chosen[:1016]
open(out + "/second-entry.exe", "wb").write(with_table(1024, data + second))
PY
