#!/usr/bin/env python3
"""Every source-tree path and registry name that a document names must exist.

Reads the names in backticks of each document given. A name with a "/" is a path from the root
of the tree; a bare file name with a source extension (`box.cpp`) must be some file's name in the
tree. Names outside the tree are not checked: addresses, environment and user folders ($, ~, %,
a leading /, backslashes), the release's files (`quelmor-VERSION-...`), and the names below,
which the program deploys or makes at run time.

Registry names: a key written from its root key (`HKCU\Software\...`) must be a key that the
program's or the installer's sources (app/, windows/installer/) name, with the product's name for
the installer's ${PRODUCT}; a value (a name in backticks right after "value" or "values", and the
ones listed on with "," or "and") must be named in quotes there ("ProxyEnable").
Prints each missing name with its line and exits 1 when there is one.

    python3 scripts/check-doc-paths.py ROOT DOCUMENT...
"""
import pathlib
import re
import sys

# Names that are not in the tree: the token service's endpoints, the deployed assets, and the
# master key file in the user's data folder.
OUTSIDE_PREFIXES = ("api/", "assets/", "protection/")
# Files the release writes into the program folder.
OUTSIDE_NAMES = {"LICENSE.txt", "THIRD-PARTY-NOTICES.txt"}
SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".py", ".sh", ".cmake", ".nsi", ".md", ".txt", ".json",
                   ".rc", ".ps1")
SKIPPED_FOLDERS = {"build", ".git"}


ROOT_KEYS = ("HKCU\\", "HKLM\\", "HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\")
REGISTRY_SOURCES = ("app", "windows/installer")
REGISTRY_SUFFIXES = (".cpp", ".h", ".nsi")
# "value `A`", "values `A`, `B` and `C`"
VALUE_LIST = re.compile(r"\bvalues? ((?:`[^`\s]+`(?:,? and |, )?)+)")


def registry_sources(root: pathlib.Path) -> str:
    """The sources that read or write the registry, as one text with C++'s escaped backslashes
    undone and the installer's product name filled in."""
    product = ""
    product_file = root / "cmake" / "product.cmake"
    if product_file.exists():
        found = re.search(r"^set\(QUELMOR_PRODUCT_NAME (\S+)\)", product_file.read_text(), re.M)
        product = found.group(1) if found else ""
    texts = []
    for folder in REGISTRY_SOURCES:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in REGISTRY_SUFFIXES and path.is_file():
                text = path.read_text(encoding="utf-8", errors="replace")
                texts.append(text.replace("\\\\", "\\").replace("${PRODUCT}", product))
    return "\n".join(texts)


def registry_names_in(text: str):
    for number, line in enumerate(text.splitlines(), 1):
        for name in re.findall(r"`([^`]+)`", line):
            if name.startswith(ROOT_KEYS):
                yield number, "key", name
        for listed in VALUE_LIST.findall(line):
            for name in re.findall(r"`([^`\s]+)`", listed):
                yield number, "value", name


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
        or name in OUTSIDE_NAMES
        # the release's files, named with their version left as VERSION
        or "-VERSION" in name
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
    sources = None
    missing = []
    for document in sys.argv[2:]:
        text = pathlib.Path(document).read_text(encoding="utf-8")
        for number, kind, name in registry_names_in(text):
            if sources is None:
                sources = registry_sources(root)
            if kind == "key":
                # The whole key below its root key, ending where the source's name ends.
                key = name.split("\\", 1)[1].rstrip("\\")
                found = re.search(re.escape(key) + r'["\\]', sources) is not None
            else:
                found = f'"{name}"' in sources
            if not found:
                missing.append(f"{document}:{number}: registry {kind} `{name}` is not in the sources")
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
