#!/usr/bin/env python3
"""Finds the pointers to components that the grid library keeps without owning them.

A data member declared as a plain pointer to a component class (a class that derives from
TComponent) in a header or source of the checked folders must say what keeps it valid:

  - the holder frees the component (it made it, as its owner or freeing it itself): the
    declaration carries a comment that starts with "owned";
  - the component holds the holder and frees it (a sub-object's pointer back to the grid that owns
    it): a comment that starts with "owner";
  - the holder lives for one call (a guard or a parameter record on the stack): a comment that
    starts with "for the call";
  - anything else is a borrowed pointer and is declared as TWeakRef<T> (platform/rtl/classes.h),
    which reads nil once the component is freed, so it is not a plain pointer and is not reported.

How it decides: the component classes are every class whose chain of bases (read from
"class X : public Y" and SDELKA_CLASS(X, Y) in platform/, grid/, report/ and app/) reaches
TComponent. The declarations are found by a scan of each file with its comments and string
literals blanked: braces are followed, and a brace opened after "class", "struct" or "union" (not
"enum class") makes a class body; a statement directly inside a class body (not inside a member
function, a nested initialiser or a lambda) of the form "[mutable|static] [const] [class] T* Name
[= ...];" with T a component class is a data member. The comment that names its kind is the one on
the declaration's line, else the comment lines above the run of declarations it stands in (one
note "owned: the form's buttons" over a block of fields without a blank line covers them all). A static data member or a global is
reported too (the same rules hold for it). Lists of pointers (std::vector<T*>) and pointers held
through an interface are not seen: keep those to the current call, or to items the holder owns.

    check_component_refs.py <repository> [folder ...]       (default folder: grid)
Exit status 1 with one line per finding, 0 when there is none."""
import os
import re
import sys

CLASS_BASE = re.compile(r'\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?:\s*'
                        r'(?:public|protected|private)?\s*(?:virtual\s+)?(?:\w+::)*(\w+)')
SDELKA_CLASS = re.compile(r'SDELKA_CLASS\(\s*(\w+)\s*,\s*(?:\w+::)*(\w+)\s*\)')
FIELD = re.compile(r'^(?:(?:mutable|static|inline)\s+)*(?:const\s+)?(?:(?:class|struct)\s+)?(?:\w+::)*(\w+)\s*\*\s*(?:const\s+)?(\w+)\s*'
                   r'(?:=\s*[^;{}]*|\{\s*(?:nullptr)?\s*\})?$')
SOURCES = ('.h', '.cpp')
KIND = re.compile(r'(owned|owner|for the call)\b')


def blank(text):
    """The text with comments and string and character literals replaced by blanks (newlines
    kept), and for each line the comment it carries."""
    out = []
    comments = {}
    i, n, line = 0, len(text), 0
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            out.append(c)
            i += 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            start = text.rfind('\n', 0, i) + 1
            comments[line] = (text[i + 2:j].strip(), text[start:i].strip() == '')
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            chunk = text[i:j]
            out.append(re.sub(r'[^\n]', ' ', chunk))
            line += chunk.count('\n')
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(')' + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            chunk = text[i:j]
            out.append(re.sub(r'[^\n]', ' ', chunk))
            line += chunk.count('\n')
            i = j
        elif c in '"\'':
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(' ' * (min(j + 1, n) - i))
            i = min(j + 1, n)
        else:
            out.append(c)
            i += 1
    return ''.join(out), comments


def component_classes(root):
    parents = {}
    for top in ('platform', 'grid', 'report', 'app'):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for f in files:
                if not f.endswith(SOURCES):
                    continue
                with open(os.path.join(dirpath, f), encoding='utf-8', errors='replace') as h:
                    text, _ = blank(h.read())
                for m in CLASS_BASE.finditer(text):
                    parents.setdefault(m.group(1), m.group(2))
                for m in SDELKA_CLASS.finditer(text):
                    parents[m.group(1)] = m.group(2)
    result = {'TComponent'}
    for cls in parents:
        seen = set()
        c = cls
        while c and c not in seen:
            if c == 'TComponent':
                result.add(cls)
                break
            seen.add(c)
            c = parents.get(c)
    return result


def note_of(comments, lines, line):
    """The comment that says what a declaration is: the one on its line, else the comment lines
    above the run of declarations it stands in (lines without a blank line between)."""
    if line in comments:
        return comments[line][0]
    k = line - 1
    while k >= 0:
        if k in comments and comments[k][1]:
            block = []
            while k in comments and comments[k][1]:
                block.insert(0, comments[k][0])
                k -= 1
            return ' '.join(block)
        if not lines[k].strip():
            return ''
        k -= 1
    return ''


def fields(text, comments, lines):
    """(line, type, name, note) of each plain pointer declared directly in a class body or at
    namespace scope."""
    found = []
    stack = []          # 'class', 'namespace', 'code'
    stmt_start = 0      # where the current statement began
    line_of = []
    line = 0
    for ch in text:
        line_of.append(line)
        if ch == '\n':
            line += 1
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '{':
            head = text[stmt_start:i]
            if re.search(r'\benum\b', head):
                kind = 'code'
            elif re.search(r'\b(class|struct|union)\b', head) and not re.search(r'[()=]', head.split('class')[-1].split('struct')[-1]):
                kind = 'class'
            elif re.search(r'\bnamespace\b', head) or re.search(r'extern\s*$', head):
                kind = 'namespace'
            else:
                kind = 'code'
            # A brace initialiser of a member ("T* F{nullptr};") is part of its statement.
            if kind == 'code' and (not stack or stack[-1] in ('class', 'namespace')) and \
                    re.search(r'[\w\]>]\s*$', head) and not re.search(r'\)\s*(const\s*)?(noexcept\s*)?(override\s*)?(final\s*)?$', head) \
                    and FIELD.match(' '.join(head.split()) + '{}'):
                close = text.find('}', i)
                i = close + 1
                continue
            stack.append(kind)
            stmt_start = i + 1
        elif c == '}':
            if stack:
                stack.pop()
            stmt_start = i + 1
        elif c == ';':
            scope = stack[-1] if stack else 'namespace'
            if scope in ('class', 'namespace'):
                stmt = ' '.join(text[stmt_start:i].split())
                stmt = re.sub(r'^(?:public|protected|private)\s*:\s*', '', stmt)
                stmt = re.sub(r'^template\s*<[^;]*>\s*', '', stmt)
                m = FIELD.match(stmt)
                if m and not re.search(r'\b(using|typedef|return|friend|extern)\b', stmt):
                    at = line_of[i]
                    found.append((at, m.group(1), m.group(2), note_of(comments, lines, at)))
            stmt_start = i + 1
        elif c == ':' and (not stack or stack[-1] == 'class'):
            # access specifiers end a statement's head
            head = text[stmt_start:i]
            if re.fullmatch(r'\s*(public|protected|private)\s*', head):
                stmt_start = i + 1
        i += 1
    return found


def main():
    root = sys.argv[1]
    folders = sys.argv[2:] or ['grid']
    components = component_classes(root)
    problems = []
    checked = 0
    for folder in folders:
        for dirpath, _, files in sorted(os.walk(os.path.join(root, folder))):
            for f in sorted(files):
                if not f.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, f)
                with open(path, encoding='utf-8', errors='replace') as h:
                    raw = h.read()
                text, comments = blank(raw)
                for line, typ, name, note in fields(text, comments, raw.split('\n')):
                    if typ not in components:
                        continue
                    checked += 1
                    if KIND.match(note.lower()):
                        continue
                    problems.append('%s:%d: %s* %s is neither owned nor a weak reference '
                                    '(TWeakRef<%s>, or a comment "owned", "owner" or "for the call" saying what keeps it)'
                                    % (os.path.relpath(path, root), line + 1, typ, name, typ))
    for p in problems:
        print(p)
    if problems:
        print('component references: %d plain pointer(s) to components neither owned nor weak' % len(problems))
        return 1
    print('component references: %d plain pointers to components, each owned or to its owner' % checked)
    return 0


if __name__ == '__main__':
    sys.exit(main())
