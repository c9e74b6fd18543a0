#!/usr/bin/env python3
"""Checks that the application's layers point one way.

Each folder below app/ is a layer with a rank; a file may include only headers of its own layer
or of a lower one. The four lowest layers are the Qt-free core and may not include Qt at all.
The trees beside app/ use the layers from outside, each up to a highest layer (TREES): the fuzz
targets, the development bank and the command-line tool only the Qt-free core; the benchmarks
everything up to the application (the state holders, the exchange, the registry's set-up); the
image maker may use Qt, but not the app's Qt layers. The Windows tree (WINDOWS) has a rule per
folder: the Win32 host and its tests are Qt-free and reach down from storage, the core's tests
from protocol.
Prints every offending include and exits 1 when there is one.

    python3 scripts/check-layers.py [APP_DIR]

The trees are looked for beside APP_DIR.
"""
import pathlib
import re
import sys

# Bottom up. Files directly in app/ (only the build's lists) belong to no layer.
LAYERS = ["base", "platform", "storage", "protocol", "shell", "transport", "reusables", "client",
          "application", "engine", "host"]
QT_FREE = {"base", "platform", "storage", "protocol"}
RANK = {name: rank for rank, name in enumerate(LAYERS)}

# Tree (or a folder of one) beside app/: the highest layer its files may include, and whether it
# may include Qt. The longest matching folder decides.
TREES = {
    "fuzz": ("protocol", False),
    "devbank": ("protocol", False),
    "tools": ("protocol", False),
    "tools/make-images": ("protocol", True),
    "bench": ("application", True),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def layer_of(relative: pathlib.PurePosixPath) -> str:
    return relative.parts[0] if len(relative.parts) > 1 else ""


def is_qt(target: str) -> bool:
    return re.match(r"Q[A-Za-z]*(/|$)|qt", target) is not None


def sources(folder: pathlib.Path):
    return sorted(p for p in folder.rglob("*") if p.suffix in {".h", ".cpp", ".c"})


def app_target(app: pathlib.Path, path: pathlib.Path, target: str):
    """The layer of an included app header, or None for a header beside the file or from a
    dependency; a path with a folder that names no app header is reported as missing."""
    if (path.parent / target).exists() and not (app / target).exists():
        return None  # a header beside the file, in the same layer or tree
    if not (app / target).exists():
        return None if "/" not in target else "missing"
    return layer_of(pathlib.PurePosixPath(target))


def check_includes(app, path, relative, highest, qt_allowed, problems, qt_refused, upward):
    """Reports each include of one file that reaches above `highest` (a layer name), names an app
    header that does not exist, or pulls Qt into a file that may not use it. `qt_refused` and
    `upward` word the two kinds of finding for the caller (a layer or a tree)."""
    text = path.read_text(encoding="utf-8", errors="replace")
    for kind, target in INCLUDE.findall(text):
        if kind == "<":
            if not qt_allowed and is_qt(target):
                problems.append(f"{relative}: {qt_refused(target)}")
            continue
        included = app_target(app, path, target)
        if included == "missing":
            problems.append(f"{relative}: includes \"{target}\", which does not exist")
        elif included == "":
            problems.append(f"{relative}: includes \"{target}\", which is in no layer")
        elif included is not None and RANK[included] > RANK[highest]:
            problems.append(f"{relative} {upward(target, included)}")


def check_app(app: pathlib.Path, problems: list) -> int:
    files = sources(app)
    for path in files:
        relative = pathlib.PurePosixPath(path.relative_to(app).as_posix())
        layer = layer_of(relative)
        if layer not in RANK:
            where = f"folder '{layer}' is not a known layer" if layer else "app/ itself is no layer"
            problems.append(f"{relative}: {where}")
            continue
        check_includes(
            app, path, relative, layer, layer not in QT_FREE, problems,
            qt_refused=lambda target: f"the Qt-free layer '{layer}' includes <{target}>",
            upward=lambda target, included: (
                f"({layer}) includes \"{target}\" "
                f"of the higher layer '{included}'"))
    return len(files)


def tree_rule(relative: pathlib.PurePosixPath):
    for parts in range(len(relative.parts) - 1, 0, -1):
        rule = TREES.get("/".join(relative.parts[:parts]))
        if rule:
            return rule
    return None


def check_trees(root: pathlib.Path, app: pathlib.Path, problems: list) -> int:
    count = 0
    for tree in sorted({name.split("/")[0] for name in TREES}):
        for path in sources(root / tree):
            count += 1
            relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
            highest, qt_allowed = tree_rule(relative)
            check_includes(
                app, path, relative, highest, qt_allowed, problems,
                qt_refused=lambda target: f"'{tree}' is Qt-free and includes <{target}>",
                upward=lambda target, included: (
                    f"includes \"{target}\" of the layer '{included}', above "
                    f"'{highest}', the highest this tree may use"))
    return count


# Folder of windows/: the highest layer its files may include, and whether it may include Qt. The
# host, its plug-ins and its tests drive the engine without Qt; the core's tests exercise its
# Windows side; only the whole program's tests use a Qt layer (the copy service).
WINDOWS = {
    "windows/host": ("storage", False),
    "windows/tests/core": ("protocol", False),
    "windows/tests/host": ("storage", False),
    "windows/tests/installer": ("base", False),
    "windows/tests/program": ("shell", True),
}


def check_windows(root: pathlib.Path, app: pathlib.Path, problems: list) -> int:
    """The Windows tree: every source file lies in a folder of WINDOWS and keeps to its rule. A
    quoted include found below the file's folder of WINDOWS or below windows/host (whose folder
    the host's tests include from, as "plugins/...") is local."""
    count = 0
    for path in sources(root / "windows"):
        count += 1
        relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        folder = next((name for name in sorted(WINDOWS, key=len, reverse=True)
                       if relative.as_posix().startswith(name + "/")), None)
        if folder is None:
            problems.append(f"{relative}: no rule for this folder of windows/")
            continue
        highest, qt_allowed = WINDOWS[folder]
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                if not qt_allowed and is_qt(target):
                    problems.append(f"{relative}: '{folder}' is Qt-free and includes <{target}>")
                continue
            local = (root / folder / target, root / "windows" / "host" / target)
            if any(candidate.exists() for candidate in local) and not (app / target).exists():
                continue
            included = app_target(app, path, target)
            if included == "missing":
                problems.append(f"{relative}: includes \"{target}\", which does not exist")
            elif included == "":
                problems.append(f"{relative}: includes \"{target}\", which is in no layer")
            elif included is not None and RANK[included] > RANK[highest]:
                problems.append(f"{relative} includes \"{target}\" of the layer '{included}', "
                                f"above '{highest}', the highest '{folder}' may use")
    return count


def main() -> int:
    app = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "app")
    problems = []
    count = check_app(app, problems) + check_trees(app.parent, app, problems)
    count += check_windows(app.parent, app, problems)
    for problem in problems:
        print(problem)
    print(f"checked {count} files: "
          f"{'no include points up' if not problems else f'{len(problems)} problem(s)'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
