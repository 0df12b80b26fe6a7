// The report component: the base panel, the report's properties, band list and design surface,
// its measuring, and the ways a run starts (prepare, preview, print, export).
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
#include "report/rpevextra.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rppageinfo.h"
#include "report/rpprgres.h"
#include "report/rpprintersettings.h"
#include "report/rpprnsu.h"
#include "report/rpreportparts.h"
#include "report/rprichtext.h"
#include "report/rpshapes.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <atomic>
#include <cstring>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace RpReportParts;

namespace {

const char* const BandCaptions[] = {"Title", "Page Header", "Detail", "Page Footer", "Summary", "Group Header",
                                    "Group Footer", "Sub Detail", "Column Header", "Overlay", "Wild", "Child"};
const char* const BandStems[] = {"TitleBand", "PageHeaderBand", "DetailBand", "PageFooterBand",
                                 "SummaryBand", "GroupHeaderBand", "GroupFooterBand", "SubDetailBand",
                                 "ColumnHeaderBand", "OverlayBand", "WildBand", "ChildBand"};

} // namespace

std::atomic<bool> RpReportParts::RunInProgress{false};

void TRpCustomBand::GetBandTypeCaption(String& Text) const { Text = String::fromLatin1(BandCaptions[FRpBandType]); }
void TRpCustomBand::GetBandNameStem(String& Text) const { Text = String::fromLatin1(BandStems[FRpBandType]); }

// ---- TRpBasePanel -------------------------------------------------------------------------------

TRpBasePanel::TRpBasePanel(TComponent* AOwner) : TCustomControl(AOwner) {
    FFrame = New<TRpFrame>();
    FFrame->SetParent(this);
}

TRpBasePanel::~TRpBasePanel() { FreeAndNil(FFrame); }

void TRpBasePanel::SetFrame(TRpFrame* Value) {
    if (Value && Value != FFrame) FFrame->Assign(Value);
    Invalidate();
}

void TRpBasePanel::SetZoom(int Value) {
    if (Value <= 0) return;
    FZoom = Value;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* C = Controls(i);
        if (auto P = dynamic_cast<TRpPrintable*>(C))
            P->SetZoom(Value);
        else if (auto Panel = dynamic_cast<TRpBasePanel*>(C))
            Panel->SetZoom(Value);
    }
    Invalidate();
}

void TRpBasePanel::Paint() {
    TCanvas* C = Canvas();
    C->Brush()->SetColor(PanelEnabled() ? Color() : TColor(0xC0C0C0));
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(ClientRect());
    C->Brush()->SetStyle(bsClear);
}

namespace {

// The screen's pixels per inch, which the rulers count by.
Extended ScreenPixelsPerInch() { return ScreenDC()->LogPixelsX(); }

void RulerTickPen(TCanvas* C, bool Major) {
    const TRpDesignPalette& P = DesignPalette();
    C->Pen()->SetColor(Major ? P.RulerMajorPenColor : P.RulerMinorPenColor);
    C->Pen()->SetStyle(Major ? P.RulerMajorPenStyle : P.RulerMinorPenStyle);
}

}  // namespace

void TRpBasePanel::PaintRuler(TRpUnit Units) {
    TCanvas* C = Canvas();
    const TRpDesignPalette& P = DesignPalette();
    C->Font()->SetName(String::fromLatin1(P.RulerFontName));
    C->Font()->SetSize(P.RulerFontSize);
    C->Font()->SetColor(P.RulerFontColor);
    C->Pen()->SetColor(TColor(0xC0C0C0));
    C->Pen()->SetWidth(1);
    const bool Captions = Is<TCustomRpReport>();
    switch (Units) {
        case Inches: PaintInchRuler(Captions); break;
        case MM: PaintMillimetreRuler(Captions); break;
        case Characters: PaintCharacterRuler(Captions); break;
        case Pixels:
        case Native: break;
    }
    C->Pen()->SetStyle(psSolid);
}

void TRpBasePanel::PaintInchRuler(bool Captions) {
    TCanvas* C = Canvas();
    const Extended Ppi = ScreenPixelsPerInch();
    const Extended Step = Ppi / 4 * FZoom / 100;  // a quarter inch
    const bool AllTicks = FZoom >= 50;
    const int W = Width(), H = Height();
    const int Across = RoundToInt(W / Ppi / FZoom * 400);
    for (int i = 1; i <= Across; ++i) {
        const bool Major = i % 4 == 0;
        if (!Major && !AllTicks) continue;
        const int X = RoundToInt(i * Step);
        RulerTickPen(C, Major);
        C->MoveTo(X, 0);
        C->LineTo(X, H);
        if (Major && Captions) C->TextOut(X + 2, 2, String::number(i / 4));
    }
    const int Down = RoundToInt(H / Ppi / FZoom * 400);
    for (int i = 1; i <= Down; ++i) {
        const bool Major = i % 4 == 0;
        if (!Major && !AllTicks) continue;
        const int Y = RoundToInt(i * Step);
        RulerTickPen(C, Major);
        C->MoveTo(0, Y);
        C->LineTo(W, Y);
        if (Major && Captions) C->TextOut(2, Y + 2, String::number(i / 4));
    }
}

void TRpBasePanel::PaintMillimetreRuler(bool Captions) {
    TCanvas* C = Canvas();
    const Extended A = 5.08L / ScreenPixelsPerInch() / FZoom * 100;  // ticks per pixel, one every 5 mm
    const bool AllTicks = FZoom >= 60;
    const int W = Width(), H = Height();
    const int Across = RoundToInt(W * A);
    for (int i = 1; i <= Across; ++i) {
        const bool Major = i % 2 == 0;
        if (!Major && !AllTicks) continue;
        const int X = RoundToInt(i / A);
        RulerTickPen(C, Major);
        C->MoveTo(X, 0);
        C->LineTo(X, H);
        if (Major && AllTicks && Captions) C->TextOut(X + 2, 2, String::number(i / 2));
    }
    const int Down = RoundToInt(H * A);
    for (int i = 1; i <= Down; ++i) {
        const bool Major = i % 2 == 0;
        if (!Major && !AllTicks) continue;
        const int Y = RoundToInt(i / A);
        RulerTickPen(C, Major);
        C->MoveTo(0, Y);
        C->LineTo(W, Y);
        if (Major && AllTicks && Captions) C->TextOut(2, Y + 2, String::number(i / 2));
    }
}

void TRpBasePanel::PaintCharacterRuler(bool Captions) {
    TCanvas* C = Canvas();
    const Extended Ppi = ScreenPixelsPerInch();
    const Extended F = FFontSize > 0 ? FFontSize : 10;
    const int W = Width(), H = Height();
    C->Pen()->SetStyle(psDot);
    // a line every ten characters across
    const Extended CW = CharWidthFactor(F);
    const int Across = RoundToInt(W / Ppi * 25.4L / CW / 10);
    for (int i = 1; i <= Across; ++i) {
        const int X = RoundToInt(CW * i * Ppi / 2.54L);
        C->MoveTo(X, 0);
        C->LineTo(X, H);
        if (Captions) C->TextOut(X + 2, 2, String::number(i * 10));
    }
    // and one every line down
    const Extended CH = CharHeightFactor(F);
    const int Down = RoundToInt(H / Ppi * 25.4L / CH);
    for (int j = 1; j <= Down; ++j) {
        const int Y = RoundToInt(CH * j * Ppi / 25.4L);
        C->MoveTo(0, Y);
        C->LineTo(W, Y);
        if (Captions) C->TextOut(2, Y + 2, String::number(j));
    }
}

// ---- TRpReportBands -----------------------------------------------------------------------------

namespace {
bool BandTypeOfSwitch(int Index, TRpBandType& Type) {
    static const TRpBandType Types[] = {rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbDetail, rbPageFooter, rbSummary};
    if (Index < 1 || Index > 7 || Index == 5) return false;
    Type = Types[Index - 1];
    return true;
}
} // namespace

TRpCustomBand* TRpReportBands::GetBand(int Index) const {
    TRpBandType T;
    if (!FOwner || !BandTypeOfSwitch(Index, T)) return nullptr;
    return FOwner->FirstBand(T);
}

void TRpReportBands::SetHasBand(int Index, bool Value) {
    TRpBandType T;
    if (!FOwner || !BandTypeOfSwitch(Index, T)) return;
    TRpCustomBand* B = FOwner->FirstBand(T);
    if (Value && !B)
        FOwner->CreateBand(T);
    else if (!Value && B)
        B->Free();
}

// ---- TCustomRpReport ----------------------------------------------------------------------------

TCustomRpReport::TCustomRpReport(TComponent* AOwner) : TRpBasePanel(AOwner) {}

void TCustomRpReport::AfterConstruction() {
    inherited::AfterConstruction();
    FController = TRpCustomController::NewFor(this, false);
    FController->SetParentReport(this);
    FController->SetSelfCheck(this);
    FBandList = New<TList>();
    BandRegList = New<TList>();
    FFunctions = New<TRpEvEnvironment>();
    FFunctions->AddFunction(u"PAGENUMBER"_s, u"0"_s);
    FFunctions->AddFunction(u"COLUMNNUMBER"_s, u"0"_s);
    FFunctions->AddFunction(u"REPORTTITLE"_s, u"''"_s);
    FPrinterSettings = New<TRpPrinterSettings>();
    FUserPrinterSettings = New<TRpPrinterSettings>();
    FPage = New<TRpPage>(this);
    FBands = New<TRpReportBands>(this);
    FUnits = FPage->Units();
    FCurrLinkPage = New<TRpLinkPage>();
    FPageLinkInfoList = New<TRpPageInfoList>();
    FDescription = New<TStringList>();
    SetColor(TColor(0xFFFFFF));
    // A new report starts on the paper the printer holds now.
    try {
        FPage->SetPaperSize(GetPrinterPaperSize());
    } catch (...) {
        FPage->SetPaperSize(Default);
    }
    Font()->SetName(u"Arial"_s);
    Font()->SetSize(10);
    FPage->ApplyToParent();
    PrintFromPagesFlag = false;
}

void TCustomRpReport::StopReportThreads() {
    // The run may only just be starting, so the stop request is repeated until the thread is done.
    while (RunningInBackground()) {
        Cancel();
        UserCancel = true;
        TThread::Sleep(1);
    }
}

void TCustomRpReport::BeforeDestruction() {
    // A report thread still running uses the report: it is stopped and waited for.
    StopReportThreads();
    // A run of this thread that is still on the stack (the report freed by one of its events)
    // ends without it.
    TRunMark::ReportGone(this);
    FDestroying = true;
    // A member of a running composite prints on the composite's page printer, which is not its own.
    if (FInComposite) {
        FRpPrinter = FOwnPrinter;
        FOwnPrinter = nullptr;
        FInComposite = false;
    }
    for (int i = 0; i < FBandList->Count(); ++i) static_cast<TRpCustomBand*>(FBandList->Items(i))->SetParentReport(nullptr);
    inherited::BeforeDestruction();
    FreeAndNil(FRpPrinter);
    // the documents of earlier runs that previews still show go with the report
    for (TRpPrinter* P : std::exchange(FShownPrinters, {})) P->Free();
    FreeAndNil(FPreviewPage);
    FreeAndNil(FFunctions);
    FreeAndNil(FPrinterSettings);
    FreeAndNil(FUserPrinterSettings);
    FreeAndNil(FPage);
    FreeAndNil(FBands);
    FreeAndNil(FBandList);
    FreeAndNil(BandRegList);
    FreeAndNil(FController);
    if (FCurrLinkListed)
        FCurrLinkPage = nullptr;  // the list's
    else
        FreeAndNil(FCurrLinkPage);
    FreeAndNil(FPageLinkInfoList);
    FreeAndNil(FDescription);
}

void TCustomRpReport::SetDescription(TStrings* Value) {
    if (Value != FDescription) FDescription->Assign(Value);
}

void TCustomRpReport::SetHideBands(bool Value) {
    if (Value == FHideBands) return;
    FHideBands = Value;
    SetBandValues();
}

void TCustomRpReport::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* C = dynamic_cast<TComponent*>(Controls(i))) Proc(C);
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* C = Components(i);
        auto* Ctl = dynamic_cast<TControl*>(C);
        if (!Ctl || !Ctl->Parent()) Proc(C);
    }
}

void TCustomRpReport::Loaded() {
    inherited::Loaded();
    RebuildBandList();
    SetBandValues();
}

void TCustomRpReport::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FPreviewSetup) FPreviewSetup = nullptr;
    if (AComponent == ParentComposite) ParentComposite = nullptr;
    // A report thread reads the form's datasets and the report's bands and printables: one of
    // them about to be freed on the UI thread (the form that holds them going, its last
    // components first) stops the run before it goes.
    if (AComponent != this && IsUIThread() && RunningInBackground()) {
        bool Used = dynamic_cast<TDataSet*>(AComponent) != nullptr;
        if (auto* C = dynamic_cast<TControl*>(AComponent))
            for (TWinControl* P = C->Parent(); P && !Used; P = P->Parent()) Used = P == this;
        if (Used) StopReportThreads();
    }
    // A dataset freed while the report runs (by an event) leaves the run's list, which the
    // expressions prepared later in the run (a group made meanwhile, an environment's new entry)
    // look their fields up in.
    if (FAllDataSets)
        if (auto* D = dynamic_cast<TDataSet*>(AComponent)) FAllDataSets->Remove(D);
}

void TCustomRpReport::SetPreviewController(TRpPreviewController* Value) {
    if (FPreviewSetup) FPreviewSetup->RemoveFreeNotification(this);
    FPreviewSetup = Value;
    if (Value) Value->FreeNotification(this);
}

String PrevSaveTypeExtension(TPrevSaveType Type) {
    static const char* const Ext[] = {".RPP", ".PDF", ".XLS", ".HTML", ".RTF", ".CSV", ".TXT", ".XML", ".XLSX"};
    const int i = static_cast<int>(Type);
    return QString::fromLatin1(i >= 0 && i < 9 ? Ext[i] : Ext[1]);
}

void TCustomRpReport::Dispatch(TMessage& Message) {
    if (Message.Msg == RP_WM_PRINT) {
        Print();
        return;
    }
    if (Message.Msg == RP_WM_PAGES) {
        // The first page of a document this report is the client of shows on its surface.
        if (Message.WParam == 1 && FRpPrinter) {
            TMetafile* Page = FRpPrinter->GetPage(1);
            if (Page) {
                FreeAndNil(FPreviewPage);
                FPreviewPage = Page;
                Invalidate();
            }
        }
        return;
    }
    if (Message.Msg == RP_WM_BACKGROUNDENDED) {
        if (Message.WParam == 1) ReleaseWidgets();
        // The page printer of a cancelled run goes, unless a preview still shows it (its closing
        // lets go of it then).
        if (Message.LParam && reinterpret_cast<TRpPrinter*>(Message.LParam) == FRpPrinter && FAvailable &&
            !RunningInBackground() && !FRpPrinter->ShowingPreview())
            FreeAndNil(FRpPrinter);
        if (!RunningInBackground()) BackgroundRunEnded();
        return;
    }
    if (Message.Msg == RP_WM_PREVIEWCLOSED) {
        // The preview of an earlier document, which the report kept for it, has closed.
        if (std::find(FShownPrinters.begin(), FShownPrinters.end(), reinterpret_cast<TRpPrinter*>(Message.LParam)) !=
            FShownPrinters.end()) {
            FreeLetGoPrinters();
            return;
        }
        if (!FAvailable || RunningInBackground()) {
            Cancel();
        } else if (FRpPrinter && reinterpret_cast<TRpPrinter*>(Message.LParam) == FRpPrinter) {
            // The printer of this report's document: no preview shows it any more.
            if (FRpPrinter->ShowingPreview()) FRpPrinter->SetShowingPreview(false);
            FreeAndNil(FRpPrinter);
        }
        return;
    }
    inherited::Dispatch(Message);
}

void TCustomRpReport::SetPageExtent(int Width, int Height) { SetBounds(Left(), Top(), Width, Height); }

void TCustomRpReport::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const bool Resized = AWidth != Width() || AHeight != Height();
    inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The page applying itself to the report (ParentUpdating) is not a new page size.
    if (Resized && FPage && FPage->PaperSize() == Custom && !FPage->ParentUpdating()) {
        FPage->SetParentUpdating(true);
        FPage->SwitchToPixels();
        try {
            FPage->SetWidth(AWidth);
            FPage->SetLength(AHeight);
        } catch (...) {
            FPage->RestoreUnits();
            FPage->SetParentUpdating(false);
            throw;
        }
        FPage->RestoreUnits();
        FPage->SetParentUpdating(false);
    }
    SetBandValues();
}

void TCustomRpReport::SetPrinterOrientation(TPrinterOrientation Value) { FPrinterSettings->SetOrientation(Value); }

int TCustomRpReport::ReportFontSize() const { return Font()->Size(); }

TRpPrinterSettings* TCustomRpReport::PrinterSettings() { return FPrinterSettings; }

void TCustomRpReport::DoAfterPrint() {
    if (AfterPrintEvent) AfterPrintEvent(this);
}

void TCustomRpReport::AddNotifyClient(TRpPrintable* Printable) { FController->AddNotifyClient(Printable); }
void TCustomRpReport::RemoveNotifyClient(TRpPrintable* Printable) { FController->RemoveNotifyClient(Printable); }

void TCustomRpReport::SetZoom(int Value) {
    if (Value < 1 || Value > 300) return;
    inherited::SetZoom(Value);
    if (!FPage) return;
    FPage->SetZoom(Value);
    FPage->ApplyToParent();
    SetBandValues();
}

void TCustomRpReport::SetUnits(TRpUnit Value) {
    FUnits = Value;
    if (FPage) FPage->SetUnits(Value);
    for (int i = 0; FBandList && i < FBandList->Count(); ++i) static_cast<TRpCustomBand*>(FBandList->Items(i))->SetUnits(Value);
    for (int j = 0; j < ControlCount(); ++j)
        if (auto P = dynamic_cast<TRpPrintable*>(Controls(j))) P->Size()->SetUnits(Value);
}

// The measuring of a report's runs: a context and a cache of widths per font measured during a
// run; a report thread and the screen may measure at once.
struct TCustomRpReport::TMeasuring {
    // A run measures alone nearly always (the screen asks during a run now and then): the lock
    // taken without a waiter is one exchange, where a mutex costs a call into the thread library
    // for every text measured; a thread that finds it held sleeps until it is let go.
    class TLock {
    public:
        void lock() {
            while (FHeld.exchange(1, std::memory_order_acquire)) FHeld.wait(1, std::memory_order_relaxed);
        }
        void unlock() {
            FHeld.store(0, std::memory_order_release);
            FHeld.notify_one();
        }

    private:
        // an int is waited on directly; a bool would be waited on through a shared counter that
        // every release bumps
        std::atomic<int> FHeld{0};
    };
    TLock Lock;
    // Widths measured already, per font: report texts repeat (names, units, amounts), and a
    // measure is a shaping of the text. A set of eight slots per hash of the text; a text new to
    // its set takes the slot of the entry asked for least, so texts that come once (record
    // numbers, amounts) replace each other and leave the repeating ones where they are. Eight
    // ways rather than four in the same room: with about as many texts as slots (a factory's
    // workers and operations) sets of four overflowed, and the repeating texts that did not fit
    // were measured again and again (over 100 000 records, 14 000 measures for 10 000 texts;
    // 10 700 in sets of eight).
    // A set is the tags and counts of asks of its eight slots, two sets to a cache line: the sets
    // of the texts a run repeats stay near at hand in half the room, and a lookup compares the
    // tags there and reads the text of only the slot whose tag matches. The width lives in the
    // slot, beside the text a hit compares anyway, and a text found counts its ask in its set.
    struct alignas(32) TWidthSet {
        std::array<std::uint16_t, 8> Tag{};  // 0: a free slot
        std::array<std::uint16_t, 8> Hits{};
    };
    static_assert(sizeof(TWidthSet) == 32);
    // The upper half of the hash, never 0 (the mark of a free slot).
    static std::uint16_t TagOf(std::uint32_t Hash) {
        const auto Tag = std::uint16_t(Hash >> 16);
        return Tag ? Tag : 1;
    }
    // A slot's text and its width. Slots are made untouched (no constructor runs, no memory is
    // written until a text comes): a font's slots take their room for the most sets at once, and
    // writing every slot of it would be a pass over megabytes, most of which distinct data never
    // fills. A slot counts only where its set has a tag for it; a longer text's characters are its
    // own, freed when another text takes the slot or the font goes.
    struct alignas(64) TKnownText {
        static constexpr size_t Inline = 24;
        std::uint32_t Length;
        std::uint32_t Hash;  // the text's whole hash: a growing moves the slot without reading its text
        int Width;
        // A text of up to Inline characters is kept in the slot itself, so that a hit compares
        // characters in place (one cache line) instead of a string somewhere in the heap, and a
        // text replaced frees nothing.
        union {
            char16_t Short[Inline];
            char16_t* Long;
        };

        const char16_t* Chars() const { return Length <= Inline ? Short : Long; }
        bool Holds(const String& Text) const {
            if (Length != std::uint32_t(Text.size())) return false;
            return std::memcmp(Chars(), Text.constData(), Length * sizeof(char16_t)) == 0;
        }
        // Text (of hash h) and its width into a slot that held a text before (Used) or not.
        void Keep(const String& Text, std::uint32_t h, int W, bool Used) {
            const auto N = std::uint32_t(Text.size());
            char16_t* Own = N > Inline ? new char16_t[N] : nullptr;  // before the slot changes
            if (Used) Drop();
            Length = N;
            Hash = h;
            Width = W;
            char16_t* To = Short;
            if (Own) To = Long = Own;
            std::memcpy(To, Text.constData(), N * sizeof(char16_t));
        }
        // Lets go of the text of a used slot.
        void Drop() {
            if (Length > Inline) delete[] Long;
        }
    };
    static_assert(std::is_trivially_default_constructible_v<TKnownText> && sizeof(TKnownText) == 64);
    // A font starts with WidthSets sets. Its sets double (up to MaxWidthSets) when texts asked for
    // again were put out of their slots as many times as it has sets over 16: more texts repeat
    // than the sets hold (a factory's workers and operations over a long run), and each of those
    // put out would be shaped again when it comes back. Texts met once never make it grow.
    static constexpr size_t WidthWays = 8, WidthSets = 2048, MaxWidthSets = 4 * WidthSets;
    static_assert(WidthWays == std::tuple_size_v<decltype(TWidthSet::Tag)>);
    struct TFontEntry {
        TLogFont Font;
        std::unique_ptr<TMeasureDC> Context;
        std::vector<TWidthSet> Widths;  // made at the font's first width, with room for MaxWidthSets
        std::unique_ptr<TKnownText[]> Texts;  // WidthWays per set, beside Widths, for MaxWidthSets
        size_t RepeatsPutOut = 0;         // since the sets were last made
        int LineHeight = 0;               // 0 until asked (it does not depend on the text)
        TFontEntry() = default;
        TFontEntry(const TFontEntry&) = delete;
        TFontEntry& operator=(const TFontEntry&) = delete;
        ~TFontEntry() {
            for (size_t s = 0; s < Widths.size(); ++s)
                for (size_t w = 0; w < WidthWays; ++w)
                    if (Widths[s].Tag[w] != 0) Texts[s * WidthWays + w].Drop();
        }
        // Numbers (amounts, quantities, dates, record numbers) seldom repeat: in a font whose
        // advances add up (no kerning, no ligature among these characters: checked once on every
        // pair of them) a number's width is its characters' advances added up, without a shaping
        // and without a slot of the cache. -1 not checked yet, 0 no, 1 yes.
        int AddsUp = -1;
        std::array<qreal, 256> NumberAdvance{};

        static bool NumberChar(char16_t C) {
            return (C >= u'0' && C <= u'9') || C == u' ' || C == 0xA0 || C == u',' || C == u'.' || C == u'-' ||
                   C == u'+' || C == u'%' || C == u'/' || C == u':';
        }
        // The width of Text, a number (every character a NumberChar), when the font's advances
        // add up.
        bool NumberWidth(const String& Text, int& Width) {
            if (AddsUp < 0) CheckAddsUp();
            if (AddsUp == 0) return false;
            qreal Sum = 0;
            for (const QChar C : Text) Sum += NumberAdvance[C.unicode()];
            // as the context measures: the advance rounded (half away from zero, as lround does:
            // the sum less its whole part is exact), and the report's one pixel
            long long Whole = 0;
            if (Sum >= 0 && Sum < 2147483647.0) {
                Whole = static_cast<long long>(Sum);
                if (Sum - static_cast<qreal>(Whole) >= 0.5) ++Whole;
            } else {
                Whole = std::lround(Sum);
            }
            Width = int(Whole) + 1;
            return true;
        }
        void CheckAddsUp() {
            const QFontMetricsF& Fm = Context->FontMetrics();
            String Chars;
            for (char16_t C = 0; C < 256; ++C)
                if (NumberChar(C)) {
                    Chars += QChar(C);
                    NumberAdvance[C] = Fm.horizontalAdvance(QChar(C));
                }
            String Pairs;
            qreal Sum = 0;
            for (const QChar A : Chars)
                for (const QChar B : Chars) {
                    Pairs += A;
                    Pairs += B;
                    Sum += NumberAdvance[A.unicode()] + NumberAdvance[B.unicode()];
                }
            AddsUp = Fm.horizontalAdvance(Pairs) == Sum ? 1 : 0;
        }
    };
    std::vector<std::unique_ptr<TFontEntry>> Fonts;
    // The entry found last: a run asks for a few fonts, most often the one it asked for before.
    TFontEntry* Last = nullptr;
    // Font objects measured lately, each with its state then and its entry: the same font
    // unchanged (a label's own font, record after record, the band's labels in turn) is known
    // without making and comparing its logical font. A font is only compared, never followed: its
    // state number is never another font's, nor its own before a change.
    struct TFontSeen {
        const TFont* Font = nullptr;
        std::uint64_t State = 0;
        TFontEntry* Entry = nullptr;
    };
    std::array<TFontSeen, 16> Seen{};
    size_t NextSeen = 0;  // the one to take the place of next

    // Which characters below U+0100 a number is made of.
    static const std::array<bool, 256>& NumberChars() {
        static const std::array<bool, 256> Table = [] {
            std::array<bool, 256> T{};
            for (char16_t C = 0; C < 256; ++C) T[C] = TFontEntry::NumberChar(C);
            return T;
        }();
        return Table;
    }

    // Whether the text is a number: not empty, every character a NumberChar. Most texts that are
    // not (names, operations) are told at their first character.
    static bool IsNumber(const String& Text) {
        const std::array<bool, 256>& Chars = NumberChars();
        const char16_t* c = reinterpret_cast<const char16_t*>(Text.constData());
        const char16_t* const End = c + Text.size();
        if (c == End) return false;
        for (; c < End; ++c)
            if (*c >= 256 || !Chars[*c]) return false;
        return true;
    }

    // The text's hash, for a text that is not measured as a number: four characters a step (one
    // multiply's wait per step rather than per character), each product's upper half folded into
    // its lower so that the next step mixes it, and the whole mixed at the end so that the low
    // bits (the set) and the upper half (the tag) both depend on every character.
    static std::uint32_t HashOf(const char16_t* c, size_t Length) {
        constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = std::uint64_t(Length) * K;
        const char16_t* const End = c + Length;
        for (; End - c >= 4; c += 4) {
            std::uint64_t Four;
            std::memcpy(&Four, c, sizeof Four);
            h = (h ^ Four) * K;
            h ^= h >> 32;
        }
        std::uint64_t Rest = 0;
        for (unsigned Shift = 0; c < End; ++c, Shift += 16) Rest |= std::uint64_t(*c) << Shift;
        h = (h ^ Rest) * K;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return std::uint32_t(h);
    }
    static std::uint32_t HashOf(const String& Text) {
        return HashOf(reinterpret_cast<const char16_t*>(Text.constData()), size_t(Text.size()));
    }

    int Width(const TFont& Font, const String& Text) {
        std::lock_guard<TLock> Hold(Lock);
        TFontEntry& F = Entry(Font);
        // a number is measured by its advances where they add up, and is not hashed for the cache
        int Number = 0;
        if (IsNumber(Text) && F.NumberWidth(Text, Number)) return Number;
        const std::uint32_t h = HashOf(Text);
        if (F.Widths.empty()) {
            F.Widths.reserve(MaxWidthSets);
            F.Widths.resize(WidthSets);
            F.Texts = std::make_unique_for_overwrite<TKnownText[]>(MaxWidthSets * WidthWays);
        }
        const size_t SetIndex = h & (F.Widths.size() - 1);
        TWidthSet& Set = F.Widths[SetIndex];
        TKnownText* Texts = F.Texts.get() + SetIndex * WidthWays;
        // The set's slots are asked for while its tags come: a text found is compared against a
        // slot already on its way instead of one read only once its tag matched (repeating names
        // and operations are found nearly every time, in slots long gone from the nearer caches;
        // the set's eight slots are beside each other).
        for (size_t w = 0; w < WidthWays; ++w) __builtin_prefetch(Texts + w);
        const std::uint16_t Tag = TagOf(h);
        for (size_t w = 0; w < WidthWays; ++w)
            if (Set.Tag[w] == Tag && Texts[w].Holds(Text)) {
                if (Set.Hits[w] < 0xFFFFu) ++Set.Hits[w];
                return Texts[w].Width;
            }
        int Victim = -1;  // the first free slot, else the one asked for least
        for (size_t w = 0; w < WidthWays; ++w) {
            if (Set.Tag[w] == 0) {
                Victim = int(w);
                break;
            }
            if (Victim < 0 || Set.Hits[w] < Set.Hits[Victim]) Victim = int(w);
        }
        const int Width = F.Context->GetTextExtent(Text).cx + 1;
        // A set full of repeating texts ages, so that texts no longer asked for leave in time.
        if (Set.Tag[Victim] != 0 && Set.Hits[Victim] > 0) {
            for (size_t w = 0; w < WidthWays; ++w) Set.Hits[w] /= 2;
            if (++F.RepeatsPutOut > F.Widths.size() / 16 && F.Widths.size() < MaxWidthSets) {
                Grow(F);
                Keep(F, h, Text, Width);
                return Width;
            }
        }
        Texts[Victim].Keep(Text, h, Width, Set.Tag[Victim] != 0);
        Set.Tag[Victim] = Tag;
        Set.Hits[Victim] = 0;
        return Width;
    }

    int LineHeight(const TFont& Font) {
        std::lock_guard<TLock> Hold(Lock);
        TFontEntry& F = Entry(Font);
        if (F.LineHeight == 0) F.LineHeight = F.Context->LineHeight();
        return F.LineHeight;
    }

    // The fonts measured in runs, and those of them that have a cache of widths.
    std::pair<int, int> Counts() {
        std::lock_guard<TLock> Hold(Lock);
        int Cached = 0;
        for (const auto& F : Fonts) Cached += F->Widths.empty() ? 0 : 1;
        return {int(Fonts.size()), Cached};
    }

private:
    // Twice the sets, in place: both arrays have room for the most sets from the start (the slots'
    // room is untouched until a text comes), so a set s splits into itself and s + Old, and only
    // the texts whose hash names the new set move; the others stay in their slots (and lines).
    // None is put out (the new set takes at most the texts of one).
    static void Grow(TFontEntry& F) {
        const size_t Old = F.Widths.size(), New = 2 * Old;
        F.Widths.resize(New);  // within the room reserved: the sets stay where they are
        for (size_t s = 0; s < Old; ++s) {
            TWidthSet& From = F.Widths[s];
            TWidthSet& To = F.Widths[s + Old];
            size_t At = 0;
            for (size_t w = 0; w < WidthWays; ++w) {
                if (From.Tag[w] == 0) continue;
                TKnownText& Known = F.Texts[s * WidthWays + w];
                if ((Known.Hash & Old) == 0) continue;  // its set among the New is s
                To.Tag[At] = From.Tag[w];
                To.Hits[At] = From.Hits[w];
                F.Texts[(s + Old) * WidthWays + At] = Known;  // its characters go with it
                From.Tag[w] = 0;
                ++At;
            }
        }
        F.RepeatsPutOut = 0;
    }
    // Text's width into a free slot of its set, or the slot asked for least.
    static void Keep(TFontEntry& F, std::uint32_t h, const String& Text, int Width) {
        const size_t SetIndex = h & (F.Widths.size() - 1);
        TWidthSet& Set = F.Widths[SetIndex];
        size_t Victim = 0;
        for (size_t w = 0; w < WidthWays; ++w) {
            if (Set.Tag[w] == 0) {
                Victim = w;
                break;
            }
            if (Set.Hits[w] < Set.Hits[Victim]) Victim = w;
        }
        F.Texts[SetIndex * WidthWays + Victim].Keep(Text, h, Width, Set.Tag[Victim] != 0);
        Set.Tag[Victim] = TagOf(h);
        Set.Hits[Victim] = 0;
    }

    // The entry of the font, made on first use; the lock is held.
    TFontEntry& Entry(const TFont& Font) {
        for (TFontSeen& S : Seen) {
            if (S.Font != &Font) continue;
            if (S.State == Font.StateNumber()) return *S.Entry;
            // changed since: its entry now
            S.Entry = &Entry(Font.LogFont());
            S.State = Font.StateNumber();
            return *S.Entry;
        }
        TFontEntry& F = Entry(Font.LogFont());
        Seen[NextSeen] = {&Font, Font.StateNumber(), &F};
        NextSeen = (NextSeen + 1) % Seen.size();
        return F;
    }
    TFontEntry& Entry(const TLogFont& LF) {
        if (Last && Last->Font == LF) return *Last;
        for (const auto& F : Fonts)
            if (F->Font == LF) return *(Last = F.get());
        auto F = std::make_unique<TFontEntry>();
        F->Font = LF;
        F->Context = std::make_unique<TMeasureDC>(96);
        F->Context->SelectFont(LF);
        Fonts.push_back(std::move(F));
        return *(Last = Fonts.back().get());
    }
};

namespace {
std::atomic<bool> SharedMeasuring{true};
}  // namespace

void TCustomRpReport::SetSharedMeasuring(bool On) { SharedMeasuring = On; }

TCustomRpReport::~TCustomRpReport() { delete FMeasuring.load(); }

TCustomRpReport::TMeasuring& TCustomRpReport::Measuring() {
    if (TMeasuring* M = FMeasuring.load(std::memory_order_acquire)) return *M;
    auto Made = std::make_unique<TMeasuring>();
    TMeasuring* Expected = nullptr;
    if (FMeasuring.compare_exchange_strong(Expected, Made.get(), std::memory_order_acq_rel)) return *Made.release();
    return *Expected;  // another thread made it first
}

int TCustomRpReport::TextWidth(TFont* Font, const String& Text) {
    if (!SharedMeasuring || FAvailable) return RpScreenMeasure(Font->LogFont())->GetTextExtent(Text).cx + 1;
    return Measuring().Width(*Font, Text);
}

// The shared contexts measure at 96 pixels an inch; the reference mode measures as it once did and
// promises nothing, so a label measures on its canvas again.
int TCustomRpReport::TextWidthResolution() { return SharedMeasuring ? 96 : 0; }

int TCustomRpReport::TextHeight(TFont* Font, const String&) {
    if (!SharedMeasuring) return RpScreenMeasure(Font->LogFont())->GetTextExtent(u"A"_s).cy;
    if (FAvailable) return RpScreenMeasure(Font->LogFont())->LineHeight();
    return Measuring().LineHeight(*Font);
}

std::pair<int, int> TCustomRpReport::MeasuredFonts() const {
    TMeasuring* M = FMeasuring.load(std::memory_order_acquire);
    return M ? M->Counts() : std::pair<int, int>{0, 0};
}

void TCustomRpReport::Modify() {
    if (FModified || FPreparingDesignTime) return;
    FModified = true;
    // A run on a report thread resizes its printables too; the picture belongs to the UI thread.
    if (!IsUIThread()) return;
    FreeAndNil(FPreviewPage);
    Invalidate();
}

bool TCustomRpReport::PrintIfEmpty() const { return FController->PrintIfEmpty; }
void TCustomRpReport::SetPrintIfEmpty(bool Value) { FController->PrintIfEmpty = Value; }

TRpCustomBand* TCustomRpReport::FirstBand(TRpBandType Type) const {
    for (int i = 0; i < FBandList->Count(); ++i) {
        auto B = static_cast<TRpCustomBand*>(FBandList->Items(i));
        if (B->BandType() == Type) return B;
    }
    return nullptr;
}

TRpBand* TCustomRpReport::CreateBand(TRpBandType BandType) {
    TComponent* BandOwner = Owner() ? Owner() : this;
    auto B = New<TRpBand>(BandOwner);
    B->SetParent(this);
    B->SetBandType(BandType);
    String Stem;
    B->GetBandNameStem(Stem);
    B->SetName(UniqueComponentName(BandOwner, Stem));
    return B;
}

String UniqueComponentName(TComponent* Owner, const String& Stem) {
    for (int n = 1;; ++n) {
        const String Name = Stem + String::number(n);
        if (!Owner || !Owner->FindComponent(Name)) return Name;
    }
}

void TCustomRpReport::AddBand(TRpCustomBand* Band) {
    if (FBandList->IndexOf(Band) < 0) FBandList->Add(Band);
    RebuildBandList();
}

void TCustomRpReport::RemoveBand(TRpCustomBand* Band) {
    if (FDestroying || FBandList->IndexOf(Band) < 0) return;
    FBandList->Remove(Band);
    RebuildBandList();
}

void TCustomRpReport::RebuildBandList() {
    if (FDestroying) return;
    if (++FBandLayoutSerial == 0) FBandLayoutSerial = 1;
    AssignControllerBands();
    FController->PrepareLists();
    std::vector<TRpCustomBand*> Old;
    for (int i = 0; i < FBandList->Count(); ++i) Old.push_back(static_cast<TRpCustomBand*>(FBandList->Items(i)));
    BandRegList->Clear();
    auto RegisterType = [&](TRpBandType T) {
        for (TRpCustomBand* B : Old)
            if (B->BandType() == T) RegisterBand(B);
    };
    RegisterType(rbPageHeader);
    RegisterType(rbTitle);
    RegisterType(rbColumnHeader);
    {
        TOwned<TList> CB = NewOwned<TList>();
        FController->RegisterBands(CB.get());
        for (int i = 0; i < CB->Count(); ++i) RegisterBand(static_cast<TRpCustomBand*>(CB->Items(i)));
    }
    RegisterType(rbPageFooter);
    for (TRpCustomBand* B : Old) RegisterBand(B);
    std::swap(FBandList, BandRegList);
    BandRegList->Clear();
    // a full turn leaves the order as it is: only the rest of a turn is rotated
    if (FBandList->Count() > 0)
        for (int r = 0; r < FRotateBands % FBandList->Count(); ++r) FBandList->Move(0, FBandList->Count() - 1);
    SetBandValues();
}

void TCustomRpReport::RegisterBand(TRpCustomBand* Band) {
    // a chain of child bands that loops is cut where it meets a band already registered
    for (TRpCustomBand* B = Band; B;) {
        if (BandRegList->IndexOf(B) >= 0 || B->ComponentState().Contains(csDestroying)) return;
        BandRegList->Add(B);
        B = B->ChildBand();
    }
}

void TCustomRpReport::SetRotateBands(int Value) {
    if (Value == FRotateBands) return;
    FRotateBands = Value;
    RebuildBandList();
}

void TCustomRpReport::SetBandValues() {
    if (!FPage || !FBandList || FDestroying || ComponentState().Contains(csLoading)) return;
    const Extended PxPer = FPage->Resolution() / 254.0 * FZoom / 100.0;
    int y = RoundToInt(FPage->NativeValue(pgTop) * PxPer);
    const int W = Width() - RoundToInt((FPage->NativeValue(pgLeft) + FPage->NativeValue(pgRight)) * PxPer);
    const int Cols = std::max(1, FPage->Columns());
    // in 64 bits: a stored layout may ask for any number of columns
    const int CW = int((Int64(W) - Int64(RoundToInt(FPage->NativeValue(pgColSpace) * PxPer)) * (Cols - 1)) / Cols);
    // The widths the bands take on paper, in native units: the pixels of the surface (its zoom and
    // the screen's resolution) only show them.
    const Extended NativeW = FPage->NativeValue(pgWidth) - FPage->NativeValue(pgLeft) - FPage->NativeValue(pgRight);
    const Extended NativeCW = (NativeW - FPage->NativeValue(pgColSpace) * (Cols - 1)) / Cols;
    for (int i = 0; i < FBandList->Count(); ++i) {
        auto B = static_cast<TRpCustomBand*>(FBandList->Items(i));
        if (B->ComponentState().Contains(csDestroying)) continue;
        B->Size()->SetParentUpdating(true);
        B->FParentUpdating = true;
        TRpBandType E = B->BandType();
        for (const TRpCustomBand* X = B; X && X->BandType() == rbChild;) {
            auto C = dynamic_cast<const TRpChildBand*>(X);
            X = C ? C->ParentBand() : nullptr;
            if (X) E = X->BandType();
        }
        const bool Full = E == rbTitle || E == rbPageHeader || E == rbPageFooter || E == rbSummary || E == rbOverlay ||
                          ((E == rbGroupHeader || E == rbGroupFooter) && FPage->PrintOrder() == RowByRow);
        const Extended BandNative = Full ? NativeW : NativeCW;
        int BW = std::max(1, Full ? W : CW);
        if (BandNative > 0 && std::isfinite(double(BandNative))) {
            const TRpUnit U = B->Size()->Units();
            B->Size()->SetUnits(Native);
            B->Size()->SetWidth(BandNative);
            B->Size()->SetUnits(U);
            BW = std::max(1, B->Width());
        } else {
            B->Size()->SwitchToPixels();
            B->Size()->SetWidth(BW);
            B->Size()->RestoreUnits();
        }
        B->SetBounds(RoundToInt(FPage->NativeValue(pgLeft) * PxPer),
                     FHideBands ? RoundToInt(FPage->NativeValue(pgLength) * PxPer) : y, BW, B->Height());
        y += B->Height();
        B->FParentUpdating = false;
        B->Size()->SetParentUpdating(false);
    }
}

void TCustomRpReport::Paint() {
    inherited::Paint();
    FModified = false;
    TCanvas* C = Canvas();
    if (FPreviewPage) C->StretchDraw(ClientRect(), FPreviewPage);
    if (FPage->Ruler()) {
        FFontSize = std::abs(Font()->Size());
        PaintRuler(FUnits);
    }
    PaintMarginRect();
    PaintPageFrame();
    PaintColumnLines();
}

Extended TCustomRpReport::PagePixels(int Index) const {
    return FPage->NativeToUnits(Pixels, Index > 2, FPage->NativeValue(Index));
}

void TCustomRpReport::PaintMarginRect() {
    TCanvas* C = Canvas();
    C->Pen()->SetStyle(DesignPalette().MarginPenStyle);
    C->Pen()->SetColor(DesignPalette().MarginPenColor);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(TRect(RoundToInt(PagePixels(pgLeft)), RoundToInt(PagePixels(pgTop)),
                       Width() - RoundToInt(PagePixels(pgRight)), Height() - RoundToInt(PagePixels(pgBottom))));
    C->Pen()->SetStyle(psSolid);
}

void TCustomRpReport::PaintPageFrame() {
    if (!FFrame->AnyFrame()) return;
    TCanvas* C = Canvas();
    FFrame->SetPen(C->Pen());
    const int L = RoundToInt(PagePixels(pgLeft)), T = RoundToInt(PagePixels(pgTop));
    const int R = RoundToInt(PagePixels(pgWidth) - PagePixels(pgRight));
    const int B = RoundToInt(PagePixels(pgLength) - PagePixels(pgBottom));
    auto Line = [C](int X1, int Y1, int X2, int Y2) {
        C->MoveTo(X1, Y1);
        C->LineTo(X2, Y2);
    };
    if (FFrame->DrawTop()) Line(L, T, R - 1, T);
    if (FFrame->DrawBottom()) Line(L, B - 1, R - 1, B - 1);
    if (FFrame->DrawLeft()) Line(L, T, L, B - 1);
    if (FFrame->DrawRight()) Line(R - 1, T, R - 1, B - 1);
}

void TCustomRpReport::PaintColumnLines() {
    const int Columns = FPage->Columns();
    if (Columns < 2) return;
    TCanvas* C = Canvas();
    C->Pen()->SetWidth(1);
    C->Pen()->SetStyle(DesignPalette().MarginPenStyle);
    C->Pen()->SetColor(DesignPalette().MarginPenColor);
    const Extended Left = PagePixels(pgLeft), Space = PagePixels(pgColSpace);
    const int Top = RoundToInt(PagePixels(pgTop));
    const int CW = RoundToInt((PagePixels(pgWidth) - Left - PagePixels(pgRight) - Space * (Columns - 1)) / Columns);
    // A stored layout may ask for more columns than the surface has pixels: no more strokes are
    // drawn than there are pixels across, and none once both strokes have passed the right edge.
    const int Shown = int(std::min<Int64>(Columns, Int64(std::max(Width(), 0)) + 2));
    for (int f = 1; f < Shown; ++f) {
        const int EndOfColumn = RoundToInt(Left + Extended(CW) * f + Space * (f - 1));
        const int NextColumn = RoundToInt(Left + f * (CW + Space));
        if (EndOfColumn > Width() && NextColumn > Width()) break;
        C->MoveTo(EndOfColumn, 0);
        C->LineTo(EndOfColumn, Top);
        C->MoveTo(NextColumn, 0);
        C->LineTo(NextColumn, Top);
    }
    C->Pen()->SetStyle(psSolid);
}

void TCustomRpReport::ForEachPrintable(const std::function<void(TRpPrintable*)>& Fn) {
    std::function<void(TWinControl*)> Walk = [&](TWinControl* W) {
        for (int i = 0; i < W->ControlCount(); ++i) {
            TControl* C = W->Controls(i);
            if (auto P = dynamic_cast<TRpPrintable*>(C))
                Fn(P);
            else if (auto WC = dynamic_cast<TWinControl*>(C))
                Walk(WC);
        }
    };
    Walk(this);
}

void TCustomRpReport::ForEachFormDataSet(const std::function<void(TDataSet*)>& Fn) {
    TComponent* Form = this;
    while (Form && !dynamic_cast<TCustomForm*>(Form)) Form = Form->Owner();
    if (!Form) Form = Owner();
    std::function<void(TComponent*)> Collect = [&](TComponent* Holder) {
        for (int i = 0; i < Holder->ComponentCount(); ++i) {
            TComponent* C = Holder->Components(i);
            if (auto D = dynamic_cast<TDataSet*>(C)) Fn(D);
            if (dynamic_cast<TWinControl*>(C)) Collect(C);
        }
    };
    if (Form) Collect(Form);
}

bool TCustomRpReport::CreatePrinter() {
    if (!FAvailable || RunningInBackground()) return false;
    // The new page printer reads the printer's settings, letting the window system in first: the
    // report may be freed meanwhile (closed with its form), and the new printer then goes too.
    const TWeakRef<TCustomRpReport> Self(this);
    TRpPrinter* P = New<TRpPrinter>(this);
    if (!Self) {
        LetGoOfPrinter(P);
        return false;
    }
    FRpPrinter = P;
    FRpPrinter->AfterPrint = TRpAfterPrintEvent([this](TObject*) { DoAfterPrint(); });
    FRpPrinter->AfterPreview = TRpAfterPreviewEvent([this](TObject*) {
        if (AfterPreview) AfterPreview(this);
    });
    return true;
}

void TCustomRpReport::HookPrinter() {
    FRpPrinter->SetDestination(rpdMetafile);
    FRpPrinter->SetMaster(this);
    FRpPrinter->SetTitle(FReportTitle);
    FRpPrinter->OnPrintSetup = TRpPrintSetupEvent([this] { PrinterSetup(); });
    FRpPrinter->OnExportToFilter = TRpExportToFilterEvent([this](TRpExportFilter* F) { ExportToFilter(F); });
    if (OnPreview) FRpPrinter->OnPreview = OnPreview;
    // The master's handle now, so that the preview's close notice reaches the report.
    if (IsUIThread()) HandleNeeded();
}

void TCustomRpReport::LetGoOfPrinter(TRpPrinter* Printer) {
    if (!Printer) return;
    Printer->ForgetReport();
    Printer->Free();
}

void TCustomRpReport::ApplyPrinterSettings() {
    TRpPrinter* P = FRpPrinter;
    const TWeakRef<TCustomRpReport> Self(this);
    // The report's printer-settings events, raised with the report as sender when the device's
    // settings are read and when they are written before a job.
    // A handler that frees the report (and the printer with these settings) ends the run, or the
    // print of the stored pages, there: the settings are not read or written any more.
    if (TPrinterSettings* D = P->PrinterSettings()) {
        D->OnGetPrinterSettings = [this, Self = TWeakRef<TCustomRpReport>(this)](TObject*, bool& Cancel,
                                                                                 TDeviceMode* Mode) {
            if (OnGetPrinterSettings) OnGetPrinterSettings(this, Cancel, Mode);
            if (!Self) throw ERpReportFreed(u"The report was freed by its printer settings handler"_s);
            RpReportParts::CheckRunAlive();
        };
        D->OnApplyPrinterSettings = [this, Self = TWeakRef<TCustomRpReport>(this)](TObject*, bool& Cancel,
                                                                                   TDeviceMode* Mode) {
            if (OnApplyPrinterSettings) OnApplyPrinterSettings(this, Cancel, Mode);
            if (!Self) throw ERpReportFreed(u"The report was freed by its printer settings handler"_s);
            RpReportParts::CheckRunAlive();
        };
    }
    // Choosing the printer reads its settings, letting the window system in: the report may be
    // freed meanwhile (with its form, and the page printer with it).
    P->SetPrinterIndex(FPrinterSettings->PrinterIndex());
    if (!Self) throw ERpReportFreed(u"The report was freed while its printer's settings were read"_s);
    P->SetPaperSize(FPage->PaperSize());
    P->SetOrientation(FPage->Orientation());
    if (P->PaperSize() == Custom) {
        int W = RoundToInt(FPage->NativeValue(pgWidth)), L = RoundToInt(FPage->NativeValue(pgLength));
        if (FPage->Orientation() == poLandscape) std::swap(W, L);
        P->SetPaperWidth(W);
        P->SetPaperLength(L);
    }
    FPrinterSettings->ApplyDeviceSettings(P);
}

void TCustomRpReport::Prepare() {
    if (!FAvailable) return;
    TRpPrinter* Old = FRpPrinter;
    FRpPrinter = nullptr;
    const TWeakRef<TCustomRpReport> Self(this);
    if (!CreatePrinter()) {
        // freed while its printer was made: the document set aside goes with it
        if (Self)
            FRpPrinter = Old;
        else
            LetGoOfPrinter(Old);
        return;
    }
    ReleasePrinter(Old);
    HookPrinter();
    try {
        GenerateReport(false);
    } catch (const ERpReportFreed&) {
        return;  // freed by one of its events: its pages went with it
    }
    FRpPrinter->SetReportLoaded(true);
}

bool TCustomRpReport::PreparePreviewPrinter() {
    TRpPrinter* Old = FRpPrinter;
    FRpPrinter = nullptr;
    const TWeakRef<TCustomRpReport> Self(this);
    if (!CreatePrinter()) {
        // freed while its printer was made: the document set aside goes with it
        if (Self)
            FRpPrinter = Old;
        else
            LetGoOfPrinter(Old);
        return false;
    }
    ReleasePrinter(Old);
    HookPrinter();
    try {
        ApplyPrinterSettings();
    } catch (const ERpReportFreed&) {
        return false;  // its page printer went with it
    }
    return true;
}

void TCustomRpReport::ReleasePrinter(TRpPrinter* Printer) {
    FreeLetGoPrinters();
    if (!Printer) return;
    // A replaced page printer that shows no preview is not needed any more; one that a preview
    // still shows is kept until the preview lets go of it.
    if (Printer->ShowingPreview())
        FShownPrinters.push_back(Printer);
    else
        Printer->Free();
}

void TCustomRpReport::FreeLetGoPrinters() {
    std::vector<TRpPrinter*> LetGo;
    std::erase_if(FShownPrinters, [&LetGo](TRpPrinter* P) {
        if (P->ShowingPreview()) return false;
        LetGo.push_back(P);
        return true;
    });
    for (TRpPrinter* P : LetGo) P->Free();
}

void TCustomRpReport::WaitForPreview(TRpPrinter* Printer) {
    // The form that holds the report may be closed and freed meanwhile (its page printer and the
    // preview window go with it): the wait then ends without touching the report.
    const TWeakRef<TCustomRpReport> Self(this);
    while (Self && FRpPrinter == Printer && Printer->ShowingPreview() && Application && !Application->Terminated())
        Application->HandleMessage();
}

void TCustomRpReport::Preview() {
    PrintFromPagesFlag = PrintFromPagesFlag || FPrinterSettings->PrintMetafile();
    if (FRpPrinter && FRpPrinter->ShowingPreview()) return;
    // Its handlers, and the messages let in, may free the report (with its form).
    const TWeakRef<TCustomRpReport> Self(this);
    if (BeforePreview) BeforePreview(this);
    if (Self && Application) Application->ProcessMessages();
    if (!Self) return;
    if (CreateInBGThread) {
        PreviewInBackground(false);
        return;
    }
    if (!PreparePreviewPrinter()) return;
    TRpPrinter* P = FRpPrinter;
    try {
        // The window shows the pages while they are generated. The handler of its opening may
        // free the report (with its form).
        P->Preview();
        if (!Self) return;
        GenerateReport(false);
    } catch (const ERpReportFreed&) {
        return;  // freed by one of its events: the preview's document went with it
    } catch (Exception& E) {
        if (FRpPrinter == P) {
            if (auto* W = dynamic_cast<TCustomForm*>(P->PreviewControl())) W->Free();
            FreeAndNil(FRpPrinter);
        }
        ShowMessage(E.Message());
        return;
    }
    if (FRpPrinter != P) return;  // the preview closed and let go of the document
    P->SetReportLoaded(true);
    if (OnPreviewShowing) OnPreviewShowing(this);
    if (!Self) return;
    if (FCancelled) {
        if (FRpPrinter == P) FreeAndNil(FRpPrinter);
        return;
    }
    WaitForPreview(P);
}

void TCustomRpReport::PreviewModal() {
    PrintFromPagesFlag = PrintFromPagesFlag || FPrinterSettings->PrintMetafile();
    const TWeakRef<TCustomRpReport> Self(this);  // its handlers may free it (with its form)
    if (BeforePreview) BeforePreview(this);
    if (!Self) return;
    if (CreateInBGThread) {
        PreviewInBackground(false);
        return;
    }
    if (FRpPrinter && FRpPrinter->ShowingPreview()) return;
    if (!PreparePreviewPrinter()) return;
    TRpPrinter* P = FRpPrinter;
    try {
        GenerateReport(false);
    } catch (const ERpReportFreed&) {
        return;
    } catch (...) {
        if (FRpPrinter == P) FreeAndNil(FRpPrinter);
        throw;
    }
    P->SetReportLoaded(true);
    if (OnPreviewShowing) OnPreviewShowing(this);
    if (!Self) return;
    if (FCancelled) {
        if (FRpPrinter == P) FreeAndNil(FRpPrinter);
        return;
    }
    if (FRpPrinter != P) return;  // let go of by the handler
    P->PreviewModal();
}

void TCustomRpReport::PrinterSetup() {
    TPrinter* Pr = ::Printer();
    Pr->Refresh();
    TOwned<TRpPrintDialog> D = NewOwned<TRpPrintDialog>(Application);
    D->MinPage = 0;
    D->MaxPage = 9999;
    if (FRpPrinter && FRpPrinter->Status() == mpFinished) {
        D->MinPage = 1;
        D->MaxPage = FRpPrinter->PageCount();
        D->FromPage = 1;
        D->ToPage = FRpPrinter->PageCount();
    }
    D->Options = {poPageNums};
    D->Collate = 1;
    Pr->SetOrientation(FPage->Orientation());
    D->SetCopies(FPrinterSettings->Copies());
    // The dialog runs a message loop of its own: the report may be freed before it returns.
    TWeakRef<TCustomRpReport> Self(this);
    const bool Confirmed = D->Execute();
    if (!Self) return;
    if (!Confirmed) {
        SetTag(1);
        return;
    }
    FPrinterSettings->SetCopies(D->Copies());
    FPrinterSettings->SetPrinterIndex(Pr->PrinterIndex());
    FPage->SetOrientation(D->Orientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait);
    TRpPrinterSettings* U = FUserPrinterSettings;
    U->SetCustomBinCode(D->OutputBin);
    U->SetExtendedDuplex(D->DuplexCode);
    U->SetPrintQuality(D->PrintQuality);
    U->SetCollate(D->Collate);
    U->SetColorOption(D->ColorOption);
    U->SetCopies(D->Copies());
    U->SetOrientation(D->Orientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait);
    U->SetFirstPage(D->FromPage);
    U->SetLastPage(D->ToPage);
    // The bin of the report's settings, unless the device's code names one of ours.
    U->SetOutputBin(FPrinterSettings->OutputBin());
    if (TRpBin bin; RpBinOfDeviceCode(D->OutputBin, bin)) U->SetOutputBin(bin);
    U->SetCustomPaperCode(D->PaperSize);
    U->SetPrinterIndex(Pr->PrinterIndex());
    U->SetDuplex(D->Duplex);
    if (D->PrintRange == prPageNums) {
        FPrinterSettings->SetFirstPage(D->FromPage);
        FPrinterSettings->SetLastPage(D->ToPage);
    } else {
        FPrinterSettings->SetFirstPage(0);
        FPrinterSettings->SetLastPage(0);
    }
    SetTag(0);
}

void TCustomRpReport::PreviewModeless() { PreviewInBackground(false); }

namespace {

// Generates a report in a thread of its own and frees itself when done. A cancelled run drops its
// page printer (on the UI thread, where the preview lets go of it). The report's count of running
// threads drops when the run is over: the thread touches the report no more afterwards.
class TRpCreateReportThread : public TThread {
    SDELKA_CLASS(TRpCreateReportThread, TThread)
protected:
    TRpCreateReportThread(TCustomRpReport* Report, TRpPrinter* Printer, std::atomic<int>* Runs, bool Held)
        : TThread(true), FRpReport(Report), FRpPrinter(Printer), FRuns(Runs), FHeld(Held) {
        SetFreeOnTerminate(true);
        if (Report->HandleAllocated()) FHandle = Report->Handle();
    }
    ~TRpCreateReportThread() override = default;

    void Execute() override {
        String Error;
        try {
            FRpReport->GenerateReport(false);
        } catch (const Exception& E) {
            Error = E.Message();
        } catch (const std::exception& E) {
            Error = String::fromLocal8Bit(E.what());
        } catch (...) {
            Error = u"The report run failed"_s;
        }
        if (!Error.isEmpty()) {
            // The document ends where the error stopped it: the preview shows what was made and
            // says it is incomplete, and the user is told why on the UI thread.
            FRpPrinter->SetRunError(Error);
            TThread::Queue(nullptr, [Error] {
                if (Application) Application->ShowException(Exception(Error));
            });
        }
        // A cancelled run's document is dropped (on the UI thread, where a preview lets go of it);
        // a design-time run is over.
        const bool Cancelled = FRpReport->Cancelled();
        FRpReport->SetPreparingDesignTime(false);
        // The report hears of the end on the UI thread (a report already gone has no window),
        // after the count dropped: the message finds the run over.
        const HWND Handle = FHandle;
        const bool Held = FHeld;
        TRpPrinter* Dropped = Cancelled ? FRpPrinter : nullptr;
        --*FRuns;
        if (Handle) PostMessage(Handle, RP_WM_BACKGROUNDENDED, Held ? 1 : 0, reinterpret_cast<LPARAM>(Dropped));
    }

private:
    TCustomRpReport* FRpReport;
    TRpPrinter* FRpPrinter;
    std::atomic<int>* FRuns;
    bool FHeld;
    HWND FHandle = nullptr;
};

}  // namespace

void TCustomRpReport::StartReportThread() {
    // The run changes the layout's controls (texts fitted, bands placed): their widgets, on a form
    // that shows, stay as they are until the run is over and the UI thread brings them up to date.
    const bool Hold = IsUIThread();
    if (Hold) {
        HandleNeeded();
        HoldWidgets();
        // The report hears of the run's datasets, bands and printables being freed (before they
        // go, when their form frees them) and stops the run first.
        ForEachFormDataSet([this](TDataSet* D) { D->FreeNotification(this); });
        for (int i = 0; i < FBandList->Count(); ++i) static_cast<TComponent*>(FBandList->Items(i))->FreeNotification(this);
        ForEachPrintable([this](TRpPrintable* P) { P->FreeNotification(this); });
    }
    TThread* T = New<TRpCreateReportThread>(this, FRpPrinter, &FBackgroundRuns, Hold);
    ++FBackgroundRuns;
    try {
        T->Start();
    } catch (...) {
        --FBackgroundRuns;
        T->Free();
        if (Hold) ReleaseWidgets();
        throw;
    }
}

void TCustomRpReport::PreviewInBackground(bool Modal) {
    if (FRpPrinter && FRpPrinter->ShowingPreview()) return;
    if (!PreparePreviewPrinter()) return;
    TRpPrinter* P = FRpPrinter;
    // Taken here so that the run, once in its thread, finds the report busy.
    P->SetReportLoaded(false);
    // The window first: it is the printer's client before the first page is posted.
    if (Modal) {
        StartReportThread();
        P->PreviewModal();
    } else {
        const TWeakRef<TCustomRpReport> Self(this);  // the window's opening handler may free it
        P->Preview();
        if (!Self) return;
        StartReportThread();
    }
}

bool TCustomRpReport::ReplacePrinterForPrinting(TRpPrinter*& Saved) {
    Saved = FRpPrinter;
    FRpPrinter = nullptr;
    const TWeakRef<TCustomRpReport> Self(this);
    if (!CreatePrinter()) {
        // freed while its printer was made: the document set aside goes with it
        if (Self)
            FRpPrinter = Saved;
        else
            LetGoOfPrinter(Saved);
        return false;
    }
    if (!FRpPrinter->PrinterOK()) {
        FreeAndNil(FRpPrinter);
        FRpPrinter = Saved;
        throw ERpError(u"No printer is installed"_s);
    }
    return true;
}

void TCustomRpReport::Print() {
    // A report of a composite report prints the whole composite.
    if (auto* Composite = dynamic_cast<TRpCompositeReport*>(ParentComposite)) {
        Composite->Print();
        return;
    }
    if (!FAvailable) return;
    TRpPrinter* Saved = nullptr;
    if (!ReplacePrinterForPrinting(Saved)) return;
    TRpProgressForm* Progress = nullptr;
    auto Restore = [&] {
        FreeAndNil(FRpPrinter);
        FRpPrinter = Saved;
        FPrinterSettings->SetFirstPage(0);
        FPrinterSettings->SetLastPage(0);
        if (Progress) {
            Progress->Hide();
            FreeAndNil(Progress);
        }
    };
    try {
        FRpPrinter->SetDestination(rpdPrinter);
        FRpPrinter->SetMaster(this);
        // With ShowProgress the progress window follows the run and can cancel it.
        Progress = ShowProgressWindow(String());
        GenerateReport(false);
    } catch (const ERpReportFreed&) {
        // Freed by one of its events, with the run's page printer; the one set aside and the
        // window are not the report's to free.
        if (Saved) {
            Saved->ForgetReport();
            Saved->Free();
        }
        if (Progress) Progress->Free();
        return;
    } catch (...) {
        Restore();
        throw;
    }
    Restore();
}

TRpProgressForm* TCustomRpReport::ShowProgressWindow(const String& Caption) {
    if (!FRpPrinter) return nullptr;
    if (!FShowProgress || !IsUIThread()) {
        FRpPrinter->SetClient(nullptr);
        return nullptr;
    }
    TRpProgressForm* Progress = New<TRpProgressForm>(nullptr);
    Progress->SetRpPrinter(FRpPrinter);
    if (!Caption.isEmpty()) Progress->SetCaption(Caption);
    Progress->Show();
    FRpPrinter->SetClient(Progress);
    return Progress;
}

void TCustomRpReport::PrintBackground() {
    if (!FAvailable || RunningInBackground()) return;
    if (RunInProgress) throw ERpError(u"Another report is being generated"_s);
    TRpPrinter* Saved = nullptr;
    if (!ReplacePrinterForPrinting(Saved)) return;
    ReleasePrinter(Saved);
    FRpPrinter->SetDestination(rpdPrinter);
    FRpPrinter->SetMaster(this);
    FRpPrinter->SetClient(nullptr);
    StartReportThread();
}

void TCustomRpReport::ExportToFilter(TRpExportFilter* AFilter) {
    SetZoom(100);
    if (OnExport) {
        bool Handled = false;
        const TWeakRef<TCustomRpReport> Self(this);  // the handler may free the report
        OnExport(this, Handled);
        if (Handled || !Self) return;
    }
    TRpPrinter* Saved = FRpPrinter;
    FExportFilter = AFilter;
    // The filter reads the report (page size, page count, the run's printer) through its owner,
    // and the run's state from the run.
    AFilter->SetOwner(this);
    AFilter->SetRunState(&FRunState);
    AFilter->SetOriginalRpPrinter(Saved);
    FFinalPass = false;
    FRpPrinter = nullptr;
    TRpProgressForm* Progress = nullptr;
    auto Restore = [&] {
        FreeAndNil(FRpPrinter);
        if (Progress) Progress->Free();
        AFilter->SetRunState(nullptr);
        FExportFilter = nullptr;
        FFinalPass = true;
        FRpPrinter = Saved;
    };
    const TWeakRef<TCustomRpReport> Self(this);
    try {
        // A report still generating (in a report thread, say) cannot export meanwhile; one freed
        // while its printer was made (closed with its form) ends the export.
        if (!CreatePrinter()) {
            if (!Self) throw ERpReportFreed(u"The report was freed while its page printer was made"_s);
            throw ERpError(u"The report is being generated and cannot be exported"_s);
        }
        Progress = ShowProgressWindow(u"Export Progress"_s);
        GenerateReport(false);
    } catch (const ERpReportFreed&) {
        // Freed by one of its events: the filter, the window and the page printer set aside are
        // let go of here (the run's printer went with the report).
        if (Progress) Progress->Free();
        AFilter->SetRunState(nullptr);
        if (Saved) {
            Saved->ForgetReport();
            Saved->Free();
        }
        return;
    } catch (...) {
        Restore();
        throw;
    }
    Restore();
}

void TCustomRpReport::ExportWebForm(TRpExportFilter* AFilter) {
    if (!AFilter || !AFilter->EnableWebForm(this)) return;
    g_lob = true;
    const TWeakRef<TCustomRpReport> Self(this);  // one of its events may free it in the run
    try {
        ExportToFilter(AFilter);
    } catch (...) {
        if (Self) g_lob = false;
        throw;
    }
    if (Self) g_lob = false;
}

// ---- the report as a member of a composite report ------------------------------------------------

std::function<void(TCustomRpReport* Report, bool Modal)> RpPreviewReportXML;

class TRpReportCompositeMember : public IRpCompositeMember {
public:
    ~TRpReportCompositeMember() override;
    explicit TRpReportCompositeMember(TCustomRpReport* Report) : R(Report) {}
    TComponent* MemberComponent() override { return R; }
    // The report forgets a composite that goes before it.
    void SetParentComposite(TRpCompositeReport* Composite) override {
        R->ParentComposite = Composite;
        if (Composite) Composite->FreeNotification(R);
    }
    // The report reads its page in native units whatever units it shows, so the designer's units
    // stay as they are.
    void SwitchToNativeUnits() override {}
    Extended PageLength() override { return R->FPage->NativeValue(pgLength); }
    Extended PageWidth() override { return R->FPage->NativeValue(pgWidth); }
    Extended PageLeftMargin() override { return R->FPage->NativeValue(pgLeft); }
    TRpPaperSize PagePaperSize() override { return R->FPage->PaperSize(); }
    TPrinterOrientation PageOrientation() override { return R->FPage->Orientation(); }
    int PageColumns() override { return std::max(1, R->FPage->Columns()); }
    bool StartNewPageInComposite() override { return R->StartNewPageInComposite; }
    void SetExportFilter(TRpExportFilter* Filter) override { R->FExportFilter = Filter; }
    // The composite's printer for the run; the report's own one comes back at EndComposite.
    void SetRpPrinter(TRpPrinter* Printer) override {
        if (!R->FInComposite) {
            R->FOwnPrinter = R->FRpPrinter;
            R->FInComposite = true;
        }
        R->FRpPrinter = Printer;
    }
    void CompositeGone() override { TRunMark::CompositeGone(R); }
    void EndComposite() override {
        if (!R->FInComposite) return;
        R->FRpPrinter = R->FOwnPrinter;
        R->FOwnPrinter = nullptr;
        R->FInComposite = false;
    }
    void SetZoom(int Value) override { R->SetZoom(Value); }
    int CurrentY() override { return R->CurrentY; }
    void SetCurrentY(int Value) override { R->CurrentY = Value; }
    void SetCurrentX(int Value) override { R->CurrentX = Value; }
    int PageCount() override { return R->FPageNumber; }
    void SetPageCount(int Value) override { R->FPageNumber = Value; }
    int CurrentColumn() override { return R->CurrentColumn; }
    void SetCurrentColumn(int Value) override { R->CurrentColumn = Value; }
    void GenerateReport(bool PartOfComposite) override { R->GenerateReport(PartOfComposite); }
    void ExportComposite(TRpExportFilter* Filter, TRpPrinter* Printer) override { R->ExportComposite(Filter, Printer); }
    bool CloseComposite(TRpExportFilter* Filter, TRpPrinter* Printer) override {
        R->FClosingComposite = true;
        try {
            if (Filter)
                R->ExportComposite(Filter, Printer);
            else
                R->GenerateReport(true);
        } catch (const ERpReportFreed&) {
            throw;
        } catch (...) {
            R->FClosingComposite = false;
            throw;
        }
        R->FClosingComposite = false;
        return true;
    }
    void DoAfterPrint() override { R->DoAfterPrint(); }
    TNotifyEvent PreviewEvent() override { return R->OnPreview; }
    bool Cancelled() override { return R->FCancelled; }
    void Cancel() override { R->Cancel(); }

private:
    TCustomRpReport* R;
};
TRpReportCompositeMember::~TRpReportCompositeMember() = default;

IRpCompositeMember* TCustomRpReport::CompositeMember() {
    if (!FCompositeMember) FCompositeMember = std::make_unique<TRpReportCompositeMember>(this);
    return FCompositeMember.get();
}

void TCustomRpReport::ExportComposite(TRpExportFilter* AFilter, TRpPrinter* ExportPrinter) {
    TRpPrinter* Saved = FRpPrinter;
    FExportFilter = AFilter;
    AFilter->SetOwner(this);
    AFilter->SetOriginalRpPrinter(Saved);
    AFilter->SetRunState(&FRunState);
    FFinalPass = false;
    FRpPrinter = ExportPrinter;
    TRpProgressForm* Progress = nullptr;
    auto Restore = [&] {
        if (Progress) {
            ExportPrinter->SetClient(nullptr);
            Progress->Free();
        }
        AFilter->SetRunState(nullptr);
        FExportFilter = nullptr;
        FFinalPass = true;
        FRpPrinter = Saved;
    };
    try {
        Progress = ShowProgressWindow(u"Export Progress"_s);
        GenerateReport(true);
    } catch (const ERpReportFreed&) {
        // freed by one of its events: the composite's printer, window and filter are put right
        if (Progress) {
            ExportPrinter->SetClient(nullptr);
            Progress->Free();
        }
        AFilter->SetRunState(nullptr);
        throw;
    } catch (...) {
        Restore();
        throw;
    }
    Restore();
}

void TCustomRpReport::PreviewXML(bool Modal) {
    const TWeakRef<TCustomRpReport> Self(this);  // the handler may free the report
    if (BeforePreview) BeforePreview(this);
    if (Self && RpPreviewReportXML) RpPreviewReportXML(this, Modal);
}

void TCustomRpReport::Cancel() {
    if (FAvailable && !RunningInBackground()) return;
    FCancelled = true;
    if (FRpPrinter) FRpPrinter->Cancel();
}

// ---- TRpBasePanel and TRpReport -------------------------------------------------------------------

void TRpBasePanel::Published(TPublished<TRpBasePanel>& P) {
    HideControlPropertiesRp(P, false);
}

void TRpReport::Published(TPublished<TRpReport>& P) {
    P.String("BackImageControl", [](TRpReport* R) { return R->BackImageControl; },
             [](TRpReport* R, const String& V) { R->BackImageControl = V; });
    P.Object("Bands", &TRpReport::Bands);
    P.Component("DataSet", &TRpReport::DataSet, &TRpReport::SetDataSet);
    P.Object("Description", &TRpReport::Description, &TRpReport::SetDescription);
    P.Object("Font", [](TRpReport* R) { return R->Font(); }, [](TRpReport* R, TFont* F) { R->Font()->Assign(F); });
    P.Object("Frame", [](TRpReport* R) { return R->Frame(); }, [](TRpReport* R, TRpFrame* F) { R->SetFrame(F); });
    P.Object("Functions", [](TRpReport* R) { return R->Functions(); });
    P.Set("Options", [](TRpReport* R) { return R->Options; }, [](TRpReport* R, TRpReportOptions V) { R->Options = V; },
          {"FirstPageHeader", "LastPageFooter", "Compression"});
    // The units first: the page and the bands read their sizes in them.
    P.Enum("Units", [](TRpReport* R) { return R->ReportUnits(); }, [](TRpReport* R, TRpUnit V) { R->SetUnits(V); },
           {"MM", "Inches", "Pixels", "Characters", "Native"});
    P.Object("Page", &TRpReport::Page);
    P.Object("PrinterSettings", &TRpReport::ReportPrinterSettings);
    P.Boolean("ShowingPreview", [](TRpReport* R) { return R->ShowingPreview; },
              [](TRpReport* R, bool V) { R->ShowingPreview = V; })
        .Default(0);
    P.Boolean("HideBands", &TRpReport::HideBands, &TRpReport::SetHideBands).Default(0);
    P.Boolean("PrintIfEmpty", &TRpReport::PrintIfEmpty, &TRpReport::SetPrintIfEmpty).Default(1);
    P.String("ReportTitle", [](TRpReport* R) { return R->ReportTitle(); }, &TRpReport::SetReportTitle);
    P.Boolean("ShowProgress", [](TRpReport* R) { return R->ShowProgress(); }, &TRpReport::SetShowProgress).Default(1);
    P.Boolean("SnapToGrid", [](TRpReport* R) { return R->SnapToGrid; }, [](TRpReport* R, bool V) { R->SnapToGrid = V; })
        .Default(1);
    P.Enum("State", [](TRpReport* R) { return R->State; }, [](TRpReport* R, TRpState V) { R->State = V; },
           {"rpAvailable", "rpPrepare", "rpPreview", "rpPrint", "rpEdit"})
        .Default(rpAvailable);
    P.Integer("Zoom", &TRpReport::Zoom, &TRpReport::SetZoom).Default(100);
    P.Enum("PrevFormStyle", [](TRpReport* R) { return R->PrevFormStyle; },
           [](TRpReport* R, TFormStyle V) { R->PrevFormStyle = V; },
           {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"})
        .Default(fsNormal);
    P.Enum("PreviewInitialState", [](TRpReport* R) { return R->PreviewInitialState; },
           [](TRpReport* R, TWindowState V) { R->PreviewInitialState = V; }, WindowStateNames)
        .Default(wsNormal);
    P.Integer("PreviewWidth", [](TRpReport* R) { return R->FPreviewWidth; }, &TRpReport::SetPreviewWidth).Default(0);
    P.Integer("PreviewHeight", [](TRpReport* R) { return R->FPreviewHeight; }, &TRpReport::SetPreviewHeight).Default(0);
    P.Boolean("PrevShowThumbs", [](TRpReport* R) { return R->PrevShowThumbs; },
              [](TRpReport* R, bool V) { R->PrevShowThumbs = V; })
        .Default(1);
    P.Boolean("PrevShowSearch", [](TRpReport* R) { return R->PrevShowSearch; },
              [](TRpReport* R, bool V) { R->PrevShowSearch = V; })
        .Default(1);
    P.Enum("PrevInitialZoom", [](TRpReport* R) { return R->PrevInitialZoom; },
           [](TRpReport* R, TRpZoomState V) { R->PrevInitialZoom = V; },
           {"rpZoomToFit", "rpZoomToWidth", "rpZoomOther", "rpZoom100"})
        .Default(rpZoomToFit);
    P.Enum("PreviewDefaultSaveType", [](TRpReport* R) { return R->PreviewDefaultSaveType; },
           [](TRpReport* R, TPrevSaveType V) { R->PreviewDefaultSaveType = V; },
           {"stRpP", "stPDF", "stXL", "stHTML", "stRTF", "stCSV", "stASCII", "stXML", "stXLSX"})
        .Default(stPDF);
    P.Integer("BackgroundColor", [](TRpReport* R) { return R->BackgroundColor; },
              [](TRpReport* R, TColor V) { R->BackgroundColor = V; })
        .Default(0xFFFFFF)
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Integer("PagesInPreview", [](TRpReport* R) { return R->PagesInPreview; },
              [](TRpReport* R, int V) { R->PagesInPreview = V; })
        .Default(0);
    P.Integer("PreviewLeft", [](TRpReport* R) { return R->PreviewLeft; }, [](TRpReport* R, int V) { R->PreviewLeft = V; })
        .Default(0);
    P.Integer("PreviewTop", [](TRpReport* R) { return R->PreviewTop; }, [](TRpReport* R, int V) { R->PreviewTop = V; })
        .Default(0);
    P.Boolean("StartNewPageInComposite", [](TRpReport* R) { return R->StartNewPageInComposite; },
              [](TRpReport* R, bool V) { R->StartNewPageInComposite = V; })
        .Default(0);
    P.Boolean("CreateInBGThread", [](TRpReport* R) { return R->CreateInBGThread; },
              [](TRpReport* R, bool V) { R->CreateInBGThread = V; })
        .Default(0);
    P.Component("PreviewController", &TRpReport::PreviewController, &TRpReport::SetPreviewController);
    // The handlers, by the names the form that holds the report declares.
    P.Event("AfterPrint", &TRpReport::AfterPrintEvent);
    P.Event("AfterPreview", &TRpReport::AfterPreview);
    P.Event("OnPreviewShowing", &TRpReport::OnPreviewShowing);
    P.Event("BeforePrint", &TRpReport::BeforePrint);
    P.Event("OnEndPage", &TRpReport::OnEndPage);
    P.Event("OnStartPage", &TRpReport::OnStartPage);
    P.Event("OnNeedData", &TRpReport::OnNeedData);
    P.Event("OnPreview", &TRpReport::OnPreview);
    P.Event("OnGetPrinterSettings", &TRpReport::OnGetPrinterSettings);
    P.Event("OnApplyPrinterSettings", &TRpReport::OnApplyPrinterSettings);
    P.Event("OnPrevXEvent", &TRpReport::OnPrevXEvent);
    P.Event("OnStandPrevEvent", &TRpReport::OnStandPrevEvent);
    P.Event("onStandPrevMouseEvent", &TRpReport::onStandPrevMouseEvent);
    P.Event("OnExport", &TRpReport::OnExport);
}

void TRpReport::AfterConstruction() {
    inherited::AfterConstruction();
    FreeAndNil(FController);
    FController = TRpCustomController::NewFor(this, true);
    FController->SetParentReport(this);
    FController->SetSelfCheck(this);
    // DETAILCOUNT, DETAILNO and COLUMNNO of an expression read the first report on the open forms
    // through the expression functions' access (they sit below the report component).
    TRpEvReportAccess& A = RpEvReportAccess();
    if (!A.ReportClass) {
        A.ReportClass = TRpReport::StaticClass();
        A.RecordCount = [](TComponent* C) { return static_cast<TRpReport*>(C)->RecordCount(); };
        A.RecordNumber = [](TComponent* C) { return static_cast<TRpReport*>(C)->RecordNumber(); };
        A.CurrentColumn = [](TComponent* C) { return static_cast<TRpReport*>(C)->CurrentColumn; };
    }
}

TRpController* TRpReport::DataController() const { return RpClassCast<TRpController>(FController); }
TDataSet* TRpReport::DataSet() const { return DataController() ? DataController()->DataSet() : nullptr; }
void TRpReport::SetDataSet(TDataSet* Value) {
    if (DataController()) DataController()->SetDataSet(Value);
}

int TRpReport::RecordCount() {
    TDataSet* D = DataSet();
    if (!D || !D->Active()) return 1;
    if (ReplaceRecordCount > 0) return ReplaceRecordCount;
    // Asked while the records print (a detail count on a band), the dataset goes back to the
    // record the data loop stands on, past the last one when the loop had gone there: sent to
    // the first record, the loop would print its records again without end.
    const bool Running = !Available();
    bool WasEof = false, Moved = false;
    TBookmark Here;
    auto GoBack = [&] {
        if (Running && !Here.empty()) {
            D->GotoBookmark(Here);
            if (WasEof) D->Next();
        } else {
            D->First();
        }
    };
    try {
        if (usePassiveRecordCount) return D->RecordCount();
        WasEof = D->Eof();
        if (Running) Here = D->GetBookmark();
        Moved = true;
        D->Last();
        const int N = D->RecordCount();
        GoBack();
        return N;
    } catch (...) {
        // A count that failed on its way (the server gone while the records are fetched) still
        // leaves the dataset where it was found, as far as the dataset lets it.
        if (Moved) {
            try {
                GoBack();
            } catch (...) {
            }
        }
        return 1;
    }
}

int TRpReport::RecordNumber() { return DataController() ? DataController()->DetailNumber : 0; }

void TRpReport::AssignControllerBands() {
    if (auto C = DataController()) {
        C->Detail = FirstBand(rbDetail);
        C->Header = FirstBand(rbTitle);
        C->Footer = FirstBand(rbSummary);
    }
}

void TRpReport::RunController() {
    AssignControllerBands();
    if (auto C = DataController()) C->OnNeedData = OnNeedData;
    inherited::RunController();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TRpBand::~TRpBand() = default;
TRpPreviewController::~TRpPreviewController() = default;

void TRpPreviewController::Published(TPublished<TRpPreviewController>& P) {
    using C = TRpPreviewController;
    const std::pair<const char*, bool C::*> Switches[] = {
        {"ShowMinimise", &C::ShowMinimise},
        {"ShowMaximise", &C::ShowMaximise},
        {"ShowSysMenu", &C::ShowSysMenu},
        {"ShowSaveReportButton", &C::ShowSaveReportButton},
        {"ShowLoadReportButton", &C::ShowLoadReportButton},
        {"ShowPrintButton", &C::ShowPrintButton},
        {"ShowPrintSetupButton", &C::ShowPrintSetupButton},
        {"ShowFindButton", &C::ShowFindButton},
        {"ShowCopyButton", &C::ShowCopyButton},
        {"ShowGotoButton", &C::ShowGotoButton},
        {"ShowZoomFitButton", &C::ShowZoomFitButton},
        {"ShowZoom100Button", &C::ShowZoom100Button},
        {"ShowZoomToWidthButton", &C::ShowZoomToWidthButton},
        {"ShowCancelButton", &C::ShowCancelButton},
        {"ShowZoomPickButton", &C::ShowZoomPickButton},
        {"ShowFirstButton", &C::ShowFirstButton},
        {"ShowNextButton", &C::ShowNextButton},
        {"ShowPrevButton", &C::ShowPrevButton},
        {"ShowLastButton", &C::ShowLastButton},
        {"ShowThumbs", &C::ShowThumbs},
    };
    for (const auto& [Name, Field] : Switches)
        P.Boolean(Name, [Field](C* O) { return O->*Field; }, [Field](C* O, bool V) { O->*Field = V; }).Default(1);
    // The height's default is the one a new controller has, so that every height comes back.
    const std::tuple<const char*, int C::*, int> Numbers[] = {
        {"PagesInPreview", &C::PagesInPreview, 0}, {"prevInitWidth", &C::prevInitWidth, 800},
        {"prevInitHeight", &C::prevInitHeight, 640}, {"PrevInitLeft", &C::PrevInitLeft, 0},
        {"PrevInitTop", &C::PrevInitTop, 0}};
    for (const auto& [Name, Field, Default] : Numbers)
        P.Integer(Name, [Field](C* O) { return O->*Field; }, [Field](C* O, int V) { O->*Field = V; }).Default(Default);
    P.Enum("PrevDefaultSaveType", [](C* O) { return O->PrevDefaultSaveType; },
           [](C* O, TPrevSaveType V) { O->PrevDefaultSaveType = V; },
           {"stRpP", "stPDF", "stXL", "stHTML", "stRTF", "stCSV", "stASCII", "stXML", "stXLSX"})
        .Default(stRpP);
    P.Enum("PrevWindowStyle", [](C* O) { return O->PrevWindowStyle; }, [](C* O, TFormStyle V) { O->PrevWindowStyle = V; },
           {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"})
        .Default(fsNormal);
    P.Enum("PrevInitState", [](C* O) { return O->PrevInitState; }, [](C* O, TWindowState V) { O->PrevInitState = V; },
           WindowStateNames)
        .Default(wsNormal);
    P.Enum("PrevInitZoom", [](C* O) { return O->PrevInitZoom; }, [](C* O, TRpZoomState V) { O->PrevInitZoom = V; },
           {"rpZoomToFit", "rpZoomToWidth", "rpZoomOther", "rpZoom100"})
        .Default(rpZoomToFit);
}
TRpReportBands::~TRpReportBands() = default;
TRpSubDetailGroupBands::~TRpSubDetailGroupBands() = default;

SDELKA_EXCEPTION_DEFINE(ERpError)
