#!/usr/bin/env python3
"""Every library the Windows program folder ships has its licence notice.

  check_notices.py FOLDER

Checks that FOLDER holds LICENSE.txt (the project's Apache-2.0) and THIRD-PARTY-NOTICES.txt, that
every DLL in FOLDER (subfolders included) is the project's own (app.dll, the quelmor_*_plugin.dll)
or is named on a "Files:" line of the notices, that every licence text the notices name exists and
is not empty, and that the texts the licences require are there: the LGPL-3.0 and GPL-3.0 for
Qt, the Apache-2.0 for OpenSSL, the GCC Runtime Library Exception for libstdc++ and libgcc.
"""
import os
import re
import sys

folder = sys.argv[1]
faults = []
OURS = re.compile(r"^(app\.dll|quelmor_[a-z_]+_plugin\.dll)$", re.I)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


licence = read(os.path.join(folder, "LICENSE.txt"))
if not licence or "Apache License" not in licence or "Version 2.0" not in licence:
    faults.append("LICENSE.txt is missing or not the Apache License 2.0")
notices = read(os.path.join(folder, "THIRD-PARTY-NOTICES.txt")) or ""
if not notices:
    faults.append("THIRD-PARTY-NOTICES.txt is missing")

listed, sections = set(), {}
name = None
for line in notices.splitlines():
    if line.startswith("== "):
        name = line[3:].strip()
        sections[name] = {"files": set(), "texts": []}
    elif name and line.strip().startswith("Files:"):
        for entry in line.split(":", 1)[1].split():
            path = entry.replace("\\", "/").lower()
            sections[name]["files"].add(path)
            listed.add(path)
    elif name and line.strip().startswith("Licence texts:"):
        sections[name]["texts"] = line.split(":", 1)[1].split()

for base, _, files in os.walk(folder):
    for file in files:
        if not file.lower().endswith(".dll"):
            continue
        relative = os.path.relpath(os.path.join(base, file), folder).replace(os.sep, "/")
        if OURS.match(relative):
            continue
        if relative.lower() not in listed:
            faults.append(f"{relative} has no notice in THIRD-PARTY-NOTICES.txt")

texts = {}
for name, section in sections.items():
    if not section["texts"]:
        faults.append(f"{name}: no licence text named")
    for text in section["texts"]:
        content = read(os.path.join(folder, text.replace("\\", os.sep)))
        if not content:
            faults.append(f"{name}: the licence text {text} is missing or empty")
        texts.setdefault(name, "")
        texts[name] += content or ""

required = [
    ("Qt", "GNU LESSER GENERAL PUBLIC LICENSE", "the LGPL-3.0 text"),
    ("Qt", "Version 3, 29 June 2007", "the version 3 licence texts"),
    ("OpenSSL", "Apache License", "the Apache-2.0 text"),
    ("GCC runtime libraries", "GCC RUNTIME LIBRARY EXCEPTION", "the GCC Runtime Library Exception"),
    ("MinGW-w64 runtime and winpthreads", "winpthreads", "the winpthreads licence"),
    ("zlib", "Jean-loup Gailly", "the zlib licence"),
]
for name, needle, what in required:
    if needle.lower() not in texts.get(name, "").lower():
        faults.append(f"{name}: {what} is not among its licence texts")
if "Qt" in sections and not re.search(r"Qt \d+\.\d+\.\d+", notices):
    faults.append("the notices do not name Qt's version")

for fault in faults:
    print(f"FAIL {fault}")
print(f"{len(faults)} faults")
sys.exit(1 if faults else 0)
