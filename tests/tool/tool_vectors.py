#!/usr/bin/env python3
"""Runs quelmor-tool on every public vector it can reproduce and compares its output."""
import json
import os
import sys
import tempfile

from tool_checks import ToolChecks

tool, vectors = sys.argv[1], sys.argv[2]
checks = ToolChecks(tool)
check, run = checks.check, checks.run


def load(name):
    with open(os.path.join(vectors, name), encoding="utf-8") as f:
        return json.load(f)


info = os.path.join(vectors, "info.txt")

for c in load("codegen.json")["cases"]:
    rc, out, err = run(["code", "--secrets", os.path.join(vectors, c["asset"]),
                        "--ms", str(c["ms"]), "--digits", str(c["digits"])])
    name = f"code ms={c['ms']} digits={c['digits']}"
    if "error" in c:
        check(name, rc != 0 and out == "" and err != "", (rc, out, err))
    else:
        check(name, rc == 0 and out == c["code"] + "\n", (rc, out, err))

for c in load("signature.json")["cases"]:
    body = "{" + ",".join(json.dumps(k) + ":" + json.dumps(v) for k, v in c["pairs"]) + "}"
    rc, out, err = run(["sign"], body)
    check("sign", rc == 0 and out == c["hash"] + "\n", (rc, out, err))

env = load("envelope.json")
for r in env["requests"]:
    body = "{" + ",".join(json.dumps(k) + ":" + json.dumps(v) for k, v in r["signed_pairs"]) + "}"
    rc, out, err = run(["encrypt", "--secrets", info, "--date", r["date"]], body)
    check("encrypt " + r["name"], rc == 0 and out == r["envelope"] + "\n", (rc, out, err))

for r in env["responses"]:
    rc, out, err = run(["decrypt", "--secrets", info], r["envelope"])
    if r["plaintext"] == "error":
        check("decrypt " + r["name"], rc == 1 and out == "error\n", (rc, out, err))
    else:
        check("decrypt " + r["name"], rc == 0 and out == r["plaintext"] + "\n", (rc, out, err))

for r in env["reader_failures"]:
    rc, out, err = run(["decrypt", "--secrets", info], r["envelope"])
    check("decrypt " + r["name"], rc == 1 and out == "error\n", (rc, out, err))

# Usage errors go to standard error with a non-zero exit.
rc, out, err = run(["code", "--secrets", info, "--ms", "x", "--digits", "4"])
check("code rejects a non-numeric --ms", rc != 0 and out == "" and "--ms" in err, (rc, out, err))
rc, out, err = run(["sign"], '{"a":1}')
check("sign rejects non-text values", rc != 0 and out == "", (rc, out, err))
rc, out, err = run(["code", "--secrets", "/nonexistent", "--ms", "1", "--digits", "4"])
check("code names an unreadable secrets file", rc != 0 and "/nonexistent" in err, (rc, out, err))

checks.finish()
