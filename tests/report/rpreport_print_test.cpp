#include "report/rpreport.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/testing/scriptedresponder.h"
#include "platform/gui/forms.h"
#include "platform/rtl/lists.h"
#include "platform/gui/metafile.h"
#include "platform/gui/printers.h"
#include "platform/rtl/threads.h"
#include "report/rpdbtexts.h"
#include "report/rperror.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rpprgres.h"
#include "report/rpprintersettings.h"
#include "rpprinter_support.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QWidget>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

using namespace Qt::StringLiterals;

// A report on a small custom page (2100 × 1000 native units, margins 100) whose detail band of 100
// prints one label per record: eight records a page. The records come from OnNeedData.
struct PrintFixture {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TRpBand* Detail = nullptr;
    std::atomic<int> Records{0};
    int Limit = 20;  // 0: no end
    std::function<void()> OnRecord;

    PrintFixture() {
        Report = NewReportOnCustomPage(Root.get());
        Detail = Report->CreateBand(rbDetail);
        Detail->SetNativeHeight(100);
        auto L = New<TRpLabel>(Root.get());
        L->SetParent(Detail);
        L->Size()->SetUnits(Native);
        L->Size()->SetLeft(0);
        L->Size()->SetTop(0);
        L->Size()->SetWidth(600);
        L->Size()->SetHeight(80);
        L->SetCaption(u"Record"_s);
        Report->BeforePrint = [this](TObject*, bool&) { Records = 0; };
        Report->OnNeedData = [this](TObject*, bool& More) {
            More = Limit == 0 || Records < Limit;
            if (More) ++Records;
            if (OnRecord) OnRecord();
        };
    }
};

// Handles the UI thread's messages until Done holds or the time is up.
bool PumpUntilDone(const std::function<bool()>& Done, int Ms = 20000) {
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > Ms) return false;
        if (Application) Application->ProcessMessages();
        QThread::msleep(1);
    }
    return true;
}

std::vector<TRpProgressForm*> ProgressWindows() {
    std::vector<TRpProgressForm*> R;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto P = dynamic_cast<TRpProgressForm*>(Screen->Forms(i))) R.push_back(P);
    return R;
}

TEST(RpReportPrint, PrintBackgroundRunsInAReportThreadWhileTheUIThreadGoesOn) {
    TFakePrinterScope Device;
    PrintFixture F;
    const auto UI = std::this_thread::get_id();
    std::atomic<bool> Release{false}, OnUI{false};
    F.OnRecord = [&] {
        if (std::this_thread::get_id() == UI) OnUI = true;
        if (F.Records == 3) {
            // The run waits here until the test, back on the UI thread, lets it go on.
            QElapsedTimer T;
            T.start();
            while (!Release && T.elapsed() < 5000) QThread::msleep(1);
        }
    };
    F.Report->PrintBackground();
    const bool ReturnedWhileRunning = !Release && F.Report->RunningInBackground();
    EXPECT_TRUE(ReturnedWhileRunning);
    ASSERT_TRUE(PumpUntilDone([&] { return F.Records >= 3; }));
    EXPECT_FALSE(F.Report->Available());
    // One run at a time: this report refuses a second one, another report is told why.
    F.Report->PrintBackground();
    {
        PrintFixture Other;
        try {
            Other.Report->Print();
            ADD_FAILURE() << "a second run started";
        } catch (const ERpError& E) {
            EXPECT_EQ(E.Message(), u"Another report is being generated"_s);
        }
        EXPECT_TRUE(Other.Report->Available());
    }
    Release = true;
    ASSERT_TRUE(PumpUntilDone([&] { return !F.Report->RunningInBackground(); }));
    EXPECT_TRUE(F.Report->Available());
    EXPECT_FALSE(OnUI);
    ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
    const auto& Job = Device.Backend.Jobs[0];
    EXPECT_TRUE(Job.Ended);
    EXPECT_FALSE(Job.Aborted);
    ASSERT_EQ(Job.Sheets.size(), 3u);  // 20 records, eight a page
    EXPECT_EQ(MetafileTexts(Job.Sheets[2]).count(u"Record"_s), 4);

    // The report is free again for a run of its own.
    F.OnRecord = nullptr;
    F.Report->Print();
    EXPECT_EQ(Device.Backend.Jobs.size(), 2u);
}

// A run in a report thread that fails: the user is told why on the UI thread, and the page printer
// says its document is incomplete.
TEST(RpReportPrint, AFailedBackgroundRunReachesTheUserAndMarksTheDocumentIncomplete) {
    TFakePrinterScope Device;
    TScriptedResponder Answers;
    TResponderScope Scope(&Answers);
    PrintFixture F;
    F.Report->SetShowProgress(false);
    const auto UI = std::this_thread::get_id();
    std::atomic<bool> ToldOnUI{false};
    F.OnRecord = [&] {
        if (F.Records == 10) throw ERpError(u"Нет связи с сервером"_s);
    };
    F.Report->PrintBackground();
    ASSERT_TRUE(PumpUntilDone([&] {
        CheckSynchronize(0);
        if (Answers.MessageCount() > 0 && std::this_thread::get_id() == UI) ToldOnUI = true;
        return !F.Report->RunningInBackground() && Answers.MessageCount() > 0;
    }));
    EXPECT_TRUE(ToldOnUI);
    EXPECT_TRUE(Answers.LastCall().Text.contains(u"Нет связи с сервером"_s)) << Answers.LastCall().Text.toStdString();
    ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
    EXPECT_FALSE(Device.Backend.Jobs[0].Ended);
    EXPECT_TRUE(F.Report->Available());

    // A preview generated in the background keeps the pages made and says the rest is missing.
    Answers.Clear();
    F.Report->PreviewModeless();
    ASSERT_TRUE(PumpUntilDone([&] {
        CheckSynchronize(0);
        return !F.Report->RunningInBackground() && Answers.MessageCount() > 0;
    }));
    ASSERT_NE(F.Report->RpPrinter(), nullptr);
    EXPECT_EQ(F.Report->RpPrinter()->RunError(), u"Нет связи с сервером"_s);
    EXPECT_GE(F.Report->RpPrinter()->PageCount(), 1);
}

// An export asked for while the report generates in a report thread is refused aloud, not
// skipped in silence.
TEST(RpReportPrint, AnExportWhileTheReportRunsInTheBackgroundRaises) {
    TFakePrinterScope Device;
    PrintFixture F;
    F.Report->SetShowProgress(false);
    std::atomic<bool> Release{false};
    F.OnRecord = [&] {
        QElapsedTimer T;
        T.start();
        while (F.Records == 2 && !Release && T.elapsed() < 5000) QThread::msleep(1);
    };
    F.Report->PrintBackground();
    ASSERT_TRUE(PumpUntilDone([&] { return F.Records >= 2; }));
    TOwned<TRpExportFilter> Filter = NewOwned<TRpExportFilter>();
    EXPECT_THROW(F.Report->ExportToFilter(Filter.get()), ERpError);
    EXPECT_FALSE(Filter->Active());
    EXPECT_FALSE(F.Report->Exporting());
    Release = true;
    ASSERT_TRUE(PumpUntilDone([&] { return !F.Report->RunningInBackground(); }));
    ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
    EXPECT_TRUE(Device.Backend.Jobs[0].Ended);
}

// Each printer setting of the report reaches the page printer and the device mode of the job, and
// the report's printer-settings events are raised with the report as sender.
TEST(RpReportPrint, EveryPrinterSettingReachesThePagePrinterAndTheJob) {
    using TSet = std::function<void(TRpPrinterSettings*)>;
    using TModeCheck = std::function<bool(const TDeviceMode&)>;
    using TPrinterCheck = std::function<bool(TRpPrinter*)>;
    struct TCase {
        const char* Name;
        TSet Set;
        TModeCheck Mode;        // on the job's device mode (none: nothing to see there)
        TPrinterCheck Printer;  // on the page printer while the job starts
    };
    const TCase Cases[] = {
        {"copies", [](TRpPrinterSettings* S) { S->SetCopies(3); }, [](const TDeviceMode& M) { return M.dmCopies == 3; },
         [](TRpPrinter* P) { return P->Copies() == 3; }},
        {"bin", [](TRpPrinterSettings* S) { S->SetOutputBin(Lower); },
         [](const TDeviceMode& M) { return M.dmDefaultSource == DMBIN_LOWER; }, [](TRpPrinter* P) { return P->OutputBin() == Lower; }},
        {"custom bin",
         [](TRpPrinterSettings* S) {
             S->SetUseCustomBinCode(true);
             S->SetCustomBinCode(DMBIN_CASSETTE);
         },
         [](const TDeviceMode& M) { return M.dmDefaultSource == DMBIN_CASSETTE; },
         [](TRpPrinter* P) { return P->UseCustomBinCode() && P->CustomBinCode() == DMBIN_CASSETTE; }},
        {"duplex", [](TRpPrinterSettings* S) { S->SetDuplex(true); },
         [](const TDeviceMode& M) { return M.dmDuplex == DMDUP_HORIZONTAL; }, [](TRpPrinter* P) { return P->Duplex(); }},
        {"extended duplex",
         [](TRpPrinterSettings* S) {
             S->SetUseExtendedDuplex(true);
             S->SetExtendedDuplex(DMDUP_VERTICAL);
         },
         [](const TDeviceMode& M) { return M.dmDuplex == DMDUP_VERTICAL; },
         [](TRpPrinter* P) { return P->UseExtendedDuplex() && P->ExtendedDuplex() == DMDUP_VERTICAL; }},
        {"custom paper",
         [](TRpPrinterSettings* S) {
             S->SetUseCustomPaperCode(true);
             S->SetCustomPaperCode(11);
         },
         [](const TDeviceMode& M) { return M.dmPaperSize == 11; },
         [](TRpPrinter* P) { return P->UseCustomPaperCode() && P->CustomPaperCode() == 11; }},
        {"quality", [](TRpPrinterSettings* S) { S->SetPrintQuality(300); },
         [](const TDeviceMode& M) { return M.dmPrintQuality == 300; }, [](TRpPrinter* P) { return P->PrintQuality() == 300; }},
        {"collate", [](TRpPrinterSettings* S) { S->SetCollate(DMCOLLATE_TRUE); },
         [](const TDeviceMode& M) { return M.dmCollate == DMCOLLATE_TRUE; }, [](TRpPrinter* P) { return P->Collate() == 1; }},
        {"colour", [](TRpPrinterSettings* S) { S->SetColorOption(DMCOLOR_MONOCHROME); },
         [](const TDeviceMode& M) { return M.dmColor == DMCOLOR_MONOCHROME; },
         [](TRpPrinter* P) { return P->ColorOption() == DMCOLOR_MONOCHROME; }},
        {"metafile printing", [](TRpPrinterSettings* S) { S->SetPrintMetafile(true); }, nullptr,
         [](TRpPrinter* P) { return P->PrintMetafile(); }},
        {"page range",
         [](TRpPrinterSettings* S) {
             S->SetFirstPage(2);
             S->SetLastPage(3);
         },
         nullptr, [](TRpPrinter* P) { return P->FirstPage() == 2 && P->LastPage() == 3; }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakePrinterScope Device;
        PrintFixture F;
        F.Report->SetShowProgress(false);
        C.Set(F.Report->ReportPrinterSettings());
        int Applied = 0, Read = 0;
        bool Held = false;
        F.Report->OnGetPrinterSettings = [&](TObject* Sender, bool&, TDeviceMode*) {
            EXPECT_EQ(Sender, F.Report);
            ++Read;
        };
        F.Report->OnApplyPrinterSettings = [&](TObject* Sender, bool&, TDeviceMode*) {
            EXPECT_EQ(Sender, F.Report);
            ++Applied;
            Held = C.Printer(F.Report->RpPrinter());
        };
        F.Report->Print();
        EXPECT_GT(Read, 0);
        EXPECT_EQ(Applied, 1);
        EXPECT_TRUE(Held);
        ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
        if (C.Mode) {
            EXPECT_TRUE(C.Mode(Device.Backend.Jobs[0].Mode));
        }
    }
}

TEST(RpReportPrint, PrintShowsAProgressWindowThatCancelsTheRun) {
    TFakePrinterScope Device;
    PrintFixture F;
    F.Limit = 40;  // five pages
    std::vector<String> Seen;
    int CancelAt = 0;
    F.Detail->BeforePrint = [&](TObject*, bool&) {
        for (TRpProgressForm* P : ProgressWindows()) {
            if (!P->Visible() || P->FRpPrinter != F.Report->RpPrinter()) continue;
            if (F.Records == 1) Seen.push_back(P->Caption());
            if (F.Records == CancelAt) P->CancelButtonClick(nullptr);
        }
    };
    F.Report->Print();
    EXPECT_EQ(Seen, std::vector<String>{u"Printing progress"_s});
    EXPECT_TRUE(ProgressWindows().empty());
    ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
    EXPECT_EQ(Device.Backend.Jobs[0].Sheets.size(), 5u);

    // Its cancel button stops the run on the second page.
    Seen.clear();
    CancelAt = 10;
    F.Report->Print();
    EXPECT_LE(F.Records, 11);
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_TRUE(F.Report->Available());
    ASSERT_EQ(Device.Backend.Jobs.size(), 2u);
    EXPECT_LE(Device.Backend.Jobs[1].Sheets.size(), 2u);

    // Without ShowProgress no window comes.
    Seen.clear();
    CancelAt = 0;
    F.Report->SetShowProgress(false);
    F.Report->Print();
    EXPECT_TRUE(Seen.empty());
    ASSERT_EQ(Device.Backend.Jobs.size(), 3u);
    EXPECT_EQ(Device.Backend.Jobs[2].Sheets.size(), 5u);
}

TEST(RpReportPrint, AReportFreedWhileItsThreadRunsStopsAndWaitsForIt) {
    TFakePrinterScope Device;
    {
        PrintFixture F;
        F.Limit = 0;  // records without end: only a stop ends the run
        F.Report->PrintBackground();
        ASSERT_TRUE(PumpUntilDone([&] { return F.Records > 20; }));
        F.Report->Free();
        // Freed only once the thread let go of it; the job never reached the printer.
        ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
        EXPECT_FALSE(Device.Backend.Jobs[0].Ended);
    }
    // The process is free for the next run.
    PrintFixture Next;
    Next.Report->Print();
    ASSERT_EQ(Device.Backend.Jobs.size(), 2u);
    EXPECT_TRUE(Device.Backend.Jobs[1].Ended);
}

TEST(RpReportPrint, TheReportFrameIsPaintedAroundEveryPage) {
    PrintFixture F;
    F.Limit = 10;  // two pages
    auto RedAt = [](const QImage& I, int X, int Y) {
        const QColor C = I.pixelColor(X, Y);
        return C.red() > 200 && C.green() < 80 && C.blue() < 80;
    };
    auto Pages = [&] {
        F.Report->Prepare();
        TRpPrinter* P = F.Report->RpPrinter();
        std::vector<QImage> R;
        for (int i = 1; i <= P->PageCount(); ++i) {
            TOwned<TMetafile> Page(P->GetPage(i));
            R.push_back(Page->ToImage());
        }
        return R;
    };
    // Points on the left and right sides half-way down the printable area, and inside it.
    auto Left = [&] { return F.Report->RpPrinter()->XPos(100) + 1; };
    auto Right = [&] { return F.Report->RpPrinter()->XPos(2000) - 2; };
    auto Mid = [&] { return F.Report->RpPrinter()->YPos(500); };
    auto Inside = [&] { return F.Report->RpPrinter()->XPos(1500); };

    for (const QImage& I : Pages()) EXPECT_FALSE(RedAt(I, Left(), Mid()));  // no frame by default

    TRpFrame Red;
    Red.SetColor(TColor(0x0000FF));
    Red.SetWidth(5);
    Red.SetDrawLeft(true);
    Red.SetDrawRight(true);
    F.Report->SetFrame(&Red);
    EXPECT_NE(F.Report->Frame(), &Red);  // copied, not adopted
    EXPECT_TRUE(F.Report->Frame()->DrawLeft());
    const std::vector<QImage> Framed = Pages();
    ASSERT_EQ(Framed.size(), 2u);
    for (const QImage& I : Framed) {
        EXPECT_TRUE(RedAt(I, Left(), Mid()));
        EXPECT_TRUE(RedAt(I, Right(), Mid()));
        EXPECT_FALSE(RedAt(I, Inside(), Mid()));
    }
}

TEST(RpReportPrint, DescriptionHideBandsStateSnapToGridAndPassiveRecordCount) {
    PrintFixture F;
    TRpReport* R = F.Report;
    EXPECT_EQ(R->State, rpAvailable);
    EXPECT_TRUE(R->SnapToGrid);
    EXPECT_FALSE(R->HideBands());
    EXPECT_FALSE(R->usePassiveRecordCount);
    EXPECT_EQ(R->Description()->Count(), 0);

    // The description is copied, not adopted.
    TOwned<TStringList> Lines = NewOwned<TStringList>();
    Lines->Add(u"Выработка бригады"_s);
    Lines->Add(u"за месяц"_s);
    R->SetDescription(Lines.get());
    Lines->Clear();
    ASSERT_EQ(R->Description()->Count(), 2);
    EXPECT_EQ(R->Description()->Strings(1), u"за месяц"_s);

    // Hidden bands lie below the page on the design surface; shown again, inside the margins.
    const int OnPage = F.Detail->Top();
    R->SetHideBands(true);
    EXPECT_GE(F.Detail->Top(), R->Height() - 1);
    R->SetHideBands(false);
    EXPECT_EQ(F.Detail->Top(), OnPage);

    // The record count: with the passive switch the dataset stays where it is.
    auto D = New<TTestTableDataSet>(F.Root.get());
    D->FieldDefs()->Add(u"NAME"_s, ftString, 10);
    D->CreateDataSet();
    for (int i = 1; i <= 5; ++i) D->AppendRecord({u"R%1"_s.arg(i)});
    R->SetDataSet(D);
    D->First();
    D->Next();
    D->Next();
    R->usePassiveRecordCount = true;
    EXPECT_EQ(R->RecordCount(), 5);
    EXPECT_EQ(D->RecNo(), 3);
    R->usePassiveRecordCount = false;
    EXPECT_EQ(R->RecordCount(), 5);
    EXPECT_EQ(D->RecNo(), 1);
}

// A run in a report thread that is cancelled lets go of its page printer once it is over, and a
// design-time run is no longer one afterwards.
TEST(RpReportPrint, ACancelledBackgroundRunDropsItsPagePrinterAndEndsTheDesignTimeRun) {
    TFakePrinterScope Device;
    TScriptedResponder Answers;
    TResponderScope Scope(&Answers);
    PrintFixture F;
    F.Report->SetShowProgress(false);
    F.Limit = 0;  // no end but the cancel
    F.Report->SetPreparingDesignTime(true);
    F.OnRecord = [&] {
        if (F.Records == 3) F.Report->Cancel();
    };
    F.Report->PrintBackground();
    ASSERT_TRUE(PumpUntilDone([&] {
        CheckSynchronize(0);
        return !F.Report->RunningInBackground() && !F.Report->RpPrinter();
    }));
    EXPECT_TRUE(F.Report->Cancelled());
    EXPECT_FALSE(F.Report->PreparingDesignTime());
    EXPECT_TRUE(F.Report->Available());

    // A run that ends on its own keeps its document.
    F.Limit = 5;
    F.OnRecord = nullptr;
    F.Report->SetPreparingDesignTime(true);
    F.Report->PrintBackground();
    ASSERT_TRUE(PumpUntilDone([&] { return !F.Report->RunningInBackground(); }));
    Application->ProcessMessages();
    EXPECT_NE(F.Report->RpPrinter(), nullptr);
    EXPECT_FALSE(F.Report->PreparingDesignTime());
}

// The report of a fixture on a form that shows, its detail band printing one auto-sized text of
// the NAME field of D for each of D's records.
struct TShownTextReport {
    TRpDBText* Text;
    TForm* Form;
};
TShownTextReport ShowTextReport(PrintFixture& F, TTestTableDataSet* D) {
    F.Report->OnNeedData = nullptr;
    F.Report->SetDataSet(D);
    auto* T = New<TRpDBText>(F.Root.get());
    T->SetParent(F.Detail);
    T->Size()->SetUnits(Native);
    T->Size()->SetLeft(700);
    T->Size()->SetTop(0);
    T->Size()->SetWidth(300);
    T->Size()->SetHeight(60);
    T->SetAutoSize(true);
    T->SetDataSet(D);
    T->SetDataField(u"NAME"_s);
    TForm* Form = New<TForm>(F.Root.get());
    Form->SetBounds(0, 0, 900, 500);
    F.Report->SetParent(Form);
    Form->Show();
    Application->ProcessMessages();
    return {T, Form};
}

// A report on a form that shows, generated in a report thread: the thread fits its texts and
// places its bands without reaching a widget (the platform refuses a widget change off the UI
// thread), and once the run is over the widgets stand where their controls do.
TEST(RpReportPrint, ABackgroundRunOfAReportOnAShownFormLeavesTheWidgetsToTheUIThread) {
    TFakePrinterScope Device;
    TScriptedResponder Answers;
    TResponderScope Scope(&Answers);
    PrintFixture F;
    F.Report->SetShowProgress(false);
    auto D = New<TTestTableDataSet>(F.Root.get());
    D->FieldDefs()->Add(u"NAME"_s, ftString, 40);
    D->CreateDataSet();
    for (int i = 1; i <= 12; ++i) D->AppendRecord({u"Изделие номер %1"_s.arg(i)});
    const TShownTextReport Shown = ShowTextReport(F, D);
    TRpDBText* const T = Shown.Text;
    TForm* const Form = Shown.Form;
    ASSERT_TRUE(T->HandleAllocated());

    for (int Run = 0; Run < 2; ++Run) {
        Answers.Clear();
        if (Run == 0)
            F.Report->PrintBackground();
        else
            F.Report->PreviewModeless();
        ASSERT_TRUE(PumpUntilDone([&] {
            CheckSynchronize(0);
            return !F.Report->RunningInBackground() && !F.Report->WidgetsHeld();
        }));
        Application->ProcessMessages();
        EXPECT_EQ(Answers.MessageCount(), 0) << Answers.LastCall().Text.toStdString();
        if (Run == 0) {
            ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
            EXPECT_TRUE(Device.Backend.Jobs[0].Ended);
            ASSERT_EQ(Device.Backend.Jobs[0].Sheets.size(), 2u);
            int Names = 0;
            for (const String& T : MetafileTexts(Device.Backend.Jobs[0].Sheets[1])) Names += T.startsWith(u"Изделие номер"_s);
            EXPECT_EQ(Names, 4);
        } else {
            ASSERT_NE(F.Report->RpPrinter(), nullptr);
            EXPECT_EQ(F.Report->RpPrinter()->RunError(), String());
            EXPECT_EQ(F.Report->RpPrinter()->PageCount(), 2);
        }
        // The text's widget follows the bounds the run left its control with.
        const QRect G = T->Handle()->geometry();
        EXPECT_EQ(G.width(), T->Width());
        EXPECT_EQ(G.height(), T->Height());
        EXPECT_EQ(G.left(), T->Left());
        EXPECT_TRUE(F.Report->Handle()->updatesEnabled());
    }
    if (F.Report->RpPrinter())
        if (auto* W = dynamic_cast<TCustomForm*>(F.Report->RpPrinter()->PreviewControl())) W->Close();
    Application->ProcessMessages();
    Form->Hide();
}

// A report on a form that shows, generated on the UI thread: its widgets are held while the run
// fits a text to each record (no widget moves record by record), and once the run is over, or has
// failed, they stand where their controls do and paint again.
TEST(RpReportPrint, ARunOnTheUIThreadHoldsTheWidgetsUntilItsEnd) {
    PrintFixture F;
    F.Report->SetShowProgress(false);
    auto D = New<TTestTableDataSet>(F.Root.get());
    D->FieldDefs()->Add(u"NAME"_s, ftString, 40);
    D->CreateDataSet();
    for (int i = 1; i <= 12; ++i) D->AppendRecord({u"Изделие %1"_s.arg(QString(i, QLatin1Char('W')))});
    const TShownTextReport Shown = ShowTextReport(F, D);
    TRpDBText* const T = Shown.Text;
    TForm* const Form = Shown.Form;
    ASSERT_TRUE(T->HandleAllocated());

    for (bool Fails : {false, true}) {
        const QRect Before = T->Handle()->geometry();
        int Printed = 0, Held = 0, Moved = 0;
        T->OnPrint = [&](TObject*, String&) {
            ++Printed;
            Held += F.Report->WidgetsHeld() ? 1 : 0;
            Moved += T->Handle()->geometry() != Before ? 1 : 0;
            if (Fails && Printed == 6) throw ERpError(u"The run failed"_s);
        };
        if (Fails) {
            EXPECT_THROW(F.Report->Prepare(), ERpError);
        } else {
            F.Report->Prepare();
        }
        EXPECT_EQ(Printed, Fails ? 6 : 12);
        EXPECT_EQ(Held, Printed);
        EXPECT_EQ(Moved, 0);
        EXPECT_FALSE(F.Report->WidgetsHeld());
        EXPECT_TRUE(F.Report->Handle()->updatesEnabled());
        // The text's widget follows the bounds the run left its control with.
        const QRect G = T->Handle()->geometry();
        EXPECT_EQ(G.width(), T->Width());
        EXPECT_EQ(G.left(), T->Left());
        D->First();
    }
    Form->Hide();
}

}  // namespace

// The printer setup offers the copies of the report's settings and any page, or the pages of a
// finished document; a confirmed choice reaches both settings objects and the page's orientation,
// a cancelled one changes nothing but the report's Tag.
TEST(RpReportPrint, PrinterSetupTakesTheDialogsChoicesAndACancelLeavesThemAlone) {
    TFakePrinterScope Device;
    TScriptedResponder Rs;
    TResponderScope Scope(&Rs);
    PrintFixture F;
    TRpPrinterSettings* S = F.Report->ReportPrinterSettings();
    TRpPrinterSettings* U = F.Report->UserPrinterSettings();
    S->SetCopies(2);
    Rs.AnswerDialog([](TCommonDialog* Dlg) {
        auto* pd = static_cast<TPrintDialog*>(Dlg);
        EXPECT_EQ(pd->MinPage(), 0);
        EXPECT_EQ(pd->MaxPage(), 9999);
        EXPECT_EQ(pd->Copies(), 2);
        EXPECT_TRUE(pd->Collate());
        pd->SetCopies(3);
        pd->SetPrintRange(prPageNums);
        pd->SetFromPage(2);
        pd->SetToPage(3);
        Printer()->SetOrientation(poLandscape);
        return true;
    });
    F.Report->SetTag(5);
    F.Report->PrinterSetup();
    EXPECT_EQ(F.Report->Tag(), 0);
    EXPECT_EQ(S->Copies(), 3);
    EXPECT_EQ(U->Copies(), 3);
    EXPECT_EQ(std::make_pair(S->FirstPage(), S->LastPage()), std::make_pair(2, 3));
    EXPECT_EQ(std::make_pair(U->FirstPage(), U->LastPage()), std::make_pair(2, 3));
    EXPECT_EQ(F.Report->Page()->Orientation(), poLandscape);
    EXPECT_EQ(U->Orientation(), poLandscape);

    Rs.AnswerDialog([](TCommonDialog* Dlg) {
        static_cast<TPrintDialog*>(Dlg)->SetCopies(7);
        return false;
    });
    F.Report->PrinterSetup();
    EXPECT_EQ(F.Report->Tag(), 1);
    EXPECT_EQ(S->Copies(), 3);
    EXPECT_EQ(std::make_pair(S->FirstPage(), S->LastPage()), std::make_pair(2, 3));
    EXPECT_EQ(F.Report->Page()->Orientation(), poLandscape);

    // a finished document: its pages, all of them at first; choosing all pages clears the range
    F.Report->Prepare();
    ASSERT_NE(F.Report->RpPrinter(), nullptr);
    const int Pages = F.Report->RpPrinter()->PageCount();
    ASSERT_GT(Pages, 1);
    Rs.AnswerDialog([Pages](TCommonDialog* Dlg) {
        auto* pd = static_cast<TPrintDialog*>(Dlg);
        EXPECT_EQ(pd->MinPage(), 1);
        EXPECT_EQ(pd->MaxPage(), Pages);
        EXPECT_EQ(pd->FromPage(), 1);
        EXPECT_EQ(pd->ToPage(), Pages);
        pd->SetPrintRange(prAllPages);
        return true;
    });
    F.Report->PrinterSetup();
    EXPECT_EQ(F.Report->Tag(), 0);
    EXPECT_EQ(std::make_pair(S->FirstPage(), S->LastPage()), std::make_pair(0, 0));
}
