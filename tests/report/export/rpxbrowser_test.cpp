#include "platform/testing/fakeprinter.h"
#include "platform/testing/scriptedresponder.h"
#include "report/export/rpxbrowser.h"

#include "../../support/input.h"
#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/gui/buttons.h"
#include "platform/gui/canvas.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/imaging.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/streams.h"
#include "report/export/rpexportfilters.h"
#include "report/export/rpxmlfilter.h"
#include "report/rpcomposite.h"
#include "report/rpdbtexts.h"
#include "report/rplabels.h"
#include "report/rpprgres.h"
#include "report/rpprintersettings.h"
#include "report/rpreport.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

// Where the tests keep their screenshots: a temporary folder of their own, removed when they end.
String ShotFile(const String& Name) {
    static QTemporaryDir Dir;
    return Dir.filePath(Name);
}
using namespace sdelka::test;

void Pump() {
    Application->ProcessMessages();
    DispatchPostedMessages();
}

// A report of three pages (210 × 100 mm): a page header, a worker per detail line, a footer.
struct ViewerReport {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;

    ViewerReport() {
        Report = NewReportOnCustomPage(Root.get());
        auto* Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"NAME"_s, ftString, 40);
        Data->CreateDataSet();
        for (int i = 1; i <= 15; ++i) Data->AppendRecord({u"Рабочий Пётр №%1"_s.arg(i)});
        Data->First();
        Report->SetDataSet(Data);
        auto* L = New<TRpLabel>(Root.get());
        L->SetParent(Band(rbPageHeader));
        Place(L, 0, 0, 1200, 80);
        L->SetCaption(u"Табель учёта"_s);
        auto* T = New<TRpDBText>(Root.get());
        T->SetName(u"NameText"_s);
        T->SetParent(Band(rbDetail));
        Place(T, 0, 0, 800, 80);
        T->SetDataSet(Data);
        T->SetDataField(u"NAME"_s);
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
    // The report's pages written as a report document to File.
    void ExportTo(const String& File) {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        Report->ExportToFilter(F.get());
    }
    static void Place(TRpPrintable* P, int L, int T, int W, int H) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(L);
        P->Size()->SetTop(T);
        P->Size()->SetWidth(W);
        P->Size()->SetHeight(H);
    }
};

// Installs the standard viewer for one test and puts the silent interface back.
struct TViewerScope {
    TRpXMLPreviewInterfaceClass Previous = RpXMLPreviewInterfaceClass;
    TViewerScope() { RpInstallXMLViewer(); }
    ~TViewerScope() { RpXMLPreviewInterfaceClass = Previous; }
};

TRpXStandardViewer* ViewerOf(TRpXDocument* D) {
    return D->ImageControl() ? dynamic_cast<TRpXStandardViewer*>(D->ImageControl()->Owner()) : nullptr;
}

void ClickTool(TControl* B) {
    Click(B->Parent()->Handle(), QPointF(B->Left() + B->Width() / 2.0, B->Top() + B->Height() / 2.0));
}

String PagePanel(TRpXStandardViewer* W) { return W->StatusBar->Panels()->Items(1)->Text(); }

TEST(RpXStandardViewer, OpensADocumentPagesSearchesAndCopies) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        F->Title = u"Табель учёта"_s;
        R.Report->ExportToFilter(F.get());
    }
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    D->Showthumbs = true;
    D->ShowSearch = true;
    D->InitViewerZoomState = rpZoom100;
    std::vector<std::tuple<TPrevEventType, String, String, int>> Events;
    D->OnPrevXEvent = [&Events](TObject*, TPrevEventType E, const String& Name, const String& Text, int Rec) {
        Events.emplace_back(E, Name, Text, Rec);
    };
    D->LoadAndViewXML(File, nullptr, false);
    ASSERT_TRUE(D->DocumentLoaded());
    EXPECT_EQ(CurrentXMLPreview, nullptr);
    TRpXStandardViewer* W = ViewerOf(D);
    ASSERT_NE(W, nullptr);
    Pump();
    EXPECT_TRUE(W->Visible());
    EXPECT_EQ(PagePanel(W), u"Page: 1 of 3"_s);
    EXPECT_EQ(W->StatusBar->Panels()->Items(0)->Text(), u"Zoom: 100  %"_s);
    EXPECT_TRUE(W->nextpage->Enabled());
    EXPECT_TRUE(W->copybutton->Enabled());
    EXPECT_FALSE(W->SaveReport->Enabled()) << "a loaded document is not saved again";

    // Paging by keys.
    SendKey(W->Handle(), Qt::Key_PageDown);
    EXPECT_EQ(PagePanel(W), u"Page: 2 of 3"_s);
    EXPECT_EQ(D->CurrentPage(), 1);
    W->Image1->Picture()->Bitmap()->ToImage().save(ShotFile(u"xmldoc_viewer_page2.png"_s));
    SendKey(W->Handle(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);
    SendKey(W->Handle(), Qt::Key_Home);
    EXPECT_EQ(PagePanel(W), u"Page: 1 of 3"_s);
    SendKey(W->Handle(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(PagePanel(W), u"Page: 2 of 3"_s);

    // The zoom menu.
    W->N50Click(W->Zoommenu->Items()->Items(10));  // "150%"
    EXPECT_EQ(W->StatusBar->Panels()->Items(0)->Text(), u"Zoom: 150  %"_s);
    EXPECT_EQ(W->Image1->Width(), 1191);
    W->ZoomTo100Click(W);

    // The go-to-page box: a number beyond the pages, a letter, a good number.
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    for (const auto& [Answer, Page] : std::vector<std::pair<String, int>>{{u"7"_s, 1}, {u"ж"_s, 1}, {u"3"_s, 3}}) {
        Rs.AnswerInput(true, Answer);
        ClickTool(W->GotoPageButton);
        EXPECT_EQ(W->PageNumber, Page) << Answer.toStdString();
    }

    // Search a Cyrillic word in another case: the result shows its page.
    Rs.AnswerModal([](TCustomForm* F) {
        auto* S = static_cast<TRpXSearchDlg*>(F);
        EXPECT_EQ(S->Caption(), u"RPX Text Search"_s);
        S->Edit1->SetText(u"пётр №14"_s);
        Click(S->Handle(), QPointF(S->SpeedButton2->Left() + 5, S->SpeedButton2->Top() + 5));
    });
    W->SelectPage(1);
    ClickTool(W->FindButton);
    EXPECT_EQ(W->Tabs->ActivePage(), W->TabSearchResult);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    EXPECT_EQ(W->SearchResultBox->Items()->Strings(0), u"Рабочий Пётр №14"_s);
    EXPECT_TRUE(W->SearchResultBox->Enabled());
    EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);
    // The result stays usable after the page is drawn again.
    W->SelectPage(1);
    D->RenderPage(0);
    W->SearchResultBox->SetItemIndex(0);
    W->SearchResultBox->OnClick(W->SearchResultBox);
    EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);
    // No match: one disabled entry.
    Rs.AnswerModal([](TCustomForm* F) {
        auto* S = static_cast<TRpXSearchDlg*>(F);
        S->Edit1->SetText(u"бригадир"_s);
        S->SpeedButton2Click(S);
    });
    ClickTool(W->FindButton);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    EXPECT_EQ(W->SearchResultBox->Items()->Strings(0), u"No matching text"_s);
    EXPECT_FALSE(W->SearchResultBox->Enabled());

    // A click on a worker's name is a control click with the record number plus one.
    W->SelectPage(1);
    Pump();
    const int Px = int(10 * 96 / 25.4) + 5, Py = int(20 * 96 / 25.4) + 4;  // the first detail line
    Events.clear();
    Click(W->ScrollBox1->Handle(), QPointF(W->Image1->Left() + Px, W->Image1->Top() + Py));
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(std::get<0>(Events.back()), etControlClick);
    EXPECT_EQ(std::get<1>(Events.back()), u"NameText"_s);
    EXPECT_EQ(std::get<2>(Events.back()), u"Рабочий Пётр №1"_s);

    // Copy: the page at its own size on the clipboard.
    ClickTool(W->copybutton);
    TBitmap Copied;
    Copied.Assign(Clipboard());
    EXPECT_EQ(Copied.Width(), 794);
    EXPECT_EQ(Copied.Height(), 378);

    W->Handle()->grab().save(ShotFile(u"xmldoc_viewer.png"_s));

    // Closing frees the window; the document no longer hands pages to it.
    ClickTool(W->ExitButton);
    Pump();
    EXPECT_EQ(D->ImageControl(), nullptr);
    D->RenderPage(0);
}

TEST(RpXStandardViewer, AReportArrivesPageByPage) {
    TViewerScope Viewer;
    ViewerReport R;
    R.Report->SetReportTitle(u"Табель"_s);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    D->ViewReport(R.Report);
    EXPECT_TRUE(D->DocumentLoaded());
    EXPECT_EQ(D->Pagecount(), 3);
    EXPECT_TRUE(D->DisplayFinished());
    EXPECT_EQ(D->RpReport(), R.Report);
    TRpXStandardViewer* W = ViewerOf(D);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->Caption(), u"Табель"_s);
    EXPECT_TRUE(W->SaveReport->Enabled());
    EXPECT_FALSE(W->cancelbutton->Enabled());
    EXPECT_EQ(R.Report->PrinterSettings()->LastPage(), 3);
    D->MakeTextIndex();
    TOwned<TStringList> Res = NewOwned<TStringList>();
    D->FindText(u"Страница 3"_s, true, Res.get());
    ASSERT_EQ(Res->Count(), 1);
    EXPECT_EQ(static_cast<TPageItem*>(Res->Objects(0))->DBRecord, 2);
    W->Close();
    Pump();
}

// The preview of a report (and of a composite report) as a document: the viewer keeps showing the
// document once the preview call has returned, and the document goes when the viewer is closed.
TEST(RpXStandardViewer, APreviewsDocumentStaysWithItsViewer) {
    TViewerScope Viewer;
    RpRegisterExportFilters();
    auto OpenViewer = []() -> TRpXStandardViewer* {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* W = dynamic_cast<TRpXStandardViewer*>(Screen->Forms(i)); W && W->Visible()) return W;
        return nullptr;
    };
    ViewerReport R;
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->OnAddReports = [&](TObject*) { C->Reports()->Add(R.Report); };
    const std::pair<const char*, std::function<void()>> Previews[] = {
        {"a report", [&] { R.Report->PreviewXML(false); }},
        {"a report, modal", [&] { R.Report->PreviewXML(true); }},
        {"a composite report", [&] { C->PreviewXML(); }},
    };
    for (const auto& [Name, Preview] : Previews) {
        SCOPED_TRACE(Name);
        Preview();
        Pump();
        TRpXStandardViewer* W = OpenViewer();
        ASSERT_NE(W, nullptr);
        TWeakRef<TRpXDocument> D(W->Document());
        ASSERT_TRUE(D);
        // (the composite puts the rows on pages of its own printer's paper)
        const int N = D->Pagecount();
        ASSERT_GE(N, 1);
        SendKey(W->Handle(), Qt::Key_End);
        EXPECT_EQ(PagePanel(W), u"Page: %1 of %1"_s.arg(N));
        EXPECT_EQ(D->CurrentPage(), N - 1);
        TWeakRef<TRpXStandardViewer> Gone(W);
        W->Close();
        for (int i = 0; i < 100 && Gone; ++i) Pump();
        EXPECT_FALSE(Gone);
        EXPECT_FALSE(D) << "the document goes with its viewer";
    }
}

// Whichever way a whole document comes to the viewer (a report's preview, a composite report's,
// a document viewed or loaded and viewed), its pages can be turned, zoomed, copied and printed
// from the toolbar, and nothing is left to cancel.
TEST(RpXStandardViewer, EveryWayOfViewingAWholeDocumentEnablesItsCommands) {
    TViewerScope Viewer;
    RpRegisterExportFilters();
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    auto OpenViewer = []() -> TRpXStandardViewer* {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* W = dynamic_cast<TRpXStandardViewer*>(Screen->Forms(i)); W && W->Visible()) return W;
        return nullptr;
    };
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->OnAddReports = [&](TObject*) { C->Reports()->Add(R.Report); };
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    const std::pair<const char*, std::function<void()>> Views[] = {
        {"a report", [&] { R.Report->PreviewXML(false); }},
        {"a composite report", [&] { C->PreviewXML(); }},
        {"a document viewed", [&] {
             auto* D = New<TRpXDocument>(Root.get());
             D->ExternalLoadFromFile(File);
             D->ViewDocument(false);
         }},
        {"a document loaded and viewed", [&] { New<TRpXDocument>(Root.get())->LoadAndViewXML(File, nullptr, false); }},
    };
    for (const auto& [Name, View] : Views) {
        SCOPED_TRACE(Name);
        View();
        Pump();
        TRpXStandardViewer* W = OpenViewer();
        ASSERT_NE(W, nullptr);
        ASSERT_NE(W->Document(), nullptr);
        const int N = W->Document()->Pagecount();
        ASSERT_GE(N, 1);
        for (TControl* B : std::initializer_list<TControl*>{W->FirstPage, W->PreviousPage, W->nextpage, W->LastPage,
                                                            W->ZoomFit, W->ZoomToWidth, W->Zoom100, W->ZoomPickButton,
                                                            W->Print, W->PrintSetup, W->copybutton, W->LoadReport})
            EXPECT_TRUE(B->Enabled()) << B->Name().toStdString();
        EXPECT_FALSE(W->cancelbutton->Enabled());
        ClickTool(W->LastPage);
        EXPECT_EQ(PagePanel(W), u"Page: %1 of %1"_s.arg(N));
        TWeakRef<TRpXStandardViewer> Gone(W);
        W->Close();
        for (int i = 0; i < 100 && Gone; ++i) Pump();
        EXPECT_FALSE(Gone);
    }
}

// The document's ShowProgress decides whether a report generated into it shows the progress
// window, in its preview and when saved as a document; the report keeps its own setting.
TEST(RpXStandardViewer, TheDocumentsShowProgressDecidesForTheRunIntoIt) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    for (const bool Show : {false, true}) {
        SCOPED_TRACE(Show ? "shown" : "not shown");
        ViewerReport R;
        R.Report->SetShowProgress(!Show);
        int Seen = 0;
        for (int i = 0; i < R.Report->BandList()->Count(); ++i) {
            auto* B = static_cast<TRpBand*>(R.Report->BandList()->Items(i));
            if (B->BandType() != rbDetail) continue;
            B->BeforePrint = [&Seen](TObject*, bool&) {
                for (int f = 0; f < Screen->FormCount(); ++f)
                    if (dynamic_cast<TRpProgressForm*>(Screen->Forms(f))) {
                        ++Seen;
                        break;
                    }
            };
        }
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* D = New<TRpXDocument>(Root.get());
        D->ShowProgress = Show;
        D->ViewReport(R.Report);
        EXPECT_EQ(D->Pagecount(), 3);
        EXPECT_EQ(Seen > 0, Show);
        EXPECT_EQ(R.Report->ShowProgress(), !Show);
        if (TRpXStandardViewer* W = ViewerOf(D)) W->Close();
        Pump();

        Seen = 0;
        const String File = Dir.filePath(Show ? u"shown.rpx"_s : u"hidden.rpx"_s);
        D->SaveReportAsXML(R.Report, File);
        EXPECT_TRUE(QFile::exists(File));
        EXPECT_EQ(Seen > 0, Show);
        EXPECT_EQ(R.Report->ShowProgress(), !Show);
    }
}

// A document that cannot be shown (no such file, a damaged one, an empty stream) leaves no hidden
// viewer behind.
TEST(RpXStandardViewer, ADocumentThatDoesNotLoadLeavesNoViewer) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String Damaged = Dir.filePath(u"damaged.rpx"_s);
    {
        QFile F(Damaged);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("<RpXDocument><Header Pagewidth=\"210\"");
    }
    auto Viewers = [] {
        int N = 0;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (dynamic_cast<TRpXStandardViewer*>(Screen->Forms(i))) ++N;
        return N;
    };
    Pump();
    const int Before = Viewers();
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    TMemoryStream Empty;
    D->LoadAndViewXML(Dir.filePath(u"missing.rpx"_s), nullptr, false);
    D->LoadAndViewXML(Damaged, nullptr, false);
    D->LoadAndViewXML(String(), &Empty, true);
    Pump();
    EXPECT_FALSE(D->DocumentLoaded());
    EXPECT_EQ(D->ImageControl(), nullptr);
    EXPECT_EQ(Viewers(), Before);
}

// The user closes the viewer while the report still arrives: the rest of the pages go into the
// document alone.
TEST(RpXStandardViewer, AViewerClosedWhileTheReportArrivesIsLeftAlone) {
    TViewerScope Viewer;
    ViewerReport R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    bool Closed = false;
    for (int i = 0; i < R.Report->BandList()->Count(); ++i) {
        auto* B = static_cast<TRpBand*>(R.Report->BandList()->Items(i));
        if (B->BandType() != rbDetail) continue;
        // once the first page is in the document
        B->BeforePrint = [&](TObject*, bool&) {
            TRpXStandardViewer* W = ViewerOf(D);
            if (Closed || D->Pagecount() < 1 || !W) return;
            Closed = true;
            W->Close();
            Pump();
        };
    }
    D->ViewReport(R.Report);
    Pump();
    EXPECT_TRUE(Closed);
    EXPECT_EQ(ViewerOf(D), nullptr);
    EXPECT_EQ(D->Pagecount(), 3);
    EXPECT_TRUE(D->DisplayFinished());
}

// The user cancels the report from the viewer while its pages arrive: the pages made so far stay,
// and the viewer turns to a finished document.
TEST(RpXStandardViewer, CancellingTheReportKeepsThePagesMadeSoFar) {
    TViewerScope Viewer;
    ViewerReport R;
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    D->ShowSearch = true;
    bool Clicked = false;
    for (int i = 0; i < R.Report->BandList()->Count(); ++i) {
        auto* B = static_cast<TRpBand*>(R.Report->BandList()->Items(i));
        if (B->BandType() != rbDetail) continue;
        B->BeforePrint = [&](TObject*, bool&) {
            TRpXStandardViewer* W = ViewerOf(D);
            if (Clicked || D->Pagecount() < 1 || !W) return;
            Clicked = true;
            ASSERT_TRUE(W->cancelbutton->Enabled());
            ClickTool(W->cancelbutton);
        };
    }
    D->ViewReport(R.Report);
    Pump();
    ASSERT_TRUE(Clicked);
    EXPECT_TRUE(R.Report->Cancelled());
    EXPECT_TRUE(D->DisplayFinished());
    const int Pages = D->Pagecount();
    EXPECT_GE(Pages, 1);
    EXPECT_LT(Pages, 3);
    TRpXStandardViewer* W = ViewerOf(D);
    ASSERT_NE(W, nullptr);
    EXPECT_FALSE(W->cancelbutton->Enabled());
    EXPECT_TRUE(W->Print->Enabled());
    W->LastPageClick(W);
    EXPECT_EQ(PagePanel(W), u"Page: %1 of %1"_s.arg(Pages));
    // the search runs over the pages there are
    TOwned<TStringList> Res = NewOwned<TStringList>();
    D->MakeTextIndex();
    D->FindText(u"Рабочий Пётр №1"_s, true, Res.get());
    EXPECT_GE(Res->Count(), 1);
    W->Close();
    Pump();
}

TEST(RpXStandardViewer, ThumbnailsShowThePages) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    D->Showthumbs = true;
    D->ExternalLoadFromFile(File);
    ASSERT_TRUE(D->DocumentLoaded());
    ASSERT_NE(D->RpReport(), nullptr);  // a report of its own for printing and events
    D->ViewDocument(false);
    TRpXStandardViewer* W = ViewerOf(D);
    ASSERT_NE(W, nullptr);
    Pump();
    EXPECT_EQ(W->ThumbGrid->RowCount(), 3);
    EXPECT_FALSE(W->FindButton->Visible());
    // A thumbnail is drawn on the grid: the grab holds the page's white beside the grid's colour.
    const QImage Shot = W->Handle()->grab().toImage();
    Shot.save(ShotFile(u"xmldoc_viewer_thumbs.png"_s));
    const QPoint InGrid(W->Tabs->Left() + 40, W->Tabs->Top() + 60);  // inside the first thumbnail
    EXPECT_EQ(Shot.pixelColor(InGrid), QColor(Qt::white));
    // Clicking another thumbnail shows its page.
    W->SelectPage(3);
    EXPECT_EQ(W->ThumbGrid->Row(), 2);
    EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);
    W->Close();
    Pump();
}

// The load button of a modal viewer: a file that is no report document is refused with a message
// and the document shown stays; a good one replaces it. The viewing operation's interface outlives
// the documents made meanwhile.
TEST(RpXStandardViewer, LoadingADamagedFileKeepsTheDocumentShown) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(File);
        F->Title = u"Табель учёта"_s;
        R.Report->ExportToFilter(F.get());
    }
    const String Bad = Dir.filePath(u"bad.rpx"_s);
    {
        QFile B(Bad);
        ASSERT_TRUE(B.open(QIODevice::WriteOnly));
        QFile G(File);
        ASSERT_TRUE(G.open(QIODevice::ReadOnly));
        B.write(G.readAll().left(300));  // cut inside the type definition
    }
    const String Other = Dir.filePath(u"other.rpx"_s);
    {
        QFile G(File);
        ASSERT_TRUE(G.open(QIODevice::ReadOnly));
        const QByteArray All = G.readAll();
        QFile O(Other);  // the first page alone
        ASSERT_TRUE(O.open(QIODevice::WriteOnly));
        O.write(All.left(All.indexOf("<Page Number=\"2\">")) + "</RpXDocument>\r\n");
    }
    // larger than any document (sparse: nothing of it is written), it is refused unread
    const String Huge = Dir.filePath(u"huge.rpx"_s);
    {
        QFile H(Huge);
        ASSERT_TRUE(H.open(QIODevice::WriteOnly));
        ASSERT_TRUE(H.resize(TRpXDocument::MaxDocumentBytes + 1));
    }
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    D->ShowSearch = true;
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    bool Ran = false;
    Rs.AnswerModal([&](TCustomForm* F) {
        Ran = true;
        auto* W = static_cast<TRpXStandardViewer*>(F);
        ASSERT_NE(CurrentXMLPreview, nullptr);
        // a document made while the viewer is open leaves the viewing operation alone
        TOwned<TRpXDocument> Another = NewOwned<TRpXDocument>(nullptr);
        EXPECT_NE(CurrentXMLPreview, nullptr);
        ASSERT_TRUE(W->LoadReport->Enabled());
        W->SelectPage(2);
        for (const String& Name : {Bad, Dir.filePath(u"missing.rpx"_s), Huge}) {
            SCOPED_TRACE(Name.toStdString());
            Rs.AnswerDialog([&](TCommonDialog* Dlg) {
                static_cast<TOpenDialog*>(Dlg)->SetFileName(Name);
                return true;
            });
            const int Before = Rs.MessageCount();
            ClickTool(W->LoadReport);
            EXPECT_EQ(Rs.MessageCount(), Before + 1);
            EXPECT_TRUE(Rs.LastCall().Text.contains(QFileInfo(Name).fileName())) << Rs.LastCall().Text.toStdString();
            if (Name == Huge) EXPECT_TRUE(Rs.LastCall().Text.contains(u"too large"_s)) << Rs.LastCall().Text.toStdString();
            EXPECT_TRUE(D->DocumentLoaded());
            EXPECT_EQ(D->Pagecount(), 3);
            EXPECT_EQ(D->CurrentFile, File);
            EXPECT_EQ(PagePanel(W), u"Page: 2 of 3"_s);
            W->NextPageClick(W);
            EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);
            W->SelectPage(2);
        }
        // a search in the document shown, then another document: the results and the highlight
        // of the first do not stay with the second
        Rs.AnswerModal([](TCustomForm* F) {
            auto* S = static_cast<TRpXSearchDlg*>(F);
            S->Edit1->SetText(u"Пётр №14"_s);
            S->SpeedButton2Click(S);
        });
        ClickTool(W->FindButton);
        ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
        Rs.AnswerDialog([&](TCommonDialog* Dlg) {
            static_cast<TOpenDialog*>(Dlg)->SetFileName(Other);
            return true;
        });
        const int Before = Rs.MessageCount();
        ClickTool(W->LoadReport);
        EXPECT_EQ(Rs.MessageCount(), Before);
        EXPECT_EQ(D->CurrentFile, Other);
        EXPECT_EQ(PagePanel(W), u"Page: 1 of 1"_s);
        EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
        EXPECT_EQ(D->SearchText(), String());
    });
    D->LoadAndViewXML(File, nullptr, true);
    EXPECT_TRUE(Ran);
    EXPECT_EQ(CurrentXMLPreview, nullptr);
    Pump();
}

// A document loaded in the viewer opens at its first page, and every later drawing (a zoom, a
// search's highlight) draws that page, whichever page the document shown before was at; also
// when the new document is shorter than the page the first one was at.
TEST(RpXStandardViewer, ADocumentLoadedInTheViewerIsDrawnAtItsFirstPage) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    const String Other = Dir.filePath(u"other.rpx"_s);
    {
        QFile G(File);
        ASSERT_TRUE(G.open(QIODevice::ReadOnly));
        const QByteArray All = G.readAll();
        QFile O(Other);  // the first page alone
        ASSERT_TRUE(O.open(QIODevice::WriteOnly));
        O.write(All.left(All.indexOf("<Page Number=\"2\">")) + "</RpXDocument>\r\n");
    }
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    bool Ran = false;
    Rs.AnswerModal([&](TCustomForm* F) {
        Ran = true;
        auto* W = static_cast<TRpXStandardViewer*>(F);
        const struct {
            String Name;
            int Pages;
        } Cases[] = {{File, 3}, {Other, 1}};
        for (const auto& C : Cases) {
            SCOPED_TRACE(C.Name.toStdString());
            W->SelectPage(3);
            ASSERT_EQ(D->CurrentPage(), 2);
            Rs.AnswerDialog([&](TCommonDialog* Dlg) {
                static_cast<TOpenDialog*>(Dlg)->SetFileName(C.Name);
                return true;
            });
            ClickTool(W->LoadReport);
            ASSERT_EQ(D->Pagecount(), C.Pages);
            EXPECT_EQ(PagePanel(W), u"Page: 1 of %1"_s.arg(C.Pages));
            EXPECT_EQ(D->CurrentPage(), 0);
            // the zoom draws the page the viewer says it shows
            ClickTool(W->Zoom100);
            const QImage Zoomed = W->Image1->Picture()->Bitmap()->ToImage();
            EXPECT_FALSE(Zoomed.isNull());
            if (C.Pages > 1) W->SelectPage(2);
            W->SelectPage(1);
            W->ZoomTo100Click(W);
            EXPECT_TRUE(Zoomed == W->Image1->Picture()->Bitmap()->ToImage()) << "another page was drawn";
            EXPECT_EQ(PagePanel(W), u"Page: 1 of %1"_s.arg(C.Pages));
        }
    });
    D->LoadAndViewXML(File, nullptr, true);
    EXPECT_TRUE(Ran);
    Pump();
}

// A fake printer with one device for one test.
struct TFakePrinterScope {
    TFakePrinterBackend Backend;
    TPrinterBackend* Previous;
    TFakePrinterScope() {
        Backend.Table = {TFakePrinterBackend::Device(u"Fake"_s)};
        Previous = SetPrinterBackend(&Backend);
        SetPrinter(nullptr);
    }
    ~TFakePrinterScope() {
        SetPrinter(nullptr);
        SetPrinterBackend(Previous == QtPrinterBackend() ? nullptr : Previous);
    }
};

// Runs a step when the next input box opens, before answering it.
struct TInputStepResponder : TScriptedResponder {
    std::function<void()> OnInput;
    bool InputQuery(const String& Caption, const String& Prompt, String& Value) override {
        if (OnInput) std::exchange(OnInput, nullptr)();
        return TScriptedResponder::InputQuery(Caption, Prompt, Value);
    }
};

// The search, load, go-to-page and printer-setup dialogs run message loops of their own: a
// document freed while one is open (its report with it) leaves the viewer without a document, and
// the command ends there.
TEST(RpXStandardViewer, ADocumentFreedWhileADialogIsOpenEndsTheCommand) {
    TViewerScope Viewer;
    TFakePrinterScope Fake;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    TInputStepResponder Rs;
    TResponderScope Scope(&Rs);
    for (const char* Command : {"search", "load", "go to page", "printer setup"}) {
        SCOPED_TRACE(Command);
        TComponent* Root = New<TComponent>(nullptr);
        auto* D = New<TRpXDocument>(Root);
        D->Showthumbs = true;
        D->ShowSearch = true;
        D->LoadAndViewXML(File, nullptr, false);
        TRpXStandardViewer* W = ViewerOf(D);
        ASSERT_NE(W, nullptr);
        Pump();
        TWeakRef<TRpXDocument> Doc(D);
        TWeakRef<TCustomRpReport> Report(D->RpReport());
        ASSERT_TRUE(Report);
        const String Command_ = String::fromLatin1(Command);
        if (Command_ == u"search"_s) {
            Rs.AnswerModal([&](TCustomForm* F) {
                auto* S = static_cast<TRpXSearchDlg*>(F);
                S->Edit1->SetText(u"Пётр"_s);
                FreeAndNil(Root);
                S->SpeedButton2Click(S);
            });
            W->FindButtonClick(W->FindButton);
            EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
        } else if (Command_ == u"go to page"_s) {
            Rs.AnswerInput(true, u"2"_s);
            Rs.OnInput = [&] { FreeAndNil(Root); };
            W->GotoPageButtonClick(W->GotoPageButton);
        } else {
            Rs.AnswerDialog([&](TCommonDialog* Dlg) {
                if (auto* Open = dynamic_cast<TOpenDialog*>(Dlg)) Open->SetFileName(File);
                FreeAndNil(Root);
                return true;
            });
            if (Command_ == u"load"_s)
                W->LoadClick(W->LoadReport);
            else
                W->PrintSetupClick(W->PrintSetup);
        }
        EXPECT_EQ(Rs.PendingAnswers(), 0);
        EXPECT_FALSE(Doc);
        EXPECT_FALSE(Report);
        EXPECT_EQ(W->Document(), nullptr);
        TWeakRef<TRpXStandardViewer> Gone(W);
        W->Close();
        for (int i = 0; i < 100 && Gone; ++i) Pump();
        EXPECT_FALSE(Gone);
    }
}


// The report's handler of a viewer event (a print or save button, a click on a control) may free
// the document, and the report with it: the command ends there and prints nothing.
TEST(RpXStandardViewer, AnEventHandlerThatFreesTheDocumentEndsTheCommand) {
    TViewerScope Viewer;
    TFakePrinterScope Fake;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    for (const char* Command : {"print", "save"}) {
        SCOPED_TRACE(Command);
        TComponent* Root = New<TComponent>(nullptr);
        auto* D = New<TRpXDocument>(Root);
        D->LoadAndViewXML(File, nullptr, false);
        TRpXStandardViewer* W = ViewerOf(D);
        ASSERT_NE(W, nullptr);
        Pump();
        ASSERT_TRUE(D->RpReport());
        TWeakRef<TRpXDocument> Doc(D);
        int OwnEvents = 0;
        D->OnPrevXEvent = [&](TObject*, TPrevEventType, const String&, const String&, int) { ++OwnEvents; };
        D->RpReport()->OnPrevXEvent = [&](TObject*, TPrevEventType, const String&, const String&, int) {
            FreeAndNil(Root);
        };
        if (String::fromLatin1(Command) == u"print"_s)
            W->PrintClick(W->Print);
        else
            W->SaveClick(W->SaveReport);
        EXPECT_FALSE(Doc);
        EXPECT_EQ(OwnEvents, 0);
        EXPECT_EQ(W->Document(), nullptr);
        TWeakRef<TRpXStandardViewer> Gone(W);
        W->Close();
        for (int i = 0; i < 100 && Gone; ++i) Pump();
        EXPECT_FALSE(Gone);
    }
    // a document freed while its modal viewer is open
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    TComponent* Root = New<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root);
    TWeakRef<TRpXDocument> Doc(D);
    TWeakRef<TCustomForm> Shown;
    Rs.AnswerModal([&](TCustomForm* F) {
        Shown = F;
        FreeAndNil(Root);
    });
    D->LoadAndViewXML(File, nullptr, true);
    EXPECT_EQ(Rs.PendingAnswers(), 0);
    EXPECT_FALSE(Doc);
    ASSERT_TRUE(Shown);
    Shown->Close();
    for (int i = 0; i < 100 && Shown; ++i) Pump();
    EXPECT_FALSE(Shown);
}


// The viewer window freed directly by a handler of its own command (the report's handler of the
// print button, or while the search, load, go-to-page or printer-setup dialog is open): the
// command ends there, and the document stays, shown by no window.
TEST(RpXStandardViewer, AViewerFreedByItsOwnCommandEndsTheCommand) {
    TViewerScope Viewer;
    TFakePrinterScope Fake;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    TInputStepResponder Rs;
    TResponderScope Scope(&Rs);
    for (const char* Command : {"print", "print settings", "search", "load", "go to page", "printer setup"}) {
        SCOPED_TRACE(Command);
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* D = New<TRpXDocument>(Root.get());
        D->Showthumbs = true;
        D->ShowSearch = true;
        D->LoadAndViewXML(File, nullptr, false);
        TRpXStandardViewer* W = ViewerOf(D);
        ASSERT_NE(W, nullptr);
        Pump();
        ASSERT_TRUE(D->RpReport());
        TWeakRef<TRpXStandardViewer> Shown(W);
        auto FreeViewer = [&] {
            if (Shown) Shown->Free();
        };
        const String Command_ = String::fromLatin1(Command);
        if (Command_ == u"print"_s) {
            const int Jobs = int(Fake.Backend.Jobs.size());
            D->RpReport()->OnPrevXEvent = [&](TObject*, TPrevEventType, const String&, const String&, int) {
                FreeViewer();
            };
            W->PrintClick(W->Print);
            EXPECT_EQ(int(Fake.Backend.Jobs.size()), Jobs) << "nothing printed";
            D->RpReport()->OnPrevXEvent = {};
        } else if (Command_ == u"print settings"_s) {
            // the report's handler of the settings the print is about to use
            const int Jobs = int(Fake.Backend.Jobs.size());
            D->RpReport()->OnApplyPrinterSettings = [&](TObject*, bool&, TDeviceMode*) { FreeViewer(); };
            W->PrintClick(W->Print);
            EXPECT_EQ(int(Fake.Backend.Jobs.size()), Jobs) << "nothing printed";
            D->RpReport()->OnApplyPrinterSettings = {};
        } else if (Command_ == u"search"_s) {
            Rs.AnswerModal([&](TCustomForm* F) {
                auto* S = static_cast<TRpXSearchDlg*>(F);
                S->Edit1->SetText(u"Пётр"_s);
                FreeViewer();
                S->SpeedButton2Click(S);
            });
            W->FindButtonClick(W->FindButton);
        } else if (Command_ == u"go to page"_s) {
            Rs.AnswerInput(true, u"2"_s);
            Rs.OnInput = FreeViewer;
            W->GotoPageButtonClick(W->GotoPageButton);
        } else {
            Rs.AnswerDialog([&](TCommonDialog* Dlg) {
                if (auto* Open = dynamic_cast<TOpenDialog*>(Dlg)) Open->SetFileName(File);
                FreeViewer();
                return true;
            });
            if (Command_ == u"load"_s)
                W->LoadClick(W->LoadReport);
            else
                W->PrintSetupClick(W->PrintSetup);
        }
        EXPECT_EQ(Rs.PendingAnswers(), 0);
        EXPECT_FALSE(Shown);
        EXPECT_EQ(D->ImageControl(), nullptr);
        EXPECT_EQ(D->Pagecount(), 3);
        Pump();
    }
}


// The zoom to fit or to width lets the messages waiting run: the viewer may be freed meanwhile
// (closed, or with a form that owns it), while it takes a document, follows a new size, lays its
// thumbnails out or loads a file. What it was doing ends there.
TEST(RpXStandardViewer, AViewerFreedWhileItsZoomSettlesEndsWhatItWasDoing) {
    TViewerScope Viewer;
    TFakePrinterScope Fake;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    for (const TRpZoomState Zoom : {rpZoomToFit, rpZoomToWidth}) {
        for (const char* Step : {"document", "resize", "thumbnails", "load"}) {
            SCOPED_TRACE(testing::Message() << Step << " " << int(Zoom));
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            auto* D = New<TRpXDocument>(Root.get());
            D->Showthumbs = true;
            D->InitViewerZoomState = Zoom;
            D->LoadAndViewXML(File, nullptr, false);
            TRpXStandardViewer* W = ViewerOf(D);
            ASSERT_NE(W, nullptr);
            Pump();
            TWeakRef<TRpXStandardViewer> Shown(W);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&Shown] { if (Shown) Shown->Free(); }, Qt::QueuedConnection);
            const String S = String::fromLatin1(Step);
            if (S == u"document"_s) {
                W->SetDocument(D);
            } else if (S == u"resize"_s) {
                W->SetWidth(W->Width() + 40);
            } else if (S == u"thumbnails"_s) {
                W->ResizeThumb();
            } else {
                Rs.AnswerDialog([&](TCommonDialog* Dlg) {
                    if (auto* Open = dynamic_cast<TOpenDialog*>(Dlg)) Open->SetFileName(File);
                    return true;
                });
                W->LoadClick(W->LoadReport);
                EXPECT_EQ(Rs.PendingAnswers(), 0);
            }
            EXPECT_FALSE(Shown);
            EXPECT_EQ(D->ImageControl(), nullptr);
            EXPECT_EQ(D->Pagecount(), 3);
            Pump();
        }
    }
}


// The viewer's zoom to fit lets the messages waiting run while the document is handed to it: a
// document freed meanwhile (with the form that holds it) is shown no further.
TEST(RpXStandardViewer, ADocumentFreedWhileTheViewerTakesItIsShownNoFurther) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    for (const char* Way : {"load and view", "view"}) {
        SCOPED_TRACE(Way);
        auto Root = std::make_unique<TOwned<TComponent>>(NewOwned<TComponent>(nullptr));
        auto* D = New<TRpXDocument>(Root->get());
        D->InitViewerZoomState = rpZoomToFit;
        TWeakRef<TRpXDocument> Doc(D);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&Root] { Root->reset(); }, Qt::QueuedConnection);
        if (String::fromLatin1(Way) == u"view"_s) {
            D->LoadFromFile(File);
            ASSERT_TRUE(D->DocumentLoaded());
            D->ViewDocument(false);
        } else {
            D->LoadAndViewXML(File, nullptr, false);
        }
        EXPECT_FALSE(Doc);
        EXPECT_EQ(CurrentXMLPreview, nullptr);
        std::vector<TWeakRef<TRpXStandardViewer>> Viewers;  // each stays with nothing in it
        for (int i = 0; i < Application->ComponentCount(); ++i)
            if (auto* W = dynamic_cast<TRpXStandardViewer*>(Application->Components(i))) Viewers.emplace_back(W);
        for (const auto& W : Viewers) {
            EXPECT_EQ(W->Document(), nullptr);
            W->Free();
        }
        Pump();
    }
}

}  // namespace

namespace {

// The viewer of D, loaded from File, after its search dialog looked for one worker's name (one
// result, on the last page); nullptr when no viewer came.
TRpXStandardViewer* ViewerWithOneWorkerFound(TRpXDocument* D, const String& File) {
    D->ShowSearch = true;
    D->LoadAndViewXML(File, nullptr, false);
    TRpXStandardViewer* W = ViewerOf(D);
    if (!W) return nullptr;
    Pump();
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    Rs.AnswerModal([](TCustomForm* F) {
        auto* S = static_cast<TRpXSearchDlg*>(F);
        S->Edit1->SetText(u"Пётр №14"_s);
        S->SpeedButton2Click(S);
    });
    ClickTool(W->FindButton);
    return W;
}

// The viewer given another document drops the search results of the one it showed: they belong
// to that document, which may be freed meanwhile, and a click on one takes no page of the new one.
TEST(RpXStandardViewer, AnotherDocumentShownDropsTheSearchResultsOfTheFirst) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    TRpXStandardViewer* W = ViewerWithOneWorkerFound(D, File);
    ASSERT_NE(W, nullptr);
    const TWeakRef<TRpXStandardViewer> Alive(W);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    // the same document again keeps its results
    W->SetDocument(D);
    EXPECT_EQ(W->SearchResultBox->Items()->Count(), 1);
    auto* B = New<TRpXDocument>(Root.get());
    B->ShowSearch = true;
    B->LoadFromFile(File);
    ASSERT_TRUE(B->DocumentLoaded());
    W->SetDocument(B);
    D->Free();
    ASSERT_TRUE(Alive);
    EXPECT_EQ(W->SearchResultBox->Items()->Count(), 0);
    EXPECT_FALSE(W->SearchResultBox->Enabled());
    EXPECT_EQ(W->SearchTextLabel->Caption(), String());
    W->SearchResultBox->SetItemIndex(0);
    W->SearchResultBox->OnClick(W->SearchResultBox);  // nothing listed: nothing happens
    EXPECT_EQ(PagePanel(W), u"Page: 1 of 3"_s);
    W->Free();
}

// The results listed stay the viewer's own: the document clearing its results, or going while
// they are listed, leaves a click on one safe (a page of the document shown, or nothing).
TEST(RpXStandardViewer, ResultListedOutlivesTheDocumentsResults) {
    TViewerScope Viewer;
    QTemporaryDir Dir;
    const String File = Dir.filePath(u"report.rpx"_s);
    ViewerReport R;
    R.ExportTo(File);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto* D = New<TRpXDocument>(Root.get());
    TRpXStandardViewer* W = ViewerWithOneWorkerFound(D, File);
    ASSERT_NE(W, nullptr);
    const TWeakRef<TRpXStandardViewer> Alive(W);
    ASSERT_EQ(W->SearchResultBox->Items()->Count(), 1);
    EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);

    // The document drops its results (a program may call it): the entry listed still leads to its page.
    D->ClearSearchResults();
    W->SelectPage(1);
    W->SearchResultBox->SetItemIndex(0);
    W->SearchResultBox->OnClick(W->SearchResultBox);
    EXPECT_EQ(PagePanel(W), u"Page: 3 of 3"_s);

    // Something listed that is not one of the viewer's results is not read as one.
    TStringList Foreign(true);
    Foreign.AddObject(u"чужой"_s, New<TPageItem>());
    W->SelectPage(1);
    W->SearchResultBox->Items()->AddObject(u"чужой"_s, Foreign.Objects(0));
    W->SearchResultBox->SetItemIndex(1);
    W->SearchResultBox->OnClick(W->SearchResultBox);
    EXPECT_EQ(PagePanel(W), u"Page: 1 of 3"_s);

    // The document freed while its results are listed: a click does nothing.
    D->Free();
    ASSERT_TRUE(Alive);
    EXPECT_EQ(W->Document(), nullptr);
    W->SearchResultBox->SetItemIndex(0);
    W->SearchResultBox->OnClick(W->SearchResultBox);
    W->Free();
}

}  // namespace
