#!/usr/bin/env python3
"""Checks the layering of the production code (not tests/, bench/, fuzz/).

  check_layering.py includes --layers LAYERS --root SRC [--order ORDER]
      Every library of the build stands in ORDER (tools/layer_order.txt, the
      libraries from the bottom of the stack up), and every DEPS entry names a
      library below its own: none points up, so none closes a cycle. Every
      include of a project header (`"..."`, `<...>` or `"../..."`) names a
      header of the including file's own library or of a library below it
      that it depends on, directly or through its dependencies' DEPS.
  check_layering.py headers --layers LAYERS --root SRC --compile-commands JSON --out DIR [--jobs N] [--all]
      Every header compiles alone: a generated .cpp holding only its #include,
      compiled with -fsyntax-only and the flags of its library's own sources.
      A header that a source of its own library includes before anything
      else is left out (unless --all): building that source compiled the
      header alone with the same flags already.
  check_layering.py sources --root SRC --compile-commands JSON [--jobs N]
      Every tracked .cpp of the build compiles alone (production, tests,
      benchmarks): -fsyntax-only with the flags of its own compile command.
      A source compiled inside a unity batch takes the batch's command, and
      the precompiled header of a test binary is left out, since either
      would lend it includes it does not make. A source the build compiled
      alone with neither is not compiled again.

LAYERS is written at configure time (tests/layering/CMakeLists.txt), one
library a line: "target folder: dep dep ...". A file belongs to the library of
the nearest folder at or above it that has one (dbaccess/odbc/ is tw_dbaccess).
Each command prints one line per fault and exits 1 when there is any.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

# Folders whose files are not production code, wherever they sit.
SKIPPED_PARTS = {"tests", "bench", "fuzz"}
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Either form: a project header named in angle brackets is still a project header.
ANY_INCLUDE_RE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# Compiler output kept per failing header: enough for the first error.
MAX_ERROR_LINES = 12


class Layers:
    def __init__(self, path):
        self.folders = {}  # folder (relative, '/'-separated) -> target
        self.folder_of = {}  # target -> folder
        self.deps = {}  # target -> direct deps that are our own libraries
        raw = {}
        for line in Path(path).read_text().splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            head, _, tail = line.partition(":")
            target, folder = head.split()
            self.folders[folder] = target
            self.folder_of[target] = folder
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


class LayerOrder:
    """The ranked list: one library a line from the bottom up, each maybe
    followed by "-- reason" when its folder does not sit where its rank would
    put it."""

    def __init__(self, path):
        self.path = path
        self.rank = {}
        for line in Path(path).read_text().splitlines():
            name = line.partition("--")[0].strip()
            if name and not line.lstrip().startswith("#"):
                self.rank[name] = len(self.rank)

    def describe(self, target):
        return f"{target} (rank {self.rank[target] + 1})"


def order_faults(layers, order):
    """Libraries missing from the order or listed but not built, and every
    declared dependency that points up or closes a cycle."""
    faults = []
    for target in sorted(set(layers.deps) - set(order.rank)):
        faults.append(f"{target} ({layers.folder_of[target]}/) is not in the layer order {order.path}")
    for target in sorted(set(order.rank) - set(layers.deps)):
        faults.append(f"{order.path}: {target} is listed but the build makes no such library")
    for target in sorted(layers.deps):
        for dep in layers.deps[target]:
            if target not in order.rank or dep not in order.rank:
                continue
            if order.rank[dep] >= order.rank[target]:
                faults.append(
                    f"{layers.folder_of[target]}/CMakeLists.txt: {order.describe(target)} declares a dependency on "
                    f"{order.describe(dep)}, which stands above it in {order.path}"
                )
    for cycle in dependency_cycles(layers):
        faults.append(
            f"{layers.folder_of[cycle[0]]}/CMakeLists.txt: the declared dependencies close a cycle: "
            + " -> ".join(cycle)
        )
    return faults


def dependency_cycles(layers):
    """One cycle (its libraries, the first repeated at the end) per strongly
    connected group of the declared dependencies."""
    cycles = []
    state = {}  # target -> "open" while on the path, "done" after
    path = []

    def visit(target):
        state[target] = "open"
        path.append(target)
        for dep in layers.deps[target]:
            if state.get(dep) == "open":
                cycles.append(path[path.index(dep) :] + [dep])
            elif dep not in state:
                visit(dep)
        path.pop()
        state[target] = "done"

    for target in sorted(layers.deps):
        if target not in state:
            visit(target)
    return cycles


def resolve_include(root, rel, header):
    """The project header an include names, relative to the root, or None
    when it names none (a system or Qt header, or one made at build time)."""
    for base in (root, (root / rel).parent):
        candidate = Path(os.path.normpath(base / header))
        if candidate.is_file() and candidate.is_relative_to(root):
            return candidate.relative_to(root).as_posix()
    return None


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
    order = LayerOrder(args.order or root / "tools" / "layer_order.txt")
    faults = order_faults(layers, order)
    for fault in faults:
        print(fault)
    files = production_files(root, layers, SOURCE_SUFFIXES)
    for rel, target in files:
        lines = (root / rel).read_text(encoding="utf-8", errors="replace").splitlines()
        for line_no, line in enumerate(lines, start=1):
            match = ANY_INCLUDE_RE.match(line)
            if not match:
                continue
            header = match.group(1) or match.group(2)
            header_rel = resolve_include(root, rel, header)
            if header_rel is None:
                # A system header, or one generated at build time (moc
                # output, embedded tables): the compiler reports a name that
                # is not there.
                continue
            fault = include_fault(layers, order, target, header, header_rel)
            if fault:
                print(f"{rel}:{line_no}: {fault}")
                faults.append(fault)
    if faults:
        print(f"check_layering: {len(faults)} fault(s) in the layers")
        return 1
    print(f"check_layering: {len(files)} files include only what their libraries depend on, all pointing down")
    return 0


def include_fault(layers, order, target, header, header_rel):
    """What is wrong with target including header_rel, or None."""
    header_owner = layers.owner(header_rel)
    if header_owner is None:
        return f'includes "{header}", which belongs to no library ({target} cannot use it)'
    if header_owner == target:
        return None
    if header_owner in order.rank and target in order.rank and order.rank[header_owner] > order.rank[target]:
        return (
            f'includes "{header}" of {order.describe(header_owner)}, which stands above '
            f"{order.describe(target)}: a library uses only those below it ({order.path})"
        )
    if header_owner not in layers.reachable(target):
        return (
            f'includes "{header}" of {header_owner}, '
            f"but {target} does not depend on {header_owner} "
            f"(add it to the DEPS of {target} or move the header down)"
        )
    return None


def headers_compiled_first(root, layers):
    """Headers that a production source of their own library includes before
    any other line of code."""
    first = set()
    for rel, target in production_files(root, layers, {".cpp"}):
        for line in (root / rel).read_text(encoding="utf-8", errors="replace").splitlines():
            text = line.strip()
            if not text or text.startswith(("//", "/*", "*")):
                continue
            match = INCLUDE_RE.match(line)
            if match and (root / match.group(1)).is_file() and layers.owner(match.group(1)) == target:
                first.add(match.group(1))
            break
    return first


def library_commands(compile_commands, root, layers):
    """One compile command (argument list, working folder) per library, taken
    from one of the library's own production sources. A library with none
    (tw_resources compiles only a generated table) borrows the command of the
    smallest library above it, whose flags hold everything it may use."""
    chosen = {}
    for entry in json.loads(Path(compile_commands).read_text()):
        source = Path(entry["directory"], entry["file"]).resolve()
        try:
            rel = source.relative_to(root)
        except ValueError:
            continue  # generated sources (moc, embedded resources)
        if source.suffix != ".cpp" or SKIPPED_PARTS.intersection(rel.parts[:-1]):
            continue
        target = layers.owner(rel)
        if target is None or target in chosen:
            continue
        argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        chosen[target] = (strip_output_args(argv, entry["file"]), entry["directory"])
    for target in layers.deps:
        if target in chosen:
            continue
        above = [other for other in chosen if target in layers.reachable(other)]
        if above:
            chosen[target] = chosen[min(above, key=lambda other: (len(layers.reachable(other)), other))]
    return chosen


def strip_output_args(argv, source):
    """The compiler and its flags without the source, output and dependency
    file arguments."""
    kept = []
    skip_next = False
    for arg in argv:
        if skip_next:
            skip_next = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip_next = True
            continue
        if arg in ("-c", "-MD", "-MMD", source) or arg.endswith(source):
            continue
        kept.append(arg)
    return kept


def compile_alone(header, argv, directory, out_dir):
    unit = out_dir / (header.replace("/", "__") + ".cpp")
    text = f'#include "{header}"\n'
    # Rewritten only when it changes: a run over an unchanged tree writes nothing.
    if not unit.is_file() or unit.read_text() != text:
        unit.write_text(text)
    result = subprocess.run(
        argv + ["-fsyntax-only", str(unit)],
        cwd=directory,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )
    return header, result.returncode, result.stdout


# A unity batch as CMake writes it: one #include of each source's full path.
UNITY_INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def strip_precompiled_header(argv):
    """The flags without a precompiled header forced in front of the source
    (`-include .../cmake_pch.hxx`, clang's `-include-pch`)."""
    kept = []
    skip_next = False
    for index, arg in enumerate(argv):
        if skip_next:
            skip_next = False
            continue
        following = argv[index + 1] if index + 1 < len(argv) else ""
        if arg in ("-include", "-include-pch") and "cmake_pch" in following:
            skip_next = True
            if kept and kept[-1] == "-Xclang":
                kept.pop()
            continue
        if arg == "-Winvalid-pch":
            continue
        kept.append(arg)
    return kept


def source_commands(compile_commands, root, tracked):
    """One (argument list, working folder) per tracked source that the build
    compiled with something lent to it: the sources of each unity batch,
    which take the batch's command, and those behind a precompiled header."""
    commands = {}
    for entry in json.loads(Path(compile_commands).read_text()):
        directory = entry["directory"]
        source = Path(directory, entry["file"]).resolve()
        argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        own_argv = strip_output_args(argv, entry["file"])
        argv = strip_precompiled_header(own_argv)
        batch = "Unity" in source.parts and source.name.startswith("unity_")
        # The build compiled such a source alone already, with nothing lent
        # to it: checking it again would double the cost and find nothing.
        if not batch and argv == own_argv:
            continue
        members = [source]
        if batch:
            members = []
            for line in source.read_text(encoding="utf-8", errors="replace").splitlines():
                match = UNITY_INCLUDE_RE.match(line)
                if match:
                    members.append(Path(directory, match.group(1)).resolve())
        for member in members:
            try:
                rel = member.relative_to(root).as_posix()
            except ValueError:
                continue
            if rel in tracked and rel not in commands:
                commands[rel] = (argv, directory)
    return commands


def compile_source(rel, argv, directory, root):
    result = subprocess.run(
        argv + ["-fsyntax-only", str(root / rel)],
        cwd=directory,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )
    return rel, result.returncode, result.stdout


def compile_jobs(args):
    return args.jobs or len(os.sched_getaffinity(0))


def report_compile_faults(pending):
    """Waits for each compile of `pending` (futures of (file, return code,
    output)) in order and prints those that failed, each with the start of
    its output; returns how many failed."""
    faults = 0
    for future in pending:
        name, code, output = future.result()
        if code == 0:
            continue
        faults += 1
        print(f"{name}: does not compile alone")
        for line in output.splitlines()[:MAX_ERROR_LINES]:
            print(f"    {line}")
    return faults


def check_sources(args):
    root = Path(args.root).resolve()
    listed = subprocess.run(["git", "ls-files", "*.cpp"], cwd=root, stdout=subprocess.PIPE, text=True, check=True)
    tracked = set(listed.stdout.split())
    commands = source_commands(args.compile_commands, root, tracked)
    if not commands:
        print(f"check_layering: no tracked source in {args.compile_commands}")
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=compile_jobs(args)) as pool:
        pending = [pool.submit(compile_source, rel, argv, directory, root)
                   for rel, (argv, directory) in sorted(commands.items())]
        faults = report_compile_faults(pending)
    if faults:
        print(f"check_layering: {faults} source(s) do not compile alone")
        return 1
    print(f"check_layering: {len(commands)} sources compile alone")
    return 0


def check_headers(args):
    root = Path(args.root).resolve()
    layers = Layers(args.layers)
    out_dir = Path(args.out)
    out_dir.mkdir(parents=True, exist_ok=True)
    commands = library_commands(args.compile_commands, root, layers)
    headers = production_files(root, layers, {".h"})
    if not args.all:
        covered = headers_compiled_first(root, layers)
        headers = [(header, target) for header, target in headers if header not in covered]
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=compile_jobs(args)) as pool:
        pending = []
        for header, target in headers:
            if target not in commands:
                print(f"{header}: {target} has no compiled source to take flags from")
                faults += 1
                continue
            argv, directory = commands[target]
            pending.append(pool.submit(compile_alone, header, argv, directory, out_dir))
        faults += report_compile_faults(pending)
    if faults:
        print(f"check_layering: {faults} header(s) do not compile alone")
        return 1
    others = "" if args.all else " (the others are the first include of a source of their library)"
    print(f"check_layering: {len(headers)} headers compile alone{others}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    includes = commands.add_parser("includes")
    headers = commands.add_parser("headers")
    sources = commands.add_parser("sources")
    sources.add_argument("--root", required=True)
    sources.add_argument("--compile-commands", required=True)
    sources.add_argument("--jobs", type=int, default=0, help="compilers at once (default: the usable cores)")
    for sub in (includes, headers):
        sub.add_argument("--layers", required=True)
        sub.add_argument("--root", required=True)
    includes.add_argument("--order", help="the ranked list of libraries (default: tools/layer_order.txt under the root)")
    headers.add_argument("--compile-commands", required=True)
    headers.add_argument("--out", required=True, help="folder for the generated .cpp files")
    headers.add_argument("--jobs", type=int, default=0, help="compilers at once (default: the usable cores)")
    headers.add_argument("--all", action="store_true", help="also the headers a source of their library includes first")
    args = parser.parse_args()
    checks = {"includes": check_includes, "headers": check_headers, "sources": check_sources}
    return checks[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
