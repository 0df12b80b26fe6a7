// What an axis bar, its collection and the grid's data link ask of the grid that shows them, in two
// parts: IAxisBarsGridVz is what the column model needs (the look the bars fall back to, layout,
// the data, the cells' measures), IAxisBarsEditingGridVz what the bars ask of the grid's cell
// editing (the in-place editor's text and key value, its buttons' size, the in-cell buttons'
// actions and the link under the pointer). The column model reaches its grid only through them,
// so it is built and tested without a window, and without an editor when the grid answers no
// editing part; the data-aware axis grid (dbaxisgridvz.h) implements both.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <vector>

class TAxisBarVz;
class TAxisBarDefValuesVz;
class TAxisColCellParamsVz;
class TAxisGridDataLinkVz;
class TCanvas;
class TField;
class TGridAxisBarsVz;
class TPopupMenu;
class TEditButtonVz;
class TEditButtonControlVz;
class IAxisBarsEditingGridVz;

class IAxisBarsGridVz {
public:
    virtual ~IAxisBarsGridVz();

    // ---- look the bars fall back to
    virtual TColor AxisGridColor() = 0;
    virtual TFont* AxisGridFont() = 0;
    virtual TBiDiMode AxisGridBiDiMode() = 0;
    virtual bool AxisGridReadOnly() = 0;
    virtual bool AxisGridFlat() = 0;
    virtual bool AxisGridLoading() = 0;
    virtual bool DrawGraphicData() = 0;
    virtual bool DrawMemoText() = 0;
    virtual TAxisBarDefValuesVz* AxisBarDefValues() = 0;
    // The colour and font of the titles (the fixed colour; none: the bars' own font).
    virtual TColor AxisGridTitleColor() { return clBtnFace; }
    virtual TFont* AxisGridTitleFont() { return nullptr; }
    virtual TAxisGridDataLinkVz* AxisGridDataLink() = 0;
    // The component that hears the free notifications of menus, image lists and fields.
    virtual TComponent* AxisGridComponent() = 0;
    virtual void InvalidateAxisGrid() = 0;

    // ---- layout of the bars
    virtual void BeginLayout() = 0;
    virtual void EndLayout() = 0;
    virtual void AxisBarDeleting(TAxisBarVz* Bar) = 0;
    // Told before a bar moves or leaves, while every bar still stands where it stood: text typed
    // into a cell belongs to the bar it was typed under. AllowThrow: false from a bar's freeing,
    // where a refused text is reported here and not raised.
    virtual void AxisBarsChanging(bool /*AllowThrow*/) {}
    virtual void AxisBarLookupChanged(TAxisBarVz* Bar) = 0;
    virtual void AxisBarChanged(TAxisBarVz* Bar) = 0;
    virtual void GetDataSetFields(std::vector<TField*>& List) = 0;
    virtual TGridAxisBarsVz* CreateAxisBars() = 0;
    virtual TAxisColCellParamsVz* CreateColCellParams() = 0;

    // ---- the cells
    virtual bool OperationsAllowEdit() = 0;
    // The grid cell that shows the bar's value of the current record.
    virtual void GetAxisBarCell(TAxisBarVz* Bar, int& Col, int& Row) = 0;
    // The scratch font that cell parameters point to, and the font cells are measured with.
    virtual TFont* DummyFont() = 0;
    virtual TCanvas* AxisGridCanvas() = 0;
    virtual int AxisGridDefaultRowHeight() = 0;
    virtual int AxisGridRowHeight(int Row) = 0;
    virtual int AxisGridInterlinear() = 0;

    // The grid's cell editing; nil for a grid that edits no cells.
    virtual IAxisBarsEditingGridVz* AxisGridEditing() = 0;
};

class IAxisBarsEditingGridVz {
public:
    virtual ~IAxisBarsEditingGridVz();

    // ---- the in-place editor
    // The key value and the text the editor starts from.
    virtual Variant& EditKeyValue() = 0;
    virtual String& EditText() = 0;
    // The in-place editor is visible; its text.
    virtual bool InplaceEditorShowing() = 0;
    virtual String InplaceEditorText() = 0;
    virtual int InplaceEditorButtonWidth() = 0;
    virtual int InplaceEditorButtonHeight() = 0;
    // Around a change of the bar's read-only state: before it, the text typed into the bar's cell
    // goes into its field; after it, the editor over the bar's cell reloads and follows the state.
    virtual void AxisBarReadOnlyChanging(TAxisBarVz*) {}
    virtual void AxisBarReadOnlyChanged(TAxisBarVz*) {}

    // ---- the pointer over a cell's link
    virtual TGridCoord AxisGridHotTrackCell() = 0;
    virtual bool IsHotTrackTextLink() = 0;

    // ---- in-cell buttons and the bar's menu
    virtual void FormSystemPopupMenuForBar(TAxisBarVz* Bar, TPopupMenu* Menu) = 0;
    virtual void DoEditButtonClick() = 0;
    // The default action of a button that has no handler of its own (opening a drop-down form ...).
    virtual void EditButtonDefaultAction(TAxisBarVz* Bar, TEditButtonVz* Button, TEditButtonControlVz* Control,
                                         bool IsMouseDown, bool& Handled) = 0;
    virtual void AxisGridTakeFocus() = 0;
};
