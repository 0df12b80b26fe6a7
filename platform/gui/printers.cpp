/*
 * Printing runs through two layers: a backend that lists devices and runs jobs, and a printer
 * object that holds the selected device, its mode and the canvas drawn on. Selecting a device
 * copies its default mode into the printer object; BeginDoc passes that mode to the backend, which
 * turns it into a configured QPrinter and returns a job, or nothing if it cannot start. While a
 * job exists the canvas draws on the job's context, otherwise on a measuring context built on
 * demand from the same device and mode. Because each sheet has its own context, the canvas is
 * detached before a sheet ends and attached again to the next one.
 */
#include "platform/gui/printers.h"

#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/lists.h"

#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace {

// Paper codes 1..68 of the device mode: width and length in millimetres, portrait.
struct TPaperRow {
    double Width, Length;
};
// Row i holds paper code i + 1, so the order of the rows matters: code 9 is row 8, 210 x 297. Some
// rows are wider than long (code 4 is 431.8 x 279.4) and some sizes occur more than once.
constexpr TPaperRow PaperTable[68] = {
    {215.9, 279.4}, {215.9, 279.4}, {279.4, 431.8}, {431.8, 279.4}, {215.9, 355.6}, {139.7, 215.9},
    {190.5, 254},   {297, 420},     {210, 297},     {210, 297},     {148, 210},     {250, 354},
    {182, 257},     {215.9, 330.2}, {215, 275},     {254, 355.6},   {279.4, 431.8}, {215.9, 279.4},
    {98.43, 225.4}, {104.8, 241.3}, {114.3, 263.5}, {120.7, 279.4}, {127, 292.1},   {431.8, 558.8},
    {558.8, 863.6}, {863.6, 1117.6}, {110, 220},    {162, 229},     {324, 458},     {229, 324},
    {114, 162},     {114, 229},     {250, 353},     {176, 250},     {176, 125},     {110, 230},
    {98.43, 190.5}, {92.01, 165.1}, {377.8, 279.4}, {215.9, 304.8}, {215.9, 330.2}, {250, 353},
    {100, 148},     {228.6, 279.4}, {254, 279.4},   {381, 279.4},   {220, 220},     {100, 100},
    {100, 100},     {241.3, 304.8}, {241.3, 381},   {296.9, 457.2}, {236, 322},     {279.4, 215.9},
    {297, 210},     {304.8, 241.3}, {227, 356},     {305, 487},     {215.9, 322.3}, {210, 330},
    {210, 148},     {257, 182},     {322, 445},     {174, 235},     {201, 276},     {420, 594},
    {420, 297},     {445, 322}};

constexpr unsigned AllFields = AllDeviceModeFields;

// The paper of a device mode in millimetres, portrait.
void ModePaper(const TDeviceMode& Mode, double& W, double& L) {
    // A code found in the table wins over the explicit width and length, which count only for
    // DMPAPER_USER or an unknown code.
    if (Mode.dmPaperSize != DMPAPER_USER && DevicePaperDimensions(Mode.dmPaperSize, W, L)) return;
    // Both lengths must be set; they are in tenths of a millimetre, so 2100 gives 210 mm.
    if (Mode.dmPaperWidth > 0 && Mode.dmPaperLength > 0) {
        W = Mode.dmPaperWidth / 10.0;
        L = Mode.dmPaperLength / 10.0;
        return;
    }
    // With neither a known code nor a usable size the paper is A4, so callers get a real sheet in
    // every case.
    W = 210;
    L = 297;
}

// The first paper code with these dimensions (within half a millimetre), or 0.
int PaperCodeOf(double W, double L) {
    // Sizes are compared as given, without turning them: 210 x 297 gives 9 although code 10 has
    // the same size, and 279.4 x 215.9 gives 54, not 1.
    for (int i = 0; i < 68; ++i) {
        if (std::fabs(PaperTable[i].Width - W) < 0.5 && std::fabs(PaperTable[i].Length - L) < 0.5) return i + 1;
    }
    return 0;
}

// ---- the standard backend ----------------------------------------------------------------------

QPrinter::PaperSource PaperSourceOf(int Bin) {
    // Qt numbers its paper sources from 0 in the same order as bins 1 to 11, so the code less one
    // is the Qt value: DMBIN_AUTO (7) becomes 6, QPrinter::Auto. Cassette and form source break
    // that run and are mapped by name; other codes fall back to Auto.
    if (Bin >= DMBIN_UPPER && Bin <= DMBIN_LARGECAPACITY) return static_cast<QPrinter::PaperSource>(Bin - 1);
    if (Bin == DMBIN_CASSETTE) return QPrinter::Cassette;
    if (Bin == DMBIN_FORMSOURCE) return QPrinter::FormSource;
    return QPrinter::Auto;
}

// A job that owns its QPrinter, the painter open on it and the context of the current sheet. Start
// must succeed before DC is used. The context refers to the painter and the painter to the
// printer, so they are taken down in the order context, painter, printer.
class TQtPrintJob : public TPrintJob {
public:
    TQtPrintJob(std::unique_ptr<QPrinter> APrinter, String AFile) : FPrinter(std::move(APrinter)), FFile(std::move(AFile)) {}
    bool Start() {
        if (!FPainter.begin(FPrinter.get())) return false;
        FDC = std::make_unique<TPainterDC>(&FPainter);
        return true;
    }
    ~TQtPrintJob() override {
        // Covers a job dropped without End or Abort: the painter is closed while its printer still
        // exists.
        FDC.reset();
        if (FPainter.isActive()) FPainter.end();
    }
    HDC DC() override { return FDC.get(); }
    void NewPage() override {
        // A fresh sheet starts from the default drawing state, as a new page of a device does.
        FDC.reset();
        // The painter stays open across sheets; only the context on top of it is replaced, so an
        // HDC taken before this call is no longer valid.
        FPrinter->newPage();
        FDC = std::make_unique<TPainterDC>(&FPainter);
    }
    bool End() override {
        FDC.reset();
        return FPainter.end();
    }
    // Cancels the print run, closes the painter and only then removes the output file, once the
    // painter has finished with it.
    void Abort() override {
        FDC.reset();
        FPrinter->abort();
        if (FPainter.isActive()) FPainter.end();
        if (!FFile.isEmpty()) QFile::remove(FFile);
    }

private:
    // Declared before the painter so that it is destroyed after it; members go in reverse order.
    std::unique_ptr<QPrinter> FPrinter;
    QPainter FPainter;
    std::unique_ptr<TPainterDC> FDC;
    // Output file to delete on Abort; empty for a device that prints on paper.
    String FFile;
};

class TQtPrinterBackend : public TPrinterBackend {
public:
    // Lists the system's printers in Qt's order and the PDF printer last. DefaultDevice relies on
    // that order.
    std::vector<TPrinterDevice> Devices() override {
        std::vector<TPrinterDevice> result;
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
            TPrinterDevice d;
            d.Name = info.printerName();
            d.Driver = info.makeAndModel();
            d.Port = info.location();
            d.Fields = AllFields;
            for (const QPageSize& ps : info.supportedPageSizes()) {
                const QSizeF mm = ps.size(QPageSize::Millimeter);
                const int code = PaperCodeOf(mm.width(), mm.height());
                // Several Qt page sizes can fall on one code within the tolerance, so a code is
                // added once; sizes without a code are left out.
                if (code && std::find(d.Papers.begin(), d.Papers.end(), code) == d.Papers.end()) d.Papers.push_back(code);
            }
            if (info.supportsCustomPageSizes()) d.Papers.push_back(DMPAPER_USER);
            d.Bins = {DMBIN_AUTO, DMBIN_UPPER, DMBIN_LOWER, DMBIN_MANUAL};
            int dpi = 0;
            for (int r : info.supportedResolutions()) dpi = std::max(dpi, r);
            // The highest resolution reported, capped at 1200: 600 and 2400 give 1200. A printer
            // that reports none gets 600.
            d.DpiX = d.DpiY = dpi > 0 ? std::min(dpi, 1200) : 600;
            {
                // This QPrinter exists only to read the smallest margins the device allows.
                QPrinter p(info, QPrinter::HighResolution);
                const QMarginsF m = p.pageLayout().minimumMargins();
                // Margins come in the layout's own units. Anything but millimetres is taken as
                // points, 72 to the inch: 36 points become 127 tenths of a millimetre.
                const double toTenths = p.pageLayout().units() == QPageLayout::Millimeter ? 10.0 : 254.0 / 72.0;
                d.MarginX = static_cast<int>(std::lround(m.left() * toTenths));
                d.MarginY = static_cast<int>(std::lround(m.top() * toTenths));
            }
            const QSizeF mm = info.defaultPageSize().size(QPageSize::Millimeter);
            const int code = PaperCodeOf(mm.width(), mm.height());
            // A default sheet without a code becomes DMPAPER_USER, and the width and length below
            // then carry its size to ModePaper.
            d.Defaults.dmPaperSize = code ? code : DMPAPER_USER;
            d.Defaults.dmPaperWidth = static_cast<int>(std::lround(mm.width() * 10));
            d.Defaults.dmPaperLength = static_cast<int>(std::lround(mm.height() * 10));
            switch (info.defaultDuplexMode()) {
            case QPrinter::DuplexLongSide: d.Defaults.dmDuplex = DMDUP_VERTICAL; break;
            case QPrinter::DuplexShortSide: d.Defaults.dmDuplex = DMDUP_HORIZONTAL; break;
            default: d.Defaults.dmDuplex = DMDUP_SIMPLEX; break;
            }
            d.Defaults.dmColor = info.defaultColorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
            result.push_back(std::move(d));
        }
        // Resolution, margins and default mode are not set here, so they keep the structure's
        // initial values: 600 dpi, no margins, A4 portrait.
        TPrinterDevice pdf;
        pdf.Name = PdfFilePrinterName();
        pdf.Driver = QStringLiteral("PDF");
        pdf.Port = QStringLiteral("FILE:");
        pdf.Fields = AllFields;
        for (int code = 1; code <= 68; ++code) pdf.Papers.push_back(code);
        pdf.Papers.push_back(DMPAPER_USER);
        pdf.Bins = {DMBIN_AUTO};
        pdf.WritesFile = true;
        result.push_back(std::move(pdf));
        return result;
    }

    int DefaultDevice() override {
        const String name = QPrinterInfo::defaultPrinterName();
        const auto list = QPrinterInfo::availablePrinterNames();
        const int i = static_cast<int>(list.indexOf(name));
        // A missing or unknown default name gives the count of system printers, which is the PDF
        // printer's index: 3 with three printers, 0 with none.
        return i >= 0 ? i : static_cast<int>(list.size());  // the PDF printer stands after the others
    }

    // Translates the device mode into QPrinter settings and starts the job. The settings are made
    // before Start opens the painter, since Qt does not let many of them change once painting has
    // begun. An invalid printer or a painter that will not open gives nullptr.
    std::unique_ptr<TPrintJob> BeginJob(const TPrinterDevice& Device, const TDeviceMode& Mode, const String& Title,
                                        const String& FileName) override {
        std::unique_ptr<QPrinter> p;
        if (Device.WritesFile) {
            p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(FileName);
            p->setResolution(Device.DpiX);
        } else {
            p = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(Device.Name), QPrinter::HighResolution);
            if (!p->isValid()) return nullptr;
            p->setOutputFormat(QPrinter::NativeFormat);
            // A positive quality is a resolution in dots per inch; the DMRES_* values are negative
            // and select the device's own resolution.
            p->setResolution(Mode.dmPrintQuality > 0 ? Mode.dmPrintQuality : Device.DpiX);
        }
        p->setDocName(Title);
        double w, l;
        ModePaper(Mode, w, l);
        // The size is passed in portrait form; the layout below turns the sheet, so swapping here
        // as PrinterGeometry does would turn it twice. The fuzzy match lets Qt recognise a
        // standard size despite rounding.
        const QPageSize size(QSizeF(w, l), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        const QPageLayout layout(size,
                                 Mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait,
                                 QMarginsF(Device.MarginX / 10.0, Device.MarginY / 10.0, Device.MarginX / 10.0,
                                           Device.MarginY / 10.0),
                                 QPageLayout::Millimeter);
        p->setPageLayout(layout);
        // Puts the painter's origin at the corner of the printable area, not of the sheet, as
        // TPrintJob::DC promises.
        p->setFullPage(false);
        p->setCopyCount(std::max(1, Mode.dmCopies));
        p->setCollateCopies(Mode.dmCollate == DMCOLLATE_TRUE);
        p->setColorMode(Mode.dmColor == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
        p->setDuplex(Mode.dmDuplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                     : Mode.dmDuplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                         : QPrinter::DuplexNone);
        if (!Device.WritesFile) p->setPaperSource(PaperSourceOf(Mode.dmDefaultSource));
        auto job = std::make_unique<TQtPrintJob>(std::move(p), Device.WritesFile ? FileName : String());
        if (!job->Start()) return nullptr;
        return job;
    }
};

// Null stands for the standard backend; PrinterBackend resolves it.
TPrinterBackend* GBackend = nullptr;
TPrinter* GPrinter = nullptr;

}  // namespace

// Width and Length are left untouched when the code is outside 1 to 68.
bool DevicePaperDimensions(int Code, double& Width, double& Length) {
    if (Code < 1 || Code > 68) return false;
    Width = PaperTable[Code - 1].Width;
    Length = PaperTable[Code - 1].Length;
    return true;
}

// Computes the sheet in pixels from millimetres. A4 portrait at 600 dpi is 4961 x 7016; a margin
// of 42 (4.2 mm) gives an offset of 99, taken off both sides, so 4763 pixels of the width are
// printable.
TPrinterGeometry PrinterGeometry(const TPrinterDevice& Device, const TDeviceMode& Mode) {
    TPrinterGeometry g;
    g.DpiX = Device.DpiX > 0 ? Device.DpiX : 600;
    g.DpiY = Device.DpiY > 0 ? Device.DpiY : 600;
    double w, l;
    ModePaper(Mode, w, l);
    if (Mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, l);
    g.Physical = TSize(static_cast<int>(std::lround(w / 25.4 * g.DpiX)), static_cast<int>(std::lround(l / 25.4 * g.DpiY)));
    g.Offset = TPoint(static_cast<int>(std::lround(Device.MarginX / 254.0 * g.DpiX)),
                      static_cast<int>(std::lround(Device.MarginY / 254.0 * g.DpiY)));
    // At least one pixel remains even if the margins exceed the sheet.
    g.Printable = TSize(std::max(1, g.Physical.cx - 2 * g.Offset.X), std::max(1, g.Physical.cy - 2 * g.Offset.Y));
    return g;
}

String PdfFilePrinterName() { return QStringLiteral("PDF file"); }

TPrinterBackend* QtPrinterBackend() {
    // Built on the first call and kept until the program ends, so the pointer may be held.
    static TQtPrinterBackend backend;
    return &backend;
}

TPrinterBackend* PrinterBackend() { return GBackend ? GBackend : QtPrinterBackend(); }

TPrinterBackend* SetPrinterBackend(TPrinterBackend* Backend) {
    // The resolved backend is returned, never null, so a caller can pass the result back to
    // restore the earlier state.
    TPrinterBackend* old = PrinterBackend();
    GBackend = Backend;
    return old;
}

// ---- TPrinter ----------------------------------------------------------------------------------

TPrinter::TPrinter() {
    FPrinters = New<TStringList>();
    // Nothing is selected yet, so Refresh only fills the list; the next call chooses the default
    // device.
    Refresh();
    SetPrinterIndex(-1);
}

TPrinter::~TPrinter() {
    if (FJob) {
        try {
            // A job still running is cancelled, not finished. Exceptions stop here because one
            // leaving a destructor would end the program.
            FJob->Abort();
        } catch (...) {
        }
        FJob.reset();
    }
    ReleaseCanvas();
    FreeAndNil(FPrinters);
}

void TPrinter::ReleaseCanvas() {
    // The canvas lets go of its context before either of them is destroyed.
    if (FCanvas) FCanvas->SetHandle(nullptr);
    FreeAndNil(FCanvas);
    FInfoDC.reset();
}

TStrings* TPrinter::Printers() { return FPrinters; }

void TPrinter::Refresh() {
    if (FJob) return;  // the list stays while a job runs on it
    // The name is copied because replacing FDevices invalidates the pointer Device() returns.
    const String current = Device() ? Device()->Name : String();
    FDevices = PrinterBackend()->Devices();
    FPrinters->Clear();
    for (const TPrinterDevice& d : FDevices) FPrinters->Add(d.Name);
    int keep = -1;
    for (size_t i = 0; i < FDevices.size(); ++i)
        if (!current.isEmpty() && FDevices[i].Name == current) keep = static_cast<int>(i);
    if (keep >= 0) {
        // Only the index moves; the mode the user has set stays as it was.
        FPrinterIndex = keep;
    } else if (FPrinterIndex >= 0) {
        // The selected device has gone, so the default one takes over with its own default mode.
        // With no devices left the index becomes -1.
        SetPrinterIndex(-1);
    }
}

void TPrinter::SetPrinterIndex(int Value) {
    if (FJob) throw EPrinter(QStringLiteral("Printing in progress"));
    if (Value == -1) {
        if (FDevices.empty()) {
            FPrinterIndex = -1;
            return;
        }
        Value = PrinterBackend()->DefaultDevice();
        // If the backend names no usable default, the first device is taken.
        if (Value < 0 || Value >= static_cast<int>(FDevices.size())) Value = 0;
    }
    if (Value < 0 || Value >= static_cast<int>(FDevices.size()))
        throw EPrinter(QStringLiteral("Printer index out of range"));
    SelectDevice(Value);
}

// Loads the device's defaults over the current mode, losing earlier settings. The measuring
// context goes too, as its resolution and extent belong to the old device; Handle builds a new one
// when asked. The index must already be checked.
void TPrinter::SelectDevice(int Index) {
    FPrinterIndex = Index;
    FMode = FDevices[Index].Defaults;
    FMode.dmDeviceName = FDevices[Index].Name;
    FMode.dmFields = FDevices[Index].Fields;
    FInfoDC.reset();
    if (FCanvas) FCanvas->SetHandle(nullptr);
}

const TPrinterDevice* TPrinter::Device() const {
    if (FPrinterIndex < 0 || FPrinterIndex >= static_cast<int>(FDevices.size())) return nullptr;
    // Points into FDevices, so it is valid only until the next Refresh that rebuilds the list.
    return &FDevices[FPrinterIndex];
}

unsigned TPrinter::SupportedFields() const { return Device() ? Device()->Fields : 0; }
std::vector<int> TPrinter::Papers() const { return Device() ? Device()->Papers : std::vector<int>(); }
std::vector<int> TPrinter::Bins() const { return Device() ? Device()->Bins : std::vector<int>(); }

TPrinterGeometry TPrinter::Geometry() const {
    if (!Device()) return TPrinterGeometry{};
    return PrinterGeometry(*Device(), FMode);
}

int TPrinter::PageWidth() const { return Geometry().Printable.cx; }
int TPrinter::PageHeight() const { return Geometry().Printable.cy; }

void TPrinter::SetCopies(int Value) {
    if (FJob) throw EPrinter(QStringLiteral("Printing in progress"));
    // The number of copies does not affect the sheet's geometry, so the measuring context is kept,
    // unlike in SetOrientation.
    FMode.dmCopies = std::max(1, Value);
}

TPrinterOrientation TPrinter::Orientation() const {
    return FMode.dmOrientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
    if (FJob) throw EPrinter(QStringLiteral("Printing in progress"));
    FMode.dmOrientation = Value == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // Turning the sheet changes the printable extent, so the measuring context must be built
    // again.
    FInfoDC.reset();
    if (FCanvas) FCanvas->SetHandle(nullptr);
}

void TPrinter::GetPrinter(String& ADevice, String& Driver, String& Port, TDeviceMode*& DeviceMode) {
    const TPrinterDevice* d = Device();
    ADevice = d ? d->Name : String();
    Driver = d ? d->Driver : String();
    Port = d ? d->Port : String();
    // The caller gets the live mode, not a copy: what it changes there is what BeginDoc prints
    // with.
    DeviceMode = d ? &FMode : nullptr;
}

void TPrinter::SetPrinter(const String& ADevice, const String& Driver, const String& Port, const TDeviceMode* DeviceMode) {
    if (FJob) throw EPrinter(QStringLiteral("Printing in progress"));
    for (size_t i = 0; i < FDevices.size(); ++i) {
        if (FDevices[i].Name != ADevice) continue;
        // When the device stays the same and a mode is given, the defaults are not loaded.
        // DeviceMode may be the pointer GetPrinter handed out, that is FMode itself, and loading
        // defaults would wipe the caller's changes before they are copied.
        if (static_cast<int>(i) != FPrinterIndex || !DeviceMode) SelectDevice(static_cast<int>(i));
        if (DeviceMode) {
            FMode = *DeviceMode;
            // The mode may have been made for another device; its name must match the one
            // selected.
            FMode.dmDeviceName = FDevices[i].Name;
        }
        FInfoDC.reset();
        if (FCanvas) FCanvas->SetHandle(nullptr);
        return;
    }
    throw EPrinter(QStringLiteral("Printer \"%1\" is not installed").arg(ADevice));
}

HDC TPrinter::Handle() {
    if (FJob) return FJob->DC();
    if (!FInfoDC) {
        const TPrinterGeometry g = Geometry();
        // Made on first need and kept until the device, mode or orientation is set again.
        FInfoDC = std::make_unique<TMeasureDC>(g.DpiX, g.Printable);
    }
    return FInfoDC.get();
}

TCanvas* TPrinter::Canvas() {
    if (!FCanvas) FCanvas = New<TCanvas>();
    HDC dc = Handle();
    // Attaches only when the context has changed, so repeated calls do not set up the same canvas
    // again.
    if (FCanvas->HandleAllocated() ? FCanvas->Handle() != dc : true) AttachCanvas(dc);
    return FCanvas;
}

void TPrinter::AttachCanvas(HDC DC) {
    FCanvas->SetHandle(DC);
    if (!DC) return;
    // The font is measured in the device's pixels: its size in points stays, its height in pixels
    // follows the device's resolution.
    TFont* font = FCanvas->Font();
    const int dpi = DC->LogPixelsY();
    const int old = font->PixelsPerInch();
    if (dpi <= 0 || dpi == old) return;
    // Size and height are read before the resolution changes, so that both still describe the font
    // at the old one.
    const int size = font->Size();
    const int height = font->Height();
    font->SetPixelsPerInch(dpi);
    // A negative height means the font is kept by its point size. A positive one is a pixel height
    // and is scaled: 20 pixels at 96 dpi become 125 at 600.
    if (height < 0)
        font->SetSize(size);
    else
        font->SetHeight(static_cast<int>(std::lround(double(height) * dpi / old)));
}

void TPrinter::BeginDoc() {
    if (FJob) throw EPrinter(QStringLiteral("Printing in progress"));
    const TPrinterDevice* d = Device();
    if (!d) throw EPrinter(QStringLiteral("No printers installed"));
    // A local copy, so a name the user picks serves this job only and FFileName stays empty for
    // the next.
    String file = FFileName;
    if (d->WritesFile && file.isEmpty()) {
        // The device opens no window: the responder asks the user where the file goes.
        file = FTitle.isEmpty() ? QStringLiteral("document.pdf") : FTitle + QStringLiteral(".pdf");
        // The qualified name calls the global function that raises EAbort; a plain Abort would be
        // this class's method. Nothing has changed yet at this point, so cancelling leaves the
        // printer as it was.
        if (!Responder()->PrintFileName(FTitle, file)) ::Abort();  // silent
    }
    FAborted = false;
    if (FCanvas) FCanvas->SetHandle(nullptr);
    FJob = PrinterBackend()->BeginJob(*d, FMode, FTitle, file);
    // A refusal is not raised; callers learn of it from Printing(). The canvas is left detached,
    // and the next Canvas call puts it back on a measuring context.
    if (!FJob) return;
    FPageNumber = 1;
    if (FCanvas) AttachCanvas(FJob->DC());
}

void TPrinter::NewPage() {
    if (!FJob) throw EPrinter(QStringLiteral("Printer is not currently printing"));
    // The job destroys the old sheet's context in NewPage, so the canvas must leave it first.
    if (FCanvas) FCanvas->SetHandle(nullptr);
    FJob->NewPage();
    ++FPageNumber;
    if (FCanvas) AttachCanvas(FJob->DC());
}

void TPrinter::EndDoc() {
    if (!FJob) throw EPrinter(QStringLiteral("Printer is not currently printing"));
    if (FCanvas) FCanvas->SetHandle(nullptr);
    // The job is taken out of FJob before it ends, so Printing() is false and a new job can begin
    // even when End fails and the exception below is raised.
    std::unique_ptr<TPrintJob> job = std::move(FJob);
    FPageNumber = 0;
    if (!job->End()) throw EPrinter(QStringLiteral("The printer did not accept the job"));
}

void TPrinter::Abort() {
    // Without a job this does nothing, where EndDoc raises, so it can be called freely in error
    // handling.
    if (!FJob) return;
    if (FCanvas) FCanvas->SetHandle(nullptr);
    std::unique_ptr<TPrintJob> job = std::move(FJob);
    FPageNumber = 0;
    FAborted = true;
    job->Abort();
}

TPrinter* Printer() {
    if (!GPrinter) GPrinter = New<TPrinter>();
    return GPrinter;
}

void SetPrinter(TPrinter* Value) {
    // Setting the current object again must not free it.
    if (GPrinter == Value) return;
    TPrinter* old = GPrinter;
    // The new object is in place before the old one is freed, so Printer() does not return the
    // dying one meanwhile.
    GPrinter = Value;
    if (old) old->Free();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TPrintJob::~TPrintJob() = default;
TPrinterBackend::~TPrinterBackend() = default;

SDELKA_EXCEPTION_DEFINE(EPrinter)
