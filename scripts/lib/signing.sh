# shellcheck shell=bash
# The release's signing key and certificate, sourced by windows/installer/sign-pe.sh and
# scripts/release.sh. The key is a PEM file (development) or a key held on a PKCS#11 token or HSM
# (a pkcs11: URI and the token's module); the certificate is a PEM file or is read from the token.
# The environment (QUELMOR_SIGN_*) is described in sign-pe.sh. PE files are signed by osslsigncode,
# whose PKCS#11 support goes through OpenSSL's pkcs11 engine (libengine-pkcs11-openssl); the
# detached CMS signatures through `openssl cms` with the same engine; a certificate on the token is
# read with p11tool (gnutls-bin).

signing_fail() { echo "signing: $*" >&2; return 1; }

signing_is_uri() { [[ $1 == pkcs11:* ]]; }

# The environment is checked before any file is touched: a URI must be one line of printable
# characters, files must exist, and a URI needs the module.
signing_check_config() {
  local key=${QUELMOR_SIGN_KEY:-} cert=${QUELMOR_SIGN_CERT:-} module=${QUELMOR_SIGN_PKCS11_MODULE:-}
  [[ -n $key ]] || { signing_fail "QUELMOR_SIGN_KEY names no signing key (a PEM file or a pkcs11: URI)"; return 1; }
  [[ -n $cert ]] || { signing_fail "QUELMOR_SIGN_CERT names no signing certificate (a PEM file or a pkcs11: URI)"; return 1; }
  local value
  for value in "$key" "$cert"; do
    if signing_is_uri "$value" && [[ ! $value =~ ^pkcs11:[[:graph:]]*$ ]]; then
      signing_fail "not a PKCS#11 URI (spaces or control characters): $(printf '%q' "$value")"; return 1
    fi
  done
  if signing_is_uri "$key" || signing_is_uri "$cert"; then
    [[ -n $module ]] || { signing_fail "a pkcs11: URI needs the token's PKCS#11 module (--pkcs11-module, QUELMOR_SIGN_PKCS11_MODULE)"; return 1; }
    [[ -f $module && -r $module ]] || { signing_fail "the PKCS#11 module $module does not exist or cannot be read"; return 1; }
    signing_is_uri "$key" || { signing_fail "the certificate is on the token ($cert) but the key is not a pkcs11: URI"; return 1; }
  elif [[ -n $module ]]; then
    signing_fail "a PKCS#11 module ($module) was given but the key $key is not a pkcs11: URI"; return 1
  fi
  signing_is_uri "$key" || [[ -f $key && -r $key ]] || { signing_fail "the signing key $key does not exist"; return 1; }
  signing_is_uri "$cert" || [[ -f $cert && -r $cert ]] || { signing_fail "the signing certificate $cert does not exist"; return 1; }
  [[ -z ${QUELMOR_SIGN_PIN_FILE:-} || ( -f $QUELMOR_SIGN_PIN_FILE && -r $QUELMOR_SIGN_PIN_FILE ) ]] ||
    { signing_fail "the PIN file $QUELMOR_SIGN_PIN_FILE does not exist"; return 1; }
  [[ -z ${QUELMOR_SIGN_CHAIN:-} || ( -f $QUELMOR_SIGN_CHAIN && -r $QUELMOR_SIGN_CHAIN ) ]] ||
    { signing_fail "the chain file $QUELMOR_SIGN_CHAIN does not exist"; return 1; }
  return 0
}

# What signs, for messages: the URI and module, or the key file.
signing_describe() {
  if signing_is_uri "$QUELMOR_SIGN_KEY"; then
    echo "the token key $QUELMOR_SIGN_KEY (module $QUELMOR_SIGN_PKCS11_MODULE)"
  else
    echo "the key $QUELMOR_SIGN_KEY"
  fi
}

# SIGNING_OSSLSIGNCODE_ARGS: osslsigncode's options naming the key and certificate.
signing_osslsigncode_args() {
  SIGNING_OSSLSIGNCODE_ARGS=()
  if signing_is_uri "$QUELMOR_SIGN_KEY"; then
    SIGNING_OSSLSIGNCODE_ARGS+=(-pkcs11module "$QUELMOR_SIGN_PKCS11_MODULE")
    if signing_is_uri "$QUELMOR_SIGN_CERT"; then
      SIGNING_OSSLSIGNCODE_ARGS+=(-pkcs11cert "$QUELMOR_SIGN_CERT")
    else
      SIGNING_OSSLSIGNCODE_ARGS+=(-certs "$QUELMOR_SIGN_CERT")
    fi
  else
    SIGNING_OSSLSIGNCODE_ARGS+=(-certs "$QUELMOR_SIGN_CERT")
  fi
  SIGNING_OSSLSIGNCODE_ARGS+=(-key "$QUELMOR_SIGN_KEY")
  [[ -z ${QUELMOR_SIGN_PIN_FILE:-} ]] || SIGNING_OSSLSIGNCODE_ARGS+=(-readpass "$QUELMOR_SIGN_PIN_FILE")
  [[ -z ${QUELMOR_SIGN_CHAIN:-} ]] || SIGNING_OSSLSIGNCODE_ARGS+=(-ac "$QUELMOR_SIGN_CHAIN")
}

# signing_certificates DIR: writes DIR/signer.pem (the signing certificate alone) and
# DIR/chain.pem (the certificates after it in the certificate file, then QUELMOR_SIGN_CHAIN's),
# each checked to parse as X.509.
signing_certificates() {
  local dir=$1 all=$1/certificate-file.pem
  if signing_is_uri "$QUELMOR_SIGN_CERT"; then
    local uri=$QUELMOR_SIGN_CERT
    [[ $uri == *type=* ]] || uri="$uri;type=cert"
    if ! p11tool --provider "$QUELMOR_SIGN_PKCS11_MODULE" --export "$uri" > "$all" 2>"$dir/p11tool.err" ||
       [[ ! -s $all ]]; then
      signing_fail "the token holds no certificate at $QUELMOR_SIGN_CERT (module $QUELMOR_SIGN_PKCS11_MODULE): $(tr '\n' ' ' < "$dir/p11tool.err")"
      return 1
    fi
  else
    cp "$QUELMOR_SIGN_CERT" "$all"
  fi
  # Split at each certificate: the first is the signer's, the rest its chain.
  awk -v first="$dir/signer.pem" -v rest="$dir/chain.pem" '
    /-----BEGIN CERTIFICATE-----/ { n++; inside = 1 }
    inside { print > (n == 1 ? first : rest) }
    /-----END CERTIFICATE-----/ { inside = 0 }' "$all"
  if [[ ! -s $dir/signer.pem ]] || ! openssl x509 -in "$dir/signer.pem" -noout 2>/dev/null; then
    signing_fail "the signing certificate $QUELMOR_SIGN_CERT holds no PEM certificate that parses"; return 1
  fi
  [[ -z ${QUELMOR_SIGN_CHAIN:-} ]] || cat "$QUELMOR_SIGN_CHAIN" >> "$dir/chain.pem"
  touch "$dir/chain.pem"
  if [[ -s $dir/chain.pem ]]; then
    openssl crl2pkcs7 -nocrl -certfile "$dir/chain.pem" -out /dev/null 2>/dev/null ||
      { signing_fail "the certificate chain (after the signer's, or $QUELMOR_SIGN_CHAIN) does not parse"; return 1; }
  fi
}

# signing_cms FILE OUT DIR: a detached CMS signature (DER, binary content, SHA-256) over FILE,
# carrying the signing certificate and its chain, with DIR from signing_certificates.
signing_cms() {
  local file=$1 out=$2 dir=$3 args=() report
  if signing_is_uri "$QUELMOR_SIGN_KEY"; then
    args+=(-engine pkcs11 -keyform engine)
  fi
  [[ -z ${QUELMOR_SIGN_PIN_FILE:-} ]] || args+=(-passin "file:$QUELMOR_SIGN_PIN_FILE")
  [[ ! -s $dir/chain.pem ]] || args+=(-certfile "$dir/chain.pem")
  if ! report=$(PKCS11_MODULE_PATH=${QUELMOR_SIGN_PKCS11_MODULE:-} openssl cms -sign -binary -md sha256 \
                  -signer "$dir/signer.pem" -inkey "$QUELMOR_SIGN_KEY" "${args[@]}" \
                  -in "$file" -outform DER -out "$out" 2>&1); then
    rm -f "$out"
    signing_fail "cannot sign $file with $(signing_describe):"
    grep -v '^Engine "pkcs11" set\.$' <<<"$report" | sed 's/^/  /' >&2
    return 1
  fi
}

# signing_probe DIR: signs a short text with the key and checks the signature against the
# certificate, so a wrong module, URI, PIN or a key that does not belong to the certificate stops
# a release before anything is built or signed.
signing_probe() {
  local dir=$1
  signing_certificates "$dir" || return 1
  printf 'quelmor signing probe\n' > "$dir/probe.txt"
  signing_cms "$dir/probe.txt" "$dir/probe.sig" "$dir" || return 1
  openssl cms -verify -binary -inform DER -in "$dir/probe.sig" -content "$dir/probe.txt" \
    -noverify -certfile "$dir/signer.pem" -out /dev/null 2>/dev/null ||
    { signing_fail "the signature made with $(signing_describe) does not verify with the certificate $QUELMOR_SIGN_CERT"; return 1; }
}
