#!/usr/bin/env python3
"""Checks that the application's layers point one way.

Each folder below app/ is a layer with a rank; a file may include only headers of its own layer
or of a lower one. The four lowest layers are the Qt-free core and may not include Qt at all.
The trees beside app/ use the layers from outside, each up to a highest layer (TREES): the fuzz
targets, the development bank and the command-line tool only the Qt-free core; the benchmarks
everything up to the application (the state holders, the exchange, the registry's set-up); the
image maker may use Qt, but not the app's Qt layers. The Windows tree (WINDOWS) has a rule per
folder: the Win32 host and its tests are Qt-free and reach down from storage, the core's tests
from the shell (whose Windows facilities, such as the session lock, they exercise; still no Qt).
What a header declares is defined in the header's own layer: a source file of another layer or
of a tree that defines a function or a class member declared in an app header is refused (a
platform facility whose Linux side needs Qt belongs in the shell, header and both sides). C
declarations (extern "C") are exempt: they are the binary interface between the host and the
engine library, implemented by whichever module exports it.
Every facility's factory has one form: a header (outside the linux/ and windows/ sides) that
declares an interface Name and a function without arguments that returns std::unique_ptr<Name>
must call that function platformName.
Prints every finding and exits 1 when there is one.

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
    "windows/tests/core": ("shell", False),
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
# --- Definitions outside their header's layer -----------------------------------------------

COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                             re.DOTALL)
PREPROCESSOR = re.compile(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.MULTILINE)
NAMESPACE = re.compile(r'(?:\binline\s+)?\bnamespace\s*([\w:]*)\s*$')
CLASS = re.compile(r'(?:^|[\s>])(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?'
                   r'(?:[A-Z_]+_EXPORT\s+)?(\w+)\s*(?:final\s*)?(?::[^{]*)?$')
# A function's name: a possibly qualified identifier (or destructor) right before its "(".
FUNCTION = re.compile(r'((?:\w+\s*::\s*)*~?\w+)\s*\(')
# Macro calls without a ";" (Q_LOGGING_CATEGORY(...), Q_DECLARE_METATYPE(...)) run into the
# statement after them.
MACRO_CALLS = re.compile(r"^(?:\s*[A-Z][A-Z0-9_]+\s*\((?:[^()]|\([^()]*\))*\))+")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "alignof",
                 "static_assert", "noexcept", "catch", "throw", "operator"}


def code_only(text: str) -> str:
    """The text without comments, preprocessor lines and the contents of literals."""
    text = COMMENT_OR_TEXT.sub(lambda m: '""' if m.group(0)[:1] in "\"'" else " ", text)
    return PREPROCESSOR.sub(" ", text)


def function_name(statement: str):
    """The (possibly qualified) name a namespace-level statement declares or defines as a
    function, or None for anything else (a variable, an alias, a class, a macro's leftovers)."""
    head = MACRO_CALLS.sub("", statement).strip()
    if not head or re.match(r"(using|typedef|friend|enum|class|struct|union|namespace)\b", head):
        return None
    match = FUNCTION.search(head)
    if not match or "=" in head[:match.start()]:
        return None
    name = re.sub(r"\s+", "", match.group(1))
    return None if name.split("::")[-1].lstrip("~") in NOT_FUNCTIONS else name


def scan(text: str):
    """Walks a file's namespace-level statements. Yields (kind, namespace, name, c_linkage):
    kind "class" for a class or struct defined there, "declaration" for a function declared
    without a body, "definition" for a function (or member) defined with one; namespace is the
    enclosing named namespaces ("" when anonymous namespaces are among them)."""
    stack = []  # per open brace: the namespace parts it adds, "C" for extern "C", or None
    statement = []
    for piece in re.split(r"([{};])", code_only(text)):
        scope = [entry for entry in stack if isinstance(entry, list)]
        at_namespace_level = all(entry is not None for entry in stack)
        anonymous = any(entry == [""] for entry in scope)
        namespace = "" if anonymous else "::".join(part for entry in scope for part in entry)
        c_linkage = "C" in stack
        if piece not in ("{", "}", ";"):
            statement.append(piece)
            continue
        text_before = " ".join(statement)
        statement = []
        if piece == "}":
            if stack:
                stack.pop()
            continue
        if not at_namespace_level:
            if piece == "{":
                stack.append(None)
            continue
        if piece == ";":
            name = function_name(text_before)
            if name and not re.search(r"\)\s*(const\s*)?=\s*(default|delete)\s*$", text_before):
                yield "declaration", namespace, name, c_linkage
            continue
        opened = NAMESPACE.search(text_before)
        if opened:
            stack.append(opened.group(1).split("::") if opened.group(1) else [""])
        elif re.search(r'\bextern\s*""\s*$', text_before):
            stack.append("C")
        else:
            stack.append(None)
            kind_match = CLASS.search(text_before)
            if kind_match and not re.match(r"\s*enum\b", text_before):
                yield "class", namespace, kind_match.group(1), c_linkage
            else:
                name = function_name(text_before)
                if name:
                    yield "definition", namespace, name, c_linkage


def header_declarations(app: pathlib.Path):
    """Every class and every function an app header declares, by its full name: the header that
    declares it. C declarations are left out (see the module's description)."""
    classes, functions = {}, {}
    for path in sorted(app.rglob("*.h")):
        relative = pathlib.PurePosixPath(path.relative_to(app).as_posix())
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, namespace, name, c_linkage in scan(text):
            if c_linkage or (not namespace and kind != "class"):
                continue
            full = f"{namespace}::{name}" if namespace else name
            if kind == "class":
                classes.setdefault(full, relative)
            elif kind == "declaration" and "::" not in name:
                functions.setdefault(full, relative)
    return classes, functions


def declaring_header(namespace: str, name: str, classes: dict, functions: dict):
    """The header that declares what a definition named `name` inside `namespace` defines: its
    qualifier is looked up from the innermost enclosing namespace outwards, as C++ does."""
    parts = namespace.split("::") if namespace else []
    for depth in range(len(parts), -1, -1):
        full = "::".join(parts[:depth] + name.split("::"))
        pieces = full.split("::")
        for owner in range(len(pieces) - 1, 0, -1):
            declared = classes.get("::".join(pieces[:owner]))
            if declared:
                return declared
        if full in functions:
            return functions[full]
    return None


def check_definitions(app: pathlib.Path, problems: list) -> None:
    """Reports each source file, in app/ or in a tree beside it, that defines what an app header
    of another layer declares."""
    classes, functions = header_declarations(app)
    files = [(path, pathlib.PurePosixPath(path.relative_to(app).as_posix())) for path in
             sources(app) if path.suffix != ".h"]
    for tree in sorted({name.split("/")[0] for name in TREES}):
        files += [(path, pathlib.PurePosixPath(path.relative_to(app.parent).as_posix())) for path
                  in sources(app.parent / tree) if path.suffix != ".h"]
    for path, relative in files:
        in_app = path.is_relative_to(app)
        layer = layer_of(relative) if in_app else None
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, namespace, name, c_linkage in scan(text):
            if kind != "definition" or c_linkage or (not namespace and "::" not in name):
                continue
            header = declaring_header(namespace, name, classes, functions)
            if header is None or (in_app and layer_of(header) == layer):
                continue
            where = f"({layer})" if in_app else f"('{relative.parts[0]}')"
            problems.append(f"{relative} {where} defines {name}, declared in \"{header}\" of the "
                            f"layer '{layer_of(header)}'")


# A declaration "std::unique_ptr<Interface> name();" (the interface and the name).
FACTORY = re.compile(r"(?:^|(?<=[;{}]))\s*(?:\[\[nodiscard\]\]\s*)?"
                     r"std::unique_ptr<(\w+)>\s+(\w+)\s*\(\s*\)\s*;")


def check_factory_names(app: pathlib.Path, problems: list) -> None:
    """Reports each factory of an interface, declared beside it, that is not named platformName."""
    for path in sorted(app.rglob("*.h")):
        relative = pathlib.PurePosixPath(path.relative_to(app).as_posix())
        if {"linux", "windows"} & set(relative.parts[:-1]):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        if not re.search(r"=\s*0\s*;", text):
            continue  # no interface here
        declared = {name for kind, _, name, _ in scan(text) if kind == "class"}
        for interface, name in FACTORY.findall(code_only(text)):
            if interface in declared and name != f"platform{interface}":
                problems.append(f"{relative}: the factory {name}() of {interface} is not named "
                                f"platform{interface}()")


def main() -> int:
    app = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "app")
    problems = []
    count = check_app(app, problems) + check_trees(app.parent, app, problems)
    count += check_windows(app.parent, app, problems)
    check_definitions(app, problems)
    check_factory_names(app, problems)
    for problem in problems:
        print(problem)
    clean = "no include points up, no definition strays, every factory named"
    print(f"checked {count} files: {clean if not problems else f'{len(problems)} problem(s)'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
