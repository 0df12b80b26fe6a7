// The data grid's row detail panel: a scrolling child control (component name "RowDetailData")
// that opens under the current record, between its cells and the next row, indented past the
// first column's tree area, group indent and the 18-pixel expand sign every data row shows while
// the panel is active. The settings object is the grid's RowDetailPanel, the control its
// RowDetailPanelControl.
#pragma once

#include "platform/db/db.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/stdctrls.h"

#include <memory>

class TCustomDBGridVz;
class TCustomDBAxisGridVz;
class TColumnVz;
class IDBGridRowDetailHostVz;

using TDBGridVzRowDetailPanelShowEvent = TEvent<void(TCustomDBGridVz* Sender, bool& CanShow)>;
using TDBGridVzRowDetailPanelHideEvent = TEvent<void(TCustomDBGridVz* Sender, bool& CanHide)>;
using TDBGridVzCheckRowHaveDetailPanelEvent = TEvent<void(TCustomDBGridVz* Sender, bool& RowHaveDetailPanel)>;

class TRowDetailPanelControlVz : public TScrollBox {
    SDELKA_CLASS(TRowDetailPanelControlVz, TScrollBox)
protected:
    explicit TRowDetailPanelControlVz(TComponent* AOwner);
    ~TRowDetailPanelControlVz() override = default;

public:
    // With VertSizing a bar of SizingBarHeight pixels at the bottom, below the client area, sizes
    // the panel when dragged.
    bool VertSizing() const { return FVertSizing; }
    void SetVertSizing(bool Value);
    int SizingBarHeight() const { return FSizingBarHeight; }
    void SetSizingBarHeight(int Value);
    bool SizingBarBeveled() const { return FSizingBarBeveled; }
    void SetSizingBarBeveled(bool Value);
    TCustomDBGridVz* Grid() const;
    TRect ClientRect() const override;
    // Whether the point (control coordinates) lies on the sizing bar.
    bool InSizingBar(int X, int Y) const;
    // Whether a right click on the panel without a menu of its own shows the menu of the grid
    // (or of a control further out).
    bool ParentPopupMenu() const { return FParentPopupMenu; }
    void SetParentPopupMenu(bool Value) { FParentPopupMenu = Value; }
    void DoContextPopup(const TPoint& MousePos, bool& Handled) override;

protected:
    // Ctrl+Up in a control on the panel gives the focus back to the grid.
    void Dispatch(TMessage& Message) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    bool FSizing = false;
    int FYDelta = 0;
    bool FVertSizing = false;
    int FSizingBarHeight = 8;
    bool FSizingBarBeveled = true;
    bool FParentPopupMenu = true;
};

class TRowDetailPanelVz : public TPersistent {
    SDELKA_CLASS(TRowDetailPanelVz, TPersistent)
protected:
    explicit TRowDetailPanelVz(TCustomDBGridVz* AGrid);
    ~TRowDetailPanelVz() override = default;

public:
    static void Published(TPublished<TRowDetailPanelVz>& P);
    // From another panel only Active.
    void Assign(TPersistent* Source) override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    // Shown under the current record; showing asks the centre and OnRowDetailPanelShow, hiding
    // OnRowDetailPanelHide, either of which may refuse.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int MinHeight() const { return FMinHeight; }
    void SetMinHeight(int Value);
    int MaxHeight() const { return FMaxHeight; }
    void SetMaxHeight(int Value);
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TColor Color() const;
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    bool VertSizing() const { return FVertSizing; }
    void SetVertSizing(bool Value);
    int SizingBarHeight() const { return FSizingBarHeight; }
    void SetSizingBarHeight(int Value);
    bool SizingBarBeveled() const { return FSizingBarBeveled; }
    void SetSizingBarBeveled(bool Value);
    // Kept in the panel's control.
    bool ParentPopupMenu() const;
    void SetParentPopupMenu(bool Value);
    TCustomDBGridVz* Grid() const { return FGrid; }

private:
    void Relayout();
    TCustomDBGridVz* FGrid;  // owner
    bool FActive = false;
    bool FVisible = false;
    int FWidth = 0;
    int FHeight = 120;
    int FMinHeight = 1;
    int FMaxHeight = 0;
    TWeakRef<TWinControl> FActiveControl;
    TBevelCut FBevelInner = bvRaised;
    TBevelCut FBevelOuter = bvLowered;
    int FBevelWidth = 1;
    TFormBorderStyle FBorderStyle = bsSingle;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    bool FVertSizing = false;
    int FSizingBarHeight = 8;
    bool FSizingBarBeveled = true;
};

// The row detail panel as a feature of the data grid: it owns the control the panel shows (the
// grid's one streamed child, kept by the grid as a component), the grid row it is open under and
// the record it was opened for, and it does the panel's work: placing the control under the
// current record, closing it once that record is left, the expand sign at the start of the first
// column with its hit test, and handing the focus into the panel. The grid owns one and forwards
// its own members of the panel here; the panel reaches the grid through the host it gives it.
class TDBGridRowDetailVz {
public:
    explicit TDBGridRowDetailVz(std::unique_ptr<IDBGridRowDetailHostVz> Host);
    ~TDBGridRowDetailVz();
    TDBGridRowDetailVz(const TDBGridRowDetailVz&) = delete;
    TDBGridRowDetailVz& operator=(const TDBGridRowDetailVz&) = delete;

    // ---- the state
    // The control (component name "RowDetailData"), made hidden with the grid; nil once freed.
    TRowDetailPanelControlVz* Control() const { return FControl; }
    void MakeControl();
    // The grid row the open panel enlarges, -1 when none.
    int GridRow() const { return FGridRow; }

    // ---- the grid's events
    // The panel was shown or hidden: it remembers the record, places the control and scrolls the
    // opened panel into view.
    void RowDetailPanelVisibleChanged();
    // Hides the panel once its record is no longer the current one (or the data is gone). False
    // when a handler freed the grid meanwhile (this panel with it).
    bool CheckRowDetailPanelRecord();
    // Places and sizes the control under the current record, or hides it. False when a handler of
    // the control's size, or of the panel's hiding, freed the grid (this panel with it). Inside the
    // grid's update or layout bracket the placing waits for the bracket's end (PlaceHeld), where a
    // handler may free the grid without a layout half done under it.
    bool UpdateRowDetailPanelControl();
    // The placing held back by the bracket, once it is released; False when the grid went with it.
    bool PlaceHeld();
    // The detail panel's ActiveControl, else its first focusable tab stop, takes the focus.
    void EnterRowDetailPanel();

    // The current row shows a record (grouped, a group row or a group footer row shows none, and
    // has no panel).
    bool CurrentRowShowsRecord();

    // ---- the expand sign
    bool RowHaveDetailPanel();
    // Paints the expand sign at the left of the first column's cell; the width it took.
    int DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State);
    bool IsPosInRowDetailPanelSign(int InCellX, TColumnVz* Column);
    // The width the sign takes at the start of the first column's cells (0 while the panel is off).
    int RowDetailPanelSignWidth() const;
    bool RowDetailPanelSignAtPos(int X, int Y);

private:
    int CurrentDetailGridRow();
    TCustomDBAxisGridVz& Grid() const;
    IDBGridRowDetailHostVz& H() const { return *FHost; }

    std::unique_ptr<IDBGridRowDetailHostVz> FHost;
    TWeakRef<TRowDetailPanelControlVz> FControl;  // owned by the grid as a component
    int FGridRow = -1;
    bool FPlaceHeld = false;
    TBookmark FBookmark;
};
