// The grouping panel of the data grid: its settings, and the panel at work: its layout in the
// grid's top margin, its painting, and the mouse in it.
#include "grid/dbgrid/grouppanelvz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/groupappearancevz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/titlepressvz.h"

#include "platform/gui/imaging.h"

#include <algorithm>

namespace {

// A press becomes a drag after the pointer travels this far.
constexpr int GroupPanelDragThresholdVz = 3;

}  // namespace

// ---- the panel's settings ----------------------------------------------------------------------

void TDBGridVzGroupingPanelVz::Published(TPublished<TDBGridVzGroupingPanelVz>& P) {
    using C = TDBGridVzGroupingPanelVz;
    GroupColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Default(clDefault));
}

// Copies the colour through SetColor, so a real change repaints; the link to the grouping object
// is not copied. A source of another class, or nil, is left to the base class.
void TDBGridVzGroupingPanelVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBGridVzGroupingPanelVz*>(Source)) {
        SetColor(s->Color());
        return;
    }
    TPersistent::Assign(Source);
}

void TDBGridVzGroupingPanelVz::SetColor(TColor Value) {
    // An equal value returns before the repaint, so assigning the same settings again costs
    // nothing.
    if (FColor == Value) return;
    FColor = Value;
    if (FDataGroups) FDataGroups->InvalidateGrid();
}

// ---- the panel at work -------------------------------------------------------------------------

IDBGridGroupPanelHostVz::~IDBGridGroupPanelHostVz() = default;

TDBGridGroupPanelVz::TDBGridGroupPanelVz(std::unique_ptr<IDBGridGroupPanelHostVz> Host) : FHost(std::move(Host)) {}

TDBGridGroupPanelVz::~TDBGridGroupPanelVz() = default;

// Leaves Font assigned to the canvas it returns, and that may be the very canvas the grid is
// painting on. Code that draws text after a measuring call has to assign its own font again, as
// DrawItem does before the caption.
TCanvas* TDBGridGroupPanelVz::MeasureCanvas(TFont* Font) const {
    TCanvas* c = Grid().Canvas()->HandleAllocated() ? Grid().Canvas() : GetScreenCanvasVz();
    c->Font()->Assign(Font);
    return c;
}

// Never less than 1, so the margins built on it cannot vanish altogether. Most of the layout also
// uses two thirds of it as a gap, rounded down: a unit of 6 gives 4, a unit of 7 gives 4 as well.
int TDBGridGroupPanelVz::Unit() const { return std::max(1, MeasureCanvas(Grid().Font())->TextWidth(u"o"_S)); }

// Accepts any number: -1 for no box and a position left over from before a regrouping both give
// nil, so callers pass their stored indexes without checking them first.
TDBGridVzDataGroupLevelVz* TDBGridGroupPanelVz::ActiveLevel(int Index) const {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups || Index < 0 || Index >= groups->ActiveGroupLevelsCount()) return nullptr;
    return groups->ActiveGroupLevels(Index);
}

// Looked up anew on each call, because a pointer kept through the drag could outlive its column.
// An ID no longer in the collection gives nil.
TColumnVz* TDBGridGroupPanelVz::MovingColumn() const {
    TDBGridColumnsVz* columns = FMovingColumnID >= 0 ? FHost->Columns() : nullptr;
    return columns ? dynamic_cast<TColumnVz*>(columns->FindItemID(FMovingColumnID)) : nullptr;
}

// A drag is either a box or a column: setting the one clears the other here and in DragBox, and
// Drop relies on it to choose between moving a level and adding one.
void TDBGridGroupPanelVz::DragColumn(TColumnVz* Column) {
    FMovingColumnID = Column ? Column->ID() : -1;
    FMovingIndex = -1;
}

bool TDBGridGroupPanelVz::FilterInTitles() const {
    TSTDBGridVzFilter* f = FHost->FilterSettings();
    return f && f->Visible() && f->Location() == stflInTitleFilterVz;
}

bool TDBGridGroupPanelVz::ColumnFilterable(TColumnVz* Column) const {
    return FilterInTitles() && Column && Column->STFilter() && Column->STFilter()->Visible();
}

// ---- layout ------------------------------------------------------------------------------------

int TDBGridGroupPanelVz::CalcFontLinesHeight(TFont* AFont, int Lines, int Extra) {
    return Extra + Lines * GetFontTextHeightVz(Grid().Canvas(), AFont, false);
}

// The order matters: UpdateTopIndent reads the bottom of the last box, so CalcRects has to run
// before it, and the grid's layout is done again afterwards because the rows start below the new
// margin. Nothing happens while the grid loads or is being destroyed.
void TDBGridGroupPanelVz::Update() {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    const auto state = Grid().ComponentState();
    if (!groups || state.Contains(csLoading) || state.Contains(csDestroying)) return;
    Grid().LayoutChanged();
    if (groups->GroupPanelVisible()) CalcRects();
    FHost->UpdateTopIndent();
    Grid().LayoutChanged();
    Grid().Invalidate();
}

// The rectangles are stored relative to the panel's top and in left-to-right order; readers add
// the grouping's Top and mirror X themselves. With a unit of 6, a gap of 4 and a box height of 22,
// the first box starts at (6, 4), and the second starts 4 right of the first one's right edge at a
// top of 4 + 11 = 15.
void TDBGridGroupPanelVz::CalcRects() {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups || !Grid().HandleAllocated()) return;
    const int w = Unit();
    const int s = w * 2 / 3;
    int h = CalcFontLinesHeight(FHost->TitleFont(), 1, 7);
    // A box's inner height does not exceed the title row's; a row height of 0 or less is taken as
    // unknown and ignored.
    if (FHost->TitleRowHeight() > 0) h = std::min(h, FHost->TitleRowHeight());
    TCanvas* c = MeasureCanvas(Grid().Font());
    int left = w, top = s;
    for (int i = 0; i < groups->ActiveGroupLevelsCount(); ++i) {
        TDBGridVzDataGroupLevelVz* level = groups->ActiveGroupLevels(i);
        TColumnVz* column = level->GridColumn();
        if (!column) continue;
        // The last 16 pixels are the strip at the right that DrawItem keeps for the sort marker;
        // changing one needs the other changed too.
        int width = c->TextWidth(column->Title()->Caption()) + column->Title()->ImageAreaWidth() + Grid().Interlinear() + 7 + 16;
        if (ColumnFilterable(column)) {
            // The room of the title's filter button.
            TRect button;
            // The wide cell is just a place to lay the button in: of the answer only the width is
            // used, since the box's own width is not known yet.
            FHost->GetTitleFilterButtonRect(TPoint(), TRect(0, 0, 1000, h), button);
            width += button.Width();
        }
        const TRect box(left, top, left + width, top + h + 2);
        level->SetGroupPanelRect(box);
        left = box.Right + s;
        top += box.Height() / 2;
    }
}

// Adds up the margin from the top down. With a search panel of 30 and a last box whose bottom is
// 37, Top becomes 30 and the margin 30 + 37 + 5 = 72. With the panel hidden only the search
// panel's height remains.
bool TDBGridGroupPanelVz::UpdateTopIndent() {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups) return false;
    // The search panel at the grid's top comes first; the grouping panel lies under it.
    int v = FHost->SearchPanelHeight();
    if (groups->GroupPanelVisible()) {
        // Must be set before v grows by the panel's own height: the boxes, hit tests and painting
        // are all offset by this value.
        groups->SetTop(v);
        const int n = groups->ActiveGroupLevelsCount();
        if (n > 0 && Grid().HandleAllocated()) {
            v += groups->ActiveGroupLevels(n - 1)->GroupPanelRect().Bottom + 5;
        } else {
            // Without levels, or without a window to lay the boxes out in, the panel is given the
            // height of one text line for its prompt.
            const int w = Unit();
            TCanvas* c = MeasureCanvas(Grid().Font());
            v += w * 2 / 3 + c->TextHeight(u"Wg"_S) + Grid().Interlinear() + 8;
        }
    }
    // An unchanged margin is not written again, and the result lets the caller tell whether the
    // rows moved.
    if (v == Grid().OutBoundaryData()->TopIndent()) return false;
    Grid().OutBoundaryData()->SetTopIndent(v);
    return true;
}

bool TDBGridGroupPanelVz::InPanel(int X, int Y) {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups || !groups->GroupPanelVisible()) return false;
    TRect r;
    if (!Grid().OutBoundaryData()->GetOutBoundaryRect(r, cbtTopVz)) return false;
    // The strip of the search panel above Top does not belong to the panel. The right and bottom
    // edges are excluded.
    return X >= r.Left && X < r.Right && Y >= r.Top + groups->Top() && Y < r.Bottom;
}

int TDBGridGroupPanelVz::LevelAt(int X, int Y) {
    if (!InPanel(X, Y)) return -1;
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    // The boxes are laid out in the left-to-right reading and shown mirrored right to left.
    if (Grid().UseRightToLeftAlignment()) X = Grid().ClientWidth() - 1 - X;
    // Boxes overlap in height but not in width, each starting no further left than the previous
    // one's right edge, so at most one can match. The one-pixel frame does not count as part of
    // the box.
    for (int i = 0; i < groups->ActiveGroupLevelsCount(); ++i) {
        TRect r = groups->ActiveGroupLevels(i)->GroupPanelRect();
        r.Top += groups->Top();
        r.Bottom += groups->Top();
        if (X >= r.Left + 1 && X < r.Right - 1 && Y >= r.Top + 1 && Y < r.Bottom - 1) return i;
    }
    return -1;
}

// ButtonRect comes back unmirrored, in the left-to-right layout, so a caller in a right-to-left
// grid has to mirror the pointer before comparing, as MouseDown does.
bool TDBGridGroupPanelVz::FilterButtonRect(int Index, TRect& ButtonRect) {
    TDBGridVzDataGroupLevelVz* level = ActiveLevel(Index);
    if (!level) return false;
    TColumnVz* column = level->GridColumn();
    if (!ColumnFilterable(column)) return false;
    // As in the titles: shown while the column filters, always by the settings, under the mouse
    // and while its list is open.
    TDBGridFilterRowVz* row = FHost->FilterRow();
    // The open list has to belong to this very level; a list opened from a title or from another
    // box does not keep this button showing.
    const bool open = row && row->TitleListVisible() && row->TitleListGroupLevel() == level;
    if (column->STFilter()->ExpressionStr().isEmpty() && FHost->FilterSettings()->FilterButtonDrawTime() != fbdtAlwaysVz &&
        !Grid().ComponentState().Contains(csDesigning) && FHotIndex != Index && !open)
        return false;
    TRect r = level->GroupPanelRect();
    const int top = FHost->DataGrouping()->Top();
    r.Top += top;
    r.Bottom += top;
    // The box is shrunk by its frame, the same inner rectangle DrawItem paints in, so that the
    // button is hit where it is drawn.
    FHost->GetTitleFilterButtonRect(TPoint(), TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), ButtonRect);
    return true;
}

void TDBGridGroupPanelVz::HotTrack(int X, int Y) {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups) return;
    // During a press or drag, or for a negative X, the result is -1, so the lit box goes out as
    // soon as an operation starts.
    const int hot = X >= 0 && FHost->MouseState() == TGroupPanelMouseStateVz::Idle ? LevelAt(X, Y) : -1;
    // Repainting only on a change keeps plain mouse moves inside one box cheap. The hot box also
    // decides whether a filter button shows, so the repaint covers more than the colour.
    if (!SetHotIndex(hot)) return;
    if (Grid().HandleAllocated() && groups->GroupPanelVisible()) Grid().Invalidate();
}

// ---- painting ----------------------------------------------------------------------------------

void TDBGridGroupPanelVz::DrawTopOutBoundary(const TRect& ARect) {
    // A hidden panel leaves the whole margin to the grid. Otherwise the margin is split at Top:
    // the grid paints the part above, the panel fills the rest and draws its bottom line before
    // the boxes go on top.
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups || !groups->GroupPanelVisible()) {
        FHost->DrawPlainTopOutBoundary(ARect);
        return;
    }
    TCanvas* c = Grid().Canvas();
    TFont* font = Grid().Font();
    TGridLineColorsVz* lines = Grid().GridLineColors();
    const int top = ARect.Top + groups->Top();
    if (top > ARect.Top) FHost->DrawPlainTopOutBoundary(TRect(ARect.Left, ARect.Top, ARect.Right, top));
    const TRect area(ARect.Left, top, ARect.Right, ARect.Bottom);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(groups->GroupPanel()->GetColor());
    c->FillRect(area);
    c->Pen()->SetColor(FHost->TitleParams()->GetHorzLineColor());
    c->MoveTo(area.Left, area.Bottom - 1);
    c->LineTo(area.Right, area.Bottom - 1);
    const int n = groups->ActiveGroupLevelsCount();
    // The prompt stands in for the boxes; its text is drawn with a clear brush over the fill, and
    // the solid style is put back for whatever paints next.
    if (n == 0) {
        const int h = area.Height();
        c->Font()->Assign(font);
        c->Font()->SetColor(BlendColorsVz(lines->GetDarkColor(), font->Color(), 128));
        c->Brush()->SetStyle(bsClear);
        c->TextOut(area.Left + h / 6, area.Top + h / 6, GetViZevLanguageConsts()->GroupingPanelText());
        c->Brush()->SetStyle(bsSolid);
        return;
    }
    const int w = Unit();
    const int s = w * 2 / 3;
    for (int i = 0; i < n; ++i) {
        TDBGridVzDataGroupLevelVz* level = groups->ActiveGroupLevels(i);
        TRect r = level->GroupPanelRect();
        r.Top += top;
        r.Bottom += top;
        DrawItem(r, level);
        if (i + 1 < n) {
            // The connector: down from the box's right part, then right under the next box.
            c->Pen()->SetColor(lines->GetDarkColor());
            // With a unit of 6 and a gap of 4, a box ending at (100, 26) gets a line from (94, 26)
            // down to (94, 30) and right to (104, 30), where the next box's left edge stands,
            // since CalcRects sets it one gap further right.
            c->MoveTo(r.Right - w, r.Bottom);
            c->LineTo(r.Right - w, r.Bottom + s);
            c->LineTo(r.Right + s, r.Bottom + s);
        }
    }
}

// ARect is the box as placed on the canvas, with Top already added. The parts go on in a fixed
// order, frame, face, raised edges, filter button, sort marker, image and caption, as later ones
// lie over the earlier.
void TDBGridGroupPanelVz::DrawItem(const TRect& ARect, TDBGridVzDataGroupLevelVz* Level) {
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    TCanvas* c = Grid().Canvas();
    TFont* font = Grid().Font();
    TGridLineColorsVz* lines = Grid().GridLineColors();
    TDBGridTitleParamsVz* titles = FHost->TitleParams();
    TColumnVz* column = Level->GridColumn();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(lines->GetDarkColor());
    c->FrameRect(ARect);
    TRect r(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1);
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    int index = -1;
    // The level's position is searched for because the pressed and hot boxes are kept as
    // positions. A level that is not active stays at -1 and is drawn neither pressed nor hot, and
    // without a filter button.
    for (int i = 0; groups && i < groups->ActiveGroupLevelsCount() && index < 0; ++i)
        if (groups->ActiveGroupLevels(i) == Level) index = i;
    const TGroupPanelMouseStateVz state = FHost->MouseState();
    const bool pressed = state == TGroupPanelMouseStateVz::BoxDown && FPressedLook && FPressedIndex >= 0 &&
                         FPressedIndex == index;
    // The box under the mouse is lit, as a hot title is.
    const bool hot = index >= 0 && index == FHotIndex && state == TGroupPanelMouseStateVz::Idle;
    const TColor face = column ? column->Title()->Color() : titles->Color();
    c->Brush()->SetColor(hot ? BlendColorsVz(face, clHighlight, 64) : face);
    c->FillRect(r);
    if (FHost->Fixed3DTitles() && !Grid().Flat()) {
        // A pressed box swaps the light and the shadow edge, which makes it look sunk; the image
        // and caption below shift by one pixel to match.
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
    if (column && FilterButtonRect(index, button)) {
        if (TDBGridFilterRowVz* row = FHost->FilterRow()) row->DrawTitleFilterButton(c, r, column, false, true);
        c->Font()->Assign(font);
    }
    TDBGridVzStyle* style = FHost->Style();
    const TSortMarkerVz marker = Level->SortOrder() == soAscVz ? smUpVz : smDownVz;
    const TSize sz = style->GetSortMarkerSize(titles->SortMarkerStyle());
    // Centres the marker in the 16-pixel strip at the right, one pixel to the left: with r.Right
    // at 100 and a marker 8 wide, 84 + 4 - 1 = 87.
    const int mx = r.Right - 16 + (16 - sz.cx) / 2 - 1;
    const int my = r.Top + (r.Height() - sz.cy) / 2;
    style->DrawSortMarker(c, titles->SortMarkerStyle(), TRect{mx, my, mx + sz.cx - 1, my + sz.cy - 1}, false, marker,
                          lines->GetDarkColor(), lines->GetBrightColor());
    // A level without a column still has its frame, face and sort marker, but there is no title to
    // take an image or caption from.
    if (!column) return;
    c->Font()->Assign(font);
    String caption = column->Title()->Caption();
    TRect tr(r.Left, r.Top, r.Right - 16, r.Bottom);
    // The title's image as the title shows it: beside the caption at the left, or alone.
    TCustomImageList* images = FHost->TitleImages();
    const int image = images ? column->Title()->ImageIndex() : -1;
    if (image != -1) {
        const int iy = tr.Top + (tr.Height() - images->Height()) / 2 + (pressed ? 1 : 0);
        if (column->Title()->ShowImageAndText()) {
            const int area = column->Title()->ImageAreaWidth() + 1;
            images->Draw(c, tr.Left + 2 + (area - images->Width()) / 2 + (pressed ? 1 : 0), iy, image);
            tr.Left += area + 2;
        } else {
            images->Draw(c, tr.Left + (tr.Width() - images->Width()) / 2 + (pressed ? 1 : 0), iy, image);
            // With an image that stands alone the caption is emptied, so the text drawing below
            // runs but shows nothing.
            caption = String();
        }
    }
    // Centred while it fits, otherwise held at the left so that the beginning stays readable and
    // TextRect clips the end. In a space from 10 to 90, a text of 40 starts at 30; one of 100
    // would start at 0 and is moved to 12.
    const int tx = std::max(tr.Left + 2, (tr.Left + tr.Right - c->TextWidth(caption)) / 2) + (pressed ? 1 : 0);
    const int ty = (tr.Top + tr.Bottom - c->TextHeight(caption)) / 2 + (pressed ? 1 : 0);
    c->Brush()->SetStyle(bsClear);
    c->TextRect(tr, tx, ty, caption);
    c->Brush()->SetStyle(bsSolid);
}

// ---- the mouse ---------------------------------------------------------------------------------

void TDBGridGroupPanelVz::GetInsertPos(int X, int, int& Index, int& MarkerHeight, TPoint& MarkerPos) {
    // Index is a gap between boxes, from 0 before the first to the count after the last, and a
    // pointer past a box's middle counts as behind it. With middles at 40 and 120, X = 60 gives 1
    // and X = 130 gives 2. Y plays no part, so the drop place depends on X alone.
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    const bool rtl = Grid().UseRightToLeftAlignment();
    if (rtl) X = Grid().ClientWidth() - X;
    const int w = Unit();
    const int s = w * 2 / 3;
    const int top = groups ? groups->Top() : 0;
    Index = 0;
    // The starting answer, in the margin left of the first box, also serves a panel without
    // levels.
    MarkerPos = TPoint(w - w / 2, s + top);
    const int n = groups ? groups->ActiveGroupLevelsCount() : 0;
    for (int i = 0; i < n; ++i) {
        const TRect r = groups->ActiveGroupLevels(i)->GroupPanelRect();
        if ((r.Left + r.Right) / 2 >= X) break;
        Index = i + 1;
        if (i + 1 < n) {
            const TRect next = groups->ActiveGroupLevels(i + 1)->GroupPanelRect();
            MarkerPos = TPoint(next.Left - w / 2, next.Top + top);
        } else {
            MarkerPos = TPoint(r.Right + w / 2, r.Top + top);
        }
    }
    TCanvas* c = MeasureCanvas(Grid().Font());
    MarkerHeight = c->TextHeight(u"Wg"_S) + Grid().Interlinear() + 3;
    // The search ran in left-to-right layout, so the marker's place is mirrored back to real
    // client coordinates at the end.
    if (rtl) MarkerPos.X = Grid().ClientWidth() - MarkerPos.X;
}

void TDBGridGroupPanelVz::ShowInsertMarker(int X, int Y) {
    int index = 0, height = 0;
    TPoint pos;
    GetInsertPos(X, Y, index, height, pos);
    // The marker wants screen coordinates. Calling this again on each move is how the marker
    // follows the pointer.
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->StartShow(Grid().ClientToScreen(pos), true, height, &Grid());
}

// A press on a box has three outcomes: its filter button opens or closes the list, a box without a
// title button starts dragging at once, and a box with one is held down until TrackMouseMove or
// TrackMouseUp decides between drag and click.
void TDBGridGroupPanelVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button != mbLeft || Shift.Contains(ssDouble)) return;
    const int idx = LevelAt(X, Y);
    TDBGridVzDataGroupLevelVz* level = ActiveLevel(idx);
    if (!level) return;
    TColumnVz* column = level->GridColumn();
    const bool designing = Grid().ComponentState().Contains(csDesigning);
    const bool rtl = Grid().UseRightToLeftAlignment();
    const int layoutX = rtl ? Grid().ClientWidth() - 1 - X : X;
    TRect filter;
    if (column && !designing && FilterButtonRect(idx, filter) && layoutX >= filter.Left && layoutX < filter.Right &&
        Y >= filter.Top && Y < filter.Bottom) {
        // The box's filter button: the column's filter list drops down under the box, or an
        // open one closes.
        TDBGridFilterRowVz* row = FHost->FilterRow();
        if (row && row->TitleListVisible()) {
            row->CloseOpenTitleFilterList();
        } else {
            // Set before the list opens, because FilterButtonRect compares this level to know
            // which box's button stays visible while the list is shown.
            if (row) row->SetTitleListGroupLevel(level);
            TRect box = level->GroupPanelRect();
            box.Top += FHost->DataGrouping()->Top();
            box.Bottom += FHost->DataGrouping()->Top();
            // The list drops down at the real place of the box: in a client width of 300, a box
            // laid out from 6 to 86 is shown from 214 to 294.
            if (rtl) box = TRect(Grid().ClientWidth() - box.Right, box.Top, Grid().ClientWidth() - box.Left, box.Bottom);
            // The list's handlers may free the grid: the press ends there.
            const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
            FHost->DropDownInTitleFilterList(column, box);
            if (!alive) return;
        }
        Grid().Invalidate();
        return;
    }
    bool button = column && column->Title()->TitleButton();
    if (button) {
        // The check's handler may free the grid or the column (the columns built anew): the press
        // ends there.
        const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
        // The ID is read while the column surely exists; after the handler the pointer may be
        // dangling, and looking the ID up does not touch it.
        const int columnID = column->ID();
        FHost->CheckButton(column->Index(), button);
        if (!alive || !FHost->Columns()->FindItemID(columnID)) return;
    }
    // The drag threshold in TrackMouseMove is measured from this point, so it has to be set before
    // the box is held down.
    FHost->MouseTrack().DownPos = TPoint(X, Y);
    // While designing there are no title clicks to wait for, so even a box with a title button is
    // dragged straight away.
    if (!button || designing) {
        DragBox(idx);
        FHost->StartGroupPanelTitleMoving();
        return;
    }
    FHost->TitlePress().Release();
    FHost->TitlePress().SetPressedDataCol(column->Index());
    Press(idx);
    FHost->SetMouseState(TGroupPanelMouseStateVz::BoxDown);
    Grid().Invalidate();
}

void TDBGridGroupPanelVz::StartTitleMoving() {
    // Cancelling the other modes gives the drag up too: it is taken up again.
    const int moving = FMovingIndex, columnID = FMovingColumnID;
    // The state is set to Moving only after this call, as cancelling would otherwise end the very
    // drag being started.
    FHost->CancelMode();
    FMovingIndex = moving;
    FMovingColumnID = columnID;
    const TPoint at = FHost->MouseTrack().MovePos;
    ShowInsertMarker(at.X, at.Y);
    FHost->SetMouseState(TGroupPanelMouseStateVz::Moving);
}

void TDBGridGroupPanelVz::MouseMove(TShiftState, int X, int Y) {
    if (FHost->MouseState() != TGroupPanelMouseStateVz::Moving) return;
    // TopIndent is the whole margin, so the drag stays the panel's over the search panel's strip
    // as well.
    if (Y < Grid().OutBoundaryData()->TopIndent()) {
        ShowInsertMarker(X, Y);
        return;
    }
    // Below the panel the drag goes on as a column move in the grid.
    TColumnVz* column = MovingColumn();
    // For a box the column comes from its level; MovingColumn gives nil then, since the two kinds
    // of drag exclude each other.
    if (TDBGridVzDataGroupLevelVz* level = ActiveLevel(FMovingIndex)) column = level->GridColumn();
    // Without a drop this hides the marker and sets the state to Idle but keeps FMovingIndex,
    // which ColumnDragEnded needs later to know which level to ungroup.
    Drop(TShiftState(), X, false, Y);
    // A box dragged out ungroups at the drop (ColumnDragEnded) whether or not the grid lets the
    // user move its columns; a title dragged in from the grid could only move with them allowed.
    if (!column) {
        EndDrag();
        return;
    }
    FHost->StartColumnMove(column->Index(), X, Y);
}

void TDBGridGroupPanelVz::Drop(TShiftState, int X, bool ADrop, int Y) {
    int index = 0, height = 0;
    TPoint pos;
    GetInsertPos(X, Y, index, height, pos);
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    FHost->SetMouseState(TGroupPanelMouseStateVz::Idle);
    // Both are read before EndDrag clears them.
    const int moving = FMovingIndex;
    TColumnVz* column = MovingColumn();
    // Without a drop the drag goes on as a column move in the grid, whose end ungroups a dragged
    // box (ColumnDragEnded).
    if (!ADrop) return;
    EndDrag();
    TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
    if (!groups) return;
    TGridDataGroupLevelsVz* levels = groups->GroupLevels();
    // The detail panel's hide handler may free the grid (a window closed by it) or regroup it:
    // the drop ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    if (moving >= 0) {
        // A box moved along the panel: its position counts without itself.
        if (moving >= groups->ActiveGroupLevelsCount()) return;
        // The gap was counted with the box still in place, so gaps behind it are one too high. Box
        // 0 dropped in gap 2 ends at position 1. For box 1, gaps 1 and 2 both come out as 1, its
        // own place, and nothing moves.
        if (index > moving) --index;
        if (index == moving) return;
        const int count = groups->ActiveGroupLevelsCount();
        FHost->HideRowDetailPanel();
        // A different number of levels means the handler regrouped, and the positions worked out
        // above no longer fit.
        if (!alive || FHost->DataGrouping() != groups || groups->ActiveGroupLevelsCount() != count) return;
        TGridDataGroupLevelVz* level = groups->ActiveGroupLevels(moving);
        TGridDataGroupLevelVz* target = groups->ActiveGroupLevels(index);
        // SetIndex counts in the whole level collection, where inactive levels may stand between
        // the active ones, so the target's collection index is used and not its active position.
        level->SetIndex(target->Index());
        return;
    }
    if (!column) return;
    const int columnID = column->ID();
    FHost->HideRowDetailPanel();
    if (!alive || FHost->DataGrouping() != groups || !FHost->Columns()->FindItemID(columnID)) return;
    // The position among the active levels, as a position in the level collection.
    auto collectionIndex = [&](int ActiveIndex) {
        return ActiveIndex < groups->ActiveGroupLevelsCount() ? groups->ActiveGroupLevels(ActiveIndex)->Index()
                                                              : levels->Count();
    };
    // A column that already has a level is not grouped twice: its level is moved to the drop
    // place, by the same counting without itself as for a dragged box.
    for (int i = 0; i < groups->ActiveGroupLevelsCount(); ++i) {
        TGridDataGroupLevelVz* level = groups->ActiveGroupLevels(i);
        if (level->Column() != column) continue;
        if (index > i) --index;
        if (index != i) level->SetIndex(std::min(collectionIndex(index), levels->Count() - 1));
        return;
    }
    if (!FHost->CanGroupByColumn(column->Index()))
        throw Exception(GetViZevLanguageConsts()->GroupingByThisColumnIsNotPossibleVz());
    // Taken before the new level is added, while the active levels and the collection's count are
    // still those the drop was aimed at.
    const int at = collectionIndex(index);
    // The grouping's change handler may free the grid (a window closed by it) or take the column
    // away (the columns built anew): the drop ends there.
    levels->BeginUpdate();
    try {
        TGridDataGroupLevelVz* level = levels->Add();
        // Adding raised the count by one, so a drop behind the last of three levels has at = 3 and
        // Count() - 1 = 3, the last valid index.
        level->SetIndex(std::min(at, levels->Count() - 1));
        level->SetColumn(column);
    } catch (...) {
        // BeginUpdate needs its EndUpdate on the failing path too, or the collection would stay
        // locked; the exception then goes on to the caller.
        levels->EndUpdate();
        throw;
    }
    levels->EndUpdate();
    if (!alive || !FHost->Columns()->FindItemID(columnID)) return;
    TDBGridColumnsVz* columns = FHost->Columns();
    int visible = 0;
    for (int i = 0; i < columns->Count(); ++i)
        if (columns->Items(i)->Visible()) ++visible;
    // The count includes the grouped column itself when it is visible. The last visible column is
    // left showing, so that the grid does not end up without any.
    if (visible > 1) column->SetVisible(false);
}

void TDBGridGroupPanelVz::TitleClick() {
    // Index and look are copied first, because EndPress resets both. The press is over before any
    // handler runs, so a handler that opens a window finds no box still held.
    const int idx = FPressedIndex;
    const bool counts = FPressedLook;
    EndPress();
    FHost->TitlePress().SetPressedDataCol(-1);
    Grid().Invalidate();
    TDBGridVzDataGroupLevelVz* level = ActiveLevel(idx);
    if (!counts || !level) return;
    if (TColumnVz* column = level->GridColumn()) {
        // The click's handler may free the grid or regroup it (the level gone): the click ends there.
        const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
        const int levelID = level->ID();
        FHost->TitleBtnClick(column->Index(), column);
        // The level is found by its ID rather than its position, so a handler that merely reorders
        // the levels does not turn the click onto another one.
        if (!alive || !FHost->DataGrouping() || !FHost->DataGrouping()->GroupLevels()->FindItemID(levelID)) return;
    }
    level->SetSortOrder(level->SortOrder() == soAscVz ? soDescVz : soAscVz);
}

bool TDBGridGroupPanelVz::TrackMouseMove(TShiftState Shift, int X, int Y) {
    if (!FHost->DataGrouping()) return false;
    const TGroupPanelMouseStateVz state = FHost->MouseState();
    if (state == TGroupPanelMouseStateVz::BoxDown) {
        if (FHost->MouseTrack().PastThreshold(X, Y, GroupPanelDragThresholdVz)) {
            // The pressed box is dragged.
            DragPressedBox();
            // This leaves the state at Moving, which the MouseMove right after it requires; that
            // call deals at once with a pointer that has already left the panel downwards.
            FHost->StartGroupPanelTitleMoving();
            MouseMove(Shift, X, Y);
        } else if (SetPressedLook(LevelAt(X, Y) == FPressedIndex)) {
            Grid().Invalidate();
        }
        return true;
    }
    if (state == TGroupPanelMouseStateVz::Moving) {
        MouseMove(Shift, X, Y);
        return true;
    }
    // A column title dragged from the grid over the panel: the move becomes a drop into the panel.
    if (Grid().GridState() == gsColMovingVz && InPanel(X, Y)) {
        // Asked before CancelTitleMove gives up the grid's move, whose origin tells which column
        // is being dragged.
        const int dataCol = FHost->MovingTitleDataCol();
        TDBGridColumnsVz* columns = FHost->Columns();
        if (dataCol < 0 || dataCol >= columns->Count()) return false;
        FHost->CancelTitleMove();
        DragColumn(columns->Items(dataCol));
        FHost->MouseTrack().MovePos = TPoint(X, Y);
        ShowInsertMarker(X, Y);
        FHost->SetMouseState(TGroupPanelMouseStateVz::Moving);
        return true;
    }
    return false;
}

bool TDBGridGroupPanelVz::TrackMouseUp(TMouseButton, TShiftState Shift, int X, int Y) {
    if (!FHost->DataGrouping()) return false;
    // A title can be released over the panel with no move event seen there. Taking it over first
    // turns the state to Moving, which is why the state is read after this line and the release
    // counts as a drop.
    if (Grid().GridState() == gsColMovingVz && InPanel(X, Y)) TrackMouseMove(Shift, X, Y);
    const TGroupPanelMouseStateVz state = FHost->MouseState();
    if (state == TGroupPanelMouseStateVz::Moving) {
        Drop(Shift, X, true, Y);
        return true;
    }
    if (state == TGroupPanelMouseStateVz::BoxDown) {
        // Only a release on the pressed box counts as its click.
        if (LevelAt(X, Y) != FPressedIndex) SetPressedLook(false);
        // Set to Idle before TitleClick, whose handlers may free the grid, so nothing of the panel
        // is touched after that call.
        FHost->SetMouseState(TGroupPanelMouseStateVz::Idle);
        TitleClick();
        return true;
    }
    return false;
}

void TDBGridGroupPanelVz::ColumnDragEnded() {
    // Runs at the end of each column move of the grid. For a plain title move the index is -1,
    // ActiveLevel gives nil and nothing is ungrouped.
    const int moving = FMovingIndex;
    EndDrag();
    TDBGridVzDataGroupLevelVz* level = ActiveLevel(moving);
    if (!level) return;
    TCustomDBAxisGridVz& grid = Grid();
    // The detail panel's hide handler and the grouping's change handler may free the grid (a
    // window closed by them), the hide handler regroup it (the level gone): the drop ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&grid);
    TGridDataGroupLevelsVz* levels = FHost->DataGrouping()->GroupLevels();
    const int levelID = level->ID();
    // Painting is held back so that the column's return and the level's removal show as one
    // change. While the grid lives, each way out below has to unlock exactly once.
    grid.LockPaint();
    try {
        FHost->HideRowDetailPanel();
        if (!alive) return;
        TDBGridVzDataGroupsVz* groups = FHost->DataGrouping();
        // The grouping object, its collection and the level are all checked again; level itself
        // may be used below only because its ID was still found.
        if (!groups || groups->GroupLevels() != levels || !levels->FindItemID(levelID)) {
            grid.UnlockPaint();
            grid.Invalidate();
            return;
        }
        // The column is reached through the level, so it is shown before the level is freed.
        if (TColumnVz* column = level->GridColumn()) column->SetVisible(true);
        level->Free();
    } catch (...) {
        // A handler may have freed the grid before the exception came; unlocking is then skipped,
        // as there is nothing left to unlock.
        if (alive) grid.UnlockPaint();
        throw;
    }
    if (!alive) return;
    grid.UnlockPaint();
    grid.Invalidate();
}

void TDBGridGroupPanelVz::GridDestroying() {
    // The marker is the application's one window: it would stay on the screen without its grid.
    if (FHost->MouseState() == TGroupPanelMouseStateVz::Moving)
        if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    // No repaint is asked for here, unlike in CancelMode, because the grid is going away.
    CancelMouse();
}

void TDBGridGroupPanelVz::CancelMode() {
    if (!FHost->DataGrouping()) return;
    const TGroupPanelMouseStateVz state = FHost->MouseState();
    if (state == TGroupPanelMouseStateVz::Moving)
        if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    // Only a held or dragged box changes what is on the screen, so other cancels cause no repaint.
    // The state is read before CancelMouse clears the panel's own indexes.
    if (state == TGroupPanelMouseStateVz::BoxDown || state == TGroupPanelMouseStateVz::Moving) Grid().Invalidate();
    CancelMouse();
}
