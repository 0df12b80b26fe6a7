/*
 * Tests an export filter that turns a report into one XML document, down to the attributes of its
 * items, its encoding and the moment it is saved. Documents are made either by a whole report
 * handing itself over through ExportToFilter, or by direct calls in the order Start, NewPage, item
 * calls, EndPage, Finish. A filter given a file name writes a file, and one given an empty name is
 * read back through its memory stream. The results are checked with xmllint against the document's
 * own DTD, with Python's minidom, with Qt's DOM and with the program's own document reader. The
 * decimal separator and the text encoding are settings of the whole process, so tests that depend
 * on them set them before the filter writes.
 */
#include "report/export/rpxmlfilter.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/export/rpencoders.h"
#include "report/export/rpexportfilters.h"
#include "report/export/rpxdocument.h"
#include "report/rpdbtexts.h"
#include "report/rpgrimage.h"
#include "report/rplabels.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"
#include "report/rptypes.h"

#include "../../support/tools.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <map>

namespace {

using namespace Qt::StringLiterals;

// Runs a program; its exit code and what it wrote.
using sdelka::test::RunTool;
using sdelka::test::TRun;

// What Python's minidom finds in a document: the page numbers, the item types and the texts.
const char* const MinidomScript = R"(
import sys, json
from xml.dom import minidom
doc = minidom.parse(sys.argv[1])
pages = doc.getElementsByTagName('Page')
out = {'numbers': [p.getAttribute('Number') for p in pages], 'types': [], 'texts': [],
       'title': ''.join(n.data for n in doc.getElementsByTagName('Title')[0].childNodes)}
for p in pages:
    for it in p.getElementsByTagName('Item'):
        out['types'].append(it.getAttribute('Type'))
        if it.getAttribute('Type') == 'Text':
            out['texts'].append(''.join(n.data for n in it.childNodes if n.nodeType == n.TEXT_NODE).strip())
sys.stdout.buffer.write(json.dumps(out, ensure_ascii=False).encode('utf-8'))
)";

// Runs the script above with the file as its first argument and parses the JSON it prints. The
// exit code is an EXPECT, so a failed run does not stop the caller: output that is not JSON gives
// an empty object, and the caller's comparisons then fail. The script strips the texts, so white
// space around them is not checked here.
QJsonObject Minidom(const String& File) {
    const TRun R = RunTool(u"python3"_s, {u"-c"_s, String::fromLatin1(MinidomScript), File});
    EXPECT_EQ(R.Code, 0) << R.Err.toStdString();
    return QJsonDocument::fromJson(R.Out).object();
}

// A missing key or a value that is not an array becomes an empty vector, since toArray() then
// gives an empty array. A mistake in the document thus shows up as a failed comparison.
std::vector<String> Strings(const QJsonValue& V) {
    std::vector<String> R;
    for (const QJsonValue& X : V.toArray()) R.push_back(X.toString());
    return R;
}

// The red fill comes first and the blue one paints over its upper left quarter, so opposite
// corners differ. For 40 by 20 the blue covers columns 0 to 19 and rows 0 to 9. A test can then
// tell from a few pixels whether a picture was moved, cut, stretched or lost.
TOwned<TBitmap> Picture(int W, int H) {
    TOwned<TBitmap> B = NewOwned<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(W, H);
    B->Canvas()->Brush()->SetColor(clRed);
    B->Canvas()->FillRect(TRect(0, 0, W, H));
    B->Canvas()->Brush()->SetColor(clBlue);
    B->Canvas()->FillRect(TRect(0, 0, W / 2, H / 2));
    return B;
}

// A report of three pages on a small page (2100 × 1000 tenths of a millimetre, margins 100): a page
// header with a Cyrillic title, a detail band per worker with the name, a filled rectangle, a
// line shape and a rule, and a picture, and a page footer with the page number.
struct XmlReportFixture {
    // The report, the data set and the controls are created with Root and nothing here deletes
    // them one by one. Report and Data are plain pointers into that set and must not be used once
    // the fixture is gone.
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TTestTableDataSet* Data = nullptr;
    // Holds the characters XML must escape (ampersand, angle brackets, double quotes) next to
    // Cyrillic letters, so one string tests both escaping and encoding. It serves as the caption
    // of the page header and as the document's title.
    static inline const String Title = u"Табель учёта «Цех №1» & <итоги> \"сдельно\""_s;

    XmlReportFixture() {
        Report = NewReportOnCustomPage(Root.get());
        Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"NAME"_s, ftString, 40);
        Data->CreateDataSet();
        // Fifteen records are what makes three pages. The page is 1000 high, the margins take 200
        // and the header and footer 100 each, which leaves 600, or six detail bands of 100. The
        // records fall 6, 6 and 3. A change to the count, to a band's height or to the page
        // changes the page numbers and item counts the tests expect.
        for (int i = 1; i <= 15; ++i) Data->AppendRecord({u"Рабочий Пётр №%1"_s.arg(i)});
        Data->First();
        Report->SetDataSet(Data);

        TRpBand* Header = Band(rbPageHeader);
        auto* L = New<TRpLabel>(Root.get());
        L->SetParent(Header);
        Place(L, 0, 0, 1200, 80);
        L->SetCaption(Title);

        TRpBand* Detail = Band(rbDetail);
        auto* T = New<TRpDBText>(Root.get());
        T->SetParent(Detail);
        Place(T, 0, 0, 800, 80);
        T->SetDataSet(Data);
        T->SetDataField(u"NAME"_s);
        auto* S = New<TRpShape>(Root.get());
        S->SetParent(Detail);
        Place(S, 900, 10, 200, 60);
        // TColor keeps blue in the high byte and red in the low one, so 0x00FFCC is red CC, green
        // FF, blue 00. The document must therefore say #CCFF00.
        S->Brush()->SetColor(TColor(0x00FFCC));
        // A shape in the form of a horizontal line is exported as a Graphic item just as the
        // rectangle is, which makes two such items per record.
        auto* Rule = New<TRpShape>(Root.get());
        Rule->SetParent(Detail);
        Place(Rule, 1200, 40, 300, 10);
        Rule->SetShape(rpsHorLine);
        auto* HRule = New<TRpHRule>(Root.get());  // hands itself to the PDF and HTML filters only
        HRule->SetParent(Detail);
        Place(HRule, 1200, 60, 300, 10);
        auto* I = New<TRpImage>(Root.get());
        I->SetParent(Detail);
        Place(I, 1600, 0, 200, 90);
        // The box is not of the picture's proportions, so stretching makes the colours reach its
        // corners. The test on the stored bitmap relies on that.
        I->SetStretch(true);
        TOwned<TBitmap> B = Picture(40, 20);
        I->Picture()->SetGraphic(B.get());

        TRpBand* Footer = Band(rbPageFooter);
        auto* E = New<TRpExpr>(Root.get());
        E->SetParent(Footer);
        Place(E, 0, 0, 1900, 80);
        E->SetAlignment(taRightJustify);
        // The expression is evaluated anew for each page, so the footers show that page numbers
        // reach the document as text and not just as the Number attribute.
        E->SetExpression(u"'Страница '+STR(PAGENUMBER)"_s);
    }
    // Gives the header, detail and footer bands the same height of 100, on which the count of six
    // records per page rests.
    TRpBand* Band(TRpBandType Type) {
        TRpBand* B = Report->CreateBand(Type);
        B->SetNativeHeight(100);
        return B;
    }
    // Native units are tenths of a millimetre: a width of 265 is 26.5 mm, or 100 pixels at 96 to
    // the inch. The unit is set before the four numbers so that they are taken in it. The method
    // is static because tests without this fixture place their controls with it too.
    static void Place(TRpPrintable* P, int L, int T, int W, int H) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(L);
        P->Size()->SetTop(T);
        P->Size()->SetWidth(W);
        P->Size()->SetHeight(H);
    }
    // The title is set before the export because the header is written at its start.
    // ExportToFilter starts and finishes the filter itself, and the filter is destroyed on return,
    // so callers read a file nobody is still writing.
    void Export(const String& File) {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        F->Title = Title;
        Report->ExportToFilter(F.get());
    }
};

TEST(RpXDocumentFilter, AThreePageReportIsAValidDocumentWithItsTextsVerbatim) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    XmlReportFixture R;
    // With a decimal comma in force, a number formatted through the global settings would come out
    // as 30,00 and not 30.00. The check for a comma before two zeros and a quote, further down,
    // looks for just that.
    FormatSettings.DecimalSeparator = u',';
    R.Export(File);

    // With --valid, xmllint checks the document against the DTD it carries in its own DOCTYPE, so
    // a new attribute or element has to be declared there as well as written. The option --noout
    // keeps the tree from being printed.
    const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
    EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();

    const QJsonObject Doc = Minidom(File);
    EXPECT_EQ(Strings(Doc[u"numbers"_s]), (std::vector<String>{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(Doc[u"title"_s].toString(), XmlReportFixture::Title);
    const std::vector<String> Texts = Strings(Doc[u"texts"_s]);
    auto Has = [&Texts](const String& S) { return std::find(Texts.begin(), Texts.end(), S) != Texts.end(); };
    // The page header prints once per page, hence three texts equal to the title. The document's
    // Title element is read separately and is not among them.
    EXPECT_EQ(std::count(Texts.begin(), Texts.end(), XmlReportFixture::Title), 3);
    for (int i = 1; i <= 15; ++i) EXPECT_TRUE(Has(u"Рабочий Пётр №%1"_s.arg(i))) << i;
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Has(u"Страница %1"_s.arg(i))) << i;
    const std::vector<String> Types = Strings(Doc[u"types"_s]);
    EXPECT_EQ(std::count(Types.begin(), Types.end(), u"Graphic"_s), 30);  // a rectangle and a rule per worker
    EXPECT_EQ(std::count(Types.begin(), Types.end(), u"Image"_s), 15);

    // Qt's reader sees the same document; the stored pictures decode back to bitmaps.
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Bytes = F.readAll();
    // Checks raw bytes, since an XML parser would hide the byte order mark and turn the CR LF line
    // ends into plain line feeds.
    EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE(Bytes.contains(",00\"")) << "numbers follow the format settings";
    QDomDocument Dom;
    ASSERT_TRUE(Dom.setContent(Bytes));
    int Graphics = 0, Rules = 0;
    const QDomNodeList Items = Dom.elementsByTagName(u"Item"_s);
    for (int i = 0; i < Items.size(); ++i) {
        const QDomElement E = Items.at(i).toElement();
        if (E.attribute(u"Type"_s) == u"Graphic"_s) {
            ++Graphics;
            // SP is the number of the shape as listed in the document's DTD comment: 0 is a
            // rectangle and 2 a horizontal line. The fixture has no other shapes, so whatever is
            // not 2 has to be 0.
            if (E.attribute(u"SP"_s) == u"2"_s) {  // the horizontal rule
                ++Rules;
                EXPECT_EQ(E.attribute(u"FT"_s), u"Out"_s);
            } else {
                EXPECT_EQ(E.attribute(u"SP"_s), u"0"_s);
                // SF stands for a shape both filled and outlined. The fixture sets only the brush
                // colour, so this also pins down that a new shape has a solid brush and a visible
                // pen.
                EXPECT_EQ(E.attribute(u"FT"_s), u"SF"_s);
                EXPECT_EQ(E.attribute(u"LY"_s), u"2"_s);
                EXPECT_EQ(E.attribute(u"BC"_s), u"#CCFF00"_s);
            }
        }
        if (E.attribute(u"Type"_s) != u"Image"_s) continue;
        EXPECT_EQ(E.attribute(u"Cmp"_s), u"lzw"_s);
        // CID carries the control's name, and the fixture gives its image none.
        EXPECT_EQ(E.attribute(u"CID"_s), String());
        // The picture is stored as hexadecimal digits in the element's text. The line breaks and
        // blanks between them are first folded into single spaces and then removed, and what is
        // left is the compressed bitmap.
        const QByteArray Packed = QByteArray::fromHex(E.text().simplified().remove(u' ').toLatin1());
        TMemoryStream Bmp;
        const QByteArray Plain = LZWDecode(Packed);
        // BM is the signature of a bitmap file. The assertion stops the test here if decompression
        // went wrong, before the bytes reach the bitmap loader.
        ASSERT_TRUE(Plain.startsWith("BM"));
        Bmp.WriteBuffer(Plain.constData(), Integer(Plain.size()));
        // Writing leaves the position at the end of the stream, so it has to go back to the start
        // before the bitmap is loaded.
        Bmp.SetPosition(0);
        TBitmap Back;
        Back.LoadFromStream(&Bmp);
        EXPECT_EQ(String::number(Back.Width()), E.attribute(u"Width"_s));
        EXPECT_EQ(String::number(Back.Height()), E.attribute(u"Height"_s));
        // the picture is stretched over the whole box: blue top-left, red bottom-right
        const QImage Img = Back.ToImage();
        // The samples lie one pixel in from the corners. Had the picture been stored at its own
        // size in a larger box, the far corner would not be red.
        EXPECT_EQ(Img.pixelColor(1, 1), QColor(Qt::blue));
        EXPECT_EQ(Img.pixelColor(Img.width() - 2, Img.height() - 2), QColor(Qt::red));
    }
    EXPECT_EQ(Graphics, 30);
    EXPECT_EQ(Rules, 15);
}

// Drives the filter by hand and returns the document's lines.
std::vector<String> Lines(TRpXDocumentFilter* F) {
    // Works for a filter made with an empty file name, whose stream is a memory stream. For
    // another kind of stream the cast gives null, and the result is an empty list after a failed
    // expectation.
    auto* M = dynamic_cast<TMemoryStream*>(F->Stream());
    EXPECT_NE(M, nullptr);
    if (!M) return {};
    const QByteArray B(static_cast<const char*>(M->Memory()), qsizetype(M->Size()));
    EXPECT_TRUE(B.startsWith("\xEF\xBB\xBF"));
    // The three bytes skipped are the UTF-8 byte order mark, which would otherwise stick to the
    // first line. Only documents written in UTF-8 can be read this way.
    QStringList L = String::fromUtf8(B.mid(3)).split(u"\r\n"_s);
    // Splitting text that ends with a separator leaves an empty last element: two ended lines give
    // three parts. Taking it off makes the list's size equal to the number of lines, and its being
    // empty proves that the last line was ended.
    EXPECT_EQ(L.takeLast(), String());  // every line ends with CR LF
    return std::vector<String>(L.begin(), L.end());
}

TEST(RpXDocumentFilter, HeaderItemsNumbersAndEscapes) {
    FormatSettings.DecimalSeparator = u',';
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    EXPECT_EQ(F->Creator, u"RpXDocumentFilter"_s);
    EXPECT_EQ(F->Orientation, u"Portrait"_s);
    EXPECT_FALSE(F->DocDate.isEmpty());
    F->SetDocumentProperties(u"Автор"_s, u"A & B <c> 'd' \"e\""_s, u"©"_s);
    F->DocDate = u"10.12.2026"_s;
    // A style sheet address of blanks alone counts as none, so the second line of the document
    // names the default style sheet instead.
    F->XLStyleURL = u"   "_s;
    // The adjustment is in millimetres and is added to the left position only. The first text at
    // 250 tenths lands at 25.00 + 5 = 30.00, and the image at 0 lands at 5.00, while their
    // vertical positions stay as given.
    F->LeftMarginAdjust = 5;
    TFont Font;
    Font.SetName(u"Arial"_s);
    Font.SetSize(10);
    Font.SetStyle({fsBold, fsUnderline});
    // Red is the low byte here, so 0x336699 is red 99, green 66, blue 33 and is written as
    // #996633.
    Font.SetColor(TColor(0x336699));
    F->Start(2159, 2794, &Font);  // Letter paper
    F->NewPage();

    TRpRunState Run;
    // The control name becomes the CID attribute of a text. The quote, angle brackets and
    // ampersand in it check that attribute values are escaped as well as element text. The record
    // number goes into DBR.
    Run.CurrentControlName = u"Lbl\"<&>"_s;
    Run.CurrentRecordNumber = 7;
    F->SetRunState(&Run);
    TExportInfoRec R;
    R.Xpos = 250;
    R.Ypos = 125;
    R.Font = &Font;
    R.Text = String();
    // The box of the control is given apart from the position of the text and is not shifted by
    // the margin: controlLeft 200 is written as OX 20.00 although X gets the extra 5. The later
    // TextOut passes no box, and its expected item repeats this one's OX, OY, IW, IH and VA, so
    // the order of the two calls matters.
    R.controlLeft = 200;
    R.controlTop = 100;
    R.ControlWidth = 300;
    R.controlHeight = 45;
    R.VAlignment = tlCenter;
    F->TextOutRec(R);  // an empty text has no middle line

    // A right-aligned text: its left edge is the right edge less the text's width, unshifted.
    TBitmap Scratch;
    Scratch.SetSize(1, 1);
    // The width has to be measured with the same font the filter is given, or the expected left
    // edge would not match. It is computed and not written as a constant because it depends on the
    // fonts installed.
    Scratch.Canvas()->Font()->Assign(&Font);
    const int W = Scratch.Canvas()->TextWidth(u"Итого"_s);
    // Follows the filter's rounding: the right edge of 1000 tenths is first turned into whole
    // pixels, the text's width in pixels is taken off, and the rest is turned back into tenths and
    // then, by 0.1, into millimetres. Rounding in another order could change the last digit
    // written.
    const Extended ExpectedX = Round(Round(1000 * RpDefaultPixelFactor) - W) * 0.1L / RpDefaultPixelFactor;
    // The text has a blank on each side. The width used for aligning is that of the word alone,
    // while the line written to the document keeps both blanks.
    F->TextOut(1000, 300, &Font, clWhite, taRightJustify, u" Итого "_s);

    // A shape one pixel high is half a millimetre high; a picture stored by reference.
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* S = New<TRpShape>(Root.get());
    S->SetName(u"Line1"_s);
    S->SetShape(rpsVertLine);
    S->Brush()->SetStyle(bsClear);
    S->SetBounds(0, 0, 50, 1);
    // Positions of graphics are pixels at 96 to the inch: 96 is 25.4 mm, plus the margin of 5
    // gives X 30.40, and 192 gives Y 50.80. The width of 50 pixels becomes 13.23 mm.
    F->AcceptGraphic(96, 192, S);
    auto* I = New<TRpImage>(Root.get());
    I->SetName(u"Img"_s);
    I->SetBounds(0, 0, 20, 10);
    // The handler is asked for the image's address. With ByRef set, the item names the address in
    // ImageFile and holds no picture data, so its end tag follows at once. The ampersand in the
    // address must come out escaped.
    F->OnImageURLNeeded = [](TObject*, TControl*, String& URL, bool& ByRef) {
        URL = u"pics/a&b.jpg"_s;
        ByRef = true;
    };
    F->AcceptGraphic(0, 0, I);
    F->EndPage();
    F->Finish();
    // Finish does not deactivate the filter. That is what lets a second report add its pages to
    // the same document, as a later test does.
    EXPECT_TRUE(F->Active());

    const std::vector<String> L = Lines(F.get());
    EXPECT_EQ(L[0], u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s);
    EXPECT_EQ(L[1], u"<?xml-stylesheet type=\"text/xsl\" href=\"RpXDStylesheet.xsl\"?>"_s);
    EXPECT_EQ(L[2], u"<!DOCTYPE RpXDocument ["_s);
    EXPECT_EQ(L[34], u"<!-- 0=rect, 1=ellipse, 2=hline,3=vline,4=roundrect,5=rightdiag,6=leftdiag-->"_s);
    EXPECT_EQ(L[51], u"]>"_s);
    // The document from its root element on, line by line. Attribute order, padding such as the
    // blanks in FR, and two decimals with a point are all part of what is compared.
    const std::vector<String> Expected = {
        u"<RpXDocument>"_s,
        u"<Header Pagewidth=\"215.90\" Pageheight=\"279.40\" PaperName=\"A4\" Units=\"mm\">"_s,
        u"   <Title>A &amp; B &lt;c&gt; &apos;d&apos; &quot;e&quot;</Title>"_s,
        u"   <DocType></DocType>"_s,
        u"   <Creator>RpXDocumentFilter</Creator>"_s,
        u"   <Author>Автор</Author>"_s,
        u"   <Date>10.12.2026</Date>"_s,
        u"   <Copyright>©</Copyright>"_s,
        u"   <Orientation>Portrait</Orientation>"_s,
        u"</Header>"_s,
        String(),
        u"<Page Number=\"1\">"_s,
        u"<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"30.00\" Y=\"12.50\" Height=\"10\" Color=\"#996633\" "
        u"FR=\"  0\" FW=\"Bold\" Dec=\"none Underline \" CID=\"Lbl&quot;&lt;&amp;&gt;\" DBR=\"7\" HA=\"L\" VA=\"C\" "
        u"OX=\"20.00\" OY=\"10.00\" IW=\"300.00\" IH=\"45.00\">"_s,
        u"</Item>"_s,
        u"<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\""_s + String::asprintf("%-4.2f", double(ExpectedX)) +
            u"\" Y=\"30.00\" Height=\"10\" Color=\"#996633\" FR=\"  0\" FW=\"Bold\" Dec=\"none Underline \" "
            u"CID=\"Lbl&quot;&lt;&amp;&gt;\" DBR=\"7\" HA=\"R\" VA=\"C\" OX=\"20.00\" OY=\"10.00\" IW=\"300.00\" "
            u"IH=\"45.00\">"_s,
        u" Итого "_s,
        u"</Item>"_s,
        u"<Item Type=\"Graphic\" LY=\"1\" X=\"30.40\" Y=\"50.80\" LW=\"0.26\" SP=\"3\" Width=\"13.23\" "
        u"Height=\"0.50\" Color=\"#000000\" BC=\"#FFFFFF\" FT=\"Out\" CID=\"Line1\" DBR=\"7\">"_s,
        u"</Item>"_s,
        u"<Item Type=\"Image\" X=\"5.00\" Y=\"0.00\" Width=\"20\" Height=\"10\" LY=\"1\" XS=\" 0.265\" "
        u"YS=\" 0.265\" Cmp=\"lzw\" ImageFile=\"pics/a&amp;b.jpg\">"_s,
        u"</Item>"_s,
        u"</Page>"_s,
        u"</RpXDocument>"_s,
    };
    // The sizes must agree before the loop, which indexes both lists. The check also fails if the
    // filter writes an extra line at the end.
    ASSERT_EQ(L.size(), 52 + Expected.size());
    for (size_t i = 0; i < Expected.size(); ++i) EXPECT_EQ(L[52 + i], Expected[i]) << "line " << 52 + i;
}

// Covers both ways to a document without pages: Start and Finish with no NewPage between them, and
// NewDocument, which fills a string list and writes no file. Both must still be valid against the
// DTD.
TEST(RpXDocumentFilter, DocumentsWithoutPagesAndEmptyDocumentsAreValid) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"empty.rpx"_s);
    {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        F->Start(2100, 2970, nullptr);
        // No page was opened, so this call must write nothing. An end tag here without its start
        // tag would make the document malformed.
        F->EndPage();
        F->Finish();
    }
    const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
    EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
    QFile In(File);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QByteArray B = In.readAll();
    EXPECT_FALSE(B.contains("</Page>"));
    EXPECT_TRUE(B.endsWith("</Header>\r\n\r\n</RpXDocument>\r\n"));

    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    // Compare the address of blanks alone in the earlier test, which was replaced by the default:
    // this one has a visible character, so it is used exactly as given, leading blank included.
    F->XLStyleURL = u" style.xsl"_s;
    TOwned<TStringList> Doc = NewOwned<TStringList>();
    // The page size is given in millimetres here, while Start takes tenths. The numbers are padded
    // to six characters, which is why 99.5 becomes 99.50 with a blank before it and 297 needs
    // none.
    F->NewDocument(Doc.get(), 99.5, 297, u"Letter"_s, u"Landscape"_s);
    EXPECT_EQ(Doc->Strings(1), u"<?xml-stylesheet type=\"text/xsl\" href=\" style.xsl\"?>"_s);
    EXPECT_EQ(Doc->Strings(53), u"<Header Pagewidth=\" 99.50\" Pageheight=\"297.00\" PaperName=\"A4\" Units=\"mm\">"_s);
    EXPECT_EQ(Doc->Strings(Doc->Count() - 1), u"</RpXDocument>"_s);
    const String NewFile = Dir.filePath(u"new.rpx"_s);
    Doc->SaveToFile(NewFile);
    const TRun Lint2 = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, NewFile});
    EXPECT_EQ(Lint2.Code, 0) << Lint2.Err.toStdString();
}

// Receives the pages of a single-page run as an XML report document does.
class TPageCollector : public IRpXPageReceiver {
public:
    // Copies the lines out of the list during the call, so the collector keeps nothing that
    // belongs to the caller. Each line gets a line feed after it, the last one too, which the
    // patterns in the test below count on.
    void acceptPage(TStringList* plist) override {
        String S;
        for (int i = 0; i < plist->Count(); ++i) S += plist->Strings(i) + u'\n';
        Pages.push_back(S);
    }
    // A counter and not a flag, so that a second call for the same run would be noticed.
    void FinishReport() override { ++Finished; }
    std::vector<String> Pages;
    int Finished = 0;
};

TEST(RpXDocumentFilter, SinglePageModeHandsOverEachPage) {
    XmlReportFixture R;
    // Declared before the filter and so destroyed after it, because the filter is given a pointer
    // to this object.
    TPageCollector C;
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    // The mode and the receiver are both set before the export begins, since pages are handed over
    // while the report runs.
    F->SetSinglePageMode(true);
    F->SetRpXDocument(&C);
    F->DoImages = false;
    R.Report->ExportToFilter(F.get());
    ASSERT_EQ(C.Pages.size(), 3u);
    EXPECT_EQ(C.Finished, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(C.Pages[size_t(i)].startsWith(u"<Page Number=\"%1\">\n"_s.arg(i + 1)));
        EXPECT_TRUE(C.Pages[size_t(i)].endsWith(u"</Item>\n</Page>\n"_s));
        EXPECT_TRUE(C.Pages[size_t(i)].contains(u"Страница %1"_s.arg(i + 1)));
        // no picture data with DoImages off: the image item's start tag is followed by its end
        EXPECT_TRUE(C.Pages[size_t(i)].contains(QRegularExpression(u"Type=\"Image\"[^\n]*>\n</Item>\n"_s)));
        // Picture data would appear as a line beginning with a long run of hexadecimal digits.
        // Looking for 64 of them in a row keeps short numbers and colours from matching.
        EXPECT_FALSE(C.Pages[size_t(i)].contains(QRegularExpression(u"\n[0-9A-F]{64}"_s)));
    }
    // The pages went to the receiver, and no second copy may pile up in the filter's own stream.
    EXPECT_EQ(F->Stream()->Size(), 0);
}

// Writes the same text in seven encodings and reads each file back three ways: with xmllint, with
// the program's own reader and with Python. The declared name, the actual bytes and the text must
// agree in each of them.
TEST(RpXDocumentFilter, EveryEncodingIsDeclaredAndKeepsTheText) {
    struct Case {
        TTextEncoding Encoding;
        QByteArray Signature;
        const char* Declared;
        const char* Python;  // codec of the whole file, to read the text back
    };
    const Case Cases[] = {
        {UTF8Encoding, "\xEF\xBB\xBF", "UTF-8", "utf-8-sig"},
        {UnicodeEncoding, "\xFF\xFE", "UTF-16", "utf-16"},
        {BigEndianUnicodeEncoding, "\xFE\xFF", "UTF-16", "utf-16"},
        {AnsiEncoding, "", "windows-1252", "cp1252"},
        {DefaultEncoding, "", "windows-1251", "cp1251"},
        {ASCIIEncoding, "", "US-ASCII", "ascii"},
        {UTF7Encoding, "", "UTF-7", "utf-7"},
    };
    // No single-byte encoding in the table holds all of this: windows-1252 has the accented e but
    // no Cyrillic, windows-1251 the reverse, and ASCII neither. What an encoding lacks can survive
    // only as a character reference. The clef lies beyond U+FFFF and takes two UTF-16 units that
    // must stay one character, and the plus sign is the shift character of UTF-7.
    const String Text = u"Привет, café + 𝄞 <&>"_s;
    QTemporaryDir Dir;
    // The encoding belongs to the class and not to one filter, so the value found here is put back
    // after the loop for the tests that follow.
    const TTextEncoding Saved = TRpXDocumentFilter::TextEncoding();
    // One Python run reads every file back: its first line in the file's own encoding, and with
    // minidom (expat reads no UTF-7; xmllint does) the title and the texts.
    QStringList Args{u"-c"_s, u"import sys, json\n"
                              "from xml.dom import minidom\n"
                              "out = []\n"
                              "for name, codec in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                              "    data = open(name, 'rb').read()\n"
                              "    r = {'decl': data.decode(codec).splitlines()[0]}\n"
                              "    if codec != 'utf-7':\n"
                              "        doc = minidom.parseString(data)\n"
                              "        r['title'] = ''.join(n.data for n in doc.getElementsByTagName('Title')[0].childNodes)\n"
                              "        r['texts'] = [''.join(n.data for n in i.childNodes).strip() for i in doc.getElementsByTagName('Item')]\n"
                              "    out.append(r)\n"
                              "sys.stdout.buffer.write(json.dumps(out, ensure_ascii=False).encode('utf-8'))\n"_s};
    for (const Case& K : Cases) {
        // Has to come before the filter starts, as the declaration on the document's first line
        // names the encoding in force.
        TRpXDocumentFilter::SetTextEncoding(K.Encoding);
        const String File = Dir.filePath(u"doc%1.rpx"_s.arg(int(K.Encoding)));
        {
            // The inner block destroys the filter before the file is opened for reading.
            TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
            F->Title = Text;
            TFont Font;
            F->Start(2100, 2970, &Font);
            F->NewPage();
            F->TextOut(100, 100, &Font, clWhite, taLeftJustify, Text);
            F->EndPage();
            F->Finish();
        }
        QFile In(File);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        EXPECT_TRUE(In.readAll().startsWith(K.Signature)) << K.Declared;
        const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
        EXPECT_EQ(Lint.Code, 0) << K.Declared << ": " << Lint.Err.toStdString();
        // File names and codecs alternate, and the script takes them apart again by stepping
        // through its arguments in twos. One run for seven files saves starting Python seven
        // times.
        Args << File << String::fromLatin1(K.Python);
        // this system's own reader takes the file back in its declared encoding
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        D->LoadFromFile(File);
        ASSERT_TRUE(D->DocumentLoaded()) << K.Declared;
        D->MakeTextIndex();
        // The page holds one text item, so the index must have one entry, and that entry must
        // equal the text with its references and escapes resolved.
        ASSERT_EQ(D->TextIndex()->Count(), 1) << K.Declared;
        EXPECT_EQ(D->TextIndex()->Strings(0), Text) << K.Declared;
    }
    TRpXDocumentFilter::SetTextEncoding(Saved);
    const TRun Py = RunTool(u"python3"_s, Args);
    ASSERT_EQ(Py.Code, 0) << Py.Err.toStdString();
    const QJsonArray Back = QJsonDocument::fromJson(Py.Out).array();
    // Makes sure there is one result per case before the loop pairs them by position.
    ASSERT_EQ(Back.size(), qsizetype(std::size(Cases)));
    for (size_t i = 0; i < std::size(Cases); ++i) {
        const Case& K = Cases[i];
        const QJsonObject R = Back[qsizetype(i)].toObject();
        EXPECT_EQ(R[u"decl"_s].toString(), u"<?xml version=\"1.0\" encoding=\"%1\"?>"_s.arg(String::fromLatin1(K.Declared)));
        // The script adds no title or texts for UTF-7, so there is nothing to compare beyond the
        // declaration. The text itself was already checked by the program's own reader above.
        if (K.Encoding == UTF7Encoding) continue;
        EXPECT_EQ(R[u"title"_s].toString(), Text) << K.Declared;
        EXPECT_EQ(Strings(R[u"texts"_s]), std::vector<String>{Text}) << K.Declared;
    }
}

// The encoding is a setting of the whole process: switched while a document is being written,
// the document is saved in the encoding its declaration names, and reads back.
TEST(RpXDocumentFilter, AnEncodingSwitchedMidwayLeavesTheDocumentAsItsDeclarationSays) {
    const TTextEncoding Saved = TRpXDocumentFilter::TextEncoding();
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"doc.rpx"_s);
    TRpXDocumentFilter::SetTextEncoding(AnsiEncoding);
    {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        TFont Font;
        F->Start(2100, 2970, &Font);
        F->NewPage();
        F->TextOut(100, 100, &Font, clWhite, taLeftJustify, u"café"_s);
        TRpXDocumentFilter::SetTextEncoding(UTF8Encoding);  // another export's setting, say
        F->EndPage();
        F->Finish();
    }
    TRpXDocumentFilter::SetTextEncoding(Saved);
    QFile In(File);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QByteArray B = In.readAll();
    EXPECT_TRUE(B.startsWith("<?xml version=\"1.0\" encoding=\"windows-1252\"?>")) << B.left(60).toStdString();
    // In windows-1252 the accented e is the single byte E9, while UTF-8 would make it C3 A9.
    // Finding E9 before the line end shows that the switch did not reach a document already begun.
    EXPECT_TRUE(B.contains("caf\xE9\r\n")) << B.toStdString();
    const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
    EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
}

// Two reports of three pages each go into one filter, first with concatenating asked for and then
// without. In both cases there must be one document with one run of page numbers.
TEST(RpXDocumentFilter, ConcatenatedReportsMakeOneDocument) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"both.rpx"_s);
    XmlReportFixture A, B;
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
    // Set before the first export, so that the end of that report does not close and save the
    // document. The file must not exist until EndConcat writes it.
    F->Concatenating = true;
    A.Report->ExportToFilter(F.get());
    B.Report->ExportToFilter(F.get());
    EXPECT_FALSE(QFile::exists(File));
    F->EndConcat();
    EXPECT_FALSE(F->Concatenating);
    const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
    EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
    QFile In(File);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    QDomDocument Dom;
    ASSERT_TRUE(Dom.setContent(In.readAll()));
    const QDomNodeList Pages = Dom.elementsByTagName(u"Page"_s);
    ASSERT_EQ(Pages.size(), 6);
    // The second report's pages are numbered on from the first's, 4 to 6, and do not start again
    // at 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Pages.at(i).toElement().attribute(u"Number"_s), String::number(i + 1));
    // The second report is given to a filter that already has its header, and must not add
    // another.
    EXPECT_EQ(Dom.elementsByTagName(u"Header"_s).size(), 1);

    // Without concatenating, the filter stays active after the first report: the second one's
    // pages join the document, which the file and the stream each hold once, well formed.
    for (const bool ToFile : {true, false}) {
        SCOPED_TRACE(ToFile ? "file" : "stream");
        const String Name = ToFile ? Dir.filePath(u"after.rpx"_s) : String();
        TOwned<TRpXDocumentFilter> G = NewOwned<TRpXDocumentFilter>(Name);
        A.Report->ExportToFilter(G.get());
        B.Report->ExportToFilter(G.get());
        QByteArray Bytes;
        if (ToFile) {
            QFile Out(Name);
            ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
            Bytes = Out.readAll();
        } else {
            auto* M = static_cast<TMemoryStream*>(G->Stream());
            Bytes = QByteArray(static_cast<const char*>(M->Memory()), qsizetype(M->Size()));
        }
        QDomDocument Doc;
        ASSERT_TRUE(Doc.setContent(Bytes));
        const QDomNodeList Both = Doc.elementsByTagName(u"Page"_s);
        ASSERT_EQ(Both.size(), 6);
        EXPECT_EQ(Both.at(5).toElement().attribute(u"Number"_s), u"6"_s);
        // The first export had already ended the document. The second one's pages must go in
        // before that end, so the closing tag may be found just once.
        EXPECT_EQ(Bytes.count("</RpXDocument>"), 1);
    }
}

// Calls the item methods that the reports in these tests do not reach: a band, vector commands and
// ready-made lines.
TEST(RpXDocumentFilter, BandAndVectorItems) {
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    F->Start(2100, 2970, nullptr);
    F->NewPage();
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* S = New<TRpShape>(Root.get());
    S->SetName(u"Band1"_s);
    S->SetBounds(0, 0, 700, 40);
    TRpRunState Run;
    Run.CurrentRecordNumber = 3;
    F->SetRunState(&Run);
    // Position and extra height are given as numbers, the rest comes from the control's bounds.
    // The height is 40 + 4.5 = 44.5 and is written as the whole number 44.
    F->AcceptBand(S, 12.5, 30, 4.5);
    TOwned<TStringList> Commands = NewOwned<TStringList>();
    // An empty command list still gives an item, with no line between its tags.
    F->AcceptVector(Commands.get());
    Commands->Add(u"M 1 2"_s);
    Commands->Add(u"L 3 4"_s);
    // The commands are joined into one line that starts with a blank, with an exclamation mark
    // between them: M 1 2 and L 3 4 become a single line.
    F->AcceptVector(Commands.get());
    TOwned<TStringList> Extra = NewOwned<TStringList>();
    Extra->Add(u"<Item Type=\"Text\">x</Item>"_s);
    // The empty string leaves no line in the document: the expected text goes straight on to the
    // end of the page.
    Extra->Add(String());
    F->AddToStream(Extra.get());
    // EndPage was not called, so Finish has to close the open page itself before it ends the
    // document.
    F->Finish();
    const std::vector<String> L = Lines(F.get());
    const std::vector<String> Expected = {
        u"<Page Number=\"1\">"_s,
        u"<Item Type=\"Band\" X=\"12.50\" Y=\"30.00\" Width=\"700\" Height=\"44\" LY=\"1\" XS=\" 1.000\" "
        u"YS=\" 1.000\" Cmp=\"none\" CID=\"Band1\" DBR=\"3\"></Item>"_s,
        String(),
        u"<Item Type=\"Vector\">"_s,
        u"</Item>"_s,
        u"<Item Type=\"Vector\">"_s,
        u" M 1 2!L 3 4"_s,
        u"</Item>"_s,
        u"<Item Type=\"Text\">x</Item>"_s,
        u"</Page>"_s,
        u"</RpXDocument>"_s,
    };
    // Only the tail is compared, as the prologue is covered elsewhere. The size is asserted first
    // because stepping back further than the list is long would leave it.
    ASSERT_GE(L.size(), Expected.size());
    EXPECT_EQ(std::vector<String>(L.end() - qsizetype(Expected.size()), L.end()), Expected);
}

// A rounded box is filled and outlined as its brush and pen say, as a plain one is: in the
// document and on the document's page.
TEST(RpXDocumentFilter, ARoundedBoxKeepsItsFillAndItsPen) {
    struct TCase {
        TRpShapeType Shape;
        TBrushStyle Brush;
        TPenStyle Pen;
        const char16_t* FT;
        const char16_t* LY;
    };
    // FT says what is drawn: Fill for the brush alone, Out for the pen alone, SF for both. LY is 2
    // when the shape is filled and 1 when it is only outlined. The plain rectangle in the last
    // case shows that the rounded box follows the same rule.
    const TCase Cases[] = {
        {rpsRoundRect, bsSolid, psClear, u"Fill", u"2"}, {rpsRoundRect, bsSolid, psSolid, u"SF", u"2"},
        {rpsRoundRect, bsClear, psSolid, u"Out", u"1"},  {rpsRectangle, bsSolid, psClear, u"Fill", u"2"},
    };
    for (const TCase& C : Cases) {
        // Packs the case into one number for the failure message: hundreds for the shape, tens for
        // the brush, units for the pen.
        SCOPED_TRACE(int(C.Shape) * 100 + int(C.Brush) * 10 + int(C.Pen));
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
        F->Start(2100, 2970, nullptr);
        F->NewPage();
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* S = New<TRpShape>(Root.get());
        S->SetName(u"Box"_s);
        S->SetShape(C.Shape);
        S->Brush()->SetColor(clLime);
        S->Brush()->SetStyle(C.Brush);
        S->Pen()->SetColor(clRed);
        S->Pen()->SetStyle(C.Pen);
        S->SetBounds(0, 0, 100, 60);
        F->AcceptGraphic(96, 96, S);
        F->EndPage();
        F->Finish();
        const std::vector<String> L = Lines(F.get());
        const auto Item = std::find_if(L.begin(), L.end(), [](const String& S) { return S.startsWith(u"<Item Type=\"Graphic\""_s); });
        ASSERT_NE(Item, L.end());
        EXPECT_TRUE(Item->contains(u" FT=\""_s + String::fromUtf16(C.FT) + u'"')) << Item->toStdString();
        EXPECT_TRUE(Item->startsWith(u"<Item Type=\"Graphic\" LY=\""_s + String::fromUtf16(C.LY) + u'"')) << Item->toStdString();

        // The page: the box is (96, 96)-(196, 156) at 96 pixels an inch.
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        // The reader takes the document straight from the filter's stream, so the drawn page shows
        // what the attributes mean to the program itself and not just how they are spelled.
        D->LoadFromStream(F->Stream());
        ASSERT_TRUE(D->DocumentLoaded());
        TBitmap Page;
        D->RenderPageToBM(&Page, 0);
        const QImage I = Page.ToImage();
        // The samples below reach x = 146 + 2, so the page must be wide enough before single
        // pixels are read. A page of 210 mm is about 794 pixels at 96 to the inch.
        ASSERT_GT(I.width(), 200);
        // COLORREF keeps red in the low byte and QRgb keeps it in the third, so the colour is put
        // together again from its parts. The mask leaves the alpha byte out of the comparison.
        auto Is = [&](int X, int Y, TColor Col) {
            const COLORREF Rgb = ColorToRGB(Col);
            return (I.pixel(X, Y) & 0xFFFFFF) == (qRgb(GetRValue(Rgb), GetGValue(Rgb), GetBValue(Rgb)) & 0xFFFFFF);
        };
        // Accepts the pen's colour anywhere in a square of 5 by 5 pixels, because converting to
        // millimetres and back may move the outline by a pixel.
        auto PenNear = [&](int X, int Y) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (Is(X + dx, Y + dy, clRed)) return true;
            return false;
        };
        // The box's centre is (96 + 50, 96 + 30). The two pen samples are the middles of the top
        // and left edges, where the rounding of the corners does not reach.
        EXPECT_EQ(Is(146, 126, clLime), C.Brush != bsClear);
        EXPECT_EQ(PenNear(146, 96), C.Pen != psClear);
        EXPECT_EQ(PenNear(96, 126), C.Pen != psClear);
    }
}

// A picture that the report centres in its box (not stretched) is stored centred in the box's
// bitmap, and a larger one cut on every side, as the page prints it.
TEST(RpXDocumentFilter, ACentredPictureIsStoredInTheMiddleOfItsBox) {
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    // Without compression the hexadecimal digits are the bitmap file itself, so LZWDecode is not
    // needed when reading back.
    F->CompressImages = false;
    F->Start(2100, 2970, nullptr);
    F->NewPage();
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TOwned<TBitmap> Small = Picture(40, 20), Large = Picture(200, 120);
    for (TBitmap* Pic : {Small.get(), Large.get()}) {
        auto* I = New<TRpImage>(Root.get());
        // Centring in 100 by 60 puts the small picture at ((100 - 40) / 2, (60 - 20) / 2) = (30,
        // 20) and the large one at ((100 - 200) / 2, (60 - 120) / 2) = (-50, -30). The samples at
        // the end of the test come from these two corners.
        I->SetBounds(0, 0, 100, 60);
        I->SetCenter(true);
        I->Picture()->SetGraphic(Pic);
        F->AcceptGraphic(0, 0, I);
    }
    F->EndPage();
    F->Finish();
    auto* M = dynamic_cast<TMemoryStream*>(F->Stream());
    ASSERT_NE(M, nullptr);
    QDomDocument Dom;
    ASSERT_TRUE(Dom.setContent(QByteArray(static_cast<const char*>(M->Memory()), qsizetype(M->Size()))));
    const QDomNodeList Items = Dom.elementsByTagName(u"Item"_s);
    ASSERT_EQ(Items.size(), 2);
    std::vector<QImage> Stored;
    for (int i = 0; i < Items.size(); ++i) {
        const QByteArray Bytes = QByteArray::fromHex(Items.at(i).toElement().text().simplified().remove(u' ').toLatin1());
        TMemoryStream S;
        S.WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
        S.SetPosition(0);
        TBitmap B;
        B.LoadFromStream(&S);
        Stored.push_back(B.ToImage());
    }
    ASSERT_EQ(Stored[0].size(), QSize(100, 60));
    // 40 x 20 at (30, 20): its blue quarter from (30, 20), red to (69, 39), blank around it
    EXPECT_EQ(Stored[0].pixelColor(30, 20), QColor(Qt::blue));
    EXPECT_EQ(Stored[0].pixelColor(69, 39), QColor(Qt::red));
    // One pixel left of the picture's first column: together with the blue pixel at 30 it fixes
    // the left edge exactly.
    EXPECT_NE(Stored[0].pixelColor(29, 20), QColor(Qt::blue));
    EXPECT_NE(Stored[0].pixelColor(5, 5), QColor(Qt::blue));
    // 200 x 120 from (-50, -30): its blue quarter up to (49, 29), red beyond
    EXPECT_EQ(Stored[1].pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(Stored[1].pixelColor(49, 29), QColor(Qt::blue));
    EXPECT_EQ(Stored[1].pixelColor(50, 30), QColor(Qt::red));
}

// A picture from a blob field: fitted into its box (keeping its proportions, from the top-left
// corner) or stored as it is when stretched; the scales say how large a pixel prints.
TEST(RpXDocumentFilter, PicturesFromAFieldAreFittedOrStoredAsTheyAre) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* Report = New<TRpReport>(Root.get());
    auto* Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
    Data->CreateDataSet();
    TOwned<TBitmap> Pic = Picture(40, 20);
    TMemoryStream Bmp;
    Pic->SaveToStream(&Bmp);
    // The field gets the bytes of a complete bitmap file. There is just this one record, so the
    // detail band prints once and each control name occurs once in the document.
    Data->AppendRecord({VarByteArrayOf(QByteArray(static_cast<const char*>(Bmp.Memory()), qsizetype(Bmp.Size())))});
    Data->First();
    Report->SetDataSet(Data);
    TRpBand* Detail = Report->CreateBand(rbDetail);
    Detail->SetNativeHeight(400);
    for (bool Stretch : {false, true}) {
        auto* I = New<TRpDBImage>(Root.get());
        I->SetName(Stretch ? u"Stretched"_s : u"Fitted"_s);
        I->SetParent(Detail);
        XmlReportFixture::Place(I, Stretch ? 300 : 0, 0, 265, 265);  // 100 × 100 screen pixels
        I->SetDataSet(Data);
        I->SetDataField(u"PIC"_s);
        I->SetStretch(Stretch);
    }
    // the add-on pictures: from the layout fitted inside its box and centred, from a field as the
    // plain one; a rule is not a shape of the filter's kind and, handed over, goes as a blank picture
    auto* Gr = New<TRpGrImage>(Root.get());
    Gr->SetName(u"GrFit"_s);
    Gr->SetParent(Detail);
    XmlReportFixture::Place(Gr, 600, 0, 265, 265);
    Gr->Picture()->SetGraphic(Pic.get());
    Gr->SetFitMode(fmInsideProp);
    auto* GrDB = New<TRpGrDBImage>(Root.get());
    GrDB->SetName(u"GrField"_s);
    GrDB->SetParent(Detail);
    XmlReportFixture::Place(GrDB, 900, 0, 265, 265);
    GrDB->SetDataSet(Data);
    GrDB->SetDataField(u"PIC"_s);
    auto* Rule = New<TRpHRule>(Root.get());
    Rule->SetName(u"Rule"_s);
    Rule->SetParent(Detail);
    XmlReportFixture::Place(Rule, 1200, 0, 265, 21);
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    F->CompressImages = false;
    Report->ExportToFilter(F.get());
    auto* M = dynamic_cast<TMemoryStream*>(F->Stream());
    ASSERT_NE(M, nullptr);
    QDomDocument Dom;
    ASSERT_TRUE(Dom.setContent(QByteArray(static_cast<const char*>(M->Memory()), qsizetype(M->Size()))));
    // Keyed by control name, so the checks do not depend on the order in which the controls are
    // exported. Two items of the same name would overwrite each other, and the count below would
    // then be short.
    std::map<String, QDomElement> Images;
    const QDomNodeList Items = Dom.elementsByTagName(u"Item"_s);
    for (int i = 0; i < Items.size(); ++i)
        if (Items.at(i).toElement().attribute(u"Type"_s) == u"Image"_s)
            Images[Items.at(i).toElement().attribute(u"CID"_s)] = Items.at(i).toElement();
    ASSERT_EQ(Images.size(), 4u);  // the rule hands itself to other filters only
    const QDomElement Fit = Images[u"Fitted"_s], Str = Images[u"Stretched"_s];
    ASSERT_EQ(Fit.attribute(u"Width"_s), u"100"_s);
    EXPECT_EQ(Fit.attribute(u"Height"_s), u"100"_s);
    EXPECT_EQ(Fit.attribute(u"Cmp"_s), u"None"_s);
    EXPECT_EQ(Fit.attribute(u"XS"_s), u" 0.265"_s);  // full width: a pixel is 0.265 mm
    EXPECT_EQ(Fit.attribute(u"YS"_s), u" 0.132"_s);  // half the height is used
    EXPECT_EQ(Str.attribute(u"Width"_s), u"40"_s);
    EXPECT_EQ(Str.attribute(u"Height"_s), u"20"_s);
    EXPECT_EQ(Str.attribute(u"XS"_s), u" 0.661"_s);  // 26.46 mm over 40 pixels
    // The box is 100 pixels or 26.46 mm high, spread over the picture's own 20 rows: 26.46 / 20 =
    // 1.323.
    EXPECT_EQ(Str.attribute(u"YS"_s), u" 1.323"_s);
    // the fitted picture fills the upper half of its bitmap, the rest stays white
    const QByteArray Stored = QByteArray::fromHex(Fit.text().simplified().remove(u' ').toLatin1());
    TMemoryStream S;
    S.WriteBuffer(Stored.constData(), Integer(Stored.size()));
    S.SetPosition(0);
    TBitmap Back;
    Back.LoadFromStream(&S);
    const QImage Img = Back.ToImage();
    EXPECT_EQ(Img.pixelColor(2, 2), QColor(Qt::blue));
    // The picture of 40 by 20 is enlarged to 100 by 50. This sample is near the lower right corner
    // of that area, and the next one at row 75 lies below it.
    EXPECT_EQ(Img.pixelColor(97, 47), QColor(Qt::red));
    EXPECT_EQ(Img.pixelColor(50, 75), QColor(Qt::white));

    // Fits this filter's items because its compression is off. The rule's picture further down
    // comes from another filter that compresses, and is decoded separately.
    auto Decode = [](const QDomElement& E) {
        const QByteArray Bytes = QByteArray::fromHex(E.text().simplified().remove(u' ').toLatin1());
        TMemoryStream S;
        S.WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
        S.SetPosition(0);
        TBitmap B;
        B.LoadFromStream(&S);
        return B.ToImage();
    };
    const QDomElement GrFit = Images[u"GrFit"_s];
    EXPECT_EQ(GrFit.attribute(u"Width"_s), u"100"_s);
    EXPECT_EQ(GrFit.attribute(u"Height"_s), u"50"_s);
    // The picture is stored without the blank part of its box, and its position moves instead:
    // (100 - 50) / 2 = 25 pixels, times 0.2646 mm, is 6.61 mm. Both attributes are rounded to two
    // decimals, so their difference may be off by 0.01.
    EXPECT_NEAR(GrFit.attribute(u"Y"_s).toDouble() - Fit.attribute(u"Y"_s).toDouble(), 6.61, 0.015);  // 25 pixels lower
    const QImage GrImg = Decode(GrFit);
    EXPECT_EQ(GrImg.pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(GrImg.pixelColor(97, 47), QColor(Qt::red));
    const QDomElement GrField = Images[u"GrField"_s];
    EXPECT_EQ(GrField.attribute(u"YS"_s), u" 0.132"_s);
    EXPECT_EQ(Decode(GrField).pixelColor(2, 2), QColor(Qt::blue));
    TOwned<TRpXDocumentFilter> RuleFilter = NewOwned<TRpXDocumentFilter>(String());
    RuleFilter->Start(2100, 2970, nullptr);
    RuleFilter->NewPage();
    // Called directly, because in a report run the rule does not give itself to this filter. The
    // filter has to cope with a control that is neither a shape nor an image it knows.
    RuleFilter->AcceptGraphic(0, 0, Rule);
    RuleFilter->Finish();
    auto* RM = dynamic_cast<TMemoryStream*>(RuleFilter->Stream());
    QDomDocument RuleDom;
    ASSERT_TRUE(RuleDom.setContent(QByteArray(static_cast<const char*>(RM->Memory()), qsizetype(RM->Size()))));
    const QDomElement R = RuleDom.elementsByTagName(u"Item"_s).at(0).toElement();
    EXPECT_EQ(R.attribute(u"Type"_s), u"Image"_s);
    EXPECT_EQ(R.attribute(u"CID"_s), u"Rule"_s);
    EXPECT_EQ(R.attribute(u"Width"_s), u"100"_s);
    // The rule is 21 tenths of a millimetre high, which is 7.9 pixels and becomes 8.
    EXPECT_EQ(R.attribute(u"Height"_s), u"8"_s);
    const QByteArray RuleBytes = LZWDecode(QByteArray::fromHex(R.text().simplified().remove(u' ').toLatin1()));
    TMemoryStream RS;
    RS.WriteBuffer(RuleBytes.constData(), Integer(RuleBytes.size()));
    RS.SetPosition(0);
    TBitmap RuleBmp;
    RuleBmp.LoadFromStream(&RS);
    const QImage RuleImg = RuleBmp.ToImage();
    EXPECT_EQ(RuleImg.pixelColor(50, 4), QColor(Qt::white));
}

// A layout picture fitted by its proportions (the default fit, not stretched) lies in the
// document where the printed page has it: a square picture in a box twice as wide as high keeps
// the box's width and is as high as wide; a stretched one still covers its box.
TEST(RpXDocumentFilter, AProportionalLayoutPictureKeepsItsPrintedPlace) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* Report = New<TRpReport>(Root.get());
    // A title band prints once without a data set, so the report needs no data.
    TRpBand* Detail = Report->CreateBand(rbTitle);
    Detail->SetNativeHeight(900);
    TOwned<TBitmap> Pic = Picture(40, 40);
    for (bool Stretch : {false, true}) {
        auto* Gr = New<TRpGrImage>(Root.get());
        Gr->SetName(Stretch ? u"Spread"_s : u"Kept"_s);
        Gr->SetParent(Detail);
        XmlReportFixture::Place(Gr, Stretch ? 900 : 0, 0, 530, 265);  // 200 × 100 screen pixels
        Gr->Picture()->SetGraphic(Pic.get());
        Gr->SetStretch(Stretch);
    }
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    F->CompressImages = false;
    Report->ExportToFilter(F.get());
    auto* M = dynamic_cast<TMemoryStream*>(F->Stream());
    ASSERT_NE(M, nullptr);
    QDomDocument Dom;
    ASSERT_TRUE(Dom.setContent(QByteArray(static_cast<const char*>(M->Memory()), qsizetype(M->Size()))));
    std::map<String, QDomElement> Images;
    const QDomNodeList Items = Dom.elementsByTagName(u"Item"_s);
    for (int i = 0; i < Items.size(); ++i)
        if (Items.at(i).toElement().attribute(u"Type"_s) == u"Image"_s)
            Images[Items.at(i).toElement().attribute(u"CID"_s)] = Items.at(i).toElement();
    ASSERT_EQ(Images.size(), 2u);
    // The report has run by now, and the control tells where it drew the picture. Comparing with
    // that ties the document to the printed page and not just to fixed numbers.
    auto* Kept = static_cast<TRpGrImage*>(Root->FindComponent(u"Kept"_s));
    ASSERT_EQ(Kept->Width(), 200);
    // printed at the box's width and as high as wide
    EXPECT_NEAR(Kept->DrawnRect().Height(), Kept->DrawnRect().Width(), 2);
    const QDomElement K = Images[u"Kept"_s], S = Images[u"Spread"_s];
    // its own 40 × 40 pixels, each 52.92 mm / 40 = 1.323 mm: 200 screen pixels both ways
    EXPECT_EQ(K.attribute(u"Width"_s), u"40"_s);
    EXPECT_EQ(K.attribute(u"Height"_s), u"40"_s);
    EXPECT_EQ(K.attribute(u"XS"_s), u" 1.323"_s);
    // Forty rows of 1.323 mm are 52.92 mm, twice the height of the box: the picture keeps its
    // proportions by reaching below it. YS allows a small difference, as the drawn height may
    // differ from the width by rounding.
    EXPECT_NEAR(K.attribute(u"YS"_s).toDouble(), 1.323, 0.01);
    EXPECT_EQ(K.attribute(u"Y"_s), S.attribute(u"Y"_s));
    // A stretched layout picture is stored at the size of its box in pixels. The stretched picture
    // from a field in the test above keeps its own size and leaves the stretching to its scales.
    EXPECT_EQ(S.attribute(u"Width"_s), u"200"_s);
    EXPECT_EQ(S.attribute(u"Height"_s), u"100"_s);
}

TEST(RpXDocumentFilter, IsRegisteredForItsExtension) {
    RpRegisterExportFilters();
    // The second call checks that registering again does not disturb the lookup that follows.
    RpRegisterExportFilters();
    TRpExportFilterLibraryEntry* E = RpExportFilterLibrary()->GetFilterByExtension(u"rpx"_s);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->FilterName, u"RPX document (XML)"_s);
    EXPECT_TRUE(RpExportFilterLibrary()->SaveDialogFilterString().contains(u"|RPX document (XML) (*.RPX)|*.RPX"_s));
    // Makes the filter through the class stored in the library, as code that knows only the
    // extension would, and then checks which class came out.
    TOwned<TRpExportFilter> F(E->ExportFilterClass->Create(u"a.rpx"_s));
    EXPECT_TRUE(F->InheritsFrom(TRpXDocumentFilter::StaticClass()));
}

// Start raises nothing although the directory does not exist: the file is not created until
// Finish, and the error comes from there.
TEST(RpXDocumentFilter, AFileThatCannotBeCreatedRaises) {
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(u"/nonexistent-dir/x.rpx"_s);
    F->Start(2100, 2970, nullptr);
    EXPECT_THROW(F->Finish(), EFCreateError);
}

// A document whose file could not be written (a full disk) stays whole in the filter: saved again,
// by another Finish or after a further report joined it, the file holds every page once and one
// end of the document, as the reports that went in make it.
TEST(RpXDocumentFilter, ADocumentThatCouldNotBeSavedIsWrittenWholeNextTime) {
    QTemporaryDir Dir;
    // Clears the simulated fault however the test is left, by a failed assertion or by an
    // exception too. The fault is set through a free function and would otherwise still be in
    // force for whatever saves a file next.
    struct TClear {
        ~TClear() { ClearSafeFileFault(); }
    } Clear;
    for (const bool Another : {false, true}) {
        SCOPED_TRACE(Another ? "another report joins the document" : "finished again");
        const String File = Dir.filePath(Another ? u"joined.rpx"_s : u"again.rpx"_s);
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        TFont Font;
        F->Start(2100, 2970, &Font);
        F->NewPage();
        F->TextOut(100, 100, &Font, clWhite, taLeftJustify, u"Смена 1"_s);
        F->EndPage();
        TSafeFileFault Full;
        // The DTD alone is longer than 100 bytes, so the write breaks off inside the document and
        // not before it. ENOSPC is the system's error for a full disk.
        Full.FailAfter = 100;
        Full.Error = ENOSPC;
        SetSafeFileFault(Full);
        EXPECT_THROW(F->Finish(), Exception);
        ClearSafeFileFault();
        // A failed save may not leave a partly written file under the final name.
        EXPECT_FALSE(QFile::exists(File));
        QStringList Texts{u"Смена 1"_s};
        if (Another) {
            // The page is added after the failed Finish. It must get number 2 and land before the
            // document's end, with the first page still in place.
            F->NewPage();
            F->TextOut(100, 100, &Font, clWhite, taLeftJustify, u"Смена 2"_s);
            F->EndPage();
            Texts << u"Смена 2"_s;
        }
        F->Finish();
        const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
        EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
        const QJsonObject M = Minidom(File);
        const std::vector<String> Numbers = Another ? std::vector<String>{u"1"_s, u"2"_s} : std::vector<String>{u"1"_s};
        EXPECT_EQ(Strings(M[u"numbers"_s]), Numbers);
        EXPECT_EQ(Strings(M[u"texts"_s]), std::vector<String>(Texts.begin(), Texts.end()));
        // once written, finishing again writes nothing more
        QFile::remove(File);
        // The file was removed just before, so its coming back would show that a finished document
        // was written again.
        F->Finish();
        EXPECT_FALSE(QFile::exists(File));
    }
}

}  // namespace
