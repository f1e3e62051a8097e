#!/usr/bin/env python3
"""check_layering.py over a small tree of its own: a table of cases, each the fixture with
a few files changed, and what the check must say of it."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

TABLE_HEAD = "# The fixture\n\n## Who uses whom\nSome words.\n\n| folder | uses |\n|---|---|\n"
ROWS = "| `base/` | |\n| `lib/inner/` | |\n| `lib/` | `base/`, `lib/inner/` |\n| `app/main.cpp` | `lib/` |\n"
TABLE = ROWS + "\nAfter the table.\n"

# base/ at the bottom; lib/ over it, with a sub-folder of its own that it includes bare
# (on an include path, as the engine's folders do); the program's entry over lib/.
FIXTURE = {
    "ARCHITECTURE.md": TABLE_HEAD + TABLE,
    "base/Base.h": "#pragma once\n#include <string>\n",
    "base/CMakeLists.txt": "add_library(base_target INTERFACE)\n",
    "lib/inner/Inner.h": "#pragma once\n",
    "lib/inner/CMakeLists.txt": "add_library(inner_target STATIC Inner.h)\n",
    "lib/Lib.h": '#pragma once\n#include "base/Base.h"\n',
    "lib/Lib.cpp": '#include "Lib.h"\n#include "Inner.h"\n#include "Lib.moc"\n',
    "lib/CMakeLists.txt": "# links\nadd_library(lib_target STATIC Lib.cpp Lib.h)\n"
    "target_link_libraries(lib_target PUBLIC base_target PRIVATE inner_target Qt6::Core)\n",
    "app/main.cpp": '#include "lib/Lib.h"\n#include <QString>\n',
    "app/CMakeLists.txt": "add_executable(prog main.cpp)\ntarget_link_libraries(prog PRIVATE lib_target)\n",
    # Neither the tests nor a build folder are the program's.
    "tests/lib/LibTest.cpp": '#include "app/main.cpp"\n',
    "build/CMakeCache.txt": "",
    "build/moc_Lib.cpp": '#include "../app/main.cpp"\n',
}

EDGE = "which ARCHITECTURE.md's table does not have"

# (what the case shows, the files changed (None: removed), the words each of which the
# check's output must have; none: the check passes and says nothing).
CASES = [
    ("the fixture as it is passes", {}, []),
    (
        "a bare include found beside the file names the edge",
        {"base/Base.h": '#pragma once\n#include "../lib/Lib.h"\n'},
        [f'base/Base.h:2: #include "../lib/Lib.h" (lib/Lib.h) is an edge base → lib, {EDGE}'],
    ),
    (
        "a bare include found on an include path names the edge",
        {"base/Base.cpp": '#include "Inner.h"\n'},
        [f'base/Base.cpp:1: #include "Inner.h" (lib/inner/Inner.h) is an edge base → lib/inner, {EDGE}'],
    ),
    (
        "an include from the top folder missing from the table",
        {"lib/inner/Inner.h": '#pragma once\n#include "lib/Lib.h"\n'},
        [f'lib/inner/Inner.h:2: #include "lib/Lib.h" (lib/Lib.h) is an edge lib/inner → lib, {EDGE}'],
    ),
    (
        "an angle-bracket include of the program's own header",
        {"app/main.cpp": "#include <lib/Lib.h>\n#include <base/Base.h>\n"},
        [f"app/main.cpp:2: #include <base/Base.h> (base/Base.h) is an edge app/main.cpp → base, {EDGE}"],
    ),
    (
        "an edge the table has that nothing makes",
        {
            "lib/Lib.cpp": '#include "Lib.h"\n',
            "lib/CMakeLists.txt": "add_library(lib_target STATIC Lib.cpp)\n"
            "target_link_libraries(lib_target PUBLIC base_target)\n",
        },
        ["ARCHITECTURE.md: the row lib names lib/inner, but nothing of lib includes or links it: drop it"],
    ),
    (
        "a link with nothing included of what it links",
        {"app/CMakeLists.txt": "add_executable(prog main.cpp)\n"
                               "target_link_libraries(prog PRIVATE lib_target inner_target)\n"},
        [
            "app/CMakeLists.txt: prog links inner_target, but nothing of app/main.cpp includes anything of it: "
            "drop the link",
            f"app/CMakeLists.txt: prog links inner_target is an edge app/main.cpp → lib/inner, {EDGE}",
        ],
    ),
    (
        "a link backed by what the linked target offers as its interface passes",
        {
            "ARCHITECTURE.md": TABLE_HEAD
            + TABLE.replace("| `app/main.cpp` | `lib/` |", "| `app/main.cpp` | `base/`, `lib/` |"),
            "app/main.cpp": '#include "base/Base.h"\n',
        },
        [],
    ),
    (
        "a file in no row's folder",
        {"other/Other.cpp": "int x;\n"},
        ["other/Other.cpp: a file of the program in no row of ARCHITECTURE.md's table"],
    ),
    (
        "a bare name two folders have",
        {"lib/inner/Lib.h": "#pragma once\n", "base/Base.cpp": '#include "Lib.h"\n'},
        ['base/Base.cpp:1: #include "Lib.h" names a file several folders have (lib/Lib.h, lib/inner/Lib.h)'],
    ),
    (
        "a cycle among the rows",
        {
            "ARCHITECTURE.md": TABLE_HEAD + TABLE.replace("| `base/` | |", "| `base/` | `lib/` |"),
            "base/Base.cpp": '#include "lib/Lib.h"\n',
        },
        ["the table's edges make a cycle: base → lib → base"],
    ),
    (
        "a row of a folder that is not there, and a row using one without a row",
        {"ARCHITECTURE.md": TABLE_HEAD + TABLE.replace("\n\nAfter", "\n| `gone/` | `nowhere/` |\n\nAfter")},
        ["the row gone names no folder or file of the program", "the row gone uses nowhere, which has no row"],
    ),
]


def make_tree(root, changes):
    files = dict(FIXTURE)
    files.update(changes)
    for path, text in files.items():
        if text is None:
            continue
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


class CheckLayering(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, changes)
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                if not expected:
                    self.assertEqual((run.returncode, run.stdout), (0, ""))
                    continue
                self.assertEqual(run.returncode, 1, run.stdout)
                for words in expected:
                    self.assertIn(words, run.stdout)

    def test_found_prints_the_rows_the_sources_make(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"base/Base.cpp": '#include "Inner.h"\n'})
            run = subprocess.run([sys.executable, CHECK, "--found", root], capture_output=True, text=True)
            self.assertEqual(run.stdout, ROWS.replace("| `base/` | |", "| `base/` | `lib/inner/` |"))

    def test_a_tree_without_the_table_says_so(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"ARCHITECTURE.md": "# No table\n"})
            run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn('no section "## Who uses whom"', run.stderr)


if __name__ == "__main__":
    unittest.main()
