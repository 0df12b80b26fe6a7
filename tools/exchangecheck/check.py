"""Opens what exchangesamples wrote in the programs a user would open it with and compares every
value with what was written (expected.json).

    check.py <samples folder> <work folder>

Exit 0 when every available program read back every value, 1 on any loss or failure, 77 when
nothing failed but a program is missing (each missing one is named)."""
import csv
import datetime
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SAMPLES, WORK = sys.argv[1], sys.argv[2]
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


GRID = [EXPECTED["titles"]] + EXPECTED["rows"]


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
    # what was written holds every value: texts as shown, numbers and dates as values
    bad = []
    want = [[(None, t) for t in EXPECTED["titles"]]] + [
        list(zip(v, t)) for v, t in zip(EXPECTED["values"], EXPECTED["rows"])]
    if len(written) != len(want):
        bad.append("%d rows instead of %d" % (len(written), len(want)))
    for r, (w_row, e_row) in enumerate(zip(written, want)):
        for c, (value, text) in enumerate(e_row):
            kind, got = w_row[c] if c < len(w_row) else (None, None)
            if kind == "Number":
                ok = value is not None and abs(float(got) - float(value)) < 1e-6
            elif kind == "DateTime":
                ok = value is not None and got[:10] == value[:10]
            else:
                ok = norm(got or "") == norm(text)
            if not ok:
                bad.append("row %d col %d: %s %r for %r/%r" % (r + 1, c + 1, kind, got, value, text))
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


def check_report_xlsx():
    rep = EXPECTED["report"]
    if have_openpyxl():
        try:
            cells = [v for row in openpyxl_rows(path("report.xlsx")) for v in row if v is not None]
        except Exception as e:  # noqa: BLE001 - any reader failure is the finding
            fail("report workbook read by openpyxl", str(e))
            cells = None
        if cells is not None:
            texts = set(str(v) for v in cells if isinstance(v, str))
            numbers = [round(float(v), 2) for v in cells if isinstance(v, (int, float))]
            lost = [n for n in rep["names"] if n not in texts]
            lost += [s for s in rep["sums"] if numbers.count(round(s, 2)) < rep["sums"].count(s)]
            if rep["title"] not in texts:
                lost.append(rep["title"])
            if lost:
                fail("report workbook read by openpyxl", "%d values missing; first: %r" % (len(lost), lost[:5]))
            else:
                passed.append("report workbook read by openpyxl")
    if SOFFICE:
        c = lo_convert("report workbook in LibreOffice", path("report.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76,1")
        if c:
            text = open(c, encoding="utf-8", errors="replace").read()
            lost = [n for n in rep["names"] if n not in text]
            if lost:
                fail("report workbook in LibreOffice", "%d names missing; first: %r" % (len(lost), lost[:3]))
            else:
                passed.append("report workbook in LibreOffice")


def check_report_pdf():
    rep = EXPECTED["report"]
    if not shutil.which("pdftotext"):
        missing.append("poppler-utils (pdftotext)")
        return
    r = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", path("report.pdf"), "-"], capture_output=True)
    text = same_spacing(r.stdout.decode("utf-8", errors="replace"))
    lost = [n for n in rep["names"] if n not in text] + [money(s) for s in rep["sums"] if same_spacing(money(s)) not in text]
    if rep["title"] not in text:
        lost.append(rep["title"])
    if r.returncode != 0 or lost:
        fail("report PDF read by poppler", "exit %d, %d texts missing; first: %r" % (r.returncode, len(lost), lost[:5]))
    else:
        passed.append("report PDF read by poppler")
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


def check_report_html():
    rep = EXPECTED["report"]
    for check, file in (("report HTML", "report.html"), ("XML document's HTML", "report-doc.html")):
        raw = open(path(file), encoding="utf-8", errors="replace").read()
        text, imgs = page_texts(raw)
        lost = [n for n in rep["names"] if n not in text]
        if lost:
            fail(check + " read by Python's HTML parser", "%d names missing; first %r" % (len(lost), lost[:3]))
        for img in imgs:
            if not img.get("width") or not img.get("height"):
                fail(check, "a picture without width and height: %r" % img)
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
                text, _ = page_texts(dom)
                lost = [n for n in rep["names"] if n not in text]
                if lost:
                    fail(check + " in Chromium", "%d names missing; first %r" % (len(lost), lost[:3]))
                else:
                    passed.append(check + " in Chromium")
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
            text = same_spacing(open(t, encoding="utf-8-sig", errors="replace").read())
            lost = [n for n in rep["names"] if n not in text]
            if lost:
                fail("report HTML in LibreOffice Writer", "%d names missing; first %r" % (len(lost), lost[:3]))
            else:
                passed.append("report HTML in LibreOffice Writer")


def check_report_xml():
    rep = EXPECTED["report"]
    try:
        root = ET.parse(path("report.rpx")).getroot()
        texts = set(("".join(i.itertext())).strip() for i in root.iter("Item"))
        lost = [n for n in rep["names"] if n not in texts]
        if lost:
            fail("XML document read by Python's XML reader", "%d names missing; first %r" % (len(lost), lost[:3]))
        else:
            passed.append("XML document read by Python's XML reader")
    except ET.ParseError as e:
        fail("XML document read by Python's XML reader", str(e))
    once, twice = (open(path(f), "rb").read() for f in ("report-resaved.rpx", "report-resaved2.rpx"))
    if once != twice:
        fail("XML document saved twice", "a load and save gave other bytes")
    else:
        passed.append("XML document saved twice")


for step in (check_csv, check_xml_spreadsheet, check_rtf, check_grid_html, check_report_xlsx, check_report_pdf,
             check_report_html, check_report_xml):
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
