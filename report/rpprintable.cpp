#include "report/rpprintable.h"

#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpframe.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

// Values read back through unit conversions are compared with a little slack: a pixel length
// stored as native units does not always come back bit for bit.
bool Differs(Extended A, Extended B) { return std::fabs(A - B) > 1e-7L; }

int ToPixels(Extended V) { return int(Round(V)); }

}  // namespace

// ---- TRpPrintableSize ----------------------------------------------------------------------------

TRpPrintableSize::TRpPrintableSize(TRpPrintable* AParent) : FParent(AParent) {}

void TRpPrintableSize::Published(TPublished<TRpPrintableSize>& P) {
    P.Extended("Height", &TRpPrintableSize::Height, &TRpPrintableSize::SetHeight).Stored(false);
    P.Extended("Left", &TRpPrintableSize::Left, &TRpPrintableSize::SetLeft).Stored(false);
    P.Extended("Top", &TRpPrintableSize::Top, &TRpPrintableSize::SetTop).Stored(false);
    P.Extended("Width", &TRpPrintableSize::Width, &TRpPrintableSize::SetWidth).Stored(false);
}

Extended TRpPrintableSize::GetValue(int Index) {
    Extended R = 0;
    switch (Index) {
        case 0: R = NativeToUnits(GetUnits(), false, FHeight); break;
        case 1: R = NativeToUnits(GetUnits(), true, FLeft); break;
        case 2: R = NativeToUnits(GetUnits(), false, FTop); break;
        case 3: R = NativeToUnits(GetUnits(), true, FWidth); break;
        default: return 0;
    }
    if (GetUnits() == Pixels && FParent) {
        // Bands and reports are panels of their own class; anything else is asked the long way.
        TWinControl* Holder = FParent->Parent();
        IRpPanel* Panel = RpClassCast<TRpBasePanel>(Holder);
        if (!Panel) Panel = dynamic_cast<IRpPanel*>(Holder);
        if (Panel) R = R * Panel->PanelZoom() / 100;
    }
    return R;
}

void TRpPrintableSize::SetValue(int Index, Extended Value) {
    ++FNativeStamp;
    switch (Index) {
        case 0: FHeight = UnitsToNative(GetUnits(), false, Value); break;
        case 1: FLeft = UnitsToNative(GetUnits(), true, Value); break;
        case 2: FTop = UnitsToNative(GetUnits(), false, Value); break;
        case 3: FWidth = UnitsToNative(GetUnits(), true, Value); break;
        default: break;
    }
    ApplyToParent();
}

void TRpPrintableSize::SetPixelBounds(const TPixelBounds& Bounds, const TPixelBounds& Shown) {
    // The values in pixels as SetValue reads them, each stored when it differs from what the
    // native value shows, and the control's bounds set once (a fit during a run changes the left
    // and the width of a text for each record: the parent's layout is asked once, not twice).
    TPixelBounds Applied;
    if (!TakePixelBounds(Bounds, Shown, Applied) || !FParent) return;
    FParentUpdating = true;
    try {
        FParent->SetBounds(Applied.Left, Applied.Top, Applied.Width, Applied.Height);
    } catch (...) {
        FParentUpdating = false;
        throw;
    }
    FParentUpdating = false;
}

bool TRpPrintableSize::TakePixelBounds(const TPixelBounds& Bounds, const TPixelBounds& Shown, TPixelBounds& Applied) {
    IRpPanel* Panel = nullptr;
    if (FParent) {
        TWinControl* Holder = FParent->Parent();
        Panel = RpClassCast<TRpBasePanel>(Holder);
        if (!Panel) Panel = dynamic_cast<IRpPanel*>(Holder);
    }
    const int PanelZoom = Panel ? Panel->PanelZoom() : 100;
    // as GetValue and SetValue compute them in pixels
    auto Shows = [&](bool Horizontal, Extended Native) {
        const Extended R = NativeToUnits(Pixels, Horizontal, Native);
        return Panel ? R * PanelZoom / 100 : R;
    };
    bool Changed = false;
    // Shown at 100 % (a run's pixels), the value a native value shows is within the slack of a
    // pixel only when it rounds to that pixel, which is Showing: another pixel differs from it
    // (a native value that is no number shows none and is asked as it always was). And a whole
    // pixel's native value comes back as that pixel: the way back divides out the same factors
    // the way there multiplied in, in long double, within 2^-30 of the pixel for any int.
    const bool Plain = PanelZoom == 100 && FResolution != 0 && FZoom != 0;
    // A value the control already shows for its native one keeps the native value: a coordinate
    // given again beside one that changes is not rounded to the pixel. Applied: the pixels the
    // control is given for the native value (as ApplyToParent works them out).
    auto Take = [&](bool Horizontal, Extended& Native, int Value, int Showing, int& Applied) {
        Applied = Showing;
        if (Showing == Value) return;
        if (Plain && !std::isnan(Native)) {
            Native = UnitsToNative(Pixels, Horizontal, Value);
            Applied = Value;
            Changed = true;
            return;
        }
        if (!Differs(Shows(Horizontal, Native), Value)) return;
        Native = UnitsToNative(Pixels, Horizontal, Value);
        Applied = ToPixels(NativeToUnits(Pixels, Horizontal, Native));
        Changed = true;
    };
    Take(false, FHeight, Bounds.Height, Shown.Height, Applied.Height);
    Take(true, FWidth, Bounds.Width, Shown.Width, Applied.Width);
    Take(false, FTop, Bounds.Top, Shown.Top, Applied.Top);
    Take(true, FLeft, Bounds.Left, Shown.Left, Applied.Left);
    if (Changed) ++FNativeStamp;
    return Changed;
}

void TRpPrintableSize::ApplyToParent() {
    if (!FParent) return;
    const TPixelBounds B = PixelBounds();
    FParentUpdating = true;
    try {
        FParent->SetBounds(B.Left, B.Top, B.Width, B.Height);
    } catch (...) {
        FParentUpdating = false;
        throw;
    }
    FParentUpdating = false;
}

TRpPrintableSize::TPixelBounds TRpPrintableSize::PixelBounds() {
    return {ToPixels(NativeToUnits(Pixels, true, FLeft)), ToPixels(NativeToUnits(Pixels, false, FTop)),
            ToPixels(NativeToUnits(Pixels, true, FWidth)), ToPixels(NativeToUnits(Pixels, false, FHeight))};
}

void TRpPrintableSize::LoadStoredValues(TReader* Reader) {
    Reader->ReadListBegin();
    Extended* Fields[4] = {&FHeight, &FLeft, &FTop, &FWidth};
    ++FNativeStamp;
    // A damaged layout's value that is no number, or a height or width below 0, is passed over:
    // the printable keeps the one it has.
    for (int i = 0; i < 4 && !Reader->EndOfList(); ++i) {
        const Extended Value = Reader->ReadFloat();
        if (!std::isfinite(Value) || ((i == 0 || i == 3) && Value < 0)) continue;
        *Fields[i] = Value;
    }
    while (!Reader->EndOfList()) Reader->ReadFloat();
    Reader->ReadListEnd();
}

void TRpPrintableSize::SaveStoredValues(TWriter* Writer) {
    Writer->WriteListBegin();
    Writer->WriteFloat(FHeight);
    Writer->WriteFloat(FLeft);
    Writer->WriteFloat(FTop);
    Writer->WriteFloat(FWidth);
    Writer->WriteListEnd();
}

void TRpPrintableSize::Assign(TPersistent* Source) {
    if (Source && Source->Is<TRpPrintableSize>()) {
        auto S = static_cast<TRpPrintableSize*>(Source);
        FHeight = S->FHeight;
        FLeft = S->FLeft;
        FTop = S->FTop;
        FWidth = S->FWidth;
        ++FNativeStamp;
        ApplyToParent();
        return;
    }
    inherited::Assign(Source);
}

// ---- TRpPrintable --------------------------------------------------------------------------------

TRpPrintable::TRpPrintable(TComponent* AOwner) : TCustomControl(AOwner) {}

TRpPrintable::~TRpPrintable() = default;

void TRpPrintable::AfterConstruction() {
    inherited::AfterConstruction();
    FSize = New<TRpPrintableSize>(this);
    FFrame = New<TRpFrame>();
    FFrame->SetParent(this);
    SetColor(TColor(0xFFFFFF));
    ButtonDown = false;
    FAlignment = taLeftJustify;
    FAlignToBand = false;
    AlignUpdating = false;
    FPrintFinished = true;
    FIsPrinting = false;
    LoadedTop = LoadedWidth = LoadedHeight = LoadedLeft = 0;
    // The size takes the bounds the control is made with, also when a stream being read makes it:
    // otherwise its first values would be the ones remembered as the stream's (a control at the
    // band's top or left edge would come back 2 mm in).
    FSize->SetPixelBounds({Left(), Top(), 10, 10}, FSize->PixelBounds());
}

void TRpPrintable::BeforeDestruction() {
    inherited::BeforeDestruction();
    // The size object is gone first: bounds changes while the control is taken apart go nowhere.
    TRpPrintableSize* S = FSize;
    FSize = nullptr;
    if (S) S->Free();
    FreeAndNil(FFrame);
}

void TRpPrintable::Published(TPublished<TRpPrintable>& P) {
    // The printable's place is its Size, in the report's units: the control's are not written.
    HideControlPropertiesRp(P, true);
    P.Boolean("Enabled", &TRpPrintable::Enabled, &TRpPrintable::SetEnabled).Default(1);
    P.Object("Frame", &TRpPrintable::Frame, &TRpPrintable::SetFrame);
    P.Object("Size", &TRpPrintable::Size, &TRpPrintable::SetSize);
    P.Integer("XLColumn", &TRpPrintable::XLColumn, &TRpPrintable::SetXLColumn).Default(0);
    P.Enum("XLNumFormat", &TRpPrintable::XLNumFormat, &TRpPrintable::SetXLNumFormat,
           {"nfGeneral", "nfInteger", "nfDec2", "nfIntRound", "nfCurrencyNS", "nfCurrency", "nfCurrency2",
            "nfCurrencyDec", "nfCurrencyDec2", "nfPercent", "nfPercentDec2", "nfFraction", "nfFraction2", "nfDate1",
            "nfDate2", "nfDate3", "nfDate4", "nfTime1", "nfTime2", "nfTime3", "nfTime4", "nfDateTime"})
        .Default(nfGeneral);
    P.Boolean("ActiveInPreview", &TRpPrintable::ActiveInPreview, &TRpPrintable::SetActiveInPreview).Default(0);
}

void TRpPrintable::ReadState(TReader* Reader) {
    if (auto* P = dynamic_cast<TWinControl*>(Reader->Parent()); P && P != Parent()) SetParent(P);
    inherited::ReadState(Reader);
}

bool TRpPrintable::IsPrintEnabled() { return Enabled() || !Visible(); }

TClass TRpPrintable::GetEditorClass() { return TRpPrintableEditor::StaticClass(); }

IRpBand* TRpPrintable::ParentBand() const {
    if (auto* Band = RpClassCast<TRpCustomBand>(Parent())) return Band;
    return dynamic_cast<IRpBand*>(Parent());
}

void TRpPrintable::AlignInBand() {
    if (!FAlignToBand) return;
    AlignUpdating = true;
    try {
        IRpBand* Band = ParentBand();
        switch (FAlignment) {
            case taLeftJustify: SetLeft(0); break;
            case taRightJustify:
                if (Band) SetLeft(Parent()->Width() - Width());
                break;
            case taCenter:
                if (Band) SetLeft((Parent()->Width() - Width()) / 2);
                break;
        }
    } catch (...) {
        AlignUpdating = false;
        throw;
    }
    AlignUpdating = false;
}

void TRpPrintable::Prepare() {
    FIsPrinting = true;
    // A run starts every printable afresh: one that ended while a stretching control still had
    // more for the next page (cancelled, or failed there) does not go on with its rest.
    FPrintFinished = true;
}

void TRpPrintable::Unprepare() { FIsPrinting = false; }

TRect TRpPrintable::PrintRect(TRpPrinter* P, int OfsX, int OfsY) const {
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    return TRect(P->XPos(L), P->YPos(T), P->XPos(L + FSize->NativeWidth()), P->YPos(T + FSize->NativeHeight()));
}

void TRpPrintable::Print(int OfsX, int OfsY) {
    if (!FParentReport || !(FParentReport->FinalPass() || FParentReport->Exporting()) || !FFrame->AnyFrame()) return;
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    FFrame->PaintIt(P->Canvas(), PrintRect(P, OfsX, OfsY), P->XFactor(), P->YFactor());
}

void TRpPrintable::ControllerNotify(int Operation) {
    if (Operation == 2) AlignInBand();
}

void TRpPrintable::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    if (FAlignToBand) AlignInBand();
    Invalidate();
}

void TRpPrintable::SetAlignToBand(bool Value) {
    FAlignToBand = Value;
    AlignInBand();
}

void TRpPrintable::SetFrame(TRpFrame* Value) {
    if (Value && Value != FFrame) FFrame->Assign(Value);
    Invalidate();
}

void TRpPrintable::SetSize(TRpPrintableSize* Value) {
    if (Value && Value != FSize) FSize->Assign(Value);
}

void TRpPrintable::GetExpandedHeight(Extended& NewHeight) { (void)NewHeight; }

String TRpPrintable::GetFieldString() { return String(); }

bool TRpPrintable::Transparent() const { return !ControlStyle().Contains(csOpaque); }

void TRpPrintable::SetTransparent(bool Value) {
    if (Value == Transparent()) return;
    TControlStyle S = ControlStyle();
    if (Value)
        S.Exclude(csOpaque);
    else
        S.Include(csOpaque);
    SetControlStyle(S);
    Invalidate();
}

int TRpPrintable::Zoom() const { return FSize ? FSize->Zoom() : 100; }

void TRpPrintable::SetZoom(int Value) {
    if (!FSize) return;
    FSize->SetZoom(Value);
    FSize->ApplyToParent();
}

void TRpPrintable::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (!FSize || FSize->ParentUpdating()) {
        inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
        if (FSize && FParentReport && !FPrintResizing) FParentReport->Modify();
    } else if (ComponentState().Contains(csLoading) || (FParentReport && FParentReport->PreparingDesignTime())) {
        if (ALeft != 0) LoadedLeft = ALeft;
        if (ATop != 0) LoadedTop = ATop;
        if (AWidth != 0) LoadedWidth = AWidth;
        if (AHeight != 0) LoadedHeight = AHeight;
    } else if (const TRpPrintableSize::TPixelBounds Bounds{ALeft, ATop, AWidth, AHeight}, Shown = FSize->PixelBounds();
               Bounds == Shown) {
        // The bounds the native values are shown at (a parent laying its children out again, a
        // zoom applied): the layout's own values stay, which a pixel would round at every zoom.
        if (Left() != ALeft || Top() != ATop || Width() != AWidth || Height() != AHeight) FSize->ApplyToParent();
    } else if (!FAlignToBand) {
        FSize->SetPixelBounds(Bounds, Shown);
    } else {
        // A control aligned to its band is put in the band after each value, as it always was.
        FSize->SwitchToPixels();
        try {
            if (Differs(FSize->GetValue(0), AHeight)) FSize->SetValue(0, AHeight);
            if (Differs(FSize->GetValue(3), AWidth)) FSize->SetValue(3, AWidth);
            if (Differs(FSize->GetValue(2), ATop)) FSize->SetValue(2, ATop);
            if (Differs(FSize->GetValue(1), ALeft)) FSize->SetValue(1, ALeft);
        } catch (...) {
            FSize->RestoreUnits();
            throw;
        }
        FSize->RestoreUnits();
    }
    if (FAlignToBand && !AlignUpdating) AlignInBand();
}

void TRpPrintable::Loaded() {
    inherited::Loaded();
    FSize->AfterLoad();
    int L = Left(), T = Top(), W = Width(), H = Height();
    if (L == 0 && LoadedLeft != 0) L = LoadedLeft;
    if (T == 0 && LoadedTop != 0) T = LoadedTop;
    if (W == 0 && LoadedWidth != 0) W = LoadedWidth;
    if (H == 0 && LoadedHeight != 0) H = LoadedHeight;
    if (L != Left() || T != Top() || W != Width() || H != Height()) SetBounds(L, T, W, H);
}

void TRpPrintable::AttachToReport(IRpReport* Report) {
    // The report is not the printable's: the form frees its components in any order, and a report
    // freed first is let go of (Notification).
    if (Report != FParentReport && Report)
        if (TComponent* C = Report->ReportComponent()) C->FreeNotification(this);
    FParentReport = Report;
    FSize->SetParentReport(Report);
    Extended T = FSize->Top();
    Extended L = FSize->Left();
    SetZoom(Report->ReportZoom());
    FSize->SetTop(T);
    FSize->SetLeft(L);
}

void TRpPrintable::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // (the siblings of a form hear of every removal: the report's own component is compared)
    if (Operation == opRemove && FParentReport && AComponent == FParentReport->ReportComponent()) {
        FParentReport = nullptr;
        if (FSize) FSize->SetParentReport(nullptr);
    }
}

void TRpPrintable::SetParent(TWinControl* AParent) {
    inherited::SetParent(AParent);
    FollowParentBiDiMode();
    if (!FSize || !AParent) return;
    if (auto Report = dynamic_cast<IRpReport*>(AParent)) {
        FSize->SetUnits(Report->ReportUnits());
        AttachToReport(Report);
    } else if (auto Band = dynamic_cast<IRpBand*>(AParent)) {
        FSize->SetUnits(Band->BandUnits());
        if (IRpReport* R = Band->BandReport()) AttachToReport(R);
        FSize->SetTop(FSize->Top());
        FSize->SetLeft(FSize->Left());
    }
}

void TRpPrintable::SetBiDiMode(TBiDiMode Value) {
    FParentBiDiMode = false;
    inherited::SetBiDiMode(Value);
}

void TRpPrintable::SetParentBiDiMode(bool Value) {
    if (FParentBiDiMode == Value) return;
    FParentBiDiMode = Value;
    FollowParentBiDiMode();
}

void TRpPrintable::FollowParentBiDiMode() {
    if (FParentBiDiMode && Parent()) inherited::SetBiDiMode(Parent()->BiDiMode());
}

void TRpPrintable::Dispatch(TMessage& Message) {
    // A change of the parent's (or an ancestor's) order reaches the children with the control
    // that changed; the control's own change comes without one.
    if (Message.Msg == CM_BIDIMODECHANGED && Message.LParam != 0) FollowParentBiDiMode();
    inherited::Dispatch(Message);
}

void TRpPrintable::PaintCorners() {
    TCanvas* C = Canvas();
    C->Pen()->SetColor(clBlack);
    C->Pen()->SetStyle(psSolid);
    C->Pen()->SetWidth(1);
    const int W = Width(), H = Height();
    C->Polyline({TPoint(0, 3), TPoint(0, 0), TPoint(3, 0)});
    C->Polyline({TPoint(0, H - 4), TPoint(0, H - 1), TPoint(3, H - 1)});
    C->Polyline({TPoint(W - 4, 0), TPoint(W - 1, 0), TPoint(W - 1, 3)});
    C->Polyline({TPoint(W - 4, H - 1), TPoint(W - 1, H - 1), TPoint(W - 1, H - 4)});
}

void TRpPrintable::Paint() {
    if (FIsPrinting) return;
    TCanvas* C = Canvas();
    if (!Transparent()) {
        C->Brush()->SetColor(clWhite);
        C->Brush()->SetStyle(bsSolid);
        C->FillRect(ClientRect());
    }
    PaintCornersAndFrame();
}

void TRpPrintable::PaintCornersAndFrame() {
    PaintCorners();
    const Extended F = Extended(Zoom()) * (ScreenDpi() / 254.0L) / 100;
    TRect R = ClientRect();
    R.Right -= 1;
    R.Bottom -= 1;
    FFrame->PaintIt(Canvas(), R, F, F);
}

// ---- the report unit's start-up ------------------------------------------------------------------

namespace {

const TRpDesignPalette HighColourPalette{psSolid, psSolid, TColor(0xF9F9F9), TColor(0xF0F0F0), "Small Fonts",
                                         TColor(0x707070), 6, psDot, TColor(0xFF8080), psDot, TColor(0x606060)};
const TRpDesignPalette LowColourPalette{psDot, psSolid, TColor(0xC0C0C0), TColor(0xC0C0C0), "Small Fonts",
                                        TColor(0xC0C0C0), 6, psDash, TColor(0x808080), psSolid, TColor(0x808080)};
const TRpDesignPalette* ChosenPalette = nullptr;

// The screen's colour count as the device capability reports it: -1 above 8 bits per pixel.
int ScreenNumColors() {
    QScreen* S = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                               : nullptr;
    int Depth = S ? S->depth() : 32;
    return Depth > 8 ? -1 : (1 << Depth);
}

}  // namespace

const TRpDesignPalette& RpDesignPaletteFor(int NumColors) {
    return (NumColors > 256 || NumColors < 0) ? HighColourPalette : LowColourPalette;
}

void RpReportUnitStartup() {
    if (ChosenPalette) return;
    ChosenPalette = &RpDesignPaletteFor(ScreenNumColors());
    (void)UsesUSMeasurement();
}

const TRpDesignPalette& DesignPalette() {
    RpReportUnitStartup();
    return *ChosenPalette;
}

void TRpPrintable::PictureChanged(TPicture* Picture, bool AutoSize) {
    if (AutoSize && Picture->Width() > 0 && Picture->Height() > 0)
        SetBounds(Left(), Top(), Picture->Width(), Picture->Height());
    TGraphic* G = Picture->Graphic();
    const bool Opaque = G && G->Is<TBitmap>() && G->Width() >= Width() && G->Height() >= Height();
    TControlStyle S = ControlStyle();
    if (Opaque)
        S.Include(csOpaque);
    else
        S.Exclude(csOpaque);
    SetControlStyle(S);
    Invalidate();
}

TCanvas* TRpPrintable::PictureCanvas(TPicture* Picture) {
    if (!Picture->Graphic()) {
        TOwned<TBitmap> B = NewOwned<TBitmap>();
        B->SetSize(Width(), Height());
        Picture->SetGraphic(B.get());
    }
    if (Picture->Graphic()->Is<TBitmap>()) return static_cast<TBitmap*>(Picture->Graphic())->Canvas();
    return nullptr;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IRpBand::~IRpBand() = default;
IRpNotifyMaster::~IRpNotifyMaster() = default;
void IRpNotifyMaster::RemoveNotifyClient(TRpPrintable*) {}
IRpPanel::~IRpPanel() = default;
IRpReport::~IRpReport() = default;
TRpPrintableEditor::~TRpPrintableEditor() = default;
