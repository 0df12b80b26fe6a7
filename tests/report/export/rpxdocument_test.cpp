#include "platform/testing/fakeprinter.h"
#include "report/export/rpxdocument.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/gui/canvas.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/gui/printers.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/streams.h"
#include "report/export/rpencoders.h"
#include "report/export/rpxbrowser.h"
#include "report/export/rpxdocprivate.h"
#include "report/export/rppdffilt.h"
#include "report/export/rpwebfilter.h"
#include "report/export/rpxlsxfilter.h"
#include "report/export/rpxmlfilter.h"
#include "report/rpcomposite.h"
#include "report/rpdbtexts.h"
#include "report/rpgrimage.h"
#include "report/rplabels.h"
#include "report/rpprintersettings.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"

#include "../../support/tools.h"
#include "support/report_page.h"
#include "support/safefile_check.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace Qt::StringLiterals;

using sdelka::test::RunTool;
using sdelka::test::TRun;

// A report of three pages on a small page (210 × 100 mm): a Cyrillic page header, a detail band
// per worker with the name, a filled rectangle, a line and a picture, and a page footer.
struct XDocReportFixture {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TTestTableDataSet* Data = nullptr;
    static inline const String Title = u"Табель «Цех №1» & <итоги>"_s;

    XDocReportFixture() {
        Report = NewReportOnCustomPage(Root.get());
        Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"NAME"_s, ftString, 40);
        Data->CreateDataSet();
        for (int i = 1; i <= 15; ++i) Data->AppendRecord({u"Рабочий Пётр №%1"_s.arg(i)});
        Data->First();
        Report->SetDataSet(Data);

        auto* L = New<TRpLabel>(Root.get());
        L->SetName(u"HeaderLabel"_s);
        L->SetParent(Band(rbPageHeader));
        Place(L, 0, 0, 1200, 80);
        L->SetCaption(Title);

        TRpBand* Detail = Band(rbDetail);
        auto* T = New<TRpDBText>(Root.get());
        T->SetName(u"NameText"_s);
        T->SetParent(Detail);
        Place(T, 0, 0, 800, 80);
        T->SetDataSet(Data);
        T->SetDataField(u"NAME"_s);
        T->SetXLColumn(1);  // the workbook export holds the names
        auto* S = New<TRpShape>(Root.get());
        S->SetName(u"Box"_s);
        S->SetParent(Detail);
        Place(S, 900, 10, 200, 60);
        S->Brush()->SetColor(TColor(0x00FFCC));
        auto* Rule = New<TRpShape>(Root.get());
        Rule->SetParent(Detail);
        Place(Rule, 1200, 40, 300, 10);
        Rule->SetShape(rpsHorLine);
        auto* I = New<TRpImage>(Root.get());
        I->SetName(u"Pic"_s);
        I->SetParent(Detail);
        Place(I, 1600, 0, 200, 90);
        I->SetStretch(true);
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(40, 20);
        B.Canvas()->Brush()->SetColor(clRed);
        B.Canvas()->FillRect(TRect(0, 0, 40, 20));
        B.Canvas()->Brush()->SetColor(clBlue);
        B.Canvas()->FillRect(TRect(0, 0, 20, 10));
        I->Picture()->SetGraphic(&B);

        auto* E = New<TRpExpr>(Root.get());
        E->SetParent(Band(rbPageFooter));
        Place(E, 0, 0, 1900, 80);
        E->SetExpression(u"'Страница '+STR(PAGENUMBER)"_s);
    }
    TRpBand* Band(TRpBandType Type) {
        TRpBand* B = Report->CreateBand(Type);
        B->SetNativeHeight(100);
        return B;
    }
    static void Place(TRpPrintable* P, int L, int T, int W, int H) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(L);
        P->Size()->SetTop(T);
        P->Size()->SetWidth(W);
        P->Size()->SetHeight(H);
    }
    void Export(const String& File) {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        F->Title = Title;
        Report->ExportToFilter(F.get());
    }
};

// A document written by hand: header, then the pages' items.
String Doc(const QStringList& Pages, bool WithDtd = true, const String& Header = String()) {
    String S;
    if (WithDtd) {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
        TOwned<TStringList> L = NewOwned<TStringList>();
        F->LoadDTD(L.get());
        S = L->Text();
    }
    S += u"<RpXDocument>\r\n"_s;
    S += Header.isEmpty() ? u"<Header Pagewidth=\"100.00\" Pageheight=\" 50.00\" PaperName=\"A4\" Units=\"mm\">"
                            u"<Title>Т</Title><Orientation>Portrait</Orientation></Header>\r\n"_s
                          : Header;
    for (int i = 0; i < Pages.size(); ++i)
        S += u"<Page Number=\"%1\">\r\n"_s.arg(i + 1) + Pages[i] + u"</Page>\r\n"_s;
    return S + u"</RpXDocument>\r\n"_s;
}

String TextItem(double X, double Y, const String& Text, const String& Cid = u"L1"_s, const String& Extra = String()) {
    return u"<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"%1\" Y=\"%2\" Height=\"10\" Color=\"#000000\" FR=\"  0\" "
           "FW=\"normal\" Dec=\"none none \" CID=\"%3\" DBR=\"4\" HA=\"L\" VA=\"T\" %4>\r\n%5\r\n</Item>\r\n"_s
        .arg(X, 0, 'f', 2)
        .arg(Y, 0, 'f', 2)
        .arg(Cid, Extra, Text);
}

TOwned<TRpXDocument> Loaded(const String& Text) {
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    D->LoadDocumentText(Text);
    return D;
}

// A page drawn on a bitmap at 96 pixels per inch.
QImage PageImage(TRpXDocument* D, int Page) {
    TBitmap B;
    D->RenderPageToBM(&B, Page);
    return B.ToImage();
}

int CountColour(const QImage& I, QRgb C) {
    int N = 0;
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x) N += (I.pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF);
    return N;
}

// ---- loading ---------------------------------------------------------------------------------------

TEST(RpXDocument, AnExportedReportLoadsBackAndDrawsItsPages) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    FormatSettings.DecimalSeparator = u',';
    XDocReportFixture R;
    R.Export(File);

    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    auto* Image = New<TImage>(Root.get());
    D->SetImageControl(Image);
    D->LoadFromFile(File);
    ASSERT_TRUE(D->DocumentLoaded());
    EXPECT_EQ(D->CurrentFile, File);
    EXPECT_EQ(D->Pagecount(), 3);
    EXPECT_DOUBLE_EQ(D->Pagewidth(), 210);
    EXPECT_DOUBLE_EQ(D->Pageheight(), 100);
    EXPECT_EQ(D->PaperName(), u"A4"_s);
    EXPECT_EQ(D->LastPage, 3);

    D->SetCurrentPage(1);
    const QImage Page = Image->Picture()->Bitmap()->ToImage();
    EXPECT_EQ(Page.width(), 794);  // 210 mm at 96 pixels per inch
    EXPECT_EQ(Page.height(), 378);
    Page.save(u"/tmp/xmldoc_page2.png"_s);
    // The rectangles' fill (#CCFF00 written as BC) and the pictures' blue and red are on the page.
    EXPECT_GT(CountColour(Page, qRgb(0xCC, 0xFF, 0x00)), 100);
    EXPECT_GT(CountColour(Page, qRgb(0, 0, 255)), 50);
    EXPECT_GT(CountColour(Page, qRgb(255, 0, 0)), 50);
    EXPECT_GT(CountColour(Page, qRgb(0, 0, 0)), 200);  // text

    // The worker names are controls under the mouse; their record numbers come along.
    String Text;
    int Rec = -1;
    bool Found = false;
    for (int y = 0; y < Page.height() && !Found; y += 2)
        for (int x = 0; x < 200 && !Found; x += 2) {
            const String Id = D->GetControlFromPosition(x, y, Text, Rec);
            if (Id == u"NameText"_s) Found = true;
        }
    EXPECT_TRUE(Found);
    EXPECT_TRUE(Text.startsWith(u"Рабочий Пётр №"_s)) << Text.toStdString();
    // A point on no item is no control, and leaves the outputs alone.
    Text = u"x"_s;
    Rec = 99;
    EXPECT_EQ(D->GetControlFromPosition(790, 370, Text, Rec), String());
    EXPECT_EQ(Text, u"x"_s);
    EXPECT_EQ(Rec, 99);
}

TEST(RpXDocument, DamagedDocumentsFailCleanly) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    XDocReportFixture R;
    R.Export(File);
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Good = F.readAll();

    const std::vector<std::pair<const char*, QByteArray>> Cases = {
        {"empty", QByteArray()},
        {"truncated in the middle", Good.left(Good.size() / 2)},
        {"truncated at the header", Good.left(Good.indexOf("<Header") + 20)},
        {"no XML", QByteArray("PK\x03\x04 not a document at all")},
        {"no header", QByteArray("<RpXDocument><Page Number=\"1\"></Page></RpXDocument>")},
        {"no page width", QByteArray("<RpXDocument><Header Pageheight=\"10\"/></RpXDocument>")},
        {"no page height", QByteArray("<RpXDocument><Header Pagewidth=\"10\"/></RpXDocument>")},
        {"width no number", QByteArray("<RpXDocument><Header Pagewidth=\"wide\" Pageheight=\"10\"/></RpXDocument>")},
        {"absurd size", QByteArray("<RpXDocument><Header Pagewidth=\"1e300\" Pageheight=\"1e300\"/></RpXDocument>")},
        {"no size to speak of",
         QByteArray("<RpXDocument><Header Pagewidth=\"1e-300\" Pageheight=\"0.5\"/><Page><Item X=\"5\">x</Item></Page>"
                    "</RpXDocument>")},
    };
    for (const auto& [Name, Bytes] : Cases) {
        SCOPED_TRACE(Name);
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* D = New<TRpXDocument>(Root.get());
        auto* Image = New<TImage>(Root.get());
        D->SetImageControl(Image);
        D->LoadFromFile(File);  // a good document first: a failed load must not keep it
        ASSERT_TRUE(D->DocumentLoaded());
        const String Bad = Dir.filePath(u"bad.rpx"_s);
        QFile B(Bad);
        ASSERT_TRUE(B.open(QIODevice::WriteOnly | QIODevice::Truncate));
        B.write(Bytes);
        B.close();
        D->LoadFromFile(Bad);
        EXPECT_FALSE(D->DocumentLoaded());
        EXPECT_EQ(D->CurrentFile, String());
        // Everything done with a document that did not load does nothing harmful.
        D->RenderPage(0);
        D->MakeTextIndex();
        EXPECT_EQ(D->TextIndex()->Count(), 0);
        TMemoryStream Out;
        D->SaveToStream(&Out);
        EXPECT_EQ(Out.Size(), 0);
        // nor as PDF: no document of blank pages stands for it
        D->SaveAsPDFStream(&Out);
        EXPECT_EQ(Out.Size(), 0);
        const String Pdf = Dir.filePath(u"bad.pdf"_s);
        D->SaveAsPDFFile(Pdf);
        EXPECT_EQ(QFileInfo(Pdf).size(), 0);
        D->SaveAsHTMLStream(&Out, Dir.path());
        D->Print(Printer());
        D->ViewDocument(false);
    }
    // The load from a stream fails the same way.
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    TMemoryStream S;
    S.WriteBuffer(Good.constData(), Integer(Good.size() / 3));
    D->LoadFromStream(&S);
    EXPECT_FALSE(D->DocumentLoaded());
}

// A stream over some bytes that tells the size it is given (a damaged length), and notes the
// largest read asked of it.
class TToldSizeStream : public TStream {
    SDELKA_CLASS(TToldSizeStream, TStream)
public:
    TToldSizeStream(QByteArray AData, Int64 ATold) : Data(std::move(AData)), Told(ATold) {}
    Integer Read(void* Buffer, Integer Count) override {
        Largest = std::max<Int64>(Largest, Count);
        const Int64 N = std::clamp<Int64>(Int64(Data.size()) - Pos, 0, std::max<Integer>(Count, 0));
        if (N > 0) std::memcpy(Buffer, Data.constData() + Pos, size_t(N));
        Pos += N;
        return Integer(N);
    }
    Integer Write(const void*, Integer) override { return 0; }
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
        Pos = Origin == soBeginning ? Offset : Origin == soCurrent ? Pos + Offset : Told + Offset;
        return Pos;
    }
    Int64 Size() override { return Told; }
    QByteArray Data;
    Int64 Told = 0, Pos = 0, Largest = 0;
};

// A stream whose size is damaged fails the load cleanly: the size is read whole (never cut to 32
// bits), and one that is negative, larger than any document or beyond the bytes the stream gives
// allocates nothing for it and loads nothing; the document loaded before is not kept as loaded.
TEST(RpXDocument, AStreamWithADamagedSizeLoadsNothing) {
    const QByteArray Good = Doc({TextItem(10, 10, u"Строка"_s)}).toUtf8();
    const Int64 N = Good.size();
    const std::vector<std::pair<const char*, Int64>> Cases = {
        {"beyond the end", N + 100},
        {"negative", -5},
        {"over 2 GB", (Int64(1) << 31) + N},
        {"cut to 32 bits it would be the document's", (Int64(1) << 32) + N},
        {"larger than any document", TRpXDocument::MaxDocumentBytes + 1},
    };
    for (const auto& [Name, Told] : Cases) {
        SCOPED_TRACE(Name);
        TOwned<TRpXDocument> D = Loaded(String::fromUtf8(Good));
        ASSERT_TRUE(D->DocumentLoaded());
        TToldSizeStream S(Good, Told);
        D->LoadFromStream(&S);
        EXPECT_FALSE(D->DocumentLoaded());
        EXPECT_LE(S.Largest, N + 100);
    }
    // The size told right loads.
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    TToldSizeStream S(Good, N);
    D->LoadFromStream(&S);
    EXPECT_TRUE(D->DocumentLoaded());
    EXPECT_EQ(D->Pagecount(), 1);
}

// A file larger than any document is refused without being read (a sparse file: nothing of it is
// written to the disk); the document loaded before is not kept as loaded.
TEST(RpXDocument, AFileLargerThanAnyDocumentIsRefused) {
    QTemporaryDir Dir;
    const String Huge = Dir.filePath(u"huge.rpx"_s);
    {
        QFile F(Huge);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        const QByteArray Head = Doc({TextItem(10, 10, u"Строка"_s)}).toUtf8();
        F.write(Head);
        ASSERT_TRUE(F.resize(TRpXDocument::MaxDocumentBytes + 1));
    }
    TOwned<TRpXDocument> D = Loaded(Doc({TextItem(10, 10, u"Строка"_s)}));
    ASSERT_TRUE(D->DocumentLoaded());
    D->LoadFromFile(Huge);
    EXPECT_FALSE(D->DocumentLoaded());
    EXPECT_EQ(D->CurrentFile, String());
}

TEST(RpXDocument, HeaderDefaultsAndStreamsRoundTrip) {
    // Without a paper name the paper is "Unknown"; without an orientation the previous one stays.
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    ASSERT_TRUE(D->LoadDocumentText(Doc({TextItem(5, 5, u"а"_s)}, true,
                                        u"<Header Pagewidth=\"297\" Pageheight=\"210\"><Orientation>Landscape"
                                        "</Orientation></Header>"_s)));
    EXPECT_EQ(D->PrintOrientation(), 1);
    EXPECT_EQ(D->PaperName(), u"A4"_s);  // the type definition's default
    ASSERT_TRUE(D->LoadDocumentText(Doc({}, false, u"<Header Pagewidth=\"297\" Pageheight=\"210\"/>"_s)));
    EXPECT_EQ(D->PaperName(), u"Unknown"_s);
    EXPECT_EQ(D->PrintOrientation(), 1);
    EXPECT_EQ(D->Pagecount(), 0);
    EXPECT_TRUE(D->GetPage(0).isNull());

    // A new empty document reports its load; pages are added to it.
    EXPECT_TRUE(D->InitialiseDoc(u"Заголовок"_s, 210, 297, u"paper"_s, u"portrait"_s, String()));
    EXPECT_EQ(D->Pagecount(), 0);
    EXPECT_DOUBLE_EQ(D->Pageheight(), 297);
    TOwned<TRpXDocument> Src = Loaded(Doc({TextItem(1, 2, u"Один"_s), TextItem(1, 2, u"Два"_s)}));
    D->AddPage(Src->GetPage(1));
    TOwned<TStringList> Page = NewOwned<TStringList>();
    Page->Add(u"<Page Number=\"2\">"_s);
    Page->Add(TextItem(1, 2, u"Три"_s));
    Page->Add(u"</Page>"_s);
    D->acceptPage(Page.get());
    Page->Clear();
    Page->Add(u"<Item Type=\"Text\">no page</Item>"_s);
    D->acceptPage(Page.get());
    EXPECT_EQ(D->Pagecount(), 2);
    EXPECT_TRUE(D->GetPage(-1).isNull());
    EXPECT_TRUE(D->GetPage(2).isNull());

    // The stream holds UTF-8 text without the type definition, and reads back.
    TMemoryStream S;
    D->SaveToStream(&S);
    const QByteArray Bytes(static_cast<const char*>(S.Memory()), qsizetype(S.Size()));
    EXPECT_TRUE(Bytes.startsWith("<RpXDocument>"));
    EXPECT_TRUE(Bytes.contains(u"Заголовок"_s.toUtf8()));
    EXPECT_FALSE(Bytes.contains("DOCTYPE"));
    TOwned<TRpXDocument> Back = NewOwned<TRpXDocument>(nullptr);
    Back->LoadFromStream(&S);
    ASSERT_TRUE(Back->DocumentLoaded());
    EXPECT_EQ(Back->Pagecount(), 2);
    Back->MakeTextIndex();
    ASSERT_EQ(Back->TextIndex()->Count(), 2);
    EXPECT_EQ(Back->TextIndex()->Strings(0), u"Два"_s);
    EXPECT_EQ(Back->TextIndex()->Strings(1), u"Три"_s);

    // A file keeps the type definition: read back, the defaults apply again.
    QTemporaryDir Dir;
    const String Saved = Dir.filePath(u"saved.rpx"_s);
    D->SaveToFile(Saved);
    TOwned<TRpXDocument> Again = NewOwned<TRpXDocument>(nullptr);
    Again->LoadFromFile(Saved);
    ASSERT_TRUE(Again->DocumentLoaded());
    EXPECT_EQ(Again->Pagecount(), 2);
    EXPECT_EQ(Again->PaperName(), u"A4"_s);
    EXPECT_EQ(Again->ReportTitle(), String());

    // Written the same way every time: the attributes in the writer's order, a second load and
    // save gives the same bytes.
    QFile SavedFile(Saved);
    ASSERT_TRUE(SavedFile.open(QIODevice::ReadOnly));
    const QByteArray First = SavedFile.readAll();
    SavedFile.close();
    EXPECT_TRUE(First.contains("<Header Pagewidth=\"")) << First.constData();
    EXPECT_TRUE(First.contains("<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"1.00\" Y=\"2.00\" Height=\"10\" "
                               "Color=\"#000000\" FR=\"  0\" FW=\"normal\" Dec=\"none none \" CID=\"L1\" DBR=\"4\" "
                               "HA=\"L\" VA=\"T\">"))
        << First.constData();
    // (a load fills in the type definition's defaults once; from then on the bytes stay)
    auto LoadAndSave = [&](const String& From, const String& To) {
        TOwned<TRpXDocument> X = NewOwned<TRpXDocument>(nullptr);
        X->LoadFromFile(From);
        X->SaveToFile(To);
        QFile F(To);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    const QByteArray Once = LoadAndSave(Saved, Dir.filePath(u"resaved.rpx"_s));
    const QByteArray Twice = LoadAndSave(Dir.filePath(u"resaved.rpx"_s), Dir.filePath(u"resaved2.rpx"_s));
    EXPECT_FALSE(Once.isEmpty());
    EXPECT_EQ(Twice, Once);

    // Hints: the first of a name, in any case.
    D->AddHint(u"Total"_s, u"first"_s);
    D->AddHint(u"Total"_s, u"second"_s);
    EXPECT_EQ(D->GetHint(u"TOTAL"_s), u"first"_s);
    EXPECT_EQ(D->GetHint(u"none"_s), String());
    EXPECT_THROW(D->SetRpReport(nullptr), Exception);
}

// ---- drawing ---------------------------------------------------------------------------------------

TEST(RpXDocument, EveryShapeTheWriterProducesIsDrawn) {
    // One shape per page, 20 × 10 mm at (10, 10), red pen 0.5 mm, green brush.
    QStringList Pages;
    for (int Sp = 0; Sp <= 8; ++Sp)
        Pages << u"<Item Type=\"Graphic\" LY=\"1\" X=\"10\" Y=\"10\" LW=\"0.5\" SP=\"%1\" Width=\"20\" Height=\"10\" "
                 "Color=\"#FF0000\" BC=\"#00FF00\" FT=\"SF\" CID=\"S\" DBR=\"0\"></Item>\r\n"_s.arg(Sp);
    TOwned<TRpXDocument> D = Loaded(Doc(Pages));
    ASSERT_EQ(D->Pagecount(), 9);
    const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0);
    // Pixels: the box is (38, 38)-(113, 76); the middle of each edge, the centre, a diagonal's point.
    struct TCase {
        int Sp;
        bool Top, Bottom, Left, Right, Inside, Diagonal;
    };
    const TCase Cases[] = {
        {0, true, true, true, true, true, false},    {1, true, true, true, true, true, false},
        {2, true, false, false, false, false, false}, {3, false, false, true, false, false, false},
        {4, true, true, false, false, false, false},  {5, false, false, true, true, false, false},
        {6, true, true, true, true, true, false},     {7, false, false, false, false, false, true},
        {8, false, false, false, false, false, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Sp);
        const QImage I = PageImage(D.get(), C.Sp);
        ASSERT_EQ(I.width(), 378);
        auto Is = [&](int X, int Y, QRgb Col) { return (I.pixel(X, Y) & 0xFFFFFF) == (Col & 0xFFFFFF); };
        auto Near = [&](int X, int Y) {  // the pen's colour within two pixels
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (Is(X + dx, Y + dy, Red)) return true;
            return false;
        };
        EXPECT_EQ(Near(75, 38), C.Top);
        EXPECT_EQ(Near(75, 75), C.Bottom);
        EXPECT_EQ(Near(38, 57), C.Left);
        EXPECT_EQ(Near(112, 57), C.Right);
        EXPECT_EQ(Is(75, 57, Green), C.Inside);
        EXPECT_EQ(Near(57, 48) || Near(94, 48), C.Diagonal);  // off the edges, on a diagonal
    }
}

TEST(RpXDocument, TextsLayersAndVectors) {
    // Layer 3 is never drawn on a canvas; a bad layer drops its item alone.
    const String Items =
        TextItem(5, 5, u"шапка"_s, u"T1"_s) +
        u"<Item Type=\"Graphic\" LY=\"3\" X=\"0\" Y=\"0\" LW=\"1\" SP=\"0\" Width=\"100\" Height=\"50\" Color=\"#0000FF\" "
        "BC=\"#0000FF\" FT=\"Fill\"></Item>\r\n"
        "<Item Type=\"Graphic\" LY=\"x\" X=\"0\" Y=\"0\" LW=\"1\" SP=\"0\" Width=\"100\" Height=\"50\" Color=\"#0000FF\" "
        "BC=\"#0000FF\" FT=\"Fill\"></Item>\r\n"
        "<Item Type=\"Vector\"> 1?10?20! 2?110?20 ! 5?255 ! 1?0?0!2?zz?1!2?5?5</Item>\r\n"_s;
    TOwned<TRpXDocument> D = Loaded(Doc({Items}));
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* Image = New<TImage>(Root.get());
    D->SetImageControl(Image);
    D->SetZoomFactor(200);
    const QImage I = Image->Picture()->Bitmap()->ToImage();
    EXPECT_EQ(I.width(), 756);
    EXPECT_EQ(CountColour(I, qRgb(0, 0, 255)), 0);
    // The vector line: from (20, 40) to (220, 40) at zoom 200, in black.
    EXPECT_EQ(I.pixel(120, 40) & 0xFFFFFF, 0u);
    EXPECT_EQ(I.pixel(120, 44) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(CountColour(I, qRgb(0, 0, 0)), 200);

    // Search highlights draw a red frame around the item holding the text, in any case.
    D->SetSearchText(u"ШАП"_s);
    D->SetZoomFactor(100);
    EXPECT_GT(CountColour(Image->Picture()->Bitmap()->ToImage(), qRgb(255, 0, 0)), 20);
    D->SetSearchText(String());
    D->SetZoomFactor(100);
    EXPECT_EQ(CountColour(Image->Picture()->Bitmap()->ToImage(), qRgb(255, 0, 0)), 0);

    // Without an image control the page is still drawn and its items recorded.
    D->SetImageControl(nullptr);
    D->RenderPage(0);
    String Text;
    int Rec = 0;
    const int X = int(5 * 96 / 25.4) + 2, Y = int(5 * 96 / 25.4) + 3;
    EXPECT_EQ(D->GetControlFromPosition(X, Y, Text, Rec), u"T1"_s);
    EXPECT_EQ(Text, u"шапка"_s);
    EXPECT_EQ(Rec, 4);
    EXPECT_EQ(D->GetControlFromPosition(int(5 * 96 / 25.4), Y, Text, Rec), String()) << "the border is no hit";
}

// A blue picture of 30 x 20 pixels as a bitmap file.
QByteArray BlueBitmapFile() {
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(30, 20);
    B.Canvas()->Brush()->SetColor(clBlue);
    B.Canvas()->FillRect(TRect(0, 0, 30, 20));
    TMemoryStream Bmp;
    B.SaveToStream(&Bmp);
    return QByteArray(static_cast<const char*>(Bmp.Memory()), qsizetype(Bmp.Size()));
}

TEST(RpXDocument, ImagesStoredPlainOrCompressed) {
    const QByteArray Bytes = BlueBitmapFile();
    auto Item = [](const String& Cmp, const QByteArray& Data, int X, bool Lower = false) {
        return u"<Item Type=\"Image\" X=\"%1\" Y=\"10\" Width=\"30\" Height=\"20\" LY=\"1\" XS=\" 0.265\" YS=\" 0.265\" "
               "Cmp=\"%2\" CID=\"I\" DBR=\"0\">\r\n%3\r\n</Item>\r\n"_s.arg(X)
            .arg(Cmp, String::fromLatin1(Lower ? Data.toHex() : Data.toHex().toUpper()));
    };
    // Hexadecimal digits in either case: another writer's lower-case letters are the same bytes.
    const String Items = Item(u"None"_s, Bytes, 5) + Item(u"lzw"_s, LZWEncode(Bytes), 40) +
                         Item(u"None"_s, Bytes, 20, true) + Item(u"lzw"_s, LZWEncode(Bytes), 55, true) +
                         Item(u"None"_s, "not a bitmap", 70) + Item(u"lzw"_s, "\x01\x02", 80);
    TOwned<TRpXDocument> D = Loaded(Doc({Items}));
    const QImage I = PageImage(D.get(), 0);
    EXPECT_EQ(CountColour(I, qRgb(0, 0, 255)), 4 * 30 * 20);  // drawn at their own size
}

// A picture stored at its own size with a scale (a picture from a field that stretches over its box)
// is drawn over the box it printed in, on the page, in print and at a zoom; one fitted inside its
// box keeps its proportions.
TEST(RpXDocument, AStoredPictureIsDrawnOverTheBoxItPrintedIn) {
    TBitmap Pic;  // 40 × 20, its left half blue, its right half red
    Pic.SetPixelFormat(pf24bit);
    Pic.SetSize(40, 20);
    Pic.Canvas()->Brush()->SetColor(clRed);
    Pic.Canvas()->FillRect(TRect(0, 0, 40, 20));
    Pic.Canvas()->Brush()->SetColor(clBlue);
    Pic.Canvas()->FillRect(TRect(0, 0, 20, 20));
    TMemoryStream Saved;
    Pic.SaveToStream(&Saved);
    enum TKind { FieldStretched, FieldFitted, AddOnFieldStretched, LayoutFitted };
    for (const TKind Kind : {FieldStretched, FieldFitted, AddOnFieldStretched, LayoutFitted}) {
        SCOPED_TRACE(int(Kind));
        const bool Stretched = Kind == FieldStretched || Kind == AddOnFieldStretched;
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        TRpReport* Report = NewReportOnCustomPage(Root.get());
        auto* Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
        Data->CreateDataSet();
        Data->AppendRecord({VarByteArrayOf(QByteArray(static_cast<const char*>(Saved.Memory()), qsizetype(Saved.Size())))});
        Data->First();
        Report->SetDataSet(Data);
        TRpBand* Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(300);
        TRpPrintable* I = nullptr;
        if (Kind == FieldStretched || Kind == FieldFitted) {
            auto* P = New<TRpDBImage>(Root.get());
            P->SetDataSet(Data);
            P->SetDataField(u"PIC"_s);
            P->SetStretch(Stretched);
            I = P;
        } else if (Kind == AddOnFieldStretched) {
            auto* P = New<TRpGrDBImage>(Root.get());
            P->SetDataSet(Data);
            P->SetDataField(u"PIC"_s);
            P->SetStretch(true);
            I = P;
        } else {
            auto* P = New<TRpGrImage>(Root.get());
            P->Picture()->SetGraphic(&Pic);
            P->SetFitMode(fmInsideProp);
            I = P;
        }
        I->SetName(u"Photo"_s);
        I->SetParent(Detail);
        XDocReportFixture::Place(I, 0, 0, 265, 265);  // 100 × 100 screen pixels
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
        Report->ExportToFilter(F.get());
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        D->LoadFromStream(F->Stream());
        ASSERT_TRUE(D->DocumentLoaded());

        // Over its 100 × 100 box, half of it blue and half red; fitted, 100 × 50.
        const int Half = Stretched ? 5000 : 2500;
        const QImage Page = PageImage(D.get(), 0);
        EXPECT_NEAR(CountColour(Page, qRgb(0, 0, 255)), Half, Half / 20);
        EXPECT_NEAR(CountColour(Page, qRgb(255, 0, 0)), Half, Half / 20);
        auto* Shown = New<TImage>(Root.get());
        D->SetImageControl(Shown);
        D->RenderPage(0);
        if (Stretched) {
            // a click anywhere on it finds it
            String Text;
            int Rec = 0;
            const TPoint At = [&] {
                for (int y = 0; y < Page.height(); ++y)
                    for (int x = 0; x < Page.width(); ++x)
                        if ((Page.pixel(x, y) & 0xFFFFFF) == 0x0000FF) return TPoint(x, y);
                return TPoint(0, 0);
            }();
            EXPECT_EQ(D->GetControlFromPosition(At.X + 90, At.Y + 90, Text, Rec), u"Photo"_s);
        }
        // at twice the size, twice as wide and high
        D->SetZoomFactor(200);
        auto* Drawn = dynamic_cast<TBitmap*>(Shown->Picture()->Graphic());
        ASSERT_NE(Drawn, nullptr);
        EXPECT_NEAR(CountColour(Drawn->ToImage(), qRgb(0, 0, 255)), 4 * Half, Half / 5);
        D->SetImageControl(nullptr);
        // A thumbnail without pictures shows a grey box where the picture is drawn.
        D->SetZoomFactor(100);
        const TRect Thumb(0, 0, 800, 1200);
        D->ShowImagesInThumbs = true;
        const QImage WithPicture = D->RenderThumbnail(0, Thumb)->ToImage();
        const int PictureArea = CountColour(WithPicture, qRgb(0, 0, 255)) + CountColour(WithPicture, qRgb(255, 0, 0));
        D->ShowImagesInThumbs = false;
        const QImage Grey = D->RenderThumbnail(0, Thumb)->ToImage();
        if (Kind != FieldFitted)  // (fitted, the picture fills half its stored bitmap)
            EXPECT_NEAR(CountColour(Grey, qRgb(192, 192, 192)), PictureArea, PictureArea / 10);
        // The document's HTML shows the picture in the same box: its stored bitmap whole, fitted
        // (a field's picture in the upper half of a box-sized bitmap) or stretched.
        D->SetZoomFactor(100);
        TMemoryStream S;
        QTemporaryDir Dir;
        D->SaveAsHTMLStream(&S, Dir.path());
        const String Html = String::fromUtf8(static_cast<const char*>(S.Memory()), qsizetype(S.Size()));
        const QRegularExpressionMatch M =
            QRegularExpression(u"<img src=\"([^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\""_s).match(Html);
        ASSERT_TRUE(M.hasMatch()) << Html.toStdString();
        EXPECT_EQ(M.captured(2).toInt(), 100);
        EXPECT_EQ(M.captured(3).toInt(), Kind == LayoutFitted ? 50 : 100);
        const QImage Jpeg(QDir(Dir.path()).filePath(M.captured(1)));
        ASSERT_FALSE(Jpeg.isNull());
        // the picture's left half is blue in the JPEG as on the page (near its top-left corner)
        const QColor Corner = Jpeg.pixelColor(5, 5);
        EXPECT_TRUE(Corner.blue() > 200 && Corner.red() < 60) << Corner.name().toStdString();
        const QColor Lower = Jpeg.pixelColor(25, Kind == LayoutFitted ? 45 : 90);
        EXPECT_TRUE(Kind == FieldFitted ? Lower.red() > 200 && Lower.blue() > 200 : Lower.blue() > 200 && Lower.red() < 60)
            << Lower.name().toStdString();
    }
}

// In the document's HTML a picture takes the box its pages show it in (its pixels times the scale,
// in the document's pixels), at any zoom, not its pixels divided by the scale.
TEST(RpXDocument, HtmlPicturesTakeTheBoxThePagesShow) {
    const QByteArray Bytes = BlueBitmapFile();
    const String Item = u"<Item Type=\"Image\" X=\"5\" Y=\"10\" Width=\"30\" Height=\"20\" LY=\"1\" XS=\" 0.265\" "
                        "YS=\" 0.265\" Cmp=\"None\" CID=\"I\" DBR=\"0\">\r\n%1\r\n</Item>\r\n"_s
                            .arg(String::fromLatin1(Bytes.toHex().toUpper()));
    TOwned<TRpXDocument> D = Loaded(Doc({Item}));
    ASSERT_NE(D.get(), nullptr);
    EXPECT_EQ(CountColour(PageImage(D.get(), 0), qRgb(0, 0, 255)), 30 * 20);  // the page shows 30 x 20
    for (const int Zoom : {100, 200}) {
        SCOPED_TRACE(Zoom);
        D->SetZoomFactor(Zoom);
        TMemoryStream S;
        QTemporaryDir Dir;
        D->SaveAsHTMLStream(&S, Dir.path());
        const String Html = String::fromUtf8(static_cast<const char*>(S.Memory()), qsizetype(S.Size()));
        const QRegularExpressionMatch M =
            QRegularExpression(u"<img src=\"([^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\""_s).match(Html);
        ASSERT_TRUE(M.hasMatch()) << Html.toStdString();
        const int K = Zoom / 100;
        EXPECT_EQ(M.captured(2).toInt(), 30 * K);
        EXPECT_EQ(M.captured(3).toInt(), 20 * K);
        const QImage Pic(QDir(Dir.path()).filePath(M.captured(1)));
        EXPECT_EQ(Pic.size(), QSize(30 * K, 20 * K));
    }
}

// An LZW stream of zeros at the packing's best: each table of 4,096 codes unpacks to about 7.4 MB,
// so a few kilobytes stand for megabytes. Cycles tables, then the end code.
QByteArray LzwBomb(int Cycles) {
    QByteArray Out;
    uint32_t Bits = 0;
    int Count = 0;
    auto Put = [&](int Code, int Width) {
        Bits = (Bits << Width) | uint32_t(Code);
        Count += Width;
        while (Count >= 8) {
            Count -= 8;
            Out.append(char((Bits >> Count) & 0xFF));
        }
        Bits &= (1u << Count) - 1;
    };
    auto Grow = [](int Code, int Width) { return (Code == 511 || Code == 1023 || Code == 2047) ? Width + 1 : Width; };
    int Width = 9;
    for (int c = 0; c < Cycles; ++c) {
        Put(256, Width);  // clear
        Width = 9;
        Put(0, Width);
        int Next = 258;
        Width = Grow(Next++, Width);
        for (int Code = 258; Code <= 4094; ++Code) {
            Put(Code, Width);
            Width = Grow(Next++, Width);
        }
    }
    Put(257, Width);
    if (Count > 0) Out.append(char((Bits << (8 - Count)) & 0xFF));
    return Out;
}

// A picture unpacks to no more than its bitmap headers declare (width, height and depth), and
// never beyond what any page can show; a stream that is no bitmap stops at its head. In the
// document's HTML output as on its pages.
TEST(RpXDocument, ALzwPictureStopsUnpackingAtWhatItsHeadersDeclare) {
    const QByteArray Bomb = LzwBomb(3);
    const String Hex = String::fromLatin1(Bomb.toHex().toUpper());
    // No bitmap header: the head alone.
    EXPECT_LE(rpxdoc::ItemPictureData(u"LZW"_s, Hex).size(), 64);
    EXPECT_LT(rpxdoc::MaxPictureBytes, Int64(Bomb.size()) * 20'000);  // a 2.7 MB file cannot ask for 2 GB

    // A bitmap of 100 x 100 at 24 bits (30 054 bytes) followed by 3 MB more: the bitmap alone,
    // which loads as the picture it was.
    TBitmap Small;
    Small.SetPixelFormat(pf24bit);
    Small.SetSize(100, 100);
    Small.Canvas()->Brush()->SetColor(clRed);
    Small.Canvas()->FillRect(TRect(0, 0, 100, 100));
    TMemoryStream Saved;
    Small.SaveToStream(&Saved);
    const QByteArray File(static_cast<const char*>(Saved.Memory()), qsizetype(Saved.Size()));
    ASSERT_EQ(File.size(), 30054);
    EXPECT_EQ(rpxdoc::DeclaredBitmapBytes(File), 14 + 40 + 12 + 256 * 4 + 30000);
    const QByteArray Packed = LZWEncode(File + QByteArray(3'000'000, '\x7f'));
    const QByteArray Unpacked = rpxdoc::ItemPictureData(u"lzw"_s, String::fromLatin1(Packed.toHex().toUpper()));
    EXPECT_LE(Unpacked.size(), rpxdoc::DeclaredBitmapBytes(File));
    EXPECT_EQ(Unpacked.left(File.size()), File);
    TBitmap Back;
    TMemoryStream In;
    In.WriteBuffer(Unpacked.constData(), Integer(Unpacked.size()));
    In.SetPosition(0);
    Back.LoadFromStream(&In);
    EXPECT_EQ(Back.Width(), 100);
    EXPECT_EQ(Back.Canvas()->Pixels(50, 50), clRed);
    // The caller's cap still holds.
    const QByteArray Capped = rpxdoc::ItemPictureData(u"lzw"_s, String::fromLatin1(Packed.toHex().toUpper()), 1000);
    EXPECT_LE(Capped.size(), 1000);
    EXPECT_GT(Capped.size(), 900);
    // Run-length data stops where its headers say too: two bytes stand for 129.
    auto Rle = [](const QByteArray& Literal, int Flood) {
        QByteArray R;
        for (qsizetype i = 0; i < Literal.size(); i += 128) {
            const QByteArray Part = Literal.mid(i, 128);
            R += char(Part.size() - 1) + Part;
        }
        for (int i = 0; i < Flood; ++i) R += QByteArray("\x80\x7f", 2);
        return String::fromLatin1(R.toHex().toUpper());
    };
    EXPECT_LE(rpxdoc::ItemPictureData(u"rle"_s, Rle(QByteArray(), 50'000)).size(), 64);  // 6.4 MB, no bitmap
    const QByteArray RleUnpacked = rpxdoc::ItemPictureData(u"RLE"_s, Rle(File, 25'000));
    EXPECT_EQ(RleUnpacked.size(), rpxdoc::DeclaredBitmapBytes(File));
    EXPECT_EQ(RleUnpacked.left(File.size()), File);
    EXPECT_EQ(rpxdoc::ItemPictureData(u"rle"_s, Rle(File, 25'000), 1000).size(), 1000);
    // Headers that declare nothing sound are no bitmap.
    QByteArray Wide = File;
    Wide[18] = char(0);
    Wide[19] = char(0);
    Wide[20] = char(0);
    Wide[21] = char(0x80);  // a negative width
    EXPECT_EQ(rpxdoc::DeclaredBitmapBytes(Wide), -1);
    // A file header that puts the pixels gigabytes away is not believed.
    QByteArray Far = File;
    Far[13] = char(0x7f);
    EXPECT_EQ(rpxdoc::DeclaredBitmapBytes(Far), 14 + 40 + 12 + 256 * 4 + 65536 + 30000);

    const String Item = u"<Item Type=\"Image\" X=\"5\" Y=\"10\" Width=\"30\" Height=\"20\" LY=\"1\" XS=\" 0.265\" "
                        "YS=\" 0.265\" Cmp=\"lzw\" CID=\"I\" DBR=\"0\">\r\n"_s + Hex + u"\r\n</Item>\r\n"_s;
    TOwned<TRpXDocument> D = Loaded(Doc({Item}));
    ASSERT_NE(D.get(), nullptr);
    TMemoryStream S;
    QTemporaryDir Dir;
    D->SaveAsHTMLStream(&S, Dir.path());
    EXPECT_GT(S.Size(), 0);
    PageImage(D.get(), 0);  // drawn without the picture, which is no bitmap
}

// Every attribute of every kind of item spoiled in turn, and picture data cut or garbled: the
// document loads or is refused, and whatever loads is drawn, indexed, searched and converted with
// the spoiled item left out and its neighbours kept.
TEST(RpXDocument, ASpoiledItemIsLeftOutAndItsNeighboursKept) {
    const QByteArray Bmp = BlueBitmapFile();
    const String PlainHex = String::fromLatin1(Bmp.toHex().toUpper());
    const String LzwHex = String::fromLatin1(LZWEncode(Bmp).toHex().toUpper());
    const String Keep = TextItem(60, 40, u"уцелевший текст"_s, u"Keep"_s);
    struct TItem {
        const char* Name;
        String Start, Content;  // the start tag and the content line (may be empty)
    };
    const std::vector<TItem> Items = {
        {"text",
         u"<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"5\" Y=\"5\" Height=\"10\" Color=\"#000000\" FR=\"  0\" "
         "FW=\"Bold\" Dec=\"Italic Underline Strike\" CID=\"T\" DBR=\"2\" HA=\"L\" VA=\"T\" OX=\"5\" OY=\"5\" "
         "IW=\"300\" IH=\"50\">"_s,
         u"шапка"_s},
        {"graphic",
         u"<Item Type=\"Graphic\" LY=\"2\" X=\"10\" Y=\"10\" LW=\"0.5\" SP=\"0\" Width=\"20\" Height=\"10\" "
         "Color=\"#FF0000\" BC=\"#00FF00\" FT=\"SF\" CID=\"G\" DBR=\"0\">"_s,
         String()},
        {"plain image",
         u"<Item Type=\"Image\" X=\"5\" Y=\"20\" Width=\"30\" Height=\"20\" LY=\"1\" XS=\" 0.265\" YS=\" 0.265\" "
         "Cmp=\"None\" CID=\"I\" DBR=\"0\">"_s,
         PlainHex},
        {"packed image",
         u"<Item Type=\"Image\" X=\"40\" Y=\"20\" Width=\"30\" Height=\"20\" LY=\"1\" XS=\" 0.265\" YS=\" 0.265\" "
         "Cmp=\"lzw\" CID=\"J\" DBR=\"0\">"_s,
         LzwHex},
        {"band",
         u"<Item Type=\"Band\" X=\"0\" Y=\"100\" Width=\"300\" Height=\"40\" LY=\"1\" XS=\" 1.000\" YS=\" 1.000\" "
         "Cmp=\"none\" CID=\"B\" DBR=\"1\">"_s,
         String()},
        {"vector", u"<Item Type=\"Vector\">"_s, u" 1?10?20!2?110?20!9?2!4?1?1?30?30!10?5?5?слово!12?9"_s},
    };
    const QStringList BadValues = {u""_s,     u"abc"_s,    u"0"_s,      u"1e-300"_s,
                                   u"1e308"_s, u"-1e308"_s, u"2147483648"_s, u"#ZZZZZZ"_s};
    auto ItemText = [](const String& Start, const String& Content) {
        return Start + u"\r\n"_s + (Content.isEmpty() ? String() : Content + u"\r\n"_s) + u"</Item>\r\n"_s;
    };
    std::vector<std::pair<std::string, String>> Cases;
    const QRegularExpression AttrRe(u" (\\w+)=\"[^\"]*\""_s);
    for (const TItem& I : Items) {
        for (auto It = AttrRe.globalMatch(I.Start); It.hasNext();) {
            const QRegularExpressionMatch M = It.next();
            for (const String& V : BadValues) {
                String Start = I.Start;
                Start.replace(M.capturedStart(), M.capturedLength(), u" "_s + M.captured(1) + u"=\""_s + V + u"\""_s);
                Cases.emplace_back(std::string(I.Name) + " " + M.captured(1).toStdString() + "=" + V.toStdString(),
                                   ItemText(Start, I.Content));
            }
        }
        if (I.Content.isEmpty()) continue;
        const std::vector<std::pair<const char*, String>> Contents = {
            {"half", I.Content.left(I.Content.size() / 2)},
            {"odd", I.Content.left(I.Content.size() - 1)},
            {"garbled", String(I.Content).replace(u'F', u'Ж').replace(u'?', u'!')},
            {"first bytes", I.Content.left(30)},
            {"spoiled head", u"424D"_s + String(I.Content.size() - 4, u'F')},
        };
        for (const auto& [How, Content] : Contents)
            Cases.emplace_back(std::string(I.Name) + " content " + How, ItemText(I.Start, Content));
    }
    Cases.emplace_back("vector far off",
                       ItemText(u"<Item Type=\"Vector\">"_s,
                                u" 1?2147483647?-2147483648!2?2147483647?2147483647!3?0?0?2147483647?2147483647!"
                                "4?-2147483648?0?2147483647?9!9?2147483647!10?2147483647?5?x!12?2147483647"_s));
    QTemporaryDir Dir;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* Image = New<TImage>(Root.get());
    for (const auto& [Name, Item] : Cases) {
        SCOPED_TRACE(Name);
        TOwned<TRpXDocument> D = Loaded(Doc({Item + Keep, Keep}));
        ASSERT_TRUE(D->DocumentLoaded());
        D->SetImageControl(Image);
        D->SetZoomFactor(200);
        D->SetZoomFactor(100);
        D->RenderThumbnail(0, TRect(0, 0, 80, 60));
        String Text;
        int Rec = 0;
        D->GetControlFromPosition(30, 30, Text, Rec);
        D->GetBandFromPosition(30, 30, Text, Rec);
        D->MakeTextIndex();
        TStringList Found;
        D->FindText(u"уцелевший"_s, false, &Found);
        EXPECT_EQ(Found.Count(), 2);
        TMemoryStream Pdf;
        D->SaveAsPDFStream(&Pdf);
        ASSERT_GT(Pdf.Size(), 8);
        EXPECT_EQ(QByteArray(static_cast<const char*>(Pdf.Memory()), 5), QByteArray("%PDF-"));
        TMemoryStream Html;
        D->SaveAsHTMLStream(&Html, Dir.path());
        const String H = String::fromUtf8(static_cast<const char*>(Html.Memory()), qsizetype(Html.Size()));
        EXPECT_EQ(H.count(u"уцелевший текст"_s), 2);
        D->SetImageControl(nullptr);
    }
}

TEST(RpXDocument, ThumbnailsOfADocumentStillArriving) {
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    ASSERT_TRUE(D->InitialiseDoc(u"Т"_s, 100, 50, u"paper"_s, u"portrait"_s, String()));
    TOwned<TStringList> Page = NewOwned<TStringList>();
    for (int i = 1; i <= 7; ++i) {
        Page->Clear();
        Page->Add(u"<Page Number=\"%1\">"_s.arg(i));
        Page->Add(TextItem(5, 5, u"Лист %1"_s.arg(i)));
        Page->Add(u"</Page>"_s);
        D->acceptPage(Page.get());
    }
    EXPECT_EQ(D->Pagecount(), 7);
    EXPECT_EQ(D->TextIndex()->Count(), 7);  // pages are indexed as they arrive
    const TRect Cell(0, 0, 80, 80);
    EXPECT_NE(D->RenderThumbnail(5, Cell), nullptr);
    EXPECT_EQ(D->RenderThumbnail(6, Cell), nullptr);
    D->FinishReport();
    TOwned<TBitmap> Thumb = D->RenderThumbnail(6, Cell);
    ASSERT_NE(Thumb, nullptr);
    EXPECT_EQ(Thumb->Width(), 64);  // 80 % of the cell's width
    EXPECT_EQ(D->RenderThumbnail(7, Cell), nullptr);
}

// A document read whole (from a file, from a stream, or a composite's pages) has all its pages:
// every one of them gets its thumbnail, not only the first six of a report still arriving. The
// next report generated into the document arrives as the first did.
TEST(RpXDocument, ThumbnailsOfADocumentReadWholeShowEveryPage) {
    QStringList Pages;
    for (int i = 1; i <= 8; ++i) Pages << TextItem(5, 5, u"Лист %1"_s.arg(i));
    const String Text = Doc(Pages);
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"doc.rpx"_s);
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text.toUtf8());
    }
    const TRect Cell(0, 0, 80, 80);
    const std::pair<const char*, std::function<void(TRpXDocument*)>> Loads[] = {
        {"file", [&](TRpXDocument* D) { D->LoadFromFile(File); }},
        {"external file", [&](TRpXDocument* D) { D->ExternalLoadFromFile(File); }},
        {"stream", [&](TRpXDocument* D) {
             TMemoryStream S;
             const QByteArray B = Text.toUtf8();
             S.WriteBuffer(B.constData(), Integer(B.size()));
             D->LoadFromStream(&S);
         }},
    };
    for (const auto& [Name, Load] : Loads) {
        SCOPED_TRACE(Name);
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        Load(D.get());
        ASSERT_TRUE(D->DocumentLoaded());
        ASSERT_EQ(D->Pagecount(), 8);
        for (int i = 0; i < 8; ++i) EXPECT_NE(D->RenderThumbnail(i, Cell), nullptr) << "page " << i + 1;
    }
    // an empty document started for a report is no document read whole
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    ASSERT_TRUE(D->InitialiseDoc(u"Т"_s, 100, 50, u"paper"_s, u"portrait"_s, String()));
    TOwned<TStringList> Page = NewOwned<TStringList>();
    for (int i = 1; i <= 7; ++i) {
        Page->Clear();
        Page->Add(u"<Page Number=\"%1\">"_s.arg(i));
        Page->Add(TextItem(5, 5, u"Лист %1"_s.arg(i)));
        Page->Add(u"</Page>"_s);
        D->acceptPage(Page.get());
    }
    EXPECT_EQ(D->RenderThumbnail(6, Cell), nullptr);
}

// A document file set in place of a longer one is drawn at its first page: the page the first was
// at does not exist in it, and the picture of the first document's page does not stay.
TEST(RpXDocument, AShorterDocumentFileSetInPlaceIsDrawnAtItsFirstPage) {
    QStringList Three, One;
    for (int i = 1; i <= 3; ++i) Three << TextItem(5, 5 + 10 * i, u"Лист %1"_s.arg(i));
    One << TextItem(30, 30, u"Один лист"_s);
    QTemporaryDir Dir;
    const String Long = Dir.filePath(u"long.rpx"_s), Short = Dir.filePath(u"short.rpx"_s);
    for (const auto& [File, Pages] : {std::pair{Long, Three}, std::pair{Short, One}}) {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Doc(Pages).toUtf8());
    }
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    auto* Image = New<TImage>(Root.get());
    D->SetImageControl(Image);
    D->SetDocumentFile(Long);
    ASSERT_EQ(D->Pagecount(), 3);
    D->SetCurrentPage(2);
    D->SetDocumentFile(Short);
    ASSERT_EQ(D->Pagecount(), 1);
    EXPECT_EQ(D->CurrentPage(), 0);
    // the same page drawn by a document that only ever had the short file
    auto* Fresh = New<TRpXDocument>(Root.get());
    auto* FreshImage = New<TImage>(Root.get());
    Fresh->SetImageControl(FreshImage);
    Fresh->SetDocumentFile(Short);
    EXPECT_TRUE(Image->Picture()->Bitmap()->ToImage() == FreshImage->Picture()->Bitmap()->ToImage())
        << "the page shown is not the short document's";
    String Text;
    int Rec = -1;
    EXPECT_EQ(D->GetControlFromPosition(int(std::lround(31 * TRpXDocument::PixelsPerMM)), int(std::lround(31 * TRpXDocument::PixelsPerMM)), Text, Rec), u"L1"_s);
}

// ---- index, search and rewrites ------------------------------------------------------------------

TEST(RpXDocument, SearchFindsTextsByPageAndResultsOutliveTheIndex) {
    TOwned<TRpXDocument> D = Loaded(Doc({TextItem(10, 20, u"Total 12"_s), TextItem(1, 1, u"Итого: ноль"_s),
                                         TextItem(30, 40, u"total 7"_s) +
                                             u"<Item Type=\"Graphic\" LY=\"1\" X=\"1\" Y=\"1\" LW=\"1\" SP=\"0\" "
                                             "Width=\"1\" Height=\"1\" Color=\"#000000\" BC=\"#000000\" FT=\"Out\">"
                                             "total</Item>\r\n"_s}));
    D->MakeTextIndex();
    EXPECT_EQ(D->TextIndex()->Count(), 3);  // text items only
    TOwned<TStringList> Res = NewOwned<TStringList>();
    D->FindText(u"total"_s, false, Res.get());
    ASSERT_EQ(Res->Count(), 2);
    auto Item = [&](int i) { return static_cast<TPageItem*>(Res->Objects(i)); };
    EXPECT_EQ(Item(0)->DBRecord, 0);
    EXPECT_EQ(Item(1)->DBRecord, 2);
    EXPECT_EQ(Item(1)->ypos, 151);  // 40 mm at 96 pixels per inch
    D->FindText(u"total"_s, true, Res.get());  // appended, not cleared
    ASSERT_EQ(Res->Count(), 3);
    EXPECT_EQ(Res->Strings(2), u"total 7"_s);
    D->FindText(u"ИТОГО"_s, false, Res.get());
    ASSERT_EQ(Res->Count(), 4);
    EXPECT_EQ(Item(3)->DBRecord, 1);
    D->FindText(String(), false, Res.get());
    EXPECT_EQ(Res->Count(), 4);

    // Drawing a page empties the index; the results stay readable.
    D->RenderPage(1);
    EXPECT_EQ(D->TextIndex()->Count(), 0);
    EXPECT_EQ(Item(1)->cText, u"total 7"_s);
    EXPECT_EQ(Item(1)->DBRecord, 2);
    D->ClearSearchResults();
}

TEST(RpXDocument, PagesAreNumberedAndTokensReplacedInTextsOnly) {
    const String Footer = u"Страница #P из #N"_s;
    TOwned<TRpXDocument> D = Loaded(
        Doc({TextItem(1, 1, Footer), TextItem(1, 1, Footer), TextItem(1, 1, Footer, u"#P"_s)}, true,
            u"<Header Pagewidth=\"100\" Pageheight=\"50\"><Title>#P</Title></Header>\r\n"_s));
    ASSERT_TRUE(D->ReNumberpages(u"#P"_s, u"#N"_s));
    ASSERT_TRUE(D->DocumentLoaded());
    D->MakeTextIndex();
    ASSERT_EQ(D->TextIndex()->Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(D->TextIndex()->Strings(i), u"Страница %1 из 3"_s.arg(i + 1));
    EXPECT_EQ(D->GetPage(2).attribute(u"CID"_s), String());
    EXPECT_EQ(D->GetPage(2).firstChildElement().attribute(u"CID"_s), u"#P"_s) << "attributes are no text";

    // A replacement with markup characters stays text; the token in attributes stays.
    ASSERT_TRUE(D->ReplaceToken(u"Страница"_s, u"<b>Лист</b> & \"итог\""_s));
    D->MakeTextIndex();
    EXPECT_EQ(D->TextIndex()->Strings(0), u"<b>Лист</b> & \"итог\" 1 из 3"_s);
    EXPECT_EQ(D->Pagecount(), 3);
    // A token that occurs nowhere reloads the document unchanged.
    ASSERT_TRUE(D->ReplaceToken(u"нет такого"_s, u"x"_s));
    D->MakeTextIndex();
    EXPECT_EQ(D->TextIndex()->Count(), 3);
    // Element names are not text: the document keeps its pages.
    ASSERT_TRUE(D->ReplaceToken(u"Page"_s, u"Seite"_s));
    EXPECT_EQ(D->Pagecount(), 3);
}

// ---- output ------------------------------------------------------------------------------------------

TEST(RpXDocument, PdfHoldsEveryPageWithItsTexts) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    XDocReportFixture R;
    R.Export(File);
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    D->LoadFromFile(File);
    ASSERT_TRUE(D->DocumentLoaded());
    D->SetZoomFactor(150);
    const String Pdf = Dir.filePath(u"report.pdf"_s);
    D->SaveAsPDFFile(Pdf);
    EXPECT_EQ(D->ZoomFactor(), 150);

    const TRun Check = RunTool(u"qpdf"_s, {u"--check"_s, Pdf});
    EXPECT_EQ(Check.Code, 0) << Check.Out.toStdString();
    const TRun Info = RunTool(u"pdfinfo"_s, {Pdf});
    EXPECT_TRUE(Info.Out.contains("Pages:           3")) << Info.Out.toStdString();
    EXPECT_TRUE(Info.Out.contains("595 x 283 pts")) << Info.Out.toStdString();  // 210 × 100 mm
    for (int Page = 1; Page <= 3; ++Page) {
        const TRun T = RunTool(u"pdftotext"_s, {u"-f"_s, String::number(Page), u"-l"_s, String::number(Page),
                                                u"-layout"_s, Pdf, u"-"_s});
        const String Text = String::fromUtf8(T.Out);
        EXPECT_TRUE(Text.contains(XDocReportFixture::Title)) << Text.toStdString();
        EXPECT_TRUE(Text.contains(u"Страница %1"_s.arg(Page))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(u"Рабочий Пётр №"_s)) << Text.toStdString();
    }
    const TRun All = RunTool(u"pdftotext"_s, {Pdf, u"-"_s});
    for (int i = 1; i <= 15; ++i) EXPECT_TRUE(String::fromUtf8(All.Out).contains(u"Рабочий Пётр №%1"_s.arg(i))) << i;
}

// ---- every output, read back by outside readers -----------------------------------------------------

struct TOutputKind {
    const char* Ext;
    std::function<TOwned<TRpExportFilter>(const String&)> Make;
};
const TOutputKind OutputKinds[] = {
    {"rpx", [](const String& F) -> TOwned<TRpExportFilter> { return NewOwned<TRpXDocumentFilter>(F); }},
    {"pdf", [](const String& F) -> TOwned<TRpExportFilter> { return NewOwned<TRpPDFDocumentFilter>(F); }},
    {"html", [](const String& F) -> TOwned<TRpExportFilter> { return NewOwned<TRpGHTMLDocumentFilter>(F); }},
    {"xlsx", [](const String& F) -> TOwned<TRpExportFilter> { return NewOwned<TRpXLSXDocumentFilter>(F); }},
};

// The texts of an exported file as its outside reader finds them (xmllint and this system's own
// reader, qpdf and pdftotext, an HTML parser, openpyxl); a file the reader refuses fails the test.
String ReadBackTexts(const String& File) {
    String Text;
    const String Ext = QFileInfo(File).suffix();
    EXPECT_TRUE(QFile::exists(File));
    if (Ext == u"rpx"_s) {
        const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, File});
        EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        D->LoadFromFile(File);
        EXPECT_TRUE(D->DocumentLoaded());
        D->MakeTextIndex();
        for (int i = 0; i < D->TextIndex()->Count(); ++i) Text += D->TextIndex()->Strings(i) + u"\n"_s;
    } else if (Ext == u"pdf"_s) {
        const TRun Check = RunTool(u"qpdf"_s, {u"--check"_s, File});
        EXPECT_EQ(Check.Code, 0) << Check.Out.toStdString();
        Text = String::fromUtf8(RunTool(u"pdftotext"_s, {File, u"-"_s}).Out);
    } else if (Ext == u"html"_s) {
        const TRun Lint = RunTool(u"xmllint"_s, {u"--html"_s, u"--noout"_s, File});
        EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
        QFile H(File);
        EXPECT_TRUE(H.open(QIODevice::ReadOnly));
        Text = String::fromUtf8(H.readAll()).replace(u"&nbsp;"_s, u" "_s);
        EXPECT_TRUE(Text.trimmed().endsWith(u"</html>"_s, Qt::CaseInsensitive)) << Text.right(200).toStdString();
    } else {
        const String Python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
        const TRun Read = RunTool(Python, {u"-c"_s,
                                           u"import sys, openpyxl\n"
                                           "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                           "for row in ws.iter_rows(values_only=True):\n"
                                           "    print(' '.join(str(v) for v in row if v is not None))\n"_s,
                                           File});
        EXPECT_EQ(Read.Code, 0) << Read.Err.toStdString();
        Text = String::fromUtf8(Read.Out);
    }
    return Text;
}

// Runs Fn before the ninth detail line of the fixture's report is printed (on its second page).
void OnNinthDetail(XDocReportFixture& R, std::function<void()> Fn) {
    auto printed = std::make_shared<int>(0);
    for (int i = 0; i < R.Report->BandList()->Count(); ++i) {
        auto* B = static_cast<TRpBand*>(R.Report->BandList()->Items(i));
        if (B->BandType() != rbDetail) continue;
        B->BeforePrint = [printed, Fn](TObject*, bool&) {
            if (++*printed == 9) Fn();
        };
    }
}

// A run the user cancels halfway still ends in a whole file of every kind, holding the pages made
// before the cancel.
TEST(RpXDocument, ACancelledExportStillEndsInAWholeFile) {
    QTemporaryDir Dir;
    for (const TOutputKind& C : OutputKinds) {
        SCOPED_TRACE(C.Ext);
        XDocReportFixture R;
        OnNinthDetail(R, [&] { R.Report->Cancel(); });  // on the second page
        const String File = Dir.filePath(u"cancelled."_s + String::fromLatin1(C.Ext));
        {
            TOwned<TRpExportFilter> F = C.Make(File);
            R.Report->ExportToFilter(F.get());
        }
        ASSERT_TRUE(R.Report->Cancelled());
        const String Text = ReadBackTexts(File);
        EXPECT_TRUE(QRegularExpression(u"Рабочий Пётр №1\\b"_s).match(Text).hasMatch()) << Text.toStdString();
        EXPECT_FALSE(Text.contains(u"Рабочий Пётр №15"_s)) << Text.toStdString();
    }
}

// A composite report whose export the user cancels in a report before its last leaves the filter
// free for the next export: that one writes its own document alone, not after the cancelled pages.
TEST(RpXDocument, AFilterUsedAgainAfterACancelledCompositeWritesTheNextDocumentAlone) {
    QTemporaryDir Dir;
    for (const TOutputKind& C : OutputKinds) {
        SCOPED_TRACE(C.Ext);
        XDocReportFixture First, Second;
        auto Cancel = std::make_shared<bool>(true);
        OnNinthDetail(First, [&First, Cancel] {
            if (*Cancel) First.Report->Cancel();
        });
        TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
        Composite->OnAddReports = [&](TObject*) {
            Composite->Reports()->Add(First.Report);
            Composite->Reports()->Add(Second.Report);
        };
        const String File = Dir.filePath(u"composite."_s + String::fromLatin1(C.Ext));
        TOwned<TRpExportFilter> F = C.Make(File);
        Composite->ExportToFilter(F.get());
        EXPECT_TRUE(First.Report->Cancelled());
        EXPECT_FALSE(F->Active());
        EXPECT_FALSE(QFile::exists(File));  // no half document under the file's name
        *Cancel = false;
        First.Data->First();
        Second.Data->First();
        Composite->ExportToFilter(F.get());
        F.reset();
        const String Text = ReadBackTexts(File);
        int Firsts = 0;
        for (auto It = QRegularExpression(u"Рабочий Пётр №1(?!\\d)"_s).globalMatch(Text); It.hasNext(); It.next()) ++Firsts;
        EXPECT_EQ(Firsts, 2) << Text.toStdString();  // once in each report of the second export
        EXPECT_EQ(Text.count(u"Рабочий Пётр №15"_s), 2) << Text.toStdString();
        QFile::remove(File);
    }
}

// A picture that the report changes from one record to the next (in a band's BeforePrint, say)
// shows each record's own picture in HTML, and two reports of one document whose pictures have
// the same name each keep theirs: the picture file of that name held the last one drawn for all.
TEST(RpXDocument, HtmlPicturesChangedBetweenRecordsOrReportsKeepTheirOwn) {
    QTemporaryDir Dir;
    auto PictureOf = [](XDocReportFixture& R) {
        for (int i = 0; i < R.Root->ComponentCount(); ++i)
            if (auto* I = dynamic_cast<TRpImage*>(R.Root->Components(i)); I && I->Name() == u"Pic"_s) return I;
        return static_cast<TRpImage*>(nullptr);
    };
    auto SetColour = [](TRpImage* I, TColor C) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(40, 20);
        B.Canvas()->Brush()->SetColor(C);
        B.Canvas()->FillRect(TRect(0, 0, 40, 20));
        I->Picture()->SetGraphic(&B);
    };
    XDocReportFixture First, Second;
    TRpImage* Pic = PictureOf(First);
    ASSERT_NE(Pic, nullptr);
    // red for odd records, blue for even ones
    for (int i = 0; i < First.Report->BandList()->Count(); ++i) {
        auto* B = static_cast<TRpBand*>(First.Report->BandList()->Items(i));
        if (B->BandType() != rbDetail) continue;
        B->BeforePrint = [&First, Pic, SetColour](TObject*, bool&) {
            SetColour(Pic, First.Data->RecNo() % 2 ? clRed : clBlue);
        };
    }
    SetColour(PictureOf(Second), clLime);
    TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
    Composite->OnAddReports = [&](TObject*) {
        Composite->Reports()->Add(First.Report);
        Composite->Reports()->Add(Second.Report);
    };
    const String File = Dir.filePath(u"pictures.html"_s);
    TOwned<TRpGHTMLDocumentFilter> F = NewOwned<TRpGHTMLDocumentFilter>(File);
    Composite->ExportToFilter(F.get());
    F.reset();
    QFile H(File);
    ASSERT_TRUE(H.open(QIODevice::ReadOnly));
    const String Html = String::fromUtf8(H.readAll());
    QList<QRgb> Shown;
    static const QRegularExpression Img(u"<DIV ID=\"Pic\"[^>]*><img src=\"([^\"]+)\""_s);
    for (auto M = Img.globalMatch(Html); M.hasNext();) {
        const QImage I(Dir.filePath(QUrl::fromPercentEncoding(M.next().captured(1).toUtf8())));
        EXPECT_FALSE(I.isNull());
        Shown << (I.isNull() ? 0 : I.pixel(I.width() / 2, I.height() / 2));
    }
    ASSERT_EQ(Shown.size(), 30) << Html.toStdString();
    auto Near = [](QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) < 40 && std::abs(qGreen(A) - qGreen(B)) < 40 && std::abs(qBlue(A) - qBlue(B)) < 40;
    };
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(Near(Shown[i], i % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0))) << i << " " << std::hex << Shown[i];
    for (int i = 15; i < 30; ++i) EXPECT_TRUE(Near(Shown[i], qRgb(0, 255, 0))) << i << " " << std::hex << Shown[i];
}

// A run that fails halfway (the database gone while the rows are read, say) leaves a file of any
// kind as it was before: no half-written document in its place.
TEST(RpXDocument, AFailedExportKeepsTheFileThatWasThere) {
    QTemporaryDir Dir;
    for (const TOutputKind& C : OutputKinds) {
        SCOPED_TRACE(C.Ext);
        XDocReportFixture R;
        OnNinthDetail(R, [] { throw EDatabaseError(u"server closed the connection unexpectedly"_s); });
        const String File = Dir.filePath(u"failed."_s + String::fromLatin1(C.Ext));
        {
            QFile Old(File);
            ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
            Old.write("the earlier file");
        }
        {
            TOwned<TRpExportFilter> F = C.Make(File);
            EXPECT_THROW(R.Report->ExportToFilter(F.get()), Exception);
        }
        QFile Now(File);
        ASSERT_TRUE(Now.open(QIODevice::ReadOnly));
        EXPECT_EQ(Now.readAll(), QByteArray("the earlier file"));
        const QStringList Left = QDir(Dir.path()).entryList(QDir::Files);
        EXPECT_EQ(Left, QStringList{QFileInfo(File).fileName()}) << Left.join(u' ').toStdString();
        QFile::remove(File);
    }
}

// A filter whose run failed halfway, used again for the next run, writes that run's document whole
// and alone: nothing of the failed run's half document stays in it.
TEST(RpXDocument, AFilterUsedAgainAfterAFailedRunWritesTheNextDocumentAlone) {
    QTemporaryDir Dir;
    for (const TOutputKind& C : OutputKinds) {
        SCOPED_TRACE(C.Ext);
        XDocReportFixture R;
        auto Fail = std::make_shared<bool>(true);
        OnNinthDetail(R, [Fail] {
            if (*Fail) throw EDatabaseError(u"server closed the connection unexpectedly"_s);
        });
        const String File = Dir.filePath(u"again."_s + String::fromLatin1(C.Ext));
        TOwned<TRpExportFilter> F = C.Make(File);
        EXPECT_THROW(R.Report->ExportToFilter(F.get()), Exception);
        *Fail = false;
        R.Data->First();
        R.Report->ExportToFilter(F.get());
        F.reset();
        const String Text = ReadBackTexts(File);
        int First = 0;
        for (auto It = QRegularExpression(u"Рабочий Пётр №1(?!\\d)"_s).globalMatch(Text); It.hasNext(); It.next()) ++First;
        EXPECT_EQ(First, 1) << Text.toStdString();
        EXPECT_TRUE(Text.contains(u"Рабочий Пётр №15"_s)) << Text.toStdString();
    }
}

// A report whose query brings no rows still gives a whole file of every kind with its page header
// and footer (a workbook holds only the columns' cells, here an empty detail line at most).
TEST(RpXDocument, AReportWithoutRowsStillExports) {
    QTemporaryDir Dir;
    for (const TOutputKind& C : OutputKinds) {
        SCOPED_TRACE(C.Ext);
        XDocReportFixture R;
        R.Data->First();
        while (R.Data->RecordCount() > 0) R.Data->Delete();
        const String File = Dir.filePath(u"empty."_s + String::fromLatin1(C.Ext));
        {
            TOwned<TRpExportFilter> F = C.Make(File);
            R.Report->ExportToFilter(F.get());
        }
        const bool Workbook = String::fromLatin1(C.Ext) == u"xlsx"_s;
        if (Workbook && !QFile::exists(File)) continue;
        const String Text = ReadBackTexts(File);
        if (!Workbook) {
            EXPECT_TRUE(Text.contains(u"Страница 1"_s)) << Text.toStdString();
        }
        EXPECT_FALSE(Text.contains(u"Рабочий"_s)) << Text.toStdString();
    }
}

// The colours of the pictures an exported file holds, in their order: "red", "blue" or "other" at
// each picture's centre (pictures left blank are left out).
QStringList PictureColours(const String& File) {
    QStringList Colours;
    auto Add = [&Colours](const QImage& I) {
        if (I.isNull()) return;
        const QColor C = I.pixelColor(I.width() / 2, I.height() / 2);
        if (C.red() > 200 && C.green() < 60 && C.blue() < 60) Colours << u"red"_s;
        else if (C.blue() > 200 && C.red() < 60 && C.green() < 60) Colours << u"blue"_s;
        else if (C != QColor(Qt::white)) Colours << u"other"_s;
    };
    const String Ext = QFileInfo(File).suffix();
    if (Ext == u"rpx"_s) {
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        D->LoadFromFile(File);
        for (int p = 0; p < D->Pagecount(); ++p)
            for (QDomElement E = D->GetPage(p).firstChildElement(); !E.isNull(); E = E.nextSiblingElement())
                if (E.attribute(u"Type"_s) == u"Image"_s)
                    Add(QImage::fromData(rpxdoc::ItemPictureData(E.attribute(u"Cmp"_s), E.text()), "BMP"));
    } else if (Ext == u"pdf"_s) {
        QTemporaryDir Out;
        EXPECT_EQ(RunTool(u"pdfimages"_s, {u"-png"_s, File, Out.filePath(u"i"_s)}).Code, 0);
        QStringList Files = QDir(Out.path()).entryList({u"i-*.png"_s}, QDir::Files, QDir::Name);
        for (const String& F : Files) Add(QImage(Out.filePath(F)));
    } else if (Ext == u"html"_s) {
        QFile H(File);
        EXPECT_TRUE(H.open(QIODevice::ReadOnly));
        const String Html = String::fromUtf8(H.readAll());
        for (auto It = QRegularExpression(u"<img src=\"([^\"]+)\""_s).globalMatch(Html); It.hasNext();)
            Add(QImage(QFileInfo(File).dir().filePath(It.next().captured(1))));
    }
    return Colours;
}

// Pictures read from a field: each record's own, also after one that holds no picture, a cut one
// or one whose head asks for an absurd size; those are left out and the rest of the report kept.
TEST(RpXDocument, PicturesFromAFieldAreEachRecordsOwnAndDamagedOnesLeftOut) {
    auto BitmapFile = [](TColor Colour) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(40, 20);
        B.Canvas()->Brush()->SetColor(Colour);
        B.Canvas()->FillRect(TRect(0, 0, 40, 20));
        TMemoryStream Saved;
        B.SaveToStream(&Saved);
        return QByteArray(static_cast<const char*>(Saved.Memory()), qsizetype(Saved.Size()));
    };
    const QByteArray Red = BitmapFile(clRed);
    QByteArray Huge = Red.left(54);  // a head declaring 60000 x 60000 pixels, and no pixels
    for (int At : {18, 22}) {
        const quint32 Side = 60000;
        for (int b = 0; b < 4; ++b) Huge[At + b] = char((Side >> (8 * b)) & 0xFF);
    }
    const std::vector<std::pair<String, QByteArray>> Pictures = {
        {u"красный"_s, Red},
        {u"мусор"_s, QByteArray("\x89PNG\r\n\x1a\n not really a picture at all")},
        {u"обрезанный"_s, Red.left(Red.size() / 2)},
        {u"голова"_s, Red.left(20)},
        {u"огромный"_s, Huge},
        {u"пустой"_s, QByteArray()},
        {u"синий"_s, BitmapFile(clBlue)},
    };
    QTemporaryDir Dir;
    for (const TOutputKind& C : OutputKinds) {
        SCOPED_TRACE(C.Ext);
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        TRpReport* Report = NewReportOnCustomPage(Root.get());
        auto* Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"NAME"_s, ftString, 40);
        Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
        Data->CreateDataSet();
        for (const auto& [Name, Bytes] : Pictures) Data->AppendRecord({Name, VarByteArrayOf(Bytes)});
        Data->First();
        Report->SetDataSet(Data);
        TRpBand* Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(150);
        auto* T = New<TRpDBText>(Root.get());
        T->SetParent(Detail);
        XDocReportFixture::Place(T, 0, 0, 600, 80);
        T->SetDataSet(Data);
        T->SetDataField(u"NAME"_s);
        T->SetXLColumn(1);
        int Left = 700;
        for (const bool Stretch : {false, true}) {
            auto* I = New<TRpDBImage>(Root.get());
            I->SetParent(Detail);
            XDocReportFixture::Place(I, Left, 0, 260, 130);
            I->SetDataSet(Data);
            I->SetDataField(u"PIC"_s);
            I->SetStretch(Stretch);
            auto* G = New<TRpGrDBImage>(Root.get());
            G->SetParent(Detail);
            XDocReportFixture::Place(G, Left + 300, 0, 260, 130);
            G->SetDataSet(Data);
            G->SetDataField(u"PIC"_s);
            G->SetStretch(Stretch);
            Left += 600;
        }
        const String File = Dir.filePath(u"pictures."_s + String::fromLatin1(C.Ext));
        {
            TOwned<TRpExportFilter> F = C.Make(File);
            Report->ExportToFilter(F.get());
        }
        const String Text = ReadBackTexts(File);
        for (const auto& [Name, Bytes] : Pictures) EXPECT_TRUE(Text.contains(Name)) << Name.toStdString();
        if (String::fromLatin1(C.Ext) == u"xlsx"_s) continue;  // a workbook holds no pictures
        // the first record's four pictures, the last record's four, nothing between
        const QStringList Expected = QStringList(4, u"red"_s) + QStringList(4, u"blue"_s);
        EXPECT_EQ(PictureColours(File).join(u' ').toStdString(), Expected.join(u' ').toStdString());
    }
}

TEST(RpXDocument, AReportSavedAsADocumentFile) {
    QTemporaryDir Dir;
    XDocReportFixture R;
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    const String File = Dir.filePath(u"saved.rpx"_s);
    D->SaveReportAsXML(R.Report, File);
    ASSERT_TRUE(D->DocumentLoaded());
    TOwned<TRpXDocument> Back = NewOwned<TRpXDocument>(nullptr);
    Back->LoadFromFile(File);
    ASSERT_TRUE(Back->DocumentLoaded());
    EXPECT_EQ(Back->Pagecount(), 3);
    const TRun Lint = RunTool(u"xmllint"_s, {u"--noout"_s, u"--valid"_s, File});
    EXPECT_EQ(Lint.Code, 0) << Lint.Err.toStdString();
}

// A report freed by one of its own events while it is saved as a document file ends the run
// there: no file is written, and the document does not touch the report afterwards.
TEST(RpXDocument, AReportFreedWhileItIsSavedWritesNoFile) {
    QTemporaryDir Dir;
    for (const bool Shown : {false, true}) {
        SCOPED_TRACE(Shown ? "with progress" : "without progress");
        XDocReportFixture R;
        TRpCustomBand* Detail = R.Report->FirstBand(rbDetail);
        ASSERT_NE(Detail, nullptr);
        Detail->BeforePrint = [&](TObject*, bool&) {
            if (R.Report->RecordNumber() == 3) R.Root.reset();
        };
        TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
        D->ShowProgress = Shown;
        const String File = Dir.filePath(Shown ? u"shown.rpx"_s : u"hidden.rpx"_s);
        EXPECT_NO_THROW(D->SaveReportAsXML(R.Report, File));
        EXPECT_FALSE(R.Root);
        EXPECT_FALSE(QFile::exists(File));
    }
}

// The document freed by one of the report's events while it shows the report or saves it as a
// file: the run goes on to its end without handing the document another page, and nothing is
// saved for it.
TEST(RpXDocument, ADocumentFreedWhileItTakesAReportIsNotTouchedAgain) {
    // a viewer that shows no window, whichever one an earlier test installed
    struct TSilentViewer {
        TRpXMLPreviewInterfaceClass Previous = RpXMLPreviewInterfaceClass;
        TSilentViewer() {
            RpXMLPreviewInterfaceClass = [](TComponent* O) -> TRpXMLPreviewInterface* { return New<TRpXMLPreviewInterface>(O); };
        }
        ~TSilentViewer() { RpXMLPreviewInterfaceClass = Previous; }
    } Silent;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"freed.rpx"_s);
    for (const bool Saved : {false, true}) {
        SCOPED_TRACE(Saved ? "saved as a file" : "viewed");
        XDocReportFixture R;
        TRpXDocument* D = New<TRpXDocument>(R.Root.get());
        TRpCustomBand* Detail = R.Report->FirstBand(rbDetail);
        ASSERT_NE(Detail, nullptr);
        Detail->BeforePrint = [&](TObject*, bool&) {
            if (R.Report->RecordNumber() == 8 && D) FreeAndNil(D);
        };
        TRpXDocument* Called = D;
        if (Saved) EXPECT_NO_THROW(Called->SaveReportAsXML(R.Report, File));
        else EXPECT_NO_THROW(Called->ViewReport(R.Report));
        EXPECT_EQ(D, nullptr);
        EXPECT_FALSE(QFile::exists(File));
    }
}

const char* const HtmlReader = R"PY(
import json, sys
from html.parser import HTMLParser
VOID = {"br","hr","img","meta"}
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.texts, self.imgs, self.title, self.in_title = [], [], [], [], "", False
        self.charset = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "img": self.imgs.append(a.get("src"))
        if tag == "meta": self.charset = a.get("charset")
        if tag == "title": self.in_title = True
        if tag not in VOID: self.stack.append(tag)
    def handle_endtag(self, tag):
        if tag == "title": self.in_title = False
        if not self.stack or self.stack[-1] != tag: self.errors.append("unexpected </%s>" % tag)
        else: self.stack.pop()
    def handle_data(self, d):
        if self.in_title: self.title += d
        elif d.strip(): self.texts.append(d.strip())
r = Reader()
r.feed(open(sys.argv[1], encoding="utf-8").read())
r.close()
if r.stack: r.errors.append("unclosed " + ",".join(r.stack))
sys.stdout.buffer.write(json.dumps({"errors": r.errors, "texts": r.texts, "imgs": r.imgs, "title": r.title,
                                    "charset": r.charset}, ensure_ascii=False).encode("utf-8"))
)PY";

TEST(RpXDocument, HtmlIsReadByAParserWithItsPicturesBesideIt) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    FormatSettings.DecimalSeparator = u',';
    XDocReportFixture R;
    R.Export(File);
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    D->LoadFromFile(File);
    ASSERT_TRUE(D->DocumentLoaded());
    D->SetReportTitle(u"Итоги & <цех>"_s);
    // A file of the same name as a first picture is not overwritten.
    QFile Old(Dir.filePath(u"out_Image0.jpg"_s));
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("keep");
    Old.close();
    const String Html = Dir.filePath(u"out.html"_s);
    D->SaveAsHTMLFile(Html);

    const TRun Run = RunTool(u"python3"_s, {u"-c"_s, String::fromLatin1(HtmlReader), Html});
    ASSERT_EQ(Run.Code, 0) << Run.Err.toStdString();
    const QJsonObject O = QJsonDocument::fromJson(Run.Out).object();
    EXPECT_TRUE(O[u"errors"_s].toArray().isEmpty()) << Run.Out.toStdString();
    EXPECT_EQ(O[u"title"_s].toString().trimmed(), u"Итоги & <цех>"_s);
    EXPECT_EQ(O[u"charset"_s].toString(), u"utf-8"_s);
    QStringList Texts;
    for (const QJsonValue& V : O[u"texts"_s].toArray()) Texts << V.toString();
    EXPECT_EQ(Texts.count(XDocReportFixture::Title), 3);
    for (int i = 1; i <= 15; ++i) EXPECT_TRUE(Texts.contains(u"Рабочий Пётр №%1"_s.arg(i))) << i;
    const QJsonArray Imgs = O[u"imgs"_s].toArray();
    ASSERT_EQ(Imgs.size(), 15);
    QSet<String> Names;
    for (const QJsonValue& V : Imgs) {
        const String Name = V.toString();
        Names.insert(Name);
        EXPECT_TRUE(Name.startsWith(u"out_Image"_s));
        QImage Pic(Dir.filePath(Name));
        ASSERT_FALSE(Pic.isNull()) << Name.toStdString();
        // The compressed pictures are decoded: blue top-left, red bottom-right.
        EXPECT_GT(Pic.pixelColor(2, 2).blue(), 200);
        EXPECT_GT(Pic.pixelColor(Pic.width() - 3, Pic.height() - 3).red(), 200);
    }
    EXPECT_EQ(Names.size(), 15);
    EXPECT_FALSE(Names.contains(u"out_Image0.jpg"_s));
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("keep"));

    // Positions: numbers are CSS numbers whatever the format settings.
    QFile H(Html);
    ASSERT_TRUE(H.open(QIODevice::ReadOnly));
    const QByteArray Bytes = H.readAll();
    EXPECT_TRUE(Bytes.contains("font-size:10.0pt")) << "sizes are written with a point";
    EXPECT_TRUE(Bytes.contains("font-style:normal"));
}

// The pictures are named after the page's file; a name with characters an address reads otherwise
// ('#' begins a fragment, '?' a query, '%' an escape) still leads the browser to them.
TEST(RpXDocument, HtmlPicturesAreFoundFromAPageWhoseNameHoldsAddressCharacters) {
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    XDocReportFixture R;
    R.Export(File);
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    D->LoadFromFile(File);
    ASSERT_TRUE(D->DocumentLoaded());
    const String Html = Dir.filePath(u"Отчёт #3 на 50% ?.html"_s);
    D->SaveAsHTMLFile(Html);
    QFile H(Html);
    ASSERT_TRUE(H.open(QIODevice::ReadOnly));
    const String Text = String::fromUtf8(H.readAll());
    int Count = 0;
    for (auto It = QRegularExpression(u"<img src=\"([^\"]+)\""_s).globalMatch(Text); It.hasNext(); ++Count) {
        const QUrl Url = QUrl::fromLocalFile(Html).resolved(QUrl(It.next().captured(1)));
        EXPECT_TRUE(Url.fragment().isEmpty() && Url.query().isEmpty()) << Url.toString().toStdString();
        EXPECT_FALSE(QImage(Url.toLocalFile()).isNull()) << Url.toString().toStdString();
    }
    EXPECT_EQ(Count, 15);
}

// Written at a zoom, every page keeps its items below those of the page before: the pages follow
// each other at their zoomed height.
TEST(RpXDocument, HtmlPagesAtAZoomDoNotRunIntoEachOther) {
    const QByteArray Bytes = BlueBitmapFile();
    const String Picture = u"<Item Type=\"Image\" X=\"5\" Y=\"1\" Width=\"30\" Height=\"20\" LY=\"1\" XS=\" 0.265\" "
                           "YS=\" 0.265\" Cmp=\"None\" CID=\"I\" DBR=\"0\">\r\n%1\r\n</Item>\r\n"_s
                               .arg(String::fromLatin1(Bytes.toHex().toUpper()));
    TOwned<TRpXDocument> D = Loaded(Doc({TextItem(1, 45, u"bottom"_s), TextItem(1, 1, u"top"_s) + Picture}));
    for (const int Zoom : {100, 200, 50}) {
        SCOPED_TRACE(Zoom);
        D->SetZoomFactor(Zoom);
        TMemoryStream S;
        QTemporaryDir Dir;
        D->SaveAsHTMLStream(&S, Dir.path());
        const String Html = String::fromUtf8(static_cast<const char*>(S.Memory()), qsizetype(S.Size()));
        auto Top = [&Html](const String& Before) {
            const auto M = QRegularExpression(u"top:(\\d+)px;[^\\n]*"_s + Before).match(Html);
            return M.hasMatch() ? M.captured(1).toInt() : -1;
        };
        // 50 mm at 96 pixels an inch is 189 pixels a page at zoom 100.
        const int Page = int(std::lround(50 / 25.4 * 96 * Zoom / 100));
        EXPECT_EQ(Top(u">top</DIV>"_s), Page + int(std::lround(1 / 25.4 * 96 * Zoom / 100))) << Html.toStdString();
        EXPECT_LT(Top(u">bottom</DIV>"_s), Page);
        EXPECT_EQ(Top(u"<img src"_s), int(std::lround(Page + 1 / 25.4 * 96 * Zoom / 100 - 5)));
    }
}

TEST(RpXDocument, HtmlItalicAndRunLengthData) {
    TOwned<TRpXDocument> D = Loaded(
        Doc({TextItem(1, 1, u"курсив"_s).replace(u"Dec=\"none none \""_s, u"Dec=\"Italic none \""_s) +
             TextItem(1, 10, u"a &lt; b"_s)}));
    TMemoryStream S;
    QTemporaryDir Dir;
    D->SaveAsHTMLStream(&S, Dir.path());
    const String Html = String::fromUtf8(static_cast<const char*>(S.Memory()), qsizetype(S.Size()));
    // the text right after the tag, with no line break that the kept white space would show
    EXPECT_TRUE(Html.contains(u"font-style:italic;font-weight :normal;white-space:pre;\">курсив</DIV>\r\n"_s)) << Html.toStdString();
    EXPECT_TRUE(Html.contains(u"a &lt; b"_s));

    struct TCase {
        QByteArray In, Out;
    };
    const TCase Cases[] = {
        {QByteArray("\x02" "abc"), QByteArray("abc")},
        {QByteArray("\xFF" "x"), QByteArray("xx")},
        {QByteArray("\x81" "y"), QByteArray(128, 'y')},
        {QByteArray("\x80" "z"), QByteArray(129, 'z')},
        {QByteArray("\x00" "q" "\xFE" "r", 4), QByteArray("qrrr")},
        {QByteArray("\x05" "ab"), QByteArray("ab")},  // cut short
    };
    for (const TCase& C : Cases) {
        TMemoryStream In, Out;
        In.WriteBuffer(C.In.constData(), Integer(C.In.size()));
        TRpXDocument::RLEDecode(&In, &Out);
        EXPECT_EQ(QByteArray(static_cast<const char*>(Out.Memory()), qsizetype(Out.Size())), C.Out);
    }
}

// A fake printer for one test: every job's sheets recorded as metafiles.
struct TFakePrinter {
    TFakePrinterBackend Backend;
    TPrinterBackend* Previous;
    TFakePrinter() {
        Backend.Table = {TFakePrinterBackend::Device(u"Fake"_s)};
        Previous = SetPrinterBackend(&Backend);
        SetPrinter(nullptr);
    }
    ~TFakePrinter() {
        SetPrinter(nullptr);
        SetPrinterBackend(Previous == QtPrinterBackend() ? nullptr : Previous);
    }
};

QStringList SheetTexts(const QByteArray& Data) {
    QStringList Texts;
    EnumEnhMetaFile(Data, [&Texts](const TEnhMetaRecord& R) {
        TEnhMetaText T;
        if (DecodeExtTextOutW(R, T)) Texts << T.Text;
        return true;
    });
    return Texts;
}

TEST(RpXDocument, PrintsTheSettingsRange) {
    TFakePrinter Fake;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    QStringList Pages;
    for (int i = 1; i <= 5; ++i) Pages << TextItem(5, 5, u"Лист %1"_s.arg(i));
    auto* D = New<TRpXDocument>(Root.get());
    ASSERT_TRUE(D->LoadDocumentText(Doc(Pages)));
    D->SetZoomFactor(50);
    D->Print(Printer());  // no report: nothing happens
    EXPECT_TRUE(Fake.Backend.Jobs.empty());
    auto* Rep = New<TRpReport>(Root.get());
    D->SetRpReport(Rep);
    Rep->PrinterSettings()->SetLastPage(0);
    D->Print(Printer());
    EXPECT_TRUE(Fake.Backend.Jobs.empty());
    Rep->PrinterSettings()->SetFirstPage(2);
    Rep->PrinterSettings()->SetLastPage(3);
    D->Print(Printer());
    ASSERT_EQ(Fake.Backend.Jobs.size(), 1u);
    const auto& Job = Fake.Backend.Jobs[0];
    EXPECT_TRUE(Job.Ended);
    ASSERT_EQ(Job.Sheets.size(), 2u);
    EXPECT_EQ(SheetTexts(Job.Sheets[0]), QStringList{u"Лист 2"_s});
    EXPECT_EQ(SheetTexts(Job.Sheets[1]), QStringList{u"Лист 3"_s});
    EXPECT_EQ(D->ZoomFactor(), 100);
}

// A print, a copy or a thumbnail draws at its own canvas's resolution; the page shown after it is
// zoomed, hit and written as HTML at the page image's, as before.
TEST(RpXDocument, APrintOrACopyLeavesThePageImagesResolutionAlone) {
    TFakePrinter Fake;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    auto* Image = New<TImage>(Root.get());
    D->SetImageControl(Image);
    ASSERT_TRUE(D->LoadDocumentText(Doc({TextItem(40, 30, u"Итого"_s), TextItem(5, 5, u"Лист"_s)})));
    auto* Rep = New<TRpReport>(Root.get());
    Rep->PrinterSettings()->SetFirstPage(1);
    Rep->PrinterSettings()->SetLastPage(1);
    D->SetRpReport(Rep);
    D->RenderPage(0);
    D->ZoomToHeight(400);
    const Extended Zoom = D->ZoomFactor();
    const int Height = Image->Height();
    EXPECT_NEAR(Height, 400, 1);
    auto Html = [&] {
        TMemoryStream S;
        QTemporaryDir Dir;
        D->SaveAsHTMLStream(&S, Dir.path());
        return QByteArray(static_cast<const char*>(S.Memory()), qsizetype(S.Size()));
    };
    const QByteArray Before = Html();
    String Text;
    int Rec = 0;
    const int Px = int(40 * 96 / 25.4 * Zoom / 100) + 2, Py = int(30 * 96 / 25.4 * Zoom / 100) + 2;
    EXPECT_EQ(D->GetControlFromPosition(Px, Py, Text, Rec), u"L1"_s);

    const std::vector<std::pair<const char*, std::function<void()>>> Draws = {
        {"print", [&] { D->Print(Printer()); }},
        {"copy", [&] {
             TBitmap Copy;
             D->RenderPageToBM(&Copy, 0);
         }},
        {"thumbnail", [&] { (void)D->RenderOneThumb(0, 2000, 1000, TRect(0, 0, 100, 100)); }},
    };
    for (const auto& [Name, Draw] : Draws) {
        SCOPED_TRACE(Name);
        D->SetZoomFactor(Zoom);
        Draw();
        D->ZoomToHeight(400);
        EXPECT_NEAR(D->ZoomFactor(), Zoom, 1e-6);
        EXPECT_EQ(Image->Height(), Height);
        EXPECT_EQ(Html(), Before);
        EXPECT_EQ(D->GetControlFromPosition(Px, Py, Text, Rec), u"L1"_s);
    }
    ASSERT_EQ(Fake.Backend.Jobs.size(), 1u);
}

// The viewer's Print writes the report's printer settings into the printer's device mode and
// raises the report's OnApplyPrinterSettings with the viewer as sender; the viewer's events reach
// the report.
TEST(RpXDocument, TheViewerPrintsWithTheReportsSettingsAndRaisesItsEventsOnTheReport) {
    TFakePrinter Fake;
    const TRpXMLPreviewInterfaceClass Previous = RpXMLPreviewInterfaceClass;
    RpInstallXMLViewer();
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnCustomPage(Root.get());
    TRpBand* Title = R->CreateBand(rbTitle);
    Title->SetNativeHeight(100);
    auto* L = New<TRpLabel>(Root.get());
    L->SetParent(Title);
    L->SetCaption(u"Наряд"_s);
    TRpPrinterSettings* S = R->PrinterSettings();
    S->SetCopies(2);
    S->SetOutputBin(Lower);
    S->SetCollate(DMCOLLATE_TRUE);
    S->SetColorOption(DMCOLOR_MONOCHROME);
    S->SetPrintQuality(300);
    std::vector<TPrevEventType> Events;
    TObject* EventSender = nullptr;
    R->OnPrevXEvent = [&](TObject* Sender, TPrevEventType E, const String&, const String&, int) {
        Events.push_back(E);
        EventSender = Sender;
    };
    TObject* ApplySender = nullptr;
    R->OnApplyPrinterSettings = [&](TObject* Sender, bool&, TDeviceMode*) { ApplySender = Sender; };

    auto* D = New<TRpXDocument>(Root.get());
    D->ViewReport(R);
    auto* W = D->ImageControl() ? dynamic_cast<TRpXStandardViewer*>(D->ImageControl()->Owner()) : nullptr;
    ASSERT_NE(W, nullptr);
    W->PrintClick(nullptr);
    EXPECT_EQ(Events, std::vector<TPrevEventType>{etPrintButton});
    EXPECT_EQ(EventSender, D);
    EXPECT_EQ(ApplySender, W);
    ASSERT_EQ(Fake.Backend.Jobs.size(), 1u);
    const TDeviceMode& M = Fake.Backend.Jobs[0].Mode;
    EXPECT_EQ(M.dmCopies, 2);
    EXPECT_EQ(M.dmDefaultSource, DMBIN_LOWER);
    EXPECT_EQ(M.dmCollate, DMCOLLATE_TRUE);
    EXPECT_EQ(M.dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(M.dmPrintQuality, 300);
    EXPECT_EQ(SheetTexts(Fake.Backend.Jobs[0].Sheets.at(0)), QStringList{u"Наряд"_s});
    W->Close();
    Application->ProcessMessages();
    RpXMLPreviewInterfaceClass = Previous;
}

// ---- a disk that fails under the savers ---------------------------------------------------------

TEST(RpXDocument, EverySaverKeepsTheOldFileWhenTheDiskFails) {
    using sdelka::test::ExpectSaverKeepsOldFile;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    XDocReportFixture R;
    R.Export(File);
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    D->LoadFromFile(File);
    ASSERT_TRUE(D->DocumentLoaded());

    {
        SCOPED_TRACE("the XML document filter");
        ExpectSaverKeepsOldFile([&](const String& Name) { R.Export(Name); }, u"export.rpx"_s);
    }
    {
        SCOPED_TRACE("the XML document");
        ExpectSaverKeepsOldFile([&](const String& Name) { D->SaveToFile(Name); }, u"saved.rpx"_s);
    }
    {
        SCOPED_TRACE("PDF from the XML document");
        ExpectSaverKeepsOldFile([&](const String& Name) { D->SaveAsPDFFile(Name); }, u"doc.pdf"_s);
    }
    {
        SCOPED_TRACE("HTML from the XML document");
        ExpectSaverKeepsOldFile([&](const String& Name) { D->SaveAsHTMLFile(Name); }, u"doc.html"_s);
    }
    {
        SCOPED_TRACE("PDF from the report");
        ExpectSaverKeepsOldFile([&](const String& Name) {
            TOwned<TRpPDFDocumentFilter> F = NewOwned<TRpPDFDocumentFilter>(Name);
            R.Report->ExportToFilter(F.get());
        }, u"report.pdf"_s);
    }
    {
        SCOPED_TRACE("HTML from the report");
        ExpectSaverKeepsOldFile([&](const String& Name) {
            TOwned<TRpGHTMLDocumentFilter> F = NewOwned<TRpGHTMLDocumentFilter>(Name);
            R.Report->ExportToFilter(F.get());
        }, u"report.html"_s);
    }
    {
        SCOPED_TRACE("a workbook from the report");
        ExpectSaverKeepsOldFile([&](const String& Name) {
            TOwned<TRpXLSXDocumentFilter> F = NewOwned<TRpXLSXDocumentFilter>(Name);
            R.Report->ExportToFilter(F.get());
        }, u"report.xlsx"_s);
    }
}

}  // namespace

namespace {

// A document of thousands of pages: each page is found by its number, the text index holds every
// page's texts, a search reaches the last page, the pages are numbered throughout, and a page
// added afterwards is the last one (each page is reached without a search of the whole document).
// A rewrite of a document on show (its page numbers, a token) shows at once on its current page,
// and clicks on that page still find its texts.
TEST(RpXDocument, ARewriteOfADocumentOnShowIsDrawnAtOnce) {
    QStringList Pages;
    for (int i = 1; i <= 2; ++i) Pages << TextItem(30, 30, u"Лист #P из #N"_s, u"Footer"_s);
    const String Text = Doc(Pages);
    QStringList Done;
    for (int i = 1; i <= 2; ++i) Done << TextItem(30, 30, u"Лист %1 из 2"_s.arg(i), u"Footer"_s);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* Expected = New<TRpXDocument>(Root.get());
    auto* ExpectedImage = New<TImage>(Root.get());
    Expected->SetImageControl(ExpectedImage);
    ASSERT_TRUE(Expected->LoadDocumentText(Doc(Done)));
    Expected->RenderPage(1);
    auto* D = New<TRpXDocument>(Root.get());
    auto* Image = New<TImage>(Root.get());
    D->SetImageControl(Image);
    ASSERT_TRUE(D->LoadDocumentText(Text));
    D->SetCurrentPage(1);
    ASSERT_TRUE(D->ReNumberpages(u"#P"_s, u"#N"_s));
    EXPECT_TRUE(Image->Picture()->Bitmap()->ToImage() == ExpectedImage->Picture()->Bitmap()->ToImage())
        << "the page shown is the one before the rewrite";
    String Found;
    int Rec = -1;
    const int At = int(std::lround(31 * TRpXDocument::PixelsPerMM));
    EXPECT_EQ(D->GetControlFromPosition(At, At, Found, Rec), u"Footer"_s);
    EXPECT_EQ(Found, u"Лист 2 из 2"_s);
}

TEST(RpXDocument, ADocumentOfManyPagesIsIndexedSearchedAndNumberedThroughout) {
    constexpr int N = 2000;
    QStringList Pages;
    for (int i = 1; i <= N; ++i) Pages << TextItem(5, 5, u"Лист #P из #N"_s) + TextItem(5, 20, u"Строка %1"_s.arg(i));
    TOwned<TRpXDocument> D = Loaded(Doc(Pages));
    ASSERT_TRUE(D->DocumentLoaded());
    ASSERT_EQ(D->Pagecount(), N);
    EXPECT_EQ(D->GetPage(N - 1).attribute(u"Number"_s), String::number(N));
    EXPECT_TRUE(D->GetPage(N).isNull());
    D->MakeTextIndex();
    EXPECT_EQ(D->TextIndex()->Count(), 2 * N);
    TOwned<TStringList> Found = NewOwned<TStringList>();
    D->FindText(u"строка 1999"_s, false, Found.get());
    ASSERT_EQ(Found->Count(), 1);
    EXPECT_EQ(static_cast<TPageItem*>(Found->Objects(0))->DBRecord, 1998);

    ASSERT_TRUE(D->ReNumberpages(u"#P"_s, u"#N"_s));
    ASSERT_EQ(D->Pagecount(), N);
    D->MakeTextIndex();
    Found->Clear();
    D->FindText(u"Лист 2000 из 2000"_s, true, Found.get());
    ASSERT_EQ(Found->Count(), 1);
    EXPECT_EQ(static_cast<TPageItem*>(Found->Objects(0))->DBRecord, N - 1);

    D->AddPage(D->GetPage(0));
    ASSERT_EQ(D->Pagecount(), N + 1);
    EXPECT_TRUE(D->GetPage(N).firstChildElement().text().contains(u"Лист 1 из 2000"_s));
    // a fragment hands over the page it holds
    QDomDocumentFragment Fragment = D->GetPage(1).ownerDocument().createDocumentFragment();
    Fragment.appendChild(D->GetPage(1).cloneNode(true));
    D->AddPage(Fragment);
    ASSERT_EQ(D->Pagecount(), N + 2);
    EXPECT_TRUE(D->GetPage(N + 1).firstChildElement().text().contains(u"Лист 2 из 2000"_s));
}

}  // namespace
