// The printable base: every control a report layout places on a band.
//
// A printable keeps its position and size twice: as the control's pixel bounds, and,
// authoritatively, in native units (tenths of a millimetre) in its TRpPrintableSize, so that a
// layout keeps its geometry whatever the screen resolution and zoom. At design time it paints
// itself with corner ticks and its frame; during a report run the report calls Prepare on every
// printable, the bands call Print(OfsX, OfsY) with the band's offset in native units, and the
// report calls Unprepare after the run. A printable that could not put out everything on a page
// leaves PrintFinished false; its band prints it again on the next page and it goes on from where
// it stopped.
//
// The report component, its bands and panels are reached through the small interfaces below
// (IRpReport, IRpBand, IRpPanel, IRpNotifyMaster), which those classes implement: a printable
// finds them by asking its parent control.
#pragma once

#include "platform/gui/controls.h"
#include "report/rpexportfilter.h"
#include "report/rpunits.h"

#include <functional>

class TRpFrame;
class TRpPrinter;
class TRpExportFilter;
class TRpLinkPage;
class TRpEvEnvironment;
class TRpPrintable;
class TDataSet;
class TPicture;
template <class T, class Base>
class TListT;
class TList;
using TRpDataSetList = TListT<TDataSet, TList>;

// The object as a T when it is one, else nullptr: the framework's class test, which the report's
// per-record paths prefer to dynamic_cast (a walk of the C++ type tree comparing type names).
template <class T>
T* RpClassCast(TObject* O) {
    return O && O->Is<T>() ? static_cast<T*>(O) : nullptr;
}

// A report panel (the report's design surface or a band): the zoom it shows the layout at.
class IRpPanel {
public:
    virtual ~IRpPanel();
    virtual int PanelZoom() const = 0;
};

// A component whose records drive the aggregation of expression printables (the report and
// its sub-details): it notifies its registered printables after every record.
class IRpNotifyMaster {
public:
    virtual ~IRpNotifyMaster();
    virtual void AddNotifyClient(TRpPrintable* Printable) = 0;
    // Notifies Printable no more in the run under way (it was given another master meanwhile).
    virtual void RemoveNotifyClient(TRpPrintable* Printable);
};

// What a printable asks of the report it belongs to. The report component implements it.
class IRpReport : public IRpUnitsReport, public IRpNotifyMaster {
public:
    ~IRpReport() override;
    // The report as a component (for removal notices and class tests).
    virtual TComponent* ReportComponent() = 0;
    virtual TRpUnit ReportUnits() = 0;
    virtual int ReportZoom() = 0;
    // Pages are drawn (true except while exporting).
    virtual bool FinalPass() = 0;
    virtual bool Exporting() = 0;
    virtual TRpExportFilter* ExportFilter() = 0;
    // The page printer of the current document; nullptr when none.
    virtual TRpPrinter* RpPrinter() = 0;
    // Text extent in screen pixels, measured on a screen-compatible memory device context.
    virtual int TextWidth(TFont* Font, const String& Text) = 0;
    virtual int TextHeight(TFont* Font, const String& Text) = 0;
    // The resolution at which TextWidth measures with the same metrics as a canvas of that
    // resolution (its width is the canvas's extent and one pixel); 0 when it promises nothing.
    virtual int TextWidthResolution() { return 0; }
    // The layout changed.
    virtual void Modify() = 0;
    virtual bool PreparingDesignTime() = 0;
    // Page-link records are collected while generating, into the current link page.
    virtual bool UsePreviewLinks() = 0;
    virtual TRpLinkPage* CurrLinkPage() = 0;
    virtual int PageNumber() = 0;
    virtual String ReportTitle() = 0;
    // True for a report bound to one dataset, which knows its record count and number.
    virtual bool IsDataReport() = 0;
    virtual int RecordCount() = 0;
    virtual int RecordNumber() = 0;
    // During a run: every dataset the expressions may read.
    virtual TRpDataSetList* AllDataSets() = 0;
    // The report's expression environment.
    virtual TRpEvEnvironment* Functions() = 0;
    // The state of the report's current run.
    virtual TRpRunState& RunState() = 0;
};

// What a printable asks of the band it sits on. The band implements it.
class IRpBand {
public:
    virtual ~IRpBand();
    // The report the band belongs to; nullptr when none.
    virtual IRpReport* BandReport() = 0;
    virtual TRpUnit BandUnits() = 0;
    // Growth during a run, in native units: whether the band may grow by Height on this page,
    // and growing it, which answers the band's total expansion so far.
    virtual bool CanExpand(Extended Height) = 0;
    virtual Extended ExpandBand(Extended Height) = 0;
};

// Position and size of a printable in native units; shown in the current units.
class TRpPrintableSize : public TRpUnitBase {
    SDELKA_CLASS(TRpPrintableSize, TRpUnitBase)
public:
    explicit TRpPrintableSize(TRpPrintable* AParent = nullptr);
    static void Published(TPublished<TRpPrintableSize>& P);

    // Index 0 Height, 1 Left, 2 Top, 3 Width, in the current units.
    Extended GetValue(int Index);
    void SetValue(int Index, Extended Value);
    Extended Height() { return GetValue(0); }
    void SetHeight(Extended V) { SetValue(0, V); }
    Extended Left() { return GetValue(1); }
    void SetLeft(Extended V) { SetValue(1, V); }
    Extended Top() { return GetValue(2); }
    void SetTop(Extended V) { SetValue(2, V); }
    Extended Width() { return GetValue(3); }
    void SetWidth(Extended V) { SetValue(3, V); }

    // Native values.
    Extended NativeHeight() const { return FHeight; }
    Extended NativeLeft() const { return FLeft; }
    Extended NativeTop() const { return FTop; }
    Extended NativeWidth() const { return FWidth; }
    // Counts the writes of the native values: while it stays, they are the values they were when
    // it was read (a write of the same value counts too).
    std::uint64_t NativeStamp() const { return FNativeStamp; }

    // The control takes the pixel bounds of the native values.
    void ApplyToParent() override;
    struct TPixelBounds {
        int Left, Top, Width, Height;
        bool operator==(const TPixelBounds&) const = default;
    };
    // The pixel bounds ApplyToParent gives the control for the native values.
    TPixelBounds PixelBounds();
    // Left, top, width and height in pixels, as SetValue in pixels takes each, with the control's
    // bounds applied once. Shown: the pixel bounds of the native values now (PixelBounds), which
    // the caller has worked out already.
    void SetPixelBounds(const TPixelBounds& Bounds, const TPixelBounds& Shown);
    // The native values SetPixelBounds stores, the control left as it is: true when one changed.
    // Applied: the pixel bounds the control is to take for them (PixelBounds from now on).
    bool TakePixelBounds(const TPixelBounds& Bounds, const TPixelBounds& Shown, TPixelBounds& Applied);
    void LoadStoredValues(TReader* Reader) override;
    void SaveStoredValues(TWriter* Writer) override;
    void Assign(TPersistent* Source) override;

    TRpPrintable* Parent() const { return FParent; }

private:
    Extended FHeight = 20;
    Extended FLeft = 20;
    Extended FTop = 20;
    Extended FWidth = 20;
    std::uint64_t FNativeStamp = 0;
    TRpPrintable* FParent = nullptr;
};

// The control's own published properties, kept out of a report's streams: a report, band or
// printable holds its place and look in properties of its own (its Size in the report's units).
template <class C>
void HideControlPropertiesRp(TPublished<C>& P, bool KeepEnabled) {
    using T = TControl;
    P.Integer("Left", &T::Left, &T::SetLeft).Stored(false);
    P.Integer("Top", &T::Top, &T::SetTop).Stored(false);
    P.Integer("Width", &T::Width, &T::SetWidth).Stored(false);
    P.Integer("Height", &T::Height, &T::SetHeight).Stored(false);
    P.Enum("Align", &T::Align, &T::SetAlign, AlignNames)
        .Stored(false);
    P.Set("Anchors", &T::Anchors, &T::SetAnchors, AnchorKindNames).Stored(false);
    P.Boolean("Visible", &T::Visible, &T::SetVisible).Stored(false);
    if (!KeepEnabled) P.Boolean("Enabled", &T::Enabled, &T::SetEnabled).Stored(false);
    P.Integer("Color", &T::Color, &T::SetColor).Stored(false);
    P.Boolean("ParentColor", &T::ParentColor, &T::SetParentColor).Stored(false);
    P.Object("Font", &T::Font, &T::SetFont).Stored(false);
    P.Boolean("ParentFont", &T::ParentFont, &T::SetParentFont).Stored(false);
    P.String("Hint", &T::Hint, &T::SetHint).Stored(false);
    P.Boolean("ShowHint", &T::ShowHint, &T::SetShowHint).Stored(false);
}

class TRpPrintable : public TCustomControl {
    SDELKA_CLASS(TRpPrintable, TCustomControl)
protected:
    explicit TRpPrintable(TComponent* AOwner);
    ~TRpPrintable() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    static void Published(TPublished<TRpPrintable>& P);
    // Read from a stream, the printable is put on the band or report it was read under.
    void ReadState(TReader* Reader) override;

    // True unless the control is disabled and visible.
    virtual bool IsPrintEnabled();
    // The class of the design-time editor.
    virtual TClass GetEditorClass();
    virtual void AlignInBand();
    // Sets IsPrinting.
    virtual void Prepare();
    // Prints at the band's offset (native units). The base draws the frame in the final pass.
    virtual void Print(int OfsX, int OfsY);
    // A data controller's notice: 2 re-aligns the control in its band.
    virtual void ControllerNotify(int Operation);
    virtual void SetAlignment(TAlignment Value);
    virtual void Unprepare();
    // The height the control needs, in pixels at 96 an inch at its zoom (as its own height shows at
    // that zoom); the base leaves the value unchanged.
    virtual void GetExpandedHeight(Extended& NewHeight);
    virtual String GetFieldString();
    // How far a control that continues on the next page got (a line, a character); the band compares
    // it across pages to see whether the control makes progress.
    virtual int ContinuationMark() const { return 0; }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetParent(TWinControl* AParent) override;
    void Loaded() override;

    TAlignment Alignment() const { return FAlignment; }
    bool AlignToBand() const { return FAlignToBand; }
    void SetAlignToBand(bool Value);
    TRpFrame* Frame() const { return FFrame; }
    // Copies the frame.
    void SetFrame(TRpFrame* Value);
    TRpPrintableSize* Size() const { return FSize; }
    void SetSize(TRpPrintableSize* Value);
    bool Transparent() const;
    void SetTransparent(bool Value);
    int Zoom() const;
    void SetZoom(int Value);
    bool IsPrinting() const { return FIsPrinting; }
    bool PrintFinished() const { return FPrintFinished; }
    void SetPrintFinished(bool Value) { FPrintFinished = Value; }
    IRpReport* ParentReport() const { return FParentReport; }
    // The page printer of the report's current document, nullptr without a report or a document.
    // It is the report's: asked of the report at each call and kept by no printable beyond it, as
    // the report replaces and frees its printers (a run again, an export, a preview closed).
    TRpPrinter* RpPrinter() const { return FParentReport ? FParentReport->RpPrinter() : nullptr; }
    TExportType ExportAs() const { return FExportAs; }
    void SetExportAs(TExportType Value) { FExportAs = Value; }
    int XLColumn() const { return FXLColumn; }
    void SetXLColumn(int Value) { FXLColumn = Value; }
    TXLNumFormat XLNumFormat() const { return FXLNumFormat; }
    void SetXLNumFormat(TXLNumFormat Value) { FXLNumFormat = Value; }
    bool ActiveInPreview() const { return FActiveInPreview; }
    void SetActiveInPreview(bool Value) { FActiveInPreview = Value; }
    // The control's own reading order: it no longer follows its parent's.
    void SetBiDiMode(TBiDiMode Value);
    // True (the default): the control reads in its parent's order, now and whenever the parent's
    // changes.
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool Value);
    bool ButtonDown = false;
    TClass EditorClass() { return GetEditorClass(); }
    // Set while a print resizes the control for itself and gives it its size back after: the
    // layout does not change, so the report is not told it was modified.
    bool PrintResizing() const { return FPrintResizing; }
    void SetPrintResizing(bool Value) { FPrintResizing = Value; }

    // The band the control sits on, or nullptr.
    IRpBand* ParentBand() const;
    // The control belongs to the report (a band that joins a report passes it on).
    void AttachReport(IRpReport* Report) { AttachToReport(Report); }

    String FAPriority, FAColumn, FAShrinkMode;

protected:
    void Paint() override;
    // L-shaped ticks at the four corners.
    void PaintCorners();
    // The design view's finish over what the control painted: the corner ticks, then the frame at
    // the zoom.
    void PaintCornersAndFrame();
    // The page rectangle of the control at a band offset, in device units of the printer.
    TRect PrintRect(TRpPrinter* P, int OfsX, int OfsY) const;
    void AttachToReport(IRpReport* Report);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Dispatch(TMessage& Message) override;
    // For a printable showing a picture: sized to the picture when AutoSize, opaque when a bitmap
    // covers it, repainted.
    void PictureChanged(TPicture* Picture, bool AutoSize);
    // The canvas of the picture's bitmap, a bitmap of the control's size made first when it holds
    // no graphic; none when it holds another kind of graphic.
    TCanvas* PictureCanvas(TPicture* Picture);

    bool AlignUpdating = false;
    TAlignment FAlignment = taLeftJustify;
    bool FAlignToBand = false;
    TRpFrame* FFrame = nullptr;
    bool FIsPrinting = false;
    bool FPrintResizing = false;
    IRpReport* FParentReport = nullptr;
    bool FPrintFinished = true;
    TRpPrintableSize* FSize = nullptr;
    int LoadedTop = 0, LoadedWidth = 0, LoadedHeight = 0, LoadedLeft = 0;
    TExportType FExportAs = exptText;
    int FXLColumn = 0;
    TXLNumFormat FXLNumFormat = nfGeneral;
    bool FActiveInPreview = false;
    bool FParentBiDiMode = true;

private:
    // Takes the parent's reading order while ParentBiDiMode is set.
    void FollowParentBiDiMode();
};

// Base of the design-time editors of printables.
class TRpPrintableEditor : public TObject {
    SDELKA_CLASS(TRpPrintableEditor, TObject)
public:
    ~TRpPrintableEditor() override;
    explicit TRpPrintableEditor(TObject* AControl) : FControl(static_cast<TRpPrintable*>(AControl)) {}
    virtual TColor GetColor() { return TColor(0); }
    virtual TFont* GetFont() { return nullptr; }
    virtual TClass GetPrintableClass() { return TRpPrintable::StaticClass(); }
    virtual String GetValue() { return String(); }
    virtual String GetGlyphResName() { return String(); }
    virtual String GetControlName() { return String(); }
    virtual TAlignment GetAlignment() { return taLeftJustify; }
    virtual void SetAlignment(TAlignment) {}
    virtual void SetColor(TColor) {}
    virtual void SetFont(TFont*) {}
    virtual void SetValue(const String& Value) = 0;
    // Shows the editor's dialog; true when it was closed with OK (the control has been changed).
    virtual bool ShowEditor() = 0;
    TColor Color() { return GetColor(); }
    TFont* Font() { return GetFont(); }
    TClass PrintableClass() { return GetPrintableClass(); }
    String Value() { return GetValue(); }
    String GlyphResName() { return GetGlyphResName(); }
    String ControlName() { return GetControlName(); }
    TAlignment Alignment() { return GetAlignment(); }
    // The edited control; nullptr once it is freed (with its report, say) while the editor lives.
    TRpPrintable* Control() const { return FControl; }

protected:
    TWeakRef<TRpPrintable> FControl;
};

// ---- the report unit's start-up -----------------------------------------------------------------

// Colours and pen styles of the design surface (rulers, margins, band outlines).
struct TRpDesignPalette {
    TPenStyle RulerMinorPenStyle;
    TPenStyle RulerMajorPenStyle;
    TColor RulerMinorPenColor;
    TColor RulerMajorPenColor;
    const char* RulerFontName;
    TColor RulerFontColor;
    int RulerFontSize;
    TPenStyle MarginPenStyle;
    TColor MarginPenColor;
    TPenStyle BandFramePenStyle;
    TColor BandFramePenColor;
};

// The palette for a screen of NumColors colours: above 256 or negative (true colour) the
// high-colour set, else the low-colour one.
const TRpDesignPalette& RpDesignPaletteFor(int NumColors);
// The palette chosen at start-up for this screen.
const TRpDesignPalette& DesignPalette();
// Runs the report unit's start-up once: the palette by the screen's colour depth, and the
// measurement flag (UsesUSMeasurement) from the locale.
void RpReportUnitStartup();
