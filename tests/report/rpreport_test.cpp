#include "platform/testing/scriptedresponder.h"
#include "report/rpreport.h"
#include "report/rppctrls.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/metafile.h"
#include "platform/gui/printers.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/rpdbtexts.h"
#include "report/rppageinfo.h"
#include "report/rprichtext.h"
#include "report/rpevenvironment.h"
#include "report/rpevfunctions.h"
#include "report/rpexportfilter.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rppages.h"
#include "report/rpprgres.h"
#include "report/rpprintersettings.h"
#include "report/rpshapes.h"
#include "rpprinter_support.h"

#include "support/tools.h"
#include "support/report_page.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

namespace {

using namespace Qt::StringLiterals;
using Pages = std::vector<std::vector<String>>;

// A report on a small custom page (2100 × 1000 native units, margins 100): a page header, title,
// detail and summary of 100 each, and a page footer of 100 with the page number.
struct ReportFixture {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = nullptr;
    TTestTableDataSet* Data = nullptr;

    ReportFixture() {
        Report = NewReportOnCustomPage(Root.get());
        Data = New<TTestTableDataSet>(Root.get());
        Data->FieldDefs()->Add(u"GRP"_s, ftString, 10);
        Data->FieldDefs()->Add(u"SUB"_s, ftString, 10);
        Data->FieldDefs()->Add(u"NAME"_s, ftString, 20);
        Data->CreateDataSet();
    }
    // N records R1 … RN over the report, each printing its NAME on the detail band answered.
    TRpBand* DetailOver(int N) {
        AddRecords(N);
        Report->SetDataSet(Data);
        TRpBand* D = Band(rbDetail, String());
        AddField(D, u"NAME"_s);
        return D;
    }
    // Two master records R1, R2 on the report's detail, and a second dataset of lines L1, L2 for a
    // sub-detail.
    TTestTableDataSet* MasterAndLines() {
        DetailOver(2);
        auto Lines = New<TTestTableDataSet>(Root.get());
        Lines->FieldDefs()->Add(u"LINE"_s, ftString, 10);
        Lines->CreateDataSet();
        Lines->AppendRecord({u"L1"_s});
        Lines->AppendRecord({u"L2"_s});
        return Lines;
    }
    void AddRecords(int N, int PerGroup = 1000) {
        for (int i = 1; i <= N; ++i)
            Data->AppendRecord({u"G%1"_s.arg((i - 1) / PerGroup + 1), u"S"_s, u"R%1"_s.arg(i)});
        Data->First();
    }
    // Records of a group, a subgroup and a name (GRP, SUB, NAME) over a page long enough for all,
    // each printing its NAME on the detail band; the groups are added after.
    void GroupedRecords(std::initializer_list<std::array<const char16_t*, 3>> Rows) {
        Report->Page()->SetLength(3000);
        for (const auto& R : Rows)
            Data->AppendRecord({String::fromUtf16(R[0]), String::fromUtf16(R[1]), String::fromUtf16(R[2])});
        Data->First();
        Report->SetDataSet(Data);
    }
    // A group over Field whose header prints "H" and the value, and with a footer "F" and it.
    TRpGroup* AddGroup(const String& Field, bool WithFooter) {
        auto G = New<TRpGroup>(Root.get());
        G->SetParent(Report);
        G->SetNativeHeight(100);
        G->SetExpression(Field);
        AddExpr(G, u"'H'+"_s + Field);
        if (WithFooter) {
            TRpBand* Foot = Band(rbGroupFooter, String());
            AddExpr(Foot, u"'F'+"_s + Field);
            G->SetFooterBand(Foot);
        }
        return G;
    }
    TRpBand* Band(TRpBandType T, const String& Text) {
        TRpBand* B = Report->CreateBand(T);
        B->SetNativeHeight(100);
        if (!Text.isEmpty()) AddLabel(B, Text);
        return B;
    }
    TRpLabel* AddLabel(TRpCustomBand* B, const String& Text) {
        auto L = New<TRpLabel>(Root.get());
        L->SetParent(B);
        Place(L);
        L->SetCaption(Text);
        return L;
    }
    TRpDBText* AddField(TRpCustomBand* B, const String& Field) {
        auto T = New<TRpDBText>(Root.get());
        T->SetParent(B);
        Place(T);
        T->SetDataSet(Data);
        T->SetDataField(Field);
        return T;
    }
    TRpExpr* AddExpr(TRpCustomBand* B, const String& Expr) {
        auto T = New<TRpExpr>(Root.get());
        T->SetParent(B);
        Place(T);
        T->SetExpression(Expr);
        return T;
    }
    static void Place(TRpPrintable* P) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(0);
        P->Size()->SetTop(0);
        P->Size()->SetWidth(600);
        P->Size()->SetHeight(80);
    }
    // The standard layout over the dataset.
    void Standard() {
        Report->SetDataSet(Data);
        Band(rbPageHeader, u"PH"_s);
        Band(rbTitle, u"Title"_s);
        AddField(Band(rbDetail, String()), u"NAME"_s);
        Band(rbSummary, u"Summary"_s);
        AddExpr(Band(rbPageFooter, String()), u"'P'+STR(PAGENUMBER)"_s);
    }
    // Generates and reads the text records of every page.
    Pages Run() {
        Report->Prepare();
        Pages R;
        TRpPrinter* P = Report->RpPrinter();
        for (int i = 1; i <= P->PageList()->PageCount(); ++i) {
            TOwned<TMetafile> Page(P->GetPage(i));
            std::vector<String> Texts;
            EnumEnhMetaFile(Page->Data(), [&Texts](const TEnhMetaRecord& Rec) {
                TEnhMetaText T;
                if (DecodeExtTextOutW(Rec, T)) Texts.push_back(T.Text);
                return true;
            });
            R.push_back(Texts);
        }
        return R;
    }
};

std::vector<String> L(std::initializer_list<const char16_t*> S) {
    std::vector<String> R;
    for (auto s : S) R.push_back(String::fromUtf16(s));
    return R;
}

TEST(RpReport, GeneratesPagesOverADataSetAcrossAPageBreak) {
    ReportFixture F;
    F.AddRecords(8);
    F.Standard();
    Pages P = F.Run();
    ASSERT_EQ(P.size(), 2u);
    EXPECT_EQ(P[0], L({u"PH", u"Title", u"R1", u"R2", u"R3", u"R4", u"R5", u"P1"}));
    EXPECT_EQ(P[1], L({u"PH", u"R6", u"R7", u"R8", u"Summary", u"P2"}));
    EXPECT_TRUE(F.Report->Available());
}

// A band looks for its child band and its frame lines once per run: what the layout gains between
// two runs (a child band, a frame line on the detail band) prints in the second, and a frame line
// disabled between runs no longer draws.
TEST(RpReport, ABandsChildAndFrameLinesAreFoundAgainInEachRun) {
    ReportFixture F;
    F.AddRecords(3);
    F.Standard();
    // the texts of every page in order, and the fills of every page
    auto Texts = [&F] {
        std::vector<String> All;
        for (const std::vector<String>& Page : F.Run()) All.insert(All.end(), Page.begin(), Page.end());
        return All;
    };
    auto Fills = [&F] {
        int N = 0;
        TRpPrinter* P = F.Report->RpPrinter();
        for (int i = 1; i <= P->PageList()->PageCount(); ++i) {
            TOwned<TMetafile> Page(P->GetPage(i));
            EnumEnhMetaFile(Page->Data(), [&N](const TEnhMetaRecord& Rec) {
                N += Rec.Type == EMR_FILLRGN;
                return true;
            });
        }
        return N;
    };
    EXPECT_EQ(Texts(), L({u"PH", u"Title", u"R1", u"R2", u"R3", u"Summary", u"P1"}));
    const int FillsBefore = Fills();

    TRpCustomBand* Detail = F.Report->Bands()->DetailBand();
    Detail->SetHasChild(true);
    TRpChildBand* Child = Detail->ChildBand();
    ASSERT_NE(Child, nullptr);
    Child->SetNativeHeight(100);
    F.AddLabel(Child, u"Строка"_s);
    auto Line = New<TRpFrameline>(F.Root.get());
    Line->SetParent(Detail);
    ReportFixture::Place(Line);
    Line->Frame()->SetWidth(2);
    std::vector<String> Second = Texts();
    Second.erase(std::remove_if(Second.begin(), Second.end(),
                                [](const String& T) { return T == u"PH"_s || T.startsWith(u"P"_s); }),
                 Second.end());
    EXPECT_EQ(Second, L({u"Title", u"R1", u"Строка", u"R2", u"Строка", u"R3", u"Строка", u"Summary"}));
    // one guide for each of the three details
    EXPECT_EQ(Fills(), FillsBefore + 3);

    Line->SetEnabled(false);
    Texts();
    EXPECT_EQ(Fills(), FillsBefore);
}

// A report written to a component stream with its bands and printables, and read back into a new
// report, prints the same pages: bands with their types, sizes and switches, groups with their
// footers, a child band, texts, fields and expressions, the page and the report's own settings.
TEST(RpReport, AReportReadBackFromAComponentStreamPrintsTheSamePages) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpGroup::StaticClass(),
                     TRpChildBand::StaticClass(), TRpSubDetail::StaticClass(), TRpLabel::StaticClass(),
                     TRpDBText::StaticClass(), TRpExpr::StaticClass()});
    ReportFixture F;
    F.Root->SetName(u"Factory"_s);
    F.Data->SetName(u"Data"_s);
    RegisterFindGlobalComponentProc([&F](const String& Name) -> TComponent* {
        return Name == u"Factory"_s ? F.Root.get() : nullptr;
    });
    struct TClear {
        ~TClear() { ClearFindGlobalComponentProcs(); }
    } clear;
    F.AddRecords(11, 4);
    F.Standard();
    auto* G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    G->GroupLevel = u"Цех"_s;
    F.AddExpr(G, u"'Группа '+GRP"_s);
    TRpBand* Foot = F.Band(rbGroupFooter, String());
    F.AddExpr(Foot, u"'Итого '+STR(SUM(1))"_s);
    G->SetFooterBand(Foot);
    TRpCustomBand* Detail = F.Report->Bands()->DetailBand();
    Detail->SetHasChild(true);
    TRpChildBand* Child = Detail->ChildBand();
    Child->SetNativeHeight(100);
    Child->PrintOrder = cboBeforeParent;
    F.AddLabel(Child, u"Строка"_s);
    F.Report->Bands()->SummaryBand()->ForceNewPage = true;
    F.Report->Bands()->PageHeaderBand()->SetBandEnabled(false);
    F.Report->SetReportTitle(u"Выработка"_s);
    F.Report->Options = {FirstPageHeader, LastPageFooter, Compression};
    F.Report->Functions()->AddFunction(u"TEN"_s, u"10"_s);
    F.AddExpr(F.Report->Bands()->TitleBand(), u"TEN*2"_s)->Size()->SetLeft(800);
    // The layout belongs to the report, as a designer's form owns what is placed on it, and every
    // band and printable is named.
    int N = 0;
    for (int i = F.Root->ComponentCount() - 1; i >= 0; --i) {
        TComponent* C = F.Root->Components(i);
        if (C == F.Report || C == F.Data) continue;
        if (C->Name().isEmpty()) C->SetName(u"C%1"_s.arg(++N));
        F.Root->RemoveComponent(C);
        F.Report->InsertComponent(C);
    }
    // (a component leaving its owner is forgotten by the references to it)
    Child->SetParentBand(Detail);
    G->SetFooterBand(Foot);
    ASSERT_EQ(Detail->ChildBand(), Child);
    const Pages Before = F.Run();
    ASSERT_GE(Before.size(), 3u);

    if (std::getenv("SDELKA_DUMP_STREAM")) std::cerr << ComponentToText(F.Report).toStdString();
    TMemoryStream M;
    WriteComponentToStream(&M, F.Report);
    M.SetPosition(0);
    TOwned<TRpReport> Read = NewOwned<TRpReport>(nullptr);
    ReadComponentFromStream(&M, Read.get());
    EXPECT_EQ(Read->BandList()->Count(), F.Report->BandList()->Count());
    EXPECT_EQ(Read->DataSet(), F.Data);
    EXPECT_EQ(Read->ReportTitle(), u"Выработка"_s);
    EXPECT_TRUE(Read->Options.Contains(Compression));
    EXPECT_NEAR(double(Read->Page()->NativeValue(3)), 2100, 1e-6);  // the page width
    ASSERT_NE(Read->Bands()->DetailBand(), nullptr);
    ASSERT_NE(Read->Bands()->DetailBand()->ChildBand(), nullptr);
    EXPECT_EQ(Read->Bands()->DetailBand()->ChildBand()->PrintOrder, cboBeforeParent);
    EXPECT_FALSE(Read->Bands()->PageHeaderBand()->BandEnabled());
    auto* ReadGroup = dynamic_cast<TRpGroup*>(Read->FindComponent(G->Name()));
    ASSERT_NE(ReadGroup, nullptr);
    EXPECT_EQ(ReadGroup->GroupLevel, u"Цех"_s);
    const Pages After = [&] {
        Read->Prepare();
        Pages R;
        TRpPrinter* P = Read->RpPrinter();
        for (int i = 1; i <= P->PageList()->PageCount(); ++i) {
            TOwned<TMetafile> Page(P->GetPage(i));
            std::vector<String> Texts;
            EnumEnhMetaFile(Page->Data(), [&Texts](const TEnhMetaRecord& Rec) {
                TEnhMetaText T;
                if (DecodeExtTextOutW(Rec, T)) Texts.push_back(T.Text);
                return true;
            });
            R.push_back(Texts);
        }
        return R;
    }();
    EXPECT_EQ(After, Before);
}

TEST(RpReport, EmptyDataAndOnNeedData) {
    struct Case {
        const char* Name;
        bool PrintIfEmpty;
        int NeedData;  // -1: the dataset (empty); else records given by OnNeedData
        Pages Expected;
    };
    const Case Cases[] = {
        {"empty, print if empty", true, -1, {L({u"PH", u"Title", u"D", u"Summary", u"P1"})}},
        {"empty, not printed", false, -1, {}},
        {"no data at once", true, 0, {}},
        {"three records", true, 3, {L({u"PH", u"Title", u"D", u"D", u"D", u"Summary", u"P1"})}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ReportFixture F;
        F.Band(rbPageHeader, u"PH"_s);
        F.Band(rbTitle, u"Title"_s);
        F.Band(rbDetail, u"D"_s);
        F.Band(rbSummary, u"Summary"_s);
        F.AddExpr(F.Band(rbPageFooter, String()), u"'P'+STR(PAGENUMBER)"_s);
        F.Report->SetPrintIfEmpty(C.PrintIfEmpty);
        int Left = C.NeedData;
        if (C.NeedData < 0)
            F.Report->SetDataSet(F.Data);
        else
            F.Report->OnNeedData = [&Left](TObject*, bool& More) { More = Left-- > 0; };
        EXPECT_EQ(F.Run(), C.Expected);
    }
}

// The run lets the window system in while it prints records (not after every one, but often):
// a message posted at the tenth record arrives, and cancels, long before the data ends.
TEST(RpReport, MessagesArriveWhileRecordsPrint) {
    ReportFixture F;
    F.AddExpr(F.Band(rbDetail, String()), u"'R'+STR(1)"_s);
    constexpr int Records = 1000000;
    int Given = 0;
    bool Delivered = false;
    F.Report->OnNeedData = [&](TObject*, bool& More) {
        More = Given < Records;
        if (!More) return;
        if (++Given == 10)
            QTimer::singleShot(0, [&] {
                Delivered = true;
                F.Report->UserCancel = true;
            });
    };
    F.Report->Prepare();
    EXPECT_TRUE(Delivered);
    EXPECT_GT(Given, 10);
    EXPECT_LT(Given, Records / 10) << "the message waited for the data to end";
}

// A group without an expression is the report's header and summary: over no records it prints
// once, its totals at zero; a group over a field has nothing to print.
TEST(RpReport, EmptyDataPrintsTheWholeRunsGroupWithZeroTotals) {
    ReportFixture F;
    F.Report->SetDataSet(F.Data);
    F.Band(rbPageHeader, u"PH"_s);
    auto Group = [&F](const String& Expression, const String& Head, const String& Total) {
        auto G = New<TRpGroup>(F.Root.get());
        G->SetParent(F.Report);
        G->SetNativeHeight(100);
        G->SetExpression(Expression);
        F.AddLabel(G, Head);
        TRpBand* Foot = F.Band(rbGroupFooter, String());
        F.AddExpr(Foot, Total);
        G->SetFooterBand(Foot);
    };
    Group(String(), u"Header"_s, u"'Total '+STR(SUM(1))"_s);
    Group(u"GRP"_s, u"Group"_s, u"'Group total'"_s);
    TRpBand* Detail = F.Band(rbDetail, u"D"_s);
    Detail->BeforePrint = [&F](TObject*, bool& PrintIt) { PrintIt = !F.Data->IsEmpty(); };
    F.AddExpr(F.Band(rbPageFooter, String()), u"'P'+STR(PAGENUMBER)"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Header", u"Total 0", u"P1"})}));
    F.AddRecords(2);
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Header", u"Group", u"D", u"D", u"Group total", u"Total 2", u"P1"})}));
}

TEST(RpReport, FirstAndLastPageOptions) {
    struct Case {
        TRpReportOptions Options;
        Pages Expected;
    };
    const Case Cases[] = {
        {{LastPageFooter}, {L({u"Title", u"R1", u"R2", u"R3", u"R4", u"R5", u"R6", u"P1"}),
                            L({u"PH", u"R7", u"R8", u"Summary", u"P2"})}},
        {{FirstPageHeader}, {L({u"PH", u"Title", u"R1", u"R2", u"R3", u"R4", u"R5", u"P1"}),
                             L({u"PH", u"R6", u"R7", u"R8", u"Summary"})}},
    };
    for (const Case& C : Cases) {
        ReportFixture F;
        F.AddRecords(8);
        F.Standard();
        F.Report->Options = C.Options;
        EXPECT_EQ(F.Run(), C.Expected);
    }
}

TEST(RpReport, ThreeColumns) {
    ReportFixture F;
    F.AddRecords(20);
    F.Report->Page()->SetColumns(3);
    F.Report->Page()->SetColumnSpace(50);
    F.Standard();
    Pages P = F.Run();
    ASSERT_EQ(P.size(), 2u);
    std::vector<String> First = {u"PH"_s, u"Title"_s};
    for (int i = 1; i <= 15; ++i) First.push_back(u"R%1"_s.arg(i));
    First.push_back(u"P1"_s);
    EXPECT_EQ(P[0], First);
    EXPECT_EQ(P[1], L({u"PH", u"R16", u"R17", u"R18", u"R19", u"R20", u"Summary", u"P2"}));
}

// An expression set while the report runs (by a band's event) prints from then on, its total
// counting from then; a mask set meanwhile keeps the expression's total.
TEST(RpReport, AnExpressionSetWhileTheReportRunsPrintsFromThen) {
    ReportFixture F;
    F.AddRecords(4);
    F.Report->SetDataSet(F.Data);
    TRpBand* D = F.Band(rbDetail, String());
    TRpExpr* Line = F.AddExpr(D, u"NAME"_s);
    TRpBand* S = F.Band(rbSummary, String());
    TRpExpr* Later = F.AddExpr(S, u"'no total'"_s);
    TRpExpr* Total = F.AddExpr(S, u"SUM(1)"_s);
    Total->Size()->SetLeft(1000);
    D->BeforePrint = [&](TObject*, bool&) {
        if (F.Data->FieldByName(u"NAME"_s)->AsString() != u"R3"_s) return;
        Line->SetExpression(u"'x'+NAME"_s);
        Later->SetExpression(u"'from R3: '+STR(SUM(1))"_s);
        Total->SetMask(u"0 'in all'"_s);
    };
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2", u"xR3", u"xR4", u"from R3: 2", u"4 in all"})}));
    // the next run compiles the expressions as they are now
    Line->SetExpression(u"NAME"_s);
    D->BeforePrint = nullptr;
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2", u"R3", u"R4", u"from R3: 4", u"4 in all"})}));
}

// COLUMNNUMBER follows the column the bands print in, also over a page begun by a forced break
// while a later column was filling; a page's header sees its page's first column.
TEST(RpReport, TheColumnNumberFollowsAForcedNewPage) {
    ReportFixture F;
    F.AddRecords(12, 10);
    F.Report->SetDataSet(F.Data);
    F.Report->Page()->SetColumns(2);
    F.AddExpr(F.Band(rbPageHeader, String()), u"'PH'+STR(COLUMNNUMBER)"_s);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    G->ForceNewPage = true;
    F.AddExpr(G, u"'H'+GRP+'/'+STR(COLUMNNUMBER)"_s);
    F.AddExpr(F.Band(rbDetail, String()), u"NAME+'/'+STR(COLUMNNUMBER)"_s);
    const Pages P = F.Run();
    ASSERT_EQ(P.size(), 2u);
    EXPECT_EQ(P[0], L({u"PH1", u"HG1/1", u"R1/1", u"R2/1", u"R3/1", u"R4/1", u"R5/1", u"R6/1", u"R7/2", u"R8/2",
                       u"R9/2", u"R10/2"}));
    EXPECT_EQ(P[1], L({u"PH1", u"HG2/1", u"R11/1", u"R12/1"}));
}

// The page setup changed by a handler while the report runs is the next run's: the pages of this
// run keep the paper their document began on, and each page's footer stays at that paper's foot.
TEST(RpReport, APageSetupChangedMidRunLeavesTheFootersAtTheFootOfTheRunsPaper) {
    struct Case {
        const char* Name;
        std::function<void(TRpPage*)> Change;
    };
    const Case Cases[] = {
        {"longer", [](TRpPage* P) { P->SetLength(2000); }},
        {"shorter", [](TRpPage* P) { P->SetLength(700); }},
        {"landscape", [](TRpPage* P) { P->SetOrientation(poLandscape); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ReportFixture F;
        F.AddRecords(12);
        F.Standard();
        std::vector<int> FooterTops;
        F.Report->OnStartPage = [&](TObject*) {
            if (F.Report->PageNumber() == 2) C.Change(F.Report->Page());
        };
        F.Report->FirstBand(rbPageFooter)->BeforePrint = [&](TObject*, bool&) { FooterTops.push_back(F.Report->CurrentY); };
        const Pages P = F.Run();
        ASSERT_EQ(P.size(), 3u);
        EXPECT_EQ(P[1], L({u"PH", u"R6", u"R7", u"R8", u"R9", u"R10", u"R11", u"P2"}));
        EXPECT_EQ(FooterTops, (std::vector<int>{800, 800, 800}));
    }
}

// A summary aligned to the bottom sits just above the page footer, or, when the last page has no
// footer, in the footer's place; one too tall for what is left goes to a page of its own, and the
// page it leaves keeps its footer where every page has it.
TEST(RpReport, ASummaryAlignedToTheBottomAndThePageFooter) {
    using Placed = std::vector<std::pair<String, int>>;  // text, top in device units
    auto RunPlaced = [](ReportFixture& F) {
        F.Report->Prepare();
        std::vector<Placed> R;
        TRpPrinter* P = F.Report->RpPrinter();
        for (int i = 1; i <= P->PageList()->PageCount(); ++i) {
            TOwned<TMetafile> Page(P->GetPage(i));
            Placed Texts;
            for (const TEnhMetaText& T : MetafileTextRecords(Page->Data())) Texts.push_back({T.Text, T.Reference.Y});
            R.push_back(Texts);
        }
        return R;
    };
    struct Case {
        const char* Name;
        int Records;
        int SummaryHeight;
        bool LastPageFooter;
        std::vector<std::vector<const char16_t*>> Texts;
        int SummaryAt;  // native top of the summary on the last page
        int Columns = 1;
    };
    // page 1000 long, margins 100, page footer 100 at 800: five records fill page 1 under the
    // header and title
    const Case Cases[] = {
        {"above the footer", 2, 100, true, {{u"PH", u"Title", u"R1", u"R2", u"Summary", u"P1"}}, 700},
        {"in the footer's place", 2, 100, false, {{u"PH", u"Title", u"R1", u"R2", u"Summary"}}, 800},
        {"too tall for the page's rest", 5, 150, false,
         {{u"PH", u"Title", u"R1", u"R2", u"R3", u"R4", u"R5", u"P1"}, {u"PH", u"Summary"}}, 750},
        // over columns a summary aligned to the bottom begins a page of its own
        {"over two columns", 2, 100, false, {{u"PH", u"Title", u"R1", u"R2", u"P1"}, {u"PH", u"Summary"}}, 200, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ReportFixture F;
        F.AddRecords(C.Records);
        F.Standard();
        TRpCustomBand* S = F.Report->Bands()->SummaryBand();
        S->SetNativeHeight(C.SummaryHeight);
        S->AlignToBottom = true;
        F.Report->Page()->SetColumns(C.Columns);
        F.Report->Options = C.LastPageFooter ? TRpReportOptions{FirstPageHeader, LastPageFooter}
                                             : TRpReportOptions{FirstPageHeader};
        const std::vector<Placed> Pages = RunPlaced(F);
        ASSERT_EQ(Pages.size(), C.Texts.size());
        const int Y = Pages[0][0].second - F.Report->RpPrinter()->YPos(100);  // the page's own offset
        for (size_t p = 0; p < Pages.size(); ++p) {
            std::vector<String> Texts;
            for (const auto& [Text, Top] : Pages[p]) {
                Texts.push_back(Text);
                if (Text.startsWith(u'P') && Text != u"PH"_s) {
                    EXPECT_EQ(Top, Y + F.Report->RpPrinter()->YPos(800)) << "the footer of page " << p + 1;
                }
                if (Text == u"Summary"_s) {
                    EXPECT_EQ(Top, Y + F.Report->RpPrinter()->YPos(C.SummaryAt));
                }
            }
            std::vector<String> Want;
            for (auto t : C.Texts[p]) Want.push_back(String::fromUtf16(t));
            EXPECT_EQ(Texts, Want) << "page " << p + 1;
        }
    }
}

// A column header band heads every column: under the title on the first page, then at the top of
// each further column and page.
TEST(RpReport, AColumnHeaderHeadsEveryColumn) {
    ReportFixture F;
    F.AddRecords(14);
    F.Report->Page()->SetColumns(2);
    F.Standard();
    F.Band(rbColumnHeader, u"CH"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Title", u"CH", u"R1", u"R2", u"R3", u"R4", u"CH", u"R5", u"R6", u"R7",
                                 u"R8", u"P1"}),
                              L({u"PH", u"CH", u"R9", u"R10", u"R11", u"R12", u"R13", u"CH", u"R14", u"Summary",
                                 u"P2"})}));
}

// A page footer's child band is part of the footer: its room is kept free on every page and it
// prints right under the footer, also where the page is full.
TEST(RpReport, APageFootersChildPrintsInTheFootersRoom) {
    ReportFixture F;
    F.AddRecords(6);
    F.Standard();
    TRpCustomBand* Foot = F.Report->Bands()->PageFooterBand();
    Foot->SetHasChild(true);
    TRpChildBand* C = Foot->ChildBand();
    C->SetNativeHeight(100);
    F.AddLabel(C, u"PC"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Title", u"R1", u"R2", u"R3", u"R4", u"P1", u"PC"}),
                              L({u"PH", u"R5", u"R6", u"Summary", u"P2", u"PC"})}));
}

// A band that begins every page or column (the page header, a column header) and leaves no room for
// the page footer on any page prints where the page puts it, as a band taller than the page does;
// a page footer whose text needs more than its room prints what fits there. Asking for room began a
// new page, whose header (or the footer ending the page before it) asked again, without end, until
// the run overflowed its stack.
TEST(RpReport, APageBandWithoutRoomBesideTheFooterPrintsWhereThePagePutsIt) {
    struct TCase {
        const char* Name;
        int Header;
        int ColumnHeader;
        bool KeepOnOnePage;
        bool FooterMemo;  // the footer holds a stretching memo of ten lines, kept on one page or not
    } Cases[] = {{"page header", 750, 0, false, false},
                 {"page header kept on one page", 750, 0, true, false},
                 {"column header", 100, 650, false, false},
                 {"page footer's stretching memo", 100, 0, false, true},
                 {"page footer kept on one page", 100, 0, true, true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ReportFixture F;
        F.AddRecords(4);
        F.Standard();
        TRpCustomBand* Header = F.Report->Bands()->PageHeaderBand();
        Header->SetNativeHeight(C.Header);
        if (C.FooterMemo) {
            TRpCustomBand* Footer = F.Report->Bands()->PageFooterBand();
            Footer->KeepOnOnePage = C.KeepOnOnePage;
            auto M = New<TRpMemo>(F.Root.get());
            M->SetParent(Footer);
            ReportFixture::Place(M);
            M->SetAutoStretch(true);
            for (int i = 0; i < 10; ++i) M->Lines()->Add(u"M"_s);
        } else {
            Header->KeepOnOnePage = C.KeepOnOnePage;
        }
        if (C.ColumnHeader) F.Band(rbColumnHeader, u"CH"_s)->SetNativeHeight(C.ColumnHeader);
        const Pages P = F.Run();
        ASSERT_FALSE(P.empty());
        EXPECT_LE(P.size(), 8u);
        int Records = 0;
        for (size_t i = 0; i < P.size(); ++i) {
            const std::vector<String>& Page = P[i];
            ASSERT_FALSE(Page.empty());
            EXPECT_EQ(Page.front(), u"PH"_s);
            // the first page's title leaves no room for it: it begins the pages that follow
            if (C.ColumnHeader && i > 0) EXPECT_NE(std::find(Page.begin(), Page.end(), u"CH"_s), Page.end()) << i;
            for (const String& T : Page) Records += T.startsWith(u"R"_s);
        }
        EXPECT_EQ(Records, 4);
        EXPECT_TRUE(F.Report->Available());
    }
}

// The page turned between two runs of a report: each run lays its records out on the page as it
// is then, and the pages have that page's size.
TEST(RpReport, APageTurnedBetweenRunsGivesPagesOfTheNewShape) {
    ReportFixture F;
    F.DetailOver(30);
    auto PerPage = [&F] {
        std::vector<size_t> N;
        for (const auto& P : F.Run()) N.push_back(P.size());
        return N;
    };
    EXPECT_EQ(PerPage(), (std::vector<size_t>{8, 8, 8, 6}));
    F.Report->Page()->SetOrientation(poLandscape);
    EXPECT_EQ(PerPage(), (std::vector<size_t>{19, 11}));
    TOwned<TMetafile> Page(F.Report->RpPrinter()->GetPage(1));
    EXPECT_GT(Page->Height(), Page->Width());  // the custom page's length was its width
    F.Report->Page()->SetOrientation(poPortrait);
    EXPECT_EQ(PerPage(), (std::vector<size_t>{8, 8, 8, 6}));
}

TEST(RpReport, ForcedPageBreaksAndChildBands) {
    {
        ReportFixture F;
        TRpBand* D = F.DetailOver(3);
        D->ForceNewPage = true;
        EXPECT_EQ(F.Run(), (Pages{L({u"R1"}), L({u"R2"}), L({u"R3"})}));
    }
    const std::pair<TCBPrintOrder, Pages> Orders[] = {
        {cboBeforeParent, {L({u"C", u"R1", u"C", u"R2"})}},
        {cboAfterParent, {L({u"R1", u"C", u"R2", u"C"})}},
        {cboBeforeAndAfter, {L({u"C", u"R1", u"C", u"C", u"R2", u"C"})}},
    };
    for (const auto& [Order, Expected] : Orders) {
        ReportFixture F;
        TRpBand* D = F.DetailOver(2);
        D->SetHasChild(true);
        TRpChildBand* C = D->ChildBand();
        ASSERT_NE(C, nullptr);
        C->SetNativeHeight(100);
        C->PrintOrder = Order;
        F.AddLabel(C, u"C"_s);
        EXPECT_EQ(F.Run(), Expected);
    }
    // A band that its BeforePrint vetoes still has its after-child printed.
    {
        ReportFixture F;
        TRpBand* D = F.DetailOver(2);
        D->SetHasChild(true);
        TRpChildBand* C = D->ChildBand();
        C->SetNativeHeight(100);
        F.AddLabel(C, u"C"_s);
        D->BeforePrint = [&F](TObject*, bool& PrintBand) { PrintBand = F.Data->FieldByName(u"NAME"_s)->AsString() != u"R1"_s; };
        EXPECT_EQ(F.Run(), (Pages{L({u"C", u"R2", u"C"})}));
    }
    // A disabled band prints neither itself nor its before-child, but its after-child (which has
    // a switch of its own) still prints.
    for (TCBPrintOrder Order : {cboAfterParent, cboBeforeAndAfter, cboBeforeParent}) {
        ReportFixture F;
        TRpBand* D = F.DetailOver(2);
        D->SetHasChild(true);
        TRpChildBand* C = D->ChildBand();
        C->SetNativeHeight(100);
        C->PrintOrder = Order;
        F.AddLabel(C, u"C"_s);
        D->SetBandEnabled(false);
        EXPECT_EQ(F.Run(), Order == cboBeforeParent ? Pages{} : (Pages{L({u"C", u"C"})})) << int(Order);
    }
}

// A band kept on one page measures its rich text: a text taller than the room left moves the band
// whole to the next page.
TEST(RpReport, KeepOnOnePageMovesARichTextBandWhole) {
    // at any zoom of the designer's the layout was kept with
    for (int Zoom : {100, 300}) {
        SCOPED_TRACE(Zoom);
        ReportFixture F;
        F.Report->SetDataSet(F.Data);
        F.AddRecords(1);
        TRpBand* Title = F.Band(rbTitle, u"T"_s);
        Title->SetNativeHeight(600);
        TRpBand* D = F.Band(rbDetail, String());
        D->KeepOnOnePage = true;
        auto* Rich = New<TRpCustomRichText>(F.Root.get());
        Rich->SetParent(D);
        QByteArray Rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
        for (int i = 1; i <= 12; ++i) Rtf += "Line" + QByteArray::number(i) + "\\par ";
        Rtf += "}";
        Rich->RichEdit()->LoadText(QString::fromLatin1(Rtf));
        Rich->SetAutoStretch(true);
        Rich->Size()->SetUnits(Native);
        Rich->Size()->SetWidth(1500);
        Rich->Size()->SetHeight(80);
        F.Report->SetZoom(Zoom);
        const Pages P = F.Run();
        ASSERT_FALSE(P.empty());
        EXPECT_EQ(P[0], L({u"T"}));
        EXPECT_EQ(P[1].front(), u"Line1"_s);
        EXPECT_EQ(P[1].back(), u"Line12"_s);
    }
}

// With preview links a run keeps one link record per page (page N at index N) with the texts the
// page shows, their records, and the same again on the next run.
TEST(RpReport, PreviewLinksRecordEachPagesTexts) {
    ReportFixture F;
    F.AddRecords(10);
    F.Report->SetDataSet(F.Data);
    TRpDBText* T = F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    T->SetName(u"NameText"_s);
    T->SetActiveInPreview(true);
    F.Report->SetUsePreviewLinks(true);
    for (int Run = 0; Run < 2; ++Run) {
        const Pages P = F.Run();
        ASSERT_EQ(P.size(), 2u);
        TRpPageInfoList* Links = F.Report->PageLinkInfoList();
        ASSERT_EQ(Links->Count(), 3);
        EXPECT_EQ(Links->getPageRec(0)->linkitems->Count(), 0);
        TRpLinkPage* Second = Links->getPageRec(2);
        ASSERT_EQ(Second->linkitems->Count(), 2);
        TPageItemRec* Item = Second->getItemRec(0);
        EXPECT_EQ(Item->controlname, u"NameText"_s);
        EXPECT_EQ(Item->textcontent, u"R9"_s);
        EXPECT_EQ(Item->recordnumber, 8);
        EXPECT_EQ(Links->getPageRec(1)->linkitems->Count(), 8);
    }
}

// A band grown for a printable that says whether it grew the band already: a first growth the
// band's expansion covers leaves it alone, a later one adds, and one the page has no room for
// changes nothing.
TEST(RpReport, BandGrowthForAPrintableThatKnowsWhetherItGrewAlready) {
    ReportFixture F;
    F.AddRecords(1);
    F.Report->SetDataSet(F.Data);
    TRpBand* Detail = F.Band(rbDetail, u"D"_s);
    struct Step {
        bool Answer;
        double NewExpanded, Expanded;
        bool Has;
    };
    std::vector<Step> Steps;
    Detail->AfterPrint = [&](TObject*, bool) {
        EXPECT_EQ(Detail->ExpandBand(30), 30);  // another printable grew the band by 30
        Extended NewExpanded = -1;
        bool Has = false;
        auto Grow = [&](Extended Value) {
            const bool Answer = Detail->ExpandBand(Value, NewExpanded, Has);
            Steps.push_back({Answer, double(NewExpanded), double(Detail->Expanded()), Has});
        };
        Grow(10);   // covered by the 30 already there
        Grow(10);   // a second growth of the same printable adds
        Has = false;
        Grow(50);   // a first growth beyond what is there adds
        NewExpanded = -1;
        Has = false;
        Grow(100000);  // no room on the page: nothing changes
    };
    F.Run();
    ASSERT_EQ(Steps.size(), 4u);
    EXPECT_TRUE(Steps[0].Answer);
    EXPECT_EQ(Steps[0].NewExpanded, 30);
    EXPECT_EQ(Steps[0].Expanded, 30);
    EXPECT_TRUE(Steps[0].Has);
    EXPECT_FALSE(Steps[1].Answer);
    EXPECT_EQ(Steps[1].NewExpanded, 40);
    EXPECT_EQ(Steps[1].Expanded, 40);
    EXPECT_FALSE(Steps[2].Answer);
    EXPECT_EQ(Steps[2].NewExpanded, 90);
    EXPECT_EQ(Steps[2].Expanded, 90);
    EXPECT_FALSE(Steps[3].Answer);
    EXPECT_EQ(Steps[3].NewExpanded, -1);
    EXPECT_EQ(Steps[3].Expanded, 90);
    EXPECT_FALSE(Steps[3].Has);
}

// A band kept on one page counts the height its stretching plain labels and expressions will
// take with the text they print: one that does not fit the rest of the page starts on the next
// page whole, instead of beginning at the foot of the page and going on over the next.
TEST(RpReport, KeepOnOnePageCountsStretchingLabelsAndExpressions) {
    String Long;
    for (int i = 1; i <= 40; ++i) Long += u"слово%1 "_s.arg(i);
    for (bool Expression : {false, true}) {
        SCOPED_TRACE(Expression);
        ReportFixture F;
        F.AddRecords(1);
        F.Report->SetDataSet(F.Data);
        F.Band(rbTitle, u"Title"_s)->SetNativeHeight(600);
        TRpBand* Detail = F.Band(rbDetail, String());
        Detail->KeepOnOnePage = true;
        TRpCustomLabel* Text = nullptr;
        if (Expression) {
            // The printed value is much longer than the expression's own text.
            F.Report->Functions()->AddFunction(u"LONGTEXT"_s, u"'"_s + Long + u"'"_s);
            Text = F.AddExpr(Detail, u"LONGTEXT"_s);
        } else
            Text = F.AddLabel(Detail, Long);
        Text->SetAutoSize(false);
        Text->SetWordWrap(true);
        Text->SetAutoStretch(true);
        Text->Size()->SetWidth(400);
        const Pages P = F.Run();
        ASSERT_EQ(P.size(), 2u);
        EXPECT_EQ(P[0], L({u"Title"}));
        ASSERT_GT(P[1].size(), 3u);
        EXPECT_TRUE(P[1].front().startsWith(u"слово1 "_s));
        EXPECT_EQ(P[1].back(), u"слово40 "_s);
    }
}

TEST(RpReport, NestedGroupsCloseInnerFirst) {
    ReportFixture F;
    F.GroupedRecords({{u"A", u"x", u"R1"}, {u"A", u"x", u"R2"}, {u"A", u"y", u"R3"}, {u"B", u"y", u"R4"}});
    F.AddGroup(u"GRP"_s, true);
    F.AddGroup(u"SUB"_s, true);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"HA", u"Hx", u"R1", u"R2", u"Fx", u"Hy", u"R3", u"Fy", u"FA", u"HB", u"Hy",
                                 u"R4", u"Fy", u"FB"})}));
}

// A group compares each new value with the one of its current run: another kind, or another value
// of the kind, is a change; a NaN differs from everything, itself too; two errors are no change.
TEST(RpReport, AGroupChangesWhenItsValueOrItsKindChanges) {
    ReportFixture F;
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetExpression(u"V"_s);
    TRpEvEnvironment* Env = F.Report->Functions();
    Env->AddFunction(u"V"_s, u"0"_s);
    Env->Prepare();
    TRpEvElement* V = Env->GetConstant(u"V"_s);
    ASSERT_NE(V, nullptr);
    G->PrepareRun();
    EXPECT_FALSE(G->HasResult());
    auto Val = [](TRpEvResultType K, Integer I, double D, const String& S, bool B) {
        TRpEvResult R;
        R.Kind = K;
        R.intResult = I;
        R.dblResult = D;
        R.StringVal = S;
        R.booResult = B;
        return R;
    };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Step {
        TRpEvResult Value;
        bool Changed;
    } Steps[] = {
        {Val(resInt, 1, 0, {}, false), true},  // the first value always starts a run
        {Val(resInt, 1, 0, {}, false), false},
        {Val(resInt, 2, 0, {}, false), true},
        {Val(resDouble, 0, 2, {}, false), true},
        {Val(resDouble, 0, 2, {}, false), false},
        {Val(resDouble, 0, NaN, {}, false), true},
        {Val(resDouble, 0, NaN, {}, false), true},
        {Val(resString, 0, 0, u"a"_s, false), true},
        {Val(resString, 0, 0, u"A"_s, false), true},
        {Val(resString, 0, 0, u"A"_s, false), false},
        {Val(resBool, 0, 0, {}, true), true},
        {Val(resBool, 0, 0, {}, true), false},
        {Val(resError, 0, 0, {}, false), true},
        {Val(resError, 0, 0, u"other"_s, false), false},
    };
    int n = 0;
    for (const Step& S : Steps) {
        TRpEvEnvironment::SetConstant(V, S.Value);
        G->CheckChange();
        EXPECT_EQ(G->Changed(), S.Changed) << "step " << n;
        EXPECT_TRUE(G->HasResult());
        EXPECT_EQ(G->GroupValue().Kind, S.Value.Kind) << "step " << n;
        ++n;
    }
    G->UnprepareRun();
    Env->Unprepare();
}

TEST(RpReport, GroupHeaderReprintedOnNewPage) {
    ReportFixture F;
    F.AddRecords(8);
    F.Report->SetDataSet(F.Data);
    F.Band(rbPageHeader, u"PH"_s);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    G->ReprintOnNewPage = true;
    F.AddExpr(G, u"'H'+GRP"_s);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    TRpBand* Foot = F.Band(rbGroupFooter, String());
    F.AddExpr(Foot, u"'F'+GRP"_s);
    G->SetFooterBand(Foot);
    // no page footer: six records fit below the header on the first page
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"HG1", u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"}),
                              L({u"PH", u"HG1", u"R7", u"R8", u"FG1"})}));
}

// A group header reprinted at the top of a page after its group closed (the summary went on to a
// page of its own), or on a page of a run cancelled there, belongs to that run: when the report
// runs again with the group no longer reprinted on each page, its first header prints.
TEST(RpReport, AGroupHeaderReprintedAtTheEndOfARunIsNotTakenForOneOfTheNextRun) {
    for (const bool Cancelled : {false, true}) {
        SCOPED_TRACE(Cancelled);
        ReportFixture F;
        F.AddRecords(8);
        F.Report->SetDataSet(F.Data);
        F.Band(rbPageHeader, u"PH"_s);
        auto G = New<TRpGroup>(F.Root.get());
        G->SetParent(F.Report);
        G->SetNativeHeight(100);
        G->SetExpression(u"GRP"_s);
        G->ReprintOnNewPage = true;
        F.AddExpr(G, u"'H'+GRP"_s);
        F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
        TRpBand* Foot = F.Band(rbGroupFooter, String());
        F.AddExpr(Foot, u"'F'+GRP"_s);
        G->SetFooterBand(Foot);
        F.Band(rbSummary, u"Summary"_s)->SetNativeHeight(400);
        if (Cancelled) {
            // cancelled on the second page, which began with the reprinted header
            F.Report->Bands()->DetailBand()->AfterPrint = [&](TObject*, bool) {
                if (F.Report->RecordNumber() == 7) F.Report->Cancel();
            };
            F.Report->Prepare();
            EXPECT_TRUE(F.Report->Cancelled());
            F.Report->Bands()->DetailBand()->AfterPrint = nullptr;
        } else {
            EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"HG1", u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"}),
                                      L({u"PH", u"HG1", u"R7", u"R8", u"FG1"}), L({u"PH", u"HG1", u"Summary"})}));
        }
        G->ReprintOnNewPage = false;
        EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"HG1", u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"}),
                                  L({u"PH", u"R7", u"R8", u"FG1", u"Summary"})}));
    }
}

// Each group on a page of its own: a group header that forces a new page begins one for every
// group but the first, also when it is reprinted at the top of each page, and a group that fills
// its page goes on to the next without an empty page before the next group.
TEST(RpReport, AGroupHeaderThatForcesANewPage) {
    struct Case {
        const char* Name;
        int Records, PerGroup;
        bool Reprint;
        Pages Expected;
    };
    const Case Cases[] = {
        {"two records a group", 5, 2, false,
         {L({u"PH", u"HG1", u"R1", u"R2", u"FG1"}), L({u"PH", u"HG2", u"R3", u"R4", u"FG2"}),
          L({u"PH", u"HG3", u"R5", u"FG3"})}},
        {"reprinted on each page", 5, 2, true,
         {L({u"PH", u"HG1", u"R1", u"R2", u"FG1"}), L({u"PH", u"HG2", u"R3", u"R4", u"FG2"}),
          L({u"PH", u"HG3", u"R5", u"FG3"})}},
        {"a group longer than its page", 9, 7, true,
         {L({u"PH", u"HG1", u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"}), L({u"PH", u"HG1", u"R7", u"FG1"}),
          L({u"PH", u"HG2", u"R8", u"R9", u"FG2"})}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ReportFixture F;
        F.AddRecords(C.Records, C.PerGroup);
        F.Report->SetDataSet(F.Data);
        F.Band(rbPageHeader, u"PH"_s);
        auto G = New<TRpGroup>(F.Root.get());
        G->SetParent(F.Report);
        G->SetNativeHeight(100);
        G->SetExpression(u"GRP"_s);
        G->ForceNewPage = true;
        G->ReprintOnNewPage = C.Reprint;
        F.AddExpr(G, u"'H'+GRP"_s);
        F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
        TRpBand* Foot = F.Band(rbGroupFooter, String());
        F.AddExpr(Foot, u"'F'+GRP"_s);
        G->SetFooterBand(Foot);
        EXPECT_EQ(F.Run(), C.Expected);
    }
}

// A group given a new expression while the report runs (by a band's event) groups the records
// by it from the next one on: the group open then closes when the new value differs.
TEST(RpReport, AGroupGivenANewExpressionWhileTheReportRunsGroupsByIt) {
    ReportFixture F;
    F.AddRecords(6, 2);
    F.Report->SetDataSet(F.Data);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    F.AddExpr(G, u"'H'+GRP"_s);
    TRpBand* D = F.Band(rbDetail, String());
    F.AddField(D, u"NAME"_s);
    TRpBand* Foot = F.Band(rbGroupFooter, String());
    F.AddExpr(Foot, u"'F'+GRP"_s);
    G->SetFooterBand(Foot);
    D->BeforePrint = [&](TObject*, bool&) {
        if (F.Data->FieldByName(u"NAME"_s)->AsString() == u"R3"_s) G->SetExpression(u"SUB"_s);
    };
    std::vector<String> Texts;
    for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end());
    EXPECT_EQ(Texts, L({u"HG1", u"R1", u"R2", u"FG1", u"HG2", u"R3", u"FG2", u"HG2", u"R4", u"R5", u"R6", u"FG3"}));
    // the next run groups by the expression as it is now
    D->BeforePrint = nullptr;
    Texts.clear();
    for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end());
    EXPECT_EQ(Texts, L({u"HG1", u"R1", u"R2", u"R3", u"R4", u"R5", u"R6", u"FG3"}));
}

// A report over a filtered dataset: groups break the records the filter lets through, the record
// count is theirs, and a filter set between two runs is followed by the second.
TEST(RpReport, AFilteredDataSetGivesItsOwnGroupsAndCount) {
    ReportFixture F;
    F.AddRecords(6, 2);
    F.Report->SetDataSet(F.Data);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    F.AddExpr(G, u"'H'+GRP"_s);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    TRpBand* Foot = F.Band(rbGroupFooter, String());
    F.AddExpr(Foot, u"'F'+GRP"_s);
    G->SetFooterBand(Foot);
    auto Count = New<TRpSysData>(F.Root.get());
    Count->SetParent(F.Band(rbSummary, String()));
    ReportFixture::Place(Count);
    Count->SetText(u"N="_s);
    Count->SetData(rpsDetailCount);
    F.Report->Page()->SetPaperSize(Custom);
    F.Report->Page()->SetLength(3000);
    EXPECT_EQ(F.Run(), (Pages{L({u"HG1", u"R1", u"R2", u"FG1", u"HG2", u"R3", u"R4", u"FG2", u"HG3", u"R5", u"R6",
                                 u"FG3", u"N=6"})}));
    F.Data->SetOnFilterRecord([&F](TDataSet* D, bool& Accept) {
        Accept = D->FieldByName(u"NAME"_s)->AsString() != u"R3"_s && D->FieldByName(u"NAME"_s)->AsString() != u"R4"_s;
    });
    F.Data->SetFiltered(true);
    EXPECT_EQ(F.Run(), (Pages{L({u"HG1", u"R1", u"R2", u"FG1", u"HG3", u"R5", u"R6", u"FG3", u"N=4"})}));
}

// A stretching total that goes on over the next page is the same text there: it starts counting
// afresh only once it is printed whole.
TEST(RpReport, AStretchingTotalGoesOnWithItsOwnTextOnTheNextPage) {
    ReportFixture F;
    F.DetailOver(3);
    String Expression = u"'"_s;
    for (int i = 1; i <= 20; ++i) Expression += u"a%1\r"_s.arg(i);
    Expression += u"n'+STR(SUM(1))"_s;
    TRpExpr* Total = F.AddExpr(F.Band(rbSummary, String()), Expression);
    Total->SetAutoStretch(true);
    Total->SetAutoSize(false);
    Total->SetMaster(F.Report);
    Total->SetResetAfterPrint(true);
    const Pages P = F.Run();
    ASSERT_GE(P.size(), 2u);
    std::vector<String> Printed;
    for (const auto& Page : P) Printed.insert(Printed.end(), Page.begin(), Page.end());
    std::vector<String> Want = {u"R1"_s, u"R2"_s, u"R3"_s};
    for (int i = 1; i <= 20; ++i) Want.push_back(u"a%1"_s.arg(i));
    Want.push_back(u"n3"_s);
    EXPECT_EQ(Printed, Want);
}

TEST(RpReport, SubDetailRunsPerMasterRecord) {
    ReportFixture F;
    TTestTableDataSet* Lines = F.MasterAndLines();
    Lines->SetName(u"LINES"_s);
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    auto T = New<TRpDBText>(F.Root.get());
    T->SetParent(Sub);
    ReportFixture::Place(T);
    T->SetDataSet(Lines);
    T->SetDataField(u"LINE"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"L1", u"L2", u"R2", u"L1", u"L2"})}));
    // the band switches make a header and a footer around each record's lines, and take them away
    Sub->Bands()->SetHasHeader(true);
    Sub->Bands()->SetHasFooter(true);
    ASSERT_TRUE(Sub->Bands()->HasHeader() && Sub->Bands()->HasFooter());
    EXPECT_EQ(Sub->HeaderBand()->BandType(), rbGroupHeader);
    EXPECT_EQ(Sub->FooterBand()->BandType(), rbGroupFooter);
    Sub->HeaderBand()->SetNativeHeight(100);
    Sub->FooterBand()->SetNativeHeight(100);
    F.AddLabel(Sub->HeaderBand(), u"H"_s);
    F.AddLabel(Sub->FooterBand(), u"F"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"H", u"L1", u"L2", u"F", u"R2", u"H", u"L1"}), L({u"L2", u"F"})}));
    Sub->Bands()->SetHasHeader(false);
    Sub->Bands()->SetHasFooter(false);
    EXPECT_FALSE(Sub->Bands()->HasHeader() || Sub->Bands()->HasFooter());
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"L1", u"L2", u"R2", u"L1", u"L2"})}));
    // an empty sub-detail that is not printed when empty prints nothing for its master records
    Lines->First();
    while (!Lines->Eof()) Lines->Delete();
    Sub->SetPrintIfEmpty(false);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2"})}));
    // a sub-detail freed before its report leaves nothing of it behind
    Sub->SetPrintIfEmpty(true);
    Sub->Free();
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2"})}));
}

// A sub-detail's query that is closed when the run begins and opened for each master record (in the
// master band's BeforePrint) prints its lines: the data text finds its field once the query has
// it. A field the query does not have still prints nothing.
TEST(RpReport, ASubDetailsQueryOpenedForEachMasterRecordPrintsItsFields) {
    ReportFixture F;
    F.DetailOver(2);
    auto Lines = New<TTestTableDataSet>(F.Root.get());
    Lines->FieldDefs()->Add(u"LINE"_s, ftString, 10);
    Lines->FieldDefs()->Add(u"NOTE"_s, ftMemo);
    Lines->CreateDataSet();
    Lines->AppendRecord({u"L1"_s, u"n1"_s});
    Lines->AppendRecord({u"L2"_s, u"n2"_s});
    Lines->Close();
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    for (const String& Name : {u"LINE"_s, u"NOSUCH"_s, u"NOTE"_s}) {
        auto T = New<TRpDBText>(F.Root.get());
        T->SetParent(Sub);
        ReportFixture::Place(T);
        T->SetDataSet(Lines);
        T->SetDataField(Name);
    }
    F.Report->FirstBand(rbDetail)->BeforePrint = [Lines](TObject*, bool&) {
        Lines->Close();
        Lines->Open();
    };
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"L1", u"n1", u"L2", u"n2", u"R2", u"L1", u"n1", u"L2", u"n2"})}));
}

// The same query named in expressions: a field of it is found once the query is open, with or
// without the query's name, by the text printables and by a group of the sub-detail's own.
TEST(RpReport, ExpressionsNameTheFieldsOfASubDetailsQueryOpenedForEachMasterRecord) {
    ReportFixture F;
    TTestTableDataSet* Lines = F.MasterAndLines();
    Lines->SetName(u"LINES"_s);
    Lines->Close();
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    F.AddExpr(Sub, u"Lines.LINE+'!'"_s);
    F.AddExpr(Sub, u"'#'+LINE"_s);
    F.Report->FirstBand(rbDetail)->BeforePrint = [Lines](TObject*, bool&) {
        Lines->Close();
        Lines->Open();
    };
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"L1!", u"#L1", u"L2!", u"#L2", u"R2", u"L1!", u"#L1", u"L2!", u"#L2"})}));

    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetMaster(Sub);
    G->SetNativeHeight(100);
    G->SetExpression(u"LINES.LINE"_s);
    F.AddExpr(G, u"'G'+LINES.LINE"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"GL1", u"L1!", u"#L1", u"GL2", u"L2!", u"#L2", u"R2", u"GL1", u"L1!", u"#L1"}),
                              L({u"GL2", u"L2!", u"#L2"})}));
}

// Expressions of a report on a form read the report's record number, record count and column, and
// the caption of an expression text found by its name on the form.
TEST(RpReport, ExpressionsReadTheReportAndTheExpressionTextsOnItsForm) {
    ReportFixture F;
    TOwned<TForm> Form = NewOwned<TForm>(nullptr);
    F.Root->RemoveComponent(F.Report);
    Form->InsertComponent(F.Report);
    F.AddRecords(3);
    F.Report->SetDataSet(F.Data);
    F.AddExpr(F.Band(rbDetail, String()), u"STR(DETAILNO)+'/'+STR(DETAILCOUNT)+' '+STR(COLUMNNO)"_s);
    TRpBand* Summary = F.Band(rbSummary, String());
    TRpExpr* Shown = F.AddExpr(Summary, u"'x'"_s);
    F.Root->RemoveComponent(Shown);
    Form->InsertComponent(Shown);
    Shown->SetName(u"Shown"_s);
    TRpExpr* Caption = F.AddExpr(Summary, u"GETCAPTION('Shown')"_s);
    Caption->Size()->SetTop(85);
    EXPECT_EQ(F.Run(), (Pages{L({u"1/3 1", u"2/3 1", u"3/3 1", u"x", u"'x'"})}));
}

// A sub-detail's totals count its own lines for each master record, its groups break its own
// lines, and the report's totals count the master records.
TEST(RpReport, ASubDetailsTotalsAndGroupsFollowItsOwnLines) {
    ReportFixture F;
    TTestTableDataSet* Lines = F.MasterAndLines();
    Lines->SetName(u"LINES"_s);
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    auto T = New<TRpDBText>(F.Root.get());
    T->SetParent(Sub);
    ReportFixture::Place(T);
    T->SetDataSet(Lines);
    T->SetDataField(u"LINE"_s);
    Sub->Bands()->SetHasFooter(true);
    Sub->FooterBand()->SetNativeHeight(100);
    TRpExpr* Count = F.AddExpr(Sub->FooterBand(), u"'N'+STR(SUM(1))"_s);
    Count->SetMaster(Sub);
    Count->SetResetAfterPrint(true);
    TRpExpr* Total = F.AddExpr(F.Band(rbSummary, String()), u"'T'+STR(SUM(1))"_s);
    Total->SetMaster(F.Report);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"L1", u"L2", u"N2", u"R2", u"L1", u"L2", u"N2"}), L({u"T2"})}));

    // a group of the sub-detail's own, one for each line
    Sub->Bands()->SetHasFooter(false);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetMaster(Sub);
    G->SetNativeHeight(100);
    G->SetExpression(u"LINES.LINE"_s);
    F.AddExpr(G, u"'G'+LINES.LINE"_s);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"GL1", u"L1", u"GL2", u"L2", u"R2", u"GL1", u"L1"}), L({u"GL2", u"L2", u"T2"})}));
}

// An expression text given another master while the report runs (by a band's event) counts the new
// master's records from then on, and no longer the old one's.
TEST(RpReport, AnExpressionGivenANewMasterWhileTheReportRunsCountsItsRecordsFromThen) {
    ReportFixture F;
    TRpBand* D = F.DetailOver(2);
    auto Lines = New<TTestTableDataSet>(F.Root.get());
    Lines->FieldDefs()->Add(u"LINE"_s, ftString, 10);
    Lines->CreateDataSet();
    for (const char* L : {"L1", "L2", "L3"}) Lines->AppendRecord({QString::fromLatin1(L)});
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    TRpBand* Summary = F.Band(rbSummary, String());
    TRpExpr* Total = F.AddExpr(Summary, u"'T'+STR(SUM(1))"_s);
    Total->SetMaster(F.Report);
    // from the report's detail R2 on, the sub-detail's lines are counted: R1, then R2's three lines
    D->BeforePrint = [&](TObject*, bool&) {
        if (F.Data->FieldByName(u"NAME"_s)->AsString() == u"R2"_s) Total->SetMaster(Sub);
    };
    Pages P = F.Run();
    ASSERT_FALSE(P.empty());
    EXPECT_EQ(P.back().back(), u"T4"_s);
    // and back: a master taken away counts the report's records again (the total aggregates)
    D->BeforePrint = [&](TObject*, bool&) {
        if (F.Data->FieldByName(u"NAME"_s)->AsString() == u"R2"_s) Total->SetMaster(nullptr);
    };
    P = F.Run();
    ASSERT_FALSE(P.empty());
    EXPECT_EQ(P.back().back(), u"T4"_s);  // R1's three lines, then R2
    // the next run counts the master as it is now
    D->BeforePrint = nullptr;
    P = F.Run();
    ASSERT_FALSE(P.empty());
    EXPECT_EQ(P.back().back(), u"T2"_s);
}

// A controller that publishes how many records its loop has printed, and a sub-detail that uses it
// and publishes an entry under its own name.
class TLineCountController : public TRpController {
    SDELKA_CLASS(TLineCountController, TRpController)
protected:
    explicit TLineCountController(TComponent* AOwner) : TRpController(AOwner) {}

public:
    void SetMaker(TComponent* Maker) { FOrgOwner = Maker; }
    void GetEnvironmentValue(TRpEvResult& Result) override {
        Result.Kind = resInt;
        Result.intResult = DetailNumber;
    }
};

class TLineCountSubDetail : public TRpSubDetail {
    SDELKA_CLASS(TLineCountSubDetail, TRpSubDetail)
protected:
    explicit TLineCountSubDetail(TComponent* AOwner) : TRpSubDetail(AOwner) {}
    TRpController* CreateController() override {
        auto C = New<TLineCountController>(nullptr);
        C->SetMaker(this);
        C->Detail = this;
        return C;
    }

public:
    void GetEnvironmentExpression(String& Text) override { Text = u"0"_s; }
};

TEST(RpReport, AControllerBandPublishesItsValueInTheReportsEnvironmentUnderItsName) {
    ReportFixture F;
    TTestTableDataSet* Lines = F.MasterAndLines();
    auto Sub = New<TLineCountSubDetail>(F.Root.get());
    Sub->SetName(u"LINECOUNT"_s);
    EXPECT_FALSE(Sub->LocalVarCreated);  // no report yet
    Sub->SetParent(F.Report);
    EXPECT_TRUE(Sub->LocalVarCreated);
    EXPECT_GE(F.Report->Functions()->IndexOf(u"LINECOUNT"_s), 0);
    // a new name moves the entry
    Sub->SetName(u"SUBLINES"_s);
    EXPECT_LT(F.Report->Functions()->IndexOf(u"LINECOUNT"_s), 0);
    EXPECT_GE(F.Report->Functions()->IndexOf(u"SUBLINES"_s), 0);
    EXPECT_TRUE(Sub->LocalVarCreated);

    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    F.AddExpr(Sub, u"'N'+STR(SUBLINES)"_s);
    Sub->BeforePrint = [Sub](TObject*, bool&) { Sub->Controller()->UpdateEnvironmentValue(); };
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"N1", u"N2", u"R2", u"N1", u"N2"})}));
    // the constant belongs to the run: after it the controller holds none
    EXPECT_EQ(Sub->Controller()->EvConstant, nullptr);

    // a plain controller publishes an error value
    TRpEvResult V;
    V.Kind = resInt;
    F.Report->Controller()->GetEnvironmentValue(V);
    EXPECT_EQ(V.Kind, resError);
    Sub->RemoveEnvironmentEntry();
    EXPECT_FALSE(Sub->LocalVarCreated);
    EXPECT_LT(F.Report->Functions()->IndexOf(u"SUBLINES"_s), 0);
}

// A run publishes the report's title as REPORTTITLE and starts with no forced break pending.
TEST(RpReport, ARunPublishesTheTitleAndStartsWithoutForcedBreaks) {
    ReportFixture F;
    F.AddRecords(1);
    F.Report->SetDataSet(F.Data);
    F.AddExpr(F.Band(rbDetail, String()), u"REPORTTITLE+' '+NAME"_s);
    F.Report->SetReportTitle(u"Итоги"_s);
    F.Report->NewColumnForced = true;
    F.Report->NewPageForced = true;
    EXPECT_EQ(F.Run(), (Pages{L({u"Итоги R1"})}));
    EXPECT_FALSE(F.Report->NewColumnForced);
    EXPECT_FALSE(F.Report->NewPageForced);
}

TEST(RpReport, AStretchingMemoContinuesOnTheNextPages) {
    ReportFixture F;
    TRpBand* D = F.Band(rbDetail, String());
    auto M = New<TRpMemo>(F.Root.get());
    M->SetParent(D);
    ReportFixture::Place(M);
    M->SetAutoStretch(true);
    for (int i = 1; i <= 60; ++i) M->Lines()->Add(u"Line%1"_s.arg(i));
    F.Band(rbSummary, u"Summary"_s);
    const Pages P = F.Run();
    EXPECT_GT(P.size(), 1u);
    std::vector<String> All;
    for (const auto& Page : P) All.insert(All.end(), Page.begin(), Page.end());
    ASSERT_EQ(All.size(), 61u);
    for (int i = 1; i <= 60; ++i) EXPECT_EQ(All[size_t(i - 1)], u"Line%1"_s.arg(i));
    EXPECT_EQ(All.back(), u"Summary"_s);
}

TEST(RpReport, ALineTallerThanThePageDoesNotMakePagesWithoutEnd) {
    ReportFixture F;
    TRpBand* D = F.Band(rbDetail, String());
    auto M = New<TRpMemo>(F.Root.get());
    M->SetParent(D);
    ReportFixture::Place(M);
    M->SetAutoStretch(true);
    M->Font()->SetSize(400);
    M->Lines()->Add(u"Huge"_s);
    M->Lines()->Add(u"Huge"_s);
    const Pages P = F.Run();
    EXPECT_LE(P.size(), 3u);
    EXPECT_TRUE(F.Report->Available());
}

// Records the calls an export run makes.
class TRecordingFilter : public TRpExportFilter {
    SDELKA_CLASS(TRecordingFilter, TRpExportFilter)
public:
    TRecordingFilter() = default;
    void Start(int W, int H, TFont* Font) override {
        TRpExportFilter::Start(W, H, Font);
        Calls += u"Start "_s;
    }
    void EndPage() override { Calls += u"EndPage "_s; }
    void NewPage() override { Calls += u"NewPage "_s; }
    void Finish() override {
        TRpExportFilter::Finish();
        Calls += u"Finish"_s;
    }
    void AcceptGraphic(Extended X, Extended Y, TControl* C) override {
        Graphics += u"%1@%2,%3:%4x%5 "_s.arg(C->ClassName()).arg(double(X)).arg(double(Y)).arg(C->Width()).arg(C->Height());
    }
    bool EnableWebForm(TComponent*) override { return WebForm; }
    String Calls;
    String Graphics;
    bool WebForm = false;  // it makes web forms
};

TEST(RpReport, AnExportRunCallsTheFilterInOrderAndKeepsNoPages) {
    ReportFixture F;
    F.AddRecords(8);
    F.Standard();
    auto Filter = NewOwned<TRecordingFilter>();
    F.Report->ExportToFilter(Filter.get());
    EXPECT_EQ(Filter->Calls, u"Start EndPage NewPage EndPage NewPage EndPage Finish"_s);
    EXPECT_EQ(F.Report->RpPrinter(), nullptr);
    EXPECT_FALSE(F.Report->Exporting());
    EXPECT_TRUE(F.Report->FinalPass());
}

TEST(RpReport, BandOrderAndNames) {
    ReportFixture F;
    TRpBand* Footer = F.Band(rbPageFooter, String());
    TRpBand* Detail = F.Band(rbDetail, String());
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    TRpBand* GF = F.Band(rbGroupFooter, String());
    G->SetFooterBand(GF);
    TRpBand* Col = F.Band(rbColumnHeader, String());
    TRpBand* Title = F.Band(rbTitle, String());
    TRpBand* PH = F.Band(rbPageHeader, String());
    Detail->SetHasChild(true);
    TRpChildBand* Child = Detail->ChildBand();
    auto Order = [&F] {
        std::vector<TRpCustomBand*> R;
        for (int i = 0; i < F.Report->BandList()->Count(); ++i)
            R.push_back(static_cast<TRpCustomBand*>(F.Report->BandList()->Items(i)));
        return R;
    };
    EXPECT_EQ(Order(), (std::vector<TRpCustomBand*>{PH, Title, Col, G, Detail, Child, GF, Footer}));
    F.Report->SetRotateBands(1);
    EXPECT_EQ(Order(), (std::vector<TRpCustomBand*>{Title, Col, G, Detail, Child, GF, Footer, PH}));
    // whole turns change nothing, however many
    F.Report->SetRotateBands(8 * 250000000 + 1);
    EXPECT_EQ(Order(), (std::vector<TRpCustomBand*>{Title, Col, G, Detail, Child, GF, Footer, PH}));
    EXPECT_EQ(Detail->Name(), u"DetailBand1"_s);
    EXPECT_EQ(F.Report->CreateBand(rbDetail)->Name(), u"DetailBand2"_s);
}

// The report's units reach its page, its bands and their printables; a band's reach its printables.
TEST(RpReport, UnitsReachTheBandsAndTheirPrintables) {
    ReportFixture F;
    TRpBand* D = F.Band(rbDetail, u"D"_s);
    auto* Label = static_cast<TRpPrintable*>(D->Controls(0));
    F.Report->SetUnits(Inches);
    EXPECT_EQ(F.Report->Page()->Units(), Inches);
    EXPECT_EQ(D->BandUnits(), Inches);
    EXPECT_EQ(Label->Size()->Units(), Inches);
    D->SetUnits(MM);
    EXPECT_EQ(D->BandUnits(), MM);
    EXPECT_EQ(Label->Size()->Units(), MM);
    EXPECT_NEAR(double(Label->Size()->Width()), double(Label->Size()->NativeWidth()) / 10, 1e-9);
}

TEST(RpReport, DefaultsSwitchesAndZoom) {
    ReportFixture F;
    TRpReport* R = F.Report;
    EXPECT_TRUE(R->Options == (TRpReportOptions{FirstPageHeader, LastPageFooter}));
    EXPECT_TRUE(R->PrintIfEmpty());
    EXPECT_EQ(R->Zoom(), 100);
    ASSERT_EQ(R->Functions()->Count(), 3);
    EXPECT_EQ(R->Functions()->Strings(0), u"PAGENUMBER"_s);
    EXPECT_EQ(R->Functions()->Strings(1), u"COLUMNNUMBER"_s);
    EXPECT_EQ(R->Functions()->Strings(2), u"REPORTTITLE"_s);
    for (int Z : {0, -5, 301}) {
        R->SetZoom(Z);
        EXPECT_EQ(R->Zoom(), 100) << Z;
    }
    R->SetZoom(300);
    EXPECT_EQ(R->Zoom(), 300);

    R->Bands()->SetHasTitle(true);
    R->Bands()->SetHasTitle(true);
    int Titles = 0;
    for (int i = 0; i < R->BandList()->Count(); ++i)
        Titles += static_cast<TRpCustomBand*>(R->BandList()->Items(i))->BandType() == rbTitle;
    EXPECT_EQ(Titles, 1);
    EXPECT_NE(R->Bands()->GetBand(1), nullptr);
    EXPECT_EQ(R->Bands()->GetBand(5), nullptr);
    R->Bands()->SetHasTitle(false);
    EXPECT_FALSE(R->Bands()->HasTitle());
    EXPECT_EQ(R->BandList()->Count(), 0);
}

// A new report takes the paper the current printer holds; a paper of no known size, or a device
// that does not tell its paper, leaves the page's default.
TEST(RpReport, ANewReportTakesThePrintersCurrentPaper) {
    struct Case {
        int DevicePaper;
        bool TellsPaper;
        TRpPaperSize Expected;
        int WidthMM, LengthMM;  // 0: not checked
    } Cases[] = {
        {DMPAPER_LETTER, true, Letter, 216, 279},
        {8 /* A3 */, true, A3, 297, 420},
        {9999, true, Default, 0, 0},
        {DMPAPER_LETTER, false, Default, 0, 0},
    };
    for (const Case& C : Cases) {
        TPrinterDevice D = TFakePrinterBackend::Device(u"Fake A"_s, {DMPAPER_LETTER, 8, DMPAPER_A4, 9999});
        D.Defaults.dmPaperSize = C.DevicePaper;
        if (!C.TellsPaper) D.Fields &= ~unsigned(DM_PAPERSIZE);
        TFakePrinterScope Device({D});
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* R = New<TRpReport>(Root.get());
        EXPECT_EQ(R->Page()->PaperSize(), C.Expected) << C.DevicePaper;
        if (C.WidthMM) {
            R->Page()->SetUnits(MM);
            EXPECT_NEAR(double(R->Page()->Width()), C.WidthMM, 1.0) << C.DevicePaper;
            EXPECT_NEAR(double(R->Page()->Length()), C.LengthMM, 1.0) << C.DevicePaper;
        }
    }
}

TEST(RpReport, TheDesignSurfaceStacksTheBandsInsideTheMargins) {
    ReportFixture F;
    F.Report->Page()->SetColumns(2);
    TRpBand* Title = F.Band(rbTitle, String());
    TRpBand* Detail = F.Band(rbDetail, String());
    const int Margin = int(Round(100 * 96 / 254.0));  // 100 native units at 96 pixels per inch
    EXPECT_NEAR(F.Report->Width(), 2100 * 96 / 254.0, 1);
    EXPECT_EQ(Title->Top(), Margin);
    EXPECT_EQ(Title->Left(), Margin);
    EXPECT_EQ(Detail->Top(), Title->Top() + Title->Height());
    const int Inner = F.Report->Width() - int(Round(200 * 96 / 254.0));
    EXPECT_EQ(Title->Width(), Inner);       // page-wide bands span the page
    EXPECT_EQ(Detail->Width(), Inner / 2);  // detail bands one column
}

// A band's height lives in its size: bounds set from code or by the designer go through the size,
// as does a size written to the band, the width stays the report's, and the bands below move with
// every change of height.
TEST(RpReport, ABandsHeightGoesThroughItsSizeAndTheBandsBelowFollow) {
    ReportFixture F;
    TRpBand* Title = F.Band(rbTitle, String());
    TRpBand* Detail = F.Band(rbDetail, String());
    const int Width = Title->Width();
    Title->SetBounds(Title->Left(), Title->Top(), Width + 50, 80);
    EXPECT_EQ(Title->Height(), 80);
    EXPECT_EQ(Title->Width(), Width);
    EXPECT_NEAR(double(Title->NativeHeight()), 80 * 254 / 96.0, 1.0);
    EXPECT_EQ(Detail->Top(), Title->Top() + 80);
    Title->SetNativeHeight(300);
    EXPECT_EQ(Title->Height(), int(Round(300 * 96 / 254.0)));
    EXPECT_EQ(Detail->Top(), Title->Top() + Title->Height());

    // a size written to a band's Size property is taken as its own size
    Detail->SetSize(Title->Size());
    EXPECT_EQ(Detail->NativeHeight(), 300);
    EXPECT_EQ(Detail->Height(), Title->Height());
    EXPECT_EQ(Detail->Size()->Parent(), Detail);
    EXPECT_EQ(Title->NativeHeight(), 300);
    Detail->SetNativeHeight(100);
    EXPECT_EQ(Title->NativeHeight(), 300);

    // a printable added from code goes right of the rightmost one, owned with the band
    auto* First = static_cast<TRpLabel*>(Detail->AddPrintable(TRpLabel::StaticClass()));
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->Parent(), Detail);
    EXPECT_EQ(First->Owner(), Detail->Owner());
    EXPECT_EQ(First->Left(), 1);
    First->SetBounds(40, 0, 30, 10);
    auto* Near = F.AddLabel(Detail, u"x"_s);
    Near->SetBounds(5, 0, 20, 10);
    TRpPrintable* Next = Detail->AddPrintable(TRpShape::StaticClass());
    ASSERT_NE(dynamic_cast<TRpShape*>(Next), nullptr);
    EXPECT_EQ(Next->Left(), 40 + 30 + 10);
    EXPECT_EQ(Detail->AddPrintable(TRpBand::StaticClass()), nullptr);
}

// While a band loads, only a height other than the default 40 pixels is kept; once loaded, a
// band whose size still gives 40 takes it, and its size follows.
TEST(RpReport, ALoadedBandTakesTheHeightSeenWhileLoading) {
    for (int H : {80, 40}) {
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto* B = New<TRpBand>(Root.get());
        B->SetBounds(0, 0, 100, 40);  // the size of 40 pixels that a stream without a height gives
        B->SetLoading(true);
        B->SetBounds(3, 4, 500, H);
        EXPECT_EQ(B->Height(), 40);
        EXPECT_EQ(B->Left(), 0);
        B->SetLoading(false);
        B->Loaded();
        EXPECT_EQ(B->Height(), H);
        EXPECT_NEAR(double(B->NativeHeight()), H * 254 / 96.0, 1.0) << H;
    }
}

TEST(RpReport, AFailedRunLeavesTheReportUsable) {
    ReportFixture F;
    F.AddRecords(3);
    F.Standard();
    TRpCustomBand* D = F.Report->FirstBand(rbDetail);
    bool Fail = true;
    D->BeforePrint = [&Fail](TObject*, bool&) {
        if (Fail) throw Exception(u"broken"_s);
    };
    EXPECT_THROW(F.Report->Prepare(), Exception);
    EXPECT_TRUE(F.Report->Available());
    Fail = false;
    EXPECT_EQ(F.Run().size(), 1u);
}

// While the report runs, its event handlers read and write lengths in native units (tenths of a
// millimetre), as the run's own positions are: the page, the bands and the printables shown in
// millimetres read natively from the first event to the last, and show millimetres again after
// the run, also after a run that failed.
TEST(RpReport, EventsOfARunReadAndWriteLengthsInNativeUnits) {
    ReportFixture F;
    F.AddRecords(2);
    F.Standard();
    TRpCustomBand* D = F.Report->FirstBand(rbDetail);
    auto* Field = static_cast<TRpPrintable*>(D->Controls(0));
    F.Report->SetUnits(MM);
    ASSERT_EQ(Field->Size()->Units(), MM);
    // a band showing units of its own shows them again too
    TRpCustomBand* Summary = F.Report->FirstBand(rbSummary);
    Summary->SetUnits(Inches);
    struct Seen {
        TRpUnit Report, Page, Band, Printable;
        Extended PageWidth, LeftMargin, BandHeight, FieldWidth, FieldNativeWidth;
    };
    std::vector<Seen> Events;
    auto Look = [&] {
        Events.push_back({F.Report->ReportUnits(), F.Report->Page()->Units(), D->BandUnits(), Field->Size()->Units(),
                          F.Report->Page()->Width(), F.Report->Page()->LeftMargin(), D->Size()->Height(),
                          Field->Size()->Width(), Field->Size()->NativeWidth()});
    };
    F.Report->BeforePrint = [&](TObject*, bool&) { Look(); };
    bool Fail = false;
    D->BeforePrint = [&](TObject*, bool&) {
        Look();
        // a printable placed by the handler is placed in native units
        Field->Size()->SetLeft(300);
        if (Fail) throw Exception(u"broken"_s);
    };
    F.Report->OnEndPage = [&](TObject*) { Look(); };
    Field->Size()->SetLeft(0);
    F.Run();
    ASSERT_EQ(Events.size(), 4u);  // the report's, two records', the page's end
    for (size_t i = 1; i < Events.size(); ++i) {
        const Seen& E = Events[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(E.Report, Native);
        EXPECT_EQ(E.Page, Native);
        EXPECT_EQ(E.Band, Native);
        EXPECT_EQ(E.Printable, Native);
        EXPECT_NEAR(double(E.PageWidth), 2100, 1e-6);
        EXPECT_NEAR(double(E.LeftMargin), 100, 1e-6);
        EXPECT_NEAR(double(E.BandHeight), 100, 1e-6);
        EXPECT_NEAR(double(E.FieldWidth), double(E.FieldNativeWidth), 1e-6);
    }
    auto ShowsMillimetres = [&] {
        EXPECT_EQ(F.Report->ReportUnits(), MM);
        EXPECT_EQ(F.Report->Page()->Units(), MM);
        EXPECT_EQ(D->BandUnits(), MM);
        EXPECT_EQ(Field->Size()->Units(), MM);
        EXPECT_NEAR(double(F.Report->Page()->Width()), 210, 1e-6);
        EXPECT_NEAR(double(Field->Size()->Left()), 30, 1e-6);
        EXPECT_EQ(Summary->BandUnits(), Inches);
        EXPECT_EQ(static_cast<TRpPrintable*>(Summary->Controls(0))->Size()->Units(), Inches);
    };
    ShowsMillimetres();
    Fail = true;
    EXPECT_THROW(F.Report->Prepare(), Exception);
    ShowsMillimetres();
}

TEST(RpReport, CircularLinksAreRefused) {
    ReportFixture F;
    TRpBand* A = F.Band(rbDetail, String());
    TRpBand* B = F.Band(rbGroupHeader, String());
    A->SetLinkBand(B);
    B->SetLinkBand(A);
    EXPECT_EQ(B->LinkBand(), nullptr);
    auto S1 = New<TRpSubDetail>(F.Root.get());
    S1->SetParent(F.Report);
    auto S2 = New<TRpSubDetail>(F.Root.get());
    S2->SetParent(F.Report);
    S2->SetMaster(S1);
    S1->SetMaster(S2);
    EXPECT_EQ(S1->Master(), F.Report);
}

TEST(RpReport, AThousandGroupedRecordsPrintToPdfOnceInOrderWithTotals) {
    ReportFixture F;
    F.Report->Page()->SetLength(2970);
    F.Data->Close();
    F.Data->FieldDefs()->Add(u"QTY"_s, ftInteger);
    F.Data->CreateDataSet();
    for (int i = 1; i <= 1000; ++i)
        F.Data->AppendRecord({u"G%1"_s.arg((i - 1) / 100 + 1, 2, 10, QChar(u'0')), u"S"_s, u"Rec%1"_s.arg(i, 4, 10, QChar(u'0')), 1});
    F.Data->First();
    F.Report->SetDataSet(F.Data);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    F.AddExpr(G, u"'Group '+GRP"_s);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    TRpBand* Foot = F.Band(rbGroupFooter, String());
    TRpExpr* Total = F.AddExpr(Foot, u"'Total '+GRP+' '+STR(SUM(QTY))"_s);
    Total->SetResetAfterPrint(true);
    G->SetFooterBand(Foot);
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_GT(P->PageList()->PageCount(), 30);

    SetPrinter(nullptr);  // the standard backend with its PDF file printer
    const int Pdf = P->Printers()->IndexOf(PdfFilePrinterName());
    ASSERT_GE(Pdf, 0);
    P->SetPrinterIndex(Pdf);
    const String File = QDir::temp().filePath(u"rpreport_%1.pdf"_s.arg(QCoreApplication::applicationPid()));
    P->PrinterObject()->SetFileName(File);
    P->Print();
    const QStringList Lines = sdelka::test::ToolText(u"pdftotext"_s, {u"-layout"_s, File, u"-"_s}, 120000).split(u'\n');
    QFile::remove(File);
    SetPrinter(nullptr);
    int Next = 1, Group = 1;
    bool TotalsOk = true;
    for (QString Line : Lines) {
        Line = Line.trimmed();
        if (Line.startsWith(u"Rec"_s)) {
            EXPECT_EQ(Line, u"Rec%1"_s.arg(Next, 4, 10, QChar(u'0')));
            ++Next;
        } else if (Line.startsWith(u"Total"_s)) {
            TotalsOk = TotalsOk && Line == u"Total G%1 100"_s.arg(Group, 2, 10, QChar(u'0')) && Next == Group * 100 + 1;
            ++Group;
        }
    }
    EXPECT_EQ(Next, 1001);
    EXPECT_EQ(Group, 11);
    EXPECT_TRUE(TotalsOk);
}


// ---- runs: where they stop, what they refuse, what a zoom changes ---------------------------------

// The page printer's progress is the share of the report's records printed, in whole percent,
// and ends at a hundred.
TEST(RpReport, ProgressFollowsTheRecordsPrintedAndEndsAtAHundred) {
    ReportFixture F;
    TRpBand* Detail = F.DetailOver(3);
    std::vector<int> Seen;
    Detail->BeforePrint = [&F, &Seen](TObject*, bool&) { Seen.push_back(F.Report->RpPrinter()->Progress()); };
    F.Run();
    ASSERT_EQ(Seen.size(), 3u);  // before the first record nothing was said yet
    EXPECT_EQ(std::vector<int>(Seen.begin() + 1, Seen.end()), (std::vector<int>{33, 66}));
    EXPECT_EQ(F.Report->RpPrinter()->Progress(), 100);
    // a count given in place of the dataset's that is short of the records stops at 100
    F.AddRecords(2);
    F.Report->ReplaceRecordCount = 2;
    Seen.clear();
    F.Run();
    EXPECT_EQ(std::vector<int>(Seen.begin() + 1, Seen.end()), (std::vector<int>{50, 100, 100, 100}));
}

// A detail count printed while the records print (on the page header of every page and beside each
// record) reads the count without moving the data loop off its record: every record prints once,
// in order, and the summary after the last still ends the run.
TEST(RpReport, ADetailCountOnThePagesLeavesTheRecordsWhereTheLoopHasThem) {
    ReportFixture F;
    F.AddRecords(8);
    F.Standard();
    auto Count = [&F](TRpCustomBand* B, const String& Prefix) {
        auto S = New<TRpSysData>(F.Root.get());
        S->SetParent(B);
        ReportFixture::Place(S);
        S->Size()->SetLeft(800);
        S->SetData(rpsDetailCount);
        S->SetText(Prefix);
    };
    Count(F.Report->Bands()->PageHeaderBand(), u"всего "_s);
    Count(F.Report->Bands()->DetailBand(), u"из "_s);
    Count(F.Report->Bands()->SummaryBand(), u"итого "_s);
    F.Report->PagesInPreview = 4;  // a loop sent back to its first record would not end
    const Pages P = F.Run();
    ASSERT_EQ(P.size(), 2u);
    EXPECT_EQ(P[0], L({u"PH", u"всего 8", u"Title", u"R1", u"из 8", u"R2", u"из 8", u"R3", u"из 8", u"R4", u"из 8",
                       u"R5", u"из 8", u"P1"}));
    EXPECT_EQ(P[1], L({u"PH", u"всего 8", u"R6", u"из 8", u"R7", u"из 8", u"R8", u"из 8", u"Summary", u"итого 8",
                       u"P2"}));
    // outside a run the count leaves the dataset on its first record
    F.Data->Last();
    EXPECT_EQ(F.Report->RecordCount(), 8);
    EXPECT_TRUE(F.Data->Bof());
}

// A record count that fails on its way to the last record (the server gone while the rest of the
// records are fetched) counts 1 and leaves the data loop on its record: every record still
// prints, once each and in order.
TEST(RpReport, ADetailCountThatFailsLeavesTheRecordsWhereTheLoopHasThem) {
    ReportFixture F;
    F.AddRecords(4);
    F.Report->SetDataSet(F.Data);
    TRpBand* Detail = F.Band(rbDetail, String());
    F.AddField(Detail, u"NAME"_s);
    auto S = New<TRpSysData>(F.Root.get());
    S->SetParent(Detail);
    ReportFixture::Place(S);
    S->Size()->SetLeft(800);
    S->SetData(rpsDetailCount);
    // the first two counts fail: the run's own, for its progress, as the loop begins on R1, and
    // the one printed beside R1
    int Failed = 0;
    F.Data->AfterScroll = [&](TDataSet* D) {
        if (Failed < 2 && D->FieldByName(u"NAME"_s)->AsString() == u"R4"_s) {
            ++Failed;
            throw Exception(u"server closed the connection"_s);
        }
    };
    const Pages P = F.Run();
    EXPECT_EQ(Failed, 2);
    ASSERT_EQ(P.size(), 1u);
    EXPECT_EQ(P[0], L({u"R1", u"1", u"R2", u"4", u"R3", u"4", u"R4", u"4"}));
    // outside a run a failed count leaves the dataset on its first record as well
    F.Data->AfterScroll = [](TDataSet* D) {
        if (D->FieldByName(u"NAME"_s)->AsString() == u"R4"_s) throw Exception(u"server closed the connection"_s);
    };
    F.Data->First();
    F.Data->Next();
    EXPECT_EQ(F.Report->RecordCount(), 1);
    F.Data->AfterScroll = nullptr;
    EXPECT_EQ(F.Data->FieldByName(u"NAME"_s)->AsString(), u"R1"_s);
}

// Cancel stops a run that is going on and does nothing to an idle report or its document; the
// next run starts uncancelled.
TEST(RpReport, CancelActsOnlyWhileARunIsGoing) {
    ReportFixture F;
    TRpBand* Detail = F.DetailOver(3);
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2", u"R3"})}));
    F.Report->Cancel();
    EXPECT_FALSE(F.Report->Cancelled());
    ASSERT_NE(F.Report->RpPrinter(), nullptr);
    EXPECT_FALSE(F.Report->RpPrinter()->Cancelled());
    EXPECT_EQ(F.Report->RpPrinter()->PageCount(), 1);

    int Seen = 0;
    Detail->BeforePrint = [&F, &Seen](TObject*, bool&) {
        if (++Seen == 2) F.Report->Cancel();
    };
    F.Report->Prepare();
    EXPECT_TRUE(F.Report->Cancelled());
    EXPECT_EQ(Seen, 2);  // no record after the cancel
    EXPECT_TRUE(F.Report->Available());

    Detail->BeforePrint = nullptr;
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2", u"R3"})}));
    EXPECT_FALSE(F.Report->Cancelled());
}

// A dataset freed before the report leaves the report and its data texts without it: the next run
// prints the empty case.
TEST(RpReport, ADataSetFreedFirstLeavesTheEmptyCase) {
    ReportFixture F;
    F.AddRecords(2);
    F.Standard();
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Title", u"R1", u"R2", u"Summary", u"P1"})}));
    F.Data->Free();
    F.Data = nullptr;
    EXPECT_EQ(F.Report->DataSet(), nullptr);
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Title", u"Summary", u"P1"})}));
}

TEST(RpReport, PagesInPreviewStopsTheDataLoopOnceThePagePasses) {
    ReportFixture F;
    F.AddRecords(250);
    F.Standard();
    F.Report->PagesInPreview = 2;
    const Pages P = F.Run();
    // page 1: title and R1..R5, page 2: R6..R11; R12 begins page 3 and the loop stops there
    ASSERT_EQ(P.size(), 3u);
    EXPECT_EQ(P[2], L({u"PH", u"R12", u"Summary", u"P3"}));
    for (const auto& Page : P)
        for (const String& T : Page) EXPECT_NE(T, u"R13"_s);
    F.Report->PagesInPreview = 0;
    EXPECT_GT(F.Run().size(), 40u);
}

TEST(RpReport, ASecondRunWhileOneIsGoingOnIsRefusedAndLeavesTheFirstAlone) {
    ReportFixture A, B;
    A.AddRecords(10);
    A.Standard();
    B.AddRecords(2);
    B.Standard();
    const Pages Alone = A.Run();
    ASSERT_EQ(Alone.size(), 2u);

    String Refusal;
    bool BAvailableDuring = false;
    A.Report->FirstBand(rbDetail)->BeforePrint = [&](TObject*, bool&) {
        if (!Refusal.isEmpty()) return;
        try {
            B.Report->Prepare();
            Refusal = u"none"_s;
        } catch (const ERpError& E) {
            Refusal = E.Message();
        }
        BAvailableDuring = B.Report->Available();
    };
    // the refused run changes nothing of the one going on: same pages, same texts
    EXPECT_EQ(A.Run(), Alone);
    EXPECT_EQ(Refusal, u"Another report is being generated"_s);
    EXPECT_TRUE(BAvailableDuring);
    // once the first run ended the second one runs
    EXPECT_EQ(B.Run().size(), 1u);
}

TEST(RpReport, ADetailGoesToTheNextPageWhenItsLinkedBandWouldNotFitWithIt) {
    ReportFixture F;
    F.DetailOver(8);
    // the detail must share its page with the summary: 100 + 300 of the 800 a page holds
    TRpBand* Sum = F.Band(rbSummary, u"Summary"_s);
    Sum->SetNativeHeight(300);
    F.Report->FirstBand(rbDetail)->SetLinkBand(Sum);
    // five details leave 300 on page 1 for a linked height of 400: R6 starts page 2
    EXPECT_EQ(F.Run(), (Pages{L({u"R1", u"R2", u"R3", u"R4", u"R5"}), L({u"R6", u"R7", u"R8", u"Summary"})}));
    // without the link all eight fill page 1
    F.Report->FirstBand(rbDetail)->SetLinkBand(nullptr);
    EXPECT_EQ(F.Run().front().size(), 8u);
}

TEST(RpReport, PrintingWithoutAPrinterOrAStartedJobIsReportedAndKeepsThePages) {
    ReportFixture F;
    F.AddRecords(3);
    F.Standard();
    F.Report->Prepare();
    TRpPrinter* Prepared = F.Report->RpPrinter();
    {
        TFakePrinterScope None(std::vector<TPrinterDevice>{});
        try {
            F.Report->Print();
            ADD_FAILURE() << "no printer, no failure";
        } catch (const ERpError& E) {
            EXPECT_EQ(E.Message(), u"No printer is installed"_s);
        }
        EXPECT_EQ(F.Report->RpPrinter(), Prepared);
        EXPECT_TRUE(F.Report->Available());
    }
    {
        TFakePrinterScope Refusing;
        Refusing.Backend.RefuseJobs = true;
        EXPECT_THROW(F.Report->Print(), Exception);
        EXPECT_EQ(F.Report->RpPrinter(), Prepared);
        EXPECT_TRUE(F.Report->Available());
        EXPECT_TRUE(Refusing.Backend.Jobs.empty() || !Refusing.Backend.Jobs.back().Ended);
    }
    {
        TFakePrinterScope Device;
        F.Report->Print();
        ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
        const auto& Job = Device.Backend.Jobs[0];
        EXPECT_TRUE(Job.Ended);
        ASSERT_EQ(Job.Sheets.size(), 1u);
        EXPECT_TRUE(MetafileTexts(Job.Sheets[0]).contains(u"R3"_s));
    }
    EXPECT_EQ(F.Report->RpPrinter(), Prepared);
    EXPECT_EQ(Prepared->PageList()->PageCount(), 1);
}


// The progress window's Cancel while the report prints straight to the printer: the job is
// given up (no sheet of the part made goes out), and the next print is whole.
TEST(RpReport, PrintingCancelledFromTheProgressWindowSendsNoSheet) {
    ReportFixture F;
    F.AddRecords(30);  // six pages
    F.Standard();
    TFakePrinterScope Device;
    int Record = 0, CancelAt = 0;
    F.Report->FirstBand(rbDetail)->BeforePrint = [&](TObject*, bool&) {
        if (++Record != CancelAt) return;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto P = dynamic_cast<TRpProgressForm*>(Screen->Forms(i)); P && P->Visible())
                P->CancelButtonClick(nullptr);
    };
    CancelAt = 8;  // on the second page
    F.Report->Print();
    ASSERT_EQ(Device.Backend.Jobs.size(), 1u);
    EXPECT_FALSE(Device.Backend.Jobs[0].Ended);
    EXPECT_TRUE(Device.Backend.Jobs[0].Aborted);
    EXPECT_LE(Record, 9);
    EXPECT_TRUE(F.Report->Available());

    Record = 0;
    CancelAt = 0;
    F.Report->Print();
    ASSERT_EQ(Device.Backend.Jobs.size(), 2u);
    EXPECT_TRUE(Device.Backend.Jobs[1].Ended);
    EXPECT_EQ(Device.Backend.Jobs[1].Sheets.size(), 6u);
}

TEST(RpReport, AnExportHandledByTheReportsOwnHandlerGeneratesNothing) {
    ReportFixture F;
    F.AddRecords(3);
    F.Standard();
    F.Report->Prepare();
    TRpPrinter* Prepared = F.Report->RpPrinter();
    bool Handle = true;
    int Asked = 0;
    F.Report->OnExport = [&](TObject* Sender, bool& Handled) {
        EXPECT_EQ(Sender, F.Report);
        ++Asked;
        Handled = Handle;
    };
    auto Filter = NewOwned<TRecordingFilter>();
    F.Report->ExportToFilter(Filter.get());
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Filter->Calls, String());
    EXPECT_EQ(F.Report->RpPrinter(), Prepared);
    Handle = false;
    F.Report->ExportToFilter(Filter.get());
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(Filter->Calls, u"Start EndPage NewPage EndPage Finish"_s);
}

// The background picture freed by an event while the report runs: the pages begun after it have
// no picture, and the run goes on.
TEST(RpReport, ABackgroundPictureFreedWhileTheReportRunsLeavesTheLaterPagesWithout) {
    ReportFixture F;
    F.AddRecords(8);
    F.Standard();
    auto Pic = New<TRpImage>(F.Root.get());
    Pic->SetParent(F.Report);
    Pic->SetName(u"Watermark"_s);
    TOwned<TBitmap> B = NewOwned<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(8, 4);
    Pic->Picture()->SetGraphic(B.get());
    F.Report->BackImageControl = u"Watermark"_s;
    TRpImage* Gone = Pic;
    F.Report->FirstBand(rbDetail)->BeforePrint = [&](TObject*, bool&) {
        if (F.Report->RecordNumber() == 2 && Gone) std::exchange(Gone, nullptr)->Free();
    };
    ASSERT_NO_THROW(F.Report->Prepare());
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_EQ(P->PageList()->PageCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        TOwned<TMetafile> Page(P->GetPage(i));
        int Pictures = 0;
        EnumEnhMetaFile(Page->Data(), [&](const TEnhMetaRecord& R) {
            Pictures += R.Type == EMR_STRETCHDIBITS || R.Type == EMR_BITBLT;
            return true;
        });
        EXPECT_EQ(Pictures, i == 1 ? 1 : 0) << i;
    }
}

TEST(RpReport, TheBackgroundColourAndPictureComeFirstOnEveryPageAndGoToTheFilter) {
    ReportFixture F;
    F.AddRecords(8);
    F.Standard();
    auto Pic = New<TRpImage>(F.Root.get());
    Pic->SetParent(F.Report);
    Pic->SetName(u"Watermark"_s);
    Pic->Size()->SetUnits(Native);
    Pic->Size()->SetLeft(500);
    Pic->Size()->SetTop(300);
    Pic->Size()->SetWidth(400);
    Pic->Size()->SetHeight(200);
    TOwned<TBitmap> B = NewOwned<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(8, 4);
    B->Canvas()->Brush()->SetColor(clRed);
    B->Canvas()->FillRect(TRect(0, 0, 8, 4));
    Pic->Picture()->SetGraphic(B.get());
    F.Report->BackImageControl = u"Watermark"_s;
    F.Report->BackgroundColor = TColor(0xE0FFFF);

    // On the pages the picture is drawn before any text, once a page.
    F.Report->Prepare();
    TRpPrinter* P = F.Report->RpPrinter();
    ASSERT_EQ(P->PageList()->PageCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        TOwned<TMetafile> Page(P->GetPage(i));
        int Pictures = 0, TextsBefore = 0, Texts = 0;
        EnumEnhMetaFile(Page->Data(), [&](const TEnhMetaRecord& R) {
            if (R.Type == EMR_STRETCHDIBITS || R.Type == EMR_BITBLT) {
                ++Pictures;
                TextsBefore = Texts;
            }
            if (R.Type == EMR_EXTTEXTOUTW) ++Texts;
            return true;
        });
        EXPECT_EQ(Pictures, 1) << i;
        EXPECT_EQ(TextsBefore, 0) << i;
        EXPECT_GT(Texts, 0) << i;
    }

    // An export gets the page's colour as a shape of the whole page, then the picture, on every page.
    auto Filter = NewOwned<TRecordingFilter>();
    F.Report->ExportToFilter(Filter.get());
    const String Sheet = u"TRpShape@0,0:%1x%2 "_s.arg(int(Round(2100 * P->XFactor()))).arg(int(Round(1000 * P->YFactor())));
    const String Back = Sheet + u"TRpImage@%1,%2:"_s.arg(P->XPos(500)).arg(P->YPos(300));
    EXPECT_EQ(Filter->Graphics.count(Back), 2) << Filter->Graphics.toStdString();
    EXPECT_TRUE(Filter->Graphics.startsWith(Sheet)) << Filter->Graphics.toStdString();
    EXPECT_EQ(Filter->Graphics.count(u"TRpImage"_s), 2) << Filter->Graphics.toStdString();
}


TEST(RpReport, APreviewThatFailsTellsTheUserAndLeavesTheReportUsable) {
    ReportFixture F;
    F.AddRecords(3);
    F.Standard();
    bool Fail = true;
    F.Report->FirstBand(rbDetail)->BeforePrint = [&Fail](TObject*, bool&) {
        if (Fail) throw Exception(u"Поле не найдено"_s);
    };
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    F.Report->Preview();
    ASSERT_GT(Responder.CallCount(), 0);
    EXPECT_EQ(Responder.LastCall().Text, u"Поле не найдено"_s);
    EXPECT_EQ(F.Report->RpPrinter(), nullptr);
    EXPECT_TRUE(F.Report->Available());
    Fail = false;
    EXPECT_EQ(F.Run().size(), 1u);
}

TEST(RpReport, ThePreviewControllerIsReferredToNotOwned) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto C = New<TRpPreviewController>(Root.get());
    auto R = New<TRpReport>(Root.get());
    R->SetPreviewController(C);
    EXPECT_EQ(R->PreviewController(), C);
    R->Free();  // the controller stays, and forgets the report
    ASSERT_EQ(Root->ComponentCount(), 1);
    EXPECT_EQ(Root->Components(0), C);
    C->ShowThumbs = false;
    R = New<TRpReport>(Root.get());
    R->SetPreviewController(C);
    C->Free();  // the report lets go of a controller that goes away
    EXPECT_EQ(R->PreviewController(), nullptr);
}


// A preview controller on a form keeps its options in the form's stream, each height included,
// and the report that names it finds it again.
TEST(RpReport, APreviewControllerKeepsItsOptionsInTheFormStream) {
    TStringStream Text(QStringLiteral("object Root: TComponent\n"
                                      "  object Prev: TRpPreviewController\n"
                                      "    ShowMinimise = False\n"
                                      "    ShowFindButton = False\n"
                                      "    prevInitWidth = 1024\n"
                                      "    prevInitHeight = 600\n"
                                      "    PrevDefaultSaveType = stPDF\n"
                                      "    PrevInitState = wsMaximized\n"
                                      "    PrevInitZoom = rpZoom100\n"
                                      "  end\n"
                                      "  object Report1: TRpReport\n"
                                      "    PreviewController = Prev\n"
                                      "  end\n"
                                      "end\n"));
    TMemoryStream Bin;
    ObjectTextToBinary(&Text, &Bin);
    Bin.SetPosition(0);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TReader Reader(&Bin);
    Reader.ReadRootComponent(Root.get());
    ASSERT_EQ(Root->ComponentCount(), 2);
    auto* C = dynamic_cast<TRpPreviewController*>(Root->Components(0));
    auto* R = dynamic_cast<TRpReport*>(Root->Components(1));
    ASSERT_TRUE(C && R);
    EXPECT_EQ(R->PreviewController(), C);
    EXPECT_FALSE(C->ShowMinimise);
    EXPECT_FALSE(C->ShowFindButton);
    EXPECT_TRUE(C->ShowMaximise && C->ShowPrintButton && C->ShowThumbs);
    EXPECT_EQ(C->prevInitWidth, 1024);
    EXPECT_EQ(C->prevInitHeight, 600);
    EXPECT_EQ(C->PrevDefaultSaveType, stPDF);
    EXPECT_EQ(C->PrevInitState, wsMaximized);
    EXPECT_EQ(C->PrevInitZoom, rpZoom100);

    // written again: what differs from a new controller, and a height of 600 as well as 640 comes back
    for (int Height : {600, 640}) {
        C->prevInitHeight = Height;
        const String Written = ComponentToText(C);
        EXPECT_EQ(Written.contains(u"prevInitHeight"_s), Height != 640) << Written.toStdString();
        EXPECT_FALSE(Written.contains(u"ShowMaximise"_s)) << Written.toStdString();
        TOwned<TComponent> Other = NewOwned<TComponent>(nullptr);
        auto* Read = New<TRpPreviewController>(Other.get());
        TextToComponent(Written, Read);
        EXPECT_EQ(Read->prevInitHeight, Height);
        EXPECT_EQ(Read->prevInitWidth, 1024);
        EXPECT_FALSE(Read->ShowMinimise);
        EXPECT_EQ(Read->PrevInitZoom, rpZoom100);
    }
}

TEST(RpReport, AnExportShowsAProgressWindowThatCancelsTheRun) {
    ReportFixture F;
    F.AddRecords(30);  // six pages
    F.Standard();
    auto Windows = [] {
        std::vector<TRpProgressForm*> R;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto P = dynamic_cast<TRpProgressForm*>(Screen->Forms(i))) R.push_back(P);
        return R;
    };
    std::vector<String> Seen;
    int Record = 0, CancelAt = 0;
    F.Report->FirstBand(rbDetail)->BeforePrint = [&](TObject*, bool&) {
        ++Record;
        for (TRpProgressForm* P : Windows()) {
            if (!P->Visible() || P->FRpPrinter != F.Report->RpPrinter()) continue;
            if (Record == 1) Seen.push_back(P->Caption());
            if (Record == CancelAt) P->CancelButtonClick(nullptr);
        }
    };
    auto Run = [&] {
        Record = 0;
        Seen.clear();
        auto Filter = NewOwned<TRecordingFilter>();
        F.Report->ExportToFilter(Filter.get());
        EXPECT_TRUE(Windows().empty());
        EXPECT_TRUE(F.Report->Available());
        return Filter->Calls.count(u"NewPage"_s);
    };
    EXPECT_EQ(Run(), 6);
    EXPECT_EQ(Seen, std::vector<String>{u"Export Progress"_s});

    // the window's cancel button stops the run on the second page
    CancelAt = 8;
    EXPECT_LT(Run(), 6);
    EXPECT_LE(Record, 9);

    CancelAt = 0;
    F.Report->SetShowProgress(false);
    EXPECT_EQ(Run(), 6);
    EXPECT_TRUE(Seen.empty());
}

} // namespace

TEST(RpReport, AControllerReadFromAComponentStreamBelongsToItsOwner) {
    RegisterClassesOf<TComponent, TRpController>();
    TStringStream ts(QStringLiteral("object Root: TComponent\n  object Ctl: TRpController\n  end\nend\n"));
    TMemoryStream bin;
    ObjectTextToBinary(&ts, &bin);
    bin.SetPosition(0);
    TOwned<TComponent> root = NewOwned<TComponent>(nullptr);
    TReader r(&bin);
    r.ReadRootComponent(root.get());
    ASSERT_EQ(root->ComponentCount(), 1);
    auto* c = dynamic_cast<TRpController*>(root->Components(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Owner(), root.get());
    EXPECT_EQ(c->OrgOwner(), root.get());
    // a report's and a band's own controllers stay out of their components
    TOwned<TRpReport> report = NewOwned<TRpReport>(nullptr);
    EXPECT_EQ(report->ComponentCount(), 0);
    EXPECT_EQ(report->Controller()->OrgOwner(), report.get());
}

// The report's own settings travel through a component stream; a stream written before they were
// streamed still reads, with their defaults.
TEST(RpReport, DesignSettingsSurviveAComponentStream) {
    TOwned<TRpReport> R = NewOwned<TRpReport>(nullptr);
    R->Description()->Add(u"Выработка за месяц"_s);
    R->Description()->Add(u"по участкам"_s);
    R->SetHideBands(true);
    R->State = rpEdit;
    R->SnapToGrid = false;
    R->Frame()->SetDrawTop(true);
    R->Frame()->SetDrawRight(true);
    R->Frame()->SetWidth(3);
    R->Frame()->SetColor(clRed);
    R->Frame()->SetStyle(psDash);
    TMemoryStream M;
    WriteComponentToStream(&M, R.get());
    M.SetPosition(0);
    TOwned<TRpReport> Read = NewOwned<TRpReport>(nullptr);
    ReadComponentFromStream(&M, Read.get());
    EXPECT_EQ(Read->Description()->Text(), R->Description()->Text());
    EXPECT_TRUE(Read->HideBands());
    EXPECT_EQ(Read->State, rpEdit);
    EXPECT_FALSE(Read->SnapToGrid);
    const TRpFrame* F = Read->Frame();
    EXPECT_EQ(std::vector<bool>({F->DrawTop(), F->DrawBottom(), F->DrawLeft(), F->DrawRight()}),
              std::vector<bool>({true, false, false, true}));
    EXPECT_EQ(F->Width(), 3);
    EXPECT_EQ(F->Color(), clRed);
    EXPECT_EQ(F->Style(), psDash);

    // an older stream names none of them
    RegisterClassesOf<TRpReport>();
    TOwned<TRpReport> Old = NewOwned<TRpReport>(nullptr);
    TextToComponent(u"object Report1: TRpReport\n  ReportTitle = 'Old'\nend\n"_s, Old.get());
    EXPECT_EQ(Old->ReportTitle(), u"Old"_s);
    EXPECT_TRUE(Old->Description()->Count() == 0);
    EXPECT_FALSE(Old->HideBands());
    EXPECT_EQ(Old->State, rpAvailable);
    EXPECT_TRUE(Old->SnapToGrid);
    EXPECT_FALSE(Old->Frame()->AnyFrame());
}

// The printer wishes and ShowingPreview go with the layout: copies, bin, duplex and the page range
// come back from a component stream, and the defaults are not written.
TEST(RpReport, PrinterSettingsAndShowingPreviewSurviveAComponentStream) {
    TOwned<TRpReport> R = NewOwned<TRpReport>(nullptr);
    TMemoryStream Plain;
    WriteComponentToStream(&Plain, R.get());
    TRpPrinterSettings* S = R->ReportPrinterSettings();
    S->SetCopies(3);
    S->SetOutputBin(Manual);
    S->SetDuplex(true);
    S->SetFirstPage(2);
    S->SetLastPage(5);
    S->SetCollate(1);
    S->SetPrintMetafile(true);
    R->ShowingPreview = true;
    TMemoryStream M;
    WriteComponentToStream(&M, R.get());
    EXPECT_GT(M.Size(), Plain.Size());
    M.SetPosition(0);
    TOwned<TRpReport> Read = NewOwned<TRpReport>(nullptr);
    ReadComponentFromStream(&M, Read.get());
    const TRpPrinterSettings* B = Read->ReportPrinterSettings();
    EXPECT_EQ(B->Copies(), 3);
    EXPECT_EQ(B->OutputBin(), Manual);
    EXPECT_TRUE(B->Duplex());
    EXPECT_EQ(B->FirstPage(), 2);
    EXPECT_EQ(B->LastPage(), 5);
    EXPECT_EQ(B->Collate(), 1);
    EXPECT_TRUE(B->PrintMetafile());
    EXPECT_TRUE(Read->ShowingPreview);
}

// A program's OnPreview replaces the standard preview window: it is called with the page printer
// that holds the pages, and no window opens.
TEST(RpReport, OnPreviewReplacesTheStandardPreview) {
    ReportFixture F;
    F.AddRecords(30);
    F.Standard();
    int Calls = 0;
    int Pages = 0;
    F.Report->OnPreview = [&](TObject* Sender) {
        ++Calls;
        auto* P = dynamic_cast<TRpPrinter*>(Sender);
        ASSERT_NE(P, nullptr);
        EXPECT_EQ(P, F.Report->RpPrinter());
        Pages = P->PageCount();
    };
    F.Report->PreviewModal();
    EXPECT_EQ(Calls, 1);
    EXPECT_GE(Pages, 1);
}

// A report on a Custom page given a new size (the designer's or a program's) takes it as the page's
// width and length; on a paper of the table the page keeps its paper.
TEST(RpReport, ANewSizeOfAReportOnACustomPageIsThePageSize) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnCustomPage(Root.get());
    TRpPage* Pg = R->Page();
    R->SetBounds(0, 0, 400, 300);
    EXPECT_NEAR(double(Pg->NativeValue(3)), 400 * 254.0 / Pg->Resolution(), 0.01);
    EXPECT_NEAR(double(Pg->NativeValue(1)), 300 * 254.0 / Pg->Resolution(), 0.01);
    // the page applying itself keeps its own size
    Pg->SetUnits(Native);
    Pg->SetWidth(2100);
    EXPECT_EQ(Pg->NativeValue(3), 2100);
    Pg->SetPaperSize(A5);
    R->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(Pg->NativeValue(3), 1480);
}

// Bands of every kind, made in code with and without a height of their own, keep their heights (in
// native units and on the screen) through a component stream.
TEST(RpReport, BandHeightsSurviveAComponentStream) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpGroup::StaticClass(),
                     TRpChildBand::StaticClass(), TRpSubDetail::StaticClass()});
    TOwned<TRpReport> Report = NewOwned<TRpReport>(nullptr);
    TRpReport* R = Report.get();
    R->SetName(u"Report"_s);
    std::vector<TRpCustomBand*> Bands;
    for (TRpBandType T : {rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbColumnHeader, rbOverlay}) {
        Bands.push_back(R->CreateBand(T));
        Bands.push_back(R->CreateBand(T));
    }
    auto Add = [&](TRpCustomBand* B, const String& Name) {
        B->SetParent(R);
        B->SetName(Name);
        Bands.push_back(B);
    };
    Add(New<TRpGroup>(R), u"Group1"_s);
    Add(New<TRpGroup>(R), u"Group2"_s);
    Add(New<TRpSubDetail>(R), u"Sub1"_s);
    Add(New<TRpSubDetail>(R), u"Sub2"_s);
    Bands[0]->SetHasChild(true);
    Add(Bands[0]->ChildBand(), u"Child1"_s);
    Bands[2]->SetHasChild(true);
    Add(Bands[2]->ChildBand(), u"Child2"_s);
    // every second band gets a height of its own, in native units or in the report's units
    for (size_t i = 1; i < Bands.size(); i += 2) {
        if (i % 4 == 1)
            Bands[i]->SetNativeHeight(137 + Extended(i));
        else
            Bands[i]->Size()->SetHeight(9.5);
    }
    std::vector<std::pair<double, int>> Before;
    for (TRpCustomBand* B : Bands) Before.emplace_back(double(B->NativeHeight()), B->Height());

    TMemoryStream M;
    WriteComponentToStream(&M, R);
    M.SetPosition(0);
    TOwned<TRpReport> Read = NewOwned<TRpReport>(nullptr);
    ReadComponentFromStream(&M, Read.get());
    for (size_t i = 0; i < Bands.size(); ++i) {
        SCOPED_TRACE(Bands[i]->Name().toStdString());
        auto* B = dynamic_cast<TRpCustomBand*>(Read->FindComponent(Bands[i]->Name()));
        ASSERT_NE(B, nullptr);
        EXPECT_NEAR(double(B->NativeHeight()), Before[i].first, 1e-6);
        EXPECT_EQ(B->Height(), Before[i].second);
    }
}

// The bands and printables of a form's report belong to the form, which frees its components in
// any order: freed first, the report is let go of, and what sat on it can still be resized, shown
// in units that read the report's font, moved to another report and freed.
// Printables placed at the top or left edge of their band come back there from a component
// stream (read back, a new control's first bounds are not taken for the layout's).
TEST(RpReport, PrintablesAtTheBandsEdgeKeepTheirPlaceThroughAComponentStream) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpLabel::StaticClass(),
                     TRpExpr::StaticClass(), TRpShape::StaticClass(), TRpImage::StaticClass()});
    struct Case {
        const char* Name;
        std::function<TRpPrintable*(TComponent*)> Make;
        int Left, Top;
    };
    const Case Cases[] = {
        {"label at the corner", [](TComponent* O) { return New<TRpLabel>(O); }, 0, 0},
        {"label at the top", [](TComponent* O) { return New<TRpLabel>(O); }, 300, 0},
        {"expression at the left", [](TComponent* O) { return New<TRpExpr>(O); }, 0, 40},
        {"shape at the corner", [](TComponent* O) { return New<TRpShape>(O); }, 0, 0},
        {"image at the top", [](TComponent* O) { return New<TRpImage>(O); }, 500, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TOwned<TRpReport> R = NewOwned<TRpReport>(nullptr);
        R->SetName(u"Layout"_s);
        TRpBand* B = R->CreateBand(rbDetail);
        R->RemoveComponent(B);
        R->InsertComponent(B);
        B->SetName(u"Detail"_s);
        TRpPrintable* P = C.Make(R.get());
        P->SetName(u"Item"_s);
        P->SetParent(B);
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(C.Left);
        P->Size()->SetTop(C.Top);
        P->Size()->SetWidth(600);
        P->Size()->SetHeight(80);
        TMemoryStream M;
        WriteComponentToStream(&M, R.get());
        M.SetPosition(0);
        TOwned<TRpReport> Read = NewOwned<TRpReport>(nullptr);
        ReadComponentFromStream(&M, Read.get());
        auto* Q = dynamic_cast<TRpPrintable*>(Read->FindComponent(u"Item"_s));
        ASSERT_NE(Q, nullptr);
        Q->Size()->SetUnits(Native);
        EXPECT_NEAR(double(Q->Size()->Left()), C.Left, 1e-6);
        EXPECT_NEAR(double(Q->Size()->Top()), C.Top, 1e-6);
        EXPECT_NEAR(double(Q->Size()->Width()), 600, 1e-6);
        EXPECT_NEAR(double(Q->Size()->Height()), 80, 1e-6);
        EXPECT_EQ(Q->Left(), P->Left());
        EXPECT_EQ(Q->Top(), P->Top());
    }
}

TEST(RpReport, ABandsAndPrintablesOutliveTheirReport) {
    ReportFixture F;
    TRpBand* B = F.Band(rbDetail, String());
    TRpLabel* OnBand = F.AddLabel(B, u"X"_s);
    auto OnReport = New<TRpLabel>(F.Root.get());
    OnReport->SetParent(F.Report);
    TRpBand* Moved = F.Band(rbSummary, String());
    TRpLabel* OnMoved = F.AddLabel(Moved, u"Y"_s);
    Moved->SetParent(nullptr);  // taken off the report before it goes
    F.Report->Free();
    F.Report = nullptr;
    for (TRpLabel* Lb : {OnBand, OnReport, OnMoved}) {
        EXPECT_EQ(Lb->ParentReport(), nullptr);
        Lb->SetBounds(5, 6, 50, 20);
        EXPECT_EQ(Lb->Left(), 5);
        Lb->Size()->SetUnits(Characters);
        EXPECT_GT(double(Lb->Size()->Width()), 0);
    }
    for (TRpBand* Bd : {B, Moved}) {
        EXPECT_EQ(Bd->ParentReport(), nullptr);
        Bd->SetNativeHeight(250);
        EXPECT_NEAR(double(Bd->NativeHeight()), 250, 1e-9);
        Bd->SetUnits(Characters);
        EXPECT_GT(double(Bd->Size()->Height()), 0);
    }
    // on another report they print there
    F.Report = NewReportOnCustomPage(F.Root.get());
    B->SetUnits(Native);
    B->SetParent(F.Report);
    B->SetNativeHeight(100);
    OnBand->Size()->SetUnits(Native);
    EXPECT_EQ(OnBand->ParentReport(), static_cast<IRpReport*>(F.Report));
    EXPECT_EQ(F.Run(), (Pages{L({u"X"})}));
    OnReport->Free();
    Moved->Free();
}

// Only the band that is a data loop's detail in this run counts records for the totals: the band
// that was the detail in an earlier run and prints as a page footer now adds nothing.
TEST(RpReport, ABandThatWasTheDetailBeforeCountsNoRecords) {
    ReportFixture F;
    F.AddRecords(10);
    F.Standard();
    F.AddExpr(F.Report->Bands()->SummaryBand(), u"'N'+STR(SUM(1))"_s)->Size()->SetLeft(800);
    EXPECT_EQ(F.Run().back(), L({u"PH", u"R6", u"R7", u"R8", u"R9", u"R10", u"Summary", u"N10", u"P2"}));
    F.Report->Bands()->DetailBand()->SetBandType(rbPageFooter);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    const Pages P = F.Run();
    ASSERT_EQ(P.size(), 3u);
    EXPECT_EQ(P[2], L({u"PH", u"R10", u"Summary", u"N10", u"R10", u"P3"}));
}

// The design surface's zoom, and the band's layout of its printables that comes with it, leave the
// printables at the native places and sizes the layout gave them (a fixed text, a fitted text and
// a shape, none of them on the screen's pixel grid): the pages print as before.
TEST(RpReport, ZoomingTheSurfaceLeavesThePrintablesWhereTheLayoutPutThem) {
    ReportFixture F;
    F.AddRecords(3);
    F.Standard();
    TRpCustomBand* D = F.Report->Bands()->DetailBand();
    TRpLabel* Fitted = F.AddLabel(D, u"центр"_s);
    Fitted->Size()->SetLeft(1400);
    Fitted->SetAlignment(taCenter);
    TRpLabel* Fixed = F.AddLabel(F.Report->Bands()->SummaryBand(), u"один два три четыре пять"_s);
    Fixed->SetAutoSize(false);
    Fixed->SetAutoStretch(true);
    auto Shape = New<TRpShape>(F.Root.get());
    Shape->SetParent(D);
    std::vector<TRpPrintable*> All{Fitted, Fixed, Shape};
    for (TRpPrintable* P : {static_cast<TRpPrintable*>(Fixed), static_cast<TRpPrintable*>(Shape)}) {
        ReportFixture::Place(P);
        P->Size()->SetLeft(700.5);
        P->Size()->SetWidth(301.3);
    }
    auto Places = [&All] {
        std::vector<double> R;
        for (TRpPrintable* P : All) {
            TRpPrintableSize* S = P->Size();
            for (Extended V : {S->NativeLeft(), S->NativeTop(), S->NativeWidth(), S->NativeHeight()}) R.push_back(double(V));
        }
        return R;
    };
    const Pages Before = F.Run();
    const std::vector<double> Placed = Places();
    for (int Zoom : {33, 200, 37, 150, 300, 100}) {
        F.Report->SetZoom(Zoom);
        EXPECT_EQ(Places(), Placed) << "at zoom " << Zoom;
    }
    EXPECT_EQ(F.Run(), Before);
    // bounds given again as they are shown change nothing
    Fixed->SetBounds(Fixed->Left(), Fixed->Top(), Fixed->Width(), Fixed->Height());
    EXPECT_EQ(Places(), Placed);
    // a control moved by a pixel takes it, and keeps its other values
    Fixed->SetBounds(Fixed->Left() + 1, Fixed->Top(), Fixed->Width(), Fixed->Height());
    const std::vector<double> Moved = Places();
    EXPECT_NE(Moved[4], Placed[4]);
    EXPECT_EQ(std::vector<double>(Moved.begin() + 5, Moved.end()), std::vector<double>(Placed.begin() + 5, Placed.end()));
}

// The data loop lets the window system in, where the form's code may close or free the report's
// dataset (a refresh, a window closed). The run ends there with that error, said to the caller,
// instead of reading fields the dataset no longer has or printing what the records left behind;
// the report runs again once it has data.
TEST(RpReport, ADataSetClosedOrFreedWhileTheReportRunsEndsTheRunWithThatError) {
    for (const bool Free : {false, true}) {
        SCOPED_TRACE(Free ? "freed" : "closed");
        ReportFixture F;
        F.AddRecords(3000);
        F.Standard();
        F.Data->SetName(u"Smena"_s);
        bool Delivered = false;
        F.Report->FirstBand(rbDetail)->BeforePrint = [&](TObject*, bool&) {
            if (F.Report->RecordNumber() != 10) return;
            QTimer::singleShot(0, [&] {
                Delivered = true;
                if (Free) {
                    F.Data->Free();
                    F.Data = nullptr;
                } else {
                    F.Data->Close();
                }
            });
            // The loop lets the window system in a few dozen times a second: a run of these
            // records may end before its next pass, which this wait brings within the run.
            QThread::msleep(60);
        };
        String Said;
        try {
            F.Report->Prepare();
        } catch (const ERpError& E) {
            Said = E.Message();
        }
        EXPECT_TRUE(Delivered);
        EXPECT_EQ(Said, u"The data set \"Smena\" was closed while the report was being generated"_s);
        EXPECT_TRUE(F.Report->Available());
        F.Report->FirstBand(rbDetail)->BeforePrint = nullptr;
        if (!Free) {
            F.Data->Open();
            EXPECT_EQ(F.Run().back(), L({u"PH", u"R3000", u"Summary", u"P501"}));
        } else {
            EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Title", u"Summary", u"P1"})}));
        }
    }
}

// A dataset set in place of a loop's own while the loop runs (by a band's event; another one or
// none) is the next loop's: the loop goes on over the records it began with, the report's to its
// last record, a sub-detail's to the last line of that master record.
TEST(RpReport, ADataSetSetInPlaceOfARunningLoopsOneIsTheNextLoops) {
    enum TWhich { ReportsData, SubDetailsData };
    struct TCase {
        TWhich Which;
        bool ToNone;
        std::vector<String> Expected;
    };
    // the lines' text reads the lines' dataset: from the third master record on, the sub-detail
    // prints once for the one record of the other dataset (or as empty when it has none) and the
    // text shows the last line
    const auto Whole = L({u"R1", u"L1", u"L2", u"R2", u"L1", u"L2", u"R3", u"L1", u"L2", u"R4", u"L1", u"L2"});
    const auto Then = L({u"R1", u"L1", u"L2", u"R2", u"L1", u"L2", u"R3", u"L2", u"R4", u"L2"});
    const TCase Cases[] = {{ReportsData, false, Whole}, {ReportsData, true, Whole},
                           {SubDetailsData, false, Then}, {SubDetailsData, true, Then}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Which) * 2 + C.ToNone);
        ReportFixture F;
        F.DetailOver(4);
        auto Lines = New<TTestTableDataSet>(F.Root.get());
        Lines->FieldDefs()->Add(u"LINE"_s, ftString, 10);
        Lines->CreateDataSet();
        Lines->AppendRecord({u"L1"_s});
        Lines->AppendRecord({u"L2"_s});
        auto Other = New<TTestTableDataSet>(F.Root.get());
        Other->FieldDefs()->Add(u"LINE"_s, ftString, 10);
        Other->CreateDataSet();
        Other->AppendRecord({u"O1"_s});
        auto Sub = New<TRpSubDetail>(F.Root.get());
        Sub->SetParent(F.Report);
        Sub->SetNativeHeight(100);
        Sub->SetDataSet(Lines);
        auto T = New<TRpDBText>(F.Root.get());
        T->SetParent(Sub);
        ReportFixture::Place(T);
        T->SetDataSet(Lines);
        T->SetDataField(u"LINE"_s);
        int Prints = 0;
        // the second master record's first line
        Sub->BeforePrint = [&](TObject*, bool&) {
            if (++Prints != 3) return;
            TDataSet* To = C.ToNone ? nullptr : Other;
            if (C.Which == ReportsData)
                F.Report->SetDataSet(To);
            else
                Sub->SetDataSet(To);
        };
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, C.Expected);
    }
}

// A group made (or given this report as its master) by an event while the run goes on takes part
// from the next record: it opens there and at each change of its value after.
TEST(RpReport, AGroupJoiningARunningLoopOpensFromTheNextRecord) {
    ReportFixture F;
    TRpBand* D = F.DetailOver(4);
    D->BeforePrint = [&](TObject*, bool&) {
        if (F.Report->RecordNumber() != 2) return;
        auto G = New<TRpGroup>(F.Root.get());
        G->SetParent(F.Report);
        G->SetNativeHeight(100);
        G->SetExpression(u"NAME"_s);
        F.AddLabel(G, u"GH"_s);
    };
    std::vector<String> Texts;
    EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
    EXPECT_EQ(Texts, L({u"R1", u"R2", u"GH", u"R3", u"GH", u"R4"}));
}

// An aggregating expression is told of each record by its loop; one freed meanwhile by another
// band's event (a summary's count freed by the detail) is no longer told, and the run goes on.
TEST(RpReport, AnAggregatingExpressionFreedByAnotherBandsEventIsPassedOver) {
    for (const bool WithMaster : {false, true}) {
        SCOPED_TRACE(WithMaster);
        ReportFixture F;
        TRpBand* D = F.DetailOver(4);
        TRpBand* S = F.Band(rbSummary, String());
        TRpExpr* Gone = F.AddExpr(S, u"COUNT"_s);
        if (WithMaster) Gone->SetMaster(F.Report);
        TRpExpr* Stays = F.AddExpr(S, u"'N'+STR(COUNT)"_s);
        Stays->Size()->SetLeft(700);
        D->BeforePrint = [&](TObject*, bool&) {
            if (F.Report->RecordNumber() == 2 && Gone) std::exchange(Gone, nullptr)->Free();
        };
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, L({u"R1", u"R2", u"R3", u"R4", u"N4"}));
    }
}

// A dataset of the form freed by an event while the report runs leaves the run's list of
// datasets: an expression prepared later in the run (a group made meanwhile, a new entry of the
// report's environment) looks its names up in the datasets still there.
TEST(RpReport, AnExpressionPreparedAfterADataSetWasFreedLooksInTheOnesLeft) {
    for (const bool Group : {false, true}) {
        SCOPED_TRACE(Group ? "group" : "environment");
        ReportFixture F;
        auto Other = New<TTestTableDataSet>(F.Root.get());
        Other->FieldDefs()->Add(u"LINE"_s, ftString, 10);
        Other->CreateDataSet();
        // looked in before the report's own dataset (moved before anything refers to it: the
        // move tells its owner's components that it went)
        F.Root->RemoveComponent(F.Data);
        F.Root->InsertComponent(F.Data);
        TRpBand* D = F.DetailOver(4);
        String Entry;
        D->BeforePrint = [&](TObject*, bool&) {
            if (F.Report->RecordNumber() != 2) return;
            std::exchange(Other, nullptr)->Free();
            if (Group) {
                auto G = New<TRpGroup>(F.Root.get());
                G->SetParent(F.Report);
                G->SetNativeHeight(100);
                G->SetExpression(u"NAME"_s);
                F.AddLabel(G, u"GH"_s);
            } else {
                F.Report->Functions()->AddFunction(u"Y"_s, u"NAME"_s);
                TRpEvResult R;
                F.Report->Functions()->Value(u"Y"_s, R);
                Entry = R.StringVal;
            }
        };
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        if (Group)
            EXPECT_EQ(Texts, L({u"R1", u"R2", u"GH", u"R3", u"GH", u"R4"}));
        else
            EXPECT_EQ(Entry, u"R2"_s);
    }
}

// A report freed inside its own run, by one of its events or with its form while the run lets the
// window system in, ends the run there: the operation that began it returns, and nothing of the
// report, its bands or its form is touched again (the sanitizer sees to that); the filter of an
// export is left unwritten, a band freed alone ends the run with an error naming it.
// A printable freed by its own event (a text's OnPrint, a grid's cell event) prints nothing more
// and is not touched again; the band goes on with the printables after it, and the run with the
// records after.
TEST(RpReport, APrintableFreedByItsOwnEventIsPassedOver) {
    enum TWhich { FieldText, Expression, Grid };
    for (const TWhich Which : {FieldText, Expression, Grid}) {
        SCOPED_TRACE(int(Which));
        ReportFixture F;
        TRpBand* D = F.DetailOver(4);
        F.AddExpr(D, u"'X'+NAME"_s);
        F.AddLabel(D, u"Tail"_s);
        auto* G = New<TRpPGrid>(F.Root.get());
        G->SetParent(D);
        ReportFixture::Place(G);
        G->SetColumns(1);
        G->SetRows(1);
        G->Cells(0, 0)->Caption = u"G"_s;
        TRpPrintable* Gone = nullptr;
        auto FreeAtThird = [&] {
            if (F.Report->RecordNumber() == 3 && Gone) std::exchange(Gone, nullptr)->Free();
        };
        if (Which == Grid) {
            Gone = G;
            G->OnPaintCell = [&](TObject*, int, int, TRect&, TCanvas*) { FreeAtThird(); };
        } else {
            auto* T = static_cast<TRpCustomLabel*>(D->Controls(Which == Expression ? 1 : 0));
            Gone = T;
            T->OnPrint = [&](TObject*, String&) { FreeAtThird(); };
        }
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        std::vector<String> Expected;
        for (int i = 1; i <= 4; ++i) {
            const String N = u"R%1"_s.arg(i);
            if (i < 3 || Which != FieldText) Expected.push_back(N);
            if (i < 3 || Which != Expression) Expected.push_back(u"X"_s + N);
            Expected.push_back(u"Tail"_s);
            if (i < 3 || Which != Grid) Expected.push_back(u"G"_s);
        }
        EXPECT_EQ(Texts, Expected);
        EXPECT_EQ(Gone, nullptr);
    }
}

// The same for a text placed on the report itself, which prints on every page as the page ends:
// freed by its own event, it is left off the pages from then on, and the report's other texts
// and the run go on.
TEST(RpReport, APageItemFreedByItsOwnEventIsPassedOver) {
    ReportFixture F;
    F.DetailOver(10);
    auto* Gone = New<TRpLabel>(F.Root.get());
    Gone->SetParent(F.Report);
    ReportFixture::Place(Gone);
    Gone->SetCaption(u"Gone"_s);
    auto* Stays = New<TRpLabel>(F.Root.get());
    Stays->SetParent(F.Report);
    ReportFixture::Place(Stays);
    Stays->SetCaption(u"Stays"_s);
    const TWeakRef<TRpLabel> Held(Gone);
    int Prints = 0;
    Gone->OnPrint = [&](TObject*, String&) {
        if (++Prints == 2) Held->Free();
    };
    Pages P;
    EXPECT_NO_THROW(P = F.Run());
    EXPECT_EQ(P, (Pages{L({u"R1", u"R2", u"R3", u"R4", u"R5", u"R6", u"R7", u"R8", u"Gone", u"Stays"}),
                        L({u"R9", u"R10", u"Stays"})}));
    EXPECT_FALSE(Held);
}

TEST(RpReport, AReportFreedInsideItsOwnRunEndsTheRunThere) {
    enum TWhere { DetailBefore, DetailAfter, TextPrint, StartPage, EndPage, NeedData, Message };
    enum TRunBy { ByPrepare, ByPreview, ByPrint, ByExport, ByWebForm };
    struct Case {
        const char* Name;
        TWhere Where;
        bool WholeForm;
        TRunBy By;
    };
    const Case Cases[] = {
        {"detail's BeforePrint, prepare", DetailBefore, false, ByPrepare},
        {"detail's AfterPrint, prepare", DetailAfter, false, ByPrepare},
        {"a text's OnPrint, prepare", TextPrint, true, ByPrepare},
        {"second page's start, prepare", StartPage, false, ByPrepare},
        {"first page's end, prepare", EndPage, false, ByPrepare},
        {"OnNeedData, prepare", NeedData, false, ByPrepare},
        {"form closed by a message, prepare", Message, true, ByPrepare},
        {"form freed in BeforePrint, preview", DetailBefore, true, ByPreview},
        {"form closed by a message, preview", Message, true, ByPreview},
        {"detail's BeforePrint, print", DetailBefore, false, ByPrint},
        {"form freed in BeforePrint, export", DetailBefore, true, ByExport},
        {"second page's start, export", StartPage, false, ByExport},
        {"detail's BeforePrint, web form", DetailBefore, false, ByWebForm},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakePrinterScope Printers;
        auto F = std::make_unique<ReportFixture>();
        TRpReport* R = F->Report;
        if (C.Where == NeedData) {
            F->Band(rbDetail, u"D"_s);
            int Left = 30;
            R->OnNeedData = [&, Left](TObject*, bool& More) mutable { More = --Left > 0; };
        } else {
            F->AddRecords(30);
            F->Standard();
        }
        bool Freed = false;
        auto Free = [&] {
            if (Freed) return;
            Freed = true;
            if (C.WholeForm)
                F.reset();
            else
                R->Free();
        };
        TRpCustomBand* Detail = R->FirstBand(rbDetail);
        switch (C.Where) {
            case DetailBefore:
                Detail->BeforePrint = [&](TObject*, bool&) {
                    if (R->RecordNumber() == 3) Free();
                };
                break;
            case DetailAfter:
                Detail->AfterPrint = [&](TObject*, bool) {
                    if (R->RecordNumber() == 3) Free();
                };
                break;
            case TextPrint:
                static_cast<TRpCustomLabel*>(Detail->Controls(0))->OnPrint = [&](TObject*, String&) {
                    if (R->RecordNumber() == 3) Free();
                };
                break;
            case StartPage:
                R->OnStartPage = [&](TObject*) {
                    if (R->PageNumber() == 2) Free();
                };
                break;
            case EndPage: R->OnEndPage = [&](TObject*) { Free(); }; break;
            case NeedData: {
                auto Given = R->OnNeedData;
                R->OnNeedData = [&, Given](TObject* S, bool& More) {
                    Given(S, More);
                    if (R->RecordNumber() == 5) Free();
                };
                break;
            }
            case Message:
                Detail->BeforePrint = [&](TObject*, bool&) {
                    if (R->RecordNumber() == 3) QTimer::singleShot(0, [&] { Free(); });
                };
                break;
        }
        auto Filter = NewOwned<TRecordingFilter>();
        switch (C.By) {
            case ByPrepare: EXPECT_NO_THROW(R->Prepare()); break;
            case ByPreview: EXPECT_NO_THROW(R->Preview()); break;
            case ByPrint: EXPECT_NO_THROW(R->Print()); break;
            case ByExport:
            case ByWebForm:
                Filter->WebForm = C.By == ByWebForm;
                EXPECT_NO_THROW(C.By == ByExport ? R->ExportToFilter(Filter.get()) : R->ExportWebForm(Filter.get()));
                EXPECT_TRUE(Filter->Abandoned());
                EXPECT_FALSE(Filter->Calls.contains(u"Finish"_s));
                EXPECT_EQ(Filter->Owner(), nullptr);
                break;
        }
        EXPECT_TRUE(Freed);
        Application->ProcessMessages();
    }
    // A band freed alone by its own event ends the run with an error that names it; the report
    // stays usable.
    ReportFixture F;
    F.AddRecords(30);
    F.Standard();
    TRpCustomBand* Detail = F.Report->FirstBand(rbDetail);
    Detail->SetName(u"Lines"_s);
    Detail->BeforePrint = [&](TObject*, bool&) {
        if (F.Report->RecordNumber() == 3) Detail->Free();
    };
    String Said;
    try {
        F.Report->Prepare();
    } catch (const ERpError& E) {
        Said = E.Message();
    }
    EXPECT_EQ(Said, u"The band \"Lines\" was freed while the report was being generated"_s);
    EXPECT_TRUE(F.Report->Available());
    EXPECT_EQ(F.Run(), (Pages{L({u"PH", u"Title", u"Summary", u"P1"})}));
}

// A group that leaves its loop while the run goes on (an event takes its master away) lets go of
// what the run compiled for it: when it joins a loop again in a later run it opens on the
// expression it has then, not on the one it had when it left.
TEST(RpReport, AGroupThatLeftItsLoopMidRunJoinsALaterRunOnItsNewExpression) {
    ReportFixture F;
    TRpBand* D = F.DetailOver(4);
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"NAME"_s);
    F.AddLabel(G, u"GH"_s);
    int Run = 1;
    D->BeforePrint = [&](TObject*, bool&) {
        if (F.Report->RecordNumber() != 2) return;
        G->SetMaster(Run == 1 ? nullptr : static_cast<TComponent*>(F.Report));
    };
    std::vector<String> Texts;
    for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end());
    EXPECT_EQ(Texts, L({u"GH", u"R1", u"GH", u"R2", u"R3", u"R4"}));
    EXPECT_FALSE(F.Report->Functions()->Prepared());

    // the next run: the group is out of the loop until the second record gives it back its master,
    // with an expression that no longer changes from record to record
    Run = 2;
    G->SetExpression(u"'ALL'"_s);
    Texts.clear();
    for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end());
    EXPECT_EQ(Texts, L({u"R1", u"R2", u"GH", u"R3", u"R4"}));
    EXPECT_FALSE(F.Report->Functions()->Prepared());
}

// The report's own handlers around a preview, an export or a print (before the preview, when it
// shows, the export's own handler, the printer's settings before a print, after the print) may free the report, alone or with its form: the operation ends there.
TEST(RpReport, AReportFreedByItsPreviewOrExportHandlerEndsTheOperation) {
    enum TWhere { Before, Showing, Export, Printed, Settings };
    enum TRunBy { ByPreview, ByPreviewModal, ByExport, ByPrint };
    const std::tuple<const char*, TWhere, TRunBy> Cases[] = {
        {"before the preview", Before, ByPreview},
        {"before the modal preview", Before, ByPreviewModal},
        {"the preview showing", Showing, ByPreview},
        {"the modal preview showing", Showing, ByPreviewModal},
        {"the export's handler", Export, ByExport},
        {"after the print", Printed, ByPrint},
        {"the printer's settings, print", Settings, ByPrint}};
    for (const auto& [Name, Where, By] : Cases) {
        for (const bool WholeForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << Name << (WholeForm ? ", form" : ", report"));
            TFakePrinterScope Printers;
            auto F = std::make_unique<ReportFixture>();
            F->AddRecords(5);
            F->Standard();
            TRpReport* R = F->Report;
            TWeakRef<TRpReport> Report(R);
            int Calls = 0;
            auto Free = [&] {
                ++Calls;
                if (WholeForm)
                    F.reset();
                else
                    R->Free();
            };
            switch (Where) {
                case Before: R->BeforePreview = [&](TObject*) { Free(); }; break;
                case Showing: R->OnPreviewShowing = [&](TObject*) { Free(); }; break;
                case Export: R->OnExport = [&](TObject*, bool&) { Free(); }; break;
                case Printed: R->AfterPrintEvent = [&](TObject*) { Free(); }; break;
                case Settings:
                    R->OnApplyPrinterSettings = [&](TObject*, bool&, TDeviceMode*) {
                        if (!Calls) Free();
                    };
                    break;
            }
            auto Filter = NewOwned<TRecordingFilter>();
            switch (By) {
                case ByPreview: EXPECT_NO_THROW(R->Preview()); break;
                case ByPreviewModal: EXPECT_NO_THROW(R->PreviewModal()); break;
                case ByExport:
                    EXPECT_NO_THROW(R->ExportToFilter(Filter.get()));
                    EXPECT_TRUE(Filter->Calls.isEmpty());
                    break;
                case ByPrint: EXPECT_NO_THROW(R->Print()); break;
            }
            EXPECT_EQ(Calls, 1);
            EXPECT_FALSE(Report);
            Application->ProcessMessages();
        }
    }
}


// The stored pages of a prepared report go to the printer; the report's after-print handler may
// free the report, alone or with its form, and the page printer with it: the print job is ended
// with its sheets first, and nothing of the report or the printer is touched after the handler.
TEST(RpReport, AReportFreedWhenItsStoredPagesWentOutKeepsThePrintJob) {
    for (const bool WholeForm : {false, true}) {
        for (const bool NoPageInRange : {false, true}) {
            SCOPED_TRACE(testing::Message() << (WholeForm ? "form" : "report") << (NoPageInRange ? ", no page in range" : ""));
            TFakePrinterScope Printers;
            auto F = std::make_unique<ReportFixture>();
            F->AddRecords(5);
            F->Standard();
            TRpReport* R = F->Report;
            R->SetShowProgress(false);
            R->Prepare();
            TRpPrinter* P = R->RpPrinter();
            ASSERT_NE(P, nullptr);
            const int Pages = P->PageCount();
            ASSERT_GT(Pages, 0);
            if (NoPageInRange) {
                R->ReportPrinterSettings()->SetFirstPage(Pages + 1);
                R->ReportPrinterSettings()->SetLastPage(Pages + 2);
            }
            TWeakRef<TRpReport> Report(R);
            int Calls = 0;
            R->AfterPrintEvent = [&](TObject*) {
                ++Calls;
                if (WholeForm)
                    F.reset();
                else
                    R->Free();
            };
            EXPECT_NO_THROW(P->Print());
            EXPECT_EQ(Calls, 1);
            EXPECT_FALSE(Report);
            if (NoPageInRange) {
                EXPECT_TRUE(Printers.Backend.Jobs.empty());
            } else {
                ASSERT_EQ(Printers.Backend.Jobs.size(), 1u);
                EXPECT_TRUE(Printers.Backend.Jobs[0].Ended);
                EXPECT_FALSE(Printers.Backend.Jobs[0].Aborted);
                EXPECT_EQ(int(Printers.Backend.Jobs[0].Sheets.size()), Pages);
            }
            Application->ProcessMessages();
        }
    }
}

// The page printer reads the printer's settings when it is made and again when a run chooses the
// report's printer, and lets the window system in before each read: a report freed meanwhile
// (closed with its form by a message waiting) ends the operation there, without touching the
// report, its page printer or their settings again.
TEST(RpReport, AReportFreedWhileItsPrinterReadsTheDeviceEndsTheOperation) {
    enum TWhen { PrinterMade, RunChoosesPrinter };
    enum TRunBy { ByPrepare, ByPrint, ByExport };
    for (const TWhen When : {PrinterMade, RunChoosesPrinter}) {
        for (const TRunBy By : {ByPrepare, ByPrint, ByExport}) {
            for (const bool WholeForm : {false, true}) {
                SCOPED_TRACE(testing::Message() << (When == PrinterMade ? "printer made" : "run chooses the printer")
                                                << ", by " << int(By) << (WholeForm ? ", form" : ", report"));
                TFakePrinterScope Printers;
                auto F = std::make_unique<ReportFixture>();
                F->AddRecords(5);
                F->Standard();
                TRpReport* R = F->Report;
                TWeakRef<TRpReport> Report(R);
                auto FreeLater = [&] {
                    QTimer::singleShot(0, [&] {
                        if (WholeForm)
                            F.reset();
                        else if (Report)
                            Report->Free();
                    });
                };
                if (When == PrinterMade)
                    FreeLater();
                else
                    R->BeforePrint = [&](TObject*, bool&) { FreeLater(); };
                auto Filter = NewOwned<TRecordingFilter>();
                switch (By) {
                    case ByPrepare: EXPECT_NO_THROW(R->Prepare()); break;
                    case ByPrint: EXPECT_NO_THROW(R->Print()); break;
                    case ByExport: EXPECT_NO_THROW(R->ExportToFilter(Filter.get())); break;
                }
                EXPECT_FALSE(Report);
                EXPECT_FALSE(Filter->Calls.contains(u"Finish"_s));
                Application->ProcessMessages();
            }
        }
    }
}

// A band's event that filters the report's dataset midway (a filter set again each record, one
// switched on and off, one that hides records ahead or behind) puts the dataset back on its first
// record: the loop goes on from the record it had printed, or past the records already printed,
// so each record the dataset shows prints once, a hidden one not at all, and the run ends. With
// groups their headers and footers still frame their records. Done before the band prints, or
// by a printable of the band, the band's texts still show the record it was for.
TEST(RpReport, AnEventThatFiltersTheDataSetMidRunPrintsEachRecordOnce) {
    enum TChange { SameFilterAgain, Toggle, HideAhead, HideBehind };
    enum TWhere { AfterBand, BeforeBand, InPrintable };
    struct TCase {
        TChange Change;
        bool Grouped;
        TWhere Where;
        std::vector<String> Expected;
    };
    const TCase Cases[] = {
        {SameFilterAgain, false, AfterBand, L({u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"})},
        {SameFilterAgain, true, AfterBand, L({u"GH", u"R1", u"R2", u"R3", u"GF", u"GH", u"R4", u"R5", u"R6", u"GF"})},
        {Toggle, false, AfterBand, L({u"R1", u"R3", u"R2", u"R4", u"R5", u"R6"})},
        {HideAhead, false, AfterBand, L({u"R1", u"R2", u"R3", u"R5", u"R6"})},
        {HideAhead, true, AfterBand, L({u"GH", u"R1", u"R2", u"R3", u"GF", u"GH", u"R5", u"R6", u"GF"})},
        {HideBehind, false, AfterBand, L({u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"})},
        {SameFilterAgain, true, BeforeBand, L({u"GH", u"R1", u"R2", u"R3", u"GF", u"GH", u"R4", u"R5", u"R6", u"GF"})},
        {HideAhead, false, BeforeBand, L({u"R1", u"R2", u"R3", u"R5", u"R6"})},
        {HideBehind, true, BeforeBand, L({u"GH", u"R1", u"R2", u"R3", u"GF", u"GH", u"R4", u"R5", u"R6", u"GF"})},
        {SameFilterAgain, false, InPrintable, L({u"*", u"R1", u"*", u"R2", u"*", u"R3", u"*", u"R4", u"*", u"R5", u"*", u"R6"})},
        {HideAhead, false, InPrintable, L({u"*", u"R1", u"*", u"R2", u"*", u"R3", u"*", u"R5", u"*", u"R6"})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Change) * 6 + C.Grouped * 3 + C.Where);
        ReportFixture F;
        F.AddRecords(6, 3);
        F.Report->SetDataSet(F.Data);
        TRpBand* D = F.Band(rbDetail, String());
        // a text before the record's in the band's order
        TRpLabel* Mark = F.AddLabel(D, u"*"_s);
        Mark->SetEnabled(C.Where == InPrintable);
        F.AddField(D, u"NAME"_s)->Size()->SetLeft(700);
        if (C.Grouped) {
            auto G = New<TRpGroup>(F.Root.get());
            G->SetParent(F.Report);
            G->SetNativeHeight(100);
            G->SetExpression(u"GRP"_s);
            F.AddLabel(G, u"GH"_s);
            TRpBand* Foot = F.Band(rbGroupFooter, u"GF"_s);
            G->SetFooterBand(Foot);
        }
        int Printed = 0;
        auto Change = [&] {
            // the old loop went round for ever: it is stopped well past the records there are
            if (++Printed > 40) F.Report->UserCancel = true;
            const String Name = F.Data->FieldByName(u"NAME"_s)->AsString();
            switch (C.Change) {
                case SameFilterAgain:
                    F.Data->SetFiltered(true);
                    F.Data->SetOnFilterRecord([](TDataSet*, bool& Accept) { Accept = true; });
                    break;
                case Toggle:
                    F.Data->SetFilter(u"NAME <> 'R2'"_s);
                    F.Data->SetFiltered(!F.Data->Filtered());
                    break;
                case HideAhead:
                    if (Name != u"R3"_s) break;
                    F.Data->SetFilter(u"NAME <> 'R4'"_s);
                    F.Data->SetFiltered(true);
                    break;
                case HideBehind:
                    if (Name != u"R3"_s) break;
                    F.Data->SetFilter(u"NAME > 'R2'"_s);
                    F.Data->SetFiltered(true);
                    break;
            }
        };
        switch (C.Where) {
            case AfterBand: D->AfterPrint = [&](TObject*, bool) { Change(); }; break;
            case BeforeBand: D->BeforePrint = [&](TObject*, bool&) { Change(); }; break;
            case InPrintable: Mark->OnPrint = [&](TObject*, String&) { Change(); }; break;
        }
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, C.Expected);
    }
}

// A detail band's event that takes the band out of the report, or puts it on another report, ends
// the band's print there: the records that follow have no detail band and the run ends as usual.
TEST(RpReport, ABandTakenOutOfTheReportByItsEventEndsItsPrint) {
    for (const bool ToAnother : {false, true}) {
        SCOPED_TRACE(ToAnother);
        ReportFixture F;
        F.AddRecords(6);
        F.Standard();
        TRpReport* Another = NewReportOnCustomPage(F.Root.get());
        TRpCustomBand* D = F.Report->Bands()->DetailBand();
        D->BeforePrint = [&](TObject*, bool&) {
            if (F.Report->RecordNumber() == 4) D->SetParent(ToAnother ? Another : nullptr);
        };
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, L({u"PH", u"Title", u"R1", u"R2", u"R3", u"Summary", u"P1"}));
        EXPECT_TRUE(F.Report->Available());
    }
}

// A group header's event that takes the group off the report ends the group in that run: neither
// its header nor its footer prints again. Freed afterwards, the group leaves the report's bands,
// which still name it through its master: the report runs on without it.
TEST(RpReport, AGroupTakenOffTheReportPrintsNoMoreAndMayBeFreed) {
    ReportFixture F;
    F.AddRecords(6, 2);
    F.Standard();
    auto G = New<TRpGroup>(F.Root.get());
    G->SetParent(F.Report);
    G->SetNativeHeight(100);
    G->SetExpression(u"GRP"_s);
    F.AddLabel(G, u"GH"_s);
    G->SetFooterBand(F.Band(rbGroupFooter, u"GF"_s));
    int Headers = 0;
    G->BeforePrint = [&](TObject*, bool&) {
        if (++Headers == 2) G->SetParent(nullptr);
    };
    std::vector<String> Texts;
    EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
    EXPECT_EQ(Texts, L({u"PH", u"Title", u"GH", u"R1", u"R2", u"GF", u"R3", u"P1", u"PH", u"R4", u"R5", u"R6",
                        u"Summary", u"P2"}));
    G->Free();
    Texts.clear();
    EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
    EXPECT_EQ(Texts, L({u"PH", u"Title", u"R1", u"R2", u"R3", u"R4", u"R5", u"P1", u"PH", u"R6", u"Summary", u"P2"}));
}

// The same for a sub-detail that its own event takes off the report: its lines print no more, and
// freed afterwards it leaves the report's bands.
TEST(RpReport, ASubDetailTakenOffTheReportPrintsNoMoreAndMayBeFreed) {
    ReportFixture F;
    TTestTableDataSet* Lines = F.MasterAndLines();
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    auto T = New<TRpDBText>(F.Root.get());
    T->SetParent(Sub);
    ReportFixture::Place(T);
    T->SetDataSet(Lines);
    T->SetDataField(u"LINE"_s);
    int Prints = 0;
    Sub->BeforePrint = [&](TObject*, bool&) {
        if (++Prints == 3) Sub->SetParent(nullptr);
    };
    std::vector<String> Texts;
    EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
    EXPECT_EQ(Texts, L({u"R1", u"L1", u"L2", u"R2"}));
    Sub->Free();
    Texts.clear();
    EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
    EXPECT_EQ(Texts, L({u"R1", u"R2"}));
}

// A band's event that hides the very record being printed (a filter that leaves it out) cancels
// that record's print: neither the band nor its child prints another record's values under it,
// the record is not counted, and the records the filter leaves print once each. A text's own event
// that hides it leaves the band's later texts out for that record.
TEST(RpReport, AnEventThatHidesTheRecordBeingPrintedCancelsItsPrint) {
    enum TWhere { BeforeBand, InPrintable, ChildBefore };
    struct TCase {
        TWhere Where;
        std::vector<String> Expected;
    };
    const TCase Cases[] = {
        {BeforeBand, L({u"R1", u"cR1", u"R2", u"cR2", u"R4", u"cR4", u"R5", u"cR5", u"R6", u"cR6", u"N5"})},
        {InPrintable, L({u"*", u"R1", u"cR1", u"*", u"R2", u"cR2", u"*", u"*", u"R4", u"cR4", u"*", u"R5", u"cR5", u"*",
                         u"R6", u"cR6", u"N6"})},
        {ChildBefore, L({u"cR1", u"R1", u"cR2", u"R2", u"cR4", u"R4", u"cR5", u"R5", u"cR6", u"R6", u"N5"})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Where));
        ReportFixture F;
        F.AddRecords(6);
        F.Report->SetDataSet(F.Data);
        TRpBand* D = F.Band(rbDetail, String());
        TRpLabel* Mark = F.AddLabel(D, u"*"_s);
        Mark->SetEnabled(C.Where == InPrintable);
        F.AddField(D, u"NAME"_s)->Size()->SetLeft(700);
        D->SetHasChild(true);
        TRpChildBand* Child = D->ChildBand();
        Child->SetNativeHeight(100);
        Child->PrintOrder = C.Where == ChildBefore ? cboBeforeParent : cboAfterParent;
        F.AddExpr(Child, u"'c'+NAME"_s);
        F.AddExpr(F.Band(rbSummary, String()), u"'N'+STR(SUM(1))"_s);
        auto Hide = [&] {
            if (F.Data->FieldByName(u"NAME"_s)->AsString() != u"R3"_s) return;
            F.Data->SetFilter(u"NAME <> 'R3'"_s);
            F.Data->SetFiltered(true);
        };
        switch (C.Where) {
            case BeforeBand: D->BeforePrint = [&](TObject*, bool&) { Hide(); }; break;
            case InPrintable: Mark->OnPrint = [&](TObject*, String&) { Hide(); }; break;
            case ChildBefore: Child->BeforePrint = [&](TObject*, bool&) { Hide(); }; break;
        }
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, C.Expected);
    }
}

// Sorting the report's data set from a band's event midway: the records printed stay printed, the
// others print once each in the new order.
TEST(RpReport, AnEventThatSortsTheDataSetMidRunPrintsEachRecordOnce) {
    enum TChange { SameOrder, Descending, ByGroupDescending };
    enum TWhere { AfterBand, BeforeBand };
    struct TCase {
        TChange Change;
        TWhere Where;
        bool Grouped;
        std::vector<String> Expected;
    };
    const TCase Cases[] = {
        {SameOrder, AfterBand, false, L({u"R1", u"R2", u"R3", u"R4", u"R5", u"R6"})},
        {Descending, AfterBand, false, L({u"R1", u"R2", u"R3", u"R6", u"R5", u"R4"})},
        {Descending, BeforeBand, false, L({u"R1", u"R2", u"R3", u"R6", u"R5", u"R4"})},
        {ByGroupDescending, AfterBand, true,
         L({u"GH", u"R1", u"R2", u"GF", u"GH", u"R3", u"GF", u"GH", u"R5", u"R6", u"GF", u"GH", u"R4", u"GF"})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Change) * 4 + int(C.Where) * 2 + C.Grouped);
        ReportFixture F;
        F.AddRecords(6, 2);
        F.Report->SetDataSet(F.Data);
        TRpBand* D = F.Band(rbDetail, String());
        F.AddField(D, u"NAME"_s);
        if (C.Grouped) {
            auto G = New<TRpGroup>(F.Root.get());
            G->SetParent(F.Report);
            G->SetNativeHeight(100);
            G->SetExpression(u"GRP"_s);
            F.AddLabel(G, u"GH"_s);
            G->SetFooterBand(F.Band(rbGroupFooter, u"GF"_s));
        }
        int Printed = 0;
        auto Change = [&] {
            if (++Printed > 40) F.Report->UserCancel = true;
            if (F.Data->FieldByName(u"NAME"_s)->AsString() != u"R3"_s) return;
            switch (C.Change) {
                case SameOrder: F.Data->SetSortField(u"NAME"_s); break;
                case Descending: F.Data->SetSortField(u"NAME"_s, true); break;
                case ByGroupDescending: F.Data->SetSortField(u"GRP"_s, true); break;
            }
        };
        switch (C.Where) {
            case AfterBand: D->AfterPrint = [&](TObject*, bool) { Change(); }; break;
            case BeforeBand: D->BeforePrint = [&](TObject*, bool&) { Change(); }; break;
        }
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, C.Expected);
    }
}

// HOOK(): runs the test's hook (which may filter the report's data set) and gives an empty text.
std::function<void()> ExpressionHook;
class TRpEvHookFunction : public TRpEvElementFunction {
    SDELKA_CLASS(TRpEvHookFunction, TRpEvElementFunction)
public:
    TRpEvHookFunction() = default;
    void Calculate(TRpEvResult& Result) override {
        if (ExpressionHook) ExpressionHook();
        SetStringResult(Result, String());
    }
};

// A group expression whose evaluation filters the data set (or a group footer's event that does):
// the later groups are tested on the record the loop stands on, and the footers print the last
// record of the group that ends.
TEST(RpReport, AGroupExpressionThatFiltersTheDataSetIsTestedOnTheLoopsRecord) {
    // the outer group's expression reads its field before the function runs, or after it
    enum TWhere { InOuterExpression, BeforeItsField, InFooterEvent };
    for (const TWhere Where : {InOuterExpression, BeforeItsField, InFooterEvent}) {
        SCOPED_TRACE(int(Where));
        ReportFixture F;
        TOwned<TRpFunctionLibrary> Library = NewOwned<TRpFunctionLibrary>();
        Library->Add(TRpEvHookFunction::StaticClass(), u"HOOK"_s, u"HOOK()|"_s, u"tests"_s, u"1"_s);
        TRpEvContext Context;
        Context.FunctionLibrary = Library.get();
        F.Report->Functions()->SetContext(Context);
        // GRP G1 G1 G1 G2 G2 G2, SUB A A B B B C
        const char16_t* Sub[] = {u"A", u"A", u"B", u"B", u"B", u"C"};
        for (int i = 1; i <= 6; ++i)
            F.Data->AppendRecord({u"G%1"_s.arg((i - 1) / 3 + 1), String::fromUtf16(Sub[i - 1]), u"R%1"_s.arg(i)});
        F.Report->SetDataSet(F.Data);
        F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
        auto Group = [&](const String& Expression, const String& Head) {
            auto G = New<TRpGroup>(F.Root.get());
            G->SetParent(F.Report);
            G->SetNativeHeight(100);
            G->SetExpression(Expression);
            F.AddLabel(G, Head);
            TRpBand* Foot = F.Band(rbGroupFooter, String());
            F.AddField(Foot, u"NAME"_s);
            G->SetFooterBand(Foot);
            return G;
        };
        TRpGroup* Outer = Group(Where == BeforeItsField ? u"HOOK()+GRP"_s : u"GRP+HOOK()"_s, u"O"_s);
        Group(u"SUB"_s, u"I"_s);
        bool Done = false;
        auto Hide = [&] {
            // once, on R4: R1 goes (printed already), the data set stands on the new first
            if (Done || F.Data->FieldByName(u"NAME"_s)->AsString() != u"R4"_s) return;
            Done = true;
            F.Data->SetFilter(u"NAME <> 'R1'"_s);
            F.Data->SetFiltered(true);
        };
        if (Where != InFooterEvent) ExpressionHook = Hide;
        struct TClear {
            ~TClear() { ExpressionHook = nullptr; }
        } Clear;
        if (Where == InFooterEvent)
            Outer->FooterBand()->BeforePrint = [&](TObject*, bool&) {
                if (F.Data->FieldByName(u"NAME"_s)->AsString() != u"R3"_s) return;
                F.Data->SetFilter(u"NAME <> 'R1'"_s);
                F.Data->SetFiltered(true);
            };
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, L({u"O", u"I", u"R1", u"R2", u"R2", u"I", u"R3", u"R3", u"R3", u"O", u"I", u"R4", u"R5", u"R5",
                            u"I", u"R6", u"R6", u"R6"}));
    }
}

// A group that its header's event took off the report and a later event freed, while the run goes
// on: the pages that follow begin without it (it was reprinted at the top of each page).
TEST(RpReport, AGroupTakenOffAndFreedMidRunLeavesThePagesThatFollow) {
    for (const bool Reprinted : {true, false}) {
        SCOPED_TRACE(Reprinted);
        ReportFixture F;
        F.AddRecords(12, 2);
        F.Standard();
        auto G = New<TRpGroup>(F.Root.get());
        G->SetParent(F.Report);
        G->SetNativeHeight(100);
        G->SetExpression(u"GRP"_s);
        G->ReprintOnNewPage = Reprinted;
        F.AddLabel(G, u"GH"_s);
        G->SetFooterBand(F.Band(rbGroupFooter, u"GF"_s));
        int Headers = 0;
        const TWeakRef<TRpGroup> Group(G);
        G->BeforePrint = [&](TObject*, bool&) {
            if (++Headers == 2) G->SetParent(nullptr);
        };
        F.Report->Bands()->DetailBand()->AfterPrint = [&](TObject*, bool) {
            if (F.Report->RecordNumber() == 5 && Group) Group->Free();
        };
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, L({u"PH", u"Title", u"GH", u"R1", u"R2", u"GF", u"R3", u"P1", u"PH", u"R4", u"R5", u"R6", u"R7",
                            u"R8", u"R9", u"P2", u"PH", u"R10", u"R11", u"R12", u"Summary", u"P3"}));
        EXPECT_FALSE(Group);
    }
}

// The same for a sub-detail freed by a later event of the run: the records that follow print
// without its lines.
TEST(RpReport, ASubDetailTakenOffAndFreedMidRunLeavesTheRecordsThatFollow) {
    ReportFixture F;
    TTestTableDataSet* Lines = F.MasterAndLines();
    F.Data->AppendRecord({u"G1"_s, u"S"_s, u"R3"_s});
    F.Data->AppendRecord({u"G1"_s, u"S"_s, u"R4"_s});
    auto Sub = New<TRpSubDetail>(F.Root.get());
    Sub->SetParent(F.Report);
    Sub->SetNativeHeight(100);
    Sub->SetDataSet(Lines);
    auto T = New<TRpDBText>(F.Root.get());
    T->SetParent(Sub);
    ReportFixture::Place(T);
    T->SetDataSet(Lines);
    T->SetDataField(u"LINE"_s);
    int Prints = 0;
    const TWeakRef<TRpSubDetail> Held(Sub);
    Sub->BeforePrint = [&](TObject*, bool&) {
        if (++Prints == 3) Sub->SetParent(nullptr);
    };
    F.Report->Bands()->DetailBand()->AfterPrint = [&](TObject*, bool) {
        if (F.Report->RecordNumber() == 3 && Held) Held->Free();
    };
    std::vector<String> Texts;
    EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
    EXPECT_EQ(Texts, L({u"R1", u"L1", u"L2", u"R2", u"R3", u"R4"}));
    EXPECT_FALSE(Held);
}

// A group expression whose function hides the very record it is tested on: that record does not
// print, and the groups are tested on the next record instead (no break that only the hidden
// record made, none missed).
TEST(RpReport, AGroupExpressionThatHidesTheRecordItTestsPassesItOver) {
    struct TCase {
        const char16_t* Hidden;
        std::vector<String> Expected;
    };
    const TCase Cases[] = {
        {u"R4", L({u"HG1", u"R1", u"R2", u"R3", u"FR3", u"HG2", u"R5", u"R6", u"FR6"})},  // first of its group
        {u"R3", L({u"HG1", u"R1", u"R2", u"FR2", u"HG2", u"R4", u"R5", u"R6", u"FR6"})},  // last of its group
        {u"R5", L({u"HG1", u"R1", u"R2", u"R3", u"FR3", u"HG2", u"R4", u"R6", u"FR6"})},  // inside its group
    };
    for (const TCase& C : Cases) {
        const String Hidden = String::fromUtf16(C.Hidden);
        SCOPED_TRACE(Hidden.toStdString());
        ReportFixture F;
        TOwned<TRpFunctionLibrary> Library = NewOwned<TRpFunctionLibrary>();
        Library->Add(TRpEvHookFunction::StaticClass(), u"HOOK"_s, u"HOOK()|"_s, u"tests"_s, u"1"_s);
        TRpEvContext Context;
        Context.FunctionLibrary = Library.get();
        F.Report->Functions()->SetContext(Context);
        F.AddRecords(6, 3);
        F.Report->SetDataSet(F.Data);
        F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
        auto G = New<TRpGroup>(F.Root.get());
        G->SetParent(F.Report);
        G->SetNativeHeight(100);
        G->SetExpression(u"HOOK()+GRP"_s);
        F.AddExpr(G, u"'H'+GRP"_s);
        TRpBand* Foot = F.Band(rbGroupFooter, String());
        F.AddExpr(Foot, u"'F'+NAME"_s);
        G->SetFooterBand(Foot);
        ExpressionHook = [&] {
            if (F.Data->FieldByName(u"NAME"_s)->AsString() != Hidden) return;
            F.Data->SetFilter(u"NAME <> '"_s + Hidden + u"'"_s);
            F.Data->SetFiltered(true);
        };
        struct TClear {
            ~TClear() { ExpressionHook = nullptr; }
        } Clear;
        std::vector<String> Texts;
        EXPECT_NO_THROW(for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end()));
        EXPECT_EQ(Texts, C.Expected);
    }
}

// The room a band kept on one page needs is what it takes on paper: the zoom its layout is shown
// at in the designer (kept with the layout) does not make it look taller and move to a new page,
// nor makes its background reach over the band printed after it.
TEST(RpReport, ABandsExpandedHeightDoesNotGrowWithTheZoom) {
    for (int Zoom : {100, 300}) {
        SCOPED_TRACE(Zoom);
        ReportFixture F;
        F.AddRecords(1);
        F.Report->SetDataSet(F.Data);
        // 150 left under the title on a page of 800
        F.Band(rbTitle, u"Title"_s)->SetNativeHeight(650);
        TRpBand* Detail = F.Band(rbDetail, u"D"_s);
        Detail->KeepOnOnePage = true;
        F.Report->SetZoom(Zoom);
        Extended H = 0;
        Detail->ExpandedHeight(H);
        EXPECT_NEAR(double(H), 100, 1);
        const Pages P = F.Run();
        EXPECT_EQ(P, std::vector<std::vector<String>>({L({u"Title", u"D"})}));
    }
}

// An expression text that an event takes off the report while the report runs is let go by the run
// as the texts left on it are: given a new expression afterwards it compiles against nothing of the
// run that is gone, and put back it prints in the next run.
TEST(RpReport, AnExpressionTakenOffTheReportDuringARunLetsGoOfTheRun) {
    ReportFixture F;
    F.AddRecords(2);
    F.Report->SetDataSet(F.Data);
    TRpBand* D = F.Band(rbDetail, String());
    TRpExpr* E = F.AddExpr(D, u"'N'+NAME"_s);
    D->AfterPrint = [&](TObject*, bool) {
        if (E->Parent()) E->SetParent(nullptr);
    };
    EXPECT_EQ(F.Run(), std::vector<std::vector<String>>({L({u"NR1"})}));
    EXPECT_FALSE(E->Evaluator()->Prepared());
    E->SetExpression(u"'G'+GRP"_s);
    EXPECT_FALSE(E->Evaluator()->Prepared());
    D->AfterPrint = nullptr;
    E->SetParent(D);
    EXPECT_EQ(F.Run(), std::vector<std::vector<String>>({L({u"GG1", u"GG1"})}));
}

// A text whose own print event takes it off its band (or a text before it off the band) leaves the
// band's other printables to print for that record: the one after it is not passed over.
TEST(RpReport, APrintableTakenOffItsBandByItsEventLeavesTheNextToPrint) {
    for (bool Earlier : {false, true}) {
        SCOPED_TRACE(Earlier);
        ReportFixture F;
        F.AddRecords(2);
        F.Report->SetDataSet(F.Data);
        TRpBand* D = F.Band(rbDetail, String());
        TRpLabel* A = F.AddLabel(D, u"A"_s);
        TRpLabel* B = F.AddLabel(D, u"B"_s);
        TRpExpr* C = F.AddExpr(D, u"'N'+NAME"_s);
        B->Size()->SetLeft(700);
        C->Size()->SetLeft(1400);
        // B's event takes B itself, or A printed before it, off the band
        TRpLabel* Leaving = Earlier ? A : B;
        B->OnPrint = [&](TObject*, String&) {
            if (Leaving->Parent()) Leaving->SetParent(nullptr);
        };
        std::vector<String> Texts;
        for (const auto& Page : F.Run()) Texts.insert(Texts.end(), Page.begin(), Page.end());
        EXPECT_EQ(std::count(Texts.begin(), Texts.end(), u"NR1"_s), 1);
        EXPECT_EQ(std::count(Texts.begin(), Texts.end(), u"NR2"_s), 1);
    }
    // the same for the printables placed on the report itself, printed with every page
    ReportFixture F;
    F.AddRecords(1);
    F.Report->SetDataSet(F.Data);
    F.Band(rbDetail, u"D"_s);
    auto OnReport = [&F](const String& Text, int Left) {
        auto* P = New<TRpLabel>(F.Root.get());
        P->SetParent(F.Report);
        ReportFixture::Place(P);
        P->Size()->SetLeft(Left);
        P->Size()->SetTop(700);
        P->SetCaption(Text);
        return P;
    };
    TRpLabel* First = OnReport(u"First"_s, 0);
    OnReport(u"Second"_s, 700);
    First->OnPrint = [&](TObject*, String&) {
        if (First->Parent()) First->SetParent(nullptr);
    };
    const Pages P = F.Run();
    ASSERT_EQ(P.size(), 1u);
    EXPECT_EQ(std::count(P[0].begin(), P[0].end(), u"Second"_s), 1);
}

// The bands laid out on the design surface take the widths of the page and its columns as the
// paper has them, whatever zoom the surface is shown at: the columns of the printed pages do not
// move with the designer's zoom kept with the layout.
TEST(RpReport, BandWidthsDoNotFollowTheDesignersZoom) {
    for (int Zoom : {100, 10, 37, 300}) {
        SCOPED_TRACE(Zoom);
        ReportFixture F;
        F.Report->Page()->SetColumns(2);
        F.Report->Page()->SetColumnSpace(100);
        TRpBand* D = F.Band(rbDetail, u"D"_s);
        TRpBand* T = F.Band(rbTitle, u"T"_s);
        F.Report->SetZoom(Zoom);
        EXPECT_NEAR(double(T->Size()->NativeWidth()), 1900, 1e-6);
        EXPECT_NEAR(double(D->Size()->NativeWidth()), 900, 1e-6);
    }
}

// A low band prints its texts at any zoom of the design surface, also one that shows it less than
// a pixel high; a band of no height prints none.
TEST(RpReport, ALowBandPrintsItsTextsAtAnyZoom) {
    for (int Zoom : {100, 5}) {
        SCOPED_TRACE(Zoom);
        ReportFixture F;
        F.AddRecords(1);
        F.Report->SetDataSet(F.Data);
        TRpBand* D = F.Band(rbDetail, u"D"_s);
        D->SetNativeHeight(20);
        TRpBand* Z = F.Band(rbSummary, u"Z"_s);
        Z->SetNativeHeight(0);
        F.Report->SetZoom(Zoom);
        EXPECT_EQ(F.Run(), std::vector<std::vector<String>>({L({u"D"})}));
    }
}

// A group header's event that takes its group out of the report's loop leaves the headers of the
// groups after it to print: the inner group still opens on the record.
TEST(RpReport, AGroupTakenOutByItsHeadersEventLeavesTheInnerHeadersToPrint) {
    ReportFixture F;
    F.GroupedRecords({{u"A", u"x", u"R1"}, {u"A", u"y", u"R2"}});
    TRpGroup* Outer = F.AddGroup(u"GRP"_s, false);
    F.AddGroup(u"SUB"_s, false);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    Outer->BeforePrint = [&](TObject*, bool&) { Outer->SetMaster(nullptr); };
    EXPECT_EQ(F.Run(), (Pages{L({u"HA", u"Hx", u"R1", u"Hy", u"R2"})}));
}

// A group footer's event that takes an outer group out of the loop prints no footer twice.
TEST(RpReport, AGroupTakenOutByAnInnerFootersEventLeavesEachFooterOnce) {
    ReportFixture F;
    F.GroupedRecords({{u"A", u"x", u"R1"}, {u"B", u"y", u"R2"}});
    TRpGroup* Outer = F.AddGroup(u"GRP"_s, true);
    TRpGroup* Inner = F.AddGroup(u"SUB"_s, true);
    F.AddField(F.Band(rbDetail, String()), u"NAME"_s);
    Inner->FooterBand()->BeforePrint = [&](TObject*, bool&) {
        if (Outer->Master()) Outer->SetMaster(nullptr);
    };
    EXPECT_EQ(F.Run(), (Pages{L({u"HA", u"Hx", u"R1", u"Fx", u"Hy", u"R2", u"Fy"})}));
}

// A page header's or footer's event that takes its band off the report leaves the next header or
// footer of the page to print: the loop over the page's bands finds the next from its place.
TEST(RpReport, APageBandTakenOffByItsOwnEventLeavesTheNextToPrint) {
    for (TRpBandType T : {rbPageHeader, rbPageFooter}) {
        SCOPED_TRACE(T == rbPageHeader ? "header" : "footer");
        ReportFixture F;
        F.Report->Page()->SetLength(3000);
        F.Report->Options = TRpReportOptions{FirstPageHeader, LastPageFooter};
        F.DetailOver(1);
        // the first of the two to print takes itself off
        std::vector<String> Seen;
        for (const String& Text : {u"B1"_s, u"B2"_s}) {
            TRpBand* B = F.Band(T, Text);
            B->BeforePrint = [&Seen, B, Text](TObject*, bool&) {
                Seen.push_back(Text);
                if (Seen.size() == 1) B->SetParent(nullptr);
            };
        }
        const Pages P = F.Run();
        ASSERT_EQ(P.size(), 1u);
        ASSERT_EQ(Seen.size(), 2u) << "the second band was passed over";
        const std::vector<String> Expected =
            T == rbPageHeader ? std::vector<String>{Seen[1], u"R1"_s} : std::vector<String>{u"R1"_s, Seen[1]};
        EXPECT_EQ(P[0], Expected);
    }
}

// A sub-detail whose event takes it off its master's list leaves the sub-details after it to
// print for the record.
TEST(RpReport, ASubDetailTakenOutByItsOwnEventLeavesTheNextToPrint) {
    ReportFixture F;
    F.Report->Page()->SetLength(3000);
    TTestTableDataSet* Lines = F.MasterAndLines();
    std::vector<TRpSubDetail*> Subs;
    for (const String& Tag : {u"a"_s, u"b"_s}) {
        auto Sub = New<TRpSubDetail>(F.Root.get());
        Sub->SetParent(F.Report);
        Sub->SetNativeHeight(100);
        Sub->SetDataSet(Lines);
        auto T = New<TRpDBText>(F.Root.get());
        T->SetParent(Sub);
        ReportFixture::Place(T);
        T->SetDataSet(Lines);
        T->SetDataField(u"LINE"_s);
        F.AddExpr(Sub, u"'"_s + Tag + u"'"_s)->Size()->SetLeft(700);
        Subs.push_back(Sub);
    }
    TRpSubDetail* First = Subs[0];
    First->BeforePrint = [First](TObject*, bool&) {
        if (First->Master()) First->SetMaster(nullptr);
    };
    const Pages P = F.Run();
    ASSERT_EQ(P.size(), 1u);
    // the second prints its two lines for each of the two records
    EXPECT_EQ(std::count(P[0].begin(), P[0].end(), u"b"_s), 4) << "the second sub-detail was passed over";
}
