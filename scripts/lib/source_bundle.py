#!/usr/bin/env python3
"""The release's corresponding source of the Windows SDK (quelmor-VERSION-third-party-sources.tar).

  source_bundle.py check    --sdk PREFIX [--sources DIR]   every file sources.txt lists, checked
  source_bundle.py write    --sdk PREFIX [--sources DIR] --out TAR   prints the tar's sha256
  source_bundle.py manifest --sdk PREFIX [--sources DIR]   the MinGW runtime's sources

A file that is missing or whose sha256 is not the one the SDK's sources.txt gives is refused with
its name and both checksums (exit 1). The folder is found as third_party.find_sources says.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import third_party as tp  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["check", "write", "manifest"])
    parser.add_argument("--sdk", required=True)
    parser.add_argument("--sources")
    parser.add_argument("--out")
    args = parser.parse_args()
    sources = tp.find_sources(args.sdk, args.sources)
    if args.command == "check":
        paths = tp.verified_sources(args.sdk, sources)
        print(f"source files: {len(paths)} match the SDK's sources.txt ({sources})")
    elif args.command == "write":
        if not args.out:
            parser.error("write needs --out")
        members = tp.bundle_members(args.sdk, sources)
        partial = args.out + ".partial"
        with open(partial, "wb") as out:
            digest = tp.write_bundle(members, out)
        os.replace(partial, args.out)
        print(digest)
    else:
        tp.verified_sources(args.sdk, sources)
        for dll, package, version, source, source_version, _ in tp.runtime_sources():
            print(f"MinGW runtime {dll}: {package} {version} (source {source} {source_version})")


if __name__ == "__main__":
    try:
        main()
    except tp.Refused as error:
        print(f"source bundle: {error}", file=sys.stderr)
        sys.exit(1)
