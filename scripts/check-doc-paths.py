#!/usr/bin/env python3
"""Every source-tree path that a document names must exist.

Reads the names in backticks of each document given. A name with a "/" is a path from the root
of the tree; a bare file name with a source extension (`box.cpp`) must be some file's name in the
tree. Names outside the tree are not checked: addresses, environment and user folders ($, ~, %,
a leading /, backslashes), and the names below, which the program deploys or makes at run time.
Prints each missing name with its line and exits 1 when there is one.

    python3 scripts/check-doc-paths.py ROOT DOCUMENT...
"""
import pathlib
import re
import sys

# Names that are not in the tree: the token service's endpoints, the deployed assets, and the
# master key file in the user's data folder.
OUTSIDE_PREFIXES = ("api/", "assets/", "protection/")
SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".py", ".sh", ".cmake", ".nsi", ".md", ".txt", ".json",
                   ".rc", ".ps1")
SKIPPED_FOLDERS = {"build", ".git"}


def names_in(text: str):
    for number, line in enumerate(text.splitlines(), 1):
        for name in re.findall(r"`([^`\s]+)`", line):
            yield number, name


def is_outside(name: str) -> bool:
    return (
        "://" in name
        or name[0] in "$~%/\\"
        or "\\" in name
        or name.startswith(OUTSIDE_PREFIXES)
    )


def file_names(root: pathlib.Path) -> set:
    found = set()
    for path in root.rglob("*"):
        if SKIPPED_FOLDERS.intersection(path.relative_to(root).parts):
            continue
        found.add(path.name)
    return found


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    names = None
    missing = []
    for document in sys.argv[2:]:
        text = pathlib.Path(document).read_text(encoding="utf-8")
        for number, name in names_in(text):
            if is_outside(name):
                continue
            if "/" in name:
                if not (root / name.rstrip("/")).exists():
                    missing.append(f"{document}:{number}: `{name}` is not in the tree")
            elif name.endswith(SOURCE_SUFFIXES):
                if names is None:
                    names = file_names(root)
                if name not in names:
                    missing.append(f"{document}:{number}: no file in the tree is named `{name}`")
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
