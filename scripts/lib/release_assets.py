#!/usr/bin/env python3
"""Checks a bank's assets before a release: what the program reads at start-up must be there and
sane, or the release is refused with a message that names the file and what is wrong.

  release_assets.py ASSETS_DIR [--version X.Y.Z --previous-version X.Y.Z]

ASSETS_DIR holds `.env`, `assets/info.txt` and `assets/cert/cert.pem` (the layout of the program's
data/resources folder). Checks:
  .env                  "prod_base_url", "ssp_url" and "IB_url", each an https address with a host
                        (read as the program reads the file: key=value lines, "#" comments,
                        optional "export " and one pair of quotes)
  assets/info.txt       splits at "---" into exactly five sections, none of them empty
  assets/cert/cert.pem  PEM certificates only, at least one, each one parses
  the version           higher than the previous release's, when that is given
Prints nothing and exits 0 when all is well; otherwise one line per fault on standard error and
exit code 1.
"""
import argparse
import os
import re
import subprocess
import sys
from urllib.parse import urlsplit

ENV_KEYS = ("prod_base_url", "ssp_url", "IB_url")
SECTIONS = ("generator secret", "signature key", "payload key", "nonce seed", "associated data")


def read_env(text):
    table = {}
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#") or "=" not in line:
            continue
        key, value = line.split("=", 1)
        key = key.strip()
        if key.startswith("export "):
            key = key[len("export "):].strip()
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        table[key] = value
    return table


def check_env(path):
    if not os.path.isfile(path):
        return [f"{path}: missing"]
    try:
        text = open(path, encoding="utf-8").read()
    except (OSError, UnicodeDecodeError) as e:
        return [f"{path}: cannot be read as UTF-8 text ({e})"]
    table = read_env(text)
    faults = []
    for key in ENV_KEYS:
        value = table.get(key)
        if value is None:
            faults.append(f"{path}: no \"{key}\" entry")
            continue
        parts = urlsplit(value)
        if parts.scheme != "https" or not parts.hostname:
            faults.append(f"{path}: \"{key}\" must be an https address with a host, not \"{value}\"")
    return faults


def check_secrets(path):
    if not os.path.isfile(path):
        return [f"{path}: missing"]
    try:
        text = open(path, "rb").read().decode("utf-8")
    except (OSError, UnicodeDecodeError) as e:
        return [f"{path}: cannot be read as UTF-8 text ({e})"]
    sections = text.split("---")
    if len(sections) != len(SECTIONS):
        return [f"{path}: splits at \"---\" into {len(sections)} section(s), not the five "
                f"({', '.join(SECTIONS)})"]
    return [f"{path}: section {i + 1} ({SECTIONS[i]}) is empty"
            for i, section in enumerate(sections) if not section.strip()]


PEM_BLOCK = re.compile(rb"-----BEGIN ([A-Z0-9 ]+)-----\r?\n(.*?)-----END \1-----", re.S)


def check_certificates(path):
    if not os.path.isfile(path):
        return [f"{path}: missing"]
    data = open(path, "rb").read()
    blocks = list(PEM_BLOCK.finditer(data))
    if not blocks:
        return [f"{path}: holds no PEM certificate"]
    faults = []
    for i, block in enumerate(blocks, 1):
        if block.group(1) != b"CERTIFICATE":
            faults.append(f"{path}: block {i} is a \"{block.group(1).decode()}\", not a CERTIFICATE")
            continue
        parsed = subprocess.run(["openssl", "x509", "-noout", "-subject"], input=block.group(0),
                                capture_output=True)
        if parsed.returncode != 0:
            faults.append(f"{path}: certificate {i} does not parse")
    return faults


def version_tuple(text):
    if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", text or ""):
        return None
    return tuple(int(p) for p in text.split("."))


def check_version(version, previous):
    if version_tuple(version) is None:
        return [f"the version \"{version}\" is not x.y.z"]
    if previous is None:
        return []
    if version_tuple(previous) is None:
        return [f"the previous version \"{previous}\" is not x.y.z"]
    if version_tuple(version) <= version_tuple(previous):
        return [f"the version {version} (cmake/product.cmake) is not higher than the previous "
                f"release's {previous}"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("assets")
    parser.add_argument("--version")
    parser.add_argument("--previous-version")
    options = parser.parse_args()
    faults = (check_env(os.path.join(options.assets, ".env")) +
              check_secrets(os.path.join(options.assets, "assets", "info.txt")) +
              check_certificates(os.path.join(options.assets, "assets", "cert", "cert.pem")))
    if options.version is not None:
        faults += check_version(options.version, options.previous_version)
    for fault in faults:
        print(f"release: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
