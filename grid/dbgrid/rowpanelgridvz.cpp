// The grid's side of row panel mode: the host it gives its row panels, the switch, the columns'
// placements inside a panel (layout, scaling, auto-fit per line), the sizing of a panel's cells as
// the base grid sees it, and the grid's members of the mode, which forward to the row panels.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/mouseopsvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/rowpanelhostvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/rowsgridvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/db.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- the host the grid gives its row panels --------------------------------------------------------

IDBGridRowsHostVz::~IDBGridRowsHostVz() = default;
IDBGridRowPanelPointHostVz::~IDBGridRowPanelPointHostVz() = default;
IDBGridRowPanelsHostVz::~IDBGridRowPanelsHostVz() = default;

// The grid's friend for the parts of it the panels read and drive (its row heights, its sizing and
// mouse state, the objects it owns for the mouse and the titles).
class TDBGridRowPanelsHostVz final : public TDBGridRowsAnswersVz<IDBGridRowPanelsHostVz> {
public:
    // The host keeps only a reference to the grid, so it must not be used once the grid is gone.
    explicit TDBGridRowPanelsHostVz(TCustomDBGridVz& Grid) : TDBGridRowsAnswersVz(Grid) {}
    ~TDBGridRowPanelsHostVz() override;

    TDBGridColumnsVz* Columns() override { return G.Columns(); }
    TGridRowPanelVz* Settings() override { return G.RowPanel(); }
    bool RowPanelMode() override { return G.RowPanelMode(); }
    bool ColLines() override { return G.FOptions.Contains(dgColLines); }
    bool RowLines() override { return G.FOptions.Contains(dgRowLines); }
    bool AlwaysShowEditor() override { return G.FOptions.Contains(dgAlwaysShowEditor); }
    bool RowSelect() override { return G.FOptions.Contains(dgRowSelect); }
    bool SelectsRows() override { return G.FOptions.Contains(dgMultiSelect) && G.FOptions.Contains(dgRowSelect); }
    TBookmarkListVz* SelectedRows() override { return G.SelectedRows(); }
    bool ColumnMove() override { return G.FOptionsVz.Contains(dghColumnMove); }
    bool AutoSortMarking() override { return G.FOptionsVz.Contains(dghAutoSortMarking); }
    bool Flat() override { return G.Flat(); }
    TFont* TitleFont() override { return G.TitleFont(); }
    TColor TitleColor() override { return G.FTitleParams->Color(); }
    TColor ColumnTitleDefaultColor() override {
        return G.ColumnDefValues()->Title()->Color(G.AxisGridTitleColor());
    }
    TColor LineDarkColor() override { return G.GridLineColors()->GetDarkColor(); }
    int IndicatorOffset() override { return G.FIndicatorOffset; }
    int TitleRowCount() override { return G.TitleRowCount(); }
    int FilterRowCount() override { return G.FilterRowCount(); }
    int ExtraFirstColumnWidth() override { return G.ExtraFirstColumnWidth(); }
    // One height serves both the data rows and the title, because their cells share one set of
    // placements inside the panel. The data height is written straight to the field, the title's
    // goes through the sizes object.
    void SetPanelRowHeights(int Height) override {
        G.FStdDefaultRowHeight = Height;
        G.FSizes->SetTitleRowHeight(Height);
    }
    int FilterCol() override { return G.FFilterRow->FilterCol(); }
    void FilterColumnMoved(int NewIndex) override { G.FFilterRow->FilterColumnMoved(NewIndex); }
    bool TreeViewMode() override { return G.FTreeArea->Active(); }
    int TreeAreaWidthOfRow(int DataRow) override { return G.FTreeArea->AreaWidthOfRow(DataRow); }
    int RowDetailPanelSignWidth() override { return G.FRowDetail->RowDetailPanelSignWidth(); }
    int SelectedIndex() override { return G.SelectedIndex(); }
    void SelectDataColumn(int Index) override { G.SelectDataColumn(Index, 0, false); }
    bool Eof() override { return G.Eof(); }
    bool Bof() override { return G.Bof(); }
    void MoveBy(int Distance) override { G.MoveBy(Distance); }
    void MoveToRow(int ARow) override {
        // Group rows and an open detail panel keep the stepping that knows them.
        if (G.GroupingWorks() || G.FRowDetailPanel->Visible()) {
            // The target row is turned into a distance from the current one: from grid row 5, a
            // click on row 8 moves by 3, and a click on the current row by 0.
            G.MoveBy(ARow - G.Row());
            return;
        }
        // Posted, the record being left may move elsewhere in a sorted view or out of a filtered
        // one, and the rows under the pointer with it: the record clicked is found again.
        if (!G.FCellEdit->DataLinkRowsUnchangedByPost()) {
            // A handler of the post may free the grid (a window closed by it).
            const TWeakRef<TCustomDBGridVz> alive(&G);
            // The column passed is the grid's current one, and only the row of the answer is used.
            // ARow is replaced, so the test and the move below work with the place the record has
            // after the post.
            ARow = G.FCellEdit->RowOfPressedRecordAfterPost(TGridCoord{G.Col(), ARow}).Y;
            if (!alive) return;
        }
        // The post may have brought the clicked record onto the current row, so this can be
        // compared only now, not with the row that came in.
        if (ARow == G.Row()) return;
        G.MoveCurrentCell(G.Col(), ARow, true, true);
    }
    void PostCellEdit() override { G.FCellEdit->PostCellEdit(); }
    // The remembered column is forgotten before the refresh. In the mode the grid column stays the
    // same while the current cell inside the panel changes, so the column number alone would not
    // tell that the editor has to move.
    void ReloadInplaceEditor() override {
        G.FInplaceCol = -1;
        G.RefreshInplaceEditor();
    }
    bool IsCurrentDataRow(int DataRow) override { return G.IsCurrentDataRow(DataRow); }
    bool GroupingWorks() override { return G.GroupingWorks(); }
    TGroupDataTreeNodeVz* GroupDataNodeOfRow(int DataRow) override { return G.GroupDataNodeOfRow(DataRow); }
    bool TitleShowsPressed(int DataCol) override { return G.FTitlePress->ShowsColumnPressed(DataCol); }
    void DrawTitleAreaCell(int ACol, const TRect& ARect, TColumnVz* Column, TGridDrawState State) override {
        G.DrawTitleAreaCell(ACol, 0, TCellAreaTypeVz{hctDataVz, vctTitleVz}, State, ARect, 0, Column->Index());
    }
    // The column object is not needed here: the grid's own drawing finds it again by DataCol. Note
    // that the grid takes DataRow before DataCol, the reverse of this method's order.
    void DrawDataAreaCell(int ACol, int ARow, int DataCol, int DataRow, TColumnVz*, const TRect& ARect,
                          TGridDrawState State) override {
        G.DrawDataAreaCell(ACol, ARow, TCellAreaTypeVz{hctDataVz, vctDataVz}, State, ARect, DataRow, DataCol);
    }
    void DrawGroupRowCell(int ACol, int ARow, const TRect& ARect, TGroupDataTreeNodeVz* Node,
                          TGridDrawState State) override {
        G.DrawGroupRowCell(ACol, ARow, ARect, Node, State);
    }
    void DrawDataRowGroupIndent(const TRect& ARect, TGroupDataTreeNodeVz* Node) override {
        G.DrawDataRowGroupIndent(ARect, Node);
    }
    void DrawGroupFooterRowCell(int DataCol, const TRect& ARect, TGroupDataTreeNodeVz* Node,
                                TGridDrawState State) override {
        G.DrawGroupFooterRowCell(DataCol, ARect, Node, State);
    }
    void DrawFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) override {
        G.DrawFooterAreaCell(ACol, ARow, ARect, State);
    }
    void DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) override {
        G.DrawFilterRowCell(ACol, ARow, ARect, State);
    }
    TRect DrawCellTreeArea(const TRect& ARect, TGridDrawState State) override { return G.DrawCellTreeArea(ARect, State); }
    // Returns the width the sign took, 0 with nothing drawn while the detail panel is not active.
    int DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State) override {
        return G.FRowDetailPanel->Active() ? G.DrawRowDetailPanelSign(DataRow, ARect, State) : 0;
    }
    TDBGridMouseTrackVz& MouseTrack() override { return *G.FMouseTrack; }
    TDBGridTitlePressVz& TitlePress() override { return *G.FTitlePress; }
    TColumnVz* HotTrackAxisBar() override { return G.HotTrackAxisBar(); }
    bool InOwnMouseMode() override { return G.FMouseOps->State() != dgsNormal; }
    // In the mode this goes round: the grid's override asks the row panels for the cell rectangles
    // and answers with a column index, not a grid column, in Index.
    void DetectSizingAt(int X, int Y, TGridStateVz& State, int& Index, int& SizingPos, int& SizingOfs) override {
        G.DetectSizingAt(X, Y, State, Index, SizingPos, SizingOfs);
    }
    int SizingIndex() override { return G.FSizingIndex; }
    // The line is invalidated first, while the grid state is still a sizing one: the direction and
    // the extent of the line are worked out from that state, and once it is gsNormalVz they no
    // longer describe the line on the screen.
    void EndSizing() override {
        G.InvalidateSizingLine();
        G.FGridState = gsNormalVz;
        G.FDrawenSizingPos1 = -1;
    }
    void SetGridState(TGridStateVz State) override { G.FGridState = State; }
    // The qualified call goes past the data grid's and the base grid's own handling straight to
    // the control's. An unqualified call would be dispatched to the data grid's override.
    void ControlMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        G.TCustomControlVz::MouseDown(Button, Shift, X, Y);
    }
    void ControlMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        G.TCustomControlVz::MouseUp(Button, Shift, X, Y);
    }
    // This one stops a level nearer than ControlMouseDown: the base grid handles the press, and
    // only the data grid's own override is passed over.
    void BaseGridMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        G.TCustomDBAxisGridVz::MouseDown(Button, Shift, X, Y);
    }
    void BaseGridMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        G.TCustomDBAxisGridVz::MouseUp(Button, Shift, X, Y);
    }
    TCellButtonVz* HeldCellButton() override { return G.FMouseDownCellButton; }
    // The parameters are copied into the grid, and HeldCellButtonParams hands out a reference to
    // that copy, so a change made through it stays for the rest of the press.
    void HoldCellButton(TCellButtonVz* Button, const TGridCoord& Cell, const TCellButtonMouseParamsVz& Params) override {
        G.HoldMouseDownCellButton(Button);
        G.FMouseDownCellButtonCell = Cell;
        G.FMouseDownCellButtonParams = Params;
    }
    TCellButtonMouseParamsVz& HeldCellButtonParams() override { return G.FMouseDownCellButtonParams; }
    void ReleaseCellButton() override { G.HoldMouseDownCellButton(nullptr); }
    void CheckButton(int DataCol, bool& Enabled) override { G.CheckButton(DataCol, Enabled); }
    void TitleBtnClick(int DataCol, TColumnVz* Column) override { G.TitleBtnClick(DataCol, Column); }
    void TitleClick(TColumnVz* Column) override { G.TitleClick(Column); }
    void CellClick(TColumnVz* Column) override { G.CellClick(Column); }
    void SortMarkingChanged() override { G.SortMarkingChanged(); }
    bool InGroupPanel(int X, int Y) override { return G.GroupPanel()->InPanel(X, Y); }
    void DragColumnToGroupPanel(TColumnVz* Column) override {
        G.GroupPanel()->DragColumn(Column);
        G.StartGroupPanelTitleMoving();
    }
    void ColumnDragEnded(bool Drop) override {
        if (Drop) G.GroupPanel()->ColumnDragEnded();
        else G.GroupPanel()->EndDrag();
    }
};

TDBGridRowPanelsHostVz::~TDBGridRowPanelsHostVz() = default;

std::unique_ptr<IDBGridRowPanelsHostVz> NewDBGridRowPanelsHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridRowPanelsHostVz>(Grid);
}

// ---- the switch --------------------------------------------------------------------------------

void TGridRowPanelVz::SetActive(bool Value) {
    // Setting the same value again must do nothing, since the switch below posts what was typed,
    // moves the selection and lays the whole grid out again.
    if (FActive == Value) return;
    // What was typed goes into its own column before the columns change places under the editor;
    // a field's handler run by the write may free the grid: the switch ends there.
    const TWeakRef<TCustomDBGridVz> alive(FGrid);
    FGrid->RowPanels()->ModeSwitching();
    if (!alive) return;
    // The column selected before becomes the one current inside the panel, and back.
    const int selected = FGrid->SelectedIndex();
    // From here RowPanelMode answers for the new mode, and the measuring and layout below depend
    // on that. The selected index had to be read before this line, as it belongs to the old mode.
    FActive = Value;
    // Group rows have other heights in the mode: every row is measured again.
    if (FGrid->GroupingWorks()) FGrid->DataGrouping()->GroupDataTree()->UpdateAllDataRowHeights();
    // In the mode the first data column of the grid holds the whole panel, so it becomes the
    // current grid column. The test leaves out a grid that has nothing but its indicator columns.
    if (Value && FGrid->ColCount() > FGrid->IndicatorOffset()) FGrid->SetCol(FGrid->IndicatorOffset());
    // The selection continues as the cell inside the panel; with nothing selected (-1) the first
    // column, 0, is taken.
    if (Value) FGrid->RowPanels()->SetInRowPanelCol(std::max(0, selected));
    FGrid->LayoutChanged();
    // On the way back the index is set after the layout, when the columns are grid columns of
    // their own again. With nothing selected before, the selection is left as the layout made it.
    if (!Value && selected >= 0) FGrid->SetSelectedIndex(selected);
    // An open detail panel goes under its row as the new layout places it.
    if (FGrid->RowDetailPanel()->Visible()) FGrid->UpdateRowDetailPanelControl();
}

// ---- the layout --------------------------------------------------------------------------------

namespace {
int PanelLinePosVz(TColumnVz* C) { return std::max(0, C->InRowLinePos()); }
int PanelLineHeightVz(TColumnVz* C) { return std::max(1, C->InRowLineHeight()); }
// How near an edge of a title cell the pointer sizes it.
constexpr int PanelSizingZoneVz = 3;
}  // namespace

void TDBGridColumnsVz::RelayoutCellsInRowPanel() {
    TCustomDBGridVz* g = FGrid;
    if (!g) return;
    const int h = g->InRowPanelLineHeight();
    const int line = g->GridLineWidth();
    const bool rowLines = g->Options().Contains(dgRowLines), colLines = g->Options().Contains(dgColLines);
    const int pitch = h + (rowLines ? line : 0);
    std::vector<int> ends(1, 0);
    int masterWidth = 0, masterHeight = 0;
    for (int i = 0; i < Count(); ++i) {
        TColumnVz* c = Items(i);
        const int p = PanelLinePosVz(c), n = PanelLineHeightVz(c);
        // Lines are added as columns reach them, and a new line starts empty at 0.
        if (static_cast<int>(ends.size()) < p + n) ends.resize(size_t(p + n), 0);
        int left = 0;
        for (int k = p; k < p + n; ++k) left = std::max(left, ends[size_t(k)]);
        TColumnVzInRowPanelPlacement& pl = c->RowPlacement();
        pl.Left = left;
        pl.Top = p * pitch;
        // The grid lines between the spanned lines belong to the cell, the one below it does not.
        // With a line height of 20 and a grid line of 1 the pitch is 21, so a cell two lines high
        // is 2 * 21 - 1 = 41 pixels.
        pl.Height = n * pitch - (rowLines ? line : 0);
        const int width = c->Visible() ? c->Width() : 0;
        pl.Width = width;
        pl.DataCellLeft = left;
        pl.DataCellWidth = width;
        // This holds for a visible cell at the left edge of any line, not just for the first
        // column. The extra width goes to the cell and its data part moves right by it: with 18
        // extra, a column of 100 gets a cell of 118 whose data starts at 18 and is still 100 wide.
        if (left == 0 && c->Visible()) {
            pl.Width += g->ExtraFirstColumnWidth();
            pl.DataCellLeft += g->ExtraFirstColumnWidth();
        }
        // A visible cell pushes the end of its lines past its right grid line. A hidden one adds
        // no width: it only brings its lines up to the common left found above.
        for (int k = p; k < p + n; ++k) ends[size_t(k)] = c->Visible() ? left + pl.Width + (colLines ? line : 0) : left;
        if (c->Visible()) {
            masterWidth = std::max(masterWidth, left + width);
            masterHeight = std::max(masterHeight, pl.Top + pl.Height);
        }
    }
    // The panel is at least one line high, even when no column is visible or there are no columns.
    g->RowPanels()->SetRowPanelMasterCellSize(masterWidth, std::max(masterHeight, h));
}

// Scales by Denominator / Divisor. It is the edges that are scaled and rounded, and the width is
// the difference, so neighbours still meet. Scaling two columns of 100 by 3 / 2 with a line of 1:
// the first runs from 0 to 151.5, rounded to 152, and gets 151; the second runs from 152 to 303
// and gets 150.
void TDBGridColumnsVz::ScaleWidths(int Divisor, int Denominator) {
    if (Divisor == 0 || !FGrid) return;
    const int vline = FGrid->GetVertLineWidth();
    BeginUpdate();
    try {
        for (int i = 0; i < Count(); ++i) {
            TColumnVz* c = Items(i);
            // The left edge must be the one from the last layout for the whole loop, which is why
            // the cells are placed anew only after all widths are set.
            const int left = c->RowPlacement().Left;
            const long right = std::lrint(double(c->Width() + left + vline) / Divisor * Denominator);
            const long newLeft = std::lrint(double(left) / Divisor * Denominator);
            c->SetWidth(int(right - newLeft) - vline);
        }
    } catch (...) {
        // The update count has to be balanced on this way out too, or the collection would stay
        // locked in its update.
        EndUpdate();
        throw;
    }
    EndUpdate();
    RelayoutCellsInRowPanel();
}

// Fits each line of the panel to GridWidth on its own. The columns without auto-fit keep their
// widths, and what they leave is shared among the auto-fit ones in proportion to their present
// widths. A column counts only in the line it starts on.
void TDBGridColumnsVz::FixupAutoFitColWidths(int GridWidth) {
    if (!FGrid) return;
    const int line = FGrid->GridLineWidth();
    int lastLine = 0;
    for (int i = 0; i < Count(); ++i) lastLine = std::max(lastLine, PanelLinePosVz(Items(i)));
    for (int ln = 0; ln <= lastLine; ++ln) {
        int s = 0, w = GridWidth;
        std::vector<TColumnVz*> fit;
        for (int i = 0; i < Count(); ++i) {
            TColumnVz* c = Items(i);
            if (PanelLinePosVz(c) != ln) continue;
            if (c->AutoFitColWidth()) {
                s += c->Width() + line;
                fit.push_back(c);
            } else {
                // The remainder goes below zero when the fixed columns alone are wider than the
                // grid; the lower bound of 1 pixel further down takes care of that.
                w -= c->Width() + line;
            }
        }
        // A line with no auto-fit column has nothing to share out, and s is the divisor below.
        if (s <= 0) continue;
        long a = 0;
        for (TColumnVz* c : fit) {
            const int old = c->Width();
            // Each width is the difference of two rounded running totals, so rounding errors do
            // not add up along the line. For a grid of 302, a line of 1 and widths 50 and 100, s
            // is 152: the totals are 99 and 298, giving 99 and 199. The total a runs over the old
            // widths, so the old width is read before the new one is set.
            const long nw = std::lrint(double(w) * double(a + old) / s) - std::lrint(double(w) * double(a) / s);
            c->SetFittedWidth(std::max(1, int(nw)));
            a += old;
        }
    }
    RelayoutCellsInRowPanel();
}

// ---- the grid ----------------------------------------------------------------------------------

void TCustomDBGridVz::SetRowPanel(TGridRowPanelVz* Value) {
    // A null value is a request only while the form loads, when it turns the mode on; at other
    // times it is ignored. Otherwise the settings are assigned into the grid's own object, which
    // is never replaced here.
    if (!Value && ComponentState().Contains(csLoading)) FRowPanel->SetActive(true);
    else if (Value) FRowPanel->Assign(Value);
}

// Answers false as long as the settings object does not exist, so it can be asked at that time
// too.
bool TCustomDBGridVz::RowPanelMode() const { return FRowPanel && FRowPanel->Active(); }

// ---- the grid's forwards ------------------------------------------------------------------------

int TCustomDBGridVz::InRowPanelLineHeight() { return FRowPanels->InRowPanelLineHeight(); }

TColumnVz* TCustomDBGridVz::GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell) {
    return FRowPanels->GetColumnInRowPanelAtPos(InCellPos, IsTitleTypeCell);
}

TColumnVz* TCustomDBGridVz::GetCellRectInRowPanelAtPos(const TPoint& InCellPos, TRect& ACellRect, bool IncludeLines) {
    return FRowPanels->GetCellRectInRowPanelAtPos(InCellPos, ACellRect, IncludeLines);
}

bool TCustomDBGridVz::SortColumnsByRowPanelPlacement() { return FRowPanels->SortColumnsByRowPanelPlacement(); }

void TCustomDBGridVz::DrawRowPanelTitleAreaCell(const TRect& ARect, TGridDrawState State) {
    FRowPanels->DrawRowPanelTitleAreaCell(ARect, State);
}

void TCustomDBGridVz::DrawRowPanelDataAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    FRowPanels->DrawRowPanelDataAreaCell(ACol, ARow, ARect, State);
}

void TCustomDBGridVz::DrawRowPanelFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    FRowPanels->DrawRowPanelFooterAreaCell(ACol, ARow, ARect, State);
}

void TCustomDBGridVz::SetInRowPanelCol(int Index) { FRowPanels->SetInRowPanelCol(Index); }

void TCustomDBGridVz::ScrollInRowPanelColIntoView(int Index) { FRowPanels->ScrollInRowPanelColIntoView(Index); }

// With all columns inside one grid column, scrolling by whole columns would have no steps to stop
// at, so the mode always scrolls by pixels.
bool TCustomDBGridVz::IsSmoothHorzScroll() { return RowPanelMode() || TCustomDBAxisGridVz::IsSmoothHorzScroll(); }

// On a design surface a grid of default columns only sizes them; customized columns are also moved,
// and in row panel mode their lines are sized too.
TGridOptionsVz TCustomDBGridVz::GetDesignOptionsBoost() {
    if (!ComponentState().Contains(csDesigning)) return DesignOptionsBoost();
    if (Columns()->State() != csCustomized) return TGridOptionsVz{goColSizingVz};
    // Row sizing here is what lets DetectSizingAt find the bottom edges of the title cells on a
    // design surface.
    if (RowPanelMode()) return TGridOptionsVz{goRowSizingVz, goColSizingVz, goColMovingVz};
    return TGridOptionsVz{goColSizingVz, goColMovingVz};
}

void TCustomDBGridVz::StartRowPanelColumnMoving(int ColumnIndex) { FRowPanels->StartRowPanelColumnMoving(ColumnIndex); }

void TCustomDBGridVz::StartRowPanelColumnMovingInRect(const TRect& ARect, int ColumnIndex) {
    FRowPanels->StartRowPanelColumnMovingInRect(ARect, ColumnIndex);
}

void TCustomDBGridVz::TrackRowPanelColumnMoving(int X, int Y) { FRowPanels->TrackRowPanelColumnMoving(X, Y); }

void TCustomDBGridVz::FinishRowPanelColumnMoving(bool Drop) { FRowPanels->FinishRowPanelColumnMoving(Drop); }

// ---- sizing ----------------------------------------------------------------------------------

void TCustomDBGridVz::DetectSizingAt(int X, int Y, TGridStateVz& State, int& Index, int& SizingPos, int& SizingOfs) {
    // In the mode only title cells can be sized, so without a title row there is nothing to find.
    // The base grid is still called there to fill the outputs, and its state is then overruled.
    if (!RowPanelMode() || TitleRowCount() == 0) {
        TCustomDBAxisGridVz::DetectSizingAt(X, Y, State, Index, SizingPos, SizingOfs);
        if (RowPanelMode()) State = gsNormalVz;  // the panel's cells have no grid row or column edges
        return;
    }
    // Without a hit just these two are set: SizingPos and SizingOfs keep what the caller had in
    // them, so State has to be looked at first.
    State = gsNormalVz;
    Index = -1;
    TGridOptionsVz opts = TCustomGridVz::Options();
    if (ComponentState().Contains(csDesigning)) opts += GetDesignOptionsBoost();
    const TRect panel = FRowPanels->RowPanelTitleOrigin();
    int fixedRight = 0;
    for (int i = 0; i < FIndicatorOffset; ++i) fixedRight += ColWidths(i) + GridLineWidth();
    // The edges are looked for in the layout's reading; the press stays in client terms.
    const int client = X;
    X = FRowPanels->RowPanelLayoutX(X);
    // Only a point right of the indicator columns and inside the title panel goes on to the
    // search.
    if (X <= fixedRight || Y < panel.Top || Y >= panel.Bottom) return;
    const bool widths = opts.Contains(goColSizingVz), lines = opts.Contains(goRowSizingVz);
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnVz* col = Columns()->Items(i);
        if (!col->Visible()) continue;
        const TRect r = FRowPanels->RowPanelCellRect(col, panel, false);
        // The zone reaches to both sides of the edge: for a right edge at 120 it takes 117 to 123,
        // so the first pixels of the next cell size this one. The first column that matches wins,
        // and at a cell's corner the width is tested before the height.
        if (widths && Y >= r.Top && Y < r.Bottom && std::abs(X - r.Right) <= PanelSizingZoneVz) {
            State = gsColSizingVz;
            SizingPos = r.Right;
            // In the reading's terms, as the base grid's own offsets: it mirrors the line and the
            // offset onto the screen and moves them with the pointer.
            SizingOfs = UseRightToLeftAlignment() ? r.Right - (ClientWidth() - client) : r.Right - X;
            Index = i;
            return;
        }
        // Index is a column here as well: what is sized is the height of that column's cell, not a
        // grid row.
        if (lines && X >= r.Left && X < r.Right && std::abs(Y - r.Bottom) <= PanelSizingZoneVz) {
            State = gsRowSizingVz;
            SizingPos = r.Bottom;
            SizingOfs = r.Bottom - Y;
            Index = i;
            return;
        }
    }
}

void TCustomDBGridVz::StartSizingLine() {
    if (!RowPanelMode()) {
        TCustomDBAxisGridVz::StartSizingLine();
        return;
    }
    // Only the moving edge is drawn.
    FDrawenSizingPos1 = -1;
    // The position is kept in the second field alone; -1 in the first stands for no line, the same
    // value EndSizing leaves there.
    FDrawenSizingPos2 = FSizingPos;
    Invalidate();
}

void TCustomDBGridVz::PaintSizingLines() {
    if (FMouseOps->TracedColSizing()) return;  // the column itself follows the border
    if (!RowPanelMode()) {
        TCustomDBAxisGridVz::PaintSizingLines();
        return;
    }
    // A dotted line that inverts what lies under it, so it shows over titles and cells alike; it
    // runs on the edge being sized (the base grid keeps its position mirrored for right-to-left).
    int start = 0, stop = 0;
    GetSizingLineExtent(start, stop);
    const bool cols = GridState() == gsColSizingVz;
    // A mirrored coordinate is the width less x, a mirrored pixel one less than that. In a client
    // area 300 wide the edge at 120 is kept as 180, while the pixel that mirrors pixel 120 is 179.
    const int at = cols && UseRightToLeftAlignment() ? FSizingPos - 1 : FSizingPos;
    TCanvas* c = Canvas();
    TPen* pen = c->Pen();
    const TColor color = pen->Color();
    const TPenStyle style = pen->Style();
    const TPenMode mode = pen->Mode();
    const int width = pen->Width();
    // White with pmXor inverts each pixel under the pen. The width of 1 matters for the style, as
    // a wider pen may draw the dots as a solid line.
    pen->SetColor(clWhite);
    pen->SetStyle(psDot);
    pen->SetMode(pmXor);
    pen->SetWidth(1);
    c->Polyline({cols ? TPoint(at, start) : TPoint(start, at), cols ? TPoint(at, stop) : TPoint(stop, at)});
    // The pen belongs to the canvas that the cells are painted with too, so all four properties
    // are put back; a left-over pmXor would spoil the next lines drawn.
    pen->SetColor(color);
    pen->SetStyle(style);
    pen->SetMode(mode);
    pen->SetWidth(width);
}

void TCustomDBGridVz::GetSizingLineExtent(int& Start, int& Stop) {
    // The base grid's extent is taken first and stays as the answer unless one cell is being sized
    // in the mode and the index still names a column.
    TCustomDBAxisGridVz::GetSizingLineExtent(Start, Stop);
    if (!RowPanelMode() || !FRowPanels->SizingAlone() || FSizingIndex < 0 || FSizingIndex >= Columns()->Count())
        return;
    // Sizing a single cell: the line runs along that cell only.
    const TRect r = FRowPanels->RowPanelClientRect(FRowPanels->RowPanelCellRect(Columns()->Items(FSizingIndex), FRowPanels->RowPanelTitleOrigin(), false));
    // A width is sized by a vertical line, which needs the cell's top and bottom; a height by a
    // horizontal one, which needs its left and right. The rectangle is already in client terms, so
    // nothing is mirrored here.
    if (GridState() == gsColSizingVz) {
        Start = r.Top;
        Stop = r.Bottom;
    } else {
        Start = r.Left;
        Stop = r.Right;
    }
}

