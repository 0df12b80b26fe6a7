#!/usr/bin/env python3
"""Checks that the grid library keeps no process-wide state outside its environment
(grid/core/gridenvvz.h): a writable data symbol (one in a data, bss or thread-local section,
read-only relocated data aside) defined by a library of the grid is a variable of the process that
the test guard does not put back, unless the allow-list names it with its reason (a constant made
at start-up, a reference bound once to a value of the environment, the environment itself).

    checkstate.py <layering.txt> <folder with the static libraries> <objdump> <allow-list> <folder>...

The libraries checked are those of the layering table whose folder is one of the folders given or
below one (grid). A weak or unique symbol (an inline function's static, an inline variable) that a
library outside them defines as well belongs there (the platform's inline code, Qt's templates).
What the compiler and the sanitizers add (guard variables of statics, exception personality
references, the sanitizers' own tables) is not a variable of the program.

The allow-list holds one entry a line, "<demangled name> | <reason>", where '*' in the name stands
for any text; '#' starts a comment line. An entry without a reason is refused. Prints each variable
found and exits 1 when there is one."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checklinks import demangle  # noqa: E402  (one home for c++filt)

WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")
READ_ONLY = re.compile(r"^\.data\.rel\.ro(\.|$)")
TOOLCHAIN = ("_ZGV", "DW.ref.", "__asan", "___asan", "__odr_asan", ".L", "__sancov", "__ubsan")


def variables(objdump, archive):
    """{name: (binding, section)} of the writable data objects the archive defines."""
    out = subprocess.run([objdump, "-t", archive], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        if "\t" not in line:
            continue
        left, right = line.split("\t", 1)
        fields = left.split()
        if len(fields) < 3 or "O" not in fields[1:-1]:
            continue
        section = fields[-1]
        if not WRITABLE.match(section) or READ_ONLY.match(section):
            continue
        name = right.split()[-1]
        if name.startswith(TOOLCHAIN):
            continue
        binding = fields[1]  # l local, g global, u unique global; 'w' among the flags: weak
        weak = "w" in fields[1:-1] or binding == "u"
        found[name] = weak
    return found


def read_allow_list(path):
    """[(compiled pattern, text, reason)] and the lines refused."""
    entries, refused = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, reason = line.partition("|")
            name, reason = name.strip(), reason.strip()
            if not name or not reason:
                refused.append("%s:%d: an entry needs a name and its reason: %s" % (path, number, line))
                continue
            pattern = re.compile("^" + ".*".join(re.escape(p) for p in name.split("*")) + "$")
            entries.append((pattern, name, reason))
    return entries, refused


def main(argv):
    if len(argv) < 6:
        print(__doc__)
        return 2
    table, libdir, objdump, allow_path = argv[1:5]
    folders = [f.rstrip("/") for f in argv[5:]]
    checked, others = [], []
    with open(table, encoding="utf-8") as f:
        for row in f:
            if row.startswith("#") or not row.strip():
                continue
            name, folder = row.split()[:2]
            archive = os.path.join(libdir, "lib%s.a" % name)
            if not os.path.exists(archive):
                continue  # planned
            inside = any(folder == d or folder.startswith(d + "/") for d in folders)
            (checked if inside else others).append((name, archive))
    elsewhere = set()
    for _, archive in others:
        elsewhere.update(variables(objdump, archive))
    entries, refused = read_allow_list(allow_path)
    for line in refused:
        print(line)
    found = {}  # name -> [libraries]
    for lib, archive in checked:
        for name, weak in variables(objdump, archive).items():
            if weak and name in elsewhere:
                continue
            found.setdefault(name, []).append(lib)
    dem = demangle(sorted(found))
    used = set()
    bad = []
    for name, libs in sorted(found.items(), key=lambda kv: (kv[1], dem.get(kv[0], kv[0]))):
        text = dem.get(name, name)
        for pattern, entry, _ in entries:
            if pattern.match(text):
                used.add(entry)
                break
        else:
            bad.append("%s: %s is a variable of the process outside the grid environment"
                       % (", ".join(sorted(set(libs))), text))
    for line in bad:
        print(line)
    if bad:
        print("process state: %d variable(s) of the grid library outside its environment "
              "(grid/core/gridenvvz.h); a constant or what must stay goes on %s with its reason"
              % (len(bad), allow_path))
    if bad or refused:
        return 1
    print("process state: the %d libraries of the grid keep their state in the environment "
          "(%d allowed symbols)" % (len(checked), sum(1 for n in found)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
