// The process-wide routines that edit a memo text and a picture for the grids' ellipsis buttons.
// The editors install them at start-up; a grid calls a routine only when it is installed, and an
// ellipsis press on a bar whose routine is missing is simply not handled.
#pragma once

#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/lookupgrideventsvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/messages.h"
#include "platform/gui/types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <functional>
#include <memory>
#include <vector>

class TAxisBarVz;
class TAxisGridDataLinkVz;
class TColumnDropDownBoxVz;
class TCanvas;
class TComponent;
class TControl;
class TDataSet;
class TField;
class TFont;
class TPicture;
class TSpecRowVz;
class TWinControl;

// Text in, the edited text out; true when the user confirmed.
using TEditMemoRoutineVz = std::function<bool(String& Text, const TRect& Rect, bool ReadOnly)>;
// True when the user confirmed, the picture then holding the new image.
using TEditPictureRoutineVz = std::function<bool(TPicture* Picture)>;

TEditMemoRoutineVz& EditMemoRoutine();
TEditPictureRoutineVz& EditPictureRoutine();

// The record a modal window opened from a bar (the memo or picture routine, a file dialog) edits:
// the window is modal, but the data may move or go meanwhile (a timer, another window), and so may
// the bar, its field or the grid. What was taken in the window goes into no other record, and
// nowhere once the bar, its field or its grid is gone.
class TModalEditRecordVz {
public:
    // Grid may be nil (a bar on no grid).
    TModalEditRecordVz(TComponent* Grid, TAxisBarVz* Bar, TField* Field);
    bool StillCurrent() const;

private:
    TWeakRef<TComponent> FGrid;
    bool FHadGrid = false;
    std::shared_ptr<bool> FBarAlive;
    TWeakRef<TComponent> FField;
    TWeakRef<TComponent> FDataSet;
    std::vector<Byte> FRecord;
};

// A write of a bar's own (a paste, a picture file, a clearing, a modal window's result) puts the
// record in edit and flags the grid's link modified before it writes. When the write fails (a
// damaged file, a value the field refuses) both are taken back: the record is left as the write
// found it, and nothing stays pending for the link to write into the record later.
class TBarWriteScopeVz {
public:
    // Host is the grid the link belongs to (nil for a link that lives for the call).
    TBarWriteScopeVz(TDataSet* DataSet, TAxisGridDataLinkVz* Link, TComponent* Host);
    void TakeBack();

private:
    TWeakRef<TComponent> FDataSet;
    TAxisGridDataLinkVz* FLink;  // for the call: alive while FHost is (without a host, for the call)
    TWeakRef<TComponent> FHost;
    bool FHadHost;
    bool FWasBrowsing;
    bool FWasModified;
};

// The LIKE wildcard for several characters that a data set's own filter takes, answered by the code
// that knows its kind (the in-memory table, a registered dataset handler); empty when none does. The
// grid add-ons install it with the drop-down list; without it a bar's list filters with "*".
using TDataSetLikeWildcardRoutineVz = std::function<String(TDataSet* DataSet)>;
TDataSetLikeWildcardRoutineVz& DataSetLikeWildcardRoutine();

// What the in-place editor hands its drop-down data list before showing it.
struct TAxisGridDataListSetupVz {
    TDataSet* ListDataSet = nullptr;  // for the call
    String KeyFieldNames;   // ';'-separated fields of the list data set that make the key
    String ListFieldNames;  // ';'-separated fields shown, the first one the text taken
    Variant KeyValue;       // the key whose row is selected
    TSpecRowVz* SpecRow = nullptr;
    TFont* Font = nullptr;
    TColor Color = clWindow;
    int Rows = 7;
    int Width = 0;  // in pixels
    // Wider than Width when its columns need it (their widths to fit).
    bool FitColumns = false;
    bool ShowTitles = false;
    // The size grip shows even without scroll bars (the bar's DropDownSizing).
    bool SizeGripAlwaysShow = false;
    // The bar's drop-down box: the list's options, multi-titles and local sort.
    TColumnDropDownBoxVz* Box = nullptr;
};

// The drop-down data list of a lookup bar (its DataListBox, which the bar owns and the in-place
// editor drops down): a list grid in a popup that does not take the focus. The list grid belongs to
// the grid add-ons, which install the factory when they are registered; without it a lookup bar
// drops nothing down (typing still completes from the list data set).
class IAxisGridDataListVz {
public:
    virtual ~IAxisGridDataListVz();
    // The popup itself: the editor places, shows and hides it.
    virtual TWinControl* ListControl() = 0;
    // Binds the list and sizes the popup for the rows (not shown yet).
    virtual void Prepare(const TAxisGridDataListSetupVz& Setup) = 0;
    // Lets the list data set go after the popup closed.
    virtual void Release() = 0;
    virtual Variant KeyValue() = 0;
    virtual void SetKeyValue(const Variant& Value) = 0;
    virtual String SelectedItem() = 0;
    // The key names a row of the list (or the special row is selected).
    virtual bool KeySelected() = 0;
    // A moving key the editor hands on while the list is shown.
    virtual void ListKeyDown(Word& Key, TShiftState Shift) = 0;
    // A key let go in the editor while the list is shown (Ctrl ends the marking of sort titles).
    virtual void ListKeyUp(Word& Key, TShiftState Shift) { (void)Key, (void)Shift; }
    // True, with the size, when the user resized the popup by its size grip.
    virtual bool Resized(int& Rows, int& Width) = 0;
    // True, with the special row's cells in their new order, when the user moved a column of the
    // open list (the special row's cells go with their columns).
    virtual bool SpecRowCellsMoved(String& CellsText) { (void)CellsText; return false; }
    // The control inside the popup that takes a drag begun on the editor's button, with the area
    // (in its client coordinates) where the drag enters the list; nil when it takes none.
    virtual TControl* DragTarget(TRect& Area) { (void)Area; return nullptr; }

    // The list grid inside the popup (nil for a list without one), and its options.
    virtual TWinControl* LookupGrid() { return nullptr; }
    // The persistent the list grid's bar collection names as its owner (the bar's drop-down box).
    virtual void SetBarsOwner(TPersistent* Owner) { (void)Owner; }
    virtual TDBLookupGridVzOptions Options() { return FOptions; }
    virtual void SetOptions(TDBLookupGridVzOptions Value) { FOptions = Value; }
    // The list grid's events that a program sets through the bar (the list's own sorting of an
    // in-memory list runs before the sort-marking event); a list without a grid keeps them unused.
    virtual TCheckTitleVzBtnEvent& CheckButtonEvent() { return FCheckButton; }
    virtual TDrawColumnVzCellEvent& DrawColumnCellEvent() { return FDrawColumnCell; }
    virtual TGetCellVzParamsEvent& GetCellParamsEvent() { return FGetCellParams; }
    virtual TNotifyEvent& SortMarkingChangedEvent() { return FSortMarkingChanged; }
    virtual TTitleVzBtnClickEvent& TitleBtnClickEvent() { return FTitleBtnClick; }

    // A mouse click closed the list, choosing a row or not (the editor that shows the list binds
    // its handler to itself, so it is dropped when the editor goes).
    TEvent<void(bool Accept)> OnMouseCloseUp;
    // The data set the shown list reads was closed or went (the editor closes the list without
    // choosing; bound like OnMouseCloseUp).
    TEvent<void()> OnDataGone;

private:
    TDBLookupGridVzOptions FOptions{dlgColLinesVz};
    TCheckTitleVzBtnEvent FCheckButton;
    TDrawColumnVzCellEvent FDrawColumnCell;
    TGetCellVzParamsEvent FGetCellParams;
    TNotifyEvent FSortMarkingChanged;
    TTitleVzBtnClickEvent FTitleBtnClick;
};

using TAxisGridDataListFactoryVz = std::function<std::unique_ptr<IAxisGridDataListVz>(TComponent* Owner)>;
TAxisGridDataListFactoryVz& AxisGridDataListFactory();

// The value a calculator drops down with for an editor's text: the number it holds, or 0 while the
// text is empty or not yet a number ("-", "1e", a lone separator).
double CalculatorStartValueVz(const String& Text);

// The date and time elements a bar shows: from the bar's display format, else the field's, else by
// the field's class (a date field the date, a time field the time, a date-time field both).
TCalendarDateTimeUnitsVz GetBarDateTimeElementsVz(TAxisBarVz* Bar);

// Two colours mixed half and half, then lightened towards 225 by 0.6 per channel; Ungray also pushes
// each channel away from the middle grey (122) by a quarter.
TColor MixAndLightenColor(TColor Color1, TColor Color2, bool Ungray);

// What a font looks like, kept apart from any font object.
struct TFontDataVz {
    int Height = 0;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    String Name;
    TColor Color = clWindowText;
};

// Copies the font's height, pitch, style, character set, name and colour into FontData.
void AssignFontToFontData(TFont* Font, TFontDataVz& FontData);
// Writes FontData into the font, each value only where it differs (an equal font hears no change).
void AssignFontDataToFont(const TFontDataVz& FontData, TFont* Font);

// Whether a field cannot take a value: its own ReadOnly; a lookup field that is not read-only itself
// is read-only without a data set, and with one exactly when every one of its key fields found there
// is read-only.
bool IsFieldReadOnlyVz(TField* Field);

// The field's value as a 32-bit integer for the integer, float, currency and BCD types when it fits;
// Default for any other type and for a value out of range.
int GetFieldIntegerValueVz(TField* Field, int Default);

// The room a title's caption takes in the canvas's font. Along the cell: the caption laid out in
// Width (wrapped or on one line), as wide and as high as it comes out. Turned: one line that is
// never wrapped, its length the height the title needs and its line height the width.
TSize TitleTextExtentVz(TCanvas* Canvas, const String& Text, int Width, TTextOrientationVz Orientation, bool WordWrap);

// Whether a cell's text is cut in its cell, measured as the cell lays it out: wrapped at words
// (WordWrap wins) or on one line (SingleLine), with the DrawText flags Flags, in the cell's width
// less the horizontal margin and 4 (at least 1 pixel). Width and Height take the measured size.
// With KeepRight and KeepRightOn both set the cell's right edge counts 3 pixels further left. True
// when the text is wider than the room, or taller than the cell's height less the vertical margin
// plus 1.
bool CheckCellTextOverflow(unsigned Flags, TCanvas* Canvas, int HorzMargin, bool KeepRight, bool KeepRightOn,
                           int& Height, int& Width, bool SingleLine, bool WordWrap, const TRect& CellRect,
                           const String& Text, int VertMargin);

// Where the hint of a cell's text stands over a grid read right to left: X is the client X of the
// hint window's left end as it stands read left to right; the answer is that window mirrored inside
// ClientWidth, its width the hint window's own (Text wrapped at MaxWidth in the Canvas's font, plus
// 6 pixels), so that the hint stands where the mirrored cell shows its text.
int MirroredHintPosXVz(TCanvas* Canvas, int ClientWidth, int X, const String& Text, int MaxWidth);
