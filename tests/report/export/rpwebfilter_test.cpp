#include "platform/testing/scriptedresponder.h"
#include "report/export/rpwebfilter.h"

#include "report/export/rpwebcontrols.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "report/rpdbtexts.h"
#include "report/rpgrimage.h"
#include "report/rphtmllabel.h"
#include "report/rplabels.h"
#include "report/rpprintable.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/tools.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <QRegularExpression>
#include <QUrl>
#include <QStandardPaths>

#include <cerrno>

namespace {

using namespace Qt::StringLiterals;

// The filter's process-wide settings are put back after each test.
struct HtmlSharedSettings {
    bool Scripts = HTMLScriptsEnabled;
    TTextEncoding Encoding = TRpGHTMLDocumentFilter::TextEncoding;
    bool FirstLast = TRpGHTMLDocumentFilter::FirstLastLinks;
    ~HtmlSharedSettings() {
        HTMLScriptsEnabled = Scripts;
        TRpGHTMLDocumentFilter::TextEncoding = Encoding;
        TRpGHTMLDocumentFilter::FirstLastLinks = FirstLast;
        TRpGHTMLDocumentFilter::MultiPage = false;
        TRpGHTMLDocumentFilter::PageLinks = false;
        TRpGHTMLDocumentFilter::Concat = false;
        TRpGHTMLDocumentFilter::PictureDir.clear();
    }
};

String ReadFile(const String& Name) {
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly)) return String();
    return String::fromUtf8(F.readAll());
}

String StreamText(TRpGHTMLDocumentFilter* F) {
    auto* S = static_cast<TMemoryStream*>(F->Stream());
    if (!S) return String();
    return String::fromUtf8(static_cast<const char*>(S->Memory()), qsizetype(S->Size()));
}

// Drives a filter the way the engine does, without a report: Start, an EndPage before the first
// page, then each page's texts.
void Drive(TRpGHTMLDocumentFilter* F, const std::vector<std::vector<String>>& Pages, int PaperHeight = 2970) {
    TFont Font;
    Font.SetName(u"Arial"_s);
    Font.SetSize(10);
    F->Start(2100, PaperHeight, &Font);
    F->EndPage();
    for (const auto& Page : Pages) {
        F->NewPage();
        Extended Y = 100;
        for (const String& T : Page) {
            TExportInfoRec R;
            R.Xpos = 254;
            R.Ypos = Y += 100;
            R.Font = &Font;
            R.Text = T;
            R.ControlName = u"Label1"_s;
            F->TextOutRec(R);
        }
        F->EndPage();
    }
    F->Finish();
}

TEST(RpWebFilter, UnitFunctions) {
    EXPECT_EQ(EscapeHTML(u"a&b<c>'d\"£"_s), u"a&amp;b&lt;c&gt;&apos;d&quot;&pound;"_s);
    EXPECT_EQ(HTMLColor(TColor(0x0080FF)), u"#ff8000"_s);
    EXPECT_EQ(HTMLColor(clWindow), u"#ffffff"_s);
    EXPECT_EQ(BaseFileName(u"/tmp/dir.v2/report.page.htm"_s), u"report"_s);
    EXPECT_EQ(BaseFileName(u"report"_s), u"report"_s);
    EXPECT_EQ(EscapeJS(u"a\"b'c\\d\n</script><!--x"_s), u"a\\\"b\\'c\\\\d\\n\\u003C/script>\\u003C!--x"_s);
}

TEST(RpWebFilter, TextsAreEscapedAndPlacedPageBelowPage) {
    HtmlSharedSettings Keep;
    auto F = NewOwned<TRpGHTMLDocumentFilter>();
    Drive(F.get(), {{u"one"_s}, {u"two"_s}, {u"<script>alert('x & y')</script>  end"_s}});
    const String Doc = StreamText(F.get());
    // Page 3 of an A4 document starts two page heights down: round(3.7795275590551181 * 297 * 2).
    EXPECT_TRUE(Doc.contains(u"<a name=\"page3\" ID=\"page3\" class=\"pagemarker\" style=\"position:absolute;left:0px;top:2245px;\"></a>"_s))
        << Doc.toStdString();
    EXPECT_TRUE(Doc.contains(u"\r\n&lt;script&gt;alert('x&nbsp;&amp;&nbsp;y')&lt;/script&gt;&nbsp;&nbsp;end\r\n"_s)) << Doc.toStdString();
    EXPECT_FALSE(Doc.contains(u"<script>alert"_s));
    // The element: the control's name, its position (page 3's offset added) and the font; black
    // text has no colour.
    EXPECT_TRUE(Doc.contains(u"<div ID=\"Label1\" name=\"\" style=\"cursor:default;position:absolute;top:%1px;left:96px;"
                             "font-family:Arial;font-size:10pt;\">"_s.arg(2245 + 76)))
        << Doc.toStdString();
    // Scripts off: no style or script element, no handlers, nothing called when the page loads
    // (a call of formLoaded would be an error in the browser); the hint box is there.
    EXPECT_FALSE(Doc.contains(u"<script"_s));
    EXPECT_FALSE(Doc.contains(u"<style>"_s));
    EXPECT_FALSE(Doc.contains(u"onclick"_s));
    EXPECT_FALSE(Doc.contains(u"formLoaded"_s));
    EXPECT_TRUE(Doc.contains(u"<DIV ID=\"hintbox\""_s));
    EXPECT_TRUE(Doc.contains(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"_s));
    EXPECT_EQ(Doc.count(u"</html>"_s), 1);
    EXPECT_FALSE(F->Active());
}

TEST(RpWebFilter, TheHeadNamesTheEncodingWritten) {
    HtmlSharedSettings Keep;
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"a.htm"_s);
    TRpGHTMLDocumentFilter::TextEncoding = AnsiEncoding;
    {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        Drive(F.get(), {{u"café Цех"_s}});
    }
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray B = File.readAll();
    EXPECT_TRUE(B.contains("charset=windows-1252"));
    EXPECT_TRUE(B.contains("caf\xE9&nbsp;&#1062;&#1077;&#1093;")) << B.toStdString();
}

// The encoding is a setting of the whole process: switched while a document is being written,
// the document keeps the encoding its head names, in one file or in page files.
TEST(RpWebFilter, AnEncodingSwitchedMidwayLeavesTheDocumentAsItsHeadSays) {
    for (const bool Pages : {false, true}) {
        SCOPED_TRACE(Pages ? "page files" : "one file");
        HtmlSharedSettings Keep;
        QTemporaryDir Dir;
        const String Name = Dir.filePath(u"a.htm"_s);
        TRpGHTMLDocumentFilter::TextEncoding = AnsiEncoding;
        {
            auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
            TRpGHTMLDocumentFilter::MultiPage = Pages;
            TFont Font;
            F->Start(2100, 2970, &Font);
            F->EndPage();
            F->NewPage();
            TExportInfoRec R;
            R.Xpos = 254;
            R.Ypos = 200;
            R.Font = &Font;
            R.Text = u"café"_s;
            R.ControlName = u"Label1"_s;
            F->TextOutRec(R);
            TRpGHTMLDocumentFilter::TextEncoding = UTF8Encoding;  // another export's setting, say
            F->EndPage();
            F->Finish();
        }
        QFile File(Pages ? Dir.filePath(u"a1.html"_s) : Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray B = File.readAll();
        EXPECT_TRUE(B.contains("charset=windows-1252")) << B.toStdString();
        EXPECT_TRUE(B.contains("caf\xE9")) << B.toStdString();
    }
}

// The page layout is shared by every filter too (a new filter resets it): switched while a
// document is being written, the document keeps the layout it started with and loses no page.
TEST(RpWebFilter, TheLayoutSwitchedMidwayLeavesTheDocumentWhole) {
    for (const bool Pages : {false, true}) {
        SCOPED_TRACE(Pages ? "page files" : "one file");
        HtmlSharedSettings Keep;
        QTemporaryDir Dir;
        const String Name = Dir.filePath(u"a.htm"_s);
        {
            auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
            TRpGHTMLDocumentFilter::MultiPage = Pages;
            TFont Font;
            F->Start(2100, 2970, &Font);
            F->EndPage();
            for (const String& T : {u"first"_s, u"second"_s}) {
                F->NewPage();
                TExportInfoRec R;
                R.Xpos = 254;
                R.Ypos = 200;
                R.Font = &Font;
                R.Text = T;
                R.ControlName = u"Label1"_s;
                F->TextOutRec(R);
                F->EndPage();
                TRpGHTMLDocumentFilter::MultiPage = !Pages;  // another export's setting, say
            }
            F->Finish();
        }
        if (Pages) {
            EXPECT_FALSE(QFile::exists(Name));
            EXPECT_TRUE(ReadFile(Dir.filePath(u"a1.html"_s)).contains(u"\r\nfirst\r\n"_s));
            EXPECT_TRUE(ReadFile(Dir.filePath(u"a2.html"_s)).contains(u"\r\nsecond\r\n"_s));
        } else {
            const String Doc = ReadFile(Name);
            EXPECT_TRUE(Doc.contains(u"\r\nfirst\r\n"_s) && Doc.contains(u"\r\nsecond\r\n"_s)) << Doc.toStdString();
            EXPECT_TRUE(Doc.startsWith(u"<!DOCTYPE html>"_s));
            EXPECT_FALSE(QFile::exists(Dir.filePath(u"a1.html"_s)));
            EXPECT_FALSE(QFile::exists(Dir.filePath(u"a2.html"_s)));
        }
    }
}

// Another HTML filter made while a document is written (another export's, say) puts the settings
// every filter shares back to their defaults: the document goes on with the page links, their
// font, the picture folder and the page pitch its run started with, so that its later pages keep
// their links and find their pictures.
TEST(RpWebFilter, SettingsResetByAnotherFilterMidwayLeaveTheDocumentAsStarted) {
    for (const bool Pages : {true, false}) {
        SCOPED_TRACE(Pages ? "page files" : "one file");
        HtmlSharedSettings Keep;
        QTemporaryDir Dir;
        ASSERT_TRUE(QDir(Dir.path()).mkdir(u"pics"_s));
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* Logo = New<TRpImage>(Root.get());
        Logo->SetName(u"Logo"_s);
        Logo->SetBounds(0, 0, 60, 30);
        TBitmap Bmp;
        Bmp.SetSize(60, 30);
        Bmp.Canvas()->Brush()->SetColor(clRed);
        Bmp.Canvas()->FillRect(TRect(0, 0, 60, 30));
        Logo->Picture()->Assign(&Bmp);
        const String Name = Dir.filePath(u"shift.htm"_s);
        {
            auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
            TRpGHTMLDocumentFilter::MultiPage = Pages;
            TRpGHTMLDocumentFilter::PageLinks = true;
            TRpGHTMLDocumentFilter::LinkFontName = u"Verdana"_s;
            TRpGHTMLDocumentFilter::PictureDir = u"pics"_s;
            HTMLPixelsPerMM = 2 * 96.0L / 25.4L;
            TFont Font;
            F->Start(2100, 2970, &Font);
            F->EndPage();
            for (const String& T : {u"first"_s, u"second"_s}) {
                F->NewPage();
                TExportInfoRec R;
                R.Xpos = 254;
                R.Ypos = 200;
                R.Font = &Font;
                R.Text = T;
                R.ControlName = u"Label1"_s;
                F->TextOutRec(R);
                F->AcceptGraphic(100, 100, Logo);
                F->EndPage();
                if (T == u"first"_s) NewOwned<TRpGHTMLDocumentFilter>(Dir.filePath(u"other.htm"_s));
            }
            F->Finish();
        }
        HTMLPixelsPerMM = 96.0L / 25.4L;
        // the picture is written once, into the folder, and every page shows it from there
        EXPECT_EQ(QDir(Dir.filePath(u"pics"_s)).entryList(QDir::Files), QStringList{u"shift_Logo.jpg"_s});
        const String Src = u"<img src=\"pics/shift_Logo.jpg\""_s;
        if (Pages) {
            const String First = ReadFile(Dir.filePath(u"shift1.html"_s)), Second = ReadFile(Dir.filePath(u"shift2.html"_s));
            EXPECT_TRUE(First.contains(Src)) << First.toStdString();
            EXPECT_TRUE(Second.contains(Src)) << Second.toStdString();
            EXPECT_TRUE(First.contains(u">Next page</a>"_s)) << First.toStdString();
            EXPECT_TRUE(Second.contains(u">Previous page</a>"_s)) << Second.toStdString();
            EXPECT_TRUE(Second.contains(u"font-family:Verdana;"_s)) << Second.toStdString();
        } else {
            const String Doc = ReadFile(Name);
            EXPECT_EQ(Doc.count(Src), 2) << Doc.toStdString();
            // the second page starts a page height (at the run's pixels per millimetre) lower
            const int Pitch = int(Round(2 * 96.0L / 25.4L * 297));
            EXPECT_TRUE(Doc.contains(u"ID=\"page2\" class=\"pagemarker\" style=\"position:absolute;left:0px;top:%1px;\""_s.arg(Pitch)))
                << Doc.toStdString();
        }
    }
}

TEST(RpWebFilter, ConcatenatedReportsMakeOneDocument) {
    HtmlSharedSettings Keep;
    auto F = NewOwned<TRpGHTMLDocumentFilter>();
    TRpGHTMLDocumentFilter::Concat = true;
    Drive(F.get(), {{u"first"_s}});
    EXPECT_TRUE(F->Active());
    EXPECT_TRUE(StreamText(F.get()).isEmpty());  // nothing written yet
    // The second report gets no second head: the engine starts only an inactive filter.
    F->EndPage();
    F->NewPage();
    TExportInfoRec R;
    R.Text = u"second"_s;
    F->TextOutRec(R);
    F->EndPage();
    F->Finish();
    F->EndConcat();
    const String Doc = StreamText(F.get());
    EXPECT_EQ(Doc.count(u"<html>"_s), 1);
    EXPECT_EQ(Doc.count(u"</html>"_s), 1);
    EXPECT_EQ(Doc.count(u"<DIV ID=\"hintbox\""_s), 1);
    EXPECT_TRUE(Doc.indexOf(u"first"_s) < Doc.indexOf(u"second"_s));
    EXPECT_TRUE(Doc.contains(u"ID=\"page2\""_s));
}

// A filter used again after its document was written writes the next one as a new filter would:
// from page 1, into an emptied stream, and in page files numbered from 1 again.
TEST(RpWebFilter, AFilterUsedAgainStartsItsDocumentAfresh) {
    HtmlSharedSettings Keep;
    auto Used = NewOwned<TRpGHTMLDocumentFilter>();
    Drive(Used.get(), {{u"one"_s}, {u"two"_s}, {u"three"_s}});
    Drive(Used.get(), {{u"again"_s}});
    auto Fresh = NewOwned<TRpGHTMLDocumentFilter>();
    Drive(Fresh.get(), {{u"again"_s}});
    const String Doc = StreamText(Used.get());
    EXPECT_EQ(Doc, StreamText(Fresh.get()));
    EXPECT_TRUE(Doc.contains(u"ID=\"page1\" class=\"pagemarker\" style=\"position:absolute;left:0px;top:0px;\""_s)) << Doc.toStdString();
    EXPECT_FALSE(Doc.contains(u"three"_s));
    EXPECT_FALSE(Used->Active());
    // Finished again, or its concatenation ended after it finished, the document stays as it was.
    Used->Finish();
    Used->EndConcat();
    EXPECT_EQ(StreamText(Used.get()), Doc);

    QTemporaryDir Dir;
    auto Pages = NewOwned<TRpGHTMLDocumentFilter>(Dir.filePath(u"shift.htm"_s));
    Drive(Pages.get(), {{u"single"_s}, {u"file"_s}});
    TRpGHTMLDocumentFilter::MultiPage = true;
    TRpGHTMLDocumentFilter::PageLinks = true;
    Drive(Pages.get(), {{u"one"_s}, {u"two"_s}, {u"three"_s}});
    Drive(Pages.get(), {{u"again"_s}, {u"more"_s}});
    const String Page = ReadFile(Dir.filePath(u"shift1.html"_s));
    EXPECT_TRUE(Page.contains(u"again"_s) && !Page.contains(u"Previous page"_s)) << Page.toStdString();
    EXPECT_TRUE(Page.contains(u"<title>shift1.html</title>"_s)) << Page.toStdString();
    // Each page file starts at its top, also after a single-file document of the same filter.
    const String Second = ReadFile(Dir.filePath(u"shift2.html"_s));
    EXPECT_TRUE(Second.contains(u"more"_s)) << Second.toStdString();
    EXPECT_TRUE(Second.contains(u"style=\"cursor:default;position:absolute;top:76px;"_s)) << Second.toStdString();
}

// A disk that fills while the page files are written: the files of the pages written before the
// failing one keep their old contents too, and no temporary file is left behind.
TEST(RpWebFilter, PageFilesAreAllReplacedOrNone) {
    HtmlSharedSettings Keep;
    QTemporaryDir Dir;
    auto Files = [&] { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); };
    const std::vector<std::vector<String>> Pages{{u"one"_s}, {u"two"_s}, {String(20000, u'ж')}};
    auto Export = [&] {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Dir.filePath(u"shift.htm"_s));
        TRpGHTMLDocumentFilter::MultiPage = true;  // after the filter's creation, which resets it
        TRpGHTMLDocumentFilter::PageLinks = true;
        Drive(F.get(), Pages);
    };
    Export();
    ASSERT_EQ(Files(), (QStringList{u"shift1.html"_s, u"shift2.html"_s, u"shift3.html"_s}));
    const Int64 Small = std::max(QFileInfo(Dir.filePath(u"shift1.html"_s)).size(), QFileInfo(Dir.filePath(u"shift2.html"_s)).size());
    ASSERT_LT(Small, QFileInfo(Dir.filePath(u"shift3.html"_s)).size());
    for (const QString& F : Files()) {
        QFile Old(Dir.filePath(F));
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Old.write("old " + F.toUtf8());
    }
    struct TClear {
        ~TClear() { ClearSafeFileFault(); }
    } Clear;
    TSafeFileFault Full;
    Full.FailAfter = Small;  // the first two pages fit, the third does not
    Full.Error = ENOSPC;
    SetSafeFileFault(Full);
    EXPECT_THROW(Export(), Exception);
    EXPECT_EQ(Files(), (QStringList{u"shift1.html"_s, u"shift2.html"_s, u"shift3.html"_s}));
    for (const QString& F : Files()) EXPECT_EQ(ReadFile(Dir.filePath(F)).toStdString(), "old " + F.toStdString());
}

TEST(RpWebFilter, PageFilesLinkOnlyToPagesThatExist) {
    HtmlSharedSettings Keep;
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"rep.htm"_s);
    struct Case {
        int Pages;
        bool FirstLast;
        std::vector<QStringList> Links;  // per page
    } Cases[] = {
        {3, false, {{u"Next page"_s}, {u"Previous page"_s, u"Next page"_s}, {u"Previous page"_s}}},
        {2, true, {{u"Next page"_s, u"Last page"_s}, {u"First page"_s, u"Previous page"_s}}},
        {1, true, {{u"First page"_s, u"Last page"_s}}},
    };
    for (const Case& C : Cases) {
        TRpGHTMLDocumentFilter::FirstLastLinks = C.FirstLast;
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        TRpGHTMLDocumentFilter::MultiPage = true;
        TRpGHTMLDocumentFilter::PageLinks = true;
        std::vector<std::vector<String>> Pages;
        for (int i = 1; i <= C.Pages; ++i) Pages.push_back({u"Page %1"_s.arg(i)});
        Drive(F.get(), Pages);
        for (int i = 1; i <= C.Pages; ++i) {
            const String Page = ReadFile(Dir.filePath(u"rep%1.html"_s).arg(i));
            ASSERT_FALSE(Page.isEmpty()) << C.Pages << " " << i;
            EXPECT_TRUE(Page.contains(u"Page&nbsp;%1"_s.arg(i)));
            EXPECT_EQ(Page.count(u"</html>"_s), 1);
            QStringList Found;
            static const QRegularExpression Href(u"<a href=\"(rep(\\d+)\\.html)\">([^<]+)</a>"_s);
            for (auto M = Href.globalMatch(Page); M.hasNext();) {
                const auto Match = M.next();
                Found << Match.captured(3);
                const int Target = Match.captured(2).toInt();
                EXPECT_TRUE(Target >= 1 && Target <= C.Pages) << Match.captured(1).toStdString();
            }
            EXPECT_EQ(Found, C.Links[std::size_t(i - 1)]) << C.Pages << " " << i;
        }
        EXPECT_FALSE(QFile::exists(Dir.filePath(u"rep%1.html"_s).arg(C.Pages + 1)));
        for (int i = 1; i <= C.Pages; ++i) QFile::remove(Dir.filePath(u"rep%1.html"_s).arg(i));
    }
}

// Page files take the document's name; one with a '#' or '%' in it still links to pages that the
// browser finds (a '#' read as it stands would begin a fragment and lose the rest of the name).
TEST(RpWebFilter, PageLinksOfANameWithAddressCharactersLeadToThePages) {
    HtmlSharedSettings Keep;
    QTemporaryDir Dir;
    auto F = NewOwned<TRpGHTMLDocumentFilter>(Dir.filePath(u"Цех #3 50%.htm"_s));
    TRpGHTMLDocumentFilter::MultiPage = true;
    TRpGHTMLDocumentFilter::PageLinks = true;
    Drive(F.get(), {{u"one"_s}, {u"two"_s}});
    int Links = 0;
    for (int i = 1; i <= 2; ++i) {
        const String Page = Dir.filePath(u"Цех #3 50%%1.html"_s.arg(i));
        const String Text = ReadFile(Page);
        ASSERT_FALSE(Text.isEmpty()) << i;
        for (auto M = QRegularExpression(u"<a href=\"([^\"]+)\">"_s).globalMatch(Text); M.hasNext(); ++Links) {
            const QUrl Url = QUrl::fromLocalFile(Page).resolved(QUrl(M.next().captured(1)));
            EXPECT_TRUE(Url.fragment().isEmpty()) << Url.toString().toStdString();
            EXPECT_TRUE(QFile::exists(Url.toLocalFile())) << Url.toString().toStdString();
        }
    }
    EXPECT_EQ(Links, 2);
}

// ---- a report exported as a web form, read by PythonProgram's html.parser and node -----------------------

String PythonProgram() { return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s; }

// Reads every page: tags must nest and close, scripts are checked by node, texts are collected.
const char* const PageReader = R"PY(
import json, os, subprocess, sys, tempfile
from html.parser import HTMLParser
VOID = {"area","base","br","col","embed","hr","img","input","link","meta","source","track","wbr"}
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.scripts, self.texts, self.imgs, self.srcs = [], [], [], [], [], []
        self.in_script = False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "img": self.imgs.append(a.get("src"))
        if tag == "script":
            self.in_script = True
            if "src" in a: self.srcs.append(a["src"])
            else: self.scripts.append("")
        if tag not in VOID: self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        if tag == "img": self.imgs.append(dict(attrs).get("src"))
    def handle_endtag(self, tag):
        if tag == "script": self.in_script = False
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("unexpected </%s> with open %s" % (tag, self.stack[-3:]))
        else:
            self.stack.pop()
    def handle_data(self, data):
        if self.in_script:
            if self.scripts: self.scripts[-1] += data
        elif data.strip():
            self.texts.append(data.strip())
out = {"pages": []}
for page in sys.argv[1:]:
    r = Reader()
    r.feed(open(page, encoding="utf-8").read())
    r.close()
    if r.stack: r.errors.append("unclosed %s" % r.stack)
    checks = []
    for s in r.scripts:
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
            f.write(s)
        p = subprocess.run(["node", "--check", f.name], capture_output=True, text=True)
        os.unlink(f.name)
        checks.append(p.stderr if p.returncode else "")
    out["pages"].append({"errors": r.errors, "scripts": len(r.scripts), "node": checks, "texts": r.texts,
                         "imgs": r.imgs, "srcs": r.srcs})
print(json.dumps(out, ensure_ascii=False))
)PY";

QJsonObject ReadPages(const QStringList& Pages) {
    const sdelka::test::TRun R = sdelka::test::RunTool(PythonProgram(), QStringList{u"-c"_s, QString::fromLatin1(PageReader)} + Pages, 120000);
    EXPECT_EQ(R.Code, 0) << R.Err.toStdString();
    return QJsonDocument::fromJson(R.Out).object();
}

bool NodeAvailable() {
    return sdelka::test::RunTool(u"node"_s, {u"--version"_s}, 30000).Code == 0;
}

struct WebReport {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TTestTableDataSet* Data = nullptr;
    TRpBand* Detail = nullptr;

    WebReport() {
        Report = NewReportOnCustomPage(Root.get(), -1);
        Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"FIO"_s, ftString, 40);
        Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
        Data->CreateDataSet();
        Report->SetDataSet(Data);
        TRpBand* Title = Report->CreateBand(rbTitle);
        Title->SetNativeHeight(300);
        Label(Title, u"Выработка <script>alert(1)</script>"_s, 0);
        auto* Img = New<TRpImage>(Root.get());
        Img->SetName(u"Logo"_s);
        Img->SetParent(Title);
        Place(Img, 1000, 0, 400, 200);
        TBitmap Bmp;
        Bmp.SetSize(60, 30);
        Bmp.Canvas()->Brush()->SetColor(clRed);
        Bmp.Canvas()->FillRect(TRect(0, 0, 60, 30));
        Img->Picture()->Assign(&Bmp);
        auto* Line = New<TRpShape>(Root.get());
        Line->SetParent(Title);
        Line->SetShape(rpsHorLine);
        Place(Line, 0, 200, 2000, 10);
        Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(100);
        auto* T = New<TRpDBText>(Root.get());
        T->SetParent(Detail);
        Place(T, 0, 0, 600, 80);
        T->SetDataSet(Data);
        T->SetDataField(u"FIO"_s);
    }
    TRpLabel* Label(TRpCustomBand* B, const String& Text, int Left) {
        auto* L = New<TRpLabel>(Root.get());
        L->SetParent(B);
        Place(L, Left, 0, 900, 80);
        L->SetCaption(Text);
        return L;
    }
    static void Place(TRpPrintable* P, int L, int T, int W, int H) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(L);
        P->Size()->SetTop(T);
        P->Size()->SetWidth(W);
        P->Size()->SetHeight(H);
    }
};

TEST(RpWebFilter, AWebFormReadsBackWithValidScriptsAndPictures) {
    HtmlSharedSettings Keep;
    WebReport R;
    for (int i = 1; i <= 12; ++i) R.Data->AppendRecord({u"Рабочий №%1 & сын"_s.arg(i), Variant()});
    R.Data->First();
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"выработка.htm"_s);
    {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        R.Report->ExportWebForm(F.get());
        EXPECT_TRUE(F->ScriptsOn());
    }
    EXPECT_FALSE(R.Report->g_lob);
    const QJsonObject J = ReadPages({Name});
    ASSERT_EQ(J[u"pages"_s].toArray().size(), 1);
    const QJsonObject Page = J[u"pages"_s].toArray()[0].toObject();
    EXPECT_TRUE(Page[u"errors"_s].toArray().isEmpty()) << QJsonDocument(Page[u"errors"_s].toArray()).toJson().toStdString();
    EXPECT_EQ(Page[u"scripts"_s].toInt(), 1);
    if (NodeAvailable()) {
        for (const auto& N : Page[u"node"_s].toArray()) EXPECT_EQ(N.toString(), String());
    } else {
        ADD_FAILURE() << "node is not installed: the scripts were not checked";
    }
    QStringList Texts;
    for (const auto& T : Page[u"texts"_s].toArray()) Texts << T.toString();
    EXPECT_TRUE(Texts.contains(u"Выработка\u00a0<script>alert(1)</script>"_s)) << Texts.join(u'|').toStdString();
    for (int i = 1; i <= 12; ++i) EXPECT_TRUE(Texts.contains(u"Рабочий\u00a0№%1\u00a0&\u00a0сын"_s.arg(i))) << i;
    // The picture sits beside the page, a JPEG, and the page names it relative to itself.
    const QJsonArray Imgs = Page[u"imgs"_s].toArray();
    ASSERT_FALSE(Imgs.isEmpty());
    for (const auto& I : Imgs) {
        QFile P(Dir.filePath(I.toString()));
        ASSERT_TRUE(P.open(QIODevice::ReadOnly)) << I.toString().toStdString();
        EXPECT_TRUE(P.read(3) == QByteArray("\xFF\xD8\xFF"));
    }
    const String Doc = ReadFile(Name);
    EXPECT_TRUE(Doc.contains(u"class=\"rpcontrol\" onclick=\"elemClick('"_s));
    // Each band printed leaves a hidden placeholder at its place on its page.
    static const QRegularExpression Band(u"<DIV id=\"DetailBand1\" name=\"[^\"]+\" class=\"rpband\" style=\"visibility:hidden;position:absolute;left:\\d+px;top:(\\d+)px;width:\\d+px;height:\\d+px;\"></div>"_s);
    EXPECT_EQ(Doc.count(Band), 12) << Doc.toStdString();
    EXPECT_TRUE(Doc.contains(u"<hr width="_s));
}

// The elements of a band carry that band's name, also on a page the band began: the page header
// printed inside its print does not leave its own name behind.
// Page files of a concatenation: the web form's report is gone by the time the next report's
// pages are written; their heads no longer look at it.
TEST(RpWebFilter, AConcatenationOutlivesTheWebFormsReport) {
    HtmlSharedSettings Keep;
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"rep.htm"_s);
    auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
    TRpGHTMLDocumentFilter::MultiPage = true;
    TRpGHTMLDocumentFilter::Concat = true;
    {
        auto First = std::make_unique<WebReport>();
        for (int i = 1; i <= 3; ++i) First->Data->AppendRecord({u"Первый №%1"_s.arg(i), Variant()});
        First->Data->First();
        First->Report->ExportWebForm(F.get());
    }
    WebReport Second;
    for (int i = 1; i <= 30; ++i) Second.Data->AppendRecord({u"Второй №%1"_s.arg(i), Variant()});
    Second.Data->First();
    Second.Report->ExportToFilter(F.get());
    F->EndConcat();
    String All;
    for (int i = 1; QFile::exists(Dir.filePath(u"rep%1.html"_s.arg(i))); ++i) All += ReadFile(Dir.filePath(u"rep%1.html"_s.arg(i)));
    EXPECT_TRUE(All.contains(u"Первый&nbsp;№3"_s));
    EXPECT_TRUE(All.contains(u"Второй&nbsp;№30"_s));
}

TEST(RpWebFilter, ElementsCarryTheirBandsNameAfterAPageHeader) {
    HtmlSharedSettings Keep;
    QTemporaryDir Pictures;
    WebReport R;
    for (int i = 1; i <= 30; ++i) R.Data->AppendRecord({u"Рабочий %1"_s.arg(i), Variant()});
    R.Data->First();
    TRpBand* Header = R.Report->CreateBand(rbPageHeader);
    Header->SetNativeHeight(100);
    R.Label(Header, u"Шапка"_s, 0)->SetName(u"HeaderText"_s);
    auto F = NewOwned<TRpGHTMLDocumentFilter>();
    // the document goes into memory, its pictures into a folder of the test's own (a new filter
    // starts without one)
    TRpGHTMLDocumentFilter::PictureDir = Pictures.path();
    R.Report->ExportToFilter(F.get());
    const String Doc = StreamText(F.get());
    ASSERT_FALSE(R.Report->BandList()->Count() == 0);
    TRpCustomBand* Title = R.Report->Bands()->TitleBand();
    ASSERT_NE(Title, nullptr);
    // each text element and the band its name says
    static const QRegularExpression Element(u"<div (?:ID=\"([^\"]*)\" )?name=\"([^\"]*)\""_s);
    int Details = 0, Headers = 0;
    for (const auto& M : Element.globalMatch(Doc)) {
        const String Id = M.captured(1), Band = M.captured(2);
        if (Id == u"HeaderText"_s) {
            EXPECT_EQ(Band, Header->Name());
            ++Headers;
        } else if (Id.startsWith(u"Label"_s) || Band == Title->Name()) {
            EXPECT_EQ(Band, Title->Name()) << Id.toStdString();
        } else {
            EXPECT_EQ(Band, R.Detail->Name()) << Id.toStdString();
            ++Details;
        }
    }
    EXPECT_GE(Headers, 2);  // the pages' headers
    EXPECT_EQ(Details, 30);
}

TEST(RpWebFilter, ADataBoundPictureFitsInsideItsBox) {
    HtmlSharedSettings Keep;
    WebReport R;
    auto* DB = New<TRpDBImage>(R.Root.get());
    DB->SetName(u"Photo"_s);
    DB->SetParent(R.Detail);
    WebReport::Place(DB, 1000, 0, 400, 400);
    DB->SetDataSet(R.Data);
    DB->SetDataField(u"PIC"_s);
    TBitmap Bmp;
    Bmp.SetSize(100, 50);
    TBytesStream Bytes;
    Bmp.SaveToStream(&Bytes);
    R.Data->AppendRecord({u"A"_s, VarByteArrayOf(QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size())))});
    R.Data->First();
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"pic.htm"_s);
    {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        R.Report->ExportToFilter(F.get());
    }
    const String Doc = ReadFile(Name);
    const int W = DB->Width(), H = DB->Height();
    ASSERT_GT(W, 0);
    EXPECT_TRUE(Doc.contains(u"width:%1px;height:%2px\"><img src=\"pic_Photo1.jpg\" width=\"%1\" height=\"%2\">"_s.arg(W).arg(W / 2)))
        << Doc.toStdString() << " box " << W << "x" << H;
    QStringList Jpegs = QDir(Dir.path()).entryList({u"*Photo*.jpg"_s});
    ASSERT_EQ(Jpegs.size(), 1) << Jpegs.join(u',').toStdString();
    EXPECT_EQ(Jpegs[0], u"pic_"_s + DB->Name() + u"1.jpg"_s);
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(Jpegs[0])));
}

// A layout picture fitted by its proportions (the default fit, not stretched) lies on the page
// where the printed page has it: a square picture in a box twice as wide as high keeps the box's
// width and is as high as wide, from the box's corner; a stretched one still covers its box.
TEST(RpWebFilter, AProportionalLayoutPictureKeepsItsPrintedPlace) {
    HtmlSharedSettings Keep;
    WebReport R;
    TBitmap Bmp;
    Bmp.SetSize(100, 100);
    Bmp.Canvas()->Brush()->SetColor(clRed);
    Bmp.Canvas()->FillRect(TRect(0, 0, 100, 100));
    for (bool Stretch : {false, true}) {
        auto* Gr = New<TRpGrImage>(R.Root.get());
        Gr->SetName(Stretch ? u"Spread"_s : u"Kept"_s);
        Gr->SetParent(R.Detail);
        WebReport::Place(Gr, Stretch ? 1000 : 0, 0, 400, 200);
        Gr->Picture()->Assign(&Bmp);
        Gr->SetStretch(Stretch);
    }
    R.Data->AppendRecord({u"A"_s, Variant()});
    R.Data->First();
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"fit.htm"_s);
    {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        R.Report->ExportToFilter(F.get());
    }
    const String Doc = ReadFile(Name);
    std::map<String, std::array<int, 4>> Placed;
    static const QRegularExpression Div(
        u"ID=\"(Kept|Spread)\"[^>]*left:(\\d+)px;top:(\\d+)px;width:(\\d+)px;height:(\\d+)px\"><img src=\"[^\"]+\" width=\"(\\d+)\" height=\"(\\d+)\">"_s);
    for (auto M = Div.globalMatch(Doc); M.hasNext();) {
        const auto D = M.next();
        Placed[D.captured(1)] = {D.captured(2).toInt(), D.captured(3).toInt(), D.captured(4).toInt(), D.captured(5).toInt()};
        EXPECT_EQ(D.captured(4), D.captured(6));
        EXPECT_EQ(D.captured(5), D.captured(7));
    }
    ASSERT_EQ(Placed.size(), 2u) << Doc.toStdString();
    auto* Kept = static_cast<TRpGrImage*>(R.Root->FindComponent(u"Kept"_s));
    auto* Spread = static_cast<TRpGrImage*>(R.Root->FindComponent(u"Spread"_s));
    const int W = Kept->Width(), H = Kept->Height();
    ASSERT_GT(W, H);
    EXPECT_EQ(Placed[u"Kept"_s][2], W);
    EXPECT_NEAR(Placed[u"Kept"_s][3], W, 1);
    EXPECT_EQ(Placed[u"Kept"_s][1], Placed[u"Spread"_s][1]);
    EXPECT_EQ(Placed[u"Spread"_s][2], Spread->Width());
    EXPECT_EQ(Placed[u"Spread"_s][3], Spread->Height());
}

TEST(RpWebFilter, PicturesAreNamedAfterThePageSizedToTheirBoxAndPutInPlaceOnlyWithIt) {
    HtmlSharedSettings Keep;
    WebReport R;
    for (int i = 1; i <= 40; ++i) R.Data->AppendRecord({u"Рабочий №%1"_s.arg(i), Variant()});
    R.Data->First();
    QTemporaryDir Dir;
    auto Export = [&](const String& Leaf) {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Dir.filePath(Leaf));
        R.Report->ExportToFilter(F.get());
    };
    auto Files = [&] { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); };
    Export(u"a.htm"_s);
    Export(u"b.htm"_s);
    EXPECT_EQ(Files(), (QStringList{u"a.htm"_s, u"a_Logo.jpg"_s, u"b.htm"_s, u"b_Logo.jpg"_s}));
    // the picture is drawn at its box's size (the bitmap is smaller)
    const TRpPrintable* Logo = static_cast<TRpPrintable*>(R.Root->FindComponent(u"Logo"_s));
    ASSERT_NE(Logo, nullptr);
    EXPECT_TRUE(ReadFile(Dir.filePath(u"a.htm"_s))
                    .contains(u"<img src=\"a_Logo.jpg\" width=\"%1\" height=\"%2\">"_s.arg(Logo->Width()).arg(Logo->Height())))
        << ReadFile(Dir.filePath(u"a.htm"_s)).toStdString();

    // a full disk while the page is written (after its picture): the old page and its picture
    // stay as they were, nothing else is left behind, at every retry
    QFile OldPicture(Dir.filePath(u"a_Logo.jpg"_s));
    ASSERT_TRUE(OldPicture.open(QIODevice::WriteOnly | QIODevice::Truncate));
    OldPicture.write("old picture");
    OldPicture.close();
    const String OldPage = ReadFile(Dir.filePath(u"a.htm"_s));
    {
        struct TClear {
            ~TClear() { ClearSafeFileFault(); }
        } Clear;
        // the disk fills after the picture, in the middle of the page
        const Int64 Picture = QFileInfo(Dir.filePath(u"b_Logo.jpg"_s)).size();
        const Int64 Page = QFileInfo(Dir.filePath(u"b.htm"_s)).size();
        ASSERT_LT(Picture, Page);
        TSafeFileFault Full;
        Full.FailAfter = (Picture + Page) / 2;
        Full.Error = ENOSPC;
        SetSafeFileFault(Full);
        for (int Retry = 0; Retry < 2; ++Retry) {
            EXPECT_THROW(Export(u"a.htm"_s), Exception);
            EXPECT_EQ(Files(), (QStringList{u"a.htm"_s, u"a_Logo.jpg"_s, u"b.htm"_s, u"b_Logo.jpg"_s}));
            EXPECT_EQ(ReadFile(Dir.filePath(u"a_Logo.jpg"_s)), u"old picture"_s);
            EXPECT_EQ(ReadFile(Dir.filePath(u"a.htm"_s)), OldPage);
        }
    }
    Export(u"a.htm"_s);
    QFile NewPicture(Dir.filePath(u"a_Logo.jpg"_s));
    ASSERT_TRUE(NewPicture.open(QIODevice::ReadOnly));
    EXPECT_EQ(NewPicture.read(3), QByteArray("\xFF\xD8\xFF")) << "put in place with its page";
}

TEST(RpWebFilter, LinkLabelsRulesAndAddOnShapes) {
    HtmlSharedSettings Keep;
    QTemporaryDir Pictures;
    WebReport R;
    auto* Title = static_cast<TRpBand*>(R.Report->Controls(0));
    auto* Link = New<TRpHTMLLabel>(R.Root.get());
    Link->SetParent(Title);
    Link->SetName(u"Link1"_s);
    WebReport::Place(Link, 0, 100, 900, 80);
    Link->SetCaption(u"Сайт <цеха>"_s);
    Link->SetLinkText(u"http://factory/?a=1&b=2"_s);
    auto* Anchor = New<TRpHTMLLabel>(R.Root.get());
    Anchor->SetParent(Title);
    Anchor->SetName(u"Anchor1"_s);
    WebReport::Place(Anchor, 1000, 100, 500, 80);
    Anchor->SetCaption(u"x"_s);
    Anchor->SetLinkText(u"top"_s);
    Anchor->SetLinkType(ldNameLabel);
    auto* Rule = New<TRpHRule>(R.Root.get());
    Rule->SetParent(Title);
    WebReport::Place(Rule, 0, 250, 1000, 10);
    // A link label without a name, after the unnamed rule: its placeholder names no control of
    // its own, and the rule is no link label.
    auto* Unnamed = New<TRpHTMLLabel>(R.Root.get());
    Unnamed->SetParent(Title);
    WebReport::Place(Unnamed, 1600, 100, 500, 80);
    Unnamed->SetCaption(u"Без имени"_s);
    Unnamed->SetLinkText(u"http://factory/unnamed"_s);
    // A second one goes with its own caption and link, not with the first one's.
    auto* Unnamed2 = New<TRpHTMLLabel>(R.Root.get());
    Unnamed2->SetParent(Title);
    WebReport::Place(Unnamed2, 2200, 100, 500, 80);
    Unnamed2->SetCaption(u"Второй"_s);
    Unnamed2->SetLinkText(u"http://factory/second"_s);
    R.Data->AppendRecord({u"%!Link1!%"_s, Variant()});  // a data text that only looks like a placeholder
    R.Data->First();
    auto F = NewOwned<TRpGHTMLDocumentFilter>();
    // the document goes into memory, its pictures into a folder of the test's own (a new filter
    // starts without one)
    TRpGHTMLDocumentFilter::PictureDir = Pictures.path();
    R.Report->ExportToFilter(F.get());
    const String Doc = StreamText(F.get());
    EXPECT_TRUE(Doc.contains(u"\r\n<a href=\"http://factory/?a=1&amp;b=2\">Сайт&nbsp;&lt;цеха&gt;</a>\r\n"_s)) << Doc.toStdString();
    EXPECT_TRUE(Doc.contains(u"\r\n<a name=\"top\"></a>\r\n"_s));
    EXPECT_TRUE(Doc.contains(u"<a href=\"http://factory/unnamed\">Без&nbsp;имени</a>"_s)) << Doc.toStdString();
    EXPECT_TRUE(Doc.contains(u"<a href=\"http://factory/second\">Второй</a>"_s)) << Doc.toStdString();
    EXPECT_EQ(Doc.count(u"http://factory/unnamed"_s), 1) << Doc.toStdString();
    EXPECT_FALSE(Doc.contains(u"%!!%"_s));
    // A rule at its own top; the fixture's shape line is lifted by 8 pixels.
    const int RuleTop = int(Round((250 + 100) * 96 / 254.0));
    static const QRegularExpression Rules(u"<DIV name=\"[^\"]*\" style=\"position:absolute;left:\\d+px;top:(\\d+)px;height:1px;\"><hr "_s);
    QList<int> Tops;
    for (auto M = Rules.globalMatch(Doc); M.hasNext();) Tops << M.next().captured(1).toInt();
    EXPECT_EQ(Tops, (QList<int>{int(Round((200 + 100) * 96 / 254.0)) - 8, RuleTop})) << Doc.toStdString();

    // The add-on shape's horizontal line is not lifted; a circle writes nothing.
    auto* Line = New<TRpPDFShape>(R.Root.get());
    Line->SetShapeType(rpsHorLine);
    Line->SetBounds(0, 0, 200, 10);
    auto* Circle = New<TRpPDFShape>(R.Root.get());
    Circle->SetShapeType(rpsCircle);
    auto G = NewOwned<TRpGHTMLDocumentFilter>();
    TFont Font;
    G->Start(2100, 2970, &Font);
    G->NewPage();
    G->AcceptGraphic(10, 100, Line);
    G->AcceptGraphic(10, 200, Circle);
    G->EndPage();
    G->Finish();
    const String Shapes = StreamText(G.get());
    EXPECT_TRUE(Shapes.contains(u"style=\"position:absolute;left:10px;top:100px;height:1px;\"><hr width=\"200\""_s))
        << Shapes.toStdString();
    EXPECT_FALSE(Shapes.contains(u"top:200px"_s));
}

// Every kind of web control on the first band, with texts that need escaping in scripts.
struct WebForm : WebReport {
    TRpBand* Title = nullptr;
    template <class T>
    T* Add(const char* Name, int Left, int Top, int W = 300, int H = 60) {
        auto* C = New<T>(Root.get());
        C->SetParent(Title);
        C->SetName(QString::fromLatin1(Name));
        Place(C, Left, Top, W, H);
        return C;
    }
    WebForm() {
        Title = static_cast<TRpBand*>(Report->Controls(0));
        Title->SetNativeHeight(2000);
        Add<TRpReportFrame>("Frame1", 0, 400, 1500, 600);
        auto* Frame2 = Add<TRpReportFrame>("Frame2", 0, 1020, 1500, 400);
        Frame2->SetAutoLoad(true);
        Frame2->SetRequestURL(u"list.htm?a=1&b=\"x\""_s);
        Frame2->SetRoundedCorners(true);
        Frame2->SetFrameMode(TRpFrameMode::subForm);
        auto* Status = Add<TRpWebLabel>("Status", 1600, 0);
        Status->SetCaption(u"<b>status</b>"_s);
        auto* Input = Add<TRpWebInput>("Input1", 1600, 100);
        Input->SetInitialValue(u"\"100\""_s);
        int Top = 0;
        const TRpButtonAction Actions[] = {TRpButtonAction::get,  TRpButtonAction::post, TRpButtonAction::inWindow,
                                           TRpButtonAction::first, TRpButtonAction::prev, TRpButtonAction::next,
                                           TRpButtonAction::last, TRpButtonAction::zoom, TRpButtonAction::scripted,
                                           TRpButtonAction::testEcho, TRpButtonAction::null};
        int i = 0;
        for (TRpButtonAction A : Actions) {
            auto* B = Add<TRpWebButton>(QStringLiteral("Btn%1").arg(++i).toLatin1().constData(), 1900, Top += 70);
            B->SetCaption(u"Кнопка %1"_s.arg(i));
            B->SetButtonAction(A);
            B->SetRequestURL(u"report.php?q=\"</script>\""_s);
            B->SetDisplayControl(u"Frame1"_s);
            B->SetWebInputName(u"Input1"_s);
            B->SetWebStatusLabel(u"Status"_s);
            B->SetWebPageLabel(u"Status"_s);
            B->SetWebStatusMessage(u"It's \"quoted\"\nand </script>"_s);
            B->SetHint(u"Подсказка 'a'"_s);
            B->ClickScript()->Add(u"function Btn9Click() { setStatus(\"Status\", \"scripted\"); }"_s);
            B->SetUseHTMLButton(i == 2);
        }
        for (int k = 0; k < 3; ++k) {
            auto* C = Add<TRpWebCheckBox>(QStringLiteral("Check%1").arg(k).toLatin1().constData(), 1600, 200 + 70 * k);
            C->SetCheckBoxStyle(TRpCheckBoxStyle(k));
            C->SetText(u"Слово \"целиком\""_s);
            C->SetCheckedText(u"да"_s);
        }
        for (int k = 0; k <= int(wLocale); ++k) {
            auto* D = Add<TRpWebData>(QStringLiteral("Data%1").arg(k).toLatin1().constData(), 2300, 70 * k);
            D->SetDataType(TRpWebDataType(k));
            D->SetUpdateInterval(k == 0 ? 5 : 0);
        }
        auto* List = Add<TRpWebDropList>("List1", 2700, 0);
        List->Items()->Add(u"Сумма"_s);
        List->Items()->Add(u"Часы & <минуты>"_s);
        auto* Drop = Add<TRpDropDown>("Drop1", 2700, 200);
        Drop->SetDropHeight(100);
        Drop->SetHTMLOpen(u"<b>-</b>"_s);
        Drop->SetHTMLClosed(u"<b>+</b> \"it's\""_s);
        Drop->SetDropDownLoadMethod(lm_fromFile);
        Drop->SetURLDropdownContent(u"more.htm"_s);
        auto* Menu = Add<TRpWebMenu>("Menu1", 3000, 0);
        auto* Sub = Add<TRpWebMenu>("Menu2", 3000, 70);
        Sub->SetMenuMode(subMenu);
        Sub->SetParentMenu(u"Menu1"_s);
        auto* Opt = Add<TRpWebMenuOption>("Opt1", 3000, 140);
        Opt->SetParentMenu(u"Menu1"_s);
        Opt->SetButtonAction(TRpButtonAction::next);
        auto* Opt2 = Add<TRpWebMenuOption>("Opt2", 3000, 210);
        Opt2->SetParentMenu(u"Menu2"_s);
        Opt2->SetButtonAction(TRpButtonAction::testEcho);
        Opt2->SetDisplayControl(u"Frame1"_s);
        Menu->SetCaption(u"Меню"_s);
        auto* Finder = Add<TRpWebFinder>("Finder1", 0, 0);
        Finder->SetSearchButton(u"Btn1"_s);
        Finder->SetNextButton(u"Btn11"_s);
        Finder->SetSearchInput(u"Input1"_s);
        Finder->SetSearchWordCheck(u"Check0"_s);
        Finder->SetSearchLabel(u"Status"_s);
        Finder->SetTargetFrame(u"Frame1"_s);
        Finder->SetNoTextErrorMsg(u"Введите \"текст\""_s);
        auto* Index = Add<TRpWebIndex>("Index1", 0, 0);
        Index->SetIndexButton(u"Btn10"_s);
        Index->SetContentFrame(u"Frame1"_s);
        Index->SetIndexFrame(u"Frame2"_s);
        Index->SetIndexControl(u"FIOText"_s);
        for (const char* Name : {"Extract1", "Extract2"}) {
            auto* E = Add<TRpWebPageExtractor>(Name, 0, 0);
            E->SetContentFrame(u"Frame1"_s);
            E->SetDisplayFrame(u"Frame2"_s);
            E->SetPageInput(u"Input1"_s);
            E->SetPageLabel(u"Status"_s);
        }
        auto* X = Add<TRpWebCrossTab>("XTab1", 0, 0);
        X->SetContentFrame(u"Frame1"_s);
        X->SetDisplayFrame(u"Frame2"_s);
        X->SetRowField(u"FIO"_s);
        X->SetColumnField(u"DATE"_s);
        X->SetDataVariable(u"SUM"_s);
        X->SetXTabTitle(u"Итоги \"месяца\""_s);
        X->SetDoRowTotals(true);
        X->SetDoColumnTotals(true);
        auto* Tabs = Add<TRpWebTabs>("Tabs1", 0, 0);
        Tabs->SetTabButtons(u"Btn4, Btn5"_s);
        Add<TRpWebCanvas>("Canvas1", 3300, 0);
        auto* Select = Add<TRpWebPageSelect>("Select1", 0, 0);
        Select->SetPageButton(u"Btn6"_s);
        Select->SetPageInput(u"Input1"_s);
        Select->SetWebPageLabel(u"Status"_s);
        struct {
            const char* Name;
            TRpWebSplitterAction Action;
            TSplitterDirection Dir;
        } Splitters[] = {{"Split1", marker, UpDown}, {"Split2", click, UpDown}, {"Split3", click, LeftRight},
                         {"Split4", toSplitter, UpDown}, {"Split5", drag, UpDown}, {"Split6", drag, LeftRight}};
        int Left = 0;
        for (const auto& Sp : Splitters) {
            auto* S = Add<TRpWebSplitter>(Sp.Name, Left += 200, 1005, 150, 10);
            S->SetActionMode(Sp.Action);
            S->SetDirection(Sp.Dir);
            S->SetText(u"Свернуть"_s);
            S->SetTextClosed(u"Развернуть \"всё\""_s);
            S->SetWebStatusLabel(u"Status"_s);
            S->SetWebStatusMessage(u"Перетащите"_s);
            S->SetTopSplitterName(u"Split2"_s);
            // A collapsing splitter and a dragging one start closed: only the first has a click.
            if (QLatin1String(Sp.Name) == "Split2" || QLatin1String(Sp.Name) == "Split5") S->SetInitialState(isClosed);
        }
        auto* Image = Add<TRpWebImage>("WebImage1", 3300, 300, 200, 200);
        TBitmap Bmp;
        Bmp.SetSize(20, 20);
        Image->Picture()->Assign(&Bmp);
    }
};

// The web form over one record, exported into a folder; the page's file name.
String ExportOneRecordWebForm(const QTemporaryDir& Dir) {
    WebForm R;
    R.Data->AppendRecord({u"Иванов"_s, Variant()});
    R.Data->First();
    const String Name = Dir.filePath(u"form.htm"_s);
    auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
    R.Report->ExportWebForm(F.get());
    return Name;
}

TEST(RpWebControls, EveryWebControlGivesParsableElementsAndValidScripts) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    QTemporaryDir Dir;
    const String Name = ExportOneRecordWebForm(Dir);
    EXPECT_EQ(Responder.MessageCount(), 0) << (Responder.MessageCount() ? Responder.LastCall().Text.toStdString() : std::string());
    const QJsonObject J = ReadPages({Name});
    const QJsonObject Page = J[u"pages"_s].toArray()[0].toObject();
    EXPECT_TRUE(Page[u"errors"_s].toArray().isEmpty()) << QJsonDocument(Page[u"errors"_s].toArray()).toJson().toStdString();
    ASSERT_TRUE(NodeAvailable()) << "node is not installed: the scripts cannot be checked";
    for (const auto& N : Page[u"node"_s].toArray()) EXPECT_EQ(N.toString(), String());
    EXPECT_TRUE(Page[u"srcs"_s].toArray().contains(u"rphilitor.js"_s));
    const sdelka::test::TRun Node = sdelka::test::RunTool(u"node"_s, {u"--check"_s, Dir.filePath(u"rphilitor.js"_s)});
    EXPECT_EQ(Node.Code, 0) << Node.Err.toStdString();

    const String Doc = ReadFile(Name);
    // One definition of the shared page extractor, the load function calls what the controls need.
    EXPECT_EQ(Doc.count(u"function extractPage("_s), 1);
    EXPECT_EQ(Doc.count(u"function formLoaded(){"_s), 1);
    EXPECT_TRUE(Doc.contains(u"   Split2Click();"_s));
    EXPECT_FALSE(Doc.contains(u"   Split5Click();"_s));
    EXPECT_TRUE(Doc.contains(u"   Frame2LoadContent();"_s));
    EXPECT_TRUE(Doc.contains(u"   Data0setData();"_s));
    EXPECT_TRUE(Doc.contains(u"   Btn4TClick();"_s) || Doc.contains(u"   Btn5TClick();"_s));
    // Texts in script strings and in elements are escaped.
    EXPECT_FALSE(Doc.contains(u"q=\"</script>"_s));
    EXPECT_TRUE(Doc.contains(u"&lt;b&gt;status&lt;/b&gt;"_s));
    EXPECT_TRUE(Doc.contains(u"Часы&nbsp;&amp;&nbsp;&lt;минуты&gt;"_s) || Doc.contains(u"Часы &amp; &lt;минуты&gt;"_s));
    // The menu lists: a sub-menu and an option under Menu1; the option closes its menu.
    EXPECT_TRUE(Doc.contains(u"var Menu1Kids = [\"Menu2\", \"Opt1\"];"_s)) << Doc.toStdString();
    EXPECT_TRUE(Doc.contains(u"Menu1CloseParent();"_s));
}

// A control's text that happens to read like a placeholder of the generated scripts ("@ON@",
// "@CLOSED@") stays the user's text: it is not replaced by script code after it was put in.
TEST(RpWebControls, TextsLikeScriptPlaceholdersStayText) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    QTemporaryDir Dir;
    WebForm R;
    auto* Check = static_cast<TRpWebCheckBox*>(R.Root->FindComponent(u"Check1"_s));
    auto* Drop = static_cast<TRpDropDown*>(R.Root->FindComponent(u"Drop1"_s));
    ASSERT_TRUE(Check && Drop);
    Check->SetText(u"@ON@ и @QN@"_s);
    Drop->SetHTMLOpen(u"@CLOSED@"_s);
    R.Data->AppendRecord({u"Иванов"_s, Variant()});
    R.Data->First();
    const String Name = Dir.filePath(u"form.htm"_s);
    auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
    R.Report->ExportWebForm(F.get());

    const String Doc = ReadFile(Name);
    EXPECT_TRUE(Doc.contains(u"setText(\"Check1\", \"@ON@ и @QN@\")"_s)) << Doc.toStdString();
    EXPECT_TRUE(Doc.contains(u"\"@CLOSED@\""_s)) << Doc.toStdString();
    ASSERT_TRUE(NodeAvailable()) << "node is not installed: the scripts cannot be checked";
    const QJsonObject Page = ReadPages({Name})[u"pages"_s].toArray()[0].toObject();
    for (const auto& N : Page[u"node"_s].toArray()) EXPECT_EQ(N.toString(), String());
}

// A report read from a damaged or foreign file may name, where a control's name belongs, text that
// is no name (the names are taken unchecked while loading). The page's scripts build function
// names from those references: such a reference counts as unset, the rest of the page's scripts
// stay valid and no text of the file runs as code.
TEST(RpWebControls, ReferencesThatAreNoNamesWriteNoScriptOfTheirOwn) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    QTemporaryDir Dir;
    WebForm R;
    auto Loaded = [&](const char* Name, const std::function<void(TComponent*)>& Set) {
        TComponent* C = R.Root->FindComponent(QString::fromLatin1(Name));
        ASSERT_NE(C, nullptr) << Name;
        C->SetLoading(true);
        Set(C);
        C->SetLoading(false);
    };
    Loaded("Finder1", [](TComponent* C) {
        static_cast<TRpWebFinder*>(C)->SetSearchButton(u"Btn1() {} alert(\"finder\"); function x"_s);
        static_cast<TRpWebFinder*>(C)->SetNextButton(u"Btn 11"_s);
    });
    Loaded("Index1", [](TComponent* C) {
        static_cast<TRpWebIndex*>(C)->SetIndexFrame(u"Frame2(e) {} alert(\"index\"); function y"_s);
        static_cast<TRpWebIndex*>(C)->SetIndexButton(u"Btn10 z"_s);
    });
    Loaded("Select1", [](TComponent* C) { static_cast<TRpWebPageSelect*>(C)->SetPageButton(u"Btn6;alert(\"select\")"_s); });
    Loaded("Extract1", [](TComponent* C) { static_cast<TRpWebPageExtractor*>(C)->SetSelectButton(u"Btn7 ("_s); });
    Loaded("XTab1", [](TComponent* C) {
        auto* X = static_cast<TRpWebCrossTab*>(C);
        X->SetXTabButton(u"Btn8-"_s);
        X->SetUseDataVarInput(true);
        X->SetDataFieldInput(u"List1;alert(\"xtab\");List1"_s);
    });
    Loaded("Opt1", [](TComponent* C) { static_cast<TRpWebMenuOption*>(C)->SetParentMenu(u"Menu1();alert(\"option\");Menu1"_s); });
    Loaded("Menu2", [](TComponent* C) { static_cast<TRpWebMenu*>(C)->SetParentMenu(u"Menu1 ("_s); });
    R.Data->AppendRecord({u"Иванов"_s, Variant()});
    R.Data->First();
    const String Name = Dir.filePath(u"form.htm"_s);
    {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        R.Report->ExportWebForm(F.get());
    }
    const String Doc = ReadFile(Name);
    EXPECT_FALSE(Doc.contains(u"alert(\""_s)) << Doc.toStdString();
    // the controls named properly keep their scripts
    EXPECT_TRUE(Doc.contains(u"function Btn10Click()"_s));
    EXPECT_TRUE(Doc.contains(u"function Menu1Click()"_s));
    EXPECT_TRUE(Doc.contains(u"function Opt1Click()"_s));
    // the cross tab and the index said why they wrote nothing
    QStringList Said;
    for (const auto& C : Responder.Calls()) Said << C.Text;
    EXPECT_TRUE(Said.join(u'|').contains(u"XTab1 uses data variable input which is not set"_s)) << Said.join(u'|').toStdString();
    EXPECT_TRUE(Said.join(u'|').contains(u"Index1 is missing frame"_s)) << Said.join(u'|').toStdString();
    ASSERT_TRUE(NodeAvailable()) << "node is not installed: the scripts cannot be checked";
    const QJsonObject Page = ReadPages({Name})[u"pages"_s].toArray()[0].toObject();
    for (const auto& N : Page[u"node"_s].toArray()) EXPECT_EQ(N.toString(), String());
}

// A page in a single-byte code page writes the letters the page lacks as character references,
// which a browser reads in the page's text but not inside the script element: there the letters
// of the controls' texts are written in the script's own escapes, and the script stays valid.
TEST(RpWebControls, ScriptsOfASingleBytePageKeepTheirLetters) {
    for (const TTextEncoding E : {AnsiEncoding, ASCIIEncoding, DefaultEncoding}) {
        SCOPED_TRACE(int(E));
        HtmlSharedSettings Keep;
        TScriptedResponder Responder;
        TResponderScope Scope(&Responder);
        QTemporaryDir Dir;
        TRpGHTMLDocumentFilter::TextEncoding = E;
        QFile File(ExportOneRecordWebForm(Dir));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray B = File.readAll();
        const qsizetype Open = B.indexOf("<script type=\"text/javascript\">\r\n");
        const qsizetype Close = B.indexOf("</script>", Open);
        ASSERT_GE(Open, 0);
        ASSERT_GT(Close, Open);
        const QByteArray Script = B.mid(Open + 33, Close - Open - 33);
        EXPECT_FALSE(Script.contains("&#")) << Script.toStdString();
        // The buttons' hint "Подсказка 'a'"
        EXPECT_TRUE(Script.contains("\"\\u041f\\u043e\\u0434\\u0441\\u043a\\u0430\\u0437\\u043a\\u0430 \\'a\\'\""))
            << Script.toStdString();
        // outside the script the page's text keeps its references: the record's "Иванов"
        EXPECT_TRUE(B.contains("&#1048;&#1074;&#1072;&#1085;&#1086;&#1074;"));
        if (!NodeAvailable()) continue;
        QFile Js(Dir.filePath(u"head.js"_s));
        ASSERT_TRUE(Js.open(QIODevice::WriteOnly));
        Js.write(Script);
        Js.close();
        const sdelka::test::TRun Node = sdelka::test::RunTool(u"node"_s, {u"--check"_s, Js.fileName()});
        EXPECT_EQ(Node.Code, 0) << Node.Err.toStdString();
    }
}

// The controls' scripts run in a browser on the page that uses them: loaded, the page's own load
// function runs, and the buttons' handlers called as a click calls them do their work (an echo in
// the frame, a status text, a menu option that echoes and closes its menu) without an error.
TEST(RpWebControls, TheScriptsRunInABrowserOnThePageThatUsesThem) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    String Chromium;
    for (const char* Name : {"chromium-headless-shell", "chromium"})
        if (const String P = QStandardPaths::findExecutable(QString::fromLatin1(Name)); !P.isEmpty() && Chromium.isEmpty())
            Chromium = P;
    if (Chromium.isEmpty()) GTEST_SKIP() << "chromium-headless-shell is not installed: the scripts were not run";
    QTemporaryDir Dir;
    const String Name = ExportOneRecordWebForm(Dir);
    // The list the drop list asks its server for when the page loads, served beside the page (a
    // page opened from a file may read files beside it, as one from a server reads the server's).
    QFile List(QFileInfo(Name).dir().filePath(u"list.htm"_s));
    ASSERT_TRUE(List.open(QIODevice::WriteOnly));
    List.write("<option>1</option>");
    List.close();
    // The page as written, with a driver that clicks as a user would once the page has loaded.
    QFile Page(Name);
    ASSERT_TRUE(Page.open(QIODevice::Append));
    Page.write(R"JS(
<script>
window.addEventListener("load", function () {
  var out = [];
  function run(name, f) { try { f(); out.push(name + ":ok"); } catch (e) { out.push(name + ":" + e); } }
  run("Btn10Click", function () { Btn10Click(); });
  run("Btn1MouseEnter", function () { Btn1MouseEnter(); });
  run("Btn1MouseLeave", function () { Btn1MouseLeave(); });
  run("Btn4Click", function () { Btn4Click(); });
  run("Opt2Click", function () { Opt2Click(); });
  run("Btn9Click", function () { Btn9Click(); });
  document.body.setAttribute("data-ran", out.join("|"));
});
</script>
)JS");
    Page.close();
    const sdelka::test::TRun Run = sdelka::test::RunTool(
        Chromium, {u"--headless"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--allow-file-access-from-files"_s,
                   u"--enable-logging=stderr"_s, u"--v=0"_s,
                   u"--virtual-time-budget=5000"_s, u"--user-data-dir="_s + Dir.filePath(u"profile"_s), u"--dump-dom"_s,
                   QUrl::fromLocalFile(Name).toString()},
        120000);
    ASSERT_EQ(Run.Code, 0) << Run.Err.toStdString();
    QStringList Console;
    for (const QByteArray& L : Run.Err.split('\n'))
        if (L.contains(":CONSOLE")) Console << String::fromUtf8(L);
    EXPECT_TRUE(Console.isEmpty()) << Console.join(u'\n').toStdString();
    const String Dom = String::fromUtf8(Run.Out);
    const QRegularExpressionMatch Ran = QRegularExpression(u"data-ran=\"([^\"]*)\""_s).match(Dom);
    ASSERT_TRUE(Ran.hasMatch()) << "the driver did not run: " << Run.Err.toStdString();
    EXPECT_EQ(Ran.captured(1),
              u"Btn10Click:ok|Btn1MouseEnter:ok|Btn1MouseLeave:ok|Btn4Click:ok|Opt2Click:ok|Btn9Click:ok"_s);
    EXPECT_TRUE(Dom.contains(u"Btn10 was clicked"_s));
    EXPECT_TRUE(Dom.contains(u"Opt2 was clicked"_s));
    EXPECT_TRUE(QRegularExpression(u"id=\"Status\"[^>]*>[^<]*scripted"_s, QRegularExpression::CaseInsensitiveOption)
                    .match(Dom)
                    .hasMatch())
        << Dom.toStdString();
}

// Runs Driver (a script run once the page has loaded, which leaves its findings in the body's
// "data-ran" attribute) on the exported page Name in a headless browser; its findings.
namespace {
String RunInBrowser(const QTemporaryDir& Dir, const String& Name, const char* Driver) {
    QFile Page(Name);
    if (!Page.open(QIODevice::Append)) return String();
    Page.write("\n<script>\nwindow.addEventListener(\"load\", function () {\n");
    Page.write(Driver);
    Page.write("\n});\n</script>\n");
    Page.close();
    const sdelka::test::TRun Run = sdelka::test::RunTool(
        QStandardPaths::findExecutable(u"chromium-headless-shell"_s),
        {u"--headless"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--allow-file-access-from-files"_s,
         u"--virtual-time-budget=5000"_s, u"--user-data-dir="_s + Dir.filePath(u"profile"_s), u"--dump-dom"_s,
         QUrl::fromLocalFile(Name).toString()},
        120000);
    EXPECT_EQ(Run.Code, 0) << Run.Err.toStdString();
    const QRegularExpressionMatch Ran = QRegularExpression(u"data-ran=\"([^\"]*)\""_s).match(String::fromUtf8(Run.Out));
    EXPECT_TRUE(Ran.hasMatch()) << "the driver did not run: " << Run.Err.toStdString();
    return Ran.captured(1);
}

// A web form whose page a headless browser runs; skipped where no such browser is installed.
class RpWebFormInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"chromium-headless-shell"_s).isEmpty())
            GTEST_SKIP() << "chromium-headless-shell is not installed: the scripts were not run";
    }
    // The form with one record, exported into Dir: its page's name.
    String ExportForm() {
        R.Data->AppendRecord({u"Иванов"_s, Variant()});
        R.Data->First();
        const String Name = Dir.filePath(u"form.htm"_s);
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        R.Report->ExportWebForm(F.get());
        return Name;
    }
    std::string Run(const String& Name, const char* Driver) { return RunInBrowser(Dir, Name, Driver).toStdString(); }

    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope{&Responder};
    QTemporaryDir Dir;
    WebForm R;
};
}  // namespace

// A report lists namesakes (two workers of one name): the index shows the name twice, and the
// second entry leads to the second of them, not again to the first.
TEST_F(RpWebFormInBrowser, TheIndexLeadsEachOfTwoNamesakesToItsOwnPlace) {
    // the index lists into a frame of its own page
    auto* IndexFrame = static_cast<TRpReportFrame*>(R.Root->FindComponent(u"Frame2"_s));
    ASSERT_NE(IndexFrame, nullptr);
    IndexFrame->SetFrameMode(TRpFrameMode::asNormal);
    IndexFrame->SetAutoLoad(false);
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  var cont = document.getElementById("Frame1");
  cont.style.visibility = "visible";  // the page extractors hide it
  var tops = [100, 1000, 2000, 3000];
  var names = ["Петров П.П.", "Иванов И.И.", "Петров П.П.", "Сидоров С.С."];
  var h = "";
  for (var i = 0; i < names.length; i++)
    h += "<div id=\"FIOText\" style=\"position:absolute;left:0px;top:" + tops[i] + "px;height:20px\">" + names[i] + "</div>";
  cont.innerHTML = h + "<div style=\"position:absolute;left:0px;top:4000px;height:2000px\">&nbsp;</div>";
  try {
    Btn10Click();
    var fr = document.getElementById("Frame2");
    var entries = fr.getElementsByTagName("DIV");
    for (var k = 0; k < entries.length; k++) {
      var y = fr.getBoundingClientRect().top + entries[k].offsetTop + entries[k].offsetHeight / 2 - fr.scrollTop;
      Frame2Click({clientY: y});
      out.push(entries[k].textContent.trim() + "=" + cont.scrollTop);
    }
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "Иванов И.И.=975|Петров П.П.=75|Петров П.П.=1975|Сидоров С.С.=2975");
}

// The finder looks for what was typed, a lone "0" too (a quantity, a defect count); only an empty
// search box is told to type a text.
TEST_F(RpWebFormInBrowser, TheFinderSearchesForAZero) {
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  document.getElementById("Frame1").innerHTML = "<div>Количество 10</div><div>Брак 0</div><div>Часы 8</div>";
  var input = document.getElementById("Input1");
  var status = document.getElementById("Status");
  try {
    input.value = "0";
    Btn1Click();
    out.push(status.textContent.trim());
    input.value = "";
    Btn1Click();
    out.push(status.textContent.trim());
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "found 2|Введите &quot;текст&quot;");
}

// With "whole words" checked the finder finds a Russian word standing alone and not inside a
// longer one, as it does a Latin one.
TEST_F(RpWebFormInBrowser, TheFinderMatchesWholeWordsOfAnyAlphabet) {
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  document.getElementById("Frame1").innerHTML =
      "<div>Брак 0</div><div>Браковщик Петров</div><div>(брак) 2</div><div>Box boxes</div>";
  var input = document.getElementById("Input1");
  var status = document.getElementById("Status");
  var check = document.getElementById("Check0");
  check.checked = true;
  check.setAttribute("data-checked", "checked");
  try {
    var words = ["брак", "Петров", "box", "ков"];
    for (var i = 0; i < words.length; i++) {
      input.value = words[i];
      Btn1Click();
      out.push(words[i] + ":" + status.textContent.trim());
    }
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "брак:found 2|Петров:found 1|box:found 1|ков:found 0");
}

// A drop list shows the item chosen, also when the choice is made while its items are folded away:
// the cross tab that reads its variable from the list has the first item chosen as the page loads.
TEST_F(RpWebFormInBrowser, ADropListShowsAnItemChosenWhileItsItemsAreHidden) {
    auto* X = static_cast<TRpWebCrossTab*>(R.Root->FindComponent(u"XTab1"_s));
    ASSERT_NE(X, nullptr);
    X->SetUseDataVarInput(true);
    X->SetDataFieldInput(u"List1"_s);
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  var list = document.getElementById("List1");
  try {
    out.push(list.textContent);
    List1ItemClick(1);
    out.push(list.textContent);
    out.push(document.getElementById("List1i1").style.visibility);
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "Сумма|Часы &amp; &lt;минуты&gt;|hidden");
}

// The cross tab sums the whole part of each value as the report prints it: "1 234,50" (a decimal
// comma, a space between thousands) counts 1234, not 123450.
TEST_F(RpWebFormInBrowser, TheCrossTabSumsNumbersPrintedWithADecimalComma) {
    auto* Display = static_cast<TRpReportFrame*>(R.Root->FindComponent(u"Frame2"_s));
    ASSERT_NE(Display, nullptr);
    Display->SetFrameMode(TRpFrameMode::asNormal);
    Display->SetAutoLoad(false);
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  var cont = document.getElementById("Frame1");
  cont.style.visibility = "visible";  // the page extractors hide it
  var lines = [["Иванов", "март", "1 234,50"], ["Иванов", "март", "10,75"], ["Петров", "март", "-3,9"], ["Петров", "март", "7.2"]];
  var h = "";
  for (var i = 0; i < lines.length; i++)
    h += "<div id=\"FIO\">" + lines[i][0] + "</div><div id=\"DATE\">" + lines[i][1] + "</div><div id=\"SUM\">" + lines[i][2] + "</div>";
  cont.innerHTML = h;
  try {
    xtabRowfield = "FIO";
    xtabColfield = "DATE";
    xtabDatafield = "SUM";
    doXtab("Frame1", "Frame2", "table1", false, false, 0, 0, "");
    var cells = document.getElementById("Frame2").getElementsByTagName("TD");
    for (var c = 0; c < cells.length; c++) out.push(cells[c].textContent);
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "1244|4");
}

// The page extractor keeps the report's frame hidden (it shows a copy of a page elsewhere); the
// index and the cross tab still read the texts of that hidden frame, not empty ones.
TEST_F(RpWebFormInBrowser, TheIndexAndTheCrossTabReadTheFrameThePageExtractorHides) {
    auto* Display = static_cast<TRpReportFrame*>(R.Root->FindComponent(u"Frame2"_s));
    ASSERT_NE(Display, nullptr);
    Display->SetFrameMode(TRpFrameMode::asNormal);
    Display->SetAutoLoad(false);
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  var cont = document.getElementById("Frame1");
  out.push(getComputedStyle(cont).visibility);
  var names = ["Петров П.П.", "Иванов И.И."];
  var h = "";
  for (var i = 0; i < names.length; i++)
    h += "<div id=\"FIOText\" style=\"position:absolute;left:0px;top:" + (100 + 1000 * i) + "px;height:20px\">" + names[i] + "</div>";
  h += "<div id=\"FIO\">Иванов</div><div id=\"DATE\">март</div><div id=\"SUM\">12</div>";
  cont.innerHTML = h;
  try {
    Btn10Click();
    var entries = document.getElementById("Frame2").getElementsByTagName("DIV");
    for (var k = 0; k < entries.length; k++) out.push(entries[k].textContent.trim());
    xtabRowfield = "FIO";
    xtabColfield = "DATE";
    xtabDatafield = "SUM";
    doXtab("Frame1", "Frame2", "table1", false, false, 0, 0, "");
    var cells = document.getElementById("Frame2").getElementsByTagName("TD");
    for (var c = 0; c < cells.length; c++) out.push(cells[c].textContent);
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "hidden|Иванов И.И.|Петров П.П.|12");
}

// A menu option that asks the server for a report is the only control that does: the page's head
// still carries the request functions its click calls.
TEST_F(RpWebFormInBrowser, AMenuOptionAloneAskingForAReportHasItsRequestFunctions) {
    static_cast<TRpWebButton*>(R.Root->FindComponent(u"Btn1"_s))->SetButtonAction(TRpButtonAction::null);
    auto* Frame = static_cast<TRpReportFrame*>(R.Root->FindComponent(u"Frame2"_s));
    Frame->SetAutoLoad(false);
    auto* Option = static_cast<TRpWebMenuOption*>(R.Root->FindComponent(u"Opt1"_s));
    Option->SetButtonAction(TRpButtonAction::get);
    Option->SetRequestURL(u"list.htm"_s);
    Option->SetDisplayControl(u"Frame1"_s);
    const String Name = ExportForm();
    EXPECT_TRUE(ReadFile(Name).contains(u"function initHTTPRequest()"_s));
    QFile List(QFileInfo(Name).dir().filePath(u"list.htm"_s));
    ASSERT_TRUE(List.open(QIODevice::WriteOnly));
    List.write("<p>report</p>");
    List.close();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  try { Opt1Click(); out.push("ok"); } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "ok");
}

// A finder without a "next" button goes to the next hit when the same text is searched again, but
// not once another report was loaded into the frame: the text is searched in the report shown.
TEST_F(RpWebFormInBrowser, TheFinderSearchesAReportLoadedSinceItsLastSearch) {
    static_cast<TRpWebFinder*>(R.Root->FindComponent(u"Finder1"_s))->SetNextButton(String());
    const String Name = ExportForm();
    const std::string Ran = Run(Name, R"JS(
  var out = [];
  var frame = document.getElementById("Frame1");
  var input = document.getElementById("Input1");
  var status = document.getElementById("Status");
  try {
    frame.innerHTML = "<div>Брак 1</div><div>Брак 2</div>";
    input.value = "Брак";
    Btn1Click();
    out.push(status.textContent.trim());
    Btn1Click();
    out.push(status.textContent.trim());
    frame.innerHTML = "<div>Брак 1</div><div>Брак 2</div><div>Брак 3</div>";
    Btn1Click();
    out.push(status.textContent.trim());
  } catch (e) { out.push(String(e)); }
  document.body.setAttribute("data-ran", out.join("|"));
)JS");
    EXPECT_EQ(Ran, "found 2|hit 2 of 2|found 3");
}

TEST(RpWebControls, PageFilesOfAWebFormEachCarryTheirOwnScripts) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    WebForm R;
    for (int i = 1; i <= 20; ++i) R.Data->AppendRecord({u"Рабочий %1"_s.arg(i), Variant()});
    R.Data->First();
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"form.htm"_s);
    {
        auto F = NewOwned<TRpGHTMLDocumentFilter>(Name);
        TRpGHTMLDocumentFilter::MultiPage = true;
        TRpGHTMLDocumentFilter::PageLinks = true;
        R.Report->ExportWebForm(F.get());
    }
    const QStringList Pages = QDir(Dir.path()).entryList({u"form*.html"_s}, QDir::Files, QDir::Name);
    ASSERT_GT(Pages.size(), 1);
    QStringList Paths;
    for (const String& P : Pages) Paths << Dir.filePath(P);
    const QJsonArray Read = ReadPages(Paths)[u"pages"_s].toArray();
    ASSERT_EQ(Read.size(), Pages.size());
    ASSERT_TRUE(NodeAvailable()) << "node is not installed: the scripts cannot be checked";
    for (int i = 0; i < Read.size(); ++i) {
        const QJsonObject Page = Read[i].toObject();
        EXPECT_TRUE(Page[u"errors"_s].toArray().isEmpty()) << Pages[i].toStdString();
        EXPECT_EQ(Page[u"scripts"_s].toInt(), 1) << Pages[i].toStdString();
        for (const auto& N : Page[u"node"_s].toArray()) EXPECT_EQ(N.toString(), String()) << Pages[i].toStdString();
        const String Doc = ReadFile(Paths[i]);
        EXPECT_EQ(Doc.count(u"function formLoaded(){"_s), 1) << Pages[i].toStdString();
        EXPECT_LE(Doc.count(u"function extractPage("_s), 1) << Pages[i].toStdString();
    }
}

TEST(RpWebControls, AStreamedButtonKeepsItsSettingsAndNamesResolveAfterLoading) {
    HtmlSharedSettings Keep;
    WebReport R;
    auto* Title = static_cast<TRpBand*>(R.Report->Controls(0));
    // A stream names controls it has not read yet: references are taken while loading.
    auto* Option = New<TRpWebMenuOption>(R.Root.get());
    Option->SetParent(Title);
    Option->SetName(u"Opt1"_s);
    Option->SetLoading(true);
    Option->SetParentMenu(u"Menu1"_s);
    Option->SetDisplayControl(u"Frame9"_s);
    Option->SetButtonAction(TRpButtonAction::zoom);
    Option->SetWebStatusMessage(u"Масштаб \"100\""_s);
    Option->SetLoading(false);
    EXPECT_EQ(Option->ParentMenu(), u"Menu1"_s);
    auto* Menu = New<TRpWebMenu>(R.Root.get());
    Menu->SetParent(Title);
    Menu->SetName(u"Menu1"_s);
    Menu->Prepare();
    EXPECT_EQ(Menu->MenuOptions(), u"Opt1,"_s);
    EXPECT_EQ(Menu->SubMenus(), String());

    TOwned<TMemoryStream> M = NewOwned<TMemoryStream>();
    WriteComponentToStream(M.get(), Option);
    TOwned<TRpWebMenuOption> Copy = NewOwned<TRpWebMenuOption>(nullptr);
    M->SetPosition(0);
    ReadComponentFromStream(M.get(), Copy.get());
    EXPECT_EQ(Copy->ParentMenu(), u"Menu1"_s);
    EXPECT_EQ(Copy->DisplayControl(), u"Frame9"_s);
    EXPECT_EQ(Copy->ButtonAction(), TRpButtonAction::zoom);
    EXPECT_EQ(Copy->WebStatusMessage(), u"Масштаб \"100\""_s);
    EXPECT_EQ(Copy->Color(), TColor(0xE0E0E0));
}

TEST(RpWebControls, ReferencesAndColoursAreCheckedAsTheyAreSet) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    WebReport R;
    auto* Title = static_cast<TRpBand*>(R.Report->Controls(0));
    auto Make = [&](auto* C, const char* Name) {
        C->SetParent(Title);
        C->SetName(QString::fromLatin1(Name));
        return C;
    };
    auto* Frame = Make(New<TRpReportFrame>(R.Root.get()), "Frame1");
    auto* Button = Make(New<TRpWebButton>(R.Root.get()), "Btn1");
    auto* Label = Make(New<TRpWebLabel>(R.Root.get()), "Label1");
    EXPECT_EQ(Button->Color(), TColor(0xE0E0E0));
    EXPECT_EQ(Label->RpWebColor(), u"#FFFFFF"_s);
    Button->SetDisplayControl(u"Frame1"_s);
    EXPECT_EQ(Button->DisplayControl(), u"Frame1"_s);
    Button->SetDisplayControl(u"Label1"_s);  // not a frame
    EXPECT_EQ(Button->DisplayControl(), u"Frame1"_s);
    Button->SetDisplayControl(u"  "_s);
    EXPECT_EQ(Button->DisplayControl(), u"  "_s);
    for (const auto& [Text, Ok] : std::vector<std::pair<String, bool>>{{u"#a0b0c0"_s, true}, {u"A0B0C0"_s, false}, {u"#A0B0C"_s, false}, {u"#A0B0CG"_s, false}}) {
        Label->SetRpWebColor(u"#FFFFFF"_s);
        Label->SetRpWebColor(Text);
        EXPECT_EQ(Label->RpWebColor() == Text, Ok) << Text.toStdString();
    }
    Label->SetRpWebColor(u"#a0b0c0"_s);
    EXPECT_EQ(Label->Color(), TColor(0xC0B0A0));
    auto* Tabs = Make(New<TRpWebTabs>(R.Root.get()), "Tabs1");
    Tabs->SetTabButtons(u"Btn1, Label1"_s);
    ASSERT_EQ(Responder.MessageCount(), 1);
    EXPECT_EQ(Responder.LastCall().Text, u"'Label1' is not a TRpWebButton control name"_s);
    EXPECT_EQ(Tabs->TabButtons(), String());
    Tabs->SetTabButtons(u"Btn1"_s);
    EXPECT_EQ(Tabs->TabButtons(), u"Btn1"_s);
    (void)Frame;
}


// The pictures on the design surface: a frame its border at the width asked for, a label its box in the
// border colour, and an image-style check box the bitmap its designer chose (or word that the file
// is missing).
TEST(RpWebControls, DesignTimePicturesShowBordersAndTheCheckBoxsBitmap) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Paint = [](TWinControl* C) {
        TBitmap B;
        B.SetSize(C->Width(), C->Height());
        B.Canvas()->Brush()->SetColor(clWhite);
        B.Canvas()->FillRect(TRect(0, 0, C->Width(), C->Height()));
        C->PaintTo(B.Canvas()->Handle());
        return B.ToImage().convertToFormat(QImage::Format_RGB32);
    };
    auto* Frame = New<TRpReportFrame>(Root.get());
    Frame->SetName(u"Frame1"_s);
    Frame->SetBounds(0, 0, 120, 80);
    Frame->SetBorderColor(clRed);
    Frame->SetBorderWidth(b_medium);
    QImage I = Paint(Frame);
    EXPECT_EQ(I.pixelColor(60, 1), QColor(Qt::red));  // a border three pixels wide
    EXPECT_EQ(I.pixelColor(1, 40), QColor(Qt::red));
    EXPECT_NE(I.pixelColor(60, 6), QColor(Qt::red));

    auto* Label = New<TRpWebLabel>(Root.get());
    Label->SetBounds(0, 0, 120, 40);
    Label->SetColor(clYellow);
    Label->SetBorderStyle(b_solid);
    Label->SetBorderColor(clBlue);
    Label->SetCaption(u"Кнопка"_s);
    I = Paint(Label);
    EXPECT_EQ(I.pixelColor(60, 0), QColor(Qt::blue));
    EXPECT_EQ(I.pixelColor(118, 35), QColor(Qt::yellow));

    QTemporaryDir Dir;
    const String File = Dir.filePath(u"design.bmp"_s);
    {
        TBitmap B;
        B.SetSize(10, 10);
        B.Canvas()->Brush()->SetColor(clLime);
        B.Canvas()->FillRect(TRect(0, 0, 10, 10));
        B.SaveToFile(File);
    }
    auto* Box = New<TRpWebCheckBox>(Root.get());
    Box->SetBounds(0, 0, 60, 30);
    Box->SetCheckBoxStyle(cbImage);
    Box->SetDesignBMPFile(File);
    I = Paint(Box);
    EXPECT_EQ(I.pixelColor(5, 5), QColor(Qt::green));
    Box->SetDesignBMPFile(Dir.filePath(u"missing.bmp"_s));
    I = Paint(Box);
    EXPECT_NE(I.pixelColor(5, 5), QColor(Qt::green));
    int Ink = 0;
    for (int y = 2; y < 20; ++y)
        for (int x = 4; x < 58; ++x) Ink += qGray(I.pixel(x, y)) < 128;
    EXPECT_GT(Ink, 10);  // "Not found ..."
}

}  // namespace

namespace {

// A web control of class T set to the default its class publishes for each of its ordinal
// properties: a stream leaves out what equals the default, so the copy read back must start from
// the same values.
template <class T>
void ExpectDefaultsSurviveAStream(TComponent* Root, TWinControl* Parent, const char* Name) {
    SCOPED_TRACE(Name);
    auto* C = New<T>(Root);
    C->SetParent(Parent);
    C->SetName(QString::fromLatin1(Name));
    std::map<String, Int64> Set;
    for (PPropInfo P : GetPropList(C)) {
        // the tab order belongs to the parent the copy does not have
        if (!P->IsOrdinal() || !P->HasDefault || !P->IsWritable() || !P->IsStored(C) || P->Name == u"TabOrder"_s) continue;
        if (P->GetOrd(C) == P->Default) continue;
        P->SetOrd(C, P->Default);
        Set[P->Name] = P->GetOrd(C);
    }
    TOwned<TMemoryStream> M = NewOwned<TMemoryStream>();
    WriteComponentToStream(M.get(), C);
    TOwned<T> Copy = NewOwned<T>(nullptr);
    M->SetPosition(0);
    ReadComponentFromStream(M.get(), Copy.get());
    for (PPropInfo P : GetPropList(Copy.get()))
        if (auto It = Set.find(P->Name); It != Set.end()) EXPECT_EQ(P->GetOrd(Copy.get()), It->second) << P->Name.toStdString();
}

template <class T>
TOwned<T> StreamedCopy(T* C) {
    TOwned<TMemoryStream> M = NewOwned<TMemoryStream>();
    WriteComponentToStream(M.get(), C);
    TOwned<T> Copy = NewOwned<T>(nullptr);
    M->SetPosition(0);
    ReadComponentFromStream(M.get(), Copy.get());
    return Copy;
}

}  // namespace

// A web control read back from a stream is the one written: a button's text aligned left or at
// the top, a web label with AutoSize, and a colour given to a label's Color or a bar's brush itself
// (the web colour text read after it turned them back).
TEST(RpWebControls, AStreamedWebControlKeepsWhatItWasGiven) {
    HtmlSharedSettings Keep;
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    WebReport R;
    auto* Title = static_cast<TRpBand*>(R.Report->Controls(0));
    auto Make = [&](auto* C, const char* Name) {
        C->SetParent(Title);
        C->SetName(QString::fromLatin1(Name));
        return C;
    };

    auto* Button = Make(New<TRpWebButton>(R.Root.get()), "Btn1");
    Button->SetAlignment(taLeftJustify);
    Button->SetVerticalAlignment(tlTop);
    Button->SetAutoSize(true);
    TOwned<TRpWebButton> B = StreamedCopy(Button);
    EXPECT_EQ(B->Alignment(), taLeftJustify);
    EXPECT_EQ(B->VerticalAlignment(), tlTop);
    EXPECT_TRUE(B->AutoSize());
    EXPECT_EQ(StreamedCopy(Make(New<TRpWebButton>(R.Root.get()), "Btn2"))->Alignment(), taCenter);

    auto* Label = Make(New<TRpWebLabel>(R.Root.get()), "Label1");
    Label->SetColor(TColor(0x123456));
    TOwned<TRpWebLabel> L = StreamedCopy(Label);
    EXPECT_EQ(L->Color(), TColor(0x123456));
    EXPECT_FALSE(L->AutoSize());
    Label->SetRpWebColor(u"#A0B0C0"_s);  // the web colour text still sets the colour
    L = StreamedCopy(Label);
    EXPECT_EQ(L->RpWebColor(), u"#A0B0C0"_s);
    EXPECT_EQ(L->Color(), TColor(RGB(0xA0, 0xB0, 0xC0)));

    auto* Bar = Make(New<TRpWebSplitter>(R.Root.get()), "Split1");
    Bar->Brush()->SetColor(clRed);
    EXPECT_EQ(StreamedCopy(Bar)->Brush()->Color(), clRed);
    Bar->SetRpWebColor(u"#00FF00"_s);
    TOwned<TRpWebSplitter> S = StreamedCopy(Bar);
    EXPECT_EQ(S->RpWebColor(), u"#00FF00"_s);
    EXPECT_EQ(S->Brush()->Color(), TColor(RGB(0, 0xFF, 0)));

    ExpectDefaultsSurviveAStream<TRpWebLabel>(R.Root.get(), Title, "D1");
    ExpectDefaultsSurviveAStream<TRpWebDropList>(R.Root.get(), Title, "D2");
    ExpectDefaultsSurviveAStream<TRpWebData>(R.Root.get(), Title, "D3");
    ExpectDefaultsSurviveAStream<TRpWebButton>(R.Root.get(), Title, "D4");
    ExpectDefaultsSurviveAStream<TRpWebMenu>(R.Root.get(), Title, "D5");
    ExpectDefaultsSurviveAStream<TRpWebMenuOption>(R.Root.get(), Title, "D6");
    ExpectDefaultsSurviveAStream<TRpDropDown>(R.Root.get(), Title, "D7");
    ExpectDefaultsSurviveAStream<TRpReportFrame>(R.Root.get(), Title, "D8");
    ExpectDefaultsSurviveAStream<TRpWebFinder>(R.Root.get(), Title, "D9");
    ExpectDefaultsSurviveAStream<TRpWebIndex>(R.Root.get(), Title, "D10");
    ExpectDefaultsSurviveAStream<TRpWebPageExtractor>(R.Root.get(), Title, "D11");
    ExpectDefaultsSurviveAStream<TRpWebCrossTab>(R.Root.get(), Title, "D12");
    ExpectDefaultsSurviveAStream<TRpWebCheckBox>(R.Root.get(), Title, "D13");
    ExpectDefaultsSurviveAStream<TRpWebPageSelect>(R.Root.get(), Title, "D14");
    ExpectDefaultsSurviveAStream<TRpWebSplitter>(R.Root.get(), Title, "D15");
    ExpectDefaultsSurviveAStream<TRpWebInput>(R.Root.get(), Title, "D16");
    ExpectDefaultsSurviveAStream<TRpWebTabs>(R.Root.get(), Title, "D17");
    ExpectDefaultsSurviveAStream<TRpWebCanvas>(R.Root.get(), Title, "D18");
    ExpectDefaultsSurviveAStream<TRpWebImage>(R.Root.get(), Title, "D19");
}
