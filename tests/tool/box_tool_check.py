#!/usr/bin/env python3
"""Checks quelmor-tool's box commands against an independent reader of the box file format.

The reader here uses only Python's standard library (zlib's CRC-32, hashlib's SHA-256) and the
openssl command for AES-256-CBC. It checks that `box dump` decodes every vector file as the vectors
say without changing it, and that the files `box put` writes decode frame by frame to the records
that were put, through compaction.
"""
import base64
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from tool_checks import ToolChecks

tool, vectors = sys.argv[1], sys.argv[2]
checks = ToolChecks(tool)
check, run = checks.check, checks.run


# ---- independent reader -------------------------------------------------------------------

class Bytes:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("Not enough bytes available.")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def byte(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]


def read_value(r):
    tag = r.byte()
    if tag == 0:
        return None
    if tag == 4:
        return r.take(r.u32()).decode("utf-8")
    if tag == 32:  # AppState: 1 is inActive, everything else active
        return "inActive" if r.byte() == 1 else "active"
    if tag == 33:  # User
        fields = {}
        for _ in range(r.byte()):
            index = r.byte()
            fields[index] = read_value(r)
        state = fields.get(2)
        return {"serialNumber": fields.get(0), "activationCode": fields.get(1),
                "appState": state if state is not None else "inActive",
                "brand": fields.get(3), "model": fields.get(4)}
    raise ValueError(f"tag {tag}")


def aes_cbc_decrypt(key, iv, cipher):
    p = subprocess.run(["openssl", "enc", "-d", "-aes-256-cbc", "-nopad", "-K", key.hex(),
                        "-iv", iv.hex()], input=cipher, capture_output=True, check=True)
    plain = p.stdout
    pad = plain[-1]
    if not 1 <= pad <= 16 or plain[-pad:] != bytes([pad]) * pad:
        raise ValueError("Invalid or corrupted pad block")
    return plain[:-pad]


def read_box(path, key, all_values=True):
    """Frames of a box data file: [(offset, length, key, value or 'deleted')], good length.
    Without all_values only the last frame of each key is decrypted (the others hold None)."""
    data = open(path, "rb").read()
    key_checksum = zlib.crc32(hashlib.sha256(key).digest())
    frames, p = [], 0
    while p < len(data):
        if len(data) - p < 4:
            break
        length = struct.unpack_from("<I", data, p)[0]
        if length < 8 or length > len(data) - p:
            break
        if struct.unpack_from("<I", data, p + length - 4)[0] != zlib.crc32(data[p:p + length - 4],
                                                                          key_checksum):
            break
        r = Bytes(data[p + 4:p + length - 4])
        kind = r.byte()
        record_key = r.u32() if kind == 0 else r.take(r.byte()).decode("utf-8")
        rest = r.data[r.pos:]
        frames.append((p, length, record_key, "deleted" if not rest else rest))
        p += length
    last = {k: i for i, (_, _, k, _) in enumerate(frames)}
    for i, (offset, length, k, rest) in enumerate(frames):
        if rest == "deleted":
            continue
        value = None
        if all_values or last[k] == i:
            value = read_value(Bytes(aes_cbc_decrypt(key, rest[:16], rest[16:])))
        frames[i] = (offset, length, k, value)
    return frames, p


def live_records(frames):
    records = {}
    for _, _, k, v in frames:
        if v == "deleted":
            records.pop(k, None)
        else:
            records[k] = v
    return records


# ---- box dump on every vector file ---------------------------------------------------------

box = json.load(open(os.path.join(vectors, "box", "box.json"), encoding="utf-8"))
key_text = box["key_base64url"]
key = bytes.fromhex(box["key_hex"])
check("key text", base64.urlsafe_b64decode(key_text) == key)

for f in box["files"]:
    path = os.path.join(vectors, "box", f["file"])
    before = open(path, "rb").read()
    mtime = os.stat(path).st_mtime_ns
    rc, out, err = run(["box", "dump", "--key", key_text, path])
    name = f"dump {f['file']}"
    check(name + " untouched", open(path, "rb").read() == before and os.stat(path).st_mtime_ns == mtime)
    if not f["open"]["records"] and f["size"] > 0:
        # Nothing readable under this key (a file written under another key): a failure, not
        # an empty store; the independent reader finds no good frame either.
        check(name + " exit", rc == 1 and out == "" and "the key does not open" in err, (rc, out, err))
        check(name + " reader", read_box(path, key)[1] == 0)
        continue
    check(name + " exit", rc == 0, err)
    if rc != 0:
        continue
    check(name + " one line", out.count("\n") == 1, out)
    dumped = json.loads(out)
    expected = {"records": [{"key": k, "value": u} for k, u in f["open"]["records"]],
                "goodBytes": f["open"]["length_after_open"], "fileBytes": f["size"]}
    check(name, dumped == expected, f"{dumped} != {expected}")
    # The independent reader agrees with the vectors too.
    frames, good = read_box(path, key)
    check(name + " reader", good == f["open"]["length_after_open"] and
          [[k, v] for k, v in sorted(live_records(frames).items())] == f["open"]["records"])

rc, out, err = run(["box", "dump", "--key", "not-a-key", os.path.join(vectors, "box", "seed.bin")])
check("dump refuses a bad key", rc == 2 and out == "", (rc, out, err))
rc, out, err = run(["box", "dump", "--key", key_text, "/nonexistent/user.box"])
check("dump of a missing file fails", rc == 1 and out == "" and err != "", (rc, out, err))

# ---- box put, then the independent reader --------------------------------------------------

users = [
    {"serialNumber": "0123456789", "activationCode": "9876543210", "appState": "inActive",
     "brand": "Windows 11 Pro", "model": "PC-01"},
    {"serialNumber": "0123456789", "activationCode": "9876543210", "appState": "active",
     "brand": None, "model": "Schreibtisch-Rechner \u00e4\u00f6\u00fc \u20ac"},
    {"serialNumber": None, "activationCode": None, "appState": None, "brand": None, "model": None},
    {"serialNumber": "x" * 300, "activationCode": "", "appState": "active", "brand": "",
     "model": ""},
]

with tempfile.TemporaryDirectory() as folder:
    data_file = os.path.join(folder, "user.box")
    for i in range(64):
        user = users[i % len(users)]
        rc, out, err = run(["box", "put", "--key", key_text, "--dir", folder],
                           json.dumps(user).encode())
        name = f"put #{i + 1}"
        if rc != 0:
            check(name, False, err)
            break
        # The record as stored: an absent state reads back as inActive.
        expected = dict(user, appState=user["appState"] or "inActive")
        frames, good = read_box(data_file, key, all_values=False)
        check(name + " file is all good frames", good == os.path.getsize(data_file))
        check(name + " record", live_records(frames) == {0: expected}, live_records(frames))
        # The seed is save 1 and put k is save k + 1; 61 superseded frames trigger compaction.
        saves = i + 2
        expected_frames = saves if saves <= 61 else (saves - 62) % 61 + 1
        check(name + " frames", len(frames) == expected_frames, (len(frames), expected_frames))
        check(name + " lock file removed", not os.path.exists(os.path.join(folder, "user.lock")))
        rc, out, err = run(["box", "dump", "--key", key_text, data_file])
        check(name + " dump", rc == 0 and json.loads(out)["records"] == [{"key": 0, "value": expected}],
              out + err)
    frames = read_box(data_file, key)[0]
    check("every frame decodes", len(frames) == expected_frames and all(isinstance(v, dict) for *_, v in frames))
    ivs = [open(data_file, "rb").read()[o + 9:o + 25] for o, _, _, _ in frames]
    check("fresh vector per frame", len(set(ivs)) == len(ivs))

    rc, out, err = run(["box", "put", "--key", key_text, "--dir", folder], b'{"serial": "1"}')
    check("put refuses unknown members", rc == 1 and "serial" in err, (rc, err))

# ---- the key from a file or from standard input, kept out of the process list -----------------

with tempfile.TemporaryDirectory() as folder:
    key_file = os.path.join(folder, "store.key")
    with open(key_file, "w", encoding="ascii") as out_file:
        out_file.write(key_text + "\n")
    seed = os.path.join(vectors, "box", "seed.bin")
    rc, by_arg, err = run(["box", "dump", "--key", key_text, seed])
    rc_file, by_file, err_file = run(["box", "dump", "--key-file", key_file, seed])
    check("dump with --key-file", rc_file == 0 and by_file == by_arg, (rc_file, by_file, err_file))
    rc_in, by_stdin, err_in = run(["box", "dump", "--key", "-", seed], (key_text + "\n").encode())
    check("dump with --key -", rc_in == 0 and by_stdin == by_arg, (rc_in, by_stdin, err_in))
    rc, out, err = run(["box", "dump", "--key-file", key_file, "--key", key_text, seed])
    check("dump refuses two keys", rc == 2 and out == "", (rc, out, err))
    rc, out, err = run(["box", "dump", "--key", "-", seed], b"")
    check("dump refuses an empty standard input", rc == 2 and out == "", (rc, out, err))

    store = os.path.join(folder, "store")
    user = {"serialNumber": "0123456789", "activationCode": "9876543210", "appState": "active",
            "brand": "Windows 11 Pro", "model": "PC-01"}
    rc, out, err = run(["box", "put", "--key", "-", "--dir", store],
                       (key_text + "\n" + json.dumps(user)).encode())
    check("put with --key - then the User", rc == 0 and json.loads(out) == user, (rc, out, err))
    rc, out, err = run(["box", "dump", "--key-file", key_file, os.path.join(store, "user.box")])
    check("put with --key - stored under that key",
          rc == 0 and json.loads(out)["records"] == [{"key": 0, "value": user}], (rc, out, err))

checks.finish()
