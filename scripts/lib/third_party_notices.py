#!/usr/bin/env python3
"""Puts the licence notices of everything the Windows program folder ships into it.

  third_party_notices.py FOLDER SDK_PREFIX [--sources DIR]

Writes LICENSE.txt (the project's Apache-2.0), THIRD-PARTY-NOTICES.txt and licenses\\<component>\\.
Each PE file of FOLDER must have an entry in compiled-in.json; every component the entries name
gets a section with its version, licence, copyright, the folder's files that hold it and its
licence texts: Debian's copyright files of the source packages the SDK was built from (read from
their debian.tar.xz), the texts Qt's attribution files name (read from the Qt source tarball),
and for what comes from this machine's packages (the MinGW runtime, nlohmann/json, NSIS) their
installed copyright files. The notices name the release's source bundle with its sha256 and the
sha256 of each file in it, say how to rebuild a Qt DLL, and carry the written offer. The source
files are checked against the SDK's sources.txt first; a mismatch stops here.
"""
import argparse
import os
import re
import shutil
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import third_party as tp  # noqa: E402

PE = re.compile(r"\.(dll|exe)$", re.I)


def debian_copyright(path):
    with tarfile.open(path, "r:*") as tar:
        for member in tar:
            if member.name in ("debian/copyright", "./debian/copyright") and member.isfile():
                return tar.extractfile(member).read().decode("utf-8", "replace")
    raise tp.Refused(f"{path}: holds no debian/copyright")


def installed(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        text = ""
    if not text.strip():
        raise tp.Refused(f"{path}: missing or empty (its Debian package is not installed)")
    return text


def pe_files(folder):
    found = []
    for base, _, names in os.walk(folder):
        for name in names:
            if PE.search(name):
                found.append(os.path.relpath(os.path.join(base, name), folder).replace(os.sep, "/"))
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("sdk")
    parser.add_argument("--sources")
    args = parser.parse_args()
    folder, sdk = args.folder, args.sdk
    if not os.path.isfile(os.path.join(folder, "quelmor.exe")):
        raise tp.Refused(f"no quelmor.exe in {folder}")
    table = tp.read_table()
    sources = tp.find_sources(sdk, args.sources)
    members = tp.bundle_members(sdk, sources)  # verifies every source file first
    files, patches, _ = tp.read_sources_list(sdk)
    versions = tp.dsc_versions(tp.verified_sources(sdk, sources))
    version = tp.product_value("VERSION")
    contact = tp.product_value("CONTACT")

    # What each component is compiled into: the table's entries of the folder's PE files; the
    # installer writes uninstall.exe into the installed folder, and the release's zip adds
    # quelmor-tool.exe (built outside the folder).
    shipped = pe_files(folder)
    unknown = [f for f in shipped if f not in table["files"]]
    if unknown:
        raise tp.Refused("no entry in scripts/lib/compiled-in.json for " + ", ".join(unknown) +
                         " (say what is compiled into each)")
    holders = {}
    for path in sorted(set(shipped) | {"uninstall.exe", "quelmor-tool.exe"}):
        for key in table["files"][path]:
            holders.setdefault(key, []).append(path)

    path_of = {name: os.path.join(sources, name) for name in files}
    tarball = tp.qt_tarball(sources, files)
    attributions, qt_texts = tp.qt_attributions(tarball)

    def debian(package):
        name = next((n for n in files if n.startswith(package + "_") and n.endswith(".debian.tar.xz")),
                    None)
        if not name:
            raise tp.Refused(f"sources.txt lists no {package} debian.tar.xz (its copyright file)")
        return (f"{package}.copyright", debian_copyright(path_of[name]))

    def qt_licences(*ids):
        return [(f"{i}.txt", spdx(i)) for i in ids]

    def spdx(identifier):
        text = qt_texts.get(f"LICENSES/{identifier}.txt")
        if not text:
            raise tp.Refused(f"{tarball}: no LICENSES/{identifier}.txt")
        return text

    nlohmann = tp.dpkg_fields("nlohmann-json3-dev")[0]
    gcc = tp.dpkg_fields("gcc-mingw-w64-x86-64-posix-runtime")
    mingw = tp.dpkg_fields("mingw-w64-x86-64-dev")
    nsis = tp.dpkg_fields("nsis")[0]
    qt_version = tp.qt_version_of(sdk)
    own = {
        "qt": (f"Qt {qt_version} (qtbase), Debian's qt6-base {versions.get('qt6-base')} source "
               f"package with the {len(patches)} upstream fixes its series applies (listed in the "
               "source bundle's recipe/sources.txt). The GNU Lesser General Public License "
               "version 3 (LGPL-3.0-only; the GPL-3.0 text is included because LGPL-3.0 builds on "
               "it). Linked dynamically: you may replace the Qt DLLs with a compatible build of "
               "your own (see \"Corresponding source\" below).",
               [debian("qt6-base")] + qt_licences("LGPL-3.0-only", "GPL-3.0-only")),
        "openssl": (f"OpenSSL, Debian's openssl {versions.get('openssl')} source package "
                    "(the original tarball; Debian's patches are packaging). The Apache License "
                    "2.0.", [debian("openssl"), ("Apache-2.0.txt",
                                                 installed("/usr/share/common-licenses/Apache-2.0"))]),
        "zlib": (f"zlib, Debian's zlib {versions.get('zlib')} source package, linked statically. "
                 "The zlib licence.", [debian("zlib")]),
        "nlohmann-json": (f"JSON for Modern C++ (nlohmann/json) {nlohmann.split('-')[0]}, Debian's "
                          f"nlohmann-json3-dev {nlohmann}; a header-only library compiled into "
                          "the files below. The MIT licence. Copyright (c) 2013-2022 Niels Lohmann.",
                          [("nlohmann-json3-dev.copyright",
                            installed("/usr/share/doc/nlohmann-json3-dev/copyright"))]),
        "gcc-runtime": (f"libstdc++, libgcc and libssp of GCC (Debian's {gcc[1]} {gcc[2]}, built "
                        f"using {gcc[3] or 'gcc-12'}; MinGW-w64, posix threads). The GNU General "
                        "Public License version 3 with the GCC Runtime Library Exception version "
                        "3.1, whose text is in the Debian copyright file.",
                        [("gcc-mingw-w64.copyright", installed(
                            "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright")),
                         ("GPL-3.txt", installed("/usr/share/common-licenses/GPL-3"))]),
        "mingw-w64-runtime": (f"The MinGW-w64 runtime (Debian's {mingw[1]} {mingw[2]}): its "
                              "start-up code and static helpers, linked into every file below, "
                              "and winpthreads (libwinpthread-1.dll). The MinGW-w64 licences "
                              "(ZPL-2.1, MIT, BSD and public-domain parts, in the Debian copyright "
                              "file).",
                              [("mingw-w64.copyright",
                                installed("/usr/share/doc/mingw-w64-common/copyright"))]),
        "nsis": (f"The NSIS {nsis} stub of the uninstaller the installer writes. The zlib/libpng "
                 "licence, with parts under the CPL-1.0 with NSIS's exception and bzip2's "
                 "licence (all in the Debian copyright file).",
                 [("nsis.copyright", installed("/usr/share/doc/nsis/copyright"))]),
    }

    shutil.copyfile("/usr/share/common-licenses/Apache-2.0", os.path.join(folder, "LICENSE.txt"))
    licences = os.path.join(folder, "licenses")
    shutil.rmtree(licences, ignore_errors=True)
    out = [f"quelmor {version} ships these third-party components. Their licence texts are in "
           "licenses\\.",
           "quelmor itself: the Apache License 2.0 (LICENSE.txt).",
           "Each section names the component (its key in the project's table of what is compiled "
           "into each file), its version and licence, the files of this folder that hold it, and "
           "its licence texts."]

    def section(key, title, about, texts):
        target = os.path.join(licences, key.replace(":", "-"))
        os.makedirs(target, exist_ok=True)
        named = []
        for name, text in texts:
            with open(os.path.join(target, name), "w", encoding="utf-8") as f:
                f.write(text)
            named.append(f"licenses\\{key.replace(':', '-')}\\{name}")
        files_here = [p.replace("/", "\\") for p in holders.get(key, [])]
        out.extend(["", f"== {title}", f"  Component: {key}", f"  {about}",
                    f"  Files: {' '.join(files_here)}", f"  Licence texts: {' '.join(named)}"])

    for key in sorted(holders, key=lambda k: (k.startswith("qt:"), k)):
        if key in own:
            about, texts = own[key]
            section(key, table["components"][key]["name"], about, texts)
            continue
        if not key.startswith("qt:"):
            raise tp.Refused(f"compiled-in.json: {key} has no notice text in third_party_notices.py")
        identifier = key[3:]
        entry = attributions.get(identifier)
        if not entry:
            raise tp.Refused(f"{tarball}: no qt_attribution.json entry with Id {identifier}")
        texts = []
        for name in tp.licence_files(entry):
            path = os.path.normpath(os.path.join(entry["_dir"], name))
            if path not in qt_texts:
                raise tp.Refused(f"{tarball}: {path} (the licence of {identifier}) is missing")
            base = os.path.basename(path)
            texts.append((base if base.endswith(".txt") else base + ".txt", qt_texts[path]))
        if not texts:
            texts = [(f"{i}.txt", spdx(i)) for i in tp.spdx_ids(entry.get("LicenseId"))]
        copyright_ = entry.get("Copyright") or ""
        if isinstance(copyright_, list):
            copyright_ = "; ".join(copyright_)
        about = (f"{entry.get('Name', identifier)}"
                 f"{' ' + entry['Version'] if entry.get('Version') else ''}, part of Qt "
                 f"{qt_version} ({entry['_dir']}). Licence: {entry.get('LicenseId')}. "
                 f"{' '.join(copyright_.split())}")
        credit = table["components"][key].get("credit")
        if credit:
            about += f"\n  {credit}"
        section(key, f"{entry.get('Name', identifier)} (in Qt)", about, texts)

    listing = tp.bundle_listing(members)
    digest = tp.write_bundle(members)
    out += ["", "== Corresponding source",
            f"  Source bundle: {tp.bundle_name(version)} sha256 {digest}",
            "  It is published beside this release's installer and zip. It holds the original "
            "tarballs of Qt, OpenSSL and zlib as built, Debian's patches that were applied (in the "
            "debian.tar.xz files; recipe/sources.txt lists the qtbase patches in order), the build "
            "recipe with its options (recipe/windows-sdk-build.sh), the toolchain's versions "
            "(TOOLCHAIN.txt) and the Debian source packages of the MinGW runtime libraries "
            "(MINGW-RUNTIME-SOURCES.txt). Its files (sha256  file):"]
    out += [f"    {sha}  {name}" for name, sha in sorted(listing.items())]
    out += ["  Exact versions: " + ", ".join(f"{p} {v}" for p, v in sorted(versions.items())) + ".",
            "  Replacing a Qt DLL: build qtbase with the recipe (on Debian 12 with the toolchain of "
            "TOOLCHAIN.txt: unpack the original tarball, apply the listed patches, make the "
            "recipe's source edits, configure with its CMake options), then copy the DLL you "
            "changed over the file of the same name in this folder (beside quelmor.exe; plug-ins "
            "in platforms\\, styles\\, tls\\ and imageformats\\; the installer puts the folder "
            "in %LOCALAPPDATA%\\Programs\\quelmor). The program loads Qt from its own folder "
            "only. The bundle's README.txt gives the steps.",
            "", "== Written offer", "  " + tp.offer_text(contact)]
    with open(os.path.join(folder, "THIRD-PARTY-NOTICES.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    try:
        main()
    except tp.Refused as error:
        print(f"third-party notices: {error}", file=sys.stderr)
        sys.exit(1)
