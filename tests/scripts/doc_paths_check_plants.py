#!/usr/bin/env python3
"""The document path check must fail on each planted name that is not in the tree.

Runs scripts/check-doc-paths.py on a copy of SECURITY.md with one planted line at a time and
expects exit code 1 with the planted name in the report; names outside the tree (endpoints,
deployed assets, user folders) and the untouched copy must pass.

    python3 tests/scripts/doc_paths_check_plants.py ROOT
"""
import pathlib
import subprocess
import sys
import tempfile

# (planted text, whether the check must refuse it)
PLANTS = [
    ("the reader in `app/storage/key_file_reader.cpp`", True),   # a path that does not exist
    ("see `app/clients/home/home_cubit.cpp`", True),             # a folder renamed
    ("in `key_file_parser.cpp`", True),                          # a bare name no file has
    ("in `app/storage/key_file_text.cpp`", False),
    ("in `key_file_text.cpp` and `CMakeLists.txt`", False),
    ("POST `api/ManageToken/Nothing`, the asset `assets/none.pem`", False),
    ("`%TEMP%\\x\\update.exe`, `$HOME/x.cpp`, `~/y.h`, `/tmp/z.c`, `https://a/b.h`", False),
    # Registry names: keys from their root key, values after "value"/"values".
    ("`HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Setting`", True),
    ("`HKCU\\Software\\Norvane\\quelmor` holds it", True),  # a key nothing writes
    ("the values `ProxyEnable` and `ProxyBypass`", True),      # a value nothing reads
    ("values `DisplayVersion`, `InstallFolder`", True),
    ("value `AutoConfigUrl`", True),                           # a different spelling
    ("`HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\quelmor`, values "
     "`DisplayVersion`, `InstallLocation` and `QuietUninstallString`", False),
    ("value `ProxyOverride` of "
     "`HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings`", False),
]


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    check = root / "scripts" / "check-doc-paths.py"
    document = (root / "SECURITY.md").read_text(encoding="utf-8")
    failures = []
    with tempfile.TemporaryDirectory() as temp:
        copy = pathlib.Path(temp) / "SECURITY.md"
        cases = [(None, False)] + PLANTS
        for planted, refuse in cases:
            copy.write_text(document + ("" if planted is None else f"\n- {planted}\n"),
                            encoding="utf-8")
            result = subprocess.run([sys.executable, str(check), str(root), str(copy)],
                                    capture_output=True, text=True)
            label = planted or "the untouched document"
            if refuse:
                name = planted.split("`")[-2]
                if result.returncode != 1 or name not in result.stdout:
                    failures.append(f"not refused: {label} (exit {result.returncode}): {result.stdout}")
            elif result.returncode != 0:
                failures.append(f"refused: {label}: {result.stdout}{result.stderr}")
    for line in failures:
        print(line)
    print(f"{len(PLANTS)} plants, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
