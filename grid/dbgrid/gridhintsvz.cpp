// The data grid's hints: a column title's own hint, and the text of a title, a data cell or a
// footer cell that does not fit, shown over the cell when the mouse rests on it (at once for the
// columns, titles and footers that ask for tool-tips).
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/gridhintsfeaturevz.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/gui/hints.h"


namespace {

// Whether Text, written in the canvas's font, fits Area (wrapped at its width when Wrap); one line
// is cut at the bottom too when the font is taller than the cell leaves room for (Interlinear).
bool HintTextFitsVz(TCanvas* C, const TRect& Area, const String& Text, bool Wrap, int Interlinear, int& TextWidth) {
    TextWidth = C->TextWidth(Text);
    if (!Wrap) {
        int height = 0, width = 0;
        return !CheckCellTextOverflow(0, C, 0, false, false, height, width, true, false, Area, Text, Interlinear);
    }
    TRect calc(0, 0, std::max(0, Area.Width() - 4), 0);
    DrawText(C->Handle(), Text, calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return calc.Height() <= Area.Height() && calc.Width() <= std::max(0, Area.Width() - 4);
}

}  // namespace

// ---- the hints' host ----------------------------------------------------------------------------

class TDBGridHintsHostVz final : public IDBGridHintsHostVz {
public:
    explicit TDBGridHintsHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridHintsHostVz() override;

    TGridCoord MouseCoord(int X, int Y) override { return G.MouseCoord(X, Y); }
    int IndicatorOffset() override { return G.FIndicatorOffset; }
    bool RowPanelMode() override { return G.RowPanelMode(); }
    TColumnVz* DataColumn(int DataCol) override {
        return DataCol >= 0 && DataCol < G.Columns()->Count() ? G.Columns()->Items(DataCol) : nullptr;
    }
    int GridColToDataCol(int ACol) override { return G.GridColToDataCol(ACol); }

    bool AskHintShowPause(const TPoint& P, const TGridCoord& Cell, TColumnVz* Column, int& Pause,
                          bool& Handled) override {
        // A handler may free the grid (and this host with it) or the column: only locals are
        // touched once one has run.
        TCustomDBGridVz* grid = &G;
        const TWeakRef<TCustomDBGridVz> self(grid);
        const int columnID = Column->ID();
        auto gone = [&] {
            return !self || self->ComponentState().Contains(csDestroying) || !self->Columns()->FindItemID(columnID);
        };
        if (grid->OnHintShowPause) grid->OnHintShowPause(grid, P, Cell, Pause, Handled);
        if (gone()) return false;
        if (Column->OnHintShowPause) Column->OnHintShowPause(grid, P, Cell, Pause, Handled);
        return !gone();
    }
    int RowCount() override { return G.RowCount(); }
    int TopDataOffset() override { return G.TopDataOffset(); }
    int TitleRowCount() override { return G.TitleRowCount(); }
    int GroupFooterRowCount() override {
        return G.GroupingWorks() ? G.FDataGrouping->Footers()->VisibleItemsCount() : 0;
    }
    bool InCellButtonAt(const TGridCoord& Cell, TColumnVz* Column, const TPoint& P) override {
        const TRect r = G.CellRect(Cell.X, Cell.Y);
        return G.GetInCellButtonAtPos(Cell.X, Cell.Y, Column, P.X - r.Left, P.Y - r.Top) != nullptr;
    }
    bool DataActive() override { return G.DataLink() && G.DataLink()->Active(); }

    bool EndTitleSortMarking() override { return G.FTitlePress->EndSortMarking(); }
    void SortMarkingChanged() override { G.SortMarkingChanged(); }

private:
    TCustomDBGridVz& G;
};

TDBGridHintsHostVz::~TDBGridHintsHostVz() = default;

std::unique_ptr<IDBGridHintsHostVz> NewDBGridHintsHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridHintsHostVz>(Grid);
}

void TCustomDBGridVz::CMHintShow(TMessage& Message) {
    TCustomDBAxisGridVz::CMHintShow(Message);
    auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
    if (!info || Message.Result != 0) return;
    TGridCoord cell;
    TColumnVz* column = FHints->HintColumnAt(info->CursorPos, cell);
    if (!column) return;
    const TRect cellRect = CellRect(cell.X, cell.Y);
    const bool titleRow = cell.Y == TitleRowCount() - 1;
    // A title's own hint, whatever its text.
    if (titleRow && !column->Title()->Hint().isEmpty()) {
        info->HintStr = GetShortHint(column->Title()->Hint());
        info->CursorRect = cellRect;
        return;
    }
    // Nothing while a mouse operation holds the mouse or Ctrl is down.
    if (!IsGridStateNormal() || FMouseTrack->Tracking() || FTitlePress->Held() ||
        GetShiftStateVz().Contains(ssCtrl))
        return;

    String text;
    TRect area = cellRect;
    TAlignment align = taLeftJustify;
    bool wrap = false;
    TFont font;
    if (titleRow) {
        if (!column->Title()->ToolTips()) return;
        align = column->Title()->Alignment();
        // The caption's own room: the right margin (a themed fill keeps the wider one), the title's
        // image, the sort marker and the in-title filter button are left out.
        const bool narrowMargin =
            FOptionsVz.Contains(dghFixed3D) && FTitleParams->GetActualFillStyle() != cfstThemedVz;
        area.Right -= align == taCenter ? 0 : narrowMargin ? 2 : 3;
        area.Right -= column->Title()->ImageAreaWidth();
        if (const int marker = column->Title()->GetSortMarkingWidth(); marker > 2) area.Right -= marker - 2;
        if (FFilterRow->TitleFilterButtonShown(column)) {
            const int button = Flat() ? DefaultEditButtonWidthVz() + (ThemesEnabledVz() ? 0 : 1)
                                      : GetSystemMetrics(SM_CXVSCROLL);
            area.Right -= std::min(cellRect.Width() / 2, button);
        }
        // Read right to left the title is painted mirrored: what stands beside the caption stands
        // at the cell's left end.
        const bool rtl = UseRightToLeftAlignment();
        if (rtl) {
            area.Left += cellRect.Right - area.Right;
            area.Right = cellRect.Right;
        }
        if (rtl ? info->CursorPos.X < area.Left : info->CursorPos.X >= area.Right) {
            info->HintStr.clear();
            return;
        }
        text = column->Title()->Caption();
        if (TDBGridMultiTitleNodeVz* leaf = FTitles->ShownLeaf(column->Index())) {
            // Only the column's own caption, at the bottom of the title under its super-titles.
            text = leaf->Text();
            area.Top = area.Bottom - leaf->Height;
            if (info->CursorPos.Y < area.Top) return;
        }
        wrap = IsUseMultiTitle() || TitleLines() > 0 || TitleHeight() > 0;
        font.Assign(column->Title()->Font());
    } else if (cell.Y >= RowCount()) {
        // Footer rows: the grouping's grand totals first, then the column footers.
        const int areaRow = cell.Y - RowCount();
        const int grand = GroupingWorks() ? FDataGrouping->Footers()->VisibleItemsCount() : 0;
        if (areaRow < grand) {
            TGridDataGroupFooterVz* footer = FDataGrouping->Footers()->VisibleItems(areaRow);
            TGroupDataTreeNodeVz* root = FDataGrouping->GroupDataTree()->Root();
            const int dataCol = column->Index();
            if (dataCol >= footer->ColumnItems()->Count()) return;
            TGridDataGroupFooterColumnItemVz* item = footer->ColumnItems()->Items(dataCol);
            // The text's handler may free the grid (a window closed by it): no hint shows then.
            const TWeakRef<TCustomDBGridVz> self(this);
            for (int k = 0; k < root->FooterItemCount(); ++k)
                if (root->FooterItems(k)->DataGroupFooter() == footer && DataLink()->Active()) {
                    text = item->ConvertToDisplayText(root->FooterItems(k)->FooterValues(dataCol));
                    if (!self) {
                        info->HintStr.clear();
                        return;
                    }
                }
            font.Assign(item->Font());
            align = item->Alignment();
        } else {
            const int row = areaRow - grand;
            TColumnFooterVz* footer = column->UsedFooter(row);
            if (!footer->ToolTips()) return;
            font.Assign(footer->Font());
            TColor back = footer->Color();
            align = footer->Alignment();
            text = GetFooterValue(row, column);
            // The handler may free the grid (a window closed by it): no hint shows then.
            const TWeakRef<TCustomDBGridVz> self(this);
            DoGetFooterParams(column->Index(), row, column, &font, back, align, TGridDrawState(), text);
            if (!self) {
                info->HintStr.clear();
                return;
            }
            wrap = footer->WordWrap() && FSizes->FooterWordWrapAllowed();
        }
    } else if (cell.Y >= TopDataOffset()) {
        // A data cell of a record row: the axis grid measures the cell's text, read through its row.
        if (!DataLink() || !DataLink()->Active()) return;
        const int dataRow = cell.Y - TopDataOffset();
        if (dataRow >= InstantReadRecordCount()) return;
        if (TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(dataRow); node && node->NodeType() != dntDataSetRecordVz)
            return;
        TDBAxisGridDataHintParamsVz params;
        params.HintPos = ScreenToClient(info->HintPos);
        params.HintMaxWidth = info->HintMaxWidth;
        params.HintColor = info->HintColor;
        params.HintFont = Screen->HintFont();
        params.CursorRect = cellRect;
        if (FRowDetailPanel->Visible() && cell.Y == FRowDetail->GridRow())
            params.CursorRect.Bottom = std::min(params.CursorRect.Bottom, params.CursorRect.Top + FStdDefaultRowHeight);
        params.ReshowTimeout = info->ReshowTimeout;
        params.HideTimeout = info->HideTimeout;
        params.HintStr = Hint();
        bool processed = false;
        const bool current = IsCurrentDataRow(dataRow);
        // A handler may free the grid or the column (a window closed, the columns rebuilt): no hint
        // shows then, and a grid that is gone is not touched again.
        const TWeakRef<TCustomDBGridVz> self(this);
        const int columnID = column->ID();
        auto gone = [&] { return !self || ComponentState().Contains(csDestroying) || !Columns()->FindItemID(columnID); };
        auto leave = [&] {
            if (!current && self) InstantReadLeaveRow();
        };
        if (!current) InstantReadEnterRow(dataRow);
        try {
            if (OnDataHintShow) OnDataHintShow(this, info->CursorPos, cell, column, &params, processed);
            if (!gone() && column->OnDataHintShow)
                column->OnDataHintShow(this, info->CursorPos, cell, column, &params, processed);
            if (gone()) {
                leave();
                info->HintStr.clear();
                return;
            }
            if (!processed && column->ToolTips())
                DefaultFillDataHintShowInfo(info->CursorPos, cell, column, &params);
            else if (!processed)
                return;
        } catch (...) {
            leave();
            throw;
        }
        leave();
        info->HintStr = params.HintStr;
        info->CursorRect = params.CursorRect;
        info->HintPos = ClientToScreen(params.HintPos);
        info->HintMaxWidth = params.HintMaxWidth;
        info->HintColor = params.HintColor;
        info->HintFont = params.HintFont;
        info->ReshowTimeout = params.ReshowTimeout;
        info->HideTimeout = params.HideTimeout;
        return;
    } else {
        return;
    }

    TCanvas* c = GetScreenCanvasVz();  // measuring only: the grid's canvas draws only while painting
    c->Font()->Assign(&font);
    int tw = 0;
    const TRect visible = area;
    const TRect whole = CellRectAbs(cell.X, cell.Y);
    const bool fits = HintTextFitsVz(c, visible, text, wrap, Interlinear(), tw);
    const bool cutRight = align == taRightJustify && visible.Width() < whole.Width() - 2;
    if (text.isEmpty() || (fits && !cutRight)) {
        info->HintStr.clear();
        return;
    }
    info->HintStr = text;
    info->CursorRect = cellRect;
    TPoint pos;
    pos.Y = cellRect.Top - (Flat() ? 2 : 1);
    // Read right to left the cell stands mirrored: the place is found as it stands read left to
    // right and the hint mirrored back over the cell (as a data cell's hint is).
    const bool rtl = UseRightToLeftAlignment();
    const int clientWidth = ClientWidth();
    const int right = rtl ? clientWidth - whole.Left : whole.Right;
    const int left = rtl ? clientWidth - cellRect.Right : cellRect.Left;
    if (align == taLeftJustify) pos.X = left - 1;
    else if (align == taRightJustify) pos.X = right - tw - 6;
    else pos.X = right + tw / 2 - tw - (right - left - 4) / 2 - 5;
    if (wrap) info->HintMaxWidth = cellRect.Width() - 4;
    if (rtl) pos.X = MirroredHintPosXVz(c, clientWidth, pos.X, text, info->HintMaxWidth);
    info->HintPos = ClientToScreen(pos);
    // In the text's own font, in the hint's text colour.
    info->HintFont = FHints->TextHintFont(&font);
}

// ---- window messages ---------------------------------------------------------------------------

void TCustomDBGridVz::KeyUp(Word& Key, TShiftState Shift) {
    // Titles clicked with Ctrl held collect their sort markers; releasing Ctrl sorts once.
    if (Key == VK_CONTROL) {
        // The sorting's handler may free the grid (a window closed by it): the key ends there.
        const TWeakRef<TCustomDBGridVz> self(this);
        FHints->EndSortMarking();
        if (!self) return;
    }
    TCustomDBAxisGridVz::KeyUp(Key, Shift);
}

void TCustomDBGridVz::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_HINTSHOWPAUSE) {
        if (auto* info = reinterpret_cast<THintShowPauseInfo*>(Message.LParam))
            info->Pause = FHints->HintShowPauseAt(info->CursorPos, info->Pause);
        return;
    }
    TCustomDBAxisGridVz::Dispatch(Message);
    // Typing goes to the in-place search when the grid prefers it, also without editing.
    if (Message.Msg == WM_GETDLGCODE && FOptionsVz.Contains(dghPreferIncSearch)) Message.Result |= DLGC_WANTCHARS;
    // A cancelled mode closes the filter-row editor's open list as well (unless the editor or its
    // list sent it).
    if (Message.Msg == CM_CANCELMODE && FFilterRow->FilterEdit()) FFilterRow->FilterEdit()->Perform(CM_CANCELMODE, Message.WParam, Message.LParam);
}
