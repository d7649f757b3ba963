#!/usr/bin/env python3
"""The layering check on small trees: each way of pointing up fails with the
file and the two layers named, and a clean tree passes.

The tree has three libraries from the bottom up: tw_low (low/), tw_mid
(mid/, which depends on tw_low) and tw_high (high/, which depends on
tw_mid). Each case changes one thing of it."""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "check_layering.py"

CLEAN_LAYERS = {"tw_low low": "", "tw_mid mid": "tw_low Qt6::Widgets", "tw_high high": "tw_mid"}
CLEAN_ORDER = "# bottom up\ntw_low\ntw_mid -- a reason\ntw_high\n"
CLEAN_FILES = {
    "low/low.h": "#pragma once\n",
    "mid/mid.h": '#pragma once\n#include "low/low.h"\n#include <vector>\n',
    "mid/mid.cpp": '#include "mid/mid.h"\n#include "mid.h"\n',
    "high/high.cpp": '#include "mid/mid.h"\n#include "low/low.h"\n#include <QWidget>\n',
}


def run_check(layers=None, order=CLEAN_ORDER, files=None):
    layers = CLEAN_LAYERS if layers is None else layers
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder) / "src"
        for rel, text in {**CLEAN_FILES, **(files or {})}.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        layers_file = Path(folder) / "layers.txt"
        layers_file.write_text("".join(f"{head}: {deps}\n" for head, deps in layers.items()))
        order_file = Path(folder) / "order.txt"
        order_file.write_text(order)
        result = subprocess.run(
            [sys.executable, str(SCRIPT), "includes", "--layers", str(layers_file), "--root", str(root),
             "--order", str(order_file)],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        return result.returncode, result.stdout


class LayeringCheckTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, output = run_check()
        self.assertEqual(code, 0, output)

    def test_each_way_of_pointing_up_fails_naming_the_file_and_both_layers(self):
        up_include = '#pragma once\n#include "high/high.h"\n'
        cases = [
            ("upward include, declared",
             {"tw_low low": "tw_high", "tw_mid mid": "tw_low", "tw_high high": ""},
             {"low/low.h": up_include, "high/high.h": "#pragma once\n", "high/high.cpp": '#include "high/high.h"\n'},
             ["low/low.h:2", "tw_high (rank 3)", "tw_low (rank 1)"]),
            ("upward include, undeclared", None,
             {"low/low.h": up_include, "high/high.h": "#pragma once\n"},
             ["low/low.h:2", "tw_high (rank 3)", "tw_low (rank 1)"]),
            ("declared upward dependency",
             {"tw_low low": "", "tw_mid mid": "tw_low tw_high", "tw_high high": ""}, {},
             ["mid/CMakeLists.txt", "tw_mid (rank 2)", "tw_high (rank 3)"]),
            ("cycle", {"tw_low low": "tw_mid", "tw_mid mid": "tw_low", "tw_high high": "tw_mid"}, {},
             ["mid/CMakeLists.txt: the declared dependencies close a cycle: tw_mid -> tw_low -> tw_mid"]),
            ("angle-bracket include", None,
             {"mid/mid.cpp": '#include "mid/mid.h"\n#include <high/high.h>\n', "high/high.h": "#pragma once\n"},
             ["mid/mid.cpp:2", "tw_high (rank 3)", "tw_mid (rank 2)"]),
            ("include through ../", None,
             {"mid/mid.cpp": '#include "mid/mid.h"\n#include "../high/high.h"\n', "high/high.h": "#pragma once\n"},
             ["mid/mid.cpp:2", "tw_high (rank 3)", "tw_mid (rank 2)"]),
        ]
        for name, layers, files, expected in cases:
            with self.subTest(name):
                code, output = run_check(layers=layers, files=files)
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)

    def test_order_and_build_must_name_the_same_libraries(self):
        code, output = run_check(order="tw_low\ntw_high\ntw_gone\n")
        self.assertEqual(code, 1, output)
        self.assertIn("tw_mid (mid/) is not in the layer order", output)
        self.assertIn("tw_gone is listed but the build makes no such library", output)


class SourcesCheckTest(unittest.TestCase):
    """`sources` on a git tree whose build compiles two sources in a unity
    batch and one behind a precompiled header: each is checked alone."""

    def test_a_source_lent_an_include_by_its_batch_or_header_fails_alone(self):
        files = {
            "a.cpp": "#include <string>\nstd::string a_text;\n",
            "b.cpp": "std::string b_text; // <string> comes from a.cpp in the batch\n",
            "c.cpp": "std::vector<int> c_values; // <vector> comes from the precompiled header\n",
            "d.cpp": "#include <vector>\nstd::vector<int> d_values;\n",
            "build/gen.cpp": "int generated;\n",  # untracked: left alone
        }
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for rel, text in files.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text)
            subprocess.run(["git", "init", "-q"], cwd=root, check=True)
            subprocess.run(["git", "add", "a.cpp", "b.cpp", "c.cpp", "d.cpp"], cwd=root, check=True)
            unity = root / "build" / "CMakeFiles" / "t.dir" / "Unity" / "unity_0_cxx.cxx"
            unity.parent.mkdir(parents=True)
            unity.write_text(f'/* generated */\n#include "{root}/a.cpp"\n\n#include "{root}/b.cpp"\n')
            pch = root / "build" / "CMakeFiles" / "t.dir" / "cmake_pch.hxx"
            pch.write_text("#include <vector>\n")
            build = str(root / "build")
            commands = [
                {"directory": build, "file": str(unity), "command": f"c++ -std=c++20 -o u.o -c {unity}"},
                {"directory": build, "file": str(root / "c.cpp"),
                 "command": f"c++ -std=c++20 -Winvalid-pch -include {pch} -o c.o -c {root}/c.cpp"},
                {"directory": build, "file": str(root / "d.cpp"), "command": f"c++ -std=c++20 -o d.o -c {root}/d.cpp"},
                {"directory": build, "file": str(root / "build/gen.cpp"), "command": "c++ -c gen.cpp"},
            ]
            compile_commands = root / "build" / "compile_commands.json"
            compile_commands.write_text(json.dumps(commands))
            result = subprocess.run(
                [sys.executable, str(SCRIPT), "sources", "--root", str(root), "--compile-commands",
                 str(compile_commands)],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(result.returncode, 1, result.stdout)
        failed = sorted(line.split(":")[0] for line in result.stdout.splitlines() if "does not compile alone" in line)
        self.assertEqual(failed, ["b.cpp", "c.cpp"], result.stdout)
        self.assertIn("2 source(s) do not compile alone", result.stdout)


if __name__ == "__main__":
    unittest.main()
