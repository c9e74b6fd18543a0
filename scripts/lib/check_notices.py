#!/usr/bin/env python3
"""Everything compiled into a file the Windows program folder ships has its licence notice.

  check_notices.py FOLDER [--sdk PREFIX [--sources DIR]] [--bundle TAR]

Checks FOLDER:
- LICENSE.txt is the Apache License 2.0 and THIRD-PARTY-NOTICES.txt exists;
- every PE file (.exe, .dll, subfolders included) has an entry in compiled-in.json (what is
  compiled into it), and every component of the entry has a section of the notices
  ("Component: KEY") whose "Files:" line names the file and whose licence texts exist and are not
  empty; a component's marker text found in a file the table does not list it for is a fault too;
- the texts some licences require: the LGPL-3.0 and GPL-3.0 for Qt, the Apache-2.0 for OpenSSL,
  the GCC Runtime Library Exception, the winpthreads and zlib licences, FreeType's credit line;
- the notices name the source bundle (quelmor-VERSION-third-party-sources.tar) with its sha256
  and the sha256 of its files, and carry the written offer (three years, the publisher's contact
  from cmake/product.cmake).
With --sdk: every file the SDK's sources.txt lists is in the bundle's listing with that sha256;
the Qt attributions the SDK's SBOM ties to each shipped Qt file are in the table for that file or
in its qt_not_built list; every qt:ID of the table is an attribution of the Qt source tarball
(checked against sources.txt; in --sources DIR, or found as for the release). With --bundle: the tar's sha256 and its files are the ones the notices give.
"""
import argparse
import hashlib
import os
import re
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import third_party as tp  # noqa: E402

PE = re.compile(r"\.(dll|exe)$", re.I)
# (component, text one of its licence texts must hold, what that text is)
REQUIRED = [
    ("qt", "GNU LESSER GENERAL PUBLIC LICENSE", "the LGPL-3.0 text"),
    ("qt", "Version 3, 29 June 2007", "the version 3 licence texts"),
    ("openssl", "Apache License", "the Apache-2.0 text"),
    ("gcc-runtime", "GCC RUNTIME LIBRARY EXCEPTION", "the GCC Runtime Library Exception"),
    ("mingw-w64-runtime", "winpthreads", "the winpthreads licence"),
    ("zlib", "Jean-loup Gailly", "the zlib licence"),
    ("nlohmann-json", "Permission is hereby granted, free of charge", "the MIT licence"),
    ("qt:freetype", "FreeType Project", "the FreeType licence"),
]


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def parse(notices):
    sections, name = {}, None
    for line in notices.splitlines():
        if line.startswith("== "):
            name = line[3:].strip()
            sections[name] = {"component": None, "files": set(), "texts": [], "body": ""}
            continue
        if not name:
            continue
        section = sections[name]
        section["body"] += line + "\n"
        stripped = line.strip()
        if stripped.startswith("Component:"):
            section["component"] = stripped.split(":", 1)[1].strip()
        elif stripped.startswith("Files:"):
            section["files"] = {e.replace("\\", "/").lower()
                                for e in stripped.split(":", 1)[1].split()}
        elif stripped.startswith("Licence texts:"):
            section["texts"] = stripped.split(":", 1)[1].split()
    return sections


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--sdk")
    parser.add_argument("--sources")
    parser.add_argument("--bundle")
    args = parser.parse_args()
    folder = args.folder
    faults = []
    table = tp.read_table()
    version = tp.product_value("VERSION")
    contact = tp.product_value("CONTACT")

    licence = read(os.path.join(folder, "LICENSE.txt"))
    if not licence or "Apache License" not in licence or "Version 2.0" not in licence:
        faults.append("LICENSE.txt is missing or not the Apache License 2.0")
    notices = read(os.path.join(folder, "THIRD-PARTY-NOTICES.txt")) or ""
    if not notices:
        faults.append("THIRD-PARTY-NOTICES.txt is missing")
    sections = parse(notices)
    by_component = {s["component"]: (name, s) for name, s in sections.items() if s["component"]}

    # Every PE file: its table entry, and a notice naming it for each component compiled into it.
    shipped = []
    for base, _, names in os.walk(folder):
        for name in names:
            if PE.search(name):
                shipped.append(os.path.relpath(os.path.join(base, name), folder).replace(os.sep, "/"))
    markers = {k: c["marker"].encode() for k, c in table["components"].items() if c.get("marker")}
    for path in sorted(shipped):
        entry = table["files"].get(path)
        if entry is None:
            faults.append(f"{path}: not in compiled-in.json (what is compiled into it is unknown)")
            continue
        for key in entry:
            if key not in by_component:
                faults.append(f"{path}: no notice of {key} (compiled into it) in THIRD-PARTY-NOTICES.txt")
            elif path.lower() not in by_component[key][1]["files"]:
                faults.append(f"{path}: the notice of {key} does not name it")
        with open(os.path.join(folder, path), "rb") as f:
            content = f.read()
        for key, marker in markers.items():
            family = {key, "qt:" + key, key[3:] if key.startswith("qt:") else key}
            if marker in content and not family & set(entry):
                faults.append(f"{path}: holds {table['components'][key].get('name', key)} "
                              f"({marker.decode()!r}) but compiled-in.json does not say so")

    texts = {}
    for name, section in sections.items():
        if not section["component"]:
            continue
        if not section["texts"]:
            faults.append(f"{name}: no licence text named")
        for text in section["texts"]:
            path = os.path.realpath(os.path.join(folder, text.replace("\\", os.sep)))
            inside = path.startswith(os.path.realpath(folder) + os.sep)
            content = read(path) if inside else None
            if not content or not content.strip():
                faults.append(f"{name}: the licence text {text} is missing or empty")
            texts[section["component"]] = texts.get(section["component"], "") + (content or "")
    for key, needle, what in REQUIRED:
        if key in by_component and needle.lower() not in texts.get(key, "").lower():
            faults.append(f"{by_component[key][0]}: {what} is not among its licence texts")
    for key, component in table["components"].items():
        credit = component.get("credit")
        if credit and key in by_component and credit not in by_component[key][1]["body"]:
            faults.append(f"{by_component[key][0]}: the credit line \"{credit}\" is missing")
    if "qt" in by_component and not re.search(r"Qt \d+\.\d+\.\d+", notices):
        faults.append("the notices do not name Qt's version")

    # The source bundle and the offer.
    bundle = tp.bundle_name(version)
    named = re.search(r"Source bundle: " + re.escape(bundle) + r" sha256 ([0-9a-f]{64})\b", notices)
    if not named:
        faults.append(f"the notices do not name the source bundle {bundle} with its sha256")
    listing = {m.group(2): m.group(1)
               for m in re.finditer(r"^\s+([0-9a-f]{64})  (\S+)$", notices, re.M)}
    if not any(n.startswith("sources/qt6-base_") and ".orig.tar." in n for n in listing):
        faults.append("the notices list no checksum of Qt's original tarball in the source bundle")
    offer = sections.get("Written offer", {}).get("body", "")
    if not offer:
        faults.append("the notices carry no written offer")
    else:
        if "three years" not in offer:
            faults.append("the written offer does not run for three years")
        if contact not in offer:
            faults.append(f"the written offer does not give the publisher's contact {contact}")

    if args.sdk:
        faults += check_sdk(args.sdk, args.sources, table, listing, shipped)
    if args.bundle:
        faults += check_bundle(args.bundle, named.group(1) if named else None, listing)

    for fault in faults:
        print(f"FAIL {fault}")
    print(f"{len(faults)} faults")
    return 1 if faults else 0


def check_sdk(sdk, sources, table, listing, shipped):
    faults = []
    try:
        files, _, _ = tp.read_sources_list(sdk)
    except tp.Refused as error:
        return [str(error)]
    for name, sha in sorted(files.items()):
        if listing.get(f"sources/{name}") != sha:
            faults.append(f"sources/{name}: the notices give {listing.get(f'sources/{name}')}, "
                          f"the SDK's sources.txt {sha}")
    sbom = tp.sbom_attributions(sdk)
    if sbom is None:
        faults.append(f"{sdk}/sbom: no qtbase SBOM to compare compiled-in.json with")
    else:
        not_built = {tp.normalise(k) for k in table.get("qt_not_built", {})}
        for path, package in table.get("qt_modules", {}).items():
            if path not in shipped:
                continue
            if package not in sbom:
                faults.append(f"{path}: the SBOM has no {package}")
                continue
            listed = {tp.normalise(k[3:]) for k in table["files"].get(path, []) if k.startswith("qt:")}
            for attribution in sorted(sbom[package] - listed - not_built):
                faults.append(f"{path}: the SBOM attaches {attribution}, which compiled-in.json "
                              "neither lists for it nor gives as not built")
    # The table's Qt components are attributions of the Qt source the SDK was built from.
    try:
        folder = tp.find_sources(sdk, sources)
        tarball = tp.qt_tarball(folder, files)
        if os.path.basename(tarball) not in files or \
                tp.sha256_file(tarball) != files[os.path.basename(tarball)]:
            return faults + [f"{tarball}: not the Qt tarball sources.txt lists"]
        entries, _ = tp.qt_attributions(tarball, want_texts=False)
    except tp.Refused as error:
        return faults + [str(error)]
    for key in table["components"]:
        if key.startswith("qt:") and key[3:] not in entries:
            faults.append(f"compiled-in.json: {key} is no attribution of {os.path.basename(tarball)}")
    for key in table.get("qt_not_built", {}):
        if key not in entries:
            faults.append(f"compiled-in.json: qt_not_built {key} is no attribution of Qt")
    return faults


def check_bundle(path, named_sha, listing):
    faults = []
    digest = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
    except OSError:
        return [f"{path}: the source bundle is missing"]
    if digest.hexdigest() != named_sha:
        faults.append(f"{os.path.basename(path)}: sha256 {digest.hexdigest()}, the notices give {named_sha}")
    found = {}
    with tarfile.open(path, "r:") as tar:
        for member in tar:
            if member.isfile():
                short = member.name.split("/", 1)[1] if "/" in member.name else member.name
                data = hashlib.sha256()
                stream = tar.extractfile(member)
                for block in iter(lambda: stream.read(1 << 20), b""):
                    data.update(block)
                found[short] = data.hexdigest()
    for name, sha in sorted(listing.items()):
        if name not in found:
            faults.append(f"{os.path.basename(path)}: lacks {name}, which the notices list")
        elif found[name] != sha:
            faults.append(f"{os.path.basename(path)}: {name} has sha256 {found[name]}, the notices give {sha}")
    return faults


if __name__ == "__main__":
    sys.exit(main())
