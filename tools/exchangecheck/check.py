"""Opens what exchangesamples wrote in the programs a user would open it with and compares every
value with what was written (expected.json).

    check.py <samples folder> <work folder>
    check.py --self-check <samples folder> <work folder>

Exit 0 when every available program read back every value, 1 on any loss or failure, 77 when
nothing failed but a program is missing (each missing one is named). With --self-check the
samples are copied with wrong values planted in them (a report row's name gone from both HTML
files, a sum turned into text, a name changed in the clipboard's text, the report's total and a
picture's size changed) and only Python's own readers check the copy: exit 0 when every planted
value failed its check, 1 when a check passed a wrong value."""
import csv
import datetime
import html
import html.parser
import io
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SELF_CHECK = sys.argv[1] == "--self-check"
SAMPLES, WORK = sys.argv[1 + SELF_CHECK], sys.argv[2 + SELF_CHECK]
EXPECTED = json.load(open(os.path.join(SAMPLES, "expected.json"), encoding="utf-8"))
failures, missing, passed = [], [], []


def path(name):
    return os.path.join(SAMPLES, name)


def fail(check, message):
    failures.append("%s: %s" % (check, message))


def norm(text):
    """A cell's text as a spreadsheet keeps it: line breaks as LF."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def compare_tables(check, got, want, normalise=norm):
    bad = []
    if len(got) != len(want):
        bad.append("%d rows instead of %d" % (len(got), len(want)))
    for r, (g, w) in enumerate(zip(got, want)):
        g = list(g) + [""] * (len(w) - len(g))
        for c, wv in enumerate(w):
            gv = g[c]
            if normalise(gv) != normalise(wv):
                bad.append("row %d col %d: %r instead of %r" % (r + 1, c + 1, gv, wv))
        if len(g) > len(w) and any(x not in ("", None) for x in g[len(w):]):
            bad.append("row %d has extra cells %r" % (r + 1, g[len(w):]))
    if bad:
        fail(check, "%d differences; first: %s" % (len(bad), "; ".join(bad[:5])))
    else:
        passed.append(check)


GRID = [EXPECTED["titles"]] + EXPECTED["rows"] + [EXPECTED["footer"]]


def cell_text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v == int(v):
        return str(int(v))
    return str(v)


def openpyxl_rows(file):
    import openpyxl
    ws = openpyxl.load_workbook(file).worksheets[0]
    return [[c for c in row] for row in ws.iter_rows(values_only=True)]


def have_openpyxl():
    try:
        import openpyxl  # noqa: F401
        return True
    except ImportError:
        missing.append("python3-openpyxl (Python's workbook reader)")
        return False


# ---- LibreOffice ------------------------------------------------------------------------------
SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
LO_PROFILE = "file://" + os.path.join(WORK, "lo-profile")


def lo_convert(check, src, to, infilter=None):
    """The file converted by LibreOffice headless into WORK/<check>/; its path, or None."""
    out = os.path.join(WORK, re.sub(r"\W+", "_", check))
    os.makedirs(out, exist_ok=True)
    cmd = [SOFFICE, "-env:UserInstallation=" + LO_PROFILE, "--headless", "--norestore"]
    if infilter:
        cmd.append("--infilter=" + infilter)
    cmd += ["--convert-to", to, "--outdir", out, src]
    env = dict(os.environ, HOME=os.path.join(WORK, "home"), LANG="C.UTF-8")
    try:
        r = subprocess.run(cmd, capture_output=True, timeout=300, env=env)
    except subprocess.TimeoutExpired:
        fail(check, "LibreOffice did not finish in 300 s")
        return None
    base = os.path.splitext(os.path.basename(src))[0]
    ext = to.split(":")[0]
    result = os.path.join(out, base + "." + ext)
    if r.returncode != 0 or not os.path.exists(result):
        fail(check, "LibreOffice did not convert the file: %s %s" % (r.stdout.decode(errors="replace"),
                                                                     r.stderr.decode(errors="replace")))
        return None
    return result


# ---- HTML reading -------------------------------------------------------------------------------
BREAK = "\x00"


class TableReader(html.parser.HTMLParser):
    """The texts of a document's table cells, row by row, as a browser shows them: white space of
    the source collapsed, <br> and a further paragraph a line break."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.backgrounds = [], None, []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
            self.backgrounds.append((a.get("bgcolor") or a.get("style") or "").lower())
        elif tag == "br" and self.cell is not None:
            self.cell += BREAK
        elif tag == "p" and self.cell is not None and self.cell.strip():
            self.cell += BREAK

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            # (an empty paragraph is written as a line break alone)
            text = re.sub(r"[ \t\r\n]+", " ", self.cell).strip(" " + BREAK)
            self.rows[-1].append("\n".join(line.strip() for line in text.split(BREAK)))
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def html_collapsed(text):
    """A text as HTML shows it: runs of blanks, tabs and source line breaks as one blank."""
    return "\n".join(re.sub(r"[ \t\r\n]+", " ", line).strip() for line in norm(text).split("\n"))


# ---- checks ---------------------------------------------------------------------------------
def check_csv():
    raw = open(path("grid.csv"), "rb").read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        fail("CSV", "no UTF-8 byte-order mark")
    try:
        with open(path("grid.csv"), encoding="utf-8-sig", newline="") as f:
            compare_tables("CSV read by Python's csv", list(csv.reader(f, delimiter=";")), GRID, lambda s: s)
    except UnicodeDecodeError as e:
        fail("CSV read by Python's csv", "not UTF-8: %s" % e)
    if SOFFICE and have_openpyxl():
        # the encoding left to LibreOffice's detection; every column as text
        columns = "/".join("%d/2" % (i + 1) for i in range(len(EXPECTED["titles"])))
        x = lo_convert("CSV in LibreOffice", path("grid.csv"), "xlsx", "CSV:59,34,,1," + columns)
        if x:
            compare_tables("CSV in LibreOffice", [[cell_text(v) for v in r] for r in openpyxl_rows(x)], GRID)


def check_clipboard_text():
    """The Unicode tab text the grid's Copy put on the clipboard, as a program that pastes it reads
    it: UTF-16, tab-separated, quoted where a cell holds a tab or a line break, ended by a zero."""
    check = "clipboard's tab text read by Python's csv"
    raw = open(path("grid-clipboard.txt"), "rb").read()
    try:
        text = raw.decode("utf-16-le")
    except UnicodeDecodeError as e:
        fail(check, "not UTF-16: %s" % e)
        return
    if not text.endswith("\x00"):
        fail(check, "the text does not end with its zero")
    text = text.rstrip("\x00")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter="\t"))
    compare_tables(check, rows, GRID, lambda s: s.replace("\r\n", "\n"))


def xml_spreadsheet_cells():
    ns = {"ss": "urn:schemas-microsoft-com:office:spreadsheet"}
    root = ET.parse(path("grid.xml")).getroot()
    rows = []
    for row in root.iter("{urn:schemas-microsoft-com:office:spreadsheet}Row"):
        cells, col = [], 0
        for cell in row.findall("ss:Cell", ns):
            index = cell.get("{urn:schemas-microsoft-com:office:spreadsheet}Index")
            if index:
                while col < int(index) - 1:
                    cells.append((None, None))
                    col += 1
            data = cell.find("ss:Data", ns)
            cells.append((None, None) if data is None else
                         (data.get("{urn:schemas-microsoft-com:office:spreadsheet}Type"), "".join(data.itertext())))
            col += 1
        rows.append(cells)
    return rows


def check_xml_spreadsheet():
    try:
        written = xml_spreadsheet_cells()
    except ET.ParseError as e:
        fail("XML Spreadsheet read by Python's XML reader", str(e))
        return
    # what was written holds every value with its type: texts as shown, numbers as numbers and
    # dates as dates (a number stored as text is a loss), the footer's count and totals as numbers
    bad = []
    kinds = EXPECTED["kinds"]
    want = [[(None, t, None) for t in EXPECTED["titles"]]] + [
        list(zip(v, t, kinds)) for v, t in zip(EXPECTED["values"], EXPECTED["rows"])] + [
        [(v, t, "Number" if v is not None else None) for v, t in zip(EXPECTED["footer_values"], EXPECTED["footer"])]]
    if len(written) != len(want):
        bad.append("%d rows instead of %d" % (len(written), len(want)))
    for r, (w_row, e_row) in enumerate(zip(written, want)):
        for c, (value, text, kind_wanted) in enumerate(e_row):
            kind, got = w_row[c] if c < len(w_row) else (None, None)
            if value is None or kind_wanted in (None, "String"):
                ok = norm(got or "") == norm(text) and kind in (None, "String")
            elif kind_wanted == "Number":
                try:
                    ok = kind == "Number" and abs(float(got) - float(value)) < 1e-6
                except (TypeError, ValueError):
                    ok = False
            else:
                ok = kind == "DateTime" and (got or "")[:10] == value[:10]
            if not ok:
                bad.append("row %d col %d: %s %r for %s %r/%r" % (r + 1, c + 1, kind, got, kind_wanted, value, text))
    if bad:
        fail("XML Spreadsheet read by Python's XML reader", "%d differences; first: %s" % (len(bad), "; ".join(bad[:5])))
    else:
        passed.append("XML Spreadsheet read by Python's XML reader")
    if SOFFICE and have_openpyxl():
        x = lo_convert("XML Spreadsheet in LibreOffice", path("grid.xml"), "xlsx", "MS Excel 2003 XML")
        if not x:
            return
        got = openpyxl_rows(x)
        bad = []
        if len(got) != len(written):
            bad.append("%d rows instead of %d" % (len(got), len(written)))
        for r, (g_row, w_row) in enumerate(zip(got, written)):
            for c, (kind, text) in enumerate(w_row):
                g = g_row[c] if c < len(g_row) else None
                if kind is None:
                    ok = g in (None, "")
                elif kind == "Number":
                    ok = isinstance(g, (int, float)) and abs(g - float(text)) < 1e-6
                elif kind == "DateTime":
                    ok = isinstance(g, datetime.datetime) and g.isoformat()[:10] == text[:10]
                else:
                    ok = norm(cell_text(g)) == norm(text)
                if not ok:
                    bad.append("row %d col %d: %r instead of %s %r" % (r + 1, c + 1, g, kind, text))
        if bad:
            fail("XML Spreadsheet in LibreOffice", "%d differences; first: %s" % (len(bad), "; ".join(bad[:5])))
        else:
            passed.append("XML Spreadsheet in LibreOffice")


def check_rtf():
    if not SOFFICE:
        return
    h = lo_convert("RTF in LibreOffice Writer", path("grid.rtf"), "html")
    if not h:
        return
    reader = TableReader()
    reader.feed(open(h, encoding="utf-8", errors="replace").read())
    # (the tabs inside the cells reach the HTML as white space)
    compare_tables("RTF in LibreOffice Writer", [r for r in reader.rows if r], GRID, html_collapsed)
    # the shading of every other data row (light yellow) reached the table
    if not any("ffffcc" in b for b in reader.backgrounds):
        fail("RTF shading in LibreOffice Writer", "no cell shaded #ffffcc")


def check_grid_html():
    reader = TableReader()
    reader.feed(open(path("grid.html"), encoding="utf-8").read())
    compare_tables("HTML table read by Python's HTML parser", [r for r in reader.rows if r], GRID, html_collapsed)
    if SOFFICE and have_openpyxl():
        x = lo_convert("HTML table in LibreOffice Calc", path("grid.html"), "xlsx", "HTML (StarCalc)")
        if not x:
            return
        got = openpyxl_rows(x)
        bad = []
        for r, (g_row, w_row) in enumerate(zip(got, GRID)):
            for c, want in enumerate(w_row):
                g = g_row[c] if c < len(g_row) else None
                want = html_collapsed(want)
                if isinstance(g, datetime.datetime):
                    ok = g.strftime("%d.%m.%Y") == want
                elif isinstance(g, (int, float)):
                    ok = want != "" and abs(g - float(want.replace("\u00a0", "").replace(" ", "").replace(",", "."))) < 1e-6
                else:
                    ok = html_collapsed(cell_text(g)) == want
                if not ok:
                    bad.append("row %d col %d: %r instead of %r" % (r + 1, c + 1, g, want))
        if len(got) != len(GRID):
            bad.insert(0, "%d rows instead of %d" % (len(got), len(GRID)))
        if bad:
            fail("HTML table in LibreOffice Calc", "%d differences; first: %s" % (len(bad), "; ".join(bad[:5])))
        else:
            passed.append("HTML table in LibreOffice Calc")


def money(v):
    """A sum as the report's mask writes it: #,##0.00 with the Russian separators."""
    s = "{:,.2f}".format(abs(v)).replace(",", "\u00a0").replace(".", ",")
    return ("-" if v < 0 else "") + s


def same_spacing(text):
    return text.replace("\u00a0", " ").replace("\u202f", " ")


LINES = EXPECTED["report"]["lines"]


def compare_lines(check, got, number_of=None):
    """A report's lines as a reader gave them (each a list of cells) against the expected ones, line
    by line and cell by cell; number_of(cell) gives a number cell's value (None: it is no number),
    or None when the reader keeps texts only, which are then compared with the printed text."""
    bad = []
    if len(got) != len(LINES):
        bad.append("%d lines instead of %d" % (len(got), len(LINES)))
    for r, (g, w) in enumerate(zip(got, LINES)):
        if len(g) != len(w):
            bad.append("line %d: %r instead of %r" % (r + 1, g, [c[1] for c in w]))
            continue
        for c, (gv, want) in enumerate(zip(g, w)):
            if want[0] == "number" and number_of is not None:
                v = number_of(gv)
                ok = v is not None and abs(v - want[2]) < 0.005
            else:
                ok = same_spacing(str(gv)) == same_spacing(want[1]) and (number_of is None or number_of(gv) is None)
            if not ok:
                bad.append("line %d cell %d: %r instead of %s %r" % (r + 1, c + 1, gv, want[0], want[1]))
    if bad:
        fail(check, "%d differences; first: %s" % (len(bad), "; ".join(bad[:5])))
    else:
        passed.append(check)


def workbook_number(v):
    return float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else None


def check_report_xlsx():
    if have_openpyxl():
        try:
            rows = [[v for v in row if v is not None] for row in openpyxl_rows(path("report.xlsx"))]
            compare_lines("report workbook read by openpyxl", [r for r in rows if r], workbook_number)
        except Exception as e:  # noqa: BLE001 - any reader failure is the finding
            fail("report workbook read by openpyxl", str(e))
    if SOFFICE and not SELF_CHECK:
        c = lo_convert("report workbook in LibreOffice", path("report.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76,1")
        if c:
            with open(c, encoding="utf-8", errors="replace", newline="") as f:
                rows = [[v for v in row if v != ""] for row in csv.reader(f)]

            def shown_number(v):
                try:
                    return float(same_spacing(v).replace(" ", "").replace(",", "."))
                except ValueError:
                    return None
            # LibreOffice writes each cell as it shows it: a number cell is compared by its value
            bad = []
            got = [r for r in rows if r]
            if len(got) != len(LINES):
                bad.append("%d lines instead of %d" % (len(got), len(LINES)))
            for r, (g, w) in enumerate(zip(got, LINES)):
                for c, want in enumerate(w):
                    gv = g[c] if c < len(g) else ""
                    ok = (shown_number(gv) is not None and abs(shown_number(gv) - want[2]) < 0.005) if want[0] == "number" \
                        else same_spacing(gv) == same_spacing(want[1])
                    if not ok:
                        bad.append("line %d cell %d: %r instead of %r" % (r + 1, c + 1, gv, want[1]))
            if bad:
                fail("report workbook in LibreOffice", "%d differences; first: %s" % (len(bad), "; ".join(bad[:5])))
            else:
                passed.append("report workbook in LibreOffice")


def check_report_pdf():
    rep = EXPECTED["report"]
    if not shutil.which("pdftotext"):
        missing.append("poppler-utils (pdftotext)")
        return
    r = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", path("report.pdf"), "-"], capture_output=True)
    if r.returncode != 0:
        fail("report PDF read by poppler", "exit %d" % r.returncode)
    else:
        # the page's columns stand apart by two blanks or more; a name has single blanks only
        text = r.stdout.decode("utf-8", errors="replace").replace("\f", "\n")
        lines = [re.split(r"\s{2,}", same_spacing(l).strip()) for l in text.splitlines() if l.strip()]
        compare_lines("report PDF read by poppler", lines)
    # the right-aligned sums end on one edge: placed to a hundredth of a point, measured at the
    # screen's resolution, so within one screen pixel (0.75 pt) of each other
    r = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path("report.pdf"), "-"], capture_output=True)
    edges = [float(m.group(1)) for m in re.finditer(r'xMax="([\d.]+)"[^>]*>-?[\d\u00a0 ]*\d,\d\d</word>',
                                                     r.stdout.decode("utf-8", errors="replace"))]
    if len(edges) < 5:
        fail("report PDF's right-aligned column", "only %d sums found on page 1" % len(edges))
    elif max(edges) - min(edges) > 0.76:
        fail("report PDF's right-aligned column", "right edges spread over %.2f pt: %r" % (max(edges) - min(edges), sorted(set(edges))[:8]))
    else:
        passed.append("report PDF's right-aligned column")


CHROMIUM = shutil.which("chromium-headless-shell") or shutil.which("chromium") or shutil.which("chromium-browser")


def chromium_dom(check, file):
    """The page as Chromium builds it, or None; a console message fails the check."""
    cmd = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr", "--v=0",
           "--user-data-dir=" + os.path.join(WORK, "chromium"), "--dump-dom", "file://" + os.path.abspath(file)]
    try:
        r = subprocess.run(cmd, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        fail(check, "Chromium did not finish in 120 s")
        return None
    console = [l for l in r.stderr.decode("utf-8", errors="replace").splitlines() if ":CONSOLE" in l]
    if console:
        fail(check, "console: " + " | ".join(console[:3]))
    if r.returncode != 0:
        fail(check, "Chromium exit %d" % r.returncode)
        return None
    return r.stdout.decode("utf-8", errors="replace")


class Texts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts, self.imgs = [], []

    def handle_starttag(self, tag, attrs):
        if tag == "img":
            self.imgs.append(dict(attrs))

    def handle_data(self, data):
        self.texts.append(data)


def page_texts(dom):
    t = Texts()
    t.feed(dom)
    return same_spacing(" ".join(x.replace("\u00a0", " ") for x in t.texts)), t.imgs


def html_texts(page, hidden=False):
    """The texts a page shows in document order, each block's text trimmed, empty ones left out
    (scripts, styles and hidden elements show nothing); with hidden, the texts it hides instead."""
    void = ("br", "img", "hr", "meta", "input", "link", "area", "base", "col", "wbr")

    class Blocks(html.parser.HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.texts, self.body, self.open = [], False, []

        def handle_starttag(self, tag, attrs):
            self.body |= tag == "body"
            if tag in void:
                return
            style = re.sub(r"\s", "", (dict(attrs).get("style") or "").lower())
            self.open.append((tag, tag in ("script", "style", "title") or "visibility:hidden" in style
                              or "display:none" in style))

        def handle_endtag(self, tag):
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] == tag:
                    del self.open[i:]
                    break

        def handle_data(self, data):
            if self.body and any(h for _, h in self.open) == hidden and data.strip():
                self.texts.append(same_spacing(data.replace("\u00a0", " ")).strip())
    b = Blocks()
    b.feed(page)
    return b.texts


def compare_texts(check, got, want):
    want = [same_spacing(w) for w in want]
    if got == want:
        passed.append(check)
        return
    first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    fail(check, "%d texts instead of %d; from text %d: %r instead of %r" % (
        len(got), len(want), first + 1, got[first:first + 3], want[first:first + 3]))


def check_report_html():
    rep = EXPECTED["report"]
    for check, file in (("report HTML", "report.html"), ("XML document's HTML", "report-doc.html")):
        raw = open(path(file), encoding="utf-8", errors="replace").read()
        text, imgs = page_texts(raw)
        # every text of the report, each a block of its own, in the report's order
        flat = [c for line in LINES for c in line]
        compare_texts(check + " read by Python's HTML parser", html_texts(raw), [c[1] for c in flat])
        box = rep["picture"]
        for img in imgs:
            if not img.get("width") or not img.get("height"):
                fail(check, "a picture without width and height: %r" % img)
            elif [int(img["width"]), int(img["height"])] != box:
                fail(check, "a picture of %sx%s pixels where its box is %dx%d" % (img["width"], img["height"], box[0], box[1]))
            elif not os.path.exists(path(img["src"])):
                fail(check, "the picture %s is not beside the page" % img["src"])
            elif not img["src"].startswith(os.path.splitext(file)[0] + "_"):
                fail(check, "the picture %s is not named after the page" % img["src"])
        if not imgs:
            fail(check, "no picture")
        if re.search(r'white-space:pre;">\s', raw):
            fail(check, "a text starts with a line break inside its white-space:pre block")
        if CHROMIUM:
            dom = chromium_dom(check + " in Chromium", path(file))
            if dom is not None:
                compare_texts(check + " in Chromium", html_texts(dom), [c[1] for line in LINES for c in line])
    if CHROMIUM:
        dom = chromium_dom("HTML table in Chromium", path("grid.html"))
        if dom is not None:
            reader = TableReader()
            reader.feed(dom)
            compare_tables("HTML table in Chromium", [r for r in reader.rows if r], GRID, html_collapsed)
    else:
        missing.append("chromium-headless-shell (Chromium)")
    if SOFFICE:
        t = lo_convert("report HTML in LibreOffice Writer", path("report.html"), "txt:Text (encoded):UTF8")
        if t:
            text = same_spacing(open(t, encoding="utf-8-sig", errors="replace").read().replace("\u00a0", " "))
            # Writer keeps the texts of hidden elements (the hint box) as text too
            hidden = set(html_texts(open(path("report.html"), encoding="utf-8").read(), hidden=True))
            compare_texts("report HTML in LibreOffice Writer",
                          [l.strip() for l in text.splitlines() if l.strip() and l.strip() not in hidden],
                          [c[1] for line in LINES for c in line])


def check_report_xml():
    try:
        root = ET.parse(path("report.rpx")).getroot()
        texts = [("".join(i.itertext())).strip() for i in root.iter("Item") if (i.get("Type") or "").lower() == "text"]
        compare_texts("XML document read by Python's XML reader", [same_spacing(t) for t in texts if t],
                      [c[1] for line in LINES for c in line])
    except ET.ParseError as e:
        fail("XML document read by Python's XML reader", str(e))
    once, twice = (open(path(f), "rb").read() for f in ("report-resaved.rpx", "report-resaved2.rpx"))
    if once != twice:
        fail("XML document saved twice", "a load and save gave other bytes")
    else:
        passed.append("XML document saved twice")


# ---- the self-check: wrong values planted in a copy must each fail their check ---------------------
def plant_text(file, old, new):
    p = path(file)
    raw = open(p, encoding="utf-8").read()
    variants = [(old, new), (html.escape(old, quote=False), html.escape(new, quote=False))]
    variants.append((variants[1][0].replace(" ", "&nbsp;"), variants[1][1].replace(" ", "&nbsp;")))
    for o, n in variants:
        if o in raw:
            open(p, "w", encoding="utf-8").write(raw.replace(o, n, 1))
            return True
    return False


def plant_row_name_gone():
    name = LINES[3][0][1]
    return plant_text("report.html", name, "") and plant_text("report-doc.html", name, "")


def plant_sum_as_text():
    p = path("grid.xml")
    raw = open(p, encoding="utf-8").read()
    if 'ss:Type="Number"' not in raw:
        return False
    open(p, "w", encoding="utf-8").write(raw.replace('ss:Type="Number"', 'ss:Type="String"', 1))
    return True


def plant_clipboard_name():
    p = path("grid-clipboard.txt")
    text = open(p, "rb").read().decode("utf-16-le")
    name = EXPECTED["rows"][0][0]
    if name not in text:
        return False
    open(p, "wb").write(text.replace(name, name + "1", 1).encode("utf-16-le"))
    return True


def plant_workbook_total():
    import openpyxl
    wb = openpyxl.load_workbook(path("report.xlsx"))
    numbers = [c for row in wb.worksheets[0].iter_rows() for c in row if workbook_number(c.value) is not None]
    if not numbers:
        return False
    numbers[-1].value = numbers[-1].value + 1
    wb.save(path("report.xlsx"))
    return True


def plant_picture_size():
    p = path("report-doc.html")
    raw = open(p, encoding="utf-8").read()
    w = 'width="%d"' % EXPECTED["report"]["picture"][0]
    if w not in raw:
        return False
    open(p, "w", encoding="utf-8").write(raw.replace(w, 'width="%d"' % (EXPECTED["report"]["picture"][0] * 4), 1))
    return True


PLANTS = [
    ("a report row's name gone from both HTML files", plant_row_name_gone, check_report_html,
     ["report HTML read by Python's HTML parser", "XML document's HTML read by Python's HTML parser"]),
    ("a grid sum stored as text", plant_sum_as_text, check_xml_spreadsheet, ["XML Spreadsheet read by Python's XML reader"]),
    ("a name changed in the clipboard's text", plant_clipboard_name, check_clipboard_text,
     ["clipboard's tab text read by Python's csv"]),
    ("the report's total changed in the workbook", plant_workbook_total, check_report_xlsx,
     ["report workbook read by openpyxl"]),
    ("a picture four times its box", plant_picture_size, check_report_html, ["XML document's HTML: a picture of"]),
]


def self_check():
    global SAMPLES, SOFFICE, CHROMIUM
    SOFFICE = CHROMIUM = None  # Python's own readers only: quick, and present wherever the test runs
    original, missed = SAMPLES, []
    for n, (what, plant, check, want) in enumerate(PLANTS):
        SAMPLES = os.path.join(WORK, "planted%d" % n)
        shutil.copytree(original, SAMPLES)
        if not plant():
            missed.append("%s: could not be planted" % what)
            continue
        del failures[:]
        check()
        for w in want:
            if not any(f.startswith(w) for f in failures):
                missed.append("%s: \"%s\" did not fail" % (what, w))
            else:
                print("ok      planted %s: \"%s\" failed" % (what, w))
    for m in missed:
        print("FAIL    self-check: " + m)
    sys.exit(1 if missed else 0)


if SELF_CHECK:
    self_check()
for step in (check_csv, check_xml_spreadsheet, check_clipboard_text, check_rtf, check_grid_html, check_report_xlsx,
             check_report_pdf, check_report_html, check_report_xml):
    step()

if not SOFFICE:
    missing.append("LibreOffice (libreoffice-calc-nogui, libreoffice-writer-nogui)")
for p in passed:
    print("ok      " + p)
for f in failures:
    print("FAIL    " + f)
for m in sorted(set(missing)):
    print("SKIPPED not checked: %s is not installed" % m)
sys.exit(1 if failures else 77 if missing else 0)
