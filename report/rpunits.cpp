/*
 * Keeps band and page lengths in tenths of a millimetre and converts them only as they are read,
 * set or pushed to a control or report. Getters and setters go through NativeToUnits and
 * UnitsToNative in the current units, so changing units never alters a stored length. A setter
 * stores the native value, then hands the parent a size in whole pixels. Streaming bypasses the
 * units: the native numbers travel as one ordered list, which a band applies after loading and a
 * page at the end of its own read. SwitchToPixels and RestoreUnits must be paired around temporary
 * unit changes.
 */
#include "report/rpunits.h"

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/rtlmath.h"

#include <cmath>
#include <iterator>

// ---- TRpUnitBase ---------------------------------------------------------------------------------

TRpUnitBase::TRpUnitBase() {
    FUnits = UsesUSMeasurement() ? Inches : MM;
    SavedUnits = FUnits;
    FResolution = Screen ? Screen->PixelsPerInch() : 96;
}

namespace {

// Font size of the report for character units; a report without a font size counts as 10 points.
Extended CharacterFontSize(IRpUnitsReport* Report) {
    // The sign of the font size is dropped, so -12 counts as 12. A null report or a size of 0
    // falls through to 10, which keeps the character factors from dividing by zero.
    int Size = Report ? std::abs(Report->ReportFontSize()) : 0;
    return Size > 0 ? Size : 10;
}

}  // namespace

Extended TRpUnitBase::NativeToUnits(TRpUnit AUnits, bool Horizontal, Extended X) {
    switch (AUnits) {
        case MM: return X / 10;
        case Inches: return X / 254;
        // Zoom applies to pixels only: 254 native units at 96 pixels per inch give 96 pixels at
        // zoom 100 and 48 at zoom 50.
        case Pixels: return X / (254.0L / FResolution) * FZoom / 100;
        case Characters: {
            Extended F = CharacterFontSize(FParentReport);
            return Horizontal ? X / CharWidthFactor(F) / 10 : X / CharHeightFactor(F) / 10;
        }
        case Native: break;
    }
    return X;
}

// Exact counterpart of NativeToUnits; a change to one formula needs the same change in the other,
// or a value set and read back would differ. The pixel case divides by FZoom, which SetZoom keeps
// above 0.
Extended TRpUnitBase::UnitsToNative(TRpUnit AUnits, bool Horizontal, Extended X) {
    switch (AUnits) {
        case MM: return X * 10;
        case Inches: return X * 254;
        case Pixels: return X * (254.0L / FResolution) / FZoom * 100;
        case Characters: {
            Extended F = CharacterFontSize(FParentReport);
            return Horizontal ? X * CharWidthFactor(F) * 10 : X * CharHeightFactor(F) * 10;
        }
        case Native: break;
    }
    return X;
}

void TRpUnitBase::DefineProperties(TFiler* Filer) {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("Values"), [this](TReader* Reader) { LoadStoredValues(Reader); },
        [this](TWriter* Writer) { SaveStoredValues(Writer); }, true);
}

void TRpUnitBase::SetZoom(int Value) {
    if (Value > 0) FZoom = Value;
}

void TRpUnitBase::SwitchToPixels() {
    const TRpUnit Current = GetUnits();
    // Only the outermost switch records SavedUnits, the units an unpaired RestoreUnits falls back
    // to.
    if (FSwitchDepth == 0) SavedUnits = Current;
    if (FSwitchDepth < int(std::size(FSwitchedFrom))) FSwitchedFrom[FSwitchDepth] = Current;
    // The depth grows even when the four slots are full, so every RestoreUnits still matches its
    // own switch. A fifth nested switch is not recorded, and its restore sets Pixels.
    ++FSwitchDepth;
    SetUnits(Pixels);
}

void TRpUnitBase::RestoreUnits() {
    if (FSwitchDepth == 0) {
        SetUnits(SavedUnits);
        return;
    }
    --FSwitchDepth;
    SetUnits(FSwitchDepth < int(std::size(FSwitchedFrom)) ? FSwitchedFrom[FSwitchDepth] : Pixels);
}

// ---- TRpBandSize ---------------------------------------------------------------------------------

void TRpBandSize::Published(TPublished<TRpBandSize>& P) {
    // Both properties are views in the current units and are not streamed; the native numbers are
    // stored through "Values" instead.
    P.Extended("Height", &TRpBandSize::Height, &TRpBandSize::SetHeight).Stored(false);
    P.Extended("Width", &TRpBandSize::Width, &TRpBandSize::SetWidth).Stored(false);
}

Extended TRpBandSize::GetValue(int Index) {
    if (Index == 0) return NativeToUnits(GetUnits(), false, FLength);
    return NativeToUnits(GetUnits(), true, FWidth);
}

// With millimetres current, a height of 25 is stored as 250; at 96 pixels per inch and zoom 100
// the parent then gets Round(94.49) = 94 pixels.
void TRpBandSize::SetValue(int Index, Extended Value) {
    if (Index == 0)
        FLength = UnitsToNative(GetUnits(), false, Value);
    else
        FWidth = UnitsToNative(GetUnits(), true, Value);
    ApplyToParent();
}

void TRpBandSize::Assign(TPersistent* Source) {
    if (Source && Source->Is<TRpBandSize>()) {
        // Native lengths are copied, so the two objects may show different units. Units, zoom,
        // resolution and parent stay those of the target.
        auto* S = static_cast<TRpBandSize*>(Source);
        FLength = S->FLength;
        FWidth = S->FWidth;
        ApplyToParent();
        return;
    }
    inherited::Assign(Source);
}

void TRpBandSize::ApplyToParent() {
    if (!FParent) return;
    // While SetBounds runs, ParentUpdating() tells code reacting to the resize that it came from
    // here. The flag is cleared on an exception too, otherwise it would stay raised.
    FParentUpdating = true;
    try {
        FParent->SetBounds(FParent->Left(), FParent->Top(), int(Round(NativeToUnits(Pixels, true, FWidth))),
                           int(Round(NativeToUnits(Pixels, false, FLength))));
    } catch (...) {
        FParentUpdating = false;
        throw;
    }
    FParentUpdating = false;
}

void TRpBandSize::LoadStoredValues(TReader* Reader) {
    Reader->ReadListBegin();
    // A damaged layout's size that is no size (not a number, below 0) is passed over: the band
    // keeps the one it has. So is a value the list lacks, and one beyond the two it holds.
    Extended* Fields[2] = {&FLength, &FWidth};
    for (int i = 0; i < 2 && !Reader->EndOfList(); ++i) {
        // The value is consumed before it is checked, so a rejected length still uses up its place
        // and the width is not read into it.
        const Extended Value = Reader->ReadFloat();
        if (std::isfinite(Value) && Value >= 0) *Fields[i] = Value;
    }
    while (!Reader->EndOfList()) Reader->ReadFloat();
    Reader->ReadListEnd();
}

// Length comes first, then width: the order LoadStoredValues expects.
void TRpBandSize::SaveStoredValues(TWriter* Writer) {
    Writer->WriteListBegin();
    Writer->WriteFloat(FLength);
    Writer->WriteFloat(FWidth);
    Writer->WriteListEnd();
}

// ---- TRpPage -------------------------------------------------------------------------------------

TRpPage::TRpPage(IRpUnitsReport* AParent) {
    FParentReport = AParent;
    // Defaults are set field by field: the report being built is not asked to lay out yet.
    TRpPaperSize Paper = A4;
    Extended Margin = 100;  // 10 mm
    if (UsesUSMeasurement()) {
        FUnits = Inches;
        Paper = Letter;
        Margin = 127;  // 0.5 in
    } else {
        FUnits = MM;
    }
    SavedUnits = FUnits;
    TRpPaperDimensions D = RpPaperDimensions(Paper);
    FPaperSize = Paper;
    // The paper table is in millimetres, so a width of 210 is kept as 2100.
    FWidth = D.Width * 10;
    FLength = D.Length * 10;
    FTopMargin = FBottomMargin = FLeftMargin = FRightMargin = Margin;
    FColumnSpace = 0;
    FRuler = true;
    FColumns = 1;
    FPrintOrder = ColByCol;
    FContinuous = false;
}

void TRpPage::Published(TPublished<TRpPage>& P) {
    P.Extended("BottomMargin", &TRpPage::BottomMargin, &TRpPage::SetBottomMargin).Stored(false);
    P.Extended("Length", &TRpPage::Length, &TRpPage::SetLength).Stored(false);
    P.Extended("TopMargin", &TRpPage::TopMargin, &TRpPage::SetTopMargin).Stored(false);
    P.Extended("Width", &TRpPage::Width, &TRpPage::SetWidth).Stored(false);
    P.Extended("LeftMargin", &TRpPage::LeftMargin, &TRpPage::SetLeftMargin).Stored(false);
    P.Extended("RightMargin", &TRpPage::RightMargin, &TRpPage::SetRightMargin).Stored(false);
    P.Extended("ColumnSpace", &TRpPage::ColumnSpace, &TRpPage::SetColumnSpace).Stored(false);
    P.Integer("Columns", &TRpPage::Columns, &TRpPage::SetColumns);
    P.Enum("Orientation", &TRpPage::Orientation, &TRpPage::SetOrientation, PrinterOrientationNames);
    {
        TPropBuilder b = P.Enum("PaperSize", &TRpPage::PaperSize, &TRpPage::SetPaperSize, {});
        // The names are appended in enum order, so each name's position must equal its
        // TRpPaperSize value.
        for (auto n : RpPaperSizeNames) b.Info().EnumNames.push_back(QString::fromLatin1(n));
    }
    P.Boolean("Ruler", &TRpPage::Ruler, &TRpPage::SetRuler).Default(1);
    P.Boolean("Continuous", &TRpPage::Continuous, &TRpPage::SetContinuous).Default(0);
}

// These indexes are also the positions in the stored "Values" list, so renumbering them would
// misread saved layouts. Indexes 0 to 2 are vertical and the rest horizontal, which the "Index >
// 2" tests rely on.
Extended& TRpPage::Field(int Index) {
    switch (Index) {
        case 0: return FBottomMargin;
        case 1: return FLength;
        case 2: return FTopMargin;
        case 3: return FWidth;
        case 4: return FLeftMargin;
        case 5: return FRightMargin;
        default: return FColumnSpace;
    }
}

Extended TRpPage::NativeValue(int Index) const { return const_cast<TRpPage*>(this)->Field(Index); }

Extended TRpPage::GetValue(int Index) {
    bool Horizontal = Index > 2;
    return NativeToUnits(GetUnits(), Horizontal, Field(Index));
}

void TRpPage::LayOut() {
    if (FParentReport) FParentReport->SetBandValues();
}

void TRpPage::Repaint() {
    if (FParentReport) FParentReport->RepaintPage();
}

void TRpPage::SetValue(int Index, Extended Value) {
    // Width and length can be set only on Custom paper; for other sizes the call is ignored
    // without an error.
    if ((Index == 1 || Index == 3) && FPaperSize != Custom) return;
    Extended Native = UnitsToNative(GetUnits(), Index > 2, Value);
    Field(Index) = Native;
    if (Index <= 1 || Index == 3) {
        ApplyToParent();
        LayOut();
    } else {
        LayOut();
        Repaint();
    }
}

void TRpPage::ApplyToParent() {
    // The flag stops re-entry: if the report sets a page size while taking this extent, the nested
    // call returns here instead of looping.
    if (FParentUpdating || !FParentReport) return;
    FParentUpdating = true;
    try {
        FParentReport->SetPageExtent(int(Round(NativeToUnits(Pixels, true, FWidth))),
                                     int(Round(NativeToUnits(Pixels, false, FLength))));
    } catch (...) {
        FParentUpdating = false;
        throw;
    }
    FParentUpdating = false;
}

void TRpPage::SetPaperSize(TRpPaperSize Value) {
    if (Value != Default && Value != Custom) {
        // Used here to remember the current units; MM replaces Pixels at once because the table's
        // sizes are in millimetres.
        SwitchToPixels();
        SetUnits(MM);
        // SetValue refuses width and length unless the paper is Custom, so the real size is
        // recorded only at the end.
        FPaperSize = Custom;
        TRpPaperDimensions D = RpPaperDimensions(Value);
        if (FOrientation == poPortrait) {
            SetValue(3, D.Width);
            SetValue(1, D.Length);
        } else {
            // Landscape swaps the sides: a 210 x 297 paper is stored with width 2970 and length
            // 2100.
            SetValue(3, D.Length);
            SetValue(1, D.Width);
        }
        RestoreUnits();
        LayOut();
    }
    FPaperSize = Value;
}

void TRpPage::SetOrientation(TPrinterOrientation Value) {
    if (FPaperSize == Custom && Value != FOrientation) {
        // Custom paper has no table entry to reapply, so its sides are swapped here, and only on a
        // real change; setting the same orientation twice does not turn it back.
        std::swap(FWidth, FLength);
        ApplyToParent();
    }
    FOrientation = Value;
    if (FParentReport) FParentReport->SetPrinterOrientation(Value);
    // For a size from the table this reapplies the dimensions in the new orientation, so
    // FOrientation must already be set. For Custom it only stores the value again.
    SetPaperSize(FPaperSize);
}

void TRpPage::SetPaper(const TPaper& Value) {
    // Fields are assigned directly because the width and length arrive already oriented;
    // SetOrientation could swap a Custom paper's sides again.
    FPaperSize = Value.Size;
    FOrientation = Value.Orientation;
    FWidth = Value.Width;
    FLength = Value.Length;
    if (FParentReport) FParentReport->SetPrinterOrientation(Value.Orientation);
    ApplyToParent();
    LayOut();
}

void TRpPage::SetColumns(int Value) {
    if (Value == FColumns || Value <= 0) return;
    FColumns = Value;
    if (FParentReport) {
        LayOut();
        Repaint();
    }
}

void TRpPage::SetRuler(bool Value) {
    if (Value == FRuler) return;
    FRuler = Value;
    if (FParentReport) {
        Repaint();
        FParentReport->SetReportUnits(GetUnits());
    }
}

void TRpPage::SetUnits(TRpUnit Value) {
    FUnits = Value;
    Repaint();
}

void TRpPage::LoadStoredValues(TReader* Reader) {
    Reader->ReadListBegin();
    // A damaged layout's value that is not a number is passed over, and so is a paper width or
    // length that is not above 0: the page keeps what it has (its paper's size, read before).
    for (int i = 0; i < 7 && !Reader->EndOfList(); ++i) {
        const Extended Value = Reader->ReadFloat();
        if (!std::isfinite(Value)) continue;
        // Indexes 1 and 3 are length and width. Margins and column space accept any finite number.
        if ((i == 1 || i == 3) && Value <= 0) continue;
        Field(i) = Value;
    }
    while (!Reader->EndOfList()) Reader->ReadFloat();
    Reader->ReadListEnd();
    ApplyToParent();
}

void TRpPage::SaveStoredValues(TWriter* Writer) {
    Writer->WriteListBegin();
    // Writes the seven native values in Field order, regardless of units and zoom.
    for (int i = 0; i < 7; ++i) Writer->WriteFloat(Field(i));
    Writer->WriteListEnd();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IRpUnitsReport::~IRpUnitsReport() = default;
