#!/usr/bin/env python3
"""Checks that every repository path the documents name exists, so that a file renamed, moved or
removed does not leave the map pointing at nothing.

    check_doc_paths.py <repository>

The documents are README.md, ARCHITECTURE.md and every other README.md of the tree (the
benchmarks' and each library folder's), outside the build folders. A path is named
- in the text, starting with a top-level folder of the repository (scripts/test.sh), or between
  backquotes as any relative path (`grid/dbgrid/dbgridvz.h`, `report/export/`) or a top-level
  file (`CMakeLists.txt`), from the top or from the document's folder; a folder ends with '/',
  a file with its extension;
- between backquotes, as a bare file name with a source extension (`gridenvvz.h`, `demo.sql`): it
  must be a file of the document's folder, or of some folder of the repository.
And every benchmark program that bench/CMakeLists.txt makes has its row in the table of
bench/README.md: its name, the command that runs it, and its limit and peer (or "none").
Names that stand for a family (`<` `>` `*` `…` in them, like `x11_<demo>` or `grid/*`) and paths
under the build folders are not checked. Prints each missing path with its document and line and
exits 1 when there is one."""
import os
import re
import sys

SKIP_DIRS = {".git", "build", "node_modules"}
EXTENSIONS = (".h", ".cpp", ".inc", ".sql", ".sh", ".py", ".cmake", ".md", ".supp")
FAMILY = set("<>*…{}$")


def documents(root):
    found = []
    for d, dirs, files in os.walk(root):
        dirs[:] = sorted(x for x in dirs if x not in SKIP_DIRS and not x.startswith("build"))
        rel = os.path.relpath(d, root)
        for f in sorted(files):
            if f == "README.md" or (rel == "." and f == "ARCHITECTURE.md"):
                found.append(os.path.normpath(os.path.join(rel, f)))
    return found


def basenames(root):
    names = set()
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
        names.update(files)
    return names


def named_paths(text, tops):
    """(line number, path, bare) for every path a document names."""
    top = "|".join(re.escape(t) for t in sorted(tops, key=len, reverse=True))
    rooted = re.compile(r"(?<![\w./~$-])((?:%s)(?:/[\w.+\-<>*…{}$]*)*)" % top)
    code = re.compile(r"`([^`]+)`")
    out = []
    for n, line in enumerate(text.split("\n"), 1):
        seen = set()
        for m in rooted.finditer(line):
            p = m.group(1).rstrip(".,;:")
            if "/" not in p and p not in tops:
                continue
            # a top-level folder's bare name ("tests", "report") is a word of the text, not a path
            if "/" not in p and os.path.splitext(p)[1] == "":
                continue
            seen.add(p)
            out.append((n, p, False))
        for m in code.finditer(line):
            for token in m.group(1).split():
                token = token.rstrip(".,;:)").lstrip("(")
                if token in seen or token in tops:
                    continue
                if "/" in token:
                    # a relative path whose top folder may itself be gone; not a path outside the
                    # repository (~/, /usr, $HOME/) or under a build folder
                    # (a name of alternatives like `MouseDown/Move/Up` is none: a path ends in
                    # a file's extension or a folder's '/', or starts at the top)
                    last = token.rstrip("/").rsplit("/", 1)[-1]
                    shaped = token.endswith("/") or os.path.splitext(last)[1] != "" or \
                        token.split("/", 1)[0] in tops
                    if shaped and re.fullmatch(r"[A-Za-z_][\w.+\-]*(/[\w.+\-]*)+", token) and \
                            not token.startswith("build"):
                        seen.add(token)
                        out.append((n, token, False))
                    continue
                if re.fullmatch(r"[\w.+\-]+", token) and token.endswith(EXTENSIONS) and \
                        not token.startswith("."):
                    out.append((n, token, True))
    return out


def benchmarks_unlisted(root):
    """The benchmark programs of bench/CMakeLists.txt without a full row in bench/README.md."""
    cml = os.path.join(root, "bench", "CMakeLists.txt")
    if not os.path.exists(cml):
        return []
    with open(cml, encoding="utf-8") as f:
        programs = re.findall(r"add_executable\(\s*(bench_\w+)", f.read())
    rows = {}
    readme = os.path.join(root, "bench", "README.md")
    if os.path.exists(readme):
        with open(readme, encoding="utf-8") as f:
            for line in f:
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                if line.startswith("|") and len(cells) >= 5:
                    rows[cells[0].strip("`")] = cells
    out = []
    for prog in programs:
        cells = rows.get(prog)
        if cells is None:
            out.append("bench/README.md: the benchmark %s has no row in the table" % prog)
        elif not cells[1].startswith("`" + prog) or not cells[3] or not cells[4]:
            out.append("bench/README.md: the row of %s lacks its command, limit or peer" % prog)
    return out


def check(root):
    root = os.path.abspath(root)
    tops = {e for e in os.listdir(root) if e not in SKIP_DIRS and not e.startswith("build")}
    names = basenames(root)
    missing = []
    docs = documents(root)
    for doc in docs:
        with open(os.path.join(root, doc), encoding="utf-8") as f:
            text = f.read()
        folder = os.path.dirname(doc)
        for n, p, bare in named_paths(text, tops):
            if FAMILY.intersection(p):
                continue
            if bare:
                if not os.path.exists(os.path.join(root, folder, p)) and p not in names:
                    missing.append("%s:%d: %s names %s, which is no file of the repository"
                                   % (doc, n, doc, p))
            elif not os.path.exists(os.path.join(root, p.rstrip("/"))) and \
                    not os.path.exists(os.path.join(root, folder, p.rstrip("/"))):
                missing.append("%s:%d: %s names %s, which does not exist" % (doc, n, doc, p))
    return docs, missing + benchmarks_unlisted(root)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    docs, missing = check(argv[1])
    for line in missing:
        print(line)
    if missing:
        print("doc_paths: %d path(s) named by the documents do not exist" % len(missing))
        return 1
    print("doc_paths: every path named by %d documents exists" % len(docs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
