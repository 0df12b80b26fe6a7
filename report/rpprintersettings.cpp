/*
 * Carries printer choices between a report and a printer's device mode. TPrinterSettings reads the
 * device mode and geometry of its TPrinter into fields, and its setters accept a value according
 * to what that read found. Its ApplySettings writes the fields back into a copy of the current
 * mode and hands that to the printer. TRpPrinterSettings holds the choices kept with a report and
 * passes them on to a TRpPrinter. The order matters: select the printer first, then set values,
 * then apply, because a device read replaces values set before it.
 */
#include "report/rpprintersettings.h"

#include "platform/gui/forms.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpprinter.h"

#include <cmath>

namespace {

// Device bin codes indexed by the ordinal of TRpBin. Codes 1 and 14 occur twice, so a search from
// the start returns the earlier entry: 1 gives index 0, 14 gives index 12.
constexpr int BinCodes[RpBinCount] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};

// Converts device pixels to tenths of a millimetre, 254 to the inch: 300 pixels at 600 dpi give
// 0.5 x 254 = 127, which is 12.7 mm. A resolution of zero or less gives 0 instead of a division by
// zero.
int RoundTenths(double Pixels, int Dpi) {
    if (Dpi <= 0) return 0;
    return static_cast<int>(Round(Pixels / Dpi * 254.0L));
}


}  // namespace

// Apart from Custom, the ordinal of a paper size is itself the device's paper code, so the order
// of TRpPaperSize must not change.
int RpPaperCode(TRpPaperSize Size) { return Size == Custom ? DMPAPER_USER : int(Size); }

int RpBinCode(TRpBin Bin) {
    const int i = int(Bin);
    // An ordinal outside the table falls back to the code of Auto.
    return i >= 0 && i < RpBinCount ? BinCodes[i] : BinCodes[int(Auto)];
}

// Reverse of RpBinCode. Bin is written only when a code matches, so on false the caller's value
// stands.
bool RpBinOfDeviceCode(int DeviceBin, TRpBin& Bin) {
    // Codes above 255 are brought down by 256 before the search: 263 is looked up as 7, while 256
    // becomes 0 and matches no bin.
    const int code = DeviceBin > 255 ? DeviceBin - 256 : DeviceBin;
    for (int b = 0; b < RpBinCount; ++b)
        if (BinCodes[b] == code) {
            Bin = TRpBin(b);
            return true;
        }
    return false;
}

// The table's dimensions times ten give native units, so a width of 210 becomes 2100.
int RpPaperWidthNative(TRpPaperSize Size) { return int(Round(RpPaperDimensions(Size).Width * 10)); }
int RpPaperLengthNative(TRpPaperSize Size) { return int(Round(RpPaperDimensions(Size).Length * 10)); }

// ---- TPrinterSettings --------------------------------------------------------------------------

namespace {
// Marks the fields of Mask as set in the device mode.
void AddField(TDeviceMode& Mode, unsigned Mask) { Mode.dmFields |= Mask; }
}  // namespace

void TPrinterSettings::SetPrinter(TPrinter* Value) {
    FPrinter = Value;
    // Cleared even when no read follows, so that the fields supported by the previous printer no
    // longer count for the new one.
    FHaveDeviceMode = false;
    if (FPrinter && FPrinter->Printers()->Count() > 0) ReadDeviceSettings();
}

bool TPrinterSettings::SupportsField(unsigned Mask) const {
    // Every bit of Mask must be supported, not just one of them. Until a device read succeeds the
    // answer is false for any field, which makes the setters that rely on it ignore their value.
    return FPrinter && FHaveDeviceMode && (FDeviceFields & Mask) == Mask;
}

void TPrinterSettings::ReadDeviceSettings() {
    if (!FPrinter) return;
    // Stays false until the device mode is in hand, so each early return below leaves the settings
    // marked as unread.
    FHaveDeviceMode = false;
    TDeviceMode* mode = nullptr;
    // The messages waiting may free these settings with their page printer (its report closed with
    // its form): the read ends there.
    const TStackMark Alive(FAlive);
    try {
        if (Application) Application->ProcessMessages();
        if (!Alive) return;
        FPrinter->GetPrinter(FDevice, FDriver, FPort, mode);
        // A call that yields no device mode is repeated once; if there is still none, the read
        // ends below.
        if (!mode) FPrinter->GetPrinter(FDevice, FDriver, FPort, mode);
    } catch (...) {
        return;
    }
    if (!mode) return;
    // The handler gets a copy, so its changes reach the fields read from it below but not the
    // printer's own mode. Geometry and supported fields come from the printer and are not
    // affected.
    TDeviceMode copy = *mode;
    if (OnGetPrinterSettings) {
        bool cancel = false;
        // From a copy: a handler that frees these settings (with their printer) ends by raising.
        const auto Handler = OnGetPrinterSettings;
        Handler(this, cancel, &copy);
        if (cancel || !Alive) return;
    }
    try {
        // Both this flag and FDeviceFields must be set before the first SupportsField below, which
        // would otherwise answer from the state before the read.
        FHaveDeviceMode = true;
        FDeviceFields = FPrinter->SupportedFields();
        const TPrinterGeometry g = FPrinter->Geometry();
        FPixelsPerX = g.DpiX;
        FPixelsPerY = g.DpiY;
        FCopies = SupportsField(DM_COPIES) ? copy.dmCopies : 1;
        // Remains First when the device has no bin selection or reports a code that the table
        // lacks.
        FOutputBin = First;
        if (SupportsField(DM_DEFAULTSOURCE)) {
            for (int b = 0; b < RpBinCount; ++b) {
                if (BinCodes[b] == copy.dmDefaultSource) {
                    FOutputBin = TRpBin(b);
                    break;
                }
            }
        }
        if (SupportsField(DM_DUPLEX)) {
            // Any mode other than simplex counts as duplex; the raw value is kept beside it, so
            // that the binding edge is not lost.
            FDuplex = copy.dmDuplex != DMDUP_SIMPLEX;
            FExtendedDuplex = copy.dmDuplex;
        }
        FLeftOffset = RoundTenths(g.Offset.X, g.DpiX);
        FTopOffset = RoundTenths(g.Offset.Y, g.DpiY);
        // Remains Default when no known code matches; PaperWidth and PaperLength then return the
        // sheet measured below.
        FPaperSize = Default;
        if (SupportsField(DM_PAPERSIZE)) {
            for (int p = 1; p < RpPaperSizeCount; ++p) {
                if (RpPaperCode(TRpPaperSize(p)) == copy.dmPaperSize) {
                    FPaperSize = TRpPaperSize(p);
                    break;
                }
            }
        }
        // The whole sheet, not the printable area: 4961 pixels at 600 dpi give 2100.16, rounded to
        // 2100.
        FPaperWidth = RoundTenths(g.Physical.cx, g.DpiX);
        FPaperLength = RoundTenths(g.Physical.cy, g.DpiY);
        ReadSupportedPapers();
        FPrintQuality = copy.dmPrintQuality;
        FCollate = copy.dmCollate;
        FColorOption = copy.dmColor;
        FIndex = FPrinter->PrinterIndex();
    } catch (...) {
        // A printer that fails halfway is let go: later reads and ApplySettings return at once
        // until SetPrinter supplies one again.
        FPrinter = nullptr;
        FHaveDeviceMode = false;
    }
}

void TPrinterSettings::ReadSupportedPapers() {
    if (!FPrinter || !FPrinter->Device()) return;  // the device cannot tell: the table stays
    // Rebuilt from nothing, so that papers of a printer read earlier do not linger. Entry p - 1
    // belongs to the paper with ordinal p.
    FPaperSizes.fill(false);
    for (int code : FPrinter->Papers()) {
        for (int p = 1; p < RpPaperSizeCount; ++p) {
            if (RpPaperCode(TRpPaperSize(p)) == code) {
                FPaperSizes[p - 1] = true;
                break;
            }
        }
    }
    // Custom counts as supported whatever the device lists, so SetPaperSize accepts it for any
    // printer.
    FPaperSizes[int(Custom) - 1] = true;
}

bool TPrinterSettings::GetPaperSizeSupported(TRpPaperSize PaperSize) const {
    const int k = int(PaperSize);
    // The range check protects the array index. Ordinal 0 is outside it and gives false, which is
    // why SetPaperSize tests for Default separately.
    return k >= 1 && k <= 69 && FPaperSizes[k - 1];
}

int TPrinterSettings::PaperWidth() const {
    // A named paper has its nominal width; Default and Custom use the stored one. Orientation
    // plays no part here.
    return FPaperSize != Default && FPaperSize != Custom ? RpPaperWidthNative(FPaperSize) : FPaperWidth;
}

int TPrinterSettings::PaperLength() const {
    return FPaperSize != Default && FPaperSize != Custom ? RpPaperLengthNative(FPaperSize) : FPaperLength;
}

void TPrinterSettings::SetCopies(int Value) {
    // Dropped silently when the device has no copies field or has not been read; FCopies then
    // keeps its value.
    if (SupportsField(DM_COPIES)) FCopies = Value;
}

void TPrinterSettings::SetDuplex(bool Value) {
    if (SupportsField(DM_DUPLEX)) FDuplex = Value;
}

// Without a device read there is nothing to check the paper and the orientation against, and the
// pages take their size from them: a report on a machine without a printer keeps its own.
void TPrinterSettings::SetOrientation(TPrinterOrientation Value) {
    if (!FHaveDeviceMode || SupportsField(DM_ORIENTATION)) FOrientation = Value;
}

void TPrinterSettings::SetOutputBin(TRpBin Value) {
    if (SupportsField(DM_DEFAULTSOURCE)) FOutputBin = Value;
}

void TPrinterSettings::SetPaperSize(TRpPaperSize Value) {
    // Default always passes. Without a device read any size from Default to Custom passes, and
    // after one only a size in the table. A refused value leaves the former paper in place.
    if (Value == Default || (!FHaveDeviceMode && Value >= Default && Value <= Custom) || GetPaperSizeSupported(Value))
        FPaperSize = Value;
}

void TPrinterSettings::ApplySettings() {
    if (!FPrinter) return;
    TDeviceMode* current = nullptr;
    String device, driver, port;
    FPrinter->GetPrinter(device, driver, port, current);
    if (!current) return;
    // Starting from the printer's current mode keeps whatever is not set below as the driver has
    // it.
    TDeviceMode mode = *current;
    AddField(mode, DM_PAPERLENGTH | DM_PAPERWIDTH);
    mode.dmPaperLength = PaperLength();
    mode.dmPaperWidth = PaperWidth();
    // With Default the paper code is left alone, and only the measured length and width are
    // written.
    if (SupportsField(DM_PAPERSIZE) && FPaperSize != Default) {
        AddField(mode, DM_PAPERSIZE);
        mode.dmPaperSize = FUseCustomPaperCode ? FCustomPaperCode : RpPaperCode(FPaperSize);
    }
    AddField(mode, DM_COPIES);
    mode.dmCopies = FCopies;
    if (SupportsField(DM_DUPLEX)) {
        // A nonzero raw value wins over FDuplex; 0 leaves the choice between horizontal and
        // simplex to FDuplex.
        if (FExtendedDuplex != 0)
            mode.dmDuplex = FExtendedDuplex;
        else
            mode.dmDuplex = FDuplex ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
    }
    AddField(mode, DM_DEFAULTSOURCE);
    mode.dmDefaultSource = FUseCustomBinCode ? FCustomBinCode : RpBinCode(FOutputBin);
    AddField(mode, DM_ORIENTATION);
    mode.dmOrientation = FOrientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (SupportsField(DM_COLLATE)) mode.dmCollate = FCollate;
    if (SupportsField(DM_PRINTQUALITY)) mode.dmPrintQuality = FPrintQuality;
    if (SupportsField(DM_COLOR)) mode.dmColor = FColorOption;
    if (OnApplyPrinterSettings) {
        bool cancel = false;
        // From a copy: a handler that frees these settings (with their printer) ends by raising.
        const auto Handler = OnApplyPrinterSettings;
        // Runs last, so the handler sees the finished mode and can still change it. Cancelling
        // leaves the printer untouched.
        Handler(this, cancel, &mode);
        if (cancel) return;
    }
    FPrinter->SetPrinter(device, driver, port, &mode);
}

// ---- TRpPrinterSettings ------------------------------------------------------------------------

void TRpPrinterSettings::Assign(TPersistent* Source) {
    // Copies the same set of properties that Published registers; one added there has to be added
    // here too. A null source or one of another class goes to the base method.
    if (auto* s = dynamic_cast<TRpPrinterSettings*>(Source)) {
        FCopies = s->FCopies;
        FDuplex = s->FDuplex;
        FOrientation = s->FOrientation;
        FOutputBin = s->FOutputBin;
        FPaperSize = s->FPaperSize;
        FPrinterIndex = s->FPrinterIndex;
        FTitle = s->FTitle;
        FFirstPage = s->FFirstPage;
        FLastPage = s->FLastPage;
        FPrintMetafile = s->FPrintMetafile;
        FUseStandardPrinter = s->FUseStandardPrinter;
        FUseExtendedDuplex = s->FUseExtendedDuplex;
        FExtendedDuplex = s->FExtendedDuplex;
        FMemoryLimit = s->FMemoryLimit;
        FPrintQuality = s->FPrintQuality;
        FCollate = s->FCollate;
        FColorOption = s->FColorOption;
        FUseCustomBinCode = s->FUseCustomBinCode;
        FCustomBinCode = s->FCustomBinCode;
        FUseCustomPaperCode = s->FUseCustomPaperCode;
        FCustomPaperCode = s->FCustomPaperCode;
        return;
    }
    TPersistent::Assign(Source);
}

void TRpPrinterSettings::ApplySettings(TRpPrinter* APrinter) {
    if (!APrinter) return;
    // Must come first: selecting a printer reads its settings and would overwrite the values set
    // below. An unchanged index skips that read.
    if (APrinter->PrinterIndex() != FPrinterIndex) APrinter->SetPrinterIndex(FPrinterIndex);
    APrinter->SetPaperSize(FPaperSize);
    APrinter->SetCopies(FCopies);
    APrinter->SetDuplex(FDuplex);
    APrinter->SetOrientation(FOrientation);
    APrinter->SetOutputBin(FOutputBin);
    APrinter->SetTitle(FTitle);
}

// Leaves the printer index, paper size, orientation and title as they are; those are passed on by
// ApplySettings.
void TRpPrinterSettings::ApplyDeviceSettings(TRpPrinter* APrinter) const {
    if (!APrinter) return;
    APrinter->SetCopies(FCopies);
    APrinter->SetOutputBin(FOutputBin);
    APrinter->SetFirstPage(FFirstPage);
    APrinter->SetLastPage(FLastPage);
    APrinter->SetDuplex(FDuplex);
    APrinter->SetUseStandardPrinter(FUseStandardPrinter);
    APrinter->SetPrintMetafile(FPrintMetafile);
    APrinter->SetUseCustomBinCode(FUseCustomBinCode);
    APrinter->SetCustomBinCode(FCustomBinCode);
    APrinter->SetUseCustomPaperCode(FUseCustomPaperCode);
    APrinter->SetCustomPaperCode(FCustomPaperCode);
    APrinter->SetPrintQuality(FPrintQuality);
    APrinter->SetCollate(FCollate);
    APrinter->SetColorOption(FColorOption);
    APrinter->SetUseExtendedDuplex(FUseExtendedDuplex);
    // The default 0 lets the Duplex value above decide when the device mode is written.
    APrinter->SetExtendedDuplex(FExtendedDuplex);
}

void TRpPrinterSettings::Published(TPublished<TRpPrinterSettings>& P) {
    using S = TRpPrinterSettings;
    P.Integer("Copies", &S::Copies, &S::SetCopies).Default(1);
    P.Boolean("Duplex", &S::Duplex, &S::SetDuplex).Default(0);
    P.Enum("Orientation", &S::Orientation, &S::SetOrientation, PrinterOrientationNames).Default(poPortrait);
    // The list has 14 names, as many as BinCodes has entries; a new bin needs a place in both.
    P.Enum("OutputBin", &S::OutputBin, &S::SetOutputBin,
           {"First", "Upper", "Lower", "Middle", "Manual", "Envelope", "EnvManual", "Auto", "Tractor", "SmallFormat",
            "LargeFormat", "LargeCapacity", "Cassette", "Last"})
        .Default(Auto);
    {
        // Registered with no names and then filled from RpPaperSizeNames, so that the paper names
        // are kept in one table.
        TPropBuilder b = P.Enum("PaperSize", &S::PaperSize, &S::SetPaperSize, {});
        for (auto n : RpPaperSizeNames) b.Info().EnumNames.push_back(QString::fromLatin1(n));
        b.Default(Letter);
    }
    P.Integer("PrinterIndex", &S::PrinterIndex, &S::SetPrinterIndex).Default(-1);
    P.String("Title", &S::Title, &S::SetTitle);
    P.Integer("FirstPage", &S::FirstPage, &S::SetFirstPage).Default(0);
    P.Integer("LastPage", &S::LastPage, &S::SetLastPage).Default(0);
    P.Boolean("PrintMetafile", &S::PrintMetafile, &S::SetPrintMetafile).Default(0);
    P.Boolean("UseStandardprinter", &S::UseStandardprinter, &S::SetUseStandardprinter).Default(0);
    P.Boolean("UseExtendedDuplex", &S::UseExtendedDuplex, &S::SetUseExtendedDuplex).Default(0);
    P.Integer("ExtendedDuplex", &S::ExtendedDuplex, &S::SetExtendedDuplex).Default(0);
    P.Integer("MemoryLimit", &S::MemoryLimit, &S::SetMemoryLimit).Default(1000000);
    P.Integer("PrintQuality", &S::PrintQuality, &S::SetPrintQuality).Default(0);
    P.Integer("Collate", &S::Collate, &S::SetCollate).Default(0);
    P.Integer("ColorOption", &S::ColorOption, &S::SetColorOption).Default(0);
    P.Boolean("UseCustomBinCode", &S::UseCustomBinCode, &S::SetUseCustomBinCode).Default(0);
    P.Integer("CustomBinCode", &S::CustomBinCode, &S::SetCustomBinCode).Default(0);
    P.Boolean("UseCustomPaperCode", &S::UseCustomPaperCode, &S::SetUseCustomPaperCode).Default(0);
    P.Integer("CustomPaperCode", &S::CustomPaperCode, &S::SetCustomPaperCode).Default(0);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TPrinterSettings::~TPrinterSettings() { TStackMark::ObjectGone(FAlive); }
