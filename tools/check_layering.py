#!/usr/bin/env python3
"""Checks the layering of the production code (not tests/, bench/, fuzz/).

  check_layering.py includes --layers LAYERS --root SRC
      Every `#include "..."` names a header of the including file's own library
      or of a library it depends on, directly or through its dependencies' DEPS.

LAYERS is written at configure time (tests/layering/CMakeLists.txt), one
library a line: "target folder: dep dep ...". A file belongs to the library of
the nearest folder at or above it that has one (dbaccess/odbc/ is tw_dbaccess).
It prints one line per fault and exits 1 when there is any.
"""

import argparse
import re
import sys
from pathlib import Path

# Folders whose files are not production code, wherever they sit.
SKIPPED_PARTS = {"tests", "bench", "fuzz"}
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Layers:
    def __init__(self, path):
        self.folders = {}  # folder (relative, '/'-separated) -> target
        self.deps = {}  # target -> direct deps that are our own libraries
        raw = {}
        for line in Path(path).read_text().splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            head, _, tail = line.partition(":")
            target, folder = head.split()
            self.folders[folder] = target
            raw[target] = tail.split()
        for target, deps in raw.items():
            self.deps[target] = [dep for dep in deps if dep in raw]
        self._closure = {}

    def owner(self, rel_path):
        """The library a file (path relative to the root) belongs to, or None."""
        folder = Path(rel_path).parent
        while True:
            target = self.folders.get(folder.as_posix())
            if target:
                return target
            if folder == folder.parent:
                return None
            folder = folder.parent

    def reachable(self, target):
        """target and every library it depends on, directly or not."""
        if target not in self._closure:
            seen = {target}
            stack = [target]
            while stack:
                for dep in self.deps[stack.pop()]:
                    if dep not in seen:
                        seen.add(dep)
                        stack.append(dep)
            self._closure[target] = seen
        return self._closure[target]


def production_files(root, layers, suffixes):
    """(relative path, owning library) of every production file, sorted."""
    found = []
    for folder, target in layers.folders.items():
        base = root / folder
        for path in base.rglob("*"):
            if path.suffix not in suffixes or not path.is_file():
                continue
            rel = path.relative_to(root)
            if SKIPPED_PARTS.intersection(rel.parts[:-1]):
                continue
            if layers.owner(rel) == target:
                found.append((rel.as_posix(), target))
    return sorted(found)


def check_includes(args):
    root = Path(args.root).resolve()
    layers = Layers(args.layers)
    faults = 0
    files = production_files(root, layers, SOURCE_SUFFIXES)
    for rel, target in files:
        lines = (root / rel).read_text(encoding="utf-8", errors="replace").splitlines()
        for line_no, line in enumerate(lines, start=1):
            match = INCLUDE_RE.match(line)
            if not match:
                continue
            header = match.group(1)
            if (root / header).is_file():
                header_rel = header
            elif (root / rel).parent.joinpath(header).is_file():
                header_rel = (Path(rel).parent / header).as_posix()
            else:
                # Generated at build time (moc output, embedded tables): the
                # compiler reports a name that is not there.
                continue
            header_owner = layers.owner(header_rel)
            if header_owner is None:
                print(f'{rel}:{line_no}: includes "{header}", which belongs to no library ({target} cannot use it)')
                faults += 1
            elif header_owner not in layers.reachable(target):
                print(
                    f'{rel}:{line_no}: includes "{header}" of {header_owner}, '
                    f"but {target} does not depend on {header_owner} "
                    f"(add it to the DEPS of {target} or move the header down)"
                )
                faults += 1
    if faults:
        print(f"check_layering: {faults} include(s) outside the declared dependencies")
        return 1
    print(f"check_layering: {len(files)} files include only what their libraries depend on")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    includes = commands.add_parser("includes")
    includes.add_argument("--layers", required=True)
    includes.add_argument("--root", required=True)
    args = parser.parse_args()
    return check_includes(args)


if __name__ == "__main__":
    sys.exit(main())
