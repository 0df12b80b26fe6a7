#include "report/rpcomposite.h"
#include "report/rpdbtexts.h"

#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/metafile.h"
#include "report/rperror.h"
#include "report/rplabels.h"
#include "report/rpreport.h"
#include "report/rppages.h"
#include "report/rpprev.h"
#include "report/rpprgres.h"
#include "report/rpprinter.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/filer.h"
#include "platform/testing/scriptedresponder.h"

#include "rpprinter_support.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

namespace {

using namespace Qt::StringLiterals;

// A report stand-in: prints Rows lines of 100 native units, each "Name page N", starting a new
// page when the next line does not fit the paper length.
class TFakeMember : public TComponent, public IRpCompositeMember {
    SDELKA_CLASS(TFakeMember, TComponent)
protected:
    explicit TFakeMember(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeMember() override = default;

public:
    TComponent* MemberComponent() override { return this; }
    void SetParentComposite(TRpCompositeReport* C) override { Composite = C; }
    void SwitchToNativeUnits() override {}
    Extended PageLength() override { return 2970; }
    Extended PageWidth() override { return 2100; }
    Extended PageLeftMargin() override { return 100; }
    TRpPaperSize PagePaperSize() override { return A4; }
    TPrinterOrientation PageOrientation() override { return poPortrait; }
    int PageColumns() override { return 1; }
    bool StartNewPageInComposite() override { return NewPageFirst; }
    void SetExportFilter(TRpExportFilter* F) override { Filter = F; }
    void SetRpPrinter(TRpPrinter* P) override { Printer = P; }
    void SetZoom(int) override {}
    int CurrentY() override { return Y; }
    void SetCurrentY(int V) override { Y = V; }
    void SetCurrentX(int) override {}
    int PageCount() override { return Pages; }
    void SetPageCount(int V) override { Pages = V; }
    int CurrentColumn() override { return Column; }
    void SetCurrentColumn(int V) override { Column = V; }
    void GenerateReport(bool) override {
        TagDuringRun = Tag();
        if (Fail) throw ERpError(u"generation failed"_s);
        for (int i = 0; i < Rows; ++i) {
            if (Y + 100 > Printer->PaperLengthValue()) {
                Printer->NewPage();
                ++Composite->GlobalPageCount;
                ++Pages;
                Y = 100;
            }
            Printer->Canvas()->TextOut(Printer->XPos(100), Printer->YPos(Y),
                                       Name() + u" page "_s + QString::number(Composite->GlobalPageCount));
            Y += 100;
        }
        if (CancelAfter) Cancelled_ = true;
    }
    void ExportComposite(TRpExportFilter*, TRpPrinter*) override {}
    void DoAfterPrint() override { ++AfterPrints; }
    bool Cancelled() override { return Cancelled_; }
    void Cancel() override { Cancelled_ = true; }

    TRpCompositeReport* Composite = nullptr;
    TRpExportFilter* Filter = nullptr;
    TRpPrinter* Printer = nullptr;
    int Y = 0, Pages = 0, Column = 0, Rows = 0, AfterPrints = 0;
    Integer TagDuringRun = 0;
    bool NewPageFirst = false, Fail = false, CancelAfter = false, Cancelled_ = false;
};

struct CompositeFixture {
    TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
    TOwned<TFakeMember> A = NewOwned<TFakeMember>(nullptr);
    TOwned<TFakeMember> B = NewOwned<TFakeMember>(nullptr);
    std::vector<TObject*> Finished;
    CompositeFixture() {
        A->SetName(u"A"_s);
        B->SetName(u"B"_s);
        Composite->PrinterSettings()->SetPaperSize(A4);
        A->SetTag(7);
        B->SetTag(8);
        Composite->OnAddReports = [this](TObject*) {
            Composite->Reports()->Add(A.get());
            Composite->Reports()->Add(B.get());
        };
        Composite->OnFinished = [this](TObject* S) { Finished.push_back(S); };
    }
    std::vector<std::vector<String>> Pages() {
        std::vector<std::vector<String>> R;
        TRpPrinter* P = Composite->RpPrinter();
        for (int i = 1; i <= P->PageList()->PageCount(); ++i) {
            TOwned<TMetafile> M(P->GetPage(i));
            std::vector<String> Texts;
            EnumEnhMetaFile(M->Data(), [&](const TEnhMetaRecord& Rec) {
                TEnhMetaText T;
                if (DecodeExtTextOutW(Rec, T)) Texts.push_back(T.Text);
                return true;
            });
            R.push_back(Texts);
        }
        return R;
    }
};

TEST(RpComposite, SecondReportContinuesOnThePageAndNumberingGoesOn) {
    CompositeFixture F;
    F.A->Rows = 40;  // one full page (28 rows) and 12 on the second
    F.B->Rows = 5;
    F.Composite->Prepare();
    auto Pages = F.Pages();
    ASSERT_EQ(Pages.size(), 2u);
    EXPECT_EQ(F.Composite->PageCount(), 2);
    EXPECT_EQ(Pages[1].size(), 17u);
    EXPECT_EQ(Pages[1].back(), u"B page 2"_s);
    for (size_t p = 0; p < Pages.size(); ++p)
        for (const auto& T : Pages[p]) EXPECT_TRUE(T.endsWith(u" page "_s + QString::number(p + 1))) << T.toStdString();
    // The last report closes the document; tags are back afterwards.
    EXPECT_EQ(F.A->TagDuringRun, 7);
    EXPECT_EQ(F.B->TagDuringRun, 999);
    EXPECT_EQ(F.A->Tag(), 7);
    EXPECT_EQ(F.B->Tag(), 8);
    EXPECT_EQ(F.A->Composite, F.Composite.get());
    EXPECT_EQ(F.Finished, (std::vector<TObject*>{F.A.get(), F.B.get(), F.Composite.get()}));
    EXPECT_FALSE(F.Composite->Generating());
}

TEST(RpComposite, ReportAskingForANewPageStartsOne) {
    CompositeFixture F;
    F.A->Rows = 3;
    F.B->Rows = 3;
    F.B->NewPageFirst = true;
    F.Composite->Prepare();
    auto Pages = F.Pages();
    ASSERT_EQ(Pages.size(), 2u);
    EXPECT_EQ(Pages[1].front(), u"B page 2"_s);
}

TEST(RpComposite, FailingReportLeavesTagsAndStateRestored) {
    CompositeFixture F;
    F.A->Rows = 3;
    F.B->Fail = true;
    EXPECT_THROW(F.Composite->Prepare(), ERpError);
    EXPECT_EQ(F.B->Tag(), 8);
    EXPECT_FALSE(F.Composite->Generating());
}

TEST(RpComposite, CancelEndsTheRunAndDropsThePages) {
    CompositeFixture F;
    F.A->Rows = 3;
    F.A->CancelAfter = true;
    F.B->Rows = 3;
    F.Composite->Prepare();
    EXPECT_EQ(F.Composite->RpPrinter(), nullptr);
    EXPECT_EQ(F.B->AfterPrints, 0);
    EXPECT_EQ(F.Finished, (std::vector<TObject*>{F.Composite.get()}));
}

TEST(RpComposite, PreviewGeneratesAndLetsGoOfThePrinter) {
    CompositeFixture F;
    F.A->Rows = 3;
    F.B->Rows = 3;
    int Previews = 0;
    F.Composite->OnCompositePreview = [&](TObject* S, TObject* R, int N) {
        EXPECT_EQ(R, F.Composite.get());
        ++Previews;
    };
    F.Composite->Preview();
    EXPECT_EQ(Previews, 1);
    EXPECT_EQ(F.A->Printer != nullptr, true);
    EXPECT_EQ(F.Composite->RpPrinter(), nullptr);  // no preview window keeps it
    EXPECT_EQ(F.Composite->PageCount(), 1);
}

// The preview's wait sleeps on the message queue: an idle preview window costs the UI thread no
// processor time.
TEST(RpComposite, ThePreviewWaitsOnTheMessageQueue) {
    const TComponentClass Saved = PreviewInterfaceClass;
    RpInstallStandardPreview();
    CompositeFixture F;
    F.A->Rows = 3;
    F.B->Rows = 3;
    auto ThreadCpu = [] {
        timespec T{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
        return double(T.tv_sec) * 1000 + double(T.tv_nsec) / 1e6;
    };
    double CpuStart = 0, CpuEnd = 0;
    QElapsedTimer Wall;
    qint64 WallMs = 0;
    bool Shown = false;
    // the measured stretch is timed from its own start: a late first timer on a loaded machine
    // does not shorten it
    QTimer::singleShot(500, [&] {
        CpuStart = ThreadCpu();
        Wall.start();
        QTimer::singleShot(800, [&] {
            CpuEnd = ThreadCpu();
            WallMs = Wall.elapsed();
            TRpPrinter* P = F.Composite->RpPrinter();
            auto* W = P ? dynamic_cast<TCustomForm*>(P->PreviewControl()) : nullptr;
            Shown = W != nullptr;
            if (W) W->Close();
        });
    });
    F.Composite->Preview();
    PreviewInterfaceClass = Saved;
    ASSERT_TRUE(Shown);
    EXPECT_EQ(F.Composite->RpPrinter(), nullptr);
    ASSERT_GT(WallMs, 500);
    EXPECT_LT(CpuEnd - CpuStart, 0.3 * double(WallMs)) << "the UI thread spun while the preview was idle";
}

TEST(RpComposite, EmptyListOnlyAsksForReports) {
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    int Asked = 0, Finished = 0;
    C->OnAddReports = [&](TObject*) { ++Asked; };
    C->OnFinished = [&](TObject*) { ++Finished; };
    C->Print();
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Finished, 0);
    C->Prepare();
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(C->PrinterSettings()->MemoryLimit(), 250000);
    EXPECT_EQ(C->PrinterSettings()->PrintQuality(), 600);

    // A preview of no reports opens no window to wait on: it only asks for the reports, as a
    // print does.
    const TComponentClass Saved = PreviewInterfaceClass;
    RpInstallStandardPreview();
    int Previews = 0;
    bool Shown = false;
    C->OnCompositePreview = [&](TObject*, TObject*, int) { ++Previews; };
    const TWeakRef<TRpCompositeReport> Self(C.get());
    // a window that opened all the same is closed, so the test ends (the timer goes with the test)
    QTimer CloseShown;
    CloseShown.setSingleShot(true);
    QObject::connect(&CloseShown, &QTimer::timeout, [&] {
        TRpPrinter* P = Self ? Self->RpPrinter() : nullptr;
        if (auto* W = P ? dynamic_cast<TCustomForm*>(P->PreviewControl()) : nullptr) {
            Shown = true;
            W->Close();
        }
    });
    CloseShown.start(3000);
    TRpPrinter* Kept = C->RpPrinter();  // the prepared document's
    C->Preview();
    PreviewInterfaceClass = Saved;
    EXPECT_FALSE(Shown);
    EXPECT_EQ(Asked, 3);
    EXPECT_EQ(Previews, 0);
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(C->RpPrinter(), Kept);
}

}  // namespace

// ---- real reports in a composite ------------------------------------------------------------------

namespace {

// A report on A5 whose detail band of 100 prints Rows lines "<Prefix><n>" (19 a page).
struct TLinesReport {
    TRpReport* Report = nullptr;
    int Given = 0;
    TLinesReport(TComponent* Root, const String& Prefix, int Rows) {
        Report = NewReportOnA5(Root);
        Report->SetShowProgress(false);
        TRpBand* Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(100);
        auto* L = New<TRpLabel>(Root);
        L->SetParent(Detail);
        L->Size()->SetUnits(Native);
        L->Size()->SetWidth(800);
        L->Size()->SetHeight(80);
        L->SetCaption(u"x"_s);
        L->OnPrint = [this, Prefix](TObject*, String& Value) { Value = Prefix + QString::number(Given); };
        Report->BeforePrint = [this](TObject*, bool&) { Given = 0; };
        Report->OnNeedData = [this, Rows](TObject*, bool& More) {
            More = Given < Rows;
            if (More) ++Given;
        };
    }
};

// Keeps the texts an export hands over.
class TTextRecorder : public TRpExportFilter {
    SDELKA_CLASS(TTextRecorder, TRpExportFilter)
public:
    TTextRecorder() = default;
    void TextOut(Extended, Extended, TFont*, TColor, TAlignment, const String& Text) override { Texts << Text; }
    void Finish() override {
        ++Finishes;
        TRpExportFilter::Finish();
    }
    QStringList Texts;
    int Finishes = 0;
};

std::vector<QStringList> SheetTexts(const std::vector<QByteArray>& Sheets) {
    std::vector<QStringList> R;
    for (const QByteArray& S : Sheets) R.push_back(MetafileTexts(S));
    return R;
}

}  // namespace

TEST(RpComposite, TwoRealReportsPrepareAndPrintTheirPagesInOrder) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 25), B(Root.get(), u"B"_s, 5);
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->PrinterSettings()->SetPaperSize(A5);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    QStringList Expected;
    for (int i = 1; i <= 25; ++i) Expected << u"A%1"_s.arg(i);
    for (int i = 1; i <= 5; ++i) Expected << u"B%1"_s.arg(i);

    // Prepared: the second report goes on on the first one's last page.
    C->Prepare();
    ASSERT_NE(C->RpPrinter(), nullptr);
    std::vector<QByteArray> Pages;
    for (int i = 1; i <= C->RpPrinter()->PageList()->PageCount(); ++i) {
        TOwned<TMetafile> M(C->RpPrinter()->GetPage(i));
        Pages.push_back(M->Data());
    }
    auto Texts = SheetTexts(Pages);
    ASSERT_EQ(Texts.size(), 2u);
    EXPECT_EQ(Texts[0] + Texts[1], Expected);
    EXPECT_TRUE(Texts[1].contains(u"B1"_s));
    EXPECT_EQ(C->PageCount(), 2);
    EXPECT_EQ(A.Report->ParentComposite, C.get());
    EXPECT_EQ(A.Report->RpPrinter(), nullptr);  // the report's own printer is back
    EXPECT_TRUE(A.Report->Available() && B.Report->Available());

    // Printed: the same sheets on the printer, and a report's own Print prints the composite.
    {
        TFakePrinterScope Device;
        B.Report->StartNewPageInComposite = true;
        B.Report->Print();
        ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
        EXPECT_TRUE(Device.Backend.Jobs[0].Ended);
        Texts = SheetTexts(Device.Backend.Jobs[0].Sheets);
        ASSERT_EQ(Texts.size(), 3u);
        EXPECT_EQ(Texts[0] + Texts[1] + Texts[2], Expected);
        EXPECT_EQ(Texts[2].front(), u"B1"_s);
    }

    // Previewed: the preview gets every page and lets go of its printer (the prepared one stays).
    TRpPrinter* Prepared = C->RpPrinter();
    C->Preview();
    EXPECT_EQ(C->PageCount(), 3);
    EXPECT_EQ(C->RpPrinter(), Prepared);

    // Exported: the filter gets every report's lines in order.
    TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
    C->ExportToFilter(Filter.get());
    EXPECT_EQ(Filter->Texts, Expected);
}


// A member report and its composite each forget the other when it is freed first: the kept
// document lets go of its first report, and a report whose composite went prints on its own.
TEST(RpComposite, AReportAndItsCompositeForgetEachOtherWhicheverGoesFirst) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2);
    {
        TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
        C->OnAddReports = [&](TObject*) {
            C->Reports()->Add(A.Report);
            C->Reports()->Add(B.Report);
        };
        C->Prepare();
        ASSERT_NE(C->RpPrinter(), nullptr);
        ASSERT_EQ(C->RpPrinter()->ParentReport(), A.Report);
        A.Report->Free();
        A.Report = nullptr;
        EXPECT_EQ(C->RpPrinter()->ParentReport(), nullptr);
        ASSERT_EQ(C->Reports()->Count(), 1);
        EXPECT_EQ(C->Reports()->Items(0), B.Report);
        EXPECT_EQ(B.Report->ParentComposite, C.get());
    }
    EXPECT_EQ(B.Report->ParentComposite, nullptr);
    TFakePrinterScope Device;
    B.Report->Print();
    ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
    const auto Texts = SheetTexts(Device.Backend.Jobs[0].Sheets);
    ASSERT_EQ(Texts.size(), 1u);
    EXPECT_EQ(Texts[0], (QStringList{u"B1"_s, u"B2"_s}));
}

// Print and Preview lay the document out on the first report's paper and orientation, whatever
// the composite's own settings said: members made for A5 across do not print on Letter upright.
TEST(RpComposite, PrintAndPreviewTakeTheFirstReportsPaperAndOrientation) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2);
    A.Report->Page()->SetOrientation(poLandscape);
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->PrinterSettings()->SetPaperSize(Letter);
    C->PrinterSettings()->SetOrientation(poPortrait);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    // What the printer is set to while the second report generates.
    std::vector<std::pair<TRpPaperSize, TPrinterOrientation>> During;
    B.Report->BeforePrint = [&](TObject*, bool&) {
        B.Given = 0;
        During.emplace_back(C->RpPrinter()->PaperSize(), C->RpPrinter()->Orientation());
    };
    const std::pair<TRpPaperSize, TPrinterOrientation> FirstReports{A5, poLandscape};
    {
        TFakePrinterScope Device;
        C->Print();
        ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
        EXPECT_EQ(Device.Backend.Jobs[0].Mode.dmPaperSize, 11);  // A5
        EXPECT_EQ(Device.Backend.Jobs[0].Mode.dmOrientation, DMORIENT_LANDSCAPE);
    }
    ASSERT_EQ(During.size(), 1u);
    EXPECT_EQ(During[0], FirstReports);
    EXPECT_EQ(C->PrinterSettings()->PaperSize(), A5);
    EXPECT_EQ(C->PrinterSettings()->Orientation(), poLandscape);

    C->PrinterSettings()->SetPaperSize(Letter);
    C->PrinterSettings()->SetOrientation(poPortrait);
    C->Preview();
    ASSERT_EQ(During.size(), 2u);
    EXPECT_EQ(During[1], FirstReports);
}

// A member made for another paper runs on the composite's: an A4 report after an A5 one puts its
// page footer on the A5 sheet, not below it, and has its own A4 page back afterwards.
TEST(RpComposite, EveryMemberRunsOnTheCompositesPaperAndGetsItsOwnBack) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 30);
    B.Report->Page()->SetPaperSize(A4);
    TRpBand* Footer = B.Report->CreateBand(rbPageFooter);
    Footer->SetNativeHeight(100);
    auto* L = New<TRpLabel>(Root.get());
    L->SetParent(Footer);
    L->Size()->SetUnits(Native);
    L->Size()->SetWidth(800);
    L->Size()->SetHeight(80);
    L->SetCaption(u"Подвал B"_s);
    const TRpPage::TPaper Own = B.Report->Page()->Paper();
    ASSERT_EQ(Own.Length, 2970);
    std::vector<std::pair<Extended, int>> FooterAt;  // the page's length and where the footer went
    B.Report->OnEndPage = [&](TObject*) {
        FooterAt.emplace_back(B.Report->Page()->NativeValue(1), B.Report->CurrentY);
    };
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->PrinterSettings()->SetPaperSize(A5);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    C->Prepare();
    ASSERT_NE(C->RpPrinter(), nullptr);
    ASSERT_GE(FooterAt.size(), 2u);
    for (const auto& [Length, Y] : FooterAt) {
        EXPECT_EQ(Length, 2100);  // A5 upright
        EXPECT_LE(Y + 100, 2100);
    }
    const TRpPage::TPaper Back = B.Report->Page()->Paper();
    EXPECT_EQ(Back.Size, A4);
    EXPECT_EQ(Back.Orientation, Own.Orientation);
    EXPECT_EQ(Back.Width, Own.Width);
    EXPECT_EQ(Back.Length, Own.Length);
    int Footers = 0;
    for (int i = 1; i <= C->RpPrinter()->PageList()->PageCount(); ++i) {
        TOwned<TMetafile> M(C->RpPrinter()->GetPage(i));
        Footers += MetafileTexts(M->Data()).count(u"Подвал B"_s);
        EXPECT_EQ(M->Height(), C->RpPrinter()->YSize(2100)) << i;
    }
    EXPECT_EQ(Footers, int(FooterAt.size()));
}

namespace {

// Keeps the paper an export starts on and the texts of each of its pages (a text above the one
// before starts a page).
class TPagedRecorder : public TRpExportFilter {
    SDELKA_CLASS(TPagedRecorder, TRpExportFilter)
public:
    TPagedRecorder() = default;
    void Start(int Width, int Height, TFont* Font) override {
        Paper = {Width, Height};
        TRpExportFilter::Start(Width, Height, Font);
    }
    void TextOut(Extended, Extended Y, TFont*, TColor, TAlignment, const String& Text) override {
        if (Pages.empty() || Y < LastY) Pages.emplace_back();
        Pages.back() << Text;
        LastY = Y;
    }
    std::pair<int, int> Paper;
    std::vector<QStringList> Pages;
    Extended LastY = 0;
};

// The printer dialog runs a message loop of its own: a report or composite report freed while it
// is open leaves the setup there, touching nothing of it.
TEST(RpCompositeReport, AReportFreedWhileItsPrinterDialogIsOpenEndsTheSetup) {
    TFakePrinterScope fake;
    TScriptedResponder R;
    TResponderScope scope(&R);
    for (const bool Composite : {false, true}) {
        SCOPED_TRACE(Composite ? "composite report" : "report");
        TComponent* Root = New<TComponent>(nullptr);
        TRpReport* Report = NewReportOnA5(Root);
        auto* C = New<TRpCompositeReport>(Root);
        TWeakRef<TComponent> Owner(Root);
        R.AnswerDialog([&](TCommonDialog*) {
            FreeAndNil(Root);
            return true;
        });
        if (Composite)
            C->PrinterSetup();
        else
            Report->PrinterSetup();
        EXPECT_EQ(R.PendingAnswers(), 0);
        EXPECT_FALSE(Owner);
    }
}

}  // namespace

// A first report on a paper of its own size (210 x 100 mm) lays the whole document out on that
// paper whether it is printed or exported: ten lines of it fill one page and go on on the next,
// where the second report follows.
TEST(RpComposite, PrintAndExportTakeTheFirstReportsCustomPaper) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 10), B(Root.get(), u"B"_s, 3);
    TRpPage* Pg = A.Report->Page();
    Pg->SetPaperSize(Custom);
    Pg->SetWidth(2100);
    Pg->SetLength(1000);
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    const QStringList Page1{u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s, u"A6"_s, u"A7"_s, u"A8"_s};
    const QStringList Page2{u"A9"_s, u"A10"_s, u"B1"_s, u"B2"_s, u"B3"_s};
    {
        TFakePrinterScope Device;
        C->Print();
        ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
        const auto Texts = SheetTexts(Device.Backend.Jobs[0].Sheets);
        ASSERT_EQ(Texts.size(), 2u);
        EXPECT_EQ(Texts[0], Page1);
        EXPECT_EQ(Texts[1], Page2);
    }

    // The export starts on the custom paper and breaks its pages where the print did.
    C->PrinterSettings()->SetPaperSize(A4);
    TOwned<TPagedRecorder> Filter = NewOwned<TPagedRecorder>();
    C->ExportToFilter(Filter.get());
    EXPECT_EQ(Filter->Paper, std::make_pair(2100, 1000));
    ASSERT_EQ(Filter->Pages.size(), 2u);
    EXPECT_EQ(Filter->Pages[0], Page1);
    EXPECT_EQ(Filter->Pages[1], Page2);

    // Prepared afterwards on the settings the print left (that paper), the pages are the same.
    C->Prepare();
    ASSERT_NE(C->RpPrinter(), nullptr);
    std::vector<QByteArray> Prepared;
    for (int i = 1; i <= C->RpPrinter()->PageList()->PageCount(); ++i) {
        TOwned<TMetafile> M(C->RpPrinter()->GetPage(i));
        EXPECT_EQ(M->Height(), C->RpPrinter()->YSize(1000)) << i;
        Prepared.push_back(M->Data());
    }
    EXPECT_EQ(SheetTexts(Prepared), (std::vector<QStringList>{Page1, Page2}));
}

// The composite's preview is the first report's own preview when that report has one, and the
// preview's printer setup is the composite's: the copies chosen there are the composite's.
TEST(RpComposite, ThePreviewIsTheFirstReportsAndItsPrinterSetupTheComposites) {
    TFakePrinterScope Device;
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2);
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    int Previews = 0;
    TObject* PreviewedBy = nullptr;
    A.Report->OnPreview = [&](TObject* Sender) {
        ++Previews;
        PreviewedBy = Sender;
        auto* P = dynamic_cast<TRpPrinter*>(Sender);
        ASSERT_NE(P, nullptr);
        Rs.AnswerDialog([](TCommonDialog* Dlg) {
            static_cast<TPrintDialog*>(Dlg)->SetCopies(3);
            return true;
        });
        C->SetTag(5);
        P->PrintSetup();
    };
    TRpPrinter* During = nullptr;
    C->OnCompositePreview = [&](TObject*, TObject*, int) { During = C->RpPrinter(); };
    C->Preview();
    EXPECT_EQ(Previews, 1);
    EXPECT_EQ(PreviewedBy, During);
    EXPECT_EQ(C->PrinterSettings()->Copies(), 3);
    EXPECT_EQ(C->Tag(), 0);
}

// A composite kept in a form stream comes back with its title, its options and its printer
// settings; the page count of its last run is not stored.
TEST(RpComposite, ItsTitleOptionsAndPrinterSettingsSurviveAComponentStream) {
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->SetName(u"Composite1"_s);
    C->SetReportTitle(u"Табель за месяц"_s);
    C->Options = {LastPageFooter, Compression};
    C->PrinterSettings()->SetFirstPage(2);
    C->PrinterSettings()->SetLastPage(5);
    TOwned<TMemoryStream> M = NewOwned<TMemoryStream>();
    WriteComponentToStream(M.get(), C.get());
    TOwned<TRpCompositeReport> Q = NewOwned<TRpCompositeReport>(nullptr);
    M->SetPosition(0);
    ReadComponentFromStream(M.get(), Q.get());
    EXPECT_EQ(Q->ReportTitle(), u"Табель за месяц"_s);
    EXPECT_TRUE(Q->Options == (TRpReportOptions{LastPageFooter, Compression}));
    EXPECT_EQ(Q->PrinterSettings()->FirstPage(), 2);
    EXPECT_EQ(Q->PrinterSettings()->LastPage(), 5);
    EXPECT_EQ(Q->PrinterSettings()->MemoryLimit(), 250000);
    EXPECT_EQ(Q->PrinterSettings()->PrintQuality(), 600);
    EXPECT_EQ(Q->PageCount(), 0);
    // values the composite does not start with, a plain report's starting values among them, come
    // back as they were set
    struct TCase {
        int MemoryLimit, PrintQuality;
    } Cases[] = {{1000000, 0}, {500000, 300}, {250000, 600}};
    for (const TCase& K : Cases) {
        C->PrinterSettings()->SetMemoryLimit(K.MemoryLimit);
        C->PrinterSettings()->SetPrintQuality(K.PrintQuality);
        TOwned<TMemoryStream> S = NewOwned<TMemoryStream>();
        WriteComponentToStream(S.get(), C.get());
        TOwned<TRpCompositeReport> R = NewOwned<TRpCompositeReport>(nullptr);
        S->SetPosition(0);
        ReadComponentFromStream(S.get(), R.get());
        EXPECT_EQ(R->PrinterSettings()->MemoryLimit(), K.MemoryLimit);
        EXPECT_EQ(R->PrinterSettings()->PrintQuality(), K.PrintQuality);
    }
}

// A member report freed while the composite runs (the host frees it when it hears that the one
// before finished, or a window closed meanwhile) is passed over: the others print their pages,
// and the last one still there closes the document, whether the document is prepared or exported.
TEST(RpComposite, AMemberFreedDuringTheRunIsPassedOver) {
    for (const int Freed : {1, 2}) {
        for (const bool Export : {false, true}) {
            SCOPED_TRACE(testing::Message() << "member " << Freed << (Export ? " exported" : " prepared"));
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2), C(Root.get(), u"C"_s, 2);
            TRpReport* Gone = Freed == 1 ? B.Report : C.Report;
            TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
            Composite->OnAddReports = [&](TObject*) {
                for (TRpReport* R : {A.Report, B.Report, C.Report}) Composite->Reports()->Add(R);
            };
            std::vector<TObject*> Finished;
            Composite->OnFinished = [&](TObject* Sender) {
                Finished.push_back(Sender);
                if (Sender == A.Report) Gone->Free();
            };
            const QStringList Expected = Freed == 1 ? QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"C1"_s, u"C2"_s}
                                                    : QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B1"_s, u"B2"_s};
            TRpReport* Last = Freed == 1 ? C.Report : B.Report;
            if (Export) {
                TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
                Composite->ExportToFilter(Filter.get());
                EXPECT_EQ(Filter->Texts, Expected);
            } else {
                Composite->Prepare();
                ASSERT_NE(Composite->RpPrinter(), nullptr);
                ASSERT_EQ(Composite->RpPrinter()->PageList()->PageCount(), 1);
                TOwned<TMetafile> M(Composite->RpPrinter()->GetPage(1));
                EXPECT_EQ(MetafileTexts(M->Data()), Expected);
                EXPECT_EQ(Composite->PageCount(), 1);
            }
            EXPECT_EQ(Finished, (std::vector<TObject*>{A.Report, Last, Composite.get()}));
            EXPECT_FALSE(Composite->Generating());
            EXPECT_EQ(Composite->Reports()->Count(), 2);
        }
    }
}

// A member that the host lets go of in OnStartReport, before its part starts, is passed over: the
// members after it print, and when it was to be the last the one before it closes the document.
TEST(RpComposite, AMemberFreedWhenItsPartStartsIsPassedOver) {
    for (const int Freed : {1, 2}) {
        for (const bool Export : {false, true}) {
            SCOPED_TRACE(testing::Message() << "member " << Freed << (Export ? " exported" : " prepared"));
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2), C(Root.get(), u"C"_s, 2);
            TRpReport* Gone = Freed == 1 ? B.Report : C.Report;
            TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
            Composite->OnAddReports = [&](TObject*) {
                for (TRpReport* R : {A.Report, B.Report, C.Report}) Composite->Reports()->Add(R);
            };
            std::vector<int> Started;
            Composite->OnStartReport = [&](TObject*, TObject* Member, int Index) {
                Started.push_back(Index);
                if (Member == Gone) Gone->Free();
            };
            std::vector<TObject*> Finished;
            Composite->OnFinished = [&](TObject* Sender) { Finished.push_back(Sender); };
            const QStringList Expected = Freed == 1 ? QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"C1"_s, u"C2"_s}
                                                    : QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B1"_s, u"B2"_s};
            if (Export) {
                TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
                Composite->ExportToFilter(Filter.get());
                EXPECT_EQ(Filter->Texts, Expected);
                EXPECT_EQ(Filter->Finishes, 1);
            } else {
                Composite->Prepare();
                ASSERT_NE(Composite->RpPrinter(), nullptr);
                EXPECT_EQ(Composite->RpPrinter()->Status(), mpFinished);
                ASSERT_EQ(Composite->RpPrinter()->PageList()->PageCount(), 1);
                TOwned<TMetafile> M(Composite->RpPrinter()->GetPage(1));
                EXPECT_EQ(MetafileTexts(M->Data()), Expected);
            }
            EXPECT_EQ(Started, (std::vector<int>{0, 1, 2}));
            TRpReport* Last = Freed == 1 ? C.Report : B.Report;
            EXPECT_EQ(Finished, (std::vector<TObject*>{A.Report, Last, Composite.get()}));
            EXPECT_FALSE(Composite->Generating());
        }
    }
}

// A member freed by its own events, inside its part of the run or once its part is done, leaves
// the composite's page printer alone (it was never the member's to free): the pages made stay, the
// members after it print, and the next one after a member freed in its part starts a new page.
TEST(RpComposite, AMemberFreedByItsOwnEventsLeavesTheDocumentWhole) {
    for (const bool InItsPart : {true, false}) {
        for (const bool Export : {false, true}) {
            SCOPED_TRACE(testing::Message() << (InItsPart ? "in its part" : "after its part")
                                            << (Export ? " exported" : " prepared"));
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2), C(Root.get(), u"C"_s, 2);
            TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
            Composite->OnAddReports = [&](TObject*) {
                for (TRpReport* R : {A.Report, B.Report, C.Report}) Composite->Reports()->Add(R);
            };
            TRpReport* Gone = B.Report;
            if (InItsPart) {
                auto Given = Gone->OnNeedData;
                Gone->OnNeedData = [&B, Gone, Given](TObject* S, bool& More) {
                    if (B.Given == 1) {
                        Gone->Free();
                        return;
                    }
                    Given(S, More);
                };
            }
            std::vector<TObject*> Finished;
            Composite->OnFinished = [&](TObject* Sender) {
                Finished.push_back(Sender);
                if (!InItsPart && Sender == Gone) Gone->Free();
            };
            const QStringList All = InItsPart
                                        ? QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B1"_s, u"C1"_s, u"C2"_s}
                                        : QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B1"_s, u"B2"_s, u"C1"_s, u"C2"_s};
            if (Export) {
                TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
                Composite->ExportToFilter(Filter.get());
                EXPECT_EQ(Filter->Texts, All);
            } else {
                Composite->Prepare();
                ASSERT_NE(Composite->RpPrinter(), nullptr);
                QStringList Texts;
                const int Pages = Composite->RpPrinter()->PageList()->PageCount();
                EXPECT_EQ(Pages, InItsPart ? 2 : 1);
                for (int i = 1; i <= Pages; ++i) {
                    TOwned<TMetafile> M(Composite->RpPrinter()->GetPage(i));
                    if (i == 2) {
                        EXPECT_EQ(MetafileTexts(M->Data()), (QStringList{u"C1"_s, u"C2"_s}));
                    }
                    Texts << MetafileTexts(M->Data());
                }
                EXPECT_EQ(Texts, All);
            }
            const std::vector<TObject*> Expected = InItsPart
                                                       ? std::vector<TObject*>{A.Report, C.Report, Composite.get()}
                                                       : std::vector<TObject*>{A.Report, Gone, C.Report, Composite.get()};
            EXPECT_EQ(Finished, Expected);
            EXPECT_FALSE(Composite->Generating());
        }
    }
}

// A composite freed while its reports run (by a member's event, by its own events, the one that
// asks for its reports among them, or with its form while a run lets the window system in) ends
// the operation quietly: the member running prints no more on the composite's printer, and every
// member is left whole, printing on its own again; an export leaves its filter's document
// unwritten.
TEST(RpComposite, ACompositeFreedWhileItsReportsRunEndsTheOperation) {
    enum TWhen { WhenItAsksForItsReports, InAMembersPart, WhenAPartStarts, WhenAPartEnds, WhenTheRunEnds };
    enum TOperation { Prepare, Print, Preview, Export };
    for (const TWhen When : {WhenItAsksForItsReports, InAMembersPart, WhenAPartStarts, WhenAPartEnds, WhenTheRunEnds}) {
        for (const TOperation Op : {Prepare, Print, Preview, Export}) {
            SCOPED_TRACE(testing::Message() << "moment " << int(When) << ", operation " << int(Op));
            TFakePrinterScope Device;
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 3);
            TRpCompositeReport* Composite = New<TRpCompositeReport>(Root.get());
            const TWeakRef<TRpCompositeReport> Alive(Composite);
            Composite->OnAddReports = [&A, &B, Composite, When](TObject*) {
                for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
                if (When == WhenItAsksForItsReports) Composite->Free();
            };
            if (When == InAMembersPart) {
                auto Given = B.Report->OnNeedData;
                B.Report->OnNeedData = [&B, &Alive, Given](TObject* S, bool& More) {
                    Given(S, More);
                    if (B.Given == 2 && Alive) Alive.Get()->Free();
                };
            } else if (When == WhenAPartStarts) {
                Composite->OnStartReport = [Composite](TObject*, TObject*, int Index) {
                    if (Index == 1) Composite->Free();
                };
            } else {
                Composite->OnFinished = [&A, Composite, When](TObject* Sender) {
                    if (Sender == (When == WhenAPartEnds ? static_cast<TObject*>(A.Report) : Composite)) Composite->Free();
                };
            }
            TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
            switch (Op) {
                case Prepare: Composite->Prepare(); break;
                case Print: Composite->Print(); break;
                case Preview: Composite->Preview(); break;
                case Export: Composite->ExportToFilter(Filter.get()); break;
            }
            ASSERT_EQ(Alive.Get(), nullptr);
            EXPECT_EQ(Filter->Finishes, When == WhenTheRunEnds && Op == Export ? 1 : 0);
            EXPECT_FALSE(Filter->Active());
            for (const TLinesReport* R : {&A, &B}) {
                EXPECT_TRUE(R->Report->Available());
                EXPECT_EQ(R->Report->ParentComposite, nullptr);
                EXPECT_EQ(R->Report->RpPrinter(), nullptr);
            }
            B.Report->Prepare();
            ASSERT_NE(B.Report->RpPrinter(), nullptr);
            ASSERT_EQ(B.Report->RpPrinter()->PageList()->PageCount(), 1);
            TOwned<TMetafile> M(B.Report->RpPrinter()->GetPage(1));
            EXPECT_EQ(MetafileTexts(M->Data()), (QStringList{u"B1"_s, u"B2"_s, u"B3"_s}));
        }
    }
}

// The composite's page printer reads the printer's settings when it is made and again when the
// run chooses the composite's printer, and lets the window system in before each read: a composite
// freed meanwhile (closed with its form by a message waiting) ends the operation there, and its
// reports stay usable.
TEST(RpComposite, ACompositeFreedWhileItsPrinterReadsTheDeviceEndsTheOperation) {
    enum TWhen { AsItsPrinterIsMade, AsTheRunChoosesThePrinter };
    enum TOperation { Prepare, Print, Preview, Export };
    for (const TWhen When : {AsItsPrinterIsMade, AsTheRunChoosesThePrinter}) {
        for (const TOperation Op : {Prepare, Print, Preview, Export}) {
            // an export chooses the printer before it asks for the reports
            if (When == AsTheRunChoosesThePrinter && Op == Export) continue;
            SCOPED_TRACE(testing::Message() << "moment " << int(When) << ", operation " << int(Op));
            TFakePrinterScope Device({TFakePrinterBackend::Device(u"Fake A"_s), TFakePrinterBackend::Device(u"Fake B"_s)});
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 3);
            TRpCompositeReport* Composite = New<TRpCompositeReport>(Root.get());
            Composite->PrinterSettings()->SetPrinterIndex(1);
            const TWeakRef<TRpCompositeReport> Alive(Composite);
            auto FreeLater = [&Alive] {
                QTimer::singleShot(0, [&Alive] {
                    if (Alive) Alive.Get()->Free();
                });
            };
            // a print and a preview ask for the reports before they make their printer, and again
            // as the run begins
            const int Asks = Op == Print || Op == Preview ? 2 : 1;
            int Asked = 0;
            Composite->OnAddReports = [&, Composite](TObject*) {
                for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
                if (When == AsTheRunChoosesThePrinter && ++Asked == Asks) FreeLater();
            };
            if (When == AsItsPrinterIsMade) FreeLater();
            TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
            switch (Op) {
                case Prepare: EXPECT_NO_THROW(Composite->Prepare()); break;
                case Print: EXPECT_NO_THROW(Composite->Print()); break;
                case Preview: EXPECT_NO_THROW(Composite->Preview()); break;
                case Export: EXPECT_NO_THROW(Composite->ExportToFilter(Filter.get())); break;
            }
            ASSERT_EQ(Alive.Get(), nullptr);
            EXPECT_EQ(Filter->Finishes, 0);
            for (const TLinesReport* R : {&A, &B}) {
                EXPECT_TRUE(R->Report->Available());
                EXPECT_EQ(R->Report->ParentComposite, nullptr);
            }
            B.Report->Prepare();
            ASSERT_NE(B.Report->RpPrinter(), nullptr);
            EXPECT_EQ(B.Report->RpPrinter()->PageList()->PageCount(), 1);
            Application->ProcessMessages();
        }
    }
}

// The member that was to end the document goes before its part (freed when its part starts, or
// when the host hears that the one before finished): the one before ends the last page as the
// last member would have, with its page footer and the report's frame, whether the document is
// prepared or exported.
TEST(RpComposite, TheLastPageKeepsItsFooterWhenTheLastMemberGoesBeforeItsPart) {
    for (const bool AtItsStart : {true, false}) {
        for (const bool Export : {false, true}) {
            SCOPED_TRACE(testing::Message() << (AtItsStart ? "freed as its part starts" : "freed as the one before ends")
                                            << (Export ? ", exported" : ", prepared"));
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2);
            for (TLinesReport* R : {&A, &B}) {
                TRpBand* Footer = R->Report->CreateBand(rbPageFooter);
                Footer->SetNativeHeight(100);
                auto* L = New<TRpLabel>(Root.get());
                L->SetParent(Footer);
                L->Size()->SetUnits(Native);
                L->Size()->SetWidth(800);
                L->Size()->SetHeight(80);
                L->SetCaption(R == &A ? u"footer A"_s : u"footer B"_s);
            }
            int FramesEnded = 0;
            A.Report->OnEndPage = [&](TObject*) { ++FramesEnded; };
            TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
            Composite->OnAddReports = [&](TObject*) {
                for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
            };
            if (AtItsStart)
                Composite->OnStartReport = [&](TObject*, TObject* Member, int) {
                    if (Member == B.Report) B.Report->Free();
                };
            else
                Composite->OnFinished = [&](TObject* Sender) {
                    if (Sender == A.Report) B.Report->Free();
                };
            const QStringList Expected{u"A1"_s, u"A2"_s, u"A3"_s, u"footer A"_s};
            if (Export) {
                TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
                Composite->ExportToFilter(Filter.get());
                EXPECT_EQ(Filter->Texts, Expected);
                EXPECT_EQ(Filter->Finishes, 1);
            } else {
                Composite->Prepare();
                ASSERT_NE(Composite->RpPrinter(), nullptr);
                EXPECT_EQ(Composite->RpPrinter()->Status(), mpFinished);
                ASSERT_EQ(Composite->RpPrinter()->PageList()->PageCount(), 1);
                TOwned<TMetafile> M(Composite->RpPrinter()->GetPage(1));
                EXPECT_EQ(MetafileTexts(M->Data()), Expected);
            }
            EXPECT_EQ(FramesEnded, 1);
            EXPECT_EQ(A.Given, 3);  // no record read again
            EXPECT_TRUE(A.Report->Available());
            EXPECT_EQ(A.Report->RpPrinter(), nullptr);
        }
    }
}

// A composite freed as its preview opens (by the first report's OnPreview, or with its form while
// the window comes up) ends the preview there: nothing is generated on the freed composite, and
// the reports print on their own again.
TEST(RpComposite, ACompositeFreedAsItsPreviewOpensEndsThePreview) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 3);
    TRpCompositeReport* Composite = New<TRpCompositeReport>(Root.get());
    const TWeakRef<TRpCompositeReport> Alive(Composite);
    Composite->OnAddReports = [&](TObject*) {
        for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
    };
    A.Report->OnPreview = [&Alive](TObject*) { Alive.Get()->Free(); };
    Composite->Preview();
    ASSERT_EQ(Alive.Get(), nullptr);
    EXPECT_EQ(A.Given + B.Given, 0);
    for (const TLinesReport* R : {&A, &B}) {
        EXPECT_TRUE(R->Report->Available());
        EXPECT_EQ(R->Report->ParentComposite, nullptr);
    }
    B.Report->Prepare();
    ASSERT_NE(B.Report->RpPrinter(), nullptr);
    TOwned<TMetafile> M(B.Report->RpPrinter()->GetPage(1));
    EXPECT_EQ(MetafileTexts(M->Data()), (QStringList{u"B1"_s, u"B2"_s, u"B3"_s}));
}

// Another run of the composite asked for while it makes its document (the preview's print button,
// a member's own Print, the host preparing or exporting from an event of the run) waits its turn:
// the document being made is made whole on its own printer, an export asked for meanwhile is
// refused with a message, and every member prints on its own again afterwards.
TEST(RpComposite, AnotherRunAskedForWhileTheDocumentIsMadeLeavesItWhole) {
    enum TAsked { PrintButton, MemberPrint, Prepare, Export };
    enum TOperation { OpPrepare, OpPrint, OpPreview, OpExport };
    const QStringList Expected{u"A1"_s, u"A2"_s, u"A3"_s, u"B1"_s, u"B2"_s, u"B3"_s};
    for (const TAsked Asked : {PrintButton, MemberPrint, Prepare, Export}) {
        for (const TOperation Op : {OpPrepare, OpPrint, OpPreview, OpExport}) {
            SCOPED_TRACE(testing::Message() << "asked " << int(Asked) << ", operation " << int(Op));
            TFakePrinterScope Device;
            TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
            TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 3);
            TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(Root.get());
            Composite->OnAddReports = [&](TObject*) {
                for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
            };
            TOwned<TTextRecorder> Other = NewOwned<TTextRecorder>();
            String Refused;
            auto Given = B.Report->OnNeedData;
            B.Report->OnNeedData = [&, Given](TObject* S, bool& More) {
                Given(S, More);
                if (B.Given != 2) return;
                try {
                    switch (Asked) {
                        case PrintButton: Composite->WinControl()->Perform(RP_WM_PRINT); break;
                        case MemberPrint: A.Report->Print(); break;
                        case Prepare: Composite->Prepare(); break;
                        case Export: Composite->ExportToFilter(Other.get()); break;
                    }
                } catch (const ERpError& E) {
                    Refused = E.Message();
                }
            };
            TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
            switch (Op) {
                case OpPrepare: Composite->Prepare(); break;
                case OpPrint: Composite->Print(); break;
                case OpPreview: Composite->Preview(); break;
                case OpExport: Composite->ExportToFilter(Filter.get()); break;
            }
            EXPECT_EQ(Refused, Asked == Export ? u"The composite report is being generated and cannot be exported"_s
                                               : String());
            EXPECT_TRUE(Other->Texts.isEmpty());
            EXPECT_FALSE(Composite->Generating());
            if (Op == OpPrepare) {
                ASSERT_NE(Composite->RpPrinter(), nullptr);
                ASSERT_EQ(Composite->RpPrinter()->PageList()->PageCount(), 1);
                TOwned<TMetafile> M(Composite->RpPrinter()->GetPage(1));
                EXPECT_EQ(MetafileTexts(M->Data()), Expected);
            } else if (Op == OpExport) {
                EXPECT_EQ(Filter->Texts, Expected);
            } else {
                EXPECT_EQ(Composite->RpPrinter(), nullptr);
            }
            if (Op == OpPrint) {
                ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
                ASSERT_EQ(Device.Backend.Jobs[0].Sheets.size(), 1u);
                EXPECT_EQ(MetafileTexts(Device.Backend.Jobs[0].Sheets[0]), Expected);
            } else {
                EXPECT_TRUE(Device.Backend.Jobs.empty());
            }
            if (Op != OpExport) {
                EXPECT_EQ(Composite->PageCount(), 1);
            }
            for (const TLinesReport* R : {&A, &B}) {
                EXPECT_TRUE(R->Report->Available());
                EXPECT_EQ(R->Report->RpPrinter(), nullptr);
            }
        }
    }
}

// The preview closed while the composite makes its document (before the first report starts,
// in a report's part, or while the report before a freed last one ends the document) ends the run
// at its next step: the printer the running report prints on stays until the run lets go of it,
// and the reports are left whole.
TEST(RpComposite, ThePreviewClosedWhileTheDocumentIsMadeEndsTheRun) {
    enum TWhen { AsTheReportsAreAsked, InAPart, AsTheDocumentEnds };
    for (const TWhen When : {AsTheReportsAreAsked, InAPart, AsTheDocumentEnds}) {
        SCOPED_TRACE(testing::Message() << "moment " << int(When));
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 3);
        TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(Root.get());
        int Asked = 0;
        auto ClosePreview = [&] {
            Composite->WinControl()->Perform(RP_WM_PREVIEWCLOSED, 0, reinterpret_cast<LPARAM>(Composite->RpPrinter()));
        };
        Composite->OnAddReports = [&](TObject*) {
            for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
            // the preview asks for the reports once before it generates
            if (When == AsTheReportsAreAsked && ++Asked == 2) ClosePreview();
        };
        if (When == InAPart) {
            auto Given = B.Report->OnNeedData;
            B.Report->OnNeedData = [&, Given](TObject* S, bool& More) {
                Given(S, More);
                if (B.Given == 2) ClosePreview();
            };
        } else if (When == AsTheDocumentEnds) {
            Composite->OnStartReport = [&](TObject*, TObject* Member, int) {
                if (Member == B.Report) {
                    B.Report->Free();
                    B.Report = nullptr;
                }
            };
            A.Report->OnEndPage = [&](TObject*) { ClosePreview(); };
        }
        Composite->Preview();
        EXPECT_EQ(Composite->RpPrinter(), nullptr);
        EXPECT_FALSE(Composite->Generating());
        EXPECT_EQ(A.Given, When == AsTheReportsAreAsked ? 0 : 3);
        for (const TLinesReport* R : {&A, &B}) {
            if (!R->Report) continue;
            EXPECT_TRUE(R->Report->Available());
            EXPECT_EQ(R->Report->RpPrinter(), nullptr);
        }
        A.Report->Prepare();
        ASSERT_NE(A.Report->RpPrinter(), nullptr);
        TOwned<TMetafile> M(A.Report->RpPrinter()->GetPage(1));
        EXPECT_EQ(MetafileTexts(M->Data()), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s}));
    }
}

// A report that goes on on the page of the report before it numbers that page as its own: its page
// footer there shows the page's number, not 0 (its first page break numbers the next one).
TEST(RpComposite, AReportGoingOnOnThePageBeforeNumbersThatPage) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 25), B(Root.get(), u"B"_s, 25);
    for (TRpReport* R : {A.Report, B.Report}) {
        TRpBand* Footer = R->CreateBand(rbPageFooter);
        Footer->SetNativeHeight(100);
        auto* E = New<TRpExpr>(Root.get());
        E->SetParent(Footer);
        E->Size()->SetUnits(Native);
        E->Size()->SetWidth(800);
        E->Size()->SetHeight(80);
        E->SetExpression(u"'Page '+STR(PAGENUMBER)"_s);
    }
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->PrinterSettings()->SetPaperSize(A5);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    C->Prepare();
    ASSERT_NE(C->RpPrinter(), nullptr);
    const int Pages = C->RpPrinter()->PageList()->PageCount();
    ASSERT_GE(Pages, 3);
    for (int i = 1; i <= Pages; ++i) {
        TOwned<TMetafile> M(C->RpPrinter()->GetPage(i));
        const QStringList Texts = MetafileTexts(M->Data());
        EXPECT_TRUE(Texts.contains(u"Page %1"_s.arg(i))) << i << ": " << Texts.join(u' ').toStdString();
    }
}

// A run cancelled in any of its reports, by the progress window's Cancel or by the report's own
// Cancel, is given up whole: a prepared document keeps no pages, a print ends no job, and an export
// writes no document (its filter is not finished with the part made so far).
TEST(RpComposite, ARunCancelledInAnyOfItsReportsKeepsNothing) {
    enum TBy { ProgressWindow, ReportCancel };
    enum TOperation { Prepare, Print, Export };
    for (const bool InTheLast : {false, true}) {
        for (const TBy By : {ProgressWindow, ReportCancel}) {
            for (const TOperation Op : {Prepare, Print, Export}) {
                SCOPED_TRACE(testing::Message() << (InTheLast ? "in the last" : "in the first") << " report, "
                                                << (By == ProgressWindow ? "progress window" : "report's Cancel")
                                                << ", operation " << int(Op));
                TFakePrinterScope Device;
                TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
                TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 3);
                TOwned<TRpCompositeReport> Composite = NewOwned<TRpCompositeReport>(nullptr);
                Composite->OnAddReports = [&](TObject*) {
                    for (TRpReport* R : {A.Report, B.Report}) Composite->Reports()->Add(R);
                };
                std::vector<TObject*> Finished;
                Composite->OnFinished = [&](TObject* Sender) { Finished.push_back(Sender); };
                TLinesReport& Where = InTheLast ? B : A;
                auto Given = Where.Report->OnNeedData;
                Where.Report->OnNeedData = [&, Given](TObject* S, bool& More) {
                    Given(S, More);
                    if (Where.Given != 2) return;
                    if (By == ReportCancel) {
                        Where.Report->Cancel();
                        return;
                    }
                    TOwned<TRpProgressForm> Progress = NewOwned<TRpProgressForm>(nullptr);
                    Progress->SetRpPrinter(Composite->RpPrinter());
                    Progress->CancelButtonClick(nullptr);
                };
                if (Op == Export) {
                    TOwned<TTextRecorder> Filter = NewOwned<TTextRecorder>();
                    Composite->ExportToFilter(Filter.get());
                    EXPECT_EQ(Filter->Finishes, 0);
                    EXPECT_FALSE(Filter->Active());
                } else if (Op == Print) {
                    Composite->Print();
                    for (const auto& Job : Device.Backend.Jobs) EXPECT_FALSE(Job.Ended);
                } else {
                    Composite->Prepare();
                    EXPECT_EQ(Composite->RpPrinter(), nullptr);
                }
                EXPECT_EQ(B.Given, InTheLast ? 2 : 0);
                const std::vector<TObject*> Told = InTheLast ? std::vector<TObject*>{A.Report, Composite.get()}
                                                             : std::vector<TObject*>{Composite.get()};
                EXPECT_EQ(Finished, Told);
                EXPECT_FALSE(Composite->Generating());
                EXPECT_TRUE(A.Report->Available() && B.Report->Available());
                // the reports run whole again afterwards
                Where.Report->OnNeedData = Given;
                Composite->Prepare();
                ASSERT_NE(Composite->RpPrinter(), nullptr);
                TOwned<TMetafile> M(Composite->RpPrinter()->GetPage(1));
                EXPECT_EQ(MetafileTexts(M->Data()),
                          (QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"B1"_s, u"B2"_s, u"B3"_s}));
            }
        }
    }
}

// A report that goes on on the page of the report before it numbers the column it prints in from
// its first band (no column break tells it).
TEST(RpComposite, AReportGoingOnMidPageKnowsItsColumn) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TLinesReport A(Root.get(), u"A"_s, 3), B(Root.get(), u"B"_s, 2);
    auto* E = New<TRpExpr>(Root.get());
    E->SetParent(B.Report->Bands()->DetailBand());
    E->Size()->SetUnits(Native);
    E->Size()->SetLeft(1000);
    E->Size()->SetWidth(800);
    E->Size()->SetHeight(80);
    E->SetExpression(u"'column '+STR(COLUMNNUMBER)"_s);
    TOwned<TRpCompositeReport> C = NewOwned<TRpCompositeReport>(nullptr);
    C->PrinterSettings()->SetPaperSize(A5);
    C->OnAddReports = [&](TObject*) {
        C->Reports()->Add(A.Report);
        C->Reports()->Add(B.Report);
    };
    C->Prepare();
    ASSERT_NE(C->RpPrinter(), nullptr);
    ASSERT_EQ(C->RpPrinter()->PageList()->PageCount(), 1);
    TOwned<TMetafile> M(C->RpPrinter()->GetPage(1));
    const QStringList Texts = MetafileTexts(M->Data());
    EXPECT_EQ(Texts.count(u"column 1"_s), 2) << Texts.join(u' ').toStdString();
}
