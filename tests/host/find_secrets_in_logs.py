#!/usr/bin/env python3
"""Fails when a secret of a walkthrough run appears in any of its logs.

    find_secrets_in_logs.py SECRETS.json LOG_FILE...

SECRETS.json is what scripts/test/journey/linux.sh --secrets-file wrote: the PIN and activation code it
typed (and a mistyped PIN), the OTP from the clipboard, the auth code the bank saw, the store key(s) from the protected
key file and the five shared-secret sections. Each is looked for as it is and in the encodings a
careless log line would use: hex (either case), Base64 and base64url (with and without padding),
URL-quoted, and, for a key that is itself Base64 text, its decoded bytes in those encodings.
Short secrets (PIN, activation code, OTP) count only as whole words, so that a 6-digit PIN is not
"found" inside a 13-digit timestamp. Before the logs are read, every pattern is checked to find
itself planted in a line, so the check cannot pass by matching nothing. Prints which secret, in
which form, in which file and line; never the secret itself.
"""

import base64
import binascii
import json
import re
import sys
import urllib.parse

SHORT = 12  # below this length a secret counts only as a whole word


def b64_forms(data):
    forms = set()
    for encode in (base64.b64encode, base64.urlsafe_b64encode):
        text = encode(data).decode()
        forms.update({text, text.rstrip("=")})
    return forms


def encodings(secret):
    """Every (form name, text) a secret could take in a log line."""
    raw = secret.encode()
    forms = {("as is", secret), ("hex", raw.hex()), ("HEX", raw.hex().upper())}
    forms.update(("Base64", f) for f in b64_forms(raw))
    quoted = urllib.parse.quote(secret, safe="")
    if quoted != secret:
        forms.add(("URL-quoted", quoted))
    # A key kept as Base64 text: its bytes may be logged in another encoding.
    if re.fullmatch(r"[A-Za-z0-9+/_-]{16,}={0,2}", secret):
        try:
            decoded = base64.b64decode(secret.replace("-", "+").replace("_", "/") + "==")
        except binascii.Error:
            decoded = b""
        if len(decoded) >= 8:
            forms.update({("its bytes in hex", decoded.hex()),
                          ("its bytes in HEX", decoded.hex().upper())})
            forms.update(("its bytes in Base64", f) for f in b64_forms(decoded))
    return sorted(forms)


def pattern(text):
    if len(text) < SHORT:
        return re.compile(r"(?<![0-9A-Za-z])" + re.escape(text) + r"(?![0-9A-Za-z])")
    return re.compile(re.escape(text))


def needles(secrets):
    """(label, form, compiled pattern) for every secret of the run."""
    named = [("PIN", secrets["pin"]), ("mistyped PIN", secrets["wrongPin"]),
             ("activation code", secrets["activationCode"]),
             ("OTP", secrets["otp"]), ("auth code", secrets["authCode"])]
    named += [("store key", key) for key in secrets["storeKeys"]]
    named += [(f"shared secret section {i + 1}", s) for i, s in enumerate(secrets["sharedSecrets"])]
    found = []
    for label, secret in named:
        if not secret:
            raise SystemExit(f"the run recorded no {label}")
        for form, text in encodings(secret):
            found.append((label, form, text, pattern(text)))
    return found


def self_check(all_needles, serial):
    """Every pattern must find its text in a log-like line, and the serial number (no secret)
    must not be mistaken for one."""
    for label, form, text, regex in all_needles:
        planted = f"quelmor.login: sent {text} to the bank\n"
        if not regex.search(planted):
            raise SystemExit(f"self-check: the {label} ({form}) pattern misses a planted line")
        if regex.search(f"quelmor: serial {serial}\n") and serial != text:
            raise SystemExit(f"self-check: the {label} ({form}) pattern matches the serial number")


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        secrets = json.load(f)
    all_needles = needles(secrets)
    self_check(all_needles, secrets["serial"])
    hits = 0
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                seen = set()
                for label, form, _, regex in all_needles:
                    if (label, form) not in seen and regex.search(line):
                        seen.add((label, form))
                        hits += 1
                        print(f"SECRET IN LOG: the {label} ({form}) in {path}:{number}")
    print(f"looked for {len(all_needles)} forms of "
          f"{len({n[0] for n in all_needles})} secrets in {len(sys.argv) - 2} logs: {hits} found")
    return 1 if hits else 0


if __name__ == "__main__":
    sys.exit(main())
