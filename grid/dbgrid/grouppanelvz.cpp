// The grouping panel of the data grid: its layout in the grid's top margin, its painting, and the
// mouse in it. A column title dragged from the grid into the panel groups by that column; a box
// dragged along the panel reorders the levels, dragged out of it into the grid it turns into a
// column move; a box pressed and released on itself reverses its level's sort order.
#include "grid/dbgrid/grouppanelvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupappearancevz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "grid/dbmodel/titlesvz.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A press becomes a drag after the pointer travels this far.
constexpr int GroupPanelDragThresholdVz = 3;

// A canvas to measure the grid's texts on: its own while it paints, else the screen's.
TCanvas* GroupPanelMeasureCanvasVz(TCustomDBGridVz* G, TFont* Font) {
    TCanvas* c = G->Canvas()->HandleAllocated() ? G->Canvas() : GetScreenCanvasVz();
    c->Font()->Assign(Font);
    return c;
}

// The panel's spacing unit: the width of "o" in the grid's font.
int GroupPanelUnitVz(TCustomDBGridVz* G) {
    return std::max(1, GroupPanelMeasureCanvasVz(G, G->Font())->TextWidth(u"o"_S));
}

// Whether the filter row stands in the titles (a box then offers its column's filter button).
bool GroupPanelFilterInTitlesVz(TSTDBGridVzFilter* F) { return F && F->Visible() && F->Location() == stflInTitleFilterVz; }

// Whether a box's column can show a filter button at all (its room is kept in the box).
bool GroupPanelColumnFilterableVz(TSTDBGridVzFilter* F, TColumnVz* Column) {
    return GroupPanelFilterInTitlesVz(F) && Column && Column->STFilter() && Column->STFilter()->Visible();
}

}  // namespace

// ---- the panel's settings ----------------------------------------------------------------------

void TDBGridVzGroupingPanelVz::Published(TPublished<TDBGridVzGroupingPanelVz>& P) {
    using C = TDBGridVzGroupingPanelVz;
    GroupColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Default(clDefault));
}

void TDBGridVzGroupingPanelVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBGridVzGroupingPanelVz*>(Source)) {
        SetColor(s->Color());
        return;
    }
    TPersistent::Assign(Source);
}

void TDBGridVzGroupingPanelVz::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    if (FDataGroups) FDataGroups->InvalidateGrid();
}

TColor TDBGridVzGroupingPanelVz::GetColor() {
    if (FColor != clDefault) return FColor;
    // The style's panel colour: the face of buttons, a shade off the grid's window colour.
    return clBtnFace;
}

// ---- layout ------------------------------------------------------------------------------------

int TCustomDBGridVz::CalcFontLinesHeight(TFont* AFont, int Lines, int Extra) {
    return Extra + Lines * GetFontTextHeightVz(Canvas(), AFont, false);
}

void TCustomDBGridVz::UpdateGroupPanel() {
    if (!FDataGrouping || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    LayoutChanged();
    if (FDataGrouping->GroupPanelVisible()) CalcGroupPanelRects();
    UpdateTopIndent();
    LayoutChanged();
    Invalidate();
}

void TCustomDBGridVz::CalcGroupPanelRects() {
    if (!HandleAllocated()) return;
    const int w = GroupPanelUnitVz(this);
    const int s = w * 2 / 3;
    int h = CalcFontLinesHeight(TitleFont(), 1, 7);
    if (TitleRowHeight() > 0) h = std::min(h, TitleRowHeight());
    TCanvas* c = GroupPanelMeasureCanvasVz(this, Font());
    int left = w, top = s;
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) {
        TDBGridVzDataGroupLevelVz* level = FDataGrouping->ActiveGroupLevels(i);
        auto* column = dynamic_cast<TColumnVz*>(level->Column());
        if (!column) continue;
        int width = c->TextWidth(column->Title()->Caption()) + Interlinear() + 7 + 16;
        if (GroupPanelColumnFilterableVz(FSTFilter, column)) {
            // The room of the title's filter button.
            TRect button;
            GetTitleFilterButtonRect(TPoint(), TRect(0, 0, 1000, h), button);
            width += button.Width();
        }
        const TRect box(left, top, left + width, top + h + 2);
        level->SetGroupPanelRect(box);
        left = box.Right + s;
        top += box.Height() / 2;
    }
}

bool TCustomDBGridVz::UpdateTopIndent() {
    if (!FDataGrouping) return false;
    // The search panel at the grid's top comes first; the grouping panel lies under it.
    int v = SearchPanel() ? SearchPanel()->InGridVertCaptureSize() : 0;
    if (FDataGrouping->GroupPanelVisible()) {
        FDataGrouping->SetTop(v);
        const int n = FDataGrouping->ActiveGroupLevelsCount();
        if (n > 0 && HandleAllocated()) {
            v += FDataGrouping->ActiveGroupLevels(n - 1)->GroupPanelRect().Bottom + 5;
        } else {
            const int w = GroupPanelUnitVz(this);
            TCanvas* c = GroupPanelMeasureCanvasVz(this, Font());
            v += w * 2 / 3 + c->TextHeight(u"Wg"_S) + Interlinear() + 8;
        }
    }
    if (v == OutBoundaryData()->TopIndent()) return false;
    OutBoundaryData()->SetTopIndent(v);
    return true;
}

bool TCustomDBGridVz::InGroupPanel(int X, int Y) {
    if (!FDataGrouping || !FDataGrouping->GroupPanelVisible()) return false;
    TRect r;
    if (!OutBoundaryData()->GetOutBoundaryRect(r, cbtTopVz)) return false;
    return X >= r.Left && X < r.Right && Y >= r.Top + FDataGrouping->Top() && Y < r.Bottom;
}

int TCustomDBGridVz::GroupPanelLevelAt(int X, int Y) {
    if (!InGroupPanel(X, Y)) return -1;
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) {
        TRect r = FDataGrouping->ActiveGroupLevels(i)->GroupPanelRect();
        r.Top += FDataGrouping->Top();
        r.Bottom += FDataGrouping->Top();
        if (X >= r.Left + 1 && X < r.Right - 1 && Y >= r.Top + 1 && Y < r.Bottom - 1) return i;
    }
    return -1;
}

bool TCustomDBGridVz::GroupPanelFilterButtonRect(int Index, TRect& ButtonRect) {
    if (!FDataGrouping || Index < 0 || Index >= FDataGrouping->ActiveGroupLevelsCount()) return false;
    auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(FDataGrouping->ActiveGroupLevels(Index));
    TColumnVz* column = level->GridColumn();
    if (!GroupPanelColumnFilterableVz(FSTFilter, column)) return false;
    // As in the titles: shown while the column filters, always by the settings, under the mouse
    // and while its list is open.
    const bool open = InTitleFilterListboxVisible() && InTitleFilterListboxGroupLevel() == level;
    if (column->STFilter()->ExpressionStr().isEmpty() && FSTFilter->FilterButtonDrawTime() != fbdtAlwaysVz &&
        !ComponentState().Contains(csDesigning) && FGroupingView->HotIndex() != Index && !open)
        return false;
    TRect r = level->GroupPanelRect();
    r.Top += FDataGrouping->Top();
    r.Bottom += FDataGrouping->Top();
    GetTitleFilterButtonRect(TPoint(), TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), ButtonRect);
    return true;
}

void TCustomDBGridVz::GroupPanelHotTrack(int X, int Y) {
    if (!FDataGrouping) return;
    const int hot = X >= 0 && FDBGridVzState == dgsNormal ? GroupPanelLevelAt(X, Y) : -1;
    if (!FGroupingView->SetHotIndex(hot)) return;
    if (HandleAllocated() && FDataGrouping->GroupPanelVisible()) Invalidate();
}

// ---- painting ----------------------------------------------------------------------------------

void TCustomDBGridVz::DrawTopOutBoundary(TRect ARect) {
    if (!FDataGrouping || !FDataGrouping->GroupPanelVisible()) {
        TCustomDBAxisGridVz::DrawTopOutBoundary(ARect);
        return;
    }
    TCanvas* c = Canvas();
    const int top = ARect.Top + FDataGrouping->Top();
    if (top > ARect.Top) TCustomDBAxisGridVz::DrawTopOutBoundary(TRect(ARect.Left, ARect.Top, ARect.Right, top));
    const TRect area(ARect.Left, top, ARect.Right, ARect.Bottom);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FDataGrouping->GroupPanel()->GetColor());
    c->FillRect(area);
    c->Pen()->SetColor(FTitleParams->GetHorzLineColor());
    c->MoveTo(area.Left, area.Bottom - 1);
    c->LineTo(area.Right, area.Bottom - 1);
    const int n = FDataGrouping->ActiveGroupLevelsCount();
    if (n == 0) {
        const int h = area.Height();
        c->Font()->Assign(Font());
        c->Font()->SetColor(BlendColorsVz(GridLineColors()->GetDarkColor(), Font()->Color(), 128));
        c->Brush()->SetStyle(bsClear);
        c->TextOut(area.Left + h / 6, area.Top + h / 6, GetViZevLanguageConsts()->GroupingPanelText());
        c->Brush()->SetStyle(bsSolid);
        return;
    }
    const int w = GroupPanelUnitVz(this);
    const int s = w * 2 / 3;
    for (int i = 0; i < n; ++i) {
        auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(FDataGrouping->ActiveGroupLevels(i));
        TRect r = level->GroupPanelRect();
        r.Top += top;
        r.Bottom += top;
        DrawGroupPanelItem(r, level);
        if (i + 1 < n) {
            // The connector: down from the box's right part, then right under the next box.
            c->Pen()->SetColor(GridLineColors()->GetDarkColor());
            c->MoveTo(r.Right - w, r.Bottom);
            c->LineTo(r.Right - w, r.Bottom + s);
            c->LineTo(r.Right + s, r.Bottom + s);
        }
    }
}

void TCustomDBGridVz::DrawGroupPanelItem(const TRect& ARect, TDBGridVzDataGroupLevelVz* Level) {
    TCanvas* c = Canvas();
    TColumnVz* column = Level->GridColumn();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(GridLineColors()->GetDarkColor());
    c->FrameRect(ARect);
    TRect r(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1);
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    const int pressedAt = FGroupingView->PressedIndex();
    const bool pressed = FDBGridVzState == dgsGroupPanelTitleDown && FGroupingView->PressedLook() && pressedAt >= 0 &&
                         pressedAt < FDataGrouping->ActiveGroupLevelsCount() &&
                         FDataGrouping->ActiveGroupLevels(pressedAt) == Level;
    int index = -1;
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount() && index < 0; ++i)
        if (FDataGrouping->ActiveGroupLevels(i) == Level) index = i;
    // The box under the mouse is lit, as a hot title is.
    const bool hot = index >= 0 && index == FGroupingView->HotIndex() && FDBGridVzState == dgsNormal;
    const TColor face = column ? column->Title()->Color() : FTitleParams->Color();
    c->Brush()->SetColor(hot ? BlendColorsVz(face, clHighlight, 64) : face);
    c->FillRect(r);
    if (FOptionsVz.Contains(dghFixed3D) && !Flat()) {
        c->Pen()->SetColor(pressed ? clBtnShadow : clBtnHighlight);
        c->MoveTo(r.Left, r.Bottom - 1);
        c->LineTo(r.Left, r.Top);
        c->LineTo(r.Right - 1, r.Top);
        c->Pen()->SetColor(pressed ? clBtnHighlight : clBtnShadow);
        c->MoveTo(r.Right - 1, r.Top);
        c->LineTo(r.Right - 1, r.Bottom - 1);
        c->LineTo(r.Left - 1, r.Bottom - 1);
    }
    // The filter button at the right, then the sort marker of the level's order, the caption
    // centred in the rest.
    TRect button;
    if (column && GroupPanelFilterButtonRect(index, button)) {
        DrawTitleFilterButton(c, r, column, false, true);
        c->Font()->Assign(Font());
    }
    const TSortMarkerVz marker = Level->SortOrder() == soAscVz ? smUpVz : smDownVz;
    const TSize sz = Style()->GetSortMarkerSize(FTitleParams->SortMarkerStyle());
    const int mx = r.Right - 16 + (16 - sz.cx) / 2 - 1;
    const int my = r.Top + (r.Height() - sz.cy) / 2;
    Style()->DrawSortMarker(c, FTitleParams->SortMarkerStyle(), TRect{mx, my, mx + sz.cx - 1, my + sz.cy - 1}, false,
                            marker, GridLineColors()->GetDarkColor(), GridLineColors()->GetBrightColor());
    if (!column) return;
    c->Font()->Assign(Font());
    const String caption = column->Title()->Caption();
    const TRect tr(r.Left, r.Top, r.Right - 16, r.Bottom);
    const int tx = std::max(tr.Left + 2, (tr.Left + tr.Right - c->TextWidth(caption)) / 2) + (pressed ? 1 : 0);
    const int ty = (tr.Top + tr.Bottom - c->TextHeight(caption)) / 2 + (pressed ? 1 : 0);
    c->Brush()->SetStyle(bsClear);
    c->TextRect(tr, tx, ty, caption);
    c->Brush()->SetStyle(bsSolid);
}

// ---- the mouse ---------------------------------------------------------------------------------

void TCustomDBGridVz::GetGroupPanelInsertPos(int X, int, int& Index, int& MarkerHeight, TPoint& MarkerPos) {
    if (UseRightToLeftAlignment()) X = ClientWidth() - X;
    const int w = GroupPanelUnitVz(this);
    const int s = w * 2 / 3;
    const int top = FDataGrouping->Top();
    Index = 0;
    MarkerPos = TPoint(w - w / 2, s + top);
    const int n = FDataGrouping->ActiveGroupLevelsCount();
    for (int i = 0; i < n; ++i) {
        const TRect r = FDataGrouping->ActiveGroupLevels(i)->GroupPanelRect();
        if ((r.Left + r.Right) / 2 >= X) break;
        Index = i + 1;
        if (i + 1 < n) {
            const TRect next = FDataGrouping->ActiveGroupLevels(i + 1)->GroupPanelRect();
            MarkerPos = TPoint(next.Left - w / 2, next.Top + top);
        } else {
            MarkerPos = TPoint(r.Right + w / 2, r.Top + top);
        }
    }
    TCanvas* c = GroupPanelMeasureCanvasVz(this, Font());
    MarkerHeight = c->TextHeight(u"Wg"_S) + Interlinear() + 3;
    if (UseRightToLeftAlignment()) MarkerPos.X = ClientWidth() - MarkerPos.X;
}

void TCustomDBGridVz::GroupPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button != mbLeft || Shift.Contains(ssDouble)) return;
    const int idx = GroupPanelLevelAt(X, Y);
    if (idx < 0) return;
    auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(FDataGrouping->ActiveGroupLevels(idx));
    TColumnVz* column = level->GridColumn();
    TRect filter;
    if (column && !ComponentState().Contains(csDesigning) && GroupPanelFilterButtonRect(idx, filter) &&
        X >= filter.Left && X < filter.Right && Y >= filter.Top && Y < filter.Bottom) {
        // The box's filter button: the column's filter list drops down under the box, or an
        // open one closes.
        if (InTitleFilterListboxVisible()) {
            CloseOpenTitleFilterList();
        } else {
            FFilterRow->SetTitleListGroupLevel(level);
            TRect box = level->GroupPanelRect();
            box.Top += FDataGrouping->Top();
            box.Bottom += FDataGrouping->Top();
            DropDownInTitleFilterList(column, box);
        }
        Invalidate();
        return;
    }
    bool button = column && column->Title()->TitleButton();
    if (button) CheckButton(column->Index(), button);
    FMouseTrack->DownPos = TPoint(X, Y);
    if (!button || ComponentState().Contains(csDesigning)) {
        FGroupingView->DragBox(idx);
        StartGroupPanelTitleMoving();
        return;
    }
    FTitlePress->Release();
    FTitlePress->SetPressedDataCol(column->Index());
    FGroupingView->Press(idx);
    FDBGridVzState = dgsGroupPanelTitleDown;
    Invalidate();
}

void TCustomDBGridVz::StartGroupPanelTitleMoving() {
    // Cancelling the other modes gives the drag up too: it is taken up again.
    const int moving = FGroupingView->MovingIndex();
    TColumnVz* column = FGroupingView->MovingColumn();
    CancelMode();
    if (column) FGroupingView->DragColumn(column);
    else FGroupingView->DragBox(moving);
    int index = 0, height = 0;
    TPoint pos;
    GetGroupPanelInsertPos(FMouseTrack->MovePos.X, FMouseTrack->MovePos.Y, index, height, pos);
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->StartShow(ClientToScreen(pos), true, height, this);
    FDBGridVzState = dgsGroupPanelTitleMoving;
}

void TCustomDBGridVz::GroupPanelMouseMove(TShiftState, int X, int Y) {
    if (FDBGridVzState != dgsGroupPanelTitleMoving) return;
    if (Y < OutBoundaryData()->TopIndent()) {
        int index = 0, height = 0;
        TPoint pos;
        GetGroupPanelInsertPos(X, Y, index, height, pos);
        if (TGridMoveLineVz* line = GetGridMoveLine()) line->StartShow(ClientToScreen(pos), true, height, this);
        return;
    }
    // Below the panel the drag goes on as a column move in the grid.
    TColumnVz* column = FGroupingView->MovingColumn();
    const int moving = FGroupingView->MovingIndex();
    if (moving >= 0 && moving < FDataGrouping->ActiveGroupLevelsCount())
        column = dynamic_cast<TColumnVz*>(FDataGrouping->ActiveGroupLevels(moving)->Column());
    GroupPanelDrop(TShiftState(), X, false, Y);
    // A box dragged out ungroups at the drop (EndColumnDrag) whether or not the grid lets the
    // user move its columns; a title dragged in from the grid could only move with them allowed.
    if (!column) {
        FGroupingView->EndDrag();
        return;
    }
    if (RowPanelMode()) {
        // Row panels move a column by dragging its cell.
        FMouseTrack->DownPos = TPoint(X, Y);
        FTitlePress->SetPressedDataCol(column->Index());
        StartRowPanelColumnMoving(column->Index());
        return;
    }
    StartColMoving(DataColToGridCol(column->Index()), X, Y);
}

void TCustomDBGridVz::GroupPanelDrop(TShiftState, int X, bool Drop, int Y) {
    int index = 0, height = 0;
    TPoint pos;
    GetGroupPanelInsertPos(X, Y, index, height, pos);
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    FDBGridVzState = dgsNormal;
    const int moving = FGroupingView->MovingIndex();
    TColumnVz* column = FGroupingView->MovingColumn();
    // Without a drop the drag goes on as a column move in the grid, whose end ungroups a dragged
    // box (EndColumnDrag).
    if (!Drop) return;
    FGroupingView->EndDrag();
    TGridDataGroupLevelsVz* levels = FDataGrouping->GroupLevels();
    if (moving >= 0) {
        // A box moved along the panel: its position counts without itself.
        if (moving >= FDataGrouping->ActiveGroupLevelsCount()) return;
        if (index > moving) --index;
        if (index == moving) return;
        if (FRowDetailPanel && FRowDetailPanel->Visible()) FRowDetailPanel->SetVisible(false);
        TGridDataGroupLevelVz* level = FDataGrouping->ActiveGroupLevels(moving);
        TGridDataGroupLevelVz* target = FDataGrouping->ActiveGroupLevels(index);
        level->SetIndex(target->Index());
        return;
    }
    if (!column) return;
    if (FRowDetailPanel && FRowDetailPanel->Visible()) FRowDetailPanel->SetVisible(false);
    // The position among the active levels, as a position in the level collection.
    auto collectionIndex = [&](int ActiveIndex) {
        return ActiveIndex < FDataGrouping->ActiveGroupLevelsCount() ? FDataGrouping->ActiveGroupLevels(ActiveIndex)->Index()
                                                                     : levels->Count();
    };
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) {
        TGridDataGroupLevelVz* level = FDataGrouping->ActiveGroupLevels(i);
        if (level->Column() != column) continue;
        if (index > i) --index;
        if (index != i) level->SetIndex(std::min(collectionIndex(index), levels->Count() - 1));
        return;
    }
    const int dataCol = column->Index();
    if (!DBGridVzCenter()->ColumnValueTypeIsComparable(FilterHost(), FilterHost()->STFilterColumn(dataCol)))
        throw Exception(GetViZevLanguageConsts()->GroupingByThisColumnIsNotPossibleVz());
    const int at = collectionIndex(index);
    levels->BeginUpdate();
    try {
        TGridDataGroupLevelVz* level = levels->Add();
        level->SetIndex(std::min(at, levels->Count() - 1));
        level->SetColumn(column);
    } catch (...) {
        levels->EndUpdate();
        throw;
    }
    levels->EndUpdate();
    int visible = 0;
    for (int i = 0; i < Columns()->Count(); ++i)
        if (Columns()->Items(i)->Visible()) ++visible;
    if (visible > 1) column->SetVisible(false);
}

void TCustomDBGridVz::GroupPanelTitleClick() {
    const int idx = FGroupingView->PressedIndex();
    const bool counts = FGroupingView->PressedLook();
    FGroupingView->EndPress();
    FTitlePress->SetPressedDataCol(-1);
    Invalidate();
    if (!counts || idx < 0 || idx >= FDataGrouping->ActiveGroupLevelsCount()) return;
    TGridDataGroupLevelVz* level = FDataGrouping->ActiveGroupLevels(idx);
    auto* column = dynamic_cast<TColumnVz*>(level->Column());
    if (column) TitleBtnClick(column->Index(), column);
    level->SetSortOrder(level->SortOrder() == soAscVz ? soDescVz : soAscVz);
}

bool TCustomDBGridVz::GroupPanelTrackMouseMove(TShiftState Shift, int X, int Y) {
    if (!FDataGrouping) return false;
    if (FDBGridVzState == dgsGroupPanelTitleDown) {
        const int idx = FGroupingView->PressedIndex();
        if (FMouseTrack->PastThreshold(X, Y, GroupPanelDragThresholdVz)) {
            // The pressed box is dragged.
            FGroupingView->DragPressedBox();
            StartGroupPanelTitleMoving();
            GroupPanelMouseMove(Shift, X, Y);
        } else {
            const bool look = GroupPanelLevelAt(X, Y) == idx;
            if (FGroupingView->SetPressedLook(look)) Invalidate();
        }
        return true;
    }
    if (FDBGridVzState == dgsGroupPanelTitleMoving) {
        GroupPanelMouseMove(Shift, X, Y);
        return true;
    }
    // A column title dragged from the grid over the panel: the move becomes a drop into the panel.
    if (GridState() == gsColMovingVz && InGroupPanel(X, Y)) {
        const int dataCol = GridColToDataCol(FMoveFromIndex);
        if (dataCol < 0 || dataCol >= Columns()->Count()) return false;
        FTitleDrag->Cancel();
        TCustomDBAxisGridVz::CancelMode();
        FGroupingView->DragColumn(Columns()->Items(dataCol));
        FMouseTrack->MovePos = TPoint(X, Y);
        int index = 0, height = 0;
        TPoint pos;
        GetGroupPanelInsertPos(X, Y, index, height, pos);
        if (TGridMoveLineVz* line = GetGridMoveLine()) line->StartShow(ClientToScreen(pos), true, height, this);
        FDBGridVzState = dgsGroupPanelTitleMoving;
        return true;
    }
    return false;
}

bool TCustomDBGridVz::GroupPanelTrackMouseUp(TMouseButton, TShiftState Shift, int X, int Y) {
    if (!FDataGrouping) return false;
    if (GridState() == gsColMovingVz && InGroupPanel(X, Y)) GroupPanelTrackMouseMove(Shift, X, Y);
    if (FDBGridVzState == dgsGroupPanelTitleMoving) {
        GroupPanelDrop(Shift, X, true, Y);
        return true;
    }
    if (FDBGridVzState == dgsGroupPanelTitleDown) {
        // Only a release on the pressed box counts as its click.
        if (GroupPanelLevelAt(X, Y) != FGroupingView->PressedIndex()) FGroupingView->SetPressedLook(false);
        FDBGridVzState = dgsNormal;
        GroupPanelTitleClick();
        return true;
    }
    return false;
}

bool TCustomDBGridVz::EndColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) {
    const bool result = TCustomDBAxisGridVz::EndColumnDrag(Origin, Destination, MousePt);
    if (!FDataGrouping) return result;
    const int moving = FGroupingView->MovingIndex();
    FGroupingView->EndDrag();
    if (moving < 0 || moving >= FDataGrouping->ActiveGroupLevelsCount()) return result;
    TGridDataGroupLevelVz* level = FDataGrouping->ActiveGroupLevels(moving);
    LockPaint();
    try {
        if (FRowDetailPanel && FRowDetailPanel->Visible()) FRowDetailPanel->SetVisible(false);
        if (auto* column = dynamic_cast<TColumnVz*>(level->Column())) column->SetVisible(true);
        level->Free();
    } catch (...) {
        UnlockPaint();
        throw;
    }
    UnlockPaint();
    Invalidate();
    return result;
}

void TCustomDBGridVz::GroupPanelCancelMode() {
    if (!FDataGrouping) return;
    if (FDBGridVzState == dgsGroupPanelTitleMoving)
        if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    if (FDBGridVzState == dgsGroupPanelTitleDown || FDBGridVzState == dgsGroupPanelTitleMoving) Invalidate();
    FGroupingView->CancelMouse();
}
