#!/usr/bin/env python3
"""check_notices.py must fail on each planted fault in a copy of the shipped folder's notices.

  notices_plants.py FOLDER

Copies FOLDER (the PE files as links, the notices and licence texts as files), checks that the
untouched copy passes, then plants one fault at a time and expects exit code 1 with the fault
named in the report.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "lib", "check_notices.py")
folder = os.path.abspath(sys.argv[1])


def edit(pattern, replacement, flags=re.M):
    def plant(copy):
        path = os.path.join(copy, "THIRD-PARTY-NOTICES.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        changed = re.sub(pattern, replacement, text, count=1, flags=flags)
        assert changed != text, f"the plant {pattern!r} matched nothing"
        with open(path, "w", encoding="utf-8") as f:
            f.write(changed)
    return plant


def remove_text(copy):
    os.remove(os.path.join(copy, "licenses", "qt", "LGPL-3.0-only.txt"))


def new_dll(copy):
    shutil.copyfile(os.path.join(folder, "libssp-0.dll"), os.path.join(copy, "libextra-1.dll"))


# (what is planted, the plant, a text the report must hold)
PLANTS = [
    ("nlohmann/json's notice does not name app.dll",
     edit(r"(Component: nlohmann-json\n(?:  .*\n)*?  Files:.*?) app\.dll", r"\1"),
     "app.dll: the notice of nlohmann-json does not name it"),
    ("no FreeType credit line", edit(r"^  Portions of this software are copyright.*\n", ""),
     "the credit line"),
    ("no written offer", edit(r"^== Written offer\n(?:  .*\n)*", ""), "no written offer"),
    ("an offer without the contact", edit(r"Ask \S+,", "Ask us,"), "publisher's contact"),
    ("no source bundle checksum", edit(r" sha256 [0-9a-f]{64}", ""), "the source bundle"),
    ("no zlib section", edit(r"^== zlib\n(?:  .*\n)*", ""), "no notice of zlib"),
    ("a missing licence text", remove_text, "LGPL-3.0-only.txt is missing"),
    ("a licence text outside the folder",
     edit(r"licenses\\qt\\LGPL-3\.0-only\.txt", r"..\\..\\..\\..\\..\\..\\etc\\os-release"),
     "etc\\os-release is missing"),
    ("a DLL the table does not know", new_dll, "libextra-1.dll: not in compiled-in.json"),
]


def copy_folder(target):
    for base, dirs, files in os.walk(folder):
        relative = os.path.relpath(base, folder)
        os.makedirs(os.path.join(target, relative), exist_ok=True)
        for name in files:
            source = os.path.join(base, name)
            if re.search(r"\.(dll|exe)$", name, re.I):
                os.symlink(source, os.path.join(target, relative, name))
            elif relative == "." or relative.split(os.sep)[0] == "licenses":
                shutil.copyfile(source, os.path.join(target, relative, name))


def check(copy):
    return subprocess.run([sys.executable, CHECK, copy], capture_output=True, text=True)


failures = 0
with tempfile.TemporaryDirectory() as work:
    clean = os.path.join(work, "clean")
    copy_folder(clean)
    result = check(clean)
    if result.returncode != 0:
        print(f"FAIL the untouched copy does not pass:\n{result.stdout}")
        sys.exit(1)
    for what, plant, expected in PLANTS:
        copy = os.path.join(work, re.sub(r"\W+", "-", what))
        copy_folder(copy)
        plant(copy)
        result = check(copy)
        if result.returncode != 1 or expected not in result.stdout:
            failures += 1
            print(f"FAIL {what}: exit {result.returncode}, no {expected!r} in:\n{result.stdout}")
        else:
            print(f"refused, {what}: {next(l for l in result.stdout.splitlines() if expected in l)}")
sys.exit(1 if failures else 0)
