#!/usr/bin/env python3
"""Lists the mutable variables of static or thread storage in the production code.

    python3 tools/count_globals.py [BUILD_DIR] [--list]

What counts: every variable the compiler placed in writable storage (.data,
.bss and their thread-local kin), namespace-scope, static members and
function-local statics alike, whose definition stands in a production folder
(not tests/, bench/, tools/, fuzz/) and is not declared const. The compiler
knows which objects are writable, so the count reads the object files of a
build (RelWithDebInfo, for the definitions' lines) rather than the sources:
a const object with a constructor lands in writable storage too, which is why
the definition's line is read for the const.

One line per variable with --list, then the total per folder and overall.
Exits 2 when the build holds no objects.
"""

import collections
import concurrent.futures
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCTION = ("platform", "foundation", "grid", "dbaccess", "dialects", "editor", "framework", "windows", "shell",
              "resources")
EXCLUDED_PARTS = {"tests", "bench", "tools", "fuzz", "testing"}
# Writable sections: the data of a variable, never the constants the loader
# makes read-only after relocation (.data.rel.ro: vtables, type info, Qt's
# meta objects).
WRITABLE = re.compile(r"^\.(bss|data|tbss|tdata)(\.rel(\.local)?)?(\.|$)")
READ_ONLY = re.compile(r"^\.data\.rel\.ro")
# Symbols the compiler adds beside our variables.
COMPILER_MADE = ("guard variable for ", "DW.ref.", "__")


def ObjectFiles(build):
    for folder, dirs, files in os.walk(build):
        dirs[:] = [name for name in dirs if not re.search(r"(_tests|bench|fuzz)[^/]*\.dir$|^bench$", name)]
        for name in files:
            if name.endswith(".o"):
                yield os.path.join(folder, name)


def RepositoryPath(path):
    """The path below the repository of a definition's file; None outside it."""
    parts = os.path.normpath(path).split(os.sep)
    for index, part in enumerate(parts):
        if part in PRODUCTION:
            relative = parts[index:]
            if EXCLUDED_PARTS.intersection(relative[:-1]) or parts[index - 1] == "build":
                return None
            return "/".join(relative)
    return None


def IsConstDefinition(relative, line, name):
    """True when the definition's line declares the variable const."""
    try:
        with open(os.path.join(ROOT, relative), encoding="utf-8") as source:
            text = source.readlines()[line - 1]
    except (OSError, IndexError):
        return False
    short = name.split("::")[-1]
    before = text.split(short)[0] if short in text else text
    # A pointer is const only when the pointer itself is ("T* const").
    if "*" in before:
        before = before.rpartition("*")[2]
    return re.search(r"\b(const|constexpr)\b", before) is not None


def Symbols(path):
    return subprocess.run(["nm", "-f", "sysv", "-l", "-C", "--defined-only", path], capture_output=True,
                          text=True).stdout


def Globals(build):
    found = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        outputs = list(pool.map(Symbols, ObjectFiles(build)))
    for output in outputs:
        for row in output.splitlines():
            fields = row.split("|")
            if len(fields) < 7 or fields[3].strip() != "OBJECT":
                continue
            name = fields[0].strip()
            section_and_line = fields[6].strip().split("\t")
            section = section_and_line[0]
            if not WRITABLE.match(section) or READ_ONLY.match(section) or name.startswith(COMPILER_MADE):
                continue
            if len(section_and_line) < 2:
                continue
            file_name, _, line = section_and_line[1].rpartition(":")
            relative = RepositoryPath(file_name)
            if relative is None or not line.isdigit():
                continue
            if IsConstDefinition(relative, int(line), name):
                continue
            found[(relative, int(line), name)] = True
    return sorted(found)


def main():
    args = [arg for arg in sys.argv[1:] if not arg.startswith("--")]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    rows = Globals(build)
    if not any(True for _ in ObjectFiles(build)):
        print("count_globals: no object files under " + build, file=sys.stderr)
        return 2
    if "--list" in sys.argv:
        for relative, line, name in rows:
            print(f"{relative}:{line}: {name}")
    per_folder = collections.Counter(os.path.dirname(relative) for relative, _, _ in rows)
    for folder, count in sorted(per_folder.items()):
        print(f"{count:4d}  {folder}/")
    print(f"{len(rows):4d}  mutable globals in production code")
    return 0


if __name__ == "__main__":
    sys.exit(main())
