#!/usr/bin/python3
"""Every PE file the project builds carries its version block.

  check_pe_versions.py [--installer-name=NAME] [--foundations QT OPENSSL] PATH...

PATH is a program folder (its own files are found by name: quelmor.exe, app.dll, the
quelmor_*_plugin.dll, quelmor-tool.exe, uninstall.exe) or one PE file, which is taken as ours.
Each of our files must have a version resource whose CompanyName, ProductName, FileVersion,
ProductVersion and LegalCopyright are cmake/product.cmake's, whose fixed file version is the same
x.y.z, whose OriginalFilename is the file's own name (uninstall.exe, which NSIS writes from the
installer's own stub, carries the installer's: NAME), and whose copyright keeps no "all rights reserved" (the project is Apache-2.0). A
folder must hold quelmor.exe and app.dll, so that an empty or wrong folder cannot pass.
With --foundations QT OPENSSL (say 6.8.2 3.5), a folder's Qt DLLs must also read Qt QT and its
OpenSSL DLLs OpenSSL OPENSSL.x, and it must hold both.

Reads the files with pefile (Debian's python3-pefile), run by Debian's /usr/bin/python3. Prints
one line per file and exits 1 when any is wrong.
"""
import os
import re
import subprocess
import sys

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
OURS = re.compile(r"^(quelmor\.exe|app\.dll|quelmor_[a-z_]+_plugin\.dll|quelmor-tool\.exe|uninstall\.exe"
                  r"|quelmor-setup-[0-9.]+\.exe)$", re.I)


def product_value(name):
    return subprocess.run(["bash", os.path.join(HERE, "product-value.sh"), name], check=True,
                          capture_output=True, text=True).stdout.strip()


def version_strings(path):
    """The StringFileInfo values and the fixed file version of PATH, or None without a block."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return None, None
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    return strings, numbers


def faults_of(path, expected, installer_name=None):
    try:
        strings, numbers = version_strings(path)
    except (OSError, pefile.PEFormatError) as error:
        return [f"not a readable PE file ({error})"]
    if strings is None:
        return ["no version resource"]
    faults = []
    want = dict(expected)
    want["OriginalFilename"] = installer_name or os.path.basename(path)
    for key, value in want.items():
        got = strings.get(key)
        if got is None:
            faults.append(f"no {key}")
        elif key == "OriginalFilename" and got.lower() != value.lower() or key != "OriginalFilename" and got != value:
            faults.append(f"{key} is {got!r}, not {value!r}")
    if "all rights reserved" in strings.get("LegalCopyright", "").lower():
        faults.append("LegalCopyright says all rights reserved")
    version = tuple(int(part) for part in expected["FileVersion"].split(".")) + (0,)
    if numbers != version:
        faults.append(f"the fixed file version is {'.'.join(map(str, numbers))}, not {'.'.join(map(str, version))}")
    return faults


def foundation_faults(folder, qt, openssl):
    """The Qt and OpenSSL DLLs of FOLDER (subfolders too) read Qt QT and OpenSSL OPENSSL.x."""
    faults, seen = [], set()
    for base, _, names in os.walk(folder):
        for name in names:
            if not name.lower().endswith(".dll"):
                continue
            path = os.path.join(base, name)
            strings, _ = version_strings(path)
            company = (strings or {}).get("CompanyName", "")
            version = (strings or {}).get("FileVersion", "")
            if company.startswith("The Qt Company"):
                seen.add("qt")
                fault = None if version == qt + ".0" else f"{path}: Qt {version}, not {qt}"
            elif company.startswith("The OpenSSL Project"):
                seen.add("openssl")
                fits = re.fullmatch(re.escape(openssl) + r"\.[0-9]+", version)
                fault = None if fits else f"{path}: OpenSSL {version}, not {openssl}.x"
            else:
                continue
            faults += [fault] if fault else []
            print(f"{'FAIL' if fault else 'ok  '} {path}: {version}")
    for what in ("qt", "openssl"):
        if what not in seen:
            faults.append(f"{folder}: no {what} DLL")
    return faults


def main(argv):
    uninstaller_of = None
    if argv and argv[0].startswith("--installer-name="):
        uninstaller_of = argv.pop(0).split("=", 1)[1]
    foundations = None
    if argv and argv[0] == "--foundations":
        foundations = argv[1:3]
        argv = argv[3:]
    if not argv:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    version = product_value("VERSION")
    expected = {
        "CompanyName": product_value("PUBLISHER"),
        "ProductName": product_value("NAME"),
        "FileVersion": version,
        "ProductVersion": version,
        "LegalCopyright": product_value("COPYRIGHT"),
    }
    files, faults = [], []
    for path in argv:
        if os.path.isdir(path):
            found = sorted(os.path.join(path, name) for name in os.listdir(path) if OURS.match(name))
            names = {os.path.basename(name).lower() for name in found}
            for required in ("quelmor.exe", "app.dll"):
                if required not in names:
                    faults.append(f"{path}: no {required}")
            files += found
        else:
            files.append(path)
    if foundations:
        for path in argv:
            if os.path.isdir(path):
                faults += foundation_faults(path, *foundations)
    for path in files:
        name = os.path.basename(path).lower()
        # NSIS writes the uninstaller from the installer's own stub, version block included.
        installer_name = uninstaller_of if name == "uninstall.exe" else None
        file_faults = faults_of(path, expected, installer_name)
        faults += [f"{path}: {fault}" for fault in file_faults]
        print(f"{'FAIL' if file_faults else 'ok  '} {path}")
    for fault in faults:
        print(f"FAIL {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
