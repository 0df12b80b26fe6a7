#!/usr/bin/env python3
"""Checks the check of component references (check_component_refs.py): in a small tree, each
planted plain pointer to a component that is neither owned nor weak (a field of a class, of a
struct, a static member, one initialised in braces, a global, one whose comment says nothing of
its kind, one after a blank line below a note) must make it fail and be named; the same tree
without them, full of what is allowed (weak references, owned and owner notes on the line and
over a run, pointers held for the call, pointers to classes that are no components, locals,
parameters, function declarations, comments and texts that look like fields), must pass.

    check_component_refs_selftest.py <folder of check_component_refs.py>"""
import os
import subprocess
import sys
import tempfile

here = sys.argv[1]

CLASSES = """
class TObject {};
class TPersistent : public TObject {};
class TComponent : public TPersistent {};
class TControl : public TComponent {
    SDELKA_CLASS(TControl, TComponent)
};
class TWinControl : public TControl {};
class TFont : public TPersistent {};
template <class T> class TWeakRef {};
"""

CLEAN = """
#pragma once
#include "platform/rtl/classes.h"

class TGridPart;

// Not a field: TWinControl* FInComment = nullptr;
class THolder : public TWinControl {
public:
    TControl* Find(const char* Name);
    static TControl* Shared();
    void Use(TControl* Control, TWinControl* Parent = nullptr) {
        TControl* local = Control;
        TWinControl* other = nullptr;
        (void)local;
        (void)other;
    }
    const char* Text() const { return "TWinControl* FInText = nullptr;"; }

private:
    TWeakRef<TControl> FBorrowed;
    TFont* FFont = nullptr;
    TControl* FChild = nullptr;  // owned
    TGridPart* FPart = nullptr;
    // owned: the buttons, made with the holder as their owner
    TControl* FOk = nullptr;
    TControl* FCancel = nullptr;
    TWinControl* FGrid;  // owner
    enum class TKind { A, B };
};

struct TGuard {
    TControl* Control;  // for the call
};
"""

VIOLATIONS = {
    "FPlain": ("class TBad : public TComponent {\n    TWinControl* FPlain = nullptr;\n};\n"),
    "Control": ("struct TBadParams {\n    int Count = 0;\n    TControl* Control;\n};\n"),
    "FStatic": ("class TBad2 {\n    static TControl* FStatic;\n};\n"),
    "FBraced": ("class TBad3 {\n    TWinControl* FBraced{nullptr};\n};\n"),
    "GShared": ("namespace {\nTWinControl* GShared = nullptr;\n}\n"),
    "FSaysNothing": ("class TBad4 {\n    TControl* FSaysNothing = nullptr;  // the control being dragged\n};\n"),
    "FElaborated": ("class TBad6 {\n    class TWinControl* FElaborated = nullptr;\n};\n"),
    "FAfterBlank": ("class TBad5 {\n    // owned: the first one\n    TControl* FFirst = nullptr;\n\n"
                    "    TControl* FAfterBlank = nullptr;\n};\n"),
}


def tree(root, extra):
    os.makedirs(os.path.join(root, "platform", "rtl"), exist_ok=True)
    os.makedirs(os.path.join(root, "grid", "part"), exist_ok=True)
    with open(os.path.join(root, "platform", "rtl", "classes.h"), "w", encoding="utf-8") as f:
        f.write(CLASSES)
    with open(os.path.join(root, "grid", "part", "holder.h"), "w", encoding="utf-8") as f:
        f.write(CLEAN)
    bad = os.path.join(root, "grid", "part", "bad.cpp")
    if os.path.exists(bad):
        os.remove(bad)
    if extra:
        with open(bad, "w", encoding="utf-8") as f:
            f.write('#include "grid/part/holder.h"\n' + extra)


def check(root):
    r = subprocess.run([sys.executable, os.path.join(here, "check_component_refs.py"), root, "grid"],
                       capture_output=True, text=True)
    return r.returncode == 0, r.stdout + r.stderr


failures = []
with tempfile.TemporaryDirectory() as root:
    tree(root, None)
    ok, out = check(root)
    if not ok:
        failures.append("the clean tree fails:\n" + out)
    for name, text in VIOLATIONS.items():
        tree(root, text)
        ok, out = check(root)
        if ok or (" %s is neither" % name) not in out:
            failures.append("planted %s is not caught:\n%s" % (name, out))

for f in failures:
    print(f)
if failures:
    sys.exit(1)
print("component references selftest: the clean tree passes, %d planted violations are caught" % len(VIOLATIONS))
