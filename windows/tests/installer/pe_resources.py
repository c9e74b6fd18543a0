#!/usr/bin/env python3
"""Reads what a Windows executable's resources say, for the installer's tests:

  pe_resources.py EXE [--ico FILE]

prints one JSON object: "strings" (the version block's StringFileInfo values), "version" (its
fixed file version, a.b.c.d) and, with --ico, "icon_images_found" and "icon_images" (how many
of the .ico file's images are among the executable's icon resources, byte for byte)."""

import argparse
import json
import struct
import sys

RT_ICON, RT_VERSION = 3, 16


class PeError(Exception):
    pass


def sections(data):
    if data[:2] != b"MZ":
        raise PeError("not an MZ executable")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE header")
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, -1)
    if directories < optional:
        raise PeError(f"unknown optional header {magic:#x}")
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    found = []
    for i in range(count):
        _, virtual_size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        found.append((rva, max(virtual_size, raw_size), raw))
    return resource_rva, found


def to_offset(rva, found):
    for start, size, raw in found:
        if start <= rva < start + size:
            return raw + rva - start
    raise PeError(f"address {rva:#x} is in no section")


def resources(data):
    """Every resource as (type id, name id, bytes)."""
    root_rva, found = sections(data)
    if root_rva == 0:
        return []
    root = to_offset(root_rva, found)
    out = []

    def walk(offset, path):
        named, ids = struct.unpack_from("<HH", data, root + offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, root + offset + 16 + 8 * i)
            here = path + [name]
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, here)
            else:
                rva, size = struct.unpack_from("<II", data, root + target)
                start = to_offset(rva, found)
                out.append((here[0], here[1] if len(here) > 1 else None, data[start:start + size]))

    walk(0, [])
    return out


def version_block(block):
    """The StringFileInfo values and the fixed file version of a VS_VERSIONINFO block."""
    strings = {}

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", block, offset)
        end = offset + length
        key_end = offset + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[offset + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        return key, length, value_length, kind, value, end

    key, length, value_length, _, value, end = node(0)
    if key != "VS_VERSION_INFO":
        raise PeError("the version resource is not a VS_VERSION_INFO block")
    ms, ls = struct.unpack_from("<II", block, value + 8)
    fixed = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    child = (value + value_length + 3) & ~3
    while child < end:
        key, length, *_ = node(child)
        if length == 0:
            break
        if key == "StringFileInfo":
            table = (child + 6 + 2 * (len(key) + 1) + 3) & ~3
            table_end = child + length
            while table < table_end:
                _, table_length, *_ = node(table)
                entry_end = table + table_length
                entry = (table + 6 + 2 * 9 + 3) & ~3  # after the 8-digit language key
                while entry < entry_end:
                    name, entry_length, chars, _, text, _ = node(entry)
                    if entry_length == 0:
                        break
                    strings[name] = block[text:text + 2 * chars].decode("utf-16-le").rstrip("\0")
                    entry = (entry + entry_length + 3) & ~3
                table = (entry_end + 3) & ~3
        child = (child + length + 3) & ~3
    return strings, fixed


def ico_images(path):
    with open(path, "rb") as f:
        ico = f.read()
    _, kind, count = struct.unpack_from("<HHH", ico, 0)
    if kind != 1:
        raise PeError(f"{path} is not an icon file")
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        images.append(ico[offset:offset + size])
    return images


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("exe")
    parser.add_argument("--ico")
    options = parser.parse_args()
    with open(options.exe, "rb") as f:
        data = f.read()
    try:
        found = resources(data)
        blocks = [b for t, _, b in found if t == RT_VERSION]
        if not blocks:
            raise PeError("no version resource")
        strings, fixed = version_block(blocks[0])
        report = {"strings": strings, "version": fixed}
        if options.ico:
            icons = {b for t, _, b in found if t == RT_ICON}
            wanted = ico_images(options.ico)
            report["icon_images"] = len(wanted)
            report["icon_images_found"] = sum(1 for image in wanted if image in icons)
    except (PeError, struct.error, UnicodeDecodeError) as e:
        print(f"pe_resources.py: {options.exe}: {e}", file=sys.stderr)
        return 1
    print(json.dumps(report))
    return 0


if __name__ == "__main__":
    sys.exit(main())
