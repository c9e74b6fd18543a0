#!/usr/bin/env python3
"""The release's bill of materials, quelmor-VERSION-sbom.cdx.json (CycloneDX 1.5, JSON).

  sbom.py --folder DIR --installer SETUP.exe --sdk PREFIX [--sources DIR] --out FILE

- metadata.component: quelmor itself (version, publisher, Apache-2.0);
- one component of type "file" for every file of the release's zip (DIR is the folder the zip
  holds, named "quelmor/..." as in the zip) and for the installer, each with its SHA-256;
- one component of type "library" for every third-party component compiled-in.json knows (Qt,
  OpenSSL, zlib, nlohmann/json, the GCC and MinGW-w64 runtimes, the uninstaller's NSIS stub, and
  what is compiled into the Qt DLLs, qt:ID), each with its version, its licence (an SPDX
  expression) and the Debian source package it was built from (a pkg:deb purl, arch=source, and
  the properties debian:source-package and debian:source-version);
- dependencies: each PE file on the components compiled into it (compiled-in.json), the
  installer on the folder's files it carries, on uninstall.exe's components and NSIS.

The Debian versions of Qt, OpenSSL and zlib are those of the verified source files the SDK was
built from (its sources.txt); those of nlohmann/json and the runtimes are the installed packages'.
A PE file of the folder without an entry in compiled-in.json is refused.
"""
import argparse
import json
import os
import re
import sys
import urllib.parse
import uuid
from datetime import datetime, timezone

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import third_party as tp  # noqa: E402

FOLDER_NAME = "quelmor"


def upstream(debian_version):
    """The upstream part of a Debian version: no epoch, no Debian revision."""
    version = debian_version.split(":", 1)[-1]
    return version.rsplit("-", 1)[0] if "-" in version else version


def sdk_header_version(sdk, relative, pattern):
    """A version the SDK's headers state (what was compiled), or None."""
    try:
        with open(os.path.join(sdk, relative), encoding="utf-8", errors="replace") as f:
            match = re.search(pattern, f.read(), re.M)
    except OSError:
        return None
    return match.group(1) if match else None


def purl(package, version):
    return f"pkg:deb/debian/{package}@{urllib.parse.quote(version, safe='')}?arch=source"


def library(ref, name, version, licence, source, source_version, with_purl=True, extra=None):
    component = {"type": "library", "bom-ref": ref, "name": name}
    if version:
        component["version"] = version
    if licence:
        component["licenses"] = [{"expression": licence}]
    if with_purl:
        component["purl"] = purl(source, source_version)
    component["properties"] = [{"name": "debian:source-package", "value": source},
                               {"name": "debian:source-version", "value": source_version}]
    if extra:
        component["properties"] += extra
    return component


def shipped_files(folder):
    """{path in the zip: absolute path} of every regular file of FOLDER; links are refused."""
    files = {}
    for base, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names + [d for d in dirs if os.path.islink(os.path.join(base, d))]):
            path = os.path.join(base, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            if os.path.islink(path) or not os.path.isfile(path):
                raise tp.Refused(f"{path}: not a regular file (the zip holds only files)")
            files[relative] = path
    return files


def is_pe(relative):
    return relative.lower().endswith((".exe", ".dll"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--sdk", required=True)
    parser.add_argument("--sources")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    table = tp.read_table()
    sources = tp.find_sources(args.sdk, args.sources)
    paths = tp.verified_sources(args.sdk, sources)
    files, _, _ = tp.read_sources_list(args.sdk)
    debian = tp.dsc_versions(paths)
    for package in ("qt6-base", "openssl", "zlib"):
        if package not in debian:
            raise tp.Refused(f"the SDK's sources.txt names no {package} .dsc (its Debian version)")
    version = tp.product_value("VERSION")
    publisher = tp.product_value("PUBLISHER")
    qt_version = tp.qt_version_of(args.sdk)
    attributions, _ = tp.qt_attributions(tp.qt_tarball(sources, files), want_texts=False)

    # The third-party components, by compiled-in.json's keys.
    components = {}
    for key in table["components"]:
        if key.startswith("qt:"):
            identifier = key[3:]
            entry = attributions.get(identifier)
            if not entry:
                raise tp.Refused(f"the Qt tarball has no qt_attribution.json entry with Id {identifier}")
            components[key] = library(
                key, f"{entry.get('Name', identifier)} (in Qt)", entry.get("Version") or qt_version,
                entry.get("LicenseId"), "qt6-base", debian["qt6-base"], with_purl=False,
                extra=[{"name": "qt:attribution-id", "value": identifier},
                       {"name": "qt:source-folder", "value": entry["_dir"]}])
    licence = {key: value.get("licence") for key, value in table["components"].items()}
    name = {key: value.get("name") for key, value in table["components"].items()}
    for key, package in (("qt", "qt6-base"), ("openssl", "openssl"), ("zlib", "zlib")):
        components[key] = library(key, name[key], upstream(debian[package]), licence[key],
                                  package, debian[package])
    # The versions the SDK's headers give (Debian's upstream versions may carry repacking marks).
    components["qt"]["version"] = qt_version
    for key, relative, pattern in (
            ("openssl", "include/openssl/opensslv.h", r'^# *define OPENSSL_FULL_VERSION_STR "([^"]+)"'),
            ("zlib", "include/zlib.h", r'^#define ZLIB_VERSION "([^"]+)"')):
        components[key]["version"] = sdk_header_version(args.sdk, relative, pattern) or \
            components[key]["version"]
    for key, binary in (("nlohmann-json", "nlohmann-json3-dev"),
                        ("gcc-runtime", "gcc-mingw-w64-x86-64-posix-runtime"),
                        ("mingw-w64-runtime", "mingw-w64-x86-64-dev"),
                        ("nsis", "nsis")):
        binary_version, source, source_version, _ = tp.dpkg_fields(binary)
        components[key] = library(key, name[key], upstream(binary_version), licence[key],
                                  source, source_version,
                                  extra=[{"name": "debian:binary-package",
                                          "value": f"{binary} {binary_version}"}])
    missing = [key for key in table["components"] if key not in components]
    if missing:
        raise tp.Refused("compiled-in.json components without an SBOM entry: " + ", ".join(missing))

    # The shipped files: the zip's folder, then the installer.
    shipped = shipped_files(args.folder)
    if "quelmor.exe" not in shipped:
        raise tp.Refused(f"no quelmor.exe in {args.folder}")
    unknown = [f for f in shipped if is_pe(f) and f not in table["files"]]
    if unknown:
        raise tp.Refused("no entry in scripts/lib/compiled-in.json for " + ", ".join(unknown))
    file_components, dependencies = [], []
    for relative, path in shipped.items():
        ref = f"file:{FOLDER_NAME}/{relative}"
        file_components.append({"type": "file", "bom-ref": ref, "name": f"{FOLDER_NAME}/{relative}",
                                "hashes": [{"alg": "SHA-256", "content": tp.sha256_file(path)}]})
        if is_pe(relative):
            dependencies.append({"ref": ref, "dependsOn": list(table["files"][relative])})
    setup = os.path.basename(args.installer)
    if not os.path.isfile(args.installer):
        raise tp.Refused(f"{args.installer}: no installer")
    setup_ref = f"file:{setup}"
    file_components.append({"type": "file", "bom-ref": setup_ref, "name": setup,
                            "hashes": [{"alg": "SHA-256", "content": tp.sha256_file(args.installer)}],
                            "description": "the installer: the folder without quelmor-tool.exe, "
                                           "and the uninstaller it writes"})
    carried = [f"file:{FOLDER_NAME}/{r}" for r in shipped if r != "quelmor-tool.exe"]
    dependencies.append({"ref": setup_ref,
                         "dependsOn": carried + sorted(set(table["files"]["uninstall.exe"]) | {"nsis"})})
    dependencies.append({"ref": "quelmor", "dependsOn": sorted(components)})
    for key in sorted(components):
        dependencies.append({"ref": key, "dependsOn": []})

    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": f"urn:uuid:{uuid.uuid4()}",
        "version": 1,
        "metadata": {
            "timestamp": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": [{"type": "application", "name": "scripts/lib/sbom.py",
                                      "version": version}]},
            "component": {"type": "application", "bom-ref": "quelmor", "name": "quelmor",
                          "version": version, "supplier": {"name": publisher},
                          "publisher": publisher, "licenses": [{"expression": "Apache-2.0"}],
                          "purl": f"pkg:generic/quelmor@{version}?os=windows&arch=x86_64"},
            "supplier": {"name": publisher},
        },
        "components": file_components + [components[key] for key in sorted(components)],
        "dependencies": dependencies,
    }
    partial = args.out + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(bom, out, indent=2, ensure_ascii=False)
        out.write("\n")
    os.replace(partial, args.out)


if __name__ == "__main__":
    try:
        main()
    except tp.Refused as error:
        print(f"sbom: {error}", file=sys.stderr)
        sys.exit(1)
