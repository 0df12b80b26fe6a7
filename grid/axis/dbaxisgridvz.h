// The data-aware axis grid: the layer between the base grid and the data grid. It owns a collection
// of axis bars, each bound to a field of the data set that its data link reaches, rebuilds the bars
// and the field map when the data set or the bars change, paints a data cell from the bar's cell
// parameters, edits the selected bar's value in place and writes it back through the bar.
//
// It decides neither which grid column shows which bar nor which row shows which record: a
// descendant maps them (SetSelectedIndex, GetAxisBarCell) and calls DefaultDrawDataCell for its
// data cells. The code is split by concern: layout and binding (dbaxisgridvz.cpp), drawing, hints
// and scaling (dbaxisgriddrawvz.cpp), editing (dbaxisgrideditvz.cpp), in-cell buttons and link
// hot-tracking (dbaxisgridbuttonsvz.cpp).
#pragma once

#include "grid/axis/axisbargridvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "grid/axis/inplaceeditholdervz.h"
#include "grid/base/gridsvz.h"

#include <memory>

class TAxisBarDefValuesVz;
class TCellPlaceBoxVisibleListVz;
class TInCellPlaceBoxVz;
class TDataSource;
class TDynVarsVz;
class TBitmap;
class TDBAxisGridInplaceEdit;
class TPicture;
class TControlBorderVz;
class TEditButtonsBoxVz;

enum TDBGridVzAllowedOperation { alopInsertVz, alopUpdateVz, alopDeleteVz, alopAppendVz };
using TDBGridVzAllowedOperations = TSet<TDBGridVzAllowedOperation, 4>;

// The deferred layout the grid posts to itself.
constexpr UINT WM_AXISGRID_LAYOUT = WM_USER + 100;

// What a data hint shows for the cell under the pointer.
struct TDBAxisGridDataHintParamsVz {
    TPoint HintPos;
    int HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TFont* HintFont = nullptr;
    TRect CursorRect;
    int ReshowTimeout = 0;
    int HideTimeout = 0;
    String HintStr;
    TEditButtonVz* EditButtonControl = nullptr;
};

class TCustomDBAxisGridVz : public TCustomGridVz,
                            public IAxisBarsGridVz,
                            public IAxisBarsEditingGridVz,
                            public IAxisGridLinkOwnerVz,
                            public IInplaceEditHolderVz {
    SDELKA_CLASS(TCustomDBAxisGridVz, TCustomGridVz)
    friend class TDBAxisGridInplaceEdit;

protected:
    explicit TCustomDBAxisGridVz(TComponent* AOwner);
    ~TCustomDBAxisGridVz() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- bars and data
    TGridAxisBarsVz* AxisBars() const { return FAxisBars; }
    void SetAxisBars(TGridAxisBarsVz* Value);
    TAxisBarDefValuesVz* AxisBarDefValues() override { return FColumnDefValues; }
    TColor AxisGridTitleColor() override { return FixedColor(); }
    TAxisGridDataLinkVz* DataLink() const { return FDataLink; }
    TDataSource* DataSource() const;
    virtual void SetDataSource(TDataSource* Value);
    bool DataSetActive() const;
    int FieldCount() const { return FDataLink->FieldCount(); }
    TField* Fields(int I) const { return FDataLink->Fields(I); }
    bool ValidFieldIndex(int I) const { return FDataLink->GetMappedFieldIndex(I) >= 0; }
    TAxisBarVz* FindFieldColumn(const String& FieldName) const;
    TAxisBarVz* GetFieldAxisBars(const String& FieldName) const;
    TDBGridVzAllowedOperations AllowedOperations() const { return FAllowedOperations; }
    void SetAllowedOperations(TDBGridVzAllowedOperations Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool DrawGraphicData() override { return FDrawGraphicData; }
    void SetDrawGraphicData(bool Value);
    bool DrawMemoText() override { return FDrawMemoText; }
    void SetDrawMemoText(bool Value);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; }
    TDynVarsVz* DynProps() const { return FDynProps; }
    bool LayoutFromDataset() const { return FLayoutFromDataset; }
    int Interlinear() const { return FInterlinear; }

    // ---- the border (controlbordervz.h) in the frame the grid reserves around its cells
    TControlBorderVz* Border() const { return FBorder; }
    void SetBorder(TControlBorderVz* Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    // The border's look or widths changed: the frame is laid out and painted again.
    void RefreshBorderFrame();
    // The width of the border on each edge it names: 1 for a single border style while the
    // border's extended drawing is on, else none.
    int BorderWidth() const;
    // While the border's extended drawing is off, a grid of the single border style has the
    // client edge (the system's sunken edge around its cells) instead.
    bool ClientEdge() const override;
    TRect NonClientBorder() const override;

    // ---- update and layout locks
    void BeginUpdate();
    void EndUpdate();
    void BeginLayout() override;
    void EndLayout() override;
    bool TryBeginLayout();
    void ReleaseLayoutLock();
    // Posts the grid's deferred layout (once; its message names the popup control open in the
    // grid) and gives back a layout level without laying out now.
    void DeferLayout();
    // The popup control opened inside the grid (a descendant's); nil here.
    virtual TWinControl* GetActivePopupControl() { return nullptr; }
    // The bars' widths and the grid's extents follow what decides them (a descendant's); nothing here.
    virtual void UpdateBarExtents() {}
    // Read-only or the allowed operations changed: what offers edits follows (a descendant's).
    virtual void EditRightsChanged() {}
    virtual void LayoutChanged();
    int UpdateLock() const { return FUpdateLock; }
    int LayoutLock() const { return FLayoutLock; }

protected:
    // The outermost update lock has just been released (after the layout change it held back).
    virtual void UpdateLockReleased() {}

public:

    // ---- selection and editing
    virtual int GetSelectedIndex() { return -1; }
    virtual void SetSelectedIndex(int Value);
    int SelectedIndex() { return GetSelectedIndex(); }
    TField* SelectedField();
    void SetSelectedField(TField* Value);
    TAxisBarVz* SelectedBar();
    virtual bool TryEditSelectedField();
    // The visible editor whose read-only state a cell hook decided (it then decides the cell's
    // editing), or nil.
    TDBAxisGridInplaceEdit* ReadOnlyStoredEditor();
    virtual bool OperationsAllowEdit() override;
    virtual void UpdateData();
    // Writes the text typed into the open editor into its field (before the cell turns read-only),
    // and reloads the editor over its cell (after).
    void WriteTypedEditText();
    void ReloadInplaceEditor();
    // After the data set's new layout: the open editor reloads when its field turned read-only or
    // writable.
    void EditorFollowsFieldReadOnly();
    virtual bool AcquireFocus();
    bool ContainsFocus();
    bool IsEditorVisible();
    void LockEditor() { ++FLockEditorCount; }
    void UnlockEditor() { --FLockEditorCount; }
    virtual bool IsBarEditable(int Index) { return false; }
    virtual bool AllowsAutoShowEditor() { return false; }
    virtual void CancelEditing() {}
    virtual int GetCellEditorLeftOffset() { return 3; }

    // ---- the host of data-aware editors placed over its cells (IInplaceEditHolderVz): an editor
    // may always change its data here, and the four handlers leave its keys and messages alone
    // (a descendant routes them).
    bool CheckEditorCanModify(TWinControl* Editor) override { return true; }
    void TakeMouseDownPoint(TPoint& Point, unsigned& Time) override;
    void HandleEditorMessage(TWinControl* Editor, TMessage& Message) override {}
    void HandleEditorKeyDown(TWinControl* Editor, Word& Key, TShiftState Shift) override {}
    void HandleEditorKeyPress(TWinControl* Editor, Char& Key) override {}
    void HandleEditorKeyUp(TWinControl* Editor, Word& Key, TShiftState Shift) override {}
    void StartGridTimer(int Interval);
    void StopGridTimer();
    bool AcquireFocusEnabled() const { return FAcquireFocus; }
    void SetAcquireFocus(bool Value) { FAcquireFocus = Value; }

    // ---- drawing (dbaxisgriddrawvz.cpp)
    // The cell parameters shared by the painting of every data cell (and the hint's text).
    virtual TAxisColCellParamsVz* GetColCellParamsVz();
    void DefaultDrawDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                             const TRect& AreaRect, TAxisColCellParamsVz* Params);
    bool CheckFillDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                           const TRect& AreaRect, TAxisColCellParamsVz* Params);
    virtual void DrawDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                        const TRect& ARect, TAxisColCellParamsVz* Params);
    virtual void DrawDataCellContent(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                     const TRect& AreaRect, TAxisColCellParamsVz* Params, TRect ContentRect);
    virtual bool HighlightDataCellColor(int DataCol, int DataRow, const String& Value, TGridDrawState AState,
                                        TColor& AColor, TFont* AFont);
    virtual void DrawCellText(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                              TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY,
                              const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                              bool EndEllipsis, int LeftMarg, int RightMarg, bool SingleLine);
    void WriteCellText(TAxisBarVz* AxisBar, TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY,
                       const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                       bool EndEllipsis, int LeftMarg, int RightMarg, bool SingleLine);
    // WriteCellText for a turned title: the text reads upward on one line (never wrapped); the
    // alignment places it along the cell's height (left at the bottom), the layout across its width
    // (top at the left).
    void WriteCellTextVert(TAxisBarVz* AxisBar, TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY,
                           const String& Text, TAlignment Alignment, TTextLayout Layout, bool EndEllipsis);
    void PaintCheckBox(TCanvas* ACanvas, const TRect& ARect, TColor LineColor, bool Flat, TCheckBoxState State);
    void PaintListImage(TCustomImageList* ImageList, TCanvas* ACanvas, const TRect& ARect, int ImageIndex,
                        TAlignment Alignment, const TRect& ClipRect);
    // The picture in the bar's blob field (empty without one); the caller owns it. An invalid picture
    // raises the framework's graphic error.
    TOwned<TPicture> LoadPictureFromBlobField(TAxisBarVz* AxisBar);
    // The bar's picture fitted into ARect keeping its proportions (its text when pictures are off);
    // an invalid picture is shown as the error's text, never raised.
    virtual void DrawGraphicCellData(TCanvas* ACanvas, TAxisBarVz* AxisBar, const TRect& ARect, TColor BackColor,
                                     bool FillBack, double Scale);
    virtual void FillFixedCellBackground(TCanvas* ACanvas, int StyleKind, const TRect& ARect, bool Pressed, bool Hot,
                                         const TRect& ClipRect, bool Is3D, bool Focused, TColor Color);
    // The colours the active custom style gives a fixed cell of a kind (1 themed, 2 classic,
    // 3 gradient) in its state, the pressed one winning over the hot one; clNone for what the
    // style leaves out, and all four clNone without a custom style or for another kind. The two
    // gradient colours come only for kind 3.
    virtual void GetThemedCellColors(TColor& Fill, TColor& FontColor, TColor& Gradient1, TColor& Gradient2, int Kind,
                                     bool Hot, bool Pressed);
    // The two gradient colours of kind 3.
    virtual void GetThemedFixedCellColors(TColor& Gradient1, TColor& Gradient2, bool Hot, bool Pressed);
    virtual void DrawTitleCellBackground(const TRect& ARect, bool Highlight, bool Is3D, TAxisColCellParamsVz* Params);
    void Draw3DCellFrame(TCanvas* ACanvas, const TRect& ARect, bool Sunken, bool Highlight, bool LeadingEdges,
                         bool TrailingEdges, bool Flat);
    virtual bool IsCellDraw3D(int Col, int Row, TGridDrawState State) { return State.Contains(gdFixed); }
    virtual bool IsFixed3D() { return true; }
    virtual int GetCellFrameStyle();
    virtual TColor GetTitleColor() { return FixedColor(); }
    virtual TColor GetGrayHighlightColor();
    virtual TAlignment GetDefaultTitleAlignment() { return taLeftJustify; }
    virtual TAxisBarVz* GetTitleBarAtPos(const TPoint& Pos) { return nullptr; }
    virtual void GetCellParams(TAxisBarVz* Bar, TFont* AFont, TGridDrawState State, TColor& Background) {}
    virtual int GetCellTreeElmentsAreaWidth() { return 0; }
    virtual TRect CalcCellAreaRect(int Col, int Row, TAxisBarVz* Bar) { return CellRectAbs(Col, Row); }
    virtual void DefaultFillDataHintShowInfo(const TPoint& CursorPos, const TGridCoord& Cell, TAxisBarVz* AxisBar,
                                             TDBAxisGridDataHintParamsVz* Params);
    virtual TFont* GetTitleFont();
    virtual void SetTitleFont(TFont* Value);
    void ChangeScale(int M, int D);

    // ---- in-cell buttons and link hot-tracking (dbaxisgridbuttonsvz.cpp)
    // The place box of a cell, in cell coordinates: the box covers the cell (its area rectangle);
    // child 0 is the text area (no control), then the edit buttons and the cell buttons, each
    // child holding its button. Left cell buttons lie before the text, the rest after it.
    virtual void FillCellPlaceBox(int Col, int Row, TAxisBarVz* Bar, TInCellPlaceBoxVz* PlaceBox);
    virtual void BuildCellPlaceBox(int Col, int Row, const TRect& ARect, TAxisBarVz* Bar, TInCellPlaceBoxVz* PlaceBox);
    // Fills the place box of a visible cell (the data grid lays out its in-cell controls here).
    virtual void UpdatePlaceBoxListForCell(int Col, int Row, TInCellPlaceBoxVz* Box);
    // The kept place box of a cell on screen (the buffer is refilled first when it is out of date);
    // nil for a cell off the screen.
    TInCellPlaceBoxVz* GetCellPlaceBox(int Col, int Row);
    // The place box of a cell of Bar that is Size big: the kept one when it was laid out for that
    // size, else one laid out now (valid until the next call).
    TInCellPlaceBoxVz* CellPlaceBox(int Col, int Row, TAxisBarVz* Bar, const TSize& Size);
    // The same for the cell's whole size (hit tests).
    TInCellPlaceBoxVz* CellPlaceBox(int Col, int Row, TAxisBarVz* Bar);
    TCellPlaceBoxVisibleListVz* CellPlaceBoxVisibleList() const { return FCellPlaceBoxVisibleList; }
    // The child of the cell's place box whose control lies under the cell-relative point; nil
    // when none.
    TInCellPlaceBoxVz* GetInCellControlAtPos(int Col, int Row, TAxisBarVz* Bar, int X, int Y);
    TEditButtonVz* GetInCellButtonAtPos(int Col, int Row, TAxisBarVz* Bar, int X, int Y);
    // The bar whose data a grid cell shows; nil for titles, fixed and empty cells (the descendant
    // that maps bars to cells answers it, and cell buttons are pressed only where it does).
    virtual TAxisBarVz* GetCellAxisBar(int Col, int Row) { return nullptr; }
    // The cell button held down with the mouse, and where; nil again when it is released, when the
    // press is taken away, when the button is deleted while held, when it or its bar is hidden,
    // and when the record it was pressed on goes or another record becomes current (its release
    // then clicks nothing).
    TCellButtonVz* MouseDownCellButton() const { return FMouseDownCellButton; }
    const TGridCoord& MouseDownCellButtonCell() const { return FMouseDownCellButtonCell; }
    void CellButtonGone(TCellButtonVz* Button);
    // A left press at (X, Y) on a cell button of the cell a bar shows: the cell is made current
    // first when MakeCurrent, then the button takes the press; false when no cell button lies there.
    bool PressCellButton(TMouseButton Button, TShiftState Shift, int X, int Y, bool MakeCurrent);
    // The button at (X, Y) takes the press and is held until the release: CellRect is its cell in
    // client coordinates, ButtonRect its place in the cell.
    void HoldCellButtonPress(TCellButtonVz* B, const TGridCoord& Cell, const TRect& CellRect, const TRect& ButtonRect,
                             TMouseButton Button, TShiftState Shift, int X, int Y);
    // The visible cell button of the current cell's bar whose short-cut this is, pressed and
    // released; false when there is none.
    bool PressCellButtonByShortCut(TShortCut ShortCut);
    // The cell button at (X, Y) (client coordinates), its cell and its rectangle in the cell.
    TCellButtonVz* CellButtonAtPos(int X, int Y, TGridCoord& Cell, TRect& ButtonRect);
    // A left press at (X, Y) on an edit button drawn in the current cell: the editor is shown and
    // the control of its own under the pointer (its real button) takes the press; the moves and
    // the release that still come to the grid go on to it. False when no such button lies there or
    // the editor did not show.
    bool PressInCellEditButton(TShiftState Shift, int X, int Y);
    // The editor's control that holds a press begun on an in-cell edit button; nil when none.
    TControl* InCellPressTarget() const { return FInCellPressTarget; }
    virtual void UpdateCellTextBoundsAtPos(int Col, int Row);
    void UpdateCellTextBounds(int Col, int Row, TAxisBarVz* Bar);
    void CalcCellTextBounds(const TSize& CellSize, TAxisBarVz* Bar);
    int CellTextBoundIndexAtPos(int Col, int Row, int X, int Y);
    bool IsHotTrackLink() { return IsHotTrackTextLink() || IsHotTrackImageLink(); }
    bool IsHotTrackTextLink() override;
    bool IsHotTrackImageLink();
    const std::vector<TRect>& MouseCellTextBounds() const { return FMouseCellTextBounds; }
    int MousePointInCellTextBoundIndex() const { return FMousePointInCellTextBoundIndex; }
    // The visible bars in their order (the list owns none): emptied at every layout and made again
    // on first use after it, or after a bar was added, removed, moved, shown or hidden.
    const std::vector<TAxisBarVz*>& VisibleAxisBars();
    // How transparent, in percent, the in-cell buttons of Cell are drawn while they are not hot.
    virtual int GetEditButtonTransparency(const TGridCoord& Cell) { return 0; }
    // The row of edit buttons shown in the current cell of a bar that keeps its buttons in its
    // cells (a picture bar without text editing): made on first use, hidden elsewhere, placed
    // again when the current cell moves, when the grid scrolls and after a layout. It holds the
    // buttons of one bar: when a bar goes, and at every layout, it is hidden and emptied. A press
    // on it goes to the bar of the current cell, found through the grid when it comes.
    virtual TEditButtonsBoxVz* GetEditButtonsBox();
    bool IsEditButtonsBoxVisible();
    virtual void HideEditButtonsBox();
    virtual void UpdateEditButtonsBox();
    void ReleaseEditButtonsBox();
    virtual void CreateEditButtonControl(TEditButtonControlVz*& Control);
    void DoEditButtonClick() override;
    void EditButtonDefaultAction(TAxisBarVz* Bar, TEditButtonVz* Button, TEditButtonControlVz* Control,
                                 bool IsMouseDown, bool& Handled) override;
    void FormSystemPopupMenuForBar(TAxisBarVz* Bar, TPopupMenu* Menu) override;
    // An ellipsis on a text or picture bar, through the installed editing routine; answers whether
    // the press was handled (never without a routine: the button's own handlers may take it).
    bool EditTextWithRoutine(TAxisBarVz* Bar, TField* Field);
    bool EditPictureWithRoutine(TAxisBarVz* Bar, TField* Field);
    // One button painted into a cell: ARect is the button, MasterRect the cell it is clipped to
    // (client coordinates); BackColor clNone fills nothing. A glyph button shows the image of
    // ImageList (else Glyph) centred, one pixel down and right while pressed; Transparency (percent)
    // lets the cell show through. Images keep their reading in a right-to-left grid.
    void PaintEditButton(TAxisBarVz* Bar, TCanvas* ACanvas, TEditButtonStyleVz Style, TRect ARect,
                         const TRect& MasterRect, int DownButton, bool Hot, bool Flat, bool Enabled, TColor BackColor,
                         TBitmap* Glyph = nullptr, int Transparency = 0, TCustomImageList* ImageList = nullptr,
                         int ImageIndex = -1, bool ButtonBack = true);
    // An edit button shown in a data cell: its back by its DrawBackTime, transparent by the grid's
    // answer while the pointer is not over it.
    void DrawInCellEditButton(TEditButtonVz* Button, const TGridCoord& Cell, TAxisBarVz* AxisBar,
                              const TRect& CellRect, const TRect& ButtonRect, TColor BackColor);
    // The pointer stands over ARect (client coordinates) inside Cell.
    bool IsMouseInRect(const TGridCoord& Cell, const TRect& ARect);
    // The rectangle, in the cell, of Button in Cell; false when the cell shows no such button.
    bool CellButtonRect(const TGridCoord& Cell, TCellButtonVz* Button, TRect& ButtonRect);
    // A WM_USER waiting in the queue, posted when the drop-down form of InCellControl closed: the
    // press that closed it is not to open it again.
    bool CloseUpMessagePending(TObject* InCellControl);
    // The drop-down form of a cell button below its cell; Handled when a form was shown.
    virtual void ShowCellButtonDropDownForm(TCellButtonVz* Button, const TCellButtonMouseParamsVz& Params,
                                            bool& Handled);

    // ---- IAxisBarsGridVz
    TColor AxisGridColor() override { return Color(); }
    TFont* AxisGridFont() override { return Font(); }
    TBiDiMode AxisGridBiDiMode() override { return BiDiMode(); }
    bool AxisGridReadOnly() override { return FReadOnly; }
    bool AxisGridFlat() override { return Flat(); }
    bool AxisGridLoading() override;
    TAxisGridDataLinkVz* AxisGridDataLink() override { return FDataLink; }
    TComponent* AxisGridComponent() override { return this; }
    void InvalidateAxisGrid() override { Invalidate(); }
    void AxisBarDeleting(TAxisBarVz* Bar) override;
    void AxisBarsChanging(bool AllowThrow) override;
    // An editor open on the bar reloads when what it holds was typed under another lookup.
    void AxisBarLookupChanged(TAxisBarVz* Bar) override;
    void AxisBarChanged(TAxisBarVz* Bar) override { Invalidate(); }
    void GetDataSetFields(std::vector<TField*>& List) override;
    TGridAxisBarsVz* CreateAxisBars() override;
    TAxisColCellParamsVz* CreateColCellParams() override { return new TAxisColCellParamsVz(); }
    Variant& EditKeyValue() override { return FEditKeyValue; }
    String& EditText() override { return FEditText; }
    bool InplaceEditorShowing() override { return IsEditorVisible(); }
    String InplaceEditorText() override;
    void AxisBarReadOnlyChanging(TAxisBarVz* Bar) override;
    void AxisBarReadOnlyChanged(TAxisBarVz* Bar) override;
    void GetAxisBarCell(TAxisBarVz* Bar, int& Col, int& Row) override;
    TFont* DummyFont() override { return &FDummiFont; }
    TCanvas* AxisGridCanvas() override;
    TGridCoord AxisGridHotTrackCell() override { return HotTrackCell(); }
    int InplaceEditorButtonWidth() override { return FInplaceEditorButtonWidth; }
    int InplaceEditorButtonHeight() override { return FInplaceEditorButtonHeight; }
    int AxisGridDefaultRowHeight() override { return DefaultRowHeight(); }
    int AxisGridRowHeight(int Row) override { return Row >= 0 && Row < FullRowCount() ? RowHeights(Row) : 0; }
    int AxisGridInterlinear() override { return FInterlinear; }
    void AxisGridTakeFocus() override;
    IAxisBarsEditingGridVz* AxisGridEditing() override { return this; }

    // ---- IAxisGridLinkOwnerVz
    void DataLinkActiveChanged(bool Active) override;
    void DataLinkDataChanged() override {}
    void DataLinkScrolled(int Distance) override {}
    void DataLinkLayoutChanged() override;
    void DataLinkEditingChanged() override;
    void DataLinkRecordChanged(TField* Field) override;
    void DataLinkUpdateData() override { UpdateData(); }
    bool DataLinkFocusControl(TField* Field) override;
    void DataLinkCancelEditing() override { CancelEditing(); }
    TComponent* DataLinkNotifiedComponent() override { return this; }

    // ---- base-grid overrides
    void Invalidate() override;
    void InvalidateRect(const TGridRect& ARect) override;
    // The axes changed their cells or scrolled: the kept place boxes are out of date.
    void CellCountsChanged() override;
    void UpdateBoundaries() override;
    void AxisCelLenChanged(TGridAxisDataVz* Axis, Integer Index, Integer OldLen) override;
    void AxisCelMoved(TGridAxisDataVz* Axis, Integer FromIndex, Integer ToIndex) override;
    void AxisRolStartVisPosChanged(TGridAxisDataVz* Axis, Int64 OldPos) override;
    bool CanEditAcceptKey(Char Key) override;
    bool CanModifyCellText() override { return false; }
    void RepaintInplaceEditor() override;
    // Inside a layout pass the editor stays as it is (the pass ends with a refresh of its own); an
    // editor whose bar is no longer the selected one (a bar hidden, freed or moved away under it)
    // is loaded again for the selected bar, what was typed going nowhere.
    void RefreshInplaceEditor() override;
    // The open editor writes in its bar's font, also after the grid's or the bar's font changed.
    void SyncInplaceEditorFont();

    TNotifyEvent OnEditButtonClick;

    // Held on the stack across a cell's drawing, or a cell sized or moved, which may run a
    // descendant's handlers (its search hits, its width or move handler) that free the grid: reads
    // false from then on. Costs no allocation: every cell may hold one.
    class TCellPaintAliveVz : public TStackMark {
    public:
        explicit TCellPaintAliveVz(TCustomDBAxisGridVz& Grid) : TStackMark(Grid.FCellPaintAlive) {}
    };

protected:
    virtual TAxisBarDefValuesVz* CreateColumnDefValues();
    virtual TAxisGridDataLinkVz* CreateDataLink();
    // The data-aware in-place editor (dbaxisgridinplacevz.h).
    GridsVz::TInplaceEdit* CreateEditor() override;
    // The grid-line settings of a data-aware grid (axisgridlinesvz.h).
    TGridLineColorsVz* CreateGridLineColors() override;
    virtual void InternalLayout();
    virtual void DefineFieldMap();
    virtual void BindBarFields();
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Dispatch(TMessage& Message) override;
    void FontChanged() override;
    void FlatChanged() override;
    // Paints the border into the frame (after the frame's own fill).
    void PaintNonClient(HDC DC) override;
    virtual void DrawBorder(HDC DC);
    void Paint() override;
    bool NeedBufferedPaint() override { return true; }
    void DoEnter() override;
    void DoExit() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    // A left click let go over the text or image a cell shows as a link fires its bar's
    // OnCellDataLinkClick before the cell's own click; a handler that frees the grid ends it there.
    void CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, const TPoint& InCellPos,
                        const TPoint& MousePos) override;
    void CancelMode() override;
    void CurrentCellMoved(const TGridCoord& OldCurrent) override;
    void StartVisPosChanged(Int64 OldHorzPos, Int64 OldVertPos) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    virtual void SelectionActiveChanged();
    bool CanShowInplaceEditor() override;
    // Whether the cell hooks let the selected bar's cell of the current record be edited as text.
    bool SelectedCellTakesText(TAxisBarVz* Bar);
    String GetCellEditMask(int ACol, int ARow) override;
    String GetCellEditText(int ACol, int ARow) override;
    int GetCellEditMaxLength(int ACol, int ARow) override;
    void SetCellEditText(int ACol, int ARow, const String& Value) override;
    bool IsCellHotTrackable(int ACol, int ARow) override { return true; }
    void UpdateHotTrackInfo(int X, int Y) override;
    void RecordChangedForBars(TField* Field);
    // The kept place boxes are laid out again before they are used next.
    void InvalidatePlaceBoxes();
    // Holds Button pressed (nil lets go of the one held).
    void HoldMouseDownCellButton(TCellButtonVz* Button);
    // The held cell button lets go without a release: its repeat stops and it is drawn up.
    void LetGoHeldCellButton();
    void LetGoCellButtonOfAnotherRecord();
    void LetGoHiddenCellButton();
    // The editor's list (a drop-down or the MRU list) opened, or its button pressed, for the
    // current record: when another record is current, or none, the list closes without choosing
    // and the held button lets go (its repeat stops, its release clicks nothing).
    void NoteEditorRecord();
    void LetEditorGoOfAnotherRecord();

    TDBGridVzAllowedOperations FAllowedOperations;
    TGridAxisBarsVz* FAxisBars = nullptr;
    std::unique_ptr<TAxisColCellParamsVz> FColCellParamsVz;
    TAxisBarDefValuesVz* FColumnDefValues = nullptr;
    TAxisGridDataLinkVz* FDataLink = nullptr;
    bool FDefaultDrawing = true;
    TFont FDummiFont;
    TDynVarsVz* FDynProps = nullptr;
    TControlBorderVz* FBorder = nullptr;
    bool FCtl3D = true;
    bool FLayoutChangedInUpdateLock = false;
    int FLayoutLock = 0;
    bool FReadOnly = false;
    int FUpdateLock = 0;
    bool FAcquireFocus = true;
    bool FSelectionActive = false;
    bool FDrawGraphicData = false;
    bool FDrawMemoText = false;
    Variant FEditKeyValue;
    String FEditText;
    // The bar the editor was last loaded for, whose text the edit text holds (FInplaceEditBarKnown),
    // cleared when that bar goes, and the name of the field the bar showed then.
    TAxisBarVz* FInplaceEditBar = nullptr;
    bool FInplaceEditBarKnown = false;
    String FInplaceEditFieldName;
    // The bar's lookup when the editor was loaded: its key fields and list, or none. A lookup
    // bar's text is a display name and its key a list key; a plain bar's text is the value itself.
    String FInplaceEditLookupKeys;
    TWeakRef<TDataSet> FInplaceEditLookupList;
    // Whether the bar then wrote a key for the text (a key pick list), not the text itself.
    bool FInplaceEditKeyPick = false;
    void RememberInplaceEditBar(TAxisBarVz* Bar);
    // Whether the edit text was loaded for another bar, for another field of this one, or under
    // another lookup.
    bool InplaceTextIsForeign(TAxisBarVz* Bar);
    // The edit text the editor loads for the bar: the field's, or the text it wrote back and that
    // waits for the record's write. FEditTextPending: the edit text came from the editor since it
    // was last loaded, and neither another record nor a new value of the field came meanwhile.
    void LoadInplaceEditText(TAxisBarVz* Bar);
    bool FEditTextPending = false;
    bool FWritingBeforeBarsChange = false;
    TFont FHintFont;
    int FInplaceEditorButtonHeight = 0;
    int FInplaceEditorButtonWidth = 0;
    int FInterlinear = 4;
    bool FLayoutFromDataset = false;
    int FLockEditorCount = 0;
    TPoint FMoveMousePos;
    TPoint FDownMousePos;
    unsigned FDownMouseMessageTime = 0;
    bool FTimerActive = false;
    int FTimerInterval = -1;
    // The place boxes of the cells on screen, and one laid out on the spot for any other cell.
    TCellPlaceBoxVisibleListVz* FCellPlaceBoxVisibleList = nullptr;
    TInCellPlaceBoxVz* FSparePlaceBox = nullptr;
    TEditButtonsBoxVz* FEditButtonsBox = nullptr;  // owned
    // The bar whose buttons the box shows now (that of the current cell) and the button behind
    // one of the box's controls, nil for any other control.
    TAxisBarVz* EditButtonsBoxBar();
    TEditButtonVz* EditButtonsBoxButton(TAxisBarVz* Bar, TObject* Control);
    std::vector<TRect> FMouseCellTextBounds;
    // A repaint may have changed the hot cell's text or size: its bounds are measured again when
    // the pointer next moves, even within the same cell.
    bool FMouseCellTextBoundsObsolete = true;
    int FMousePointInCellTextBoundIndex = -1;
    bool FCellDataWantAsLink = false;
    bool FCellImageWantAsLink = false;
    TAxisBarVz* FHotTrackAxisBar = nullptr;
    TEditButtonVz* FHotTrackInCellControl = nullptr;
    TCellButtonVz* FMouseDownCellButton = nullptr;
    TWeakRef<TControl> FInCellPressTarget;
    std::vector<TAxisBarVz*> FVisibleAxisBars;
    bool FVisibleAxisBarsValid = false;
    unsigned FVisibleAxisBarsStamp = 0;
    TGridCoord FMouseDownCellButtonCell{-1, -1};
    TBookmark FMouseDownCellButtonRecord;  // the record the held button was pressed on
    TBookmark FEditorRecord;  // the record the editor's open list or held button acts on
    TCellButtonMouseParamsVz FMouseDownCellButtonParams;
    TStackMark* FCellPaintAlive = nullptr;  // the innermost cell drawing's mark, each outer one behind it
};
