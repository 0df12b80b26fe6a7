// Painting of the grouping rows of the data grid: group rows (the level's indent, the expand sign
// and the caption that runs across the row's columns), group footer rows (one value per column
// under the group's records) and the indent at the left of the records' first column.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/base/buttonpaintvz.h"
#include "platform/gui/imaging.h"

#include <algorithm>

namespace {

constexpr int GroupIndentStepPaintVz = 18;

// The number of groups above a node (0 for a group of the outermost level).
int GroupNodeDepthVz(TGroupDataTreeNodeVz* Node) {
    int d = 0;
    for (TGroupDataTreeNodeVz* p = Node->Parent(); p && p->Parent(); p = p->Parent()) ++d;
    return d;
}

// A node's depth in the tree: 1 for a group of the outermost level, 2 for its records, footer and
// subgroups, and so on; 0 for no node (after the last row).
int GroupTreeDepthVz(TGroupDataTreeNodeVz* Node) {
    int d = 0;
    for (TGroupDataTreeNodeVz* p = Node; p && p->Parent(); p = p->Parent()) ++d;
    return d;
}

TColor GroupLevelColorVz(TGroupDataTreeNodeVz* Group, TColor Default) {
    TGridDataGroupLevelVz* l = Group ? Group->DataGroupLevel() : nullptr;
    return l ? l->Color() : Default;
}

// The lines of an indent's boxes: one at each box's right edge, and a bottom line under the box of
// every group that ends with this row (the next row's node lies no deeper than the group).
struct TGroupBoxLinesVz {
    bool Vert = false;
    bool Bottoms = false;
    TColor VertColor = clNone;
    TColor HorzColor = clNone;
    int NextDepth = 0;
    // With the group row's sign not flowing into the records: a group whose footer comes next is
    // closed too.
    int NextFooterDepth = -1;
};

void GroupLineVz(TCanvas* C, int Left, int Top, int Right, int Bottom, TColor Color) {
    if (Left >= Right || Top >= Bottom || Color == clNone) return;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color);
    C->FillRect(TRect{Left, Top, Right, Bottom});
}

// The part of a group row's bottom line that is wider than the grid line lies over the foot of
// the cell (the grid line draws the last pixel).
void WideGroupRowLineVz(TCanvas* C, const TRect& Cell, TColor Color, int Width) {
    GroupLineVz(C, Cell.Left, std::max(Cell.Top, Cell.Bottom - (Width - 1)), Cell.Right, Cell.Bottom, Color);
}

// Fills the boxes of the groups enclosing a row, the innermost ending at Right, each further one
// a step to the left, within Left..ClipRight; Skip boxes are left out from the innermost. Each box
// leaves its rightmost pixel for its line.
void FillEnclosingGroupBoxesVz(TCanvas* C, TGroupDataTreeNodeVz* Innermost, int Right, int Left, int ClipRight,
                               int Top, int Bottom, int Skip, TColor Default, const TGroupBoxLinesVz* Lines = nullptr) {
    int right = Right;
    for (TGroupDataTreeNodeVz* g = Innermost; g && g->Parent(); g = g->Parent()) {
        if (Skip > 0) {
            --Skip;
            continue;
        }
        const int left = std::max(Left, right - GroupIndentStepPaintVz);
        if (left >= right) break;
        const int r = std::min(right, ClipRight);
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(GroupLevelColorVz(g, Default));
        C->FillRect(TRect{left, Top, std::min(right - 1, r), Bottom});
        if (Lines) {
            if (Lines->Vert && right - 1 < ClipRight) GroupLineVz(C, right - 1, Top, right, Bottom, Lines->VertColor);
            const int depth = GroupTreeDepthVz(g);
            if (Lines->Bottoms && (Lines->NextDepth <= depth || Lines->NextFooterDepth == depth + 1))
                GroupLineVz(C, left, Bottom - 1, r, Bottom, Lines->HorzColor);
        }
        right = left;
    }
}

}  // namespace

// ---- the lines of the group rows -------------------------------------------------------------------

bool TDBGridGroupingViewVz::GroupRowBottomLine(TCustomDBGridVz& G, TColor& Color, int& Width) const {
    TGridGroupLinePenVz* pen = G.DataGrouping()->GroupRowDefValues()->BottomLine();
    TDBGridLineParamsVz* lp = G.GridLineParams();
    Color = pen->Color() == clDefault ? lp->GetBrightColor() : pen->Color();
    Width = std::max(1, pen->Width());
    return Color != clNone && (lp->DataHorzLines() || G.Options().Contains(dgRowLines) || pen->Color() != clDefault);
}

bool TDBGridGroupingViewVz::IsGroupIndentCell(TCustomDBGridVz& G, int ACol, int ARow) const {
    if (TDBGridInnerVz::RowPanelMode(G) || !G.GroupingWorks() || !G.DataLink() || !G.DataLink()->Active()) return false;
    TColumnVz* first = TDBGridInnerVz::FirstVisibleColumn(G);
    if (!first || ACol != G.DataColToGridCol(first->Index())) return false;
    const int dataRow = ARow - G.TopDataOffset();
    return ARow < G.RowCount() && G.GroupDataNodeOfRow(dataRow) != nullptr;
}

// A group row runs across the columns; a group footer row follows the footer's lines and, where
// those leave a side out, the grid's and the data's; a record closes its bottom where a group row or
// a group footer row follows it and at the end of the rows.
void TDBGridGroupingViewVz::GroupingCellBorder(TCustomDBGridVz& G, int ACol, int DataRow,
                                               TGridCellBorderTypeVz BorderType, int LastCol, bool& Drawn,
                                               TColor& Color) const {
    TGroupDataTreeNodeVz* node = G.GroupDataNodeOfRow(DataRow);
    if (!node) return;
    TDBGridLineParamsVz* lp = G.GridLineParams();
    TDBGridFooterParamsVz* fp = G.FooterParams();
    const TDBGridOptions options = G.Options();
    const bool vert = BorderType == cbtLeftVz || BorderType == cbtRightVz;
    switch (node->NodeType()) {
    case dntDataGroupVz:
        if (BorderType == cbtRightVz)
            Drawn = (ACol == LastCol && (lp->DataVertLines() || lp->GridBoundaries())) ||
                    (ACol == G.ColCount() - 1 && lp->DataVertLines());
        if (BorderType == cbtBottomVz) {
            int width = 1;
            Drawn = GroupRowBottomLine(G, Color, width);
        }
        break;
    case dntDataGroupFooterVz:
        if (vert) {
            Drawn = fp->VertLines();
            Color = Drawn ? fp->GetVertLineColor() : G.IndicatorParams()->GetVertLineColor();
            if (!Drawn) Drawn = options.Contains(dgColLines) || lp->DataVertLines();
        } else {
            Drawn = fp->HorzLines() || options.Contains(dgRowLines) || lp->DataHorzLines();
            Color = fp->GetHorzLineColor();
        }
        break;
    case dntDataSetRecordVz: {
        if (BorderType != cbtBottomVz) break;
        TGroupDataTreeNodeVz* next = G.GroupDataNodeOfRow(DataRow + 1);
        if (next && next->NodeType() == dntDataGroupVz) {
            Drawn = true;
            Color = lp->GetDataHorzColor();
        } else if (next && next->NodeType() == dntDataGroupFooterVz) {
            Drawn = options.Contains(dgRowLines) || lp->DataHorzLines() || fp->HorzLines();
            Color = fp->GetHorzLineColor();
        } else if (!next && !lp->GridBoundaries()) {
            Drawn = true;
            Color = lp->GetDataHorzColor();
        }
        break;
    }
    }
}

void TCustomDBGridVz::DrawGroupRowCell(int ACol, int ARow, const TRect& ARect, TGroupDataTreeNodeVz* Node,
                                       TGridDrawState State) {
    TCanvas* c = Canvas();
    // The row's text and parameters come from the application's handlers, which may free the grid:
    // the row's painting ends there.
    const TDBGridCellPaintVz::TAliveVz alive(*FCellPaint);
    TGridDataGroupLevelVz* level = Node->DataGroupLevel();
    const TColor color = level ? level->Color() : Color();
    const int depth = GroupNodeDepthVz(Node);
    // A level showing its footer in the group row: from the first column after the first visible
    // one that has an aggregate, every cell shows its footer value; the caption stops before it.
    TColumnVz* first = FirstVisibleColumn();
    int captionRight = ARect.Right;
    if (level && first && level->FooterInGroupRow() && level->UsedFooters()->Count() > 0 && Node->FooterItemCount() > 0) {
        TGroupDataTreeNodeVz* footerNode = Node->FooterItems(0);
        TGridDataGroupFooterVz* footer = footerNode->DataGroupFooter();
        int firstValue = -1;
        for (int i = first->Index() + 1; footer && i < Columns()->Count() && i < footer->ColumnItems()->Count(); ++i)
            if (Columns()->Items(i)->Visible() && footer->ColumnItems()->Items(i)->ValueType() != gfvNonVz) {
                firstValue = i;
                break;
            }
        const int dataCol = GridColToDataCol(ACol);
        if (firstValue >= 0 && dataCol >= firstValue) {
            DrawGroupFooterRowCell(dataCol, ARect, footerNode, State, ARow - TopDataOffset());
            if (!alive) return;
            // The values stand in the group row: its wide bottom line runs on under them.
            TColor lineColor = clNone;
            int lineWidth = 1;
            if (FGroupingView->GroupRowBottomLine(*this, lineColor, lineWidth) && lineWidth > 1)
                WideGroupRowLineVz(c, ARect, lineColor, lineWidth);
            return;
        }
        // A value column off the screen (scrolled past, or beyond the right edge) has no cell there:
        // the caption runs on to this cell's end.
        if (firstValue >= 0)
            if (const TRect v = CellRect(DataColToGridCol(firstValue), ARow); v.Right > v.Left)
                captionRight = std::min(ARect.Right, v.Left);
    }
    // A right-pinned column stands apart from the run of the row's cells: it shows the row's
    // background and highlight, without the sign, the boxes or the caption.
    const bool contra = !RowPanelMode() && ACol >= ColCount();
    // The row starts at the first visible column's left edge (or the first one on screen when it
    // is scrolled away): the caption is placed against it so it reads on across the cells.
    int rowLeft = ARect.Left;
    if (first) {
        const TRect r = CellRect(DataColToGridCol(first->Index()), ARow);
        rowLeft = r.Right > r.Left ? r.Left : CellRect(LeftCol(), ARow).Left;
    }
    const int signLeft = rowLeft + GroupIndentStepPaintVz * depth;
    c->Brush()->SetColor(color);
    c->FillRect(ARect);
    // The first visible column's cell draws the row's bottom line itself (the border rules leave it
    // out there): under the boxes of the enclosing groups only where their groups end.
    const bool indentCell = first && ACol == DataColToGridCol(first->Index()) && FGroupingView->IsGroupIndentCell(*this, ACol, ARow);
    const bool shift = FDataGrouping->ShiftFolldataGroupRow();
    bool rowLine = false;
    TColor rowLineColor = clNone;
    TGroupBoxLinesVz lines;
    if (indentCell) {
        bool ext = false;
        rowLine = FCellPaint->CellBorderRules(ACol, ARow, cbtBottomVz, ext, rowLineColor);
        TGroupDataTreeNodeVz* next = GroupDataNodeOfRow(ARow - TopDataOffset() + 1);
        TDBGridLineParamsVz* lp = GridLineParams();
        lines.Vert = lines.Bottoms =
            FOptions.Contains(dgRowLines) || FDataGrouping->GroupRowDefValues()->BottomLine()->Color() != clDefault;
        lines.VertColor = lp->GetDataVertColor();
        lines.HorzColor = lp->GetDataHorzColor();
        lines.NextDepth = GroupTreeDepthVz(next);
        if (!shift && next && next->NodeType() == dntDataGroupFooterVz) lines.NextFooterDepth = GroupTreeDepthVz(next);
    }
    // The boxes of the enclosing groups.
    if (!contra && depth > 0 && ARect.Left < signLeft)
        FillEnclosingGroupBoxesVz(c, Node->Parent(), signLeft, rowLeft, ARect.Right, ARect.Top, ARect.Bottom, 0, Color(),
                                  indentCell ? &lines : nullptr);
    // The caption's colours and text, which the application may change and give an image. The
    // sign's cell asks too: where the caption stands decides where the sign goes.
    TFont* captionFont = level ? level->Font() : Font();
    const String text = level ? level->GetGroupRowText(Node) : Node->DisplayValue();
    if (!alive) return;
    const int signRight = signLeft + GroupIndentStepPaintVz;
    const bool signShown = !contra && signRight > ARect.Left && signLeft < ARect.Right;
    TRect area = ARect;
    area.Left = std::max(ARect.Left, signRight);
    area.Right = std::max(area.Left, captionRight);
    c->Font()->Assign(captionFont);
    TColor back = color;
    const bool highlighted = HighlightGroupDataCellColor(ARow, c->Font(), back, State);
    String caption = text;
    TGroupRowParamsVz params;
    if (OnDataGroupGetRowParams && (area.Left < area.Right || signShown)) {
        params.Color = back;
        params.Font = c->Font();
        params.GroupRowText = text;
        params.State = State;
        OnDataGroupGetRowParams(this, Node, &params);
        if (!alive) return;
        back = params.Color;
        caption = params.GroupRowText;
    }
    const bool image = !contra && params.Images && params.ImageIndex >= 0;
    // Caption margins: left 2, top 2 (1 on a flat grid); a level with its own row height and no
    // image puts the caption on the row's last line with the top margin doubled, and the sign
    // beside it; beside an image the caption stays at the top.
    const int topMargin = Flat() ? 1 : 2;
    int captionTop = ARect.Top + topMargin;
    if (level && (level->RowHeight() > 0 || level->RowLines() > 0) && !image)
        captionTop = std::max(ARect.Top + topMargin, ARect.Bottom - 1 - c->TextHeight(u"Wg"_S) - 2 * topMargin);
    // The expand sign: the tree view's button, a minus when open and a plus when shut, in the
    // tree's glyph style (the theme's own under themes).
    const int signTop = captionTop == ARect.Top + topMargin ? ARect.Top : captionTop - topMargin;
    const TRect sign{signLeft, signTop, signRight, std::min(ARect.Bottom - 1, signTop + ARect.Height() - 1)};
    if (signShown) {
        HDC dc = c->Handle();
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(ARect);
        DrawTreeElementMirrored(c, sign, Node->Expanded() ? 4 : 9, TreeViewParams()->GetActualGlyphStyle());
        dc->RestoreDC(saved);
        c->Refresh();
    }
    // The caption, clipped to this cell.
    int textLeft = signRight + 2;
    if (area.Left < area.Right) {
        c->Brush()->SetColor(back);
        if (highlighted || back != color) c->FillRect(area);
        if (image) {
            // A box of the image's width and four pixels at the caption's left, the image
            // centred in it; the caption follows.
            const int boxLeft = signRight;
            const TRect box{boxLeft, ARect.Top, boxLeft + params.Images->Width() + 4, ARect.Bottom};
            const TRect clip{std::max(box.Left, area.Left), box.Top, std::min(box.Right, area.Right), box.Bottom};
            if (clip.Left < clip.Right) {
                c->FillRect(clip);
                DrawClippedImageVz(params.Images, nullptr, c, box, params.ImageIndex, 0, 0, taCenter, clip, 1.0, true);
            }
            textLeft = box.Right + 2;
            area.Left = std::max(area.Left, box.Right);
        }
        if (!contra && area.Left < area.Right) c->TextRect(area, textLeft, captionTop, caption);
    }
    // The focused current row is framed across its columns.
    if (Row() == ARow && Focused() && UpdateLock() == 0 && !ComponentState().Contains(csDesigning) &&
        SelectionDrawParams()->DrawFocusFrame()) {
        TColumnVz* lastCol = nullptr;
        for (int i = Columns()->Count() - 1; i >= 0 && !lastCol; --i)
            if (Columns()->Items(i)->Visible()) lastCol = Columns()->Items(i);
        const int rowRight = lastCol ? CellRect(DataColToGridCol(lastCol->Index()), ARow).Right : ARect.Right;
        DrawClippedFocusRect(c, TRect{rowLeft, ARect.Top, std::max(rowLeft, rowRight - 1), ARect.Bottom - 1}, &ARect);
    }
    // A bottom line wider than the grid line: the rest of it lies over the foot of the cell.
    TColor lineColor = clNone;
    int lineWidth = 1;
    const bool wide = FGroupingView->GroupRowBottomLine(*this, lineColor, lineWidth) && lineWidth > 1;
    if (indentCell && rowLine) {
        // Under the sign the row's line, unless the open group's box flows on into its records.
        const int from = Node->Expanded() && shift ? signRight : signLeft;
        GroupLineVz(c, std::max(ARect.Left, from), ARect.Bottom - (wide ? lineWidth : 1), ARect.Right, ARect.Bottom,
                    rowLineColor);
    } else if (wide && !indentCell) {
        WideGroupRowLineVz(c, ARect, lineColor, lineWidth);
    }
}

// The indent of a group footer row in the first visible column: the footer's own group box at its
// right edge, the enclosing ones leftward (the outermost left out when the group rows' signs do not
// flow into their records), and the footer's bottom line from there to the cell's right edge. The
// rest of the cell.
TRect TCustomDBGridVz::DrawGroupFooterIndent(int, int DataRow, const TRect& ARect, TGridDrawState,
                                             TGroupDataTreeNodeVz* Node) {
    TCanvas* c = Canvas();
    TRect area = ARect;
    TColumnVz* first = FirstVisibleColumn();
    const bool shift = FDataGrouping->ShiftFolldataGroupRow();
    const int depth = GroupNodeDepthVz(Node) + 1;
    const int steps = std::max(0, shift ? depth - 1 : depth - 2);
    const int right = ARect.Left + GroupIndentStepPaintVz * steps;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(TRect{ARect.Left, ARect.Top, std::min(right, ARect.Right), ARect.Bottom});
    const int gridCol = DataColToGridCol(first->Index());
    const int gridRow = DataRow + TopDataOffset();
    const bool indentCell = DataRow >= 0 && FGroupingView->IsGroupIndentCell(*this, gridCol, gridRow);
    TDBGridLineParamsVz* lp = GridLineParams();
    TGroupBoxLinesVz lines;
    lines.Vert = lines.Bottoms =
        FOptions.Contains(dgRowLines) || lp->DataHorzLines() || FFooterParams->HorzLines();
    lines.VertColor = lp->GetDataVertColor();
    lines.HorzColor = lp->GetDataHorzColor();
    lines.NextDepth = GroupTreeDepthVz(GroupDataNodeOfRow(DataRow + 1));
    FillEnclosingGroupBoxesVz(c, Node->Parent(), right, ARect.Left, ARect.Right, ARect.Top, ARect.Bottom, 0, Color(),
                              indentCell ? &lines : nullptr);
    area.Left = std::min(right, ARect.Right);
    bool ext = false;
    TColor lineColor = clNone;
    if (indentCell && FCellPaint->CellBorderRules(gridCol, gridRow, cbtBottomVz, ext, lineColor)) {
        GroupLineVz(c, area.Left, ARect.Bottom - 1, ARect.Right, ARect.Bottom, lineColor);
        area.Bottom -= 1;
    }
    return area;
}

void TCustomDBGridVz::DrawGroupFooterRowCell(int DataCol, const TRect& ARect, TGroupDataTreeNodeVz* Node,
                                             TGridDrawState State, int DataRow) {
    TCanvas* c = Canvas();
    // The cell's text and parameters come from the application's handlers, which may free the
    // grid: the cell's painting ends there.
    const TDBGridCellPaintVz::TAliveVz alive(*FCellPaint);
    TRect area = ARect;
    TColumnVz* first = FirstVisibleColumn();
    if (first && DataCol == first->Index()) {
        // The lines belong to the grid's own rows (a row panel draws its own).
        if (DataRow < 0 && !RowPanelMode()) DataRow = FDataGrouping->GroupDataTree()->IndexOfVisibleNode(Node);
        area = DrawGroupFooterIndent(DataCol, DataRow, ARect, State, Node);
    }
    TGridDataGroupFooterVz* footer = Node->DataGroupFooter();
    TGridDataGroupFooterColumnItemVz* item = nullptr;
    if (footer && DataCol >= 0 && DataCol < footer->ColumnItems()->Count()) item = footer->ColumnItems()->Items(DataCol);
    TColumnVz* column = DataCol >= 0 && DataCol < Columns()->Count() ? Columns()->Items(DataCol) : nullptr;
    String text;
    TAlignment align = taLeftJustify;
    TColor back = clNone;
    if (item) {
        text = item->ConvertToDisplayText(Node->FooterValues(DataCol));
        if (!alive) return;
        align = item->Alignment();
        back = item->Color();
        c->Font()->Assign(item->Font());
    } else {
        back = footer ? footer->Color() : FFooterParams->Color();
        c->Font()->Assign(footer ? footer->Font() : FFooterParams->Font());
    }
    // The current cell (and a selection that reaches the footer) shows as on the data rows.
    const bool highlighted = HighlightDataCellColor(DataCol, DataRow, text, State, back, c->Font());
    if (highlighted) State.Include(gdSelected);
    if (OnDataGroupGetFooterParams)
        FireDataGroupGetFooterParams(OnDataGroupGetFooterParams, this, Node, item, c->Font(), State,
                                     Node->FooterValues(DataCol), back, text);
    if (!alive) return;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(back);
    if (area.Left >= area.Right) return;
    bool fill = true;
    if (highlighted && State.Contains(gdCurrent) && IsCellSelectionThemed(State)) {
        c->FillRect(area);
        DrawCellSelectionByTheme(column ? DataColToGridCol(DataCol) : -1, DataRow + TopDataOffset(),
                                 FOptions.Contains(dgRowSelect), State, area);
        fill = false;
    }
    // The text as a data cell of the column writes it: its insets, end ellipsis and layout.
    int dx = column ? column->GetDataCellHorzOffset() : 3;
    int dy = std::min(dx, 2);
    if (Flat() && dy > 0) --dy;
    WriteCellText(column, c, area, fill, dx, dy, text, align, column ? column->Layout() : tlTop, false,
                  column && column->EndEllipsis(), 0, 0, true);
}

TRect TCustomDBGridVz::DrawDataRowGroupIndent(const TRect& ARect, TGroupDataTreeNodeVz* Node, int DataRow) {
    TCanvas* c = Canvas();
    const int right = std::min(ARect.Right, ARect.Left + ExtraFirstColumnWidth());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(TRect{ARect.Left, ARect.Top, right, ARect.Bottom});
    if (DataRow < 0 && !RowPanelMode()) DataRow = FDataGrouping->GroupDataTree()->IndexOfVisibleNode(Node);
    TColumnVz* first = FirstVisibleColumn();
    const int gridCol = first ? DataColToGridCol(first->Index()) : -1;
    const int gridRow = DataRow + TopDataOffset();
    const bool indentCell = DataRow >= 0 && FGroupingView->IsGroupIndentCell(*this, gridCol, gridRow);
    TDBGridLineParamsVz* lp = GridLineParams();
    TGroupBoxLinesVz lines;
    lines.Vert = lines.Bottoms = FOptions.Contains(dgRowLines) || lp->DataHorzLines() ||
                                 FDataGrouping->GroupRowDefValues()->BottomLine()->Color() != clDefault;
    lines.VertColor = lp->GetDataVertColor();
    lines.HorzColor = lp->GetDataHorzColor();
    lines.NextDepth = GroupTreeDepthVz(GroupDataNodeOfRow(DataRow + 1));
    // The lines belong to the grid's own rows (a row panel draws its own).
    FillEnclosingGroupBoxesVz(c, Node->Parent(), ARect.Left + ExtraFirstColumnWidth(), ARect.Left, ARect.Right, ARect.Top,
                              ARect.Bottom, FDataGrouping->ShiftFolldataGroupRow() ? 0 : 1, Color(),
                              indentCell ? &lines : nullptr);
    TRect rest = ARect;
    rest.Left = right;
    // The row's own bottom line, from the indent on, where the border rules put one.
    bool ext = false;
    TColor lineColor = clNone;
    if (indentCell && FCellPaint->CellBorderRules(gridCol, gridRow, cbtBottomVz, ext, lineColor)) {
        GroupLineVz(c, rest.Left, ARect.Bottom - 1, ARect.Right, ARect.Bottom, lineColor);
        rest.Bottom -= 1;
    }
    return rest;
}

void TCustomDBGridVz::DrawClippedFocusRect(TCanvas* ACanvas, const TRect& ARect, const TRect* ClipRect) {
    if (!ClipRect) {
        ACanvas->DrawFocusRect(ARect);
        return;
    }
    HDC dc = ACanvas->Handle();
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(*ClipRect);
    ACanvas->DrawFocusRect(ARect);
    dc->RestoreDC(saved);
    ACanvas->Refresh();
}

// The group row takes the selection colours when it is selected or current and the selection
// shows: always with dgAlwaysShowSelection, else while the grid has the focus with
// dghHighlightFocus; never while the grid is update-locked.
bool TCustomDBGridVz::HighlightGroupDataCellColor(int ARow, TFont* AFont, TColor& AColor, TGridDrawState State) {
    const bool current = Row() == ARow;
    if (!State.Contains(gdSelected) && !current) return false;
    const bool shows = FOptions.Contains(dgAlwaysShowSelection) ||
                       (Focused() && FOptionsVz.Contains(dghHighlightFocus));
    if (!shows || UpdateLock() > 0) return false;
    const bool themed = IsCellSelectionThemed(State);
    if (Focused() || ContainsFocus()) {
        if (!themed) AColor = FStyle ? FStyle->GetSelectionColor() : clHighlight;
        if (AFont && !themed) AFont->SetColor(FStyle ? FStyle->GetSelectionFontColor() : clHighlightText);
    } else if (current) {
        AColor = FStyle ? FStyle->GetSelectionInactiveColor() : clBtnShadow;
        if (AFont) AFont->SetColor(FStyle ? FStyle->GetSelectionFontColor() : clHighlightText);
    } else {
        AColor = clBtnFace;
    }
    return true;
}

void FireDataGroupGetFooterParams(const TDBGridVzDataGroupGetGroupFooterParamsEvent& Event, TCustomDBGridVz* Grid,
                                  TGroupDataTreeNodeVz* Node, TGridDataGroupFooterColumnItemVz* Item, TFont* Font,
                                  TGridDrawState State, const Variant& Value, TColor& Color, String& Text) {
    // The application may change the cell's colour, font and text.
    TGroupFooterParamsVz params;
    params.Color = Color;
    params.Font = Font;
    params.State = State;
    params.Text = Text;
    params.Value = Value;
    Event(Grid, Node, Item, &params);
    Color = params.Color;
    Text = params.Text;
}
