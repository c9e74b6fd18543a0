#!/usr/bin/env python3
"""The layer check must fail on each planted upward or Qt include, on each planted definition of
what another layer's header declares and on a factory named otherwise than platformName, in app/
and the trees beside it.

Copies the sources the check reads into a temporary folder, plants one offending piece at a time
at the top of a copied file and expects exit code 1 and the offending file in the report; the
untouched copy must pass.

    python3 tests/scripts/layer_check_plants.py ROOT
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

TREES = ["app", "fuzz", "bench", "devbank", "tools", "windows"]

# (file to plant into, the lines to put first, why it must be refused)
PLANTS = [
    ("app/protocol/model/otp_answer.cpp", '#include "shell/locator/locator.h"', "core above itself"),
    ("app/base/date_time.cpp", "#include <QString>", "Qt in the core"),
    ("app/shell/routes/app_router.cpp", '#include "transport/service_exchange.h"',
     "shell above the transport"),
    ("app/transport/ssl_pinning.cpp", '#include "application/locator_setup.h"',
     "transport above the application"),
    ("fuzz/box_fuzzer.cpp", "#include <QString>", "Qt in the fuzz targets"),
    ("fuzz/box_fuzzer.cpp", '#include "shell/locator/locator.h"', "fuzz above the core"),
    ("devbank/main.cpp", '#include "client/home/home_cubit.h"', "bank above the core"),
    ("devbank/main.cpp", "#include <QObject>", "Qt in the bank"),
    ("tools/quelmor-tool/main.cpp", "#include <QFile>", "Qt in the command-line tool"),
    ("tools/make-images/make_images.cpp", '#include "reusables/brand.h"', "images above core"),
    ("bench/journey_bench.cpp", '#include "engine/engine_entry.h"', "bench above the holders"),
    ("bench/core_bench.cpp", '#include "host/host_runner.h"', "bench above the holders"),
    ("windows/host/dpi.cpp", "#include <QWidget>", "Qt in the Win32 host"),
    ("windows/host/plugins/screen_info_plugin.cpp", '#include "shell/locator/locator.h"',
     "Win32 host above the core"),
    ("windows/tests/core/dpapi_test.cpp", '#include "client/home/home_cubit.h"',
     "Windows tests above the core"),
    # Definitions of what a lower layer's header declares, in another layer or tree: a free
    # function in its namespace, a member qualified from outside, a factory qualified relative to
    # an enclosing namespace (as a platform factory defined in the shell would be).
    ("app/shell/locator/locator.cpp",
     '#include "platform/debug_output.h"\nnamespace quelmor::platform {\n'
     "void writeDebugLine(std::string_view) {}\n}", "a platform function defined in the shell"),
    ("app/transport/ssl_pinning.cpp",
     '#include "platform/file_lock.h"\n'
     "void quelmor::platform::ExclusiveFileLock::release() {}",
     "a platform member defined in the transport"),
    ("app/shell/routes/app_router.cpp",
     '#include "platform/data_protection.h"\nnamespace quelmor {\n'
     "std::unique_ptr<platform::DataProtection> platform::platformDataProtection() {\n"
     "  return nullptr;\n}\n}", "a platform factory defined in the shell"),
    ("devbank/main.cpp",
     '#include "storage/box.h"\nnamespace quelmor::storage {\nBox::~Box() {}\n}',
     "a storage member defined in the bank"),
    # A factory beside its interface under another name than platformName.
    ("app/platform/package_info.h",
     "namespace quelmor::platform {\n"
     "std::unique_ptr<PackageInfo> makePackageInfo();\n}", "a factory named otherwise"),
]


def run(check: pathlib.Path, root: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(check), str(root / "app")], capture_output=True,
                          text=True)


def main() -> int:
    source = pathlib.Path(sys.argv[1])
    check = source / "scripts" / "check-layers.py"
    failures = []
    with tempfile.TemporaryDirectory() as temporary:
        root = pathlib.Path(temporary)
        for tree in TREES:
            shutil.copytree(source / tree, root / tree,
                            ignore=shutil.ignore_patterns("*corpus*", "assets", "*.png"))
        clean = run(check, root)
        if clean.returncode != 0:
            failures.append(f"the untouched copy fails:\n{clean.stdout}")
        for relative, line, why in PLANTS:
            path = root / relative
            original = path.read_text(encoding="utf-8")
            path.write_text(line + "\n" + original, encoding="utf-8")
            result = run(check, root)
            path.write_text(original, encoding="utf-8")
            if result.returncode != 1 or relative.removeprefix("app/") not in result.stdout:
                failures.append(f"{relative} with {line} ({why}) was not refused:\n"
                                f"{result.stdout}")
    for failure in failures:
        print(failure)
    print(f"{len(PLANTS)} plants: "
          f"{'all refused' if not failures else f'{len(failures)} failure(s)'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
