"""Compares every clipboard target drive.sh read back with xclip with the grid's values.
    check.py <folder holding values.json, targets and one file per target>"""
import csv
import html.parser
import io
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

WORK = sys.argv[1]
VALUES = json.load(open(os.path.join(WORK, "values.json"), encoding="utf-8"))
failures = []


def target(name):
    with open(os.path.join(WORK, re.sub(r"[^a-zA-Z0-9]", "_", name)), "rb") as f:
        return f.read()


def compare(what, got, want, normalise=lambda s: s):
    got = [[normalise(c) for c in r] for r in got]
    want = [[normalise(c) for c in r] for r in want]
    if got != want:
        failures.append("%s: %r instead of %r" % (what, got, want))
    else:
        print("ok      " + what)


targets = open(os.path.join(WORK, "targets"), encoding="utf-8").read().split("\n")
for name in ("text/plain;charset=utf-8", "text/html", "text/rtf", "application/rtf", "text/csv",
             'application/x-openoffice;windows_formatname="XML Spreadsheet"',
             "application/x-sdelka-VCLDBIF"):
    if name not in targets:
        failures.append("the clipboard does not offer %s (it offers %s)" % (name, ", ".join(t for t in targets if t)))

# the text: tab-separated, a value with a tab, a line break or a leading quote quoted
for name in ("text/plain;charset=utf-8", "UTF8_STRING"):
    text = target(name).decode("utf-8")
    compare(name + " read as tab-separated text", list(csv.reader(io.StringIO(text, newline=""), delimiter="\t")), VALUES)

text = target("text/csv").decode("utf-8")
if text.startswith("\ufeff"):
    failures.append("text/csv: a byte-order mark on the clipboard")
compare("text/csv", list(csv.reader(io.StringIO(text.lstrip("\ufeff"), newline=""), delimiter=";")), VALUES)


class Table(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


t = Table()
t.feed(target("text/html").decode("utf-8"))
# as a browser shows it: the line breaks kept, blanks and tabs one blank
shown = lambda s: "\n".join(re.sub(r"[ \t]+", " ", line) for line in s.replace("\r\n", "\n").split("\n"))
compare("text/html", t.rows, VALUES, shown)

rtf = target("text/rtf")
if rtf != target("application/rtf"):
    failures.append("text/rtf and application/rtf differ")


def rtf_cells(data):
    """The cells' texts of the grid's RTF table, row by row."""
    rows = []
    for row in data.split(b"\\trowd")[1:]:
        cells = []
        for m in re.finditer(rb"\\pard\\intbl\{\\q[lrc][^ ]* (.*?)\\cell\}", row, re.S):
            s, out, i = m.group(1), "", 0
            while i < len(s):
                c = s[i:i + 1]
                if c == b"\\":
                    w = re.match(rb"\\(u(-?\d+)\?|line |tab |[\\{}])", s[i:])
                    if not w:
                        raise ValueError("unknown control word at %r" % s[i:i + 12])
                    tok = w.group(1)
                    out += ("\n" if tok == b"line " else "\t" if tok == b"tab " else
                            chr(int(w.group(2)) % 65536) if w.group(2) else tok.decode())
                    i += len(w.group(0))
                elif c in b"\r\n":
                    failures.append("RTF: a raw line break inside a cell")
                    i += 1
                else:
                    out += c.decode("cp1251")
                    i += 1
            cells.append(out)
        rows.append(cells)
    return rows


try:
    compare("text/rtf", rtf_cells(rtf.rstrip(b"\0")), VALUES, lambda s: s.replace("\r\n", "\n"))
except ValueError as e:
    failures.append("text/rtf: %s" % e)

ns = "{urn:schemas-microsoft-com:office:spreadsheet}"
try:
    root = ET.fromstring(target('application/x-openoffice;windows_formatname="XML Spreadsheet"'))
    rows = []
    for r in root.iter(ns + "Row"):
        cells = []
        for c in r.findall(ns + "Cell"):
            while c.get(ns + "Index") and len(cells) < int(c.get(ns + "Index")) - 1:
                cells.append("")
            d = c.find(ns + "Data")
            cells.append("" if d is None else "".join(d.itertext()))
        rows.append(cells + [""] * (len(VALUES[0]) - len(cells)))
    compare("XML Spreadsheet", rows, VALUES, lambda s: s.replace("\r\n", "\n").replace("\r", "\n"))
except ET.ParseError as e:
    failures.append("XML Spreadsheet: %s" % e)

for f in failures:
    print("FAIL    " + f)
sys.exit(1 if failures else 0)
