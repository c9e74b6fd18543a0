#!/usr/bin/env python3
"""quelmor-tool and quelmor-devbank behave like command-line tools.

--help and --version print to standard output and exit 0; every command of quelmor-tool has its
own usage text (COMMAND --help), and a usage error prints that text to standard error with exit
code 2; `box dump` with a key that is not the file's fails with exit code 1 and says so, and so
does a file of which nothing can be read, while the right key prints the records.
Usage: tool_cli_check.py QUELMOR_TOOL QUELMOR_DEVBANK VERSION
"""
import base64
import json
import os
import subprocess
import sys
import tempfile

tool, devbank, version = sys.argv[1:4]
failures = []


def run(args, stdin=b""):
    p = subprocess.run(args, input=stdin, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def expect(name, ok, detail):
    if not ok:
        failures.append(f"{name}: {detail}")


# (command line, exit code, text standard output must contain, text standard error must contain)
cases = [
    ([tool, "--help"], 0, "quelmor-tool box dump", ""),
    ([tool, "-h"], 0, "quelmor-tool --help | --version", ""),
    ([tool, "--version"], 0, f"quelmor-tool {version}\n", ""),
    ([tool, "code", "--help"], 0, "usage: quelmor-tool code --secrets FILE", ""),
    ([tool, "sign", "--help"], 0, "usage: quelmor-tool sign", ""),
    ([tool, "encrypt", "--help"], 0, "usage: quelmor-tool encrypt", ""),
    ([tool, "decrypt", "--help"], 0, "usage: quelmor-tool decrypt", ""),
    ([tool, "box", "--help"], 0, "quelmor-tool box put", ""),
    ([tool, "box", "dump", "--help"], 0, "quelmor-tool box dump", ""),
    ([tool, "verify-signature", "--help"], 0, "usage: quelmor-tool verify-signature", ""),
    ([tool, "verify-signature", "--publisher", "Norvane", sys.argv[0]], 1, "",
     "verify-signature: "),
    ([devbank, "--help"], 0, "usage: quelmor-devbank --data DIR", ""),
    ([devbank, "--version"], 0, f"quelmor-devbank {version}\n", ""),
    ([devbank, "--data", "/nonexistent", "--help"], 0, "usage: quelmor-devbank", ""),
    # Usage errors: the command's own usage on standard error, nothing on standard output.
    ([tool], 2, "", "usage: quelmor-tool COMMAND"),
    ([tool, "frobnicate"], 2, "", "unknown command 'frobnicate'"),
    ([tool, "code", "--ms", "1"], 2, "", "usage: quelmor-tool code --secrets FILE"),
    ([tool, "box"], 2, "", "quelmor-tool box dump"),
    ([devbank], 2, "", "usage: quelmor-devbank --data DIR"),
    ([devbank, "--port", "x", "--data", "d"], 2, "", "--port needs a number"),
]
for args, code, out, err in cases:
    name = " ".join(os.path.basename(a) if i == 0 else a for i, a in enumerate(args))
    got_code, got_out, got_err = run(args)
    expect(name, got_code == code, f"exit {got_code}, wanted {code} (stderr: {got_err.strip()})")
    expect(name, out in got_out, f"standard output {got_out!r} lacks {out!r}")
    expect(name, err in got_err, f"standard error {got_err!r} lacks {err!r}")
    if code == 0:
        expect(name, got_err == "", f"standard error not empty: {got_err!r}")
    else:
        expect(name, got_out == "", f"standard output not empty: {got_out!r}")


def key_text(byte):
    return base64.urlsafe_b64encode(bytes([byte]) * 32).decode()


with tempfile.TemporaryDirectory() as work:
    user = {"serialNumber": "1234567890", "activationCode": "ABCD", "appState": "active",
            "brand": "b", "model": "m"}
    right, wrong = key_text(7), key_text(9)
    code, _, err = run([tool, "box", "put", "--key", "-", "--dir", work],
                       (right + "\n" + json.dumps(user)).encode())
    expect("box put", code == 0, f"exit {code}: {err}")
    box = os.path.join(work, "user.box")
    for name, key in (("right", right), ("wrong", wrong)):
        with open(os.path.join(work, name + ".key"), "w") as f:
            f.write(key + "\n")

    code, out, err = run([tool, "box", "dump", "--key-file", os.path.join(work, "right.key"), box])
    expect("box dump, right key", code == 0, f"exit {code}: {err}")
    records = json.loads(out)["records"] if code == 0 else []
    expect("box dump, right key", any(r["value"] == user for r in records), f"records {records}")

    code, out, err = run([tool, "box", "dump", "--key-file", os.path.join(work, "wrong.key"), box])
    expect("box dump, wrong key", code == 1, f"exit {code}, wanted 1")
    expect("box dump, wrong key", out == "", f"printed {out!r}")
    expect("box dump, wrong key", "the key does not open" in err, f"standard error {err!r}")

    # A file whose first frame is cut short: nothing readable, and not said to be a wrong key.
    cut = os.path.join(work, "cut.box")
    with open(box, "rb") as f:
        whole = f.read()
    with open(cut, "wb") as f:
        f.write(whole[:10])
    code, out, err = run([tool, "box", "dump", "--key-file", os.path.join(work, "right.key"), cut])
    expect("box dump, cut file", code == 1, f"exit {code}, wanted 1")
    expect("box dump, cut file", "holds no readable record: past end at offset 0" in err,
           f"standard error {err!r}")

    # A whole file with a damaged tail: the good records are shown, the drop is reported.
    tail = os.path.join(work, "tail.box")
    with open(tail, "wb") as f:
        f.write(whole + b"\x30\x00\x00\x00junk")
    code, out, err = run([tool, "box", "dump", "--key-file", os.path.join(work, "right.key"), tail])
    expect("box dump, damaged tail", code == 0, f"exit {code}: {err}")
    expect("box dump, damaged tail", "dropped (past end)" in err, f"standard error {err!r}")

    # An empty file is an empty store, not an error.
    empty = os.path.join(work, "empty.box")
    open(empty, "wb").close()
    code, out, err = run([tool, "box", "dump", "--key-file", os.path.join(work, "wrong.key"), empty])
    expect("box dump, empty file", code == 0 and json.loads(out)["records"] == [],
           f"exit {code}, {out!r} {err!r}")

for failure in failures:
    print("FAIL", failure)
print(f"{len(cases) + 6} checks, {len(failures)} failures")
sys.exit(1 if failures else 0)
