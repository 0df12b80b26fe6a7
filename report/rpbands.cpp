// The report's bands: the band base and its printing, child bands, groups and sub-details.
#include "report/rpreport.h"

#include "platform/db/db.h"
#include "platform/gui/canvas.h"
#include "platform/gui/colorprops.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/threads.h"
#include "report/rpcomposite.h"
#include "report/rperror.h"
#include "report/rpevaluator.h"
#include "report/rpevenvironment.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rppageinfo.h"
#include "report/rpprgres.h"
#include "report/rpprintersettings.h"
#include "report/rpprnsu.h"
#include "report/rpreportparts.h"
#include "report/rprichtext.h"
#include "report/rpshapes.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace RpReportParts;

namespace {

void CircularLink(TComponent* C) {
    if (C->ComponentState().Contains(csDesigning)) ShowMessage(u"Circular linking not allowed"_s);
}

} // namespace

// ---- TRpCustomBand ------------------------------------------------------------------------------

TRpCustomBand::TRpCustomBand(TComponent* AOwner) : TRpBasePanel(AOwner) {}

void TRpCustomBand::AfterConstruction() {
    inherited::AfterConstruction();
    FSize = New<TRpBandSize>();
    FSize->SetParent(this);
    SetColor(TColor(0xFFFFFF));
    inherited::SetBounds(0, 0, 100, 40);
}

void TRpCustomBand::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (ComponentState().Contains(csLoading)) {
        // Only a height the stream itself gives is remembered: the size applying itself while the
        // band is read (with its defaults, before its stored values come) is not one, and would
        // later replace a stored height of 40 pixels.
        if (AHeight != 40 && !(FSize && FSize->ParentUpdating())) LoadedHeight = AHeight;
        return;
    }
    if (!FParentReport) inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!FSize) return;
    if (FSize->ParentUpdating()) {
        inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
        if (!FParentUpdating && FParentReport) FParentReport->SetBandValues();
        for (int i = 0; i < ControlCount(); ++i)
            if (auto P = dynamic_cast<TRpPrintable*>(Controls(i)); P && P->AlignToBand()) P->ControllerNotify(2);
        return;
    }
    FSize->SwitchToPixels();
    try {
        if (RoundToInt(FSize->GetValue(0)) != AHeight) FSize->SetValue(0, AHeight);
        if (ALeft != Left() || ATop != Top()) inherited::SetBounds(ALeft, ATop, Width(), Height());
    } catch (...) {
        FSize->RestoreUnits();
        throw;
    }
    FSize->RestoreUnits();
    if (FParentReport) FParentReport->Modify();
}

void TRpCustomBand::Loaded() {
    inherited::Loaded();
    if (FSize) FSize->AfterLoad();
    if (LoadedHeight != 40 && Height() == 40) SetBounds(Left(), Top(), Width(), LoadedHeight);
}

void TRpCustomBand::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* C = dynamic_cast<TComponent*>(Controls(i))) Proc(C);
}

void TRpCustomBand::ReadState(TReader* Reader) {
    if (auto* P = dynamic_cast<TWinControl*>(Reader->Parent()); P && P != Parent()) SetParent(P);
    inherited::ReadState(Reader);
}

void TRpCustomBand::Published(TPublished<TRpCustomBand>& P) {
    P.Boolean("AlignToBottom", [](TRpCustomBand* B) { return B->AlignToBottom; },
              [](TRpCustomBand* B, bool V) { B->AlignToBottom = V; })
        .Default(0);
    P.Integer("Color", &TRpCustomBand::Color, &TRpCustomBand::SetColor)
        .Default(0xFFFFFF)
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Boolean("Enabled", &TRpCustomBand::BandEnabled, &TRpCustomBand::SetBandEnabled).Default(1);
    P.Boolean("TransparentBand", [](TRpCustomBand* B) { return B->TransparentBand; },
              [](TRpCustomBand* B, bool V) { B->TransparentBand = V; });
    P.Object("Font", [](TRpCustomBand* B) { return B->Font(); }, [](TRpCustomBand* B, TFont* F) { B->Font()->Assign(F); });
    P.Boolean("ForceNewColumn", [](TRpCustomBand* B) { return B->ForceNewColumn; },
              [](TRpCustomBand* B, bool V) { B->ForceNewColumn = V; })
        .Default(0);
    P.Boolean("ForceNewPage", [](TRpCustomBand* B) { return B->ForceNewPage; },
              [](TRpCustomBand* B, bool V) { B->ForceNewPage = V; })
        .Default(0);
    P.Boolean("HasChild", &TRpCustomBand::HasChild, &TRpCustomBand::SetHasChild).Stored(false);
    P.Component("LinkBand", &TRpCustomBand::LinkBand, &TRpCustomBand::SetLinkBand);
    P.Boolean("ParentFont", &TRpCustomBand::ParentFont, &TRpCustomBand::SetParentFont).Default(1);
    P.Object("Size", &TRpCustomBand::Size, &TRpCustomBand::SetSize);
    P.Boolean("PreCaluculateBandHeight", [](TRpCustomBand* B) { return B->PreCaluculateBandHeight; },
              [](TRpCustomBand* B, bool V) { B->PreCaluculateBandHeight = V; })
        .Default(0);
    P.Boolean("KeepOnOnePage", [](TRpCustomBand* B) { return B->KeepOnOnePage; },
              [](TRpCustomBand* B, bool V) { B->KeepOnOnePage = V; })
        .Default(0);
    // The layout's handlers, by the names the form that holds the report declares.
    P.Event("BeforePrint", &TRpCustomBand::BeforePrint);
    P.Event("AfterPrint", &TRpCustomBand::AfterPrint);
    P.Enum("BandType", &TRpCustomBand::BandType, &TRpCustomBand::SetBandType,
           {"rbTitle", "rbPageHeader", "rbDetail", "rbPageFooter", "rbSummary", "rbGroupHeader", "rbGroupFooter",
            "rbSubDetail", "rbColumnHeader", "rbOverlay", "rbWild", "rbChild"});
    P.Object("Frame", &TRpCustomBand::Frame, &TRpCustomBand::SetFrame);
}

TRpPrintable* TRpCustomBand::AddPrintable(TClass PrintableClass) {
    auto P = dynamic_cast<TRpPrintable*>(PrintableClass->CreateObject(Owner()));
    if (!P) return nullptr;
    int X = 1;
    bool Any = false;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto Q = dynamic_cast<TRpPrintable*>(Controls(i)); Q && Q != P) {
            if (!Any || Q->Left() + Q->Width() > X) X = Q->Left() + Q->Width() + 10;
            Any = true;
        }
    P->SetParent(this);
    P->SetLeft(X);
    return P;
}

namespace {
// The report whose band list a group or controller band is registered in by its master's loop:
// taken off that report's surface, the band is still one of its bands.
TCustomRpReport* ListingReport(TRpCustomBand* Band) {
    TComponent* M = nullptr;
    if (auto G = dynamic_cast<TRpGroup*>(Band))
        M = G->Master();
    else if (auto CB = dynamic_cast<TRpControllerBand*>(Band))
        M = CB->Master() ? CB->Master() : (CB->Controller() ? CB->Controller()->Master() : nullptr);
    if (auto R = dynamic_cast<TCustomRpReport*>(M)) return R;
    if (auto CB = dynamic_cast<TRpControllerBand*>(M)) return CB->ParentReport();
    if (auto C = dynamic_cast<TRpCustomController*>(M)) return C->ParentReport();
    return nullptr;
}
}  // namespace

void TRpCustomBand::BeforeDestruction() {
    TCustomRpReport* Listed = ListingReport(this);
    // Marked first, so that the band lists rebuilt on its removal leave it out (a group would
    // otherwise register itself again while it is being freed).
    Destroying();
    // A run of its report still on the stack (the band freed by an event) ends there.
    TRunMark::BandGone(FParentReport, this, Name());
    if (FParentReport) FParentReport->RemoveBand(this);
    if (Listed && Listed != FParentReport) Listed->RemoveBand(this);
    FParentReport = nullptr;
    inherited::BeforeDestruction();
    FreeAndNil(FSize);
}

IRpReport* TRpCustomBand::BandReport() { return FParentReport; }
TRpUnit TRpCustomBand::BandUnits() { return FSize ? FSize->Units() : Native; }

void TRpCustomBand::SetUnits(TRpUnit Value) {
    FSize->SetUnits(Value);
    Invalidate();
    for (int i = 0; i < ControlCount(); ++i)
        if (auto P = dynamic_cast<TRpPrintable*>(Controls(i))) P->Size()->SetUnits(Value);
}

Extended TRpCustomBand::NativeHeight() const { return FSize ? FSize->Length() : 0; }

void TRpCustomBand::SetNativeHeight(Extended Value) {
    const TRpUnit U = FSize->Units();
    FSize->SetUnits(Native);
    FSize->SetHeight(Value);
    FSize->SetUnits(U);
}

void TRpCustomBand::SetSize(TRpBandSize* Value) {
    if (Value && Value != FSize) {
        FSize->Assign(Value);
        FSize->ApplyToParent();
    }
}

bool TRpCustomBand::CanExpand(Extended Height) {
    if (!FParentReport) return false;
    return Int64(RoundToInt(NativeHeight() + FExpanded + Height)) <= Int64(FParentReport->AvailableSpace());
}

Extended TRpCustomBand::ExpandBand(Extended Height) {
    FExpanded += Height;
    return FExpanded;
}

bool TRpCustomBand::ExpandBand(Extended Value, Extended& NewExpanded, bool& HasExpanded) {
    if (!CanExpand(Value)) return false;
    const bool Covered = !HasExpanded && Value < FExpanded;
    if (!Covered) FExpanded += Value;
    NewExpanded = FExpanded;
    HasExpanded = true;
    return Covered;
}

void TRpCustomBand::SetParent(TWinControl* AParent) {
    if (auto Band = dynamic_cast<TRpCustomBand*>(AParent)) AParent = Band->Parent();
    if (FParentReport && AParent != FParentReport) {
        FParentReport->RemoveBand(this);
        SetParentReport(nullptr);
    }
    inherited::SetParent(AParent);
    if (auto Report = dynamic_cast<TCustomRpReport*>(AParent)) {
        FSize->SetUnits(Report->ReportUnits());
        SetParentReport(Report);
        SetZoom(Report->Zoom());
        Report->AddBand(this);
    }
}

void TRpCustomBand::SetParentReport(TCustomRpReport* Value) {
    FParentReport = Value;
    // the size reads the report's font for character units and lays the report's bands out
    if (FSize) FSize->SetParentReport(Value);
    if (!Value) return;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto P = dynamic_cast<TRpPrintable*>(Controls(i))) P->AttachReport(Value);
}

void TRpCustomBand::SetBandType(TRpBandType Value) {
    FRpBandType = Value;
    if (FParentReport) FParentReport->RebuildBandList();
}

void TRpCustomBand::SetBandEnabled(bool Value) {
    FEnabled = Value;
    SetEnabled(Value);
    Invalidate();
}

void TRpCustomBand::SetLinkBand(TRpCustomBand* Value) {
    for (TRpCustomBand* B = Value; B; B = B->FLinkBand)
        if (B == this) {
            CircularLink(this);
            return;
        }
    FLinkBand = Value;
    if (Value) Value->FreeNotification(this);
}

namespace {
TRpChildBand* FindChildBand(const TCustomRpReport* Report, const TRpCustomBand* Band) {
    TList* L = Report->BandList();
    for (int i = 0; i < L->Count(); ++i) {
        auto B = static_cast<TRpCustomBand*>(L->Items(i));
        if (B->BandType() != rbChild) continue;
        if (auto C = dynamic_cast<TRpChildBand*>(B); C && C->ParentBand() == Band) return C;
    }
    return nullptr;
}

bool FindFrameLineControls(const TRpCustomBand* Band) {
    for (int i = 0; i < Band->ControlCount(); ++i) {
        TControl* C = Band->Controls(i);
        if (RpClassCast<TRpFrameline>(C) || RpClassCast<TRpShape>(C)) return true;
    }
    return false;
}
}  // namespace

// A band prints once or more per record: its child band and its frame lines are looked for once
// per run, not on every print (the band list and the band's children stay as they are while the
// report generates).
const TRpCustomBand::TRunLayout* TRpCustomBand::RunLayout() const {
    if (!FParentReport || FParentReport->Available()) return nullptr;
    const unsigned Serial = FParentReport->BandLayoutSerial();
    if (FRunLayout.Serial != Serial) {
        FRunLayout.Child = FindChildBand(FParentReport, this);
        FRunLayout.FrameLines = FindFrameLineControls(this);
        FRunLayout.Serial = Serial;
    }
    return &FRunLayout;
}

TRpChildBand* TRpCustomBand::ChildBand() const {
    if (!FParentReport) return nullptr;
    if (const TRunLayout* L = RunLayout()) return L->Child;
    return FindChildBand(FParentReport, this);
}

bool TRpCustomBand::HasFrameLineControls() const {
    if (const TRunLayout* L = RunLayout()) return L->FrameLines;
    return FindFrameLineControls(this);
}

void TRpCustomBand::SetHasChild(bool Value) {
    if (Value == HasChild()) return;
    if (Value) {
        auto C = New<TRpChildBand>(Owner());
        C->SetParent(Parent());
        C->SetParentBand(this);
    } else {
        TRpChildBand* C = ChildBand();
        if (TRpChildBand* G = C->ChildBand()) G->SetParentBand(this);
        C->Free();
    }
}

void TRpCustomBand::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FLinkBand) FLinkBand = nullptr;
}

bool TRpCustomBand::PrintsTheRecord() const {
    switch (FRpBandType) {
        case rbTitle:
        case rbPageHeader:
        case rbPageFooter:
        case rbColumnHeader:
        case rbOverlay:
            return false;
        case rbChild: {
            const TRpBandType T = EffectiveType();
            return T != rbTitle && T != rbPageHeader && T != rbPageFooter && T != rbColumnHeader && T != rbOverlay;
        }
        default:
            return true;
    }
}

TRpBandType TRpCustomBand::EffectiveType() const {
    const TRpCustomBand* B = this;
    while (auto C = dynamic_cast<const TRpChildBand*>(B)) {
        if (!C->ParentBand()) break;
        B = C->ParentBand();
    }
    return B->BandType();
}

Extended TRpCustomBand::LinkedHeight() const {
    // Native heights only: a page break must not depend on the screen's resolution or zoom.
    Extended H = NativeHeight();
    int Guard = 0;
    for (TRpCustomBand* L = FLinkBand; L && L != this && Guard < 1000; L = L->FLinkBand, ++Guard)
        H += L->NativeHeight();
    return H;
}

void TRpCustomBand::ExpandedHeight(Extended& NewHeight) {
    FExpandedHeight = NativeHeight();
    Extended Below = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        auto P = dynamic_cast<TRpPrintable*>(Controls(i));
        if (!P || !P->Enabled()) continue;
        // The stretching printables: texts (data texts and memos among them), rich texts and
        // pictures read from a field.
        if (!P->InheritsFrom(TRpCustomLabel::StaticClass()) && !P->InheritsFrom(TRpCustomRichText::StaticClass()) &&
            !P->InheritsFrom(TRpDBImage::StaticClass()))
            continue;
        // The printable's place is its native one, and the height it answers (pixels at 96 an
        // inch at its zoom) is taken back to native units at zoom 100: the height a band needs
        // on paper does not grow with the zoom the layout is shown at.
        Extended H = P->Height();
        P->GetExpandedHeight(H);
        const int Zoom = P->Zoom() > 0 ? P->Zoom() : 100;
        const Extended Top = P->Size()->NativeTop();
        const Extended Bottom = Top + H / 0.37795 * 100 / Zoom;
        if (Bottom > FExpandedHeight) {
            FExpandedHeight = Bottom;
            Below = NativeHeight() - Top - P->Size()->NativeHeight() + 1 / 0.37795;
        }
    }
    if (Below < 0) Below = 0;
    NewHeight = FExpandedHeight + Below;
}

void TRpCustomBand::MakeSpace() {
    TCustomRpReport* R = FParentReport;
    TRpPage* Pg = R->Page();
    if (Pg->PrintOrder() == RowByRow && Pg->Columns() > 1) return;
    const int Needed = RoundToInt(LinkedHeight());
    // the page's printable length is asked only of a band the room left does not hold
    auto Printable = [Pg] { return Pg->NativeValue(pgLength) - Pg->NativeValue(pgTop) - Pg->NativeValue(pgBottom); };
    const bool PageExists = R->PageNumber() > 0;
    const bool Fits = FRpBandType == rbPageFooter || Needed <= R->AvailableSpace() || Needed > Printable();
    if (Fits && PageExists) {
        if (FRpBandType == rbDetail) R->RunState().DetailBreak = false;
        return;
    }
    R->RunState().DetailBreak = FRpBandType == rbDetail;
    if (!(Pg->Continuous() && PageExists)) R->NewColumn();
}

namespace {
// Holds a band's alignment of its children while they print, when none of them is aligned or
// anchored beyond the default. Such children keep their places in any layout of the band: the
// layout their prints would ask for (a text fitted to its record changes its bounds) only has each
// of them set its own bounds again, which would make a fitted text's box the box it is placed in
// for the next record. So the band is not laid out for them when the hold ends; a layout asked
// for before the hold still runs.
class TBandLayoutHold {
public:
    explicit TBandLayoutHold(TWinControl* Band) {
        for (int i = 0; i < Band->ControlCount(); ++i) {
            const TControl* C = Band->Controls(i);
            if (C->Align() != alNone || C->Anchors() != TAnchors{akLeft, akTop}) return;
        }
        FBand = Band;
        FNeededBefore = Band->ControlState().Contains(csAlignmentNeeded);
        FBand->DisableAlign();
    }
    ~TBandLayoutHold() {
        if (!FBand || RunFreed(FBand)) return;
        if (!FNeededBefore) {
            TControlState State = FBand->ControlState();
            State.Exclude(csAlignmentNeeded);
            FBand->SetControlState(State);
        }
        FBand->EnableAlign();
    }
    TBandLayoutHold(const TBandLayoutHold&) = delete;
    TBandLayoutHold& operator=(const TBandLayoutHold&) = delete;

private:
    TWinControl* FBand = nullptr;
    bool FNeededBefore = false;
};
}  // namespace

void TRpCustomBand::DoPrint() {
    TCustomRpReport* R = FParentReport;
    if (!R) return;
    TRpPrinter* P = R->RpPrinter();
    if (P->Cancelled() && P->Destination() == rpdPrinter) return;
    // A record that an event hid while its bands print (a filter that leaves it out) is not
    // printed further: the bands left for it (its detail, child bands, sub-details) would show
    // the record the data set stands on now. The page's own bands still print.
    if (HoldRecord()) CheckRunAlive();
    if (RecordGone() && PrintsTheRecord()) return;
    const bool Designing = ComponentState().Contains(csDesigning);
    bool PrintIt = FEnabled;
    if (PrintIt && !Designing && !SuppressBeforePrint) {
        DoBeforePrint(PrintIt);
        CheckRunAlive();
        if (HoldRecord()) CheckRunAlive();
        // A handler that took the band out of the report (or put it on another) ends its print.
        if (FParentReport != R) return;
        // A handler that hid the record being printed cancels the band's print, as if it had
        // said so itself.
        if (RecordGone() && PrintsTheRecord()) PrintIt = false;
    }
    TRpPage* Pg = R->Page();
    auto DataCtl = RpClassCast<TRpController>(R->Controller());
    const int DetailNumber = DataCtl ? DataCtl->DetailNumber : 0;

    if (PrintIt) {
        // Summary on a page of several columns
        if (FRpBandType == rbSummary && Pg->Columns() > 1) {
            if (!AlignToBottom) {
                const int Cols = Pg->Columns();
                const Extended CW = (Pg->NativeValue(pgWidth) - (Pg->NativeValue(pgLeft) + Pg->NativeValue(pgRight)) -
                                     Pg->NativeValue(pgColSpace) * (Cols - 1)) / Cols;
                R->CurrentX = RoundToInt(Pg->NativeValue(pgLeft) + (R->CurrentColumn - 1) * CW) +
                              RoundToInt(Pg->NativeValue(pgColSpace) * (R->CurrentColumn - 1));
                const TRpUnit U = FSize->Units();
                FSize->SetUnits(Native);
                FSize->SetWidth(CW);
                FSize->SetUnits(U);
            } else {
                R->NewPage(true);
            }
        }
        // Child printed before
        TRpChildBand* Child = ChildBand();
        if (Child && (Child->PrintOrder == cboBeforeParent || Child->PrintOrder == cboBeforeAndAfter)) {
            if (FRpBandType == rbPageFooter) Child->FRpBandType = rbPageFooter;
            R->PrintBand(Child);
            Child->FRpBandType = rbChild;
        }
        if (Child && AutoActivateChild && FRpBandType == rbGroupHeader) Child->SetBandEnabled(true);
        // the child's event hid the record: the band does not print it
        if (RecordGone() && PrintsTheRecord()) PrintIt = false;
    }
    if (PrintIt) {

        // Breaks
        const auto& ColHeaders = R->Controller()->ColHeaders;
        const bool NoColumnHeaders = ColHeaders.empty() && R->PageNumber() == 0;
        const bool FirstDetail = !ColHeaders.empty() && DetailNumber < 2;
        const bool BreakType = FRpBandType == rbSummary || FRpBandType == rbGroupHeader ||
                               FRpBandType == rbGroupFooter || FRpBandType == rbSubDetail ||
                               FRpBandType == rbWild || FRpBandType == rbChild;
        const bool IsColHeader = std::find(ColHeaders.begin(), ColHeaders.end(), this) != ColHeaders.end();
        // asked only of a group header about to break the page (the class test walks the class
        // chain of every band printed)
        auto InOpenGroup = [this] {
            auto Group = RpClassCast<TRpGroup>(this);
            return Group && Group->InGroup();
        };
        bool EndsHere = false;
        // A band that begins the page or column prints where the page puts it: a break or a new
        // page for room would begin with it again. So does a band that ends the page, in the room
        // kept for it; neither goes on to another page with what does not fit.
        const bool BeginsPage = R->PageSetUp > 0 && R->PageNumber() > 0;
        const bool StaysOnPage = BeginsPage || FRpBandType == rbPageFooter;
        if (BeginsPage) {
            EndsHere = R->Cancelled();
        } else if ((ForceNewPage || ForceNewColumn) && FRpBandType == rbDetail && !NoColumnHeaders && !FirstDetail) {
            if (ForceNewPage)
                R->NewPage(true);
            else
                R->NewColumn();
        } else if (ForceNewPage && !R->RunState().DetailBreak && BreakType && DetailNumber > 1 &&
                   !(FRpBandType == rbGroupHeader && InOpenGroup())) {
            SuppressBeforePrint = true;
            try {
                R->NewPage(true);
            } catch (...) {
                if (!RunFreed(this)) SuppressBeforePrint = false;
                throw;
            }
            SuppressBeforePrint = false;
            R->RunState().DetailBreak = false;
            EndsHere = IsColHeader;
        } else if (ForceNewColumn && BreakType && R->PageNumber() > 0) {
            SuppressBeforePrint = true;
            try {
                R->NewColumn();
            } catch (...) {
                if (!RunFreed(this)) SuppressBeforePrint = false;
                throw;
            }
            SuppressBeforePrint = false;
            EndsHere = IsColHeader;
        } else {
            MakeSpace();
            EndsHere = (FRpBandType == rbGroupHeader && PrintedInHeader) || R->Cancelled();
        }
        if (EndsHere) {
            R->RunState().DetailBreak = false;
            return;
        }

        if (NotifyController && DetailNumber > 0) NotifyController->NotifyClients(0);

        if (KeepOnOnePage && !StaysOnPage) {
            Extended H = 0;
            ExpandedHeight(H);
            if (H > R->AvailableSpace()) R->NewColumn();
        }

        // Background
        const bool FinalOrExport = R->FinalPass() || R->Exporting();
        const Extended SavedHeight = NativeHeight();
        auto FrameRect = [&](Extended H) {
            return TRect(P->XPos(R->CurrentX), P->YPos(R->CurrentY), P->XPos(FSize->NativeWidth() + R->CurrentX),
                         P->YPos(H + R->CurrentY));
        };
        if (!TransparentBand && FEnabled) {
            Extended H = SavedHeight;
            if (PreCaluculateBandHeight) ExpandedHeight(H);
            BandFrameRect = FrameRect(H);
            // An export gets the band's background as a filled rectangle.
            if (R->Exporting() && R->ExportFilter()) {
                TOwned<TRpShape> Shape = NewOwned<TRpShape>(nullptr);
                Shape->Brush()->SetStyle(bsSolid);
                Shape->Brush()->SetColor(Color());
                Shape->Pen()->SetStyle(psClear);
                Shape->SetBounds(BandFrameRect.Left, BandFrameRect.Top, BandFrameRect.Right - BandFrameRect.Left,
                                 BandFrameRect.Bottom - BandFrameRect.Top);
                R->ExportFilter()->AcceptGraphic(BandFrameRect.Left, BandFrameRect.Top, Shape.get());
            }
        }

        // Printables
        FExpanded = 0;
        // A text fitted to each record moves and resizes its control: with every printable placed
        // by its own bounds (no alignment, the default anchors) the band's layout of its children
        // changes nothing, and it is asked once when the band is printed, not at every fit.
        TBandLayoutHold LayoutHold(this);
        // a band of no height on paper prints none (one shown less than a pixel high at a small
        // zoom still does)
        if (NativeHeight() > 0) {
            if (R->FinalPass() && !TransparentBand && P->Canvas()) {
                P->Canvas()->Brush()->SetColor(Color());
                P->Canvas()->Brush()->SetStyle(bsSolid);
                P->Canvas()->FillRect(BandFrameRect);
            }
            Extended MaxExpanded = 0;
            bool FirstPass = true;
            bool AllFinished;
            // A printable that cannot put out anything on a fresh page is given up after a page, so a
            // report never makes pages without end.
            int FreshPagesWithoutProgress = 0;
            do {
                AllFinished = true;
                bool AnyPrinted = false;
                for (int i = 0; i < ControlCount(); ++i) {
                    auto Pr = RpClassCast<TRpPrintable>(Controls(i));
                    if (!Pr || !Pr->Enabled()) continue;
                    FExpanded = 0;
                    if (FirstPass || !Pr->PrintFinished()) {
                        const int Mark = Pr->ContinuationMark();
                        try {
                            Pr->Print(R->CurrentX, R->CurrentY);
                        } catch (const ERpPrintableFreed&) {
                            // freed by its own event: it left the band's controls, the next one
                            // is at its place now
                            --i;
                            continue;
                        }
                        AnyPrinted = AnyPrinted || Pr->PrintFinished() || Pr->ContinuationMark() != Mark;
                        // An event that took a printable off the band (this one, or one before
                        // it) moved the ones after it down: the next is found from this one's
                        // place, and one that left no longer holds the band.
                        if (!FindControlAgain(this, i, Pr)) continue;
                    }
                    AllFinished = AllFinished && Pr->PrintFinished();
                    MaxExpanded = std::max(MaxExpanded, FExpanded);
                    if (HoldRecord()) CheckRunAlive();
                    // a text's event hid the record: the band's later texts would print another's
                    if (RecordGone() && PrintsTheRecord()) {
                        for (int j = 0; j < ControlCount(); ++j)
                            if (auto Rest = RpClassCast<TRpPrintable>(Controls(j))) Rest->SetPrintFinished(true);
                        AllFinished = true;
                        break;
                    }
                }
                FExpanded = MaxExpanded;
                if (FinalOrExport && P->Canvas()) {
                    BandFrameRect = FrameRect(SavedHeight + FExpanded + 1);
                    // The frame and its frame lines, on the page and to an export.
                    FFrame->PaintIt(P->Canvas(), BandFrameRect, P->XFactor(), P->YFactor());
                }
                if (!AllFinished) {
                    // nothing moved on a fresh page, or the band stays on its page: the rest can never
                    // fit, the control is finished
                    if (StaysOnPage || (!FirstPass && !AnyPrinted)) {
                        if (++FreshPagesWithoutProgress > 0) {
                            for (int i = 0; i < ControlCount(); ++i)
                                if (auto Pr = RpClassCast<TRpPrintable>(Controls(i))) Pr->SetPrintFinished(true);
                            AllFinished = true;
                            break;
                        }
                    } else {
                        FreshPagesWithoutProgress = 0;
                    }
                    R->RunState().DetailBreak = true;
                    R->NewColumn();
                    R->RunState().DetailBreak = false;
                    FExpanded = 0;
                    MaxExpanded = 0;
                }
                FirstPass = false;
            } while (!AllFinished);
        }
        // An HTML export marks where the band lies on the page with a hidden element.
        if (R->Exporting() && R->ExportFilter()->TakesHTMLTags()) {
            const TRect Box = FrameRect(SavedHeight + FExpanded);
            String Caption;
            GetBandTypeCaption(Caption);
            R->ExportFilter()->AcceptHTMLTag(
                QStringLiteral("<DIV id=\"%1\" name=\"%2\" class=\"rpband\" style=\"visibility:hidden;position:absolute;"
                               "left:%3px;top:!xx!px;width:%4px;height:%5px;\"></div>")
                    .arg(Name(), Caption.toHtmlEscaped())
                    .arg(Box.Left)
                    .arg(Box.Right - Box.Left)
                    .arg(Box.Bottom - Box.Top),
                Box.Top);
        }
        R->CurrentY += RoundToInt(SavedHeight + FExpanded);
    }
    if (!PrintIt && NotifyController && !FEnabled) NotifyController->NotifyClients(0);

    if (AfterPrint && !Designing) {
        AfterPrint(this, PrintIt);
        CheckRunAlive();
    }

    // The child printed after the band prints also when the band did not: vetoed by its
    // BeforePrint or disabled (the child has its own switch).
    if (TRpChildBand* Child = ChildBand();
        Child && (Child->PrintOrder == cboAfterParent || Child->PrintOrder == cboBeforeAndAfter)) {
        if (FRpBandType == rbGroupFooter) Child->FRpBandType = rbGroupFooter;
        if (FRpBandType == rbPageFooter) Child->FRpBandType = rbPageFooter;
        R->RunState().DetailBreak = false;
        R->PrintBand(Child);
        Child->FRpBandType = rbChild;
        if (AutoActivateChild) Child->SetBandEnabled(false);
    }
    R->RunState().DetailBreak = false;
}

void TRpCustomBand::SetZoom(int Value) {
    if (Value <= 0) return;
    inherited::SetZoom(Value);
    if (!FSize) return;
    FSize->SetZoom(Value);
    FSize->ApplyToParent();
}

void TRpCustomBand::Paint() {
    inherited::Paint();
    TCanvas* C = Canvas();
    if (FParentReport && FParentReport->Page() && FParentReport->Page()->Ruler()) {
        FFontSize = std::abs(FParentReport->Font()->Size());
        PaintRuler(FParentReport->ReportUnits());
    }
    C->Pen()->SetColor(DesignPalette().BandFramePenColor);
    C->Pen()->SetStyle(DesignPalette().BandFramePenStyle);
    C->Pen()->SetWidth(1);
    const int W = Width(), H = Height();
    C->Polyline({TPoint(0, 0), TPoint(W - 1, 0), TPoint(W - 1, H - 1), TPoint(0, H - 1), TPoint(0, 0)});
    const Extended F = ScreenDC()->LogPixelsX() / 254.0L;
    FFrame->PaintIt(C, TRect(0, 0, W - 1, H - 1), F, F);
    C->Brush()->SetStyle(bsClear);
    C->Font()->SetName(String::fromLatin1(DesignPalette().RulerFontName));
    C->Font()->SetSize(DesignPalette().RulerFontSize);
    C->Font()->SetColor(DesignPalette().RulerFontColor);
    String Caption;
    GetBandTypeCaption(Caption);
    C->TextOut(2, H - C->TextHeight(u"W"_s) - 4, Caption);
}

// ---- TRpChildBand -------------------------------------------------------------------------------

TRpChildBand::TRpChildBand(TComponent* AOwner) : TRpCustomBand(AOwner) { FRpBandType = rbChild; }

void TRpChildBand::Published(TPublished<TRpChildBand>& P) {
    P.Component("ParentBand", &TRpChildBand::ParentBand, &TRpChildBand::SetParentBand);
    P.Enum("PrintOrder", [](TRpChildBand* B) { return B->PrintOrder; },
           [](TRpChildBand* B, TCBPrintOrder V) { B->PrintOrder = V; },
           {"cboBeforeParent", "cboAfterParent", "cboBeforeAndAfter"})
        .Default(cboAfterParent);
}

void TRpChildBand::SetParentBand(TRpCustomBand* Value) {
    for (TRpCustomBand* B = Value; B;) {
        if (B == this) {
            CircularLink(this);
            return;
        }
        auto C = dynamic_cast<TRpChildBand*>(B);
        B = C ? C->FParentBand : nullptr;
    }
    if (!FParentReport) return;
    FParentBand = Value;
    if (Value) Value->FreeNotification(this);
    FParentReport->RebuildBandList();
}

void TRpChildBand::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FParentBand) FParentBand = nullptr;
}

// ---- TRpGroup -----------------------------------------------------------------------------------

TRpGroup::TRpGroup(TComponent* AOwner) : TRpCustomBand(AOwner) { FRpBandType = rbGroupHeader; }

void TRpGroup::Published(TPublished<TRpGroup>& P) {
    P.String("Expression", &TRpGroup::Expression, &TRpGroup::SetExpression);
    P.Component("FooterBand", &TRpGroup::FooterBand, &TRpGroup::SetFooterBand);
    P.Component("Master", &TRpGroup::Master, &TRpGroup::SetMaster);
    P.Boolean("ReprintOnNewPage", [](TRpGroup* G) { return G->ReprintOnNewPage; },
              [](TRpGroup* G, bool V) { G->ReprintOnNewPage = V; })
        .Default(0);
    P.Integer("GroupIndex", [](TRpGroup* G) { return G->GroupIndex; }, [](TRpGroup* G, int V) { G->GroupIndex = V; })
        .Default(0);
    P.String("GroupLevel", [](TRpGroup* G) { return G->GroupLevel; }, [](TRpGroup* G, const String& V) { G->GroupLevel = V; });
}

void TRpGroup::AfterConstruction() {
    inherited::AfterConstruction();
    FEvaluator = New<TRpEvaluator>();
    FGroupValue = new TRpEvResult();
}

void TRpGroup::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FEvaluator);
    delete FGroupValue;
    FGroupValue = nullptr;
    delete FPrevValue;
    FPrevValue = nullptr;
}

void TRpGroup::SetParent(TWinControl* AParent) {
    inherited::SetParent(AParent);
    if (!FMaster)
        if (auto R = dynamic_cast<TCustomRpReport*>(Parent())) SetMaster(R);
}

void TRpGroup::SetExpression(const String& Value) {
    if (Value == FExpression) return;
    FExpression = Value;
    // Set while the report runs (by a band's event, say): the records are grouped by the new
    // expression from the next one on, the run's value of the group being the old expression's.
    if (FEvaluator && FEvaluator->Prepared()) FEvaluator->Prepare(FExpression);
}

void TRpGroup::SetFooterBand(TRpCustomBand* Value) {
    FFooterBand = Value;
    if (Value) {
        Value->SetBandType(rbGroupFooter);
        Value->FreeNotification(this);
    }
    if (FParentReport) FParentReport->RebuildBandList();
}

void TRpGroup::SetMaster(TComponent* Value) {
    if (Value && !dynamic_cast<TCustomRpReport*>(Value) && !dynamic_cast<TRpControllerBand*>(Value)) return;
    // Leaving its loop while the run goes on, the group lets go of what the run compiled for it:
    // joining a loop again (in this run or a later one) it opens afresh on its expression then.
    if (Value != FMaster && FEvaluator->Prepared()) {
        UnprepareRun();
        FHasResult = false;
    }
    FMaster = Value;
    if (Value) Value->FreeNotification(this);
    if (FParentReport) FParentReport->RebuildBandList();
}

void TRpGroup::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FFooterBand) FFooterBand = nullptr;
    if (AComponent == FMaster) FMaster = nullptr;
}

void TRpGroup::PrepareRun() {
    FEvaluator->SetDataSets(FParentReport->AllDataSets());
    FEvaluator->SetEnvironment(FParentReport->Functions());
    if (TRpEvEnvironment* f = FParentReport->Functions()) FEvaluator->SetContext(f->Context());
    FEvaluator->Prepare(FExpression);
    FHasResult = false;
    FInGroup = false;
    PrintPageNumber = 1;
}

void TRpGroup::UnprepareRun() {
    FEvaluator->UnPrepare();
    FEvaluator->SetDataSets(nullptr);  // the report's list of the run goes with the run
}

namespace {
bool ResultsDiffer(const TRpEvResult& A, const TRpEvResult& B) {
    if (A.Kind != B.Kind) return true;
    switch (A.Kind) {
        case resInt: return A.intResult != B.intResult;
        case resDouble: return !(A.dblResult == B.dblResult);
        case resString: return A.StringVal != B.StringVal;
        case resBool: return A.booResult != B.booResult;
        case resError: return false;
    }
    return false;
}
} // namespace

void TRpGroup::ForceChange() {
    // a group that joined a loop while the run went on (made, or given this master, by an event)
    // was not there when the run prepared its groups
    if (!FEvaluator->Prepared() && FParentReport && FParentReport->AllDataSets()) PrepareRun();
    FStored = false;
    TRpEvResult V;
    Evaluate(V);
    Store(V);
    FReprint = true;
    FHasResult = true;
}

void TRpGroup::Store(TRpEvResult& Value) {
    if (!FPrevValue) FPrevValue = new TRpEvResult();
    std::swap(*FPrevValue, *FGroupValue);
    std::swap(*FGroupValue, Value);
    FPrevHasResult = FHasResult;
    FStored = true;
}

void TRpGroup::UndoCheck() {
    if (FStored) {
        std::swap(*FGroupValue, *FPrevValue);
        FHasResult = FPrevHasResult;
        FStored = false;
    }
    FReprint = false;
}

void TRpGroup::Evaluate(TRpEvResult& Value) {
    FEvaluator->Value(Value);
    // An expression whose function moved the loop's data set (one that filters it) may have read
    // its later fields on another record: it is evaluated again on the record the loop holds.
    if (HoldRecord()) {
        CheckRunAlive();
        FEvaluator->Value(Value);
    }
}

void TRpGroup::CheckChange() {
    FReprint = false;
    if (!FHasResult) {
        ForceChange();
        return;
    }
    FStored = false;
    TRpEvResult V;
    Evaluate(V);
    if (ResultsDiffer(*FGroupValue, V)) {
        Store(V);
        FReprint = true;
    }
}

// A group that an event took out of the report while the run goes on prints nothing more in it:
// neither its header nor its footer.
void TRpGroup::PrintHeader() {
    TCustomRpReport* R = FParentReport;
    if (!R) return;
    R->PrintBand(this);
    FInGroup = true;
    PrintPageNumber = R->PageNumber();
    PrintColumnNumber = R->CurrentColumn;
}

void TRpGroup::PrintFooter() {
    if (FFooterBand && FParentReport) FParentReport->PrintBand(FFooterBand);
    FInGroup = false;
}

// ---- controller bands ---------------------------------------------------------------------------

TRpControllerBand::TRpControllerBand(TComponent* AOwner) : TRpCustomBand(AOwner) {}

TRpController* TRpControllerBand::CreateController() {
    auto C = static_cast<TRpController*>(TRpCustomController::NewFor(this, true));
    C->Detail = this;
    return C;
}

void TRpControllerBand::AfterConstruction() {
    FController = CreateController();
    FController->SetSelfCheck(this);
    FController->PrintBefore = false;
    LocalVarCreated = false;
    inherited::AfterConstruction();
}

void TRpControllerBand::SetParentReport(TCustomRpReport* Value) {
    inherited::SetParentReport(Value);
    if (FParentReport && !LocalVarCreated) AddEnvironmentEntry();
}

void TRpControllerBand::SetName(const String& NewName) {
    if (LocalVarCreated) RemoveEnvironmentEntry();
    inherited::SetName(NewName);
    if (FParentReport) AddEnvironmentEntry();
}

void TRpControllerBand::AddEnvironmentEntry() {
    String Expression;
    GetEnvironmentExpression(Expression);
    if (Expression.isEmpty() || Name().isEmpty() || !FParentReport || !FParentReport->Functions()) return;
    FParentReport->Functions()->AddFunction(Name(), Expression);
    LocalVarCreated = true;
}

void TRpControllerBand::RemoveEnvironmentEntry() {
    if (FParentReport && FParentReport->Functions()) FParentReport->Functions()->DeleteFunction(Name());
    LocalVarCreated = false;
}

void TRpControllerBand::RegisterSelf() {
    if (FParentReport) FParentReport->RegisterBand(this);
}

void TRpSubDetail::RegisterSelf() {
    if (!FParentReport || ComponentState().Contains(csDestroying)) return;
    FParentReport->RegisterBand(HeaderBand());
    FParentReport->RegisterBand(this);
    FParentReport->RegisterBand(FooterBand());
}

void TRpControllerBand::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FController);
}

void TRpControllerBand::SetParent(TWinControl* AParent) {
    inherited::SetParent(AParent);
    if (!FMaster)
        if (auto R = dynamic_cast<TCustomRpReport*>(Parent())) SetMaster(R);
}

void TRpControllerBand::SetMaster(TComponent* Value) {
    if (Value == this) return;
    for (TComponent* M = Value; M;) {
        if (M == this) {
            CircularLink(this);
            return;
        }
        auto B = dynamic_cast<TRpControllerBand*>(M);
        M = B ? B->FMaster : nullptr;
    }
    FMaster = Value;
    FController->SetMaster(Value);
    if (Value) Value->FreeNotification(this);
    if (FParentReport) FParentReport->RebuildBandList();
}

bool TRpControllerBand::PrintBefore() const { return FController->PrintBefore; }
void TRpControllerBand::SetPrintBefore(bool Value) {
    if (Value == FController->PrintBefore) return;
    FController->PrintBefore = Value;
    if (FParentReport) FParentReport->RebuildBandList();
}
bool TRpControllerBand::PrintIfEmpty() const { return FController->PrintIfEmpty; }
void TRpControllerBand::SetPrintIfEmpty(bool Value) { FController->PrintIfEmpty = Value; }
void TRpControllerBand::AddNotifyClient(TRpPrintable* Printable) { FController->AddNotifyClient(Printable); }
void TRpControllerBand::RemoveNotifyClient(TRpPrintable* Printable) { FController->RemoveNotifyClient(Printable); }

void TRpControllerBand::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMaster) FMaster = nullptr;
}

TRpSubDetail::TRpSubDetail(TComponent* AOwner) : TRpControllerBand(AOwner) {
    FRpBandType = rbSubDetail;
    FBands = New<TRpSubDetailGroupBands>(this);
}
void TRpSubDetail::Published(TPublished<TRpSubDetail>& P) {
    P.Object("Bands", &TRpSubDetail::Bands);
    P.Component("DataSet", &TRpSubDetail::DataSet, &TRpSubDetail::SetDataSet);
    P.Component("FooterBand", &TRpSubDetail::FooterBand, &TRpSubDetail::SetFooterBand);
    P.Component("HeaderBand", &TRpSubDetail::HeaderBand, &TRpSubDetail::SetHeaderBand);
    P.EventOf<void(TObject*, bool&)>("OnNeedData", &TRpSubDetail::OnNeedData, &TRpSubDetail::SetOnNeedData);
    P.Boolean("PrintBefore", &TRpSubDetail::PrintBefore, &TRpSubDetail::SetPrintBefore).Default(0);
    P.Boolean("PrintIfEmpty", &TRpSubDetail::PrintIfEmpty, &TRpSubDetail::SetPrintIfEmpty).Default(1);
    P.Component("Master", &TRpSubDetail::Master, &TRpSubDetail::SetMaster);
}

void TRpReportBands::Published(TPublished<TRpReportBands>& P) {
    P.Boolean("HasTitle", &TRpReportBands::HasTitle, &TRpReportBands::SetHasTitle).Stored(false);
    P.Boolean("HasPageHeader", &TRpReportBands::HasPageHeader, &TRpReportBands::SetHasPageHeader).Stored(false);
    P.Boolean("HasColumnHeader", &TRpReportBands::HasColumnHeader, &TRpReportBands::SetHasColumnHeader).Stored(false);
    P.Boolean("HasDetail", &TRpReportBands::HasDetail, &TRpReportBands::SetHasDetail).Stored(false);
    P.Boolean("HasPageFooter", &TRpReportBands::HasPageFooter, &TRpReportBands::SetHasPageFooter).Stored(false);
    P.Boolean("HasSummary", &TRpReportBands::HasSummary, &TRpReportBands::SetHasSummary).Stored(false);
}

void TRpSubDetailGroupBands::Published(TPublished<TRpSubDetailGroupBands>& P) {
    P.Boolean("HasHeader", &TRpSubDetailGroupBands::HasHeader, &TRpSubDetailGroupBands::SetHasHeader).Stored(false);
    P.Boolean("HasFooter", &TRpSubDetailGroupBands::HasFooter, &TRpSubDetailGroupBands::SetHasFooter).Stored(false);
}

void TRpSubDetail::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FBands);
}

bool TRpSubDetailGroupBands::HasHeader() const { return FOwner && FOwner->HeaderBand(); }
bool TRpSubDetailGroupBands::HasFooter() const { return FOwner && FOwner->FooterBand(); }
void TRpSubDetailGroupBands::SetHasHeader(bool Value) {
    if (!FOwner || !FOwner->ParentReport() || Value == HasHeader()) return;
    if (Value) {
        FOwner->SetHeaderBand(FOwner->ParentReport()->CreateBand(rbGroupHeader));
    } else {
        TRpCustomBand* B = FOwner->HeaderBand();
        FOwner->SetHeaderBand(nullptr);
        B->Free();
    }
}
void TRpSubDetailGroupBands::SetHasFooter(bool Value) {
    if (!FOwner || !FOwner->ParentReport() || Value == HasFooter()) return;
    if (Value) {
        FOwner->SetFooterBand(FOwner->ParentReport()->CreateBand(rbGroupFooter));
    } else {
        TRpCustomBand* B = FOwner->FooterBand();
        FOwner->SetFooterBand(nullptr);
        B->Free();
    }
}
TDataSet* TRpSubDetail::DataSet() const { return FController->DataSet(); }
void TRpSubDetail::SetDataSet(TDataSet* Value) { FController->SetDataSet(Value); }
TRpCustomBand* TRpSubDetail::HeaderBand() const { return FController->Header; }
void TRpSubDetail::SetHeaderBand(TRpCustomBand* Value) {
    FController->Header = Value;
    if (Value) {
        Value->SetBandType(rbGroupHeader);
        Value->FreeNotification(FController);
    }
}
TRpCustomBand* TRpSubDetail::FooterBand() const { return FController->Footer; }
void TRpSubDetail::SetFooterBand(TRpCustomBand* Value) {
    FController->Footer = Value;
    if (Value) {
        Value->SetBandType(rbGroupFooter);
        Value->FreeNotification(FController);
    }
}
TRpOnNeedDataEvent TRpSubDetail::OnNeedData() const { return FController->OnNeedData; }
void TRpSubDetail::SetOnNeedData(const TRpOnNeedDataEvent& Value) { FController->OnNeedData = Value; }

