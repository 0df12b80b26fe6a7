// The navigator panel's two info boxes: the records box (record count, marked rows) and the
// selection box (sum, count, average, minimum and maximum of the selected cells, each value
// copyable through a one-item menu).
#include "grid/addons/navigatorvz.h"
#include "grid/addons/dbgridexchangevz.h"

#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/menus.h"
#include "platform/rtl/bcd.h"

#include <algorithm>

namespace {

// Positions in the result array. The captions in GetSelectionInfoPanelText are listed in the same
// order, so a change here must be made there too.
enum { AggrSum, AggrCount, AggrAverage, AggrMin, AggrMax };

// Gives null unless the grid's dataset is active and offers the in-memory interface; callers then
// show no totals.
IMemTableVz* MemTableOf(TCustomDBGridVz* Grid) {
    TDataSet* ds = Grid && Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    return ds && ds->Active() ? dynamic_cast<IMemTableVz*>(ds) : nullptr;
}

// Adds one cell to the running totals. The count takes every value but Null and empty text, the
// rest only numbers: the cells 5, empty text, Null and 7 give count 2, sum 12, minimum 5 and
// maximum 7. R must start as AggregateSelection sets it, with a numeric count and Null elsewhere.
void Accumulate(const Variant& V, std::array<Variant, 5>& R, int& NumCount) {
    if (VarIsNullish(V)) return;
    if (!(VarIsStr(V) && VarToStr(V).isEmpty())) R[AggrCount] = R[AggrCount] + Variant(1);
    if (!VarIsNumericVz(V)) return;
    // A float no decimal holds (an infinity, no number at all, one far beyond the decimal's digits)
    // is counted as a cell but takes no part in the sum and the rest.
    Variant n, sum;
    try {
        // Decimals keep sums such as 0.1 + 0.2 exact. The sum goes into a local first, so a value
        // that fails to convert or to add leaves the totals and NumCount as they were.
        n = VarAsType(V, varFMTBcd);
        sum = VarIsNull(R[AggrSum]) ? n : R[AggrSum] + n;
    } catch (const EVariantError&) {
        return;
    } catch (const EBcdException&) {
        return;
    }
    // Counted apart from R[AggrCount], which includes cells that are not numbers; the average
    // divides by this one.
    ++NumCount;
    R[AggrSum] = sum;
    if (VarIsNull(R[AggrMin]) || R[AggrMin] > n) R[AggrMin] = n;
    if (VarIsNull(R[AggrMax]) || R[AggrMax] < n) R[AggrMax] = n;
}

}  // namespace

// The copy menu of the selection box: its one item carries the value to copy in its hint.
TPopupMenu* TDBGridVzNavigatorPanel::CopyMenu() {
    // Made on first use and owned by the panel. The item's handler reads the hint at the click, so
    // the hint must be set before the menu pops up.
    if (!FCopyMenu) {
        FCopyMenu = New<TPopupMenu>(this);
        auto* item = New<TMenuItem>(FCopyMenu);
        item->SetCaption(u"Copy"_S);
        item->OnClick = [item](TObject*) { Clipboard()->SetAsText(item->Hint()); };
        FCopyMenu->Items()->Add(item);
    }
    return FCopyMenu;
}

// Copies the grid's selection into a plain record that AggregateSelection can work from. Kind
// keeps its initial value when there is no grid, no active dataset or nothing marked.
TGridAggrSelectionVz TDBGridVzNavigatorPanel::GridSelection() {
    TGridAggrSelectionVz s;
    TDBGridVzSelection* sel = FGrid ? FGrid->Selection() : nullptr;
    if (!sel || !FGrid->DataSource() || !FGrid->DataSource()->DataSet() || !FGrid->DataSource()->DataSet()->Active())
        return s;
    switch (sel->SelectionType()) {
    case gstRecordBookmarks: {
        // An empty list of marked records is no selection.
        TBookmarkListVz* rows = sel->Rows();
        if (!rows || rows->Count() == 0) break;
        s.Kind = gstRecordBookmarks;
        for (int i = 0; i < rows->Count(); ++i) s.Bookmarks.push_back(rows->Items(i));
        break;
    }
    case gstRectangle:
        s.Kind = gstRectangle;
        s.RectTop = sel->Rect()->TopRow();
        s.RectBottom = sel->Rect()->BottomRow();
        s.RectLeft = sel->Rect()->LeftCol();
        s.RectRight = sel->Rect()->RightCol();
        break;
    case gstColumns:
        if (sel->Columns()->Count() == 0) break;
        s.Kind = gstColumns;
        // Stored as indexes, which AggregateSelection looks up in the grid's Columns() and checks
        // against its count.
        for (int i = 0; i < sel->Columns()->Count(); ++i) s.Columns.push_back(sel->Columns()->Items(i)->SelectionIndex());
        break;
    case gstAll: s.Kind = gstAll; break;
    default: break;
    }
    return s;
}

void TDBGridVzNavigatorPanel::GetGridAggrInfo(std::array<Variant, 5>& ResultArr) {
    AggregateSelection(FGrid, GridSelection(), ResultArr);
}

// Turns the selection into a list of view rows and a list of fields, then reads each row once and
// feeds its cells to Accumulate. The average comes last, from the finished sum.
void TDBGridVzNavigatorPanel::AggregateSelection(TCustomDBGridVz* AGrid, const TGridAggrSelectionVz& Sel,
                                                 std::array<Variant, 5>& R) {
    // Set before the first return, so the caller gets defined results even without a table. The
    // count starts at 0 and the others at Null, which means "no number seen" and keeps them out of
    // the box's text.
    R = {Variant::Null(), Variant(0), Variant::Null(), Variant::Null(), Variant::Null()};
    int numCount = 0;
    IMemTableVz* mt = MemTableOf(AGrid);
    if (!mt) return;
    const int viewRows = mt->InstantReadRowCount();
    std::vector<TField*> fields;
    // A column without a field gives a null entry, which is read as Null below and so adds
    // nothing.
    auto fieldOf = [](TColumnVz* C) { return C ? C->Field() : nullptr; };
    const TColumnsVzList visible = AGrid->VisibleColumns();
    auto addVisible = [&] {
        for (int i = 0; i < visible.Count(); ++i) fields.push_back(fieldOf(visible.Items(i)));
    };
    // Rows to visit: view rows in order.
    std::vector<int> rows;
    switch (Sel.Kind) {
    case gstRectangle: {
        // the records the grid shows between the corners: a grouped grid shows them group by group
        for (int r : GridRectangleViewRowsVz(AGrid, Sel.RectTop, Sel.RectBottom))
            if (r >= 0 && r < viewRows) rows.push_back(r);
        TDBGridColumnsVz* all = AGrid->Columns();
        // The left column is taken even when hidden, the ones after it only when visible; a right
        // edge beyond the last column is cut off.
        for (int c = Sel.RectLeft; c <= Sel.RectRight && c < all->Count(); ++c)
            if (c == Sel.RectLeft || all->Items(c)->Visible()) fields.push_back(fieldOf(all->Items(c)));
        break;
    }
    case gstColumns:
        for (int r = 0; r < viewRows; ++r) rows.push_back(r);
        for (int c : Sel.Columns)
            if (c >= 0 && c < AGrid->Columns()->Count()) fields.push_back(fieldOf(AGrid->Columns()->Items(c)));
        break;
    case gstAll:
        for (int r = 0; r < viewRows; ++r) rows.push_back(r);
        addVisible();
        break;
    case gstRecordBookmarks:
        // A marked record that is no longer in the view (filtered out, deleted) takes no part.
        for (const TBookmark& b : Sel.Bookmarks) {
            const int r = mt->InstantReadIndexOfBookmark(b);
            if (r >= 0 && r < viewRows) rows.push_back(r);
        }
        addVisible();
        break;
    default: return;
    }
    for (int r : rows) {
        // The fields give this row's values only between Enter and Leave, so Leave must also run
        // when reading a value throws.
        mt->InstantReadEnter(r);
        try {
            for (TField* f : fields) Accumulate(f ? f->AsVariant() : Variant::Null(), R, numCount);
        } catch (...) {
            mt->InstantReadLeave();
            throw;
        }
        mt->InstantReadLeave();
    }
    // A sum that is not Null means at least one number was added, so numCount is not zero here.
    // The cells 5, 7 and a text give 12 / 2 = 6, though the count shows 3.
    if (!VarIsNull(R[AggrSum])) R[AggrAverage] = R[AggrSum] / Variant(numCount);
}

String TDBGridVzNavigatorPanel::RecordsInfoText() {
    TDataSet* ds = FDataLink->DataSet();
    if (!FDataLink->Active() || !ds || !ds->Active()) return String();
    // The grid's record count (its virtual records when it keeps them): a record being inserted
    // is not counted before it is posted.
    String s = IntToStr(FGrid && FGrid->SumList() ? FGrid->SumList()->RecordCount() : ds->RecordCount());
    // With 120 records and 3 of them marked the text is "120 (3)".
    if (FGrid && FGrid->SelectedRows()->Count() > 0) s += u" ("_S + IntToStr(FGrid->SelectedRows()->Count()) + u")"_S;
    return s;
}

// Builds the box's text and, alongside it, the pixel range of each value for SelectionItemAt. The
// ranges fit only the text returned by the same call, so the caller must store that text in
// FSelectionInfoPanelText.
String TDBGridVzNavigatorPanel::GetSelectionInfoPanelText() {
    FSelectionItems.clear();
    String result;
    const TGridAggrSelectionVz sel = GridSelection();
    if (!FGrid || sel.Kind == gstNon || !MemTableOf(FGrid)) return result;
    std::array<Variant, 5> aggr;
    AggregateSelection(FGrid, sel, aggr);
    TCanvas* c = GetScreenCanvasVz();
    // SelectionItemAt and PaintInfoPanel use this font too; with another one the ranges would miss
    // the drawn values.
    c->Font()->Assign(FGrid->Font());
    const auto* t = GetViZevLanguageConsts();
    const String captions[] = {t->GridSelectionInfo_Sum(), t->GridSelectionInfo_Cnt(), t->GridSelectionInfo_Evg(),
                               t->GridSelectionInfo_Min(), t->GridSelectionInfo_Max()};
    for (int i = 0; i < 5; ++i) {
        // The count is never Null, so a selection without numbers still shows its count alone.
        if (VarIsNull(aggr[static_cast<std::size_t>(i)])) continue;
        if (!result.isEmpty()) result += u"   "_S;
        TSelectionInfoPanelDataItemVz item;
        result += u" "_S + captions[i] + u": "_S;
        item.Text = VarToStr(aggr[static_cast<std::size_t>(i)]);
        // Measured over the whole text so far, after the caption is added: the range covers the
        // value but not its caption.
        item.Start = c->TextWidth(result);
        result += item.Text;
        item.Finish = c->TextWidth(result);
        FSelectionItems.push_back(item);
    }
    if (!result.isEmpty()) result += u" "_S;
    return result;
}

int TDBGridVzNavigatorPanel::CalcRecordsInfoWidth() {
    TDataSet* ds = FDataLink->DataSet();
    if (!FDataLink->Active() || !ds || !ds->Active()) return 0;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(FGrid ? FGrid->Font() : Font());
    // One size smaller, as PaintInfoPanel draws this box; the two must change together or the text
    // will not fit the width.
    c->Font()->SetSize(c->Font()->Size() - 1);
    int w = c->TextWidth(u" "_S + RecordsInfoText() + u" "_S);
    if (FGrid && FGrid->IsIndicatorColumnShown()) w = std::max(w, FGrid->CalcIndicatorColWidth());
    return w;
}

// Measures the stored text instead of building it, so the text must be renewed first, as
// UpdateInfoPanels does before it resets the width.
int TDBGridVzNavigatorPanel::CalcSelectionInfoWidth() {
    if (!FDataLink->Active()) return 0;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(FGrid ? FGrid->Font() : Font());
    int w = c->TextWidth(u" "_S + FSelectionInfoPanelText + u" "_S);
    if (FGrid && FGrid->IsIndicatorColumnShown()) w = std::max(w, FGrid->CalcIndicatorColWidth());
    return w;
}

void TDBGridVzNavigatorPanel::UpdateInfoPanels() {
    if (!FRecordsInfoPanel || !FSelectionInfoPanel) return;
    // A count that gained or lost a digit needs a box of another width: the navigator and the
    // scroll bar beside it are laid out again.
    bool resize = false;
    if (FRecordsInfoPanel->Visible()) {
        FRecordsInfoPanel->Invalidate();
        // Compares the width the new text needs with the one the box has; without a window handle
        // no new layout is asked for.
        resize = HandleAllocated() && CalcRecordsInfoWidth() != FRecordsInfoPanel->Width();
    }
    auto relayout = [this] {
        ResetWidth();
        // The parent need not be a scroll bar that hosts extra panels; one that is not is left
        // alone.
        if (auto* owner = dynamic_cast<IDBGridVzScrollBarExtraPanelVz*>(Parent())) owner->ResetExtraPanelWidth();
    };
    // With the selection box switched off the cells are not read at all. Text and ranges are
    // cleared together so that no old value can be found by a click.
    if (!FVisibleItems.Contains(gsbiSelAggregationInfoVz)) {
        if (resize) relayout();
        FSelectionInfoPanelText.clear();
        FSelectionItems.clear();
        FSelectionInfoPanel->SetVisible(false);
        FSelectionInfoDivider->SetVisible(false);
        Invalidate();
        return;
    }
    // Reads every selected cell, so the cost grows with the selection. It must come before the
    // width is reset, which depends on the new text.
    FSelectionInfoPanelText = GetSelectionInfoPanelText();
    const bool shown = !FSelectionInfoPanelText.isEmpty();
    FSelectionInfoPanel->SetVisible(shown);
    FSelectionInfoDivider->SetVisible(shown);
    FSelectionInfoPanel->Invalidate();
    if (resize) relayout();
    else ResetWidth();
}

// The cheaper update for when only the record count or the marks changed: it leaves the selection
// totals alone and lays out again only if the width differs.
void TDBGridVzNavigatorPanel::UpdateRecordsInfoPanel() {
    if (!FRecordsInfoPanel || !FRecordsInfoPanel->Visible() || !HandleAllocated()) return;
    FRecordsInfoPanel->Invalidate();
    if (CalcRecordsInfoWidth() == FRecordsInfoPanel->Width()) return;
    ResetWidth();
    if (auto* owner = dynamic_cast<IDBGridVzScrollBarExtraPanelVz*>(Parent())) owner->ResetExtraPanelWidth();
}

// Gives the index of the value under X, a position inside the box, or -1 over a caption, a gap or
// the margin.
int TDBGridVzNavigatorPanel::SelectionItemAt(int X) const {
    // The text is centred in the box: offsets count from where it starts.
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(FGrid ? FGrid->Font() : Font());
    const int textWidth = c->TextWidth(FSelectionInfoPanelText);
    // The same centring as in PaintInfoPanel. In a box 200 wide with a text of 160 the text starts
    // at 20, so X = 70 becomes 50 and hits a value whose range is 40 to 60.
    const int x = X - (FSelectionInfoPanel->Width() - textWidth) / 2;
    for (std::size_t i = 0; i < FSelectionItems.size(); ++i)
        if (FSelectionItems[i].Start <= x && x <= FSelectionItems[i].Finish) return static_cast<int>(i);
    return -1;
}

void TDBGridVzNavigatorPanel::SelectionInfoPanelMouseUp(TObject*, TMouseButton, TShiftState, int X, int Y) {
    const int i = SelectionItemAt(X);
    if (i < 0) return;
    TPopupMenu* menu = CopyMenu();
    // The menu is shared by all values, so its item is given the clicked one's text each time
    // before it opens.
    menu->Items()->Items(0)->SetHint(FSelectionItems[static_cast<std::size_t>(i)].Text);
    // The mouse position is relative to the box, while Popup takes screen coordinates.
    const TPoint p = FSelectionInfoPanel->ClientToScreen(TPoint(X, Y));
    menu->Popup(p.X, p.Y);
}

// Paints both boxes and tells them apart by Sender, which must be a TNavButtonVz because the cast
// is not checked.
void TDBGridVzNavigatorPanel::PaintInfoPanel(TObject* Sender) {
    if (!FDataLink->Active()) return;
    auto* box = static_cast<TNavButtonVz*>(Sender);
    TCanvas* c = box->Canvas();
    if (FGrid) c->Font()->Assign(FGrid->Font());
    const bool records = box == FRecordsInfoPanel;
    // Keeps to the font CalcRecordsInfoWidth measured with.
    if (records) c->Font()->SetSize(c->Font()->Size() - 1);
    if (FGrid) {
        FGrid->UpdateInternalColors();
        c->Font()->SetColor(FGrid->InternalFontColor());
    }
    // The records text is made afresh at each paint, while the selection text is the stored one,
    // so painting never adds up the cells again.
    const String text = records ? RecordsInfoText() : FSelectionInfoPanelText;
    c->Brush()->SetStyle(bsClear);
    c->TextOut((box->Width() - c->TextWidth(text)) / 2, (box->Height() - c->TextHeight(text)) / 2, text);
}
