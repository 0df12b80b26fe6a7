#!/usr/bin/env python3
"""Checks the check of the documents' paths (check_doc_paths.py): in a small tree, each planted
missing path (a rooted path between backquotes, one in the text, a folder, a top-level file, a bare
file name in a folder's README, a path in ARCHITECTURE.md) must make it fail and be named with its
document and line, and so must a benchmark without its row, or with a row that lacks its peer; the
same tree without them, full of what is allowed (families, build folders, bare words that are
folder names, files outside the repository, a bare name found in another folder), must pass.

    check_doc_paths_selftest.py <folder of check_doc_paths.py>"""
import os
import subprocess
import sys
import tempfile

here = sys.argv[1]

FILES = {
    "app/main.cpp": "",
    "grid/core/gridenvvz.h": "",
    "grid/core/gridenvvz.cpp": "",
    "grid/dbgrid/dbgridvz.h": "",
    "db/schema.sql": "",
    "scripts/test.sh": "",
    "CMakeLists.txt": "",
    "bench/CMakeLists.txt": "add_executable(bench_one one_bench.cpp)\nif(X)\n  add_executable(bench_two two_bench.cpp)\nendif()\n",
}

BENCH_TABLE = """# Benchmarks

| program | command | what it times | limit | peer |
| --- | --- | --- | --- | --- |
| `bench_one` | `bench_one [rows]` | one thing | a loop | none |
| `bench_two` | `bench_two [rows]` (cluster) | another | a loop | `QTableView` |
"""

CLEAN = {
    "README.md": """# Test

Run `scripts/test.sh`; the schema is db/schema.sql, the client `app/main.cpp`.
The tests and the app are words here, and `grid/*` or `x11_<demo>` name families.
Settings go to `~/.config/sdelka/registry.ini`; builds to `build/asan/` and build/release/sdelka.
""",
    "ARCHITECTURE.md": """# Map

| folder | what |
|---|---|
| `grid/core/` | the environment (`gridenvvz.h`), read `grid/dbgrid/dbgridvz.h` first |

See `CMakeLists.txt` and `bench/README.md`. A header `dbgridvz.h` named bare is found anywhere.
""",
    "grid/core/README.md": "# core\n\n`gridenvvz.h` and `gridenvvz.cpp` (a `.xlsx` or `notes.ini` is no source).\n",
    "bench/README.md": BENCH_TABLE,
}

# (file, text appended, what the message must name)
PLANTED = [
    ("README.md", "Read `scripts/gone.sh` first.\n", "README.md:6: README.md names scripts/gone.sh"),
    ("README.md", "The upgrade is db/upgrade.sql.\n", "names db/upgrade.sql"),
    ("README.md", "Its layouts are in `report/`.\n", "names report/"),
    ("README.md", "The map is `ARCHITECTURE.md`, the old one `NOTES.md`.\n", "names NOTES.md"),
    ("ARCHITECTURE.md", "Entry point: `grid/dbgrid/dbgridvz.cpp`.\n", "ARCHITECTURE.md:8: ARCHITECTURE.md names grid/dbgrid/dbgridvz.cpp"),
    ("grid/core/README.md", "The settings keeper (`settingskeepervz.h`).\n", "grid/core/README.md:4: grid/core/README.md names settingskeepervz.h"),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(root):
    p = subprocess.run([sys.executable, os.path.join(here, "check_doc_paths.py"), root],
                       capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "clean")
        write(clean, FILES)
        write(clean, CLEAN)
        rc, out = run(clean)
        if rc != 0:
            failures.append("the clean tree fails:\n" + out)
        for i, (doc, text, want) in enumerate(PLANTED):
            tree = os.path.join(tmp, "case%d" % i)
            write(tree, FILES)
            write(tree, CLEAN)
            with open(os.path.join(tree, doc), "a", encoding="utf-8") as f:
                f.write(text)
            rc, out = run(tree)
            if rc == 0 or want not in out:
                failures.append("planted %r in %s: expected a failure naming %r, got rc %d:\n%s"
                                % (text.strip(), doc, want, rc, out))
        bench_cases = [
            (BENCH_TABLE.replace("| `bench_two` | `bench_two [rows]` (cluster) | another | a loop | `QTableView` |\n", ""),
             "bench_two has no row"),
            (BENCH_TABLE.replace("| a loop | `QTableView` |", "| a loop |  |"), "the row of bench_two lacks"),
            (BENCH_TABLE.replace("| `bench_one [rows]` |", "| runs it |"), "the row of bench_one lacks"),
        ]
        for i, (table, want) in enumerate(bench_cases):
            tree = os.path.join(tmp, "bench%d" % i)
            write(tree, FILES)
            write(tree, dict(CLEAN, **{"bench/README.md": table}))
            rc, out = run(tree)
            if rc == 0 or want not in out:
                failures.append("bench table case %d: expected a failure naming %r, got rc %d:\n%s"
                                % (i, want, rc, out))
    for f in failures:
        print(f)
    if failures:
        print("doc_paths_selftest: %d case(s) not caught" % len(failures))
        return 1
    print("doc_paths_selftest: every planted missing path and benchmark row is caught, the clean tree passes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
