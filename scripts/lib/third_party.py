"""What the Windows program ships from others, and its corresponding source.

Shared by third_party_notices.py (writes THIRD-PARTY-NOTICES.txt), source_bundle.py (writes the
release's quelmor-VERSION-third-party-sources.tar) and check_notices.py:

- the SDK's share/quelmor-sdk/sources.txt: the Debian source files the SDK was built from, each
  with its sha256, and the qtbase patches applied;
- the sources folder beside the SDK archive (shared/windows-sdk/sources-QTVERSION/) holding those
  files, each checked against sources.txt before it is used;
- the source bundle: a plain tar whose bytes depend only on its contents (fixed order, times,
  owners and modes), so the checksum the notices give at build time is the release's;
- Qt's qt_attribution.json files and licence texts, read from the Qt source tarball.
"""
import hashlib
import io
import json
import os
import re
import subprocess
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SHA256 = re.compile(r"^[0-9a-f]{64}$")
# A Debian source file name: no folders, no leading dot, the characters Debian uses.
SOURCE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.+~_-]*$")


class Refused(Exception):
    """A fault in the input that stops the release; the message names the file and the fault."""


def product_value(name):
    out = subprocess.run(["bash", os.path.join(HERE, "product-value.sh"), name],
                         capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        raise Refused(f"cmake/product.cmake: no value for {name}: {out.stderr.strip()}")
    return out.stdout.strip()


def read_table():
    with open(os.path.join(HERE, "compiled-in.json"), encoding="utf-8") as f:
        return json.load(f)


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# ---- sources.txt ---------------------------------------------------------------------------------

def read_sources_list(sdk):
    """(files, patches, notes) of SDK/share/quelmor-sdk/sources.txt: files maps each Debian source
    file name to its sha256; patches are the qtbase patches in order; notes the other comments."""
    path = os.path.join(sdk, "share", "quelmor-sdk", "sources.txt")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        raise Refused(f"{path}: missing (the SDK does not say which sources it was built from)")
    files, patches, notes = {}, [], []
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        if line.startswith("#"):
            notes.append(line[1:].strip())
            continue
        if line.startswith("patch "):
            name = line[6:].strip()
            if not SOURCE_NAME.match(name):
                raise Refused(f"{path}:{number}: not a patch name: {name!r}")
            patches.append(name)
            continue
        parts = line.split()
        if len(parts) != 2 or not SHA256.match(parts[0]) or not SOURCE_NAME.match(parts[1]):
            raise Refused(f"{path}:{number}: not 'sha256  file': {line!r}")
        if parts[1] in files:
            raise Refused(f"{path}:{number}: {parts[1]} is listed twice")
        files[parts[1]] = parts[0]
    if not files:
        raise Refused(f"{path}: lists no source files")
    for package in ("qt6-base", "openssl", "zlib"):
        if not any(name.startswith(package + "_") and ".orig.tar." in name and
                   not name.endswith(".asc") for name in files):
            raise Refused(f"{path}: lists no original tarball of {package}")
    return files, patches, notes


def debian_versions(files):
    """{source package: Debian version} from the .dsc names of sources.txt (the .dsc name carries
    the full version without its epoch)."""
    versions = {}
    for name in files:
        match = re.match(r"^([a-z0-9][a-z0-9.+-]*)_([^_]+)\.dsc$", name)
        if match:
            versions[match.group(1)] = match.group(2)
    return versions


def dsc_versions(paths):
    """{source package: full Debian version, epoch included} read from the verified .dsc files of
    PATHS ({name: path}); the name's version where a .dsc gives none."""
    versions = debian_versions(paths)
    for package in list(versions):
        name = f"{package}_{versions[package]}.dsc"
        with open(paths[name], encoding="utf-8", errors="replace") as f:
            match = re.search(r"^Version: (\S+)$", f.read(), re.M)
        if match and match.group(1).split(":")[-1] == versions[package]:
            versions[package] = match.group(1)
    return versions


def qt_version_of(sdk):
    path = os.path.join(sdk, "lib", "cmake", "Qt6", "Qt6ConfigVersionImpl.cmake")
    try:
        with open(path, encoding="utf-8") as f:
            match = re.search(r'^set\(PACKAGE_VERSION "([0-9.]+)"\)$', f.read(), re.M)
    except OSError:
        match = None
    if not match:
        raise Refused(f"{path}: no Qt version")
    return match.group(1)


def find_sources(sdk, given=None):
    """The folder holding the SDK's source files: GIVEN (--sources), else
    $QUELMOR_WINDOWS_SDK_SOURCES, else CACHE/sources or CACHE/work/src beside the SDK prefix
    CACHE/prefix (scripts/windows-sdk.sh's source build downloads there), else shared/windows-sdk/sources-QTVERSION/ beside the repository or a folder above
    it (where the prebuilt archive is found)."""
    if given:
        if not os.path.isdir(given):
            raise Refused(f"{given}: the sources folder does not exist")
        return os.path.abspath(given)
    env = os.environ.get("QUELMOR_WINDOWS_SDK_SOURCES")
    if env:
        if not os.path.isdir(env):
            raise Refused(f"{env} (QUELMOR_WINDOWS_SDK_SOURCES): the sources folder does not exist")
        return os.path.abspath(env)
    cache = os.path.dirname(os.path.abspath(sdk))
    for beside in (os.path.join(cache, "sources"), os.path.join(cache, "work", "src")):
        if os.path.isdir(beside):
            return beside
    name = "sources-" + qt_version_of(sdk)
    folder = ROOT
    while True:
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
        candidate = os.path.join(folder, "shared", "windows-sdk", name)
        if os.path.isdir(candidate):
            return candidate
    raise Refused(f"no sources folder: neither --sources, QUELMOR_WINDOWS_SDK_SOURCES, {cache}/sources, "
                  f"{cache}/work/src "
                  f"nor shared/windows-sdk/{name}/ above {ROOT}")


def verified_sources(sdk, sources):
    """{name: path} of every file sources.txt lists, each read from SOURCES and checked: a missing
    file, a file that is not a regular file or one whose sha256 differs is refused by name."""
    files, _, _ = read_sources_list(sdk)
    paths, faults = {}, []
    for name, want in sorted(files.items()):
        path = os.path.join(sources, name)
        if not os.path.exists(path):
            faults.append(f"{path}: missing (sources.txt lists it with sha256 {want})")
            continue
        if not os.path.isfile(path):
            faults.append(f"{path}: not a regular file")
            continue
        got = sha256_file(path)
        if got != want:
            faults.append(f"{path}: sha256 {got}, but sources.txt gives {want}")
            continue
        paths[name] = path
    if faults:
        raise Refused("the SDK's source files do not match its sources.txt:\n  " + "\n  ".join(faults))
    return paths


# ---- the toolchain and the MinGW runtime ---------------------------------------------------------

TOOLCHAIN_PACKAGES = ["gcc-mingw-w64-x86-64-posix", "g++-mingw-w64-x86-64-posix",
                      "gcc-mingw-w64-x86-64-posix-runtime", "binutils-mingw-w64-x86-64",
                      "mingw-w64-x86-64-dev", "mingw-w64-common", "cmake", "ninja-build"]
# The MinGW runtime DLLs the folder ships, and the Debian binary package each comes from.
RUNTIME_DLLS = [("libstdc++-6.dll", "gcc-mingw-w64-x86-64-posix-runtime"),
                ("libgcc_s_seh-1.dll", "gcc-mingw-w64-x86-64-posix-runtime"),
                ("libssp-0.dll", "gcc-mingw-w64-x86-64-posix-runtime"),
                ("libwinpthread-1.dll", "mingw-w64-x86-64-dev")]


def dpkg_fields(package):
    """(version, source package, source version, built-using) of an installed package."""
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}\t${Source}\t${Built-Using}",
                          package], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        raise Refused(f"{package}: not installed (bash scripts/setup.sh installs it)")
    version, source, built_using = (out.stdout.split("\t") + ["", ""])[:3]
    source_name, source_version = package, version
    match = re.match(r"^(\S+)(?: \((\S+)\))?$", source.strip())
    if source.strip() and match:
        source_name = match.group(1)
        source_version = match.group(2) or version
    return version.strip(), source_name, source_version, built_using.strip()


def toolchain_text():
    lines = ["The toolchain this release was built with (Debian 12 packages; the Windows SDK's",
             "recipe, recipe/windows-sdk-build.sh, runs on the same packages):", ""]
    for package in TOOLCHAIN_PACKAGES:
        version = dpkg_fields(package)[0]
        lines.append(f"  {package} {version}")
    return "\n".join(lines) + "\n"


def runtime_sources():
    """[(dll, binary package, binary version, source package, source version, built-using)]."""
    rows = []
    for dll, package in RUNTIME_DLLS:
        version, source, source_version, built_using = dpkg_fields(package)
        rows.append((dll, package, version, source, source_version, built_using))
    return rows


def runtime_text(contact):
    lines = ["The MinGW runtime libraries the program folder ships come from Debian 12's binary",
             "packages; their corresponding source is these Debian source packages (not in this",
             "bundle: see the written offer below):", ""]
    for dll, package, version, source, source_version, built_using in runtime_sources():
        line = f"  {dll}: {package} {version}, source package {source} {source_version}"
        if built_using:
            line += f" (built using {built_using})"
        lines.append(line)
    lines += ["", offer_text(contact)]
    return "\n".join(lines) + "\n"


def offer_text(contact):
    publisher = product_value("PUBLISHER")
    version = product_value("VERSION")
    return (
        f"Written offer. For at least three years after we last distribute quelmor {version}, "
        f"{publisher} will give anyone who received the program, in whatever form, a complete "
        "machine-readable copy of the corresponding source of the libraries it ships under the "
        "GNU LGPL or GPL (Qt, the GCC runtime libraries, the MinGW-w64 runtime and winpthreads), "
        "with the build recipe and patches, on a medium customarily used for software "
        "interchange, for a charge no more than the cost of physically performing the "
        f"distribution. Ask {contact}, naming the version of quelmor you received.")


# ---- the source bundle ---------------------------------------------------------------------------

def bundle_name(version):
    return f"quelmor-{version}-third-party-sources.tar"


def bundle_members(sdk, sources):
    """[(name in the bundle, bytes or path)] in the bundle's order; every source file verified."""
    version = product_value("VERSION")
    contact = product_value("CONTACT")
    paths = verified_sources(sdk, sources)
    _, patches, _ = read_sources_list(sdk)
    top = f"quelmor-{version}-third-party-sources"
    members = [(f"sources/{name}", path) for name, path in sorted(paths.items())]
    with open(os.path.join(sdk, "share", "quelmor-sdk", "sources.txt"), "rb") as f:
        members.append(("recipe/sources.txt", f.read()))
    members.append(("recipe/windows-sdk-build.sh", os.path.join(HERE, "windows-sdk-build.sh")))
    members.append(("TOOLCHAIN.txt", toolchain_text().encode()))
    members.append(("MINGW-RUNTIME-SOURCES.txt", runtime_text(contact).encode()))
    members.append(("README.txt", readme_text(version, debian_versions(read_sources_list(sdk)[0]),
                                              patches).encode()))
    sums = []
    for name, content in members:
        digest = hashlib.sha256(content).hexdigest() if isinstance(content, bytes) else \
            sha256_file(content)
        sums.append(f"{digest}  {name}")
    members.append(("SHA256SUMS", ("\n".join(sums) + "\n").encode()))
    return [(f"{top}/{name}", content) for name, content in members]


def bundle_listing(members):
    """{name in the bundle without its top folder: sha256} of the members, SHA256SUMS aside."""
    listing = {}
    for name, content in members:
        short = name.split("/", 1)[1]
        if short == "SHA256SUMS":
            continue
        listing[short] = hashlib.sha256(content).hexdigest() if isinstance(content, bytes) else \
            sha256_file(content)
    return listing


class _Hashing(io.RawIOBase):
    def __init__(self, out=None):
        self.digest, self.out, self.size = hashlib.sha256(), out, 0

    def tell(self):
        return self.size

    def writable(self):
        return True

    def write(self, data):
        self.digest.update(data)
        self.size += len(data)
        if self.out:
            self.out.write(data)
        return len(data)


def write_bundle(members, out=None):
    """Writes the tar to the binary stream OUT (or nowhere) and returns its sha256. Fixed order,
    time, owner and mode: the same files always make the same bytes."""
    sink = _Hashing(out)
    with tarfile.open(fileobj=sink, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        folders = set()
        for name, content in members:
            parent = name.rsplit("/", 1)[0]
            chain = []
            while parent and parent not in folders:
                chain.append(parent)
                folders.add(parent)
                parent = parent.rsplit("/", 1)[0] if "/" in parent else ""
            for folder in reversed(chain):
                info = _info(folder + "/", tarfile.DIRTYPE, 0o755)
                tar.addfile(info)
            if isinstance(content, bytes):
                info = _info(name, tarfile.REGTYPE, 0o644)
                info.size = len(content)
                tar.addfile(info, io.BytesIO(content))
            else:
                info = _info(name, tarfile.REGTYPE, 0o755 if content.endswith(".sh") else 0o644)
                info.size = os.path.getsize(content)
                with open(content, "rb") as f:
                    tar.addfile(info, f)
    return sink.digest.hexdigest()


def _info(name, kind, mode):
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.mtime = kind, mode, 0
    info.uid = info.gid = 0
    info.uname = info.gname = "root"
    return info


def readme_text(version, versions, patches):
    qt = versions.get("qt6-base", "?")
    return f"""The corresponding source of the third-party libraries in quelmor {version} for Windows.

sources/        the Debian 13 source packages the Windows SDK was built from, as Debian
                publishes them: original tarballs (Qt qtbase, OpenSSL, zlib), Debian's patches
                (the *.debian.tar.xz files hold debian/patches/) and .dsc descriptions;
                mingw-w64's tarball gives the four uiautomation*.h headers the recipe uses
recipe/        windows-sdk-build.sh, the script that built the SDK, with its options and source
                edits; sources.txt, the SDK's own list of these files and of the qtbase patches
                applied, in order
TOOLCHAIN.txt   the compiler and tools (Debian 12's MinGW-w64 GCC 12, posix threads)
MINGW-RUNTIME-SOURCES.txt
                the Debian source packages of libstdc++-6.dll, libgcc_s_seh-1.dll, libssp-0.dll
                and libwinpthread-1.dll, and the written offer for them
SHA256SUMS      the sha256 of every file here

Rebuilding a Qt DLL (qt6-base {qt}) with the same toolchain, to replace one the program ships:
on Debian 12 with the packages of TOOLCHAIN.txt, unpack qt6-base_*.orig.tar.xz, apply the
{len(patches)} patches sources.txt lists from debian/patches of qt6-base_*.debian.tar.xz in that
order, make the recipe's source edits and configure with its CMake options (the qtbase part of
recipe/windows-sdk-build.sh; it builds zlib and OpenSSL first the same way), build, and copy the
DLL you changed (bin/Qt6*.dll, or plugins/<kind>/*.dll) over the file of the same name in the
program's folder (beside quelmor.exe; plug-ins in its platforms, styles, tls and imageformats
folders). The program loads Qt from its own folder. Run as root, `bash
recipe/windows-sdk-build.sh OUT WORK` does all of it; it fetches the same files from Debian's
archive and checks them against Debian's signed index (copying sources/ to WORK/src first spares
the downloads).
"""


# ---- Qt's attribution files ----------------------------------------------------------------------

def qt_tarball(sources, files):
    names = [name for name in files if name.startswith("qt6-base_") and ".orig.tar." in name
             and not name.endswith(".asc")]
    if len(names) != 1:
        raise Refused("sources.txt does not list exactly one qt6-base original tarball")
    return os.path.join(sources, names[0])


def qt_attributions(tarball, want_texts=True):
    """({Id: entry with '_dir'}, {path in the tarball without its top folder: text}) of the Qt
    tarball: every qt_attribution.json, and (WANT_TEXTS) the licence files they name and
    LICENSES/*.txt."""
    entries, texts, jsons = {}, {}, {}
    with tarfile.open(tarball, "r|*") as tar:
        for member in tar:
            if not member.isfile():
                continue
            short = member.name.split("/", 1)[1] if "/" in member.name else member.name
            is_json = short.endswith("/qt_attribution.json")
            candidate = want_texts and (short.startswith("LICENSES/") or "/3rdparty/" in short or
                                        re.search(r"(LICEN[CS]E|COPYING)", os.path.basename(short)))
            if not (is_json or candidate) or member.size > 4 << 20:
                continue
            data = tar.extractfile(member).read().decode("utf-8", "replace")
            if is_json:
                jsons[short] = data
            else:
                texts[short] = data
    for path, data in sorted(jsons.items()):
        try:
            parsed = json.loads(data, strict=False)
        except ValueError as error:
            raise Refused(f"{tarball}: {path} does not parse: {error}")
        for entry in parsed if isinstance(parsed, list) else [parsed]:
            if isinstance(entry, dict) and isinstance(entry.get("Id"), str):
                entry["_dir"] = os.path.dirname(path)
                entries[entry["Id"]] = entry
    # Keep only the texts an attribution names, and the SPDX texts.
    wanted = set()
    for entry in entries.values():
        for name in licence_files(entry):
            wanted.add(os.path.normpath(os.path.join(entry["_dir"], name)))
    texts = {p: t for p, t in texts.items() if p in wanted or p.startswith("LICENSES/")}
    return entries, texts


def licence_files(entry):
    files = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
    return [files] if isinstance(files, str) else list(files)


def spdx_ids(expression):
    """The licence ids of an SPDX expression; anything else than an id's characters is refused
    (the ids name files)."""
    ids = [t for t in re.split(r"[\s()]+", expression or "") if t and t not in ("AND", "OR", "WITH")]
    for identifier in ids:
        if not re.match(r"^[A-Za-z0-9][A-Za-z0-9.+-]*$", identifier):
            raise Refused(f"not a licence id: {identifier!r}")
    return ids


def sbom_attributions(sdk):
    """{SBOM package of a Qt module or plug-in: set of attribution ids (normalised)} from the
    SDK's sbom/qtbase-*.spdx, or None when the SDK has no SBOM. An attribution counts for a
    module when the module depends on it directly or through a bundled 3rd-party library (not
    through another Qt module, whose own DLL carries it)."""
    folder = os.path.join(sdk, "sbom")
    try:
        names = sorted(n for n in os.listdir(folder) if n.startswith("qtbase") and n.endswith(".spdx"))
    except OSError:
        return None
    if not names:
        return None
    with open(os.path.join(folder, names[-1]), encoding="utf-8", errors="replace") as f:
        text = f.read()
    prefix = "SPDXRef-Package-qtbase-"
    deps = {}
    for a, b in re.findall(r"^Relationship: (\S+) DEPENDS_ON (\S+)$", text, re.M):
        if a.startswith(prefix) and b.startswith(prefix):
            deps.setdefault(a[len(prefix):], []).append(b[len(prefix):])

    def attribution(package):
        match = re.match(r"^qt-3rdparty-sources-.*-Attribution-(.+)$", package)
        if match:
            return normalise(match.group(1))
        match = re.match(r"^qt-bundled-3rdparty-module-Bundled(.+)$", package)
        if match:
            return BUNDLED.get(match.group(1).lower(), normalise(match.group(1)))
        return None

    def closure(package, seen):
        found = set()
        for dep in deps.get(package, []):
            if dep in seen or dep.startswith(("qt-module-", "qt-plugin-", "system-")):
                continue
            seen.add(dep)
            name = attribution(dep)
            if name:
                found.add(name)
            found |= closure(dep, seen)
        return found

    return {package: closure(package, set()) for package in deps
            if package.startswith(("qt-module-", "qt-plugin-"))}


# The bundled libraries' SBOM names, as their attribution ids.
BUNDLED = {"pcre2": "pcre2", "zlib": "zlib", "freetype": "freetype", "harfbuzz": "harfbuzz-ng",
           "libpng": "libpng", "libjpeg": "libjpeg"}


def normalise(identifier):
    return identifier.lower().replace("_", "-")
