#!/usr/bin/env python3
"""Checks the layering check: in a small tree of two libraries, "low" and "high", a header
violation (high includes low's header without depending on it), a reach through a chain of
includes into a library declared WITHOUT, a link-level violation (high calls a function only
low defines, declared by hand so no include shows it, either without depending on low or
depending on it through mid while declared WITHOUT low), a class defined by two libraries (low
and high each declare a class "Twin" of their own: with members out of line in both, with them
out of line in one, and inline only, with other virtual functions or with the same ones) and a
polymorphic class without a virtual member out of line must each fail the check, and the same
tree with high depending on low must pass it: a class of low's header whose inline members mid
and high both define (weakly), mid unoptimised and high optimised, so that its inline code has
two sizes, a class template with inline virtual members only and an abstract class with its
destructor out of line included.

And the check of the grid's process state (checkstate.py), over the same tree with high as the
library checked: a variable of high fails it, the same variable on the allow-list with its reason
passes, an entry without a reason fails, and a static of low's inline function that high uses too
is low's.

    layering_selftest.py <cmake> <folder of CheckLayering.cmake> <c++ compiler> <ar> <nm> <objdump>"""
import os
import subprocess
import sys
import tempfile

cmake, here, cxx, ar, nm, objdump = sys.argv[1:7]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def table(root, high_allowed, high_banned="-"):
    write(root, "layering.txt",
          "low low low -\n"
          "mid mid mid,low -\n"
          "high high %s %s\n" % (high_allowed, high_banned))
    return os.path.join(root, "layering.txt")


def check(root, tbl, libdir=None):
    args = [cmake, "-DSOURCE_DIR=" + root, "-DTABLE=" + tbl]
    if libdir:
        args += ["-DLIBDIR=" + libdir, "-DNM=" + nm]
    r = subprocess.run(args + ["-P", os.path.join(here, "CheckLayering.cmake")],
                       capture_output=True, text=True)
    return r.returncode == 0, r.stdout + r.stderr


def archive(root, lib, sources, flags=()):
    objs = []
    for s in sources:
        o = os.path.join(root, "build", os.path.basename(s) + ".o")
        os.makedirs(os.path.dirname(o), exist_ok=True)
        subprocess.run([cxx, "-c", *flags, "-I", root, os.path.join(root, s), "-o", o], check=True)
        objs.append(o)
    a = os.path.join(root, "build", "lib%s.a" % lib)
    if os.path.exists(a):
        os.remove(a)
    subprocess.run([ar, "rcs", a] + objs, check=True)


failures = []


def expect(name, ok, want, out):
    if ok != want:
        failures.append("%s: the check %s\n%s" % (name, "passed" if ok else "failed", out))


def check_state(root, tbl, libdir, allow):
    write(root, "allow.txt", allow)
    r = subprocess.run([sys.executable, os.path.join(here, "checkstate.py"), tbl, libdir, objdump,
                        os.path.join(root, "allow.txt"), "high"], capture_output=True, text=True)
    return r.returncode == 0, r.stdout + r.stderr


with tempfile.TemporaryDirectory() as root:
    # Shared: a class of low's header with its destructor out of line in low and inline members,
    # defined weakly wherever they are used: by mid unoptimised, by high optimised (taking the
    # member's address keeps it), so its inline code has two sizes, as in an optimised build. Pair:
    # a class template with inline virtual members only, emitted wherever it is used.
    write(root, "low/low.h", "#pragma once\nint LowValue();\n"
          "struct Shared {\n  virtual ~Shared();\n  virtual int Get() const { return 1; }\n"
          "  int Sum(int n) const { int s = 0; for (int i = 0; i < n; ++i) s += i * Get(); return s; }\n};\n"
          "template <class T> struct Pair {\n  virtual ~Pair() {}\n  virtual T First() const { return T(); }\n};\n"
          "inline int& LowCount() { static int count; return ++count, count; }\n"
          "struct Iface {\n  virtual ~Iface();\n  virtual int F() const = 0;\n};\n")
    # An abstract class whose destructor is its member out of line: its vtable's destructor slots
    # are empty, the destructor defined beside it is its home.
    write(root, "low/low.cpp", '#include "low/low.h"\nShared::~Shared() {}\nIface::~Iface() {}\n'
          "namespace {\nstruct Impl : Iface {\n  int F() const override { return 2; }\n};\n}\n"
          "int LowValue() { Impl i; return 7 + LowCount() + i.F(); }\n")
    shared_use = ("Shared s; int (Shared::*volatile sum)(int) const = &Shared::Sum; Pair<int> p; "
                  "return (s.*sum)(3) + p.First(); }\n")
    write(root, "mid/mid.h", '#pragma once\n#include "low/low.h"\n')
    write(root, "mid/mid.cpp", '#include "mid/mid.h"\nint MidValue() { ' + shared_use)
    # high needs low's function without including its header: only the symbols show it.
    write(root, "high/high.cpp", "int LowValue();\nint HighValue() { return LowValue() + 1; }\n")
    archive(root, "low", ["low/low.cpp"])
    archive(root, "mid", ["mid/mid.cpp"], ["-O0"])
    archive(root, "high", ["high/high.cpp"])
    libdir = os.path.join(root, "build")

    ok, out = check(root, table(root, "high,low"), libdir)
    expect("high depending on low", ok, True, out)
    ok, out = check(root, table(root, "high"), libdir)
    expect("a symbol only low defines", ok, False, out)
    if not ok and "needs LowValue()" not in out:
        failures.append("the link-level failure does not name the symbol:\n" + out)
    ok, out = check(root, table(root, "high"))
    expect("the same tree without the symbol check", ok, True, out)
    ok, out = check(root, table(root, "high,mid,low", "low"), libdir)
    expect("a symbol only a library declared WITHOUT defines", ok, False, out)
    if not ok and "must do without" not in out:
        failures.append("the link-level failure does not name the library done without:\n" + out)

    # One class name in two libraries: whichever way its members are defined, a program linking
    # both keeps one vtable, typeinfo and inline member for the two classes.
    write(root, "high/shared.cpp", '#include "low/low.h"\nint HighShared() { ' + shared_use)
    archive(root, "high", ["high/high.cpp", "high/shared.cpp"], ["-O2"])
    ok, out = check(root, table(root, "high,low"), libdir)
    expect("a class of low's header used by mid and by high, its inline code of two sizes", ok, True, out)

    # A polymorphic class with inline virtual members only has no home.
    write(root, "low/poly.h", "#pragma once\nstruct Poly {\n  virtual ~Poly() {}\n  virtual int A() const { return 1; }\n};\n")
    write(root, "low/poly.cpp", '#include "low/poly.h"\nint LowPoly() { Poly p; return p.A(); }\n')
    archive(root, "low", ["low/low.cpp", "low/poly.cpp"])
    ok, out = check(root, table(root, "high,low"), libdir)
    expect("a polymorphic class without a virtual member out of line", ok, False, out)
    if not ok and "class Poly defines no virtual member out of line" not in out:
        failures.append("the class without a key function is not named:\n" + out)
    os.remove(os.path.join(root, "low/poly.h"))
    os.remove(os.path.join(root, "low/poly.cpp"))
    archive(root, "low", ["low/low.cpp"])
    twins = [
        ("members out of line in both",
         "struct Twin {\n  virtual ~Twin();\n  virtual int A() const;\n};\n",
         "Twin::~Twin() {}\nint Twin::A() const { return 1; }\n",
         "struct Twin {\n  virtual ~Twin();\n  virtual int B() const;\n};\n",
         "Twin::~Twin() {}\nint Twin::B() const { return 2; }\n"),
        ("members out of line in low only",
         "struct Twin {\n  virtual ~Twin();\n  virtual int A() const;\n};\n",
         "Twin::~Twin() {}\nint Twin::A() const { return 1; }\n",
         "struct Twin {\n  virtual ~Twin() {}\n  virtual int B() const { return 2; }\n};\n", ""),
        ("inline members only, other virtual functions",
         "struct Twin {\n  virtual ~Twin() {}\n  virtual int A() const { return 1; }\n};\n", "",
         "struct Twin {\n  virtual ~Twin() {}\n  virtual int A() const { return 1; }\n"
         "  virtual int B() const { return 2; }\n};\n", ""),
        ("inline members only, the same virtual functions",
         "struct Twin {\n  virtual ~Twin() {}\n  virtual int A() const { return 1; }\n"
         "  int B() const { return 3; }\n};\n", "",
         "struct Twin {\n  virtual ~Twin() {}\n  virtual int A() const { return 2; }\n"
         "  int B() const { return 4; }\n};\n", ""),
    ]
    for name, low_h, low_cpp, high_h, high_cpp in twins:
        write(root, "low/twin.h", "#pragma once\n" + low_h)
        write(root, "low/twin.cpp", '#include "low/twin.h"\n' + low_cpp +
              "int LowTwin() { Twin t; return t.A(); }\n")
        write(root, "high/twin.h", "#pragma once\n" + high_h)
        write(root, "high/twin.cpp", '#include "high/twin.h"\n' + high_cpp +
              "int HighTwin() { Twin t; return t.B(); }\n")
        archive(root, "low", ["low/low.cpp", "low/twin.cpp"])
        archive(root, "high", ["high/high.cpp", "high/shared.cpp", "high/twin.cpp"])
        ok, out = check(root, table(root, "high,low"), libdir)
        expect("a class Twin in low and in high, " + name, ok, False, out)
        if not ok and "class Twin" not in out:
            failures.append("the class found twice is not named (%s):\n%s" % (name, out))
    for f in ("low/twin.h", "low/twin.cpp", "high/twin.h", "high/twin.cpp", "high/shared.cpp"):
        os.remove(os.path.join(root, f))
    archive(root, "low", ["low/low.cpp"])
    archive(root, "high", ["high/high.cpp"])

    # The grid's process state: a writable variable of the library checked, unless allowed.
    write(root, "high/state.cpp", '#include "low/low.h"\nint Counter = 0;\nconst int Limit = 9;\n'
          "int HighState() { return ++Counter + Limit + LowCount(); }\n")
    archive(root, "high", ["high/high.cpp", "high/state.cpp"])
    tbl = table(root, "high,low")
    ok, out = check_state(root, tbl, libdir, "")
    expect("a variable of the library checked", ok, False, out)
    if not ok and "Counter is a variable of the process" not in out:
        failures.append("the variable is not named:\n" + out)
    if "Limit" in out or "LowCount" in out:
        failures.append("a constant or low's inline static is taken for high's variable:\n" + out)
    ok, out = check_state(root, tbl, libdir, "# what stays\nCount* | the count of the test's own calls\n")
    expect("the variable on the allow-list with its reason", ok, True, out)
    ok, out = check_state(root, tbl, libdir, "Counter\n")
    expect("an allow-list entry without a reason", ok, False, out)
    os.remove(os.path.join(root, "high/state.cpp"))
    archive(root, "high", ["high/high.cpp"])

    write(root, "high/high.h", '#pragma once\n#include "low/low.h"\n')
    ok, out = check(root, table(root, "high"))
    expect("an include of low's header", ok, False, out)
    os.remove(os.path.join(root, "high/high.h"))

    write(root, "high/high.h", '#pragma once\n#include "mid/mid.h"\n')
    ok, out = check(root, table(root, "high,mid,low", "low"))
    expect("a reach into a library declared WITHOUT", ok, False, out)
    ok, out = check(root, table(root, "high,mid,low"))
    expect("the same reach when allowed", ok, True, out)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("layering_selftest: planted include, symbol, twin-class, key-function and process-state violations "
      "are caught, the clean tree passes")
