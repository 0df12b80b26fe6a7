#!/usr/bin/env python3
"""Checks the layering at link level: every symbol a library's object files need must be defined
by the library itself, by a library it depends on (directly or not), or by none of the project's
libraries (then an imported or system library provides it: Qt, libpq, the C++ runtime, the
sanitizers). And every class has one home: two libraries must not each define a class of the
same name, which a program linking both would join into one (its vtable, typeinfo, class
information and inline members are weak symbols, and the linker keeps one of each for the two).

    checklinks.py <layering.txt> <folder with the static libraries> [nm]

The layering table is the one sdelka_layering() writes (cmake/Sdelka.cmake): name, folder, the
folders it may include (its own and those of the libraries it stands on), the folders it must not
reach. A library that is planned (no archive yet) is skipped. A library must not need a symbol
that only a library it must do without defines, even when one it depends on stands on that one
(the data grid's models, declared without the GUI library, call nothing of it). Only strong definitions count as a
library's own: inline functions and template instances are defined weakly wherever they are used.

A class (a name with a vtable, a typeinfo, a constructor or a destructor among the symbols) is
found defined twice when
- two libraries define members of it out of line (strong symbols): it has two homes;
- a library defines weak symbols of it (its vtable, typeinfo, inline members) without depending on
  the one library that defines its members out of line, or defines inline a member that one
  defines out of line: it is a class of its own by that name;
- two libraries define its vtable, typeinfo or VTT with different sizes (a vtable of other slots,
  another list of bases): two classes by one name.
And every polymorphic class that is no template defines one of its virtual members out of line
(its key function): its vtable and typeinfo are then emitted only where that member is defined,
beside it, so a class of one name in two libraries is two strong definitions of its key
functions, found by the first rule in any build. A polymorphic class with inline virtual members
only has no home: its vtable is emitted weakly by every library that uses it, and one of another
library's of the same name would be taken for it; the check asks for its key function, which it
reads from the vtable's slots (a slot naming a member of the class that the library defining the
vtable defines strongly). Templates are emitted weakly wherever they are used, with or without.
The sizes of inline functions are not compared: inlining changes them from one build type to the
next, and from one unit to another in an optimised build, so a difference says nothing; the
sizes of vtables and typeinfos are the class's layout, the same in every build.
Prints each violation and exits 1 when there is one."""
import os
import subprocess
import sys

STRONG = set("TDBRGSC")  # text, data, bss, read-only, small data, common: strong definitions
WEAK = set("WVu")        # weak function, weak object, unique global (an inline function's static)


def vtable_slots(archive):
    """{vtable symbol: the symbols its slots name}, from the relocations of each vtable's section."""
    out = subprocess.run(["readelf", "-rW", archive], check=True, capture_output=True, text=True).stdout
    slots, current = {}, None
    for line in out.splitlines():
        if line.startswith("Relocation section"):
            start = line.find("._ZTV")
            current = line[start + 1:line.index("'", start)] if start >= 0 and ".rela.data.rel.ro" in line else None
            if current is not None:
                slots.setdefault(current, set())
            continue
        if current is None:
            continue
        parts = line.split()
        # "offset info type value name + addend"
        if len(parts) >= 5 and parts[2].startswith("R_"):
            slots[current].add(parts[4])
    return slots


def nm(tool, archive):
    out = subprocess.run([tool, "--format=posix", "-g", "-S", archive], check=True,
                         capture_output=True, text=True).stdout
    defined, weak, undefined = set(), {}, set()
    for line in out.splitlines():
        parts = line.split()
        # "name type [value size]"; archive member headers end with ':' or ']:'.
        if len(parts) < 2 or parts[0].endswith(":") or parts[0].endswith("]:"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
        elif kind in WEAK:
            weak[name] = parts[3] if len(parts) > 3 else ""
    return defined, undefined - defined, weak


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                         text=True).stdout.split("\n")
    return dict(zip(names, out))


SPECIAL = ("vtable for ", "typeinfo name for ", "typeinfo for ", "VTT for ")
THUNKS = ("guard variable for ", "non-virtual thunk to ", "virtual thunk to ",
          "covariant return thunk to ", "transaction clone for ")


def split_top(text):
    """The components of a qualified name (split at '::' outside brackets), the name cut at its
    parameter list, and a return type in front of it dropped."""
    depth, parts, start, i = 0, [], 0, 0
    while i < len(text):
        if text.startswith("operator", i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            # the operator's own characters are no brackets: skip to its parameter list
            j = i + len("operator")
            if text.startswith("()", j):
                j += 2
            while j < len(text) and text[j] != "(":
                j += 1
            i = j
            continue
        c = text[i]
        if c == "(" and depth == 0 and not text.startswith("(anonymous namespace)", i):
            break  # the parameter list
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == " " and depth == 0:
            start, parts = i + 1, []  # what came before was the return type
        elif text.startswith("::", i) and depth == 0:
            parts.append(text[start:i])
            start = i + 2
            i += 2
            continue
        i += 1
    parts.append(text[start:i])
    return parts


def class_of(demangled):
    """(class, kind): the class a symbol belongs to, and 'special' for its vtable or typeinfo,
    'ctor' for a constructor or destructor, 'member' for another member; (None, None) when the
    symbol is no class's."""
    for p in SPECIAL:
        if demangled.startswith(p):
            return demangled[len(p):], "special"
    for p in THUNKS:
        if demangled.startswith(p):
            demangled = demangled[len(p):]
            break
    parts = split_top(demangled)
    if len(parts) < 2:
        return None, None
    cls = "::".join(parts[:-1])
    last = parts[-1]
    bare = cls.rsplit("::", 1)[-1].split("<", 1)[0]
    if last == bare or last == "~" + bare:
        return cls, "ctor"
    return cls, "member"


FOREIGN = ("std::", "__gnu_cxx::", "__cxxabiv1::", "Q")  # the C++ runtime's classes and Qt's


def keyless(symbols, slots, dem, parsed):
    """{class: [libraries]} of the polymorphic classes, no templates, that a library defines a
    vtable of without defining one of its virtual members out of line."""
    found = {}
    for lib, (defined, _, weak) in symbols.items():
        # A deleting destructor exists only for a virtual destructor: defined strongly, it is the
        # class's member out of line even where the vtable's slots do not show it (an abstract
        # class's vtable leaves its destructors' slots empty, as nothing can call them there).
        deleting = {parsed[n][0] for n in defined if n.endswith("D0Ev") and n in parsed}
        for vt, named in slots.get(lib, {}).items():
            if vt not in weak and vt not in defined:
                continue  # a vtable of the unit's own (a class in an anonymous namespace)
            cls, kind = parsed.get(vt, (None, None))
            if kind != "special" or "<" in cls or cls.startswith(FOREIGN):
                continue
            own = cls in deleting
            for n in () if own else named:
                if n not in defined:
                    continue
                text = dem.get(n, n)
                for p in THUNKS:
                    if text.startswith(p):
                        text = text[len(p):]
                        break
                if class_of(text)[0] == cls:
                    own = True
                    break
            if not own:
                found.setdefault(cls, []).append(lib)
    return found


def classes_defined_twice(libs, symbols, may_of, slots=None):
    """The violations of one home per class: a list of printable lines."""
    slots = slots or {}
    names = set()
    for _, (defined, _, weak) in symbols.items():
        names.update(defined)
        names.update(weak)
    for by_vtable in slots.values():
        for named in by_vtable.values():
            names.update(named)
    dem = demangle(sorted(names))
    parsed = {n: class_of(dem.get(n, n)) for n in names}
    classes = {c for c, k in parsed.values() if k in ("special", "ctor")}
    strong_in, weak_in = {}, {}  # class -> {library: [symbols]}
    sizes = {}                   # (class, symbol) -> {library: size}
    for lib, (defined, _, weak) in symbols.items():
        for n in defined:
            c, _ = parsed[n]
            if c in classes:
                strong_in.setdefault(c, {}).setdefault(lib, []).append(n)
        for n, size in weak.items():
            c, kind = parsed[n]
            if c in classes:
                weak_in.setdefault(c, {}).setdefault(lib, []).append(n)
                if kind == "special":  # the layout's size, not code's
                    sizes.setdefault((c, n), {})[lib] = size
    def shown(ns):
        texts = sorted({dem.get(n, n) for n in ns})
        return "; ".join(texts[:3]) + (" and %d more" % (len(texts) - 3) if len(texts) > 3 else "")

    lines = []
    for c, where in sorted(keyless(symbols, slots, dem, parsed).items()):
        lines.append("class %s defines no virtual member out of line, so its vtable is weak in %s and in "
                     "every library that uses it (define one, the destructor say, in a source file)"
                     % (c, " and ".join(sorted(where))))
    for c in sorted(classes):
        homes = strong_in.get(c, {})
        if len(homes) > 1:
            lines.append("class %s is defined by %s: %s" % (
                c, " and by ".join(sorted(homes)),
                " / ".join("%s: %s" % (lib, shown(ns)) for lib, ns in sorted(homes.items()))))
            continue
        if len(homes) == 1:
            home, own = next(iter(homes.items()))
            own = set(own)
            for lib, ns in sorted(weak_in.get(c, {}).items()):
                if lib == home:
                    continue
                if home not in may_of[lib]:
                    lines.append("class %s is defined by %s and by %s, which %s does not depend on: %s"
                                 % (c, home, lib, lib, shown(ns)))
                elif own.intersection(ns):
                    # a member out of line in one library and inline in another: two classes
                    lines.append("class %s is defined by %s and by %s: %s" % (c, home, lib, shown(own.intersection(ns))))
        differ = [n for (cc, n), by in sizes.items() if cc == c and len(set(by.values())) > 1]
        if differ:
            by = sorted({lib for n in differ for lib in sizes[(c, n)]})
            lines.append("class %s is defined differently by %s: %s" % (c, " and by ".join(by), shown(differ)))
    return lines


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    table, libdir = argv[1], argv[2]
    tool = argv[3] if len(argv) > 3 else "nm"
    libs = []  # (name, folder, allowed folders)
    banned_of = {}  # name: the folders it must not reach
    with open(table, encoding="utf-8") as f:
        for row in f:
            if row.startswith("#") or not row.strip():
                continue
            fields = row.split()
            name, folder, allowed = fields[:3]
            libs.append((name, folder, allowed.split(",")))
            banned_of[name] = set(fields[3].split(",")) - {"-"} if len(fields) > 3 else set()
    folder_of = {name: folder for name, folder, _ in libs}
    symbols, slots = {}, {}
    for name, _, _ in libs:
        archive = os.path.join(libdir, "lib%s.a" % name)
        if os.path.exists(archive):
            symbols[name] = nm(tool, archive)
            slots[name] = vtable_slots(archive)
    owner = {}
    for name, (defined, _, _) in symbols.items():
        for s in defined:
            owner.setdefault(s, []).append(name)
    may_of = {name: {lib for lib, f in folder_of.items() if f in allowed and f not in banned_of[name]}
              for name, _, allowed in libs}
    violations = 0
    for name, folder, allowed in libs:
        if name not in symbols:
            continue
        may = may_of[name]
        bad = {}
        for s in symbols[name][1]:
            owners = owner.get(s)
            if owners and not any(o in may for o in owners):
                bad.setdefault(", ".join(sorted(owners)), []).append(s)
        for owners, names in sorted(bad.items()):
            violations += len(names)
            names.sort()
            shown = [demangle(names[:5]).get(n, n) for n in names[:5]]
            more = " and %d more" % (len(names) - 5) if len(names) > 5 else ""
            without = any(folder_of[o] in banned_of[name] for o in owners.split(", "))
            print("%s: needs %s%s, defined only by %s, which %s %s"
                  % (name, "; ".join(shown), more, owners, name,
                     "must do without" if without else "does not depend on"))
    if violations:
        print("layering: %d symbol(s) needed against the dependencies declared in CMakeLists.txt"
              % violations)
    twice = classes_defined_twice(libs, symbols, may_of, slots)
    for line in twice:
        print(line)
    if twice:
        print("layering: %d class(es) without one home: give a class of two libraries its own name or "
              "namespace, and a polymorphic class a virtual member out of line" % len(twice))
    if violations or twice:
        return 1
    print("layering: the symbols of %d libraries resolve within their dependencies, and each class "
          "has one home" % len(symbols))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
