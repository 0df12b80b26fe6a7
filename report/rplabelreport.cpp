#include "report/rplabelreport.h"

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpevaluator.h"
#include "report/rpevenvironment.h"
#include "report/rpevextra.h"
#include "report/rpreportparts.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace RpReportParts;

namespace {

TRpCustomBand* OwnedBand(TComponent* Owner, const String& Name) {
    if (!Owner) return nullptr;
    return dynamic_cast<TRpCustomBand*>(Owner->FindComponent(Name));
}

// Labels of height LabelHeight with a spacing of Space that fit a printable height; 0 when not
// even one fits (or the heights are no heights at all).
int FitCount(Extended Printable, Extended LabelHeight, Extended Space) {
    if (LabelHeight + Space <= 0) return 0;
    return std::max(0, RoundToInt((Printable + Space) / (LabelHeight + Space)));
}

}  // namespace

// ---- TLabelSettings ------------------------------------------------------------------------------

void TLabelSettings::Published(TPublished<TLabelSettings>& P) {
    P.Integer("FirstLabel", &TLabelSettings::FirstLabel, &TLabelSettings::SetFirstLabel);
    P.Integer("LabelCount", &TLabelSettings::LabelCount, &TLabelSettings::SetLabelCount);
}

void TLabelSettings::Assign(TPersistent* Source) {
    if (auto S = dynamic_cast<TLabelSettings*>(Source)) {
        fFirstLabel = S->fFirstLabel;
        fLabelCount = S->fLabelCount;
        return;
    }
    inherited::Assign(Source);
}

// ---- TRpPRpReport --------------------------------------------------------------------------------

TRpPRpReport::TRpPRpReport(TComponent* AOwner) : TRpReport(AOwner) {}

TRpPRpReport::~TRpPRpReport() = default;

void TRpPRpReport::AfterConstruction() {
    inherited::AfterConstruction();
    FLabelSettings = New<TLabelSettings>();
    // PAGECOUNT answers the page count of the automatic preparation.
    TRpEvReportAccess& A = RpEvReportAccess();
    if (!A.PageCount) {
        A.PageCountReportClass = TRpPRpReport::StaticClass();
        A.PageCount = [](TComponent* C) { return static_cast<TRpPRpReport*>(C)->TotalPageCount; };
    }
}

void TRpPRpReport::BeforeDestruction() {
    DoneReportPrint();
    inherited::BeforeDestruction();
    FreeAndNil(FLabelSettings);
}

void TRpPRpReport::Published(TPublished<TRpPRpReport>& P) {
    P.Object("LabelSettings", &TRpPRpReport::LabelSettings, &TRpPRpReport::SetLabelSettings);
    P.Boolean("PrepareAutomatically", &TRpPRpReport::PrepareAutomatically, &TRpPRpReport::SetPrepareAutomatically)
        .Default(0);
}

void TRpPRpReport::SetLabelSettings(TLabelSettings* Value) {
    if (Value && Value != FLabelSettings) FLabelSettings->Assign(Value);
}

template <class Fn>
void TRpPRpReport::Run(Fn Operation) {
    // A run in a report thread uses the skip bands until it ends: the label run ends then
    // (BackgroundRunEnded), and no other operation starts meanwhile.
    if (RunningInBackground()) return;
    // One of the report's events may free it inside the run (its form closed): the label run
    // then ended with it.
    const TWeakRef<TRpPRpReport> Self(this);
    if (!PrepareReportPrint()) return;
    ++FRunDepth;
    // Only the outermost operation ends the label run: a print from the window of a preview
    // that is still open keeps the skip bands and the page count the preview was made with.
    auto End = [&] {
        if (!Self) return;
        if (--FRunDepth == 0 && !RunningInBackground()) DoneReportPrint();
    };
    try {
        Operation();
    } catch (...) {
        End();
        throw;
    }
    End();
}

void TRpPRpReport::Print() {
    Run([this] { inherited::Print(); });
}

void TRpPRpReport::Preview() {
    Run([this] { inherited::Preview(); });
}

void TRpPRpReport::PrintBackground() {
    Run([this] { inherited::PrintBackground(); });
}

void TRpPRpReport::ExportToFilter(TRpExportFilter* AFilter) {
    Run([this, AFilter] { inherited::ExportToFilter(AFilter); });
}

void TRpPRpReport::PreviewModal() {
    Run([this] { inherited::PreviewModal(); });
}

void TRpPRpReport::PreviewModeless() {
    Run([this] { inherited::PreviewModeless(); });
}

void TRpPRpReport::Prepare() {
    if (PrepareReportPrint()) inherited::Prepare();
}

void TRpPRpReport::BackgroundRunEnded() { DoneReportPrint(); }

int TRpPRpReport::LabelsPerColumn(TRpCustomBand* LabelBand, TRpCustomBand* RowSpace) {
    if (!LabelBand) return 0;
    const Extended Printable = FPage->NativeValue(pgLength) - FPage->NativeValue(pgTop) - FPage->NativeValue(pgBottom);
    return FitCount(Printable, LabelBand->NativeHeight(), RowSpace ? RowSpace->NativeHeight() : 0);
}

bool TRpPRpReport::PrepareReportPrint() {
    if (FReportPrintPrepared) return true;
    FReportPrintPrepared = true;
    TComponent* Own = Owner();
    TRpCustomBand* LabelBand = OwnedBand(Own, u"LabelBand"_s);
    if (!LabelBand) LabelBand = OwnedBand(Own, u"DetailBand"_s);
    if (FLabelSettings->FirstLabel() > 1 && LabelBand) {
        int Skip = FLabelSettings->FirstLabel() - 1;
        auto Group = New<TRpGroup>(Own);
        Group->SetParent(this);
        Group->SetNativeHeight(0);
        FSkipLabelsBand1 = Group;
        TRpChildBand* Band2 = New<TRpPChildBand>(Own);
        FSkipLabelsBand2 = Band2;
        Band2->SetParent(this);
        Band2->SetParentBand(Group);
        Band2->SetNativeHeight(0);
        TRpCustomBand* RowSpace = OwnedBand(Own, u"RowSpace"_s);
        const int N = LabelsPerColumn(LabelBand, RowSpace);
        // Whole columns are skipped by breaks, one per skip band; what is left of the first label
        // column is the height of the last one. Without a label that fits a column nothing is
        // skipped by columns.
        int Columns = 0;
        if (N > 0) {
            while (N <= Skip) {
                Skip -= N;
                ++Columns;
            }
        }
        // Every column beyond the two the skip bands break for gets a band of its own between them.
        TRpCustomBand* Before = Band2;
        for (int c = 2; c < Columns; ++c) {
            auto* Break = New<TRpPChildBand>(Own);
            FSkipColumnBands.emplace_back(Break);
            Break->SetParent(this);
            Break->SetParentBand(Before);
            Break->SetNativeHeight(0);
            Break->ForceNewColumn = true;
            Before = Break;
        }
        TRpChildBand* Band3 = New<TRpPChildBand>(Own);
        FSkipLabelsBand3 = Band3;
        Band3->SetParent(this);
        Band3->SetParentBand(Before);
        Band2->ForceNewColumn = Columns >= 1;
        Band3->ForceNewColumn = Columns >= 2;
        const Extended Space = RowSpace ? RowSpace->NativeHeight() : 0;
        Band3->SetNativeHeight(Skip * (LabelBand->NativeHeight() + Space));
    }
    if (FPrepareAutomatically) {
        BandsHidden = HideBands();
        FHidBands = true;
        SetHideBands(true);
        if (Screen) Screen->SetCursor(crHourGlass);
        const TWeakRef<TRpPRpReport> Self(this);
        try {
            inherited::Prepare();
        } catch (...) {
            if (Screen) Screen->SetCursor(crDefault);
            // A label run that could not be prepared is no label run: the next one starts afresh.
            if (Self) DoneReportPrint();
            throw;
        }
        if (Screen) Screen->SetCursor(crDefault);
        if (!Self) return false;  // freed by one of its events while it was being prepared
        TotalPageCount = RpPrinter() ? RpPrinter()->PageCount() : 0;
    }
    return true;
}

std::vector<TRpChildBand*> TRpPRpReport::SkipColumnBands() const {
    std::vector<TRpChildBand*> Bands;
    for (const TWeakRef<TRpChildBand>& B : FSkipColumnBands)
        if (B) Bands.push_back(B);
    return Bands;
}

void TRpPRpReport::DoneReportPrint() {
    if (!FReportPrintPrepared) return;
    FReportPrintPrepared = false;
    // Bands that their owner (or anyone) has freed already read nil.
    auto FreeBand = [](auto& Band) {
        if (TComponent* B = Band.Get()) {
            Band.Clear();
            B->Free();
        }
    };
    FreeBand(FSkipLabelsBand3);
    for (auto It = FSkipColumnBands.rbegin(); It != FSkipColumnBands.rend(); ++It) FreeBand(*It);
    FSkipColumnBands.clear();
    FreeBand(FSkipLabelsBand2);
    FreeBand(FSkipLabelsBand1);
    TotalPageCount = 0;
    // The bands are shown as they were when this run's preparation hid them, also when the
    // setting was switched since (the layout's own choice stays when it hid none).
    if (FHidBands) SetHideBands(BandsHidden);
    FHidBands = false;
}

// ---- TRpPChildBand -------------------------------------------------------------------------------

TRpPChildBand::TRpPChildBand(TComponent* AOwner) : TRpChildBand(AOwner) {}

void TRpPChildBand::Published(TPublished<TRpPChildBand>& P) {
    P.Integer("PagePrints", &TRpPChildBand::PagePrints, &TRpPChildBand::SetPagePrints);
    P.String("Expression", &TRpPChildBand::Expression, &TRpPChildBand::SetExpression);
    P.Boolean("NotOnFirstPage", &TRpPChildBand::NotOnFirstPage, &TRpPChildBand::SetNotOnFirstPage).Default(0);
    P.Boolean("NotOnLastPage", &TRpPChildBand::NotOnLastPage, &TRpPChildBand::SetNotOnLastPage).Default(0);
}

void TRpPChildBand::Loaded() {
    // the stored height is applied as the band's own, not as a change of it
    FLaidHeight = -1;
    inherited::Loaded();
    FLaidHeight = NativeHeight();
}

void TRpPChildBand::SetParentReport(TCustomRpReport* Value) {
    inherited::SetParentReport(Value);
    // the page of the last counted print was the last run's (a one-page sheet run again would
    // go on counting its page 1)
    LastPage = 0;
}

void TRpPChildBand::BandBeforePrint(TObject* Sender, bool& PrintBand) {
    TCustomRpReport* R = ParentReport();
    bool Holds = true;
    if (!FExpression.isEmpty() && R) {
        TOwned<TRpEvaluator> E = NewOwned<TRpEvaluator>();
        E->SetDataSets(R->AllDataSets());
        E->SetEnvironment(R->Functions());
        if (TRpEvEnvironment* F = R->Functions()) E->SetContext(F->Context());
        E->Prepare(FExpression);
        TRpEvResult V;
        E->Value(V);
        if (V.Kind == resBool) Holds = V.booResult;
        E->UnPrepare();
    }
    PrintBand = Holds;
    if (!PrintBand) return;
    const int Page = R ? R->PageNumber() : 0;
    if (LastPage != Page) {
        FPagePrints = 1;
        LastPage = Page;
    } else {
        ++FPagePrints;
    }
    TRpCustomBand* Parent = ParentBand();
    if (Name() == u"RowSpace"_s && Parent && R) {
        TRpPage* Pg = R->Page();
        const Extended Printable = Pg->NativeValue(pgLength) - Pg->NativeValue(pgTop) - Pg->NativeValue(pgBottom);
        // Without a label that fits a column there is no column end to leave the space out at.
        const int N = FitCount(Printable, Parent->NativeHeight(), NativeHeight());
        if (N > 0) {
            if (LastPage == 1) {
                auto L = dynamic_cast<TRpPRpReport*>(R);
                const int First = L ? std::max(1, L->LabelSettings()->FirstLabel()) : 1;
                PrintBand = (FPagePrints + First - 1) % N != 0;
            } else {
                PrintBand = FPagePrints % N != 0;
            }
        }
    }
    if (BeforePrint) BeforePrint(Sender, PrintBand);
}

void TRpPChildBand::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const bool Adjust = !InSetBounds;
    const int Old = Height();
    const Extended OldHeight = FLaidHeight;
    InSetBounds = true;
    try {
        inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    } catch (...) {
        InSetBounds = false;
        throw;
    }
    const bool Reading = ComponentState().Contains(csLoading);
    if (Adjust) FLaidHeight = Reading ? -1 : NativeHeight();
    const int Delta = Height() - Old;
    // Only a new height of the band moves its printables: the same height shown at another zoom
    // or read back with the layout is no change of it.
    if (Adjust && Delta != 0 && !Reading && OldHeight >= 0 && FLaidHeight != OldHeight) {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* C = Controls(i);
            PPropInfo Fix = GetPropInfo(C, u"FixBottomPosition"_s);
            if (Fix && Fix->Kind == pkBoolean && GetOrdProp(C, Fix) != 0) C->SetTop(std::max(0, C->Top() + Delta));
            PPropInfo Stretch = GetPropInfo(C, u"StretchHeightWithBand"_s);
            if (Stretch && Stretch->Kind == pkBoolean && GetOrdProp(C, Stretch) != 0)
                C->SetHeight(std::max(0, C->Height() + Delta));
        }
    }
    InSetBounds = false;
}
