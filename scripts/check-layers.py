#!/usr/bin/env python3
"""Checks that the application's layers point one way.

Each folder below app/ is a layer with a rank; a file may include only headers of its own layer
or of a lower one. The four lowest layers are the Qt-free core and may not include Qt at all.
Prints every offending include and exits 1 when there is one.

    python3 scripts/check-layers.py [APP_DIR]
"""
import pathlib
import re
import sys

# Bottom up. Files directly in app/ (app.h, main.h, ...) are the application layer.
LAYERS = ["base", "platform", "storage", "protocol", "qt", "reusables", "client", "", "engine",
          "host"]
QT_FREE = {"base", "platform", "storage", "protocol"}
RANK = {name: rank for rank, name in enumerate(LAYERS)}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def layer_of(relative: pathlib.PurePosixPath) -> str:
    return relative.parts[0] if len(relative.parts) > 1 else ""


def main() -> int:
    app = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "app")
    problems = []
    files = sorted(p for p in app.rglob("*") if p.suffix in {".h", ".cpp", ".c"})
    for path in files:
        relative = pathlib.PurePosixPath(path.relative_to(app).as_posix())
        layer = layer_of(relative)
        if layer not in RANK:
            problems.append(f"{relative}: folder '{layer}' is not a known layer")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                if layer in QT_FREE and re.match(r"Q[A-Za-z]*(/|$)|qt", target):
                    problems.append(f"{relative}: the Qt-free layer '{layer}' includes <{target}>")
                continue
            if (path.parent / target).exists() and not (app / target).exists():
                continue  # a header beside the file, in the same layer
            included = layer_of(pathlib.PurePosixPath(target))
            if not (app / target).exists():
                if "/" not in target:
                    continue  # a generated header (export macros) or one from a dependency
                problems.append(f"{relative}: includes \"{target}\", which does not exist")
                continue
            if RANK[included] > RANK[layer]:
                problems.append(f"{relative} ({layer or 'application'}) includes \"{target}\" "
                                f"of the higher layer '{included or 'application'}'")
    for problem in problems:
        print(problem)
    print(f"checked {len(files)} files: "
          f"{'no include points up' if not problems else f'{len(problems)} problem(s)'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
