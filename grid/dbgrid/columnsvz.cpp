/*
 * Implements the data grid's columns: titles with their sort state, widths, the value list behind
 * a column's filter, the column collection, and the storing of widths and order. The sort state
 * lives in three places that must agree: each title's marker, its place (counted from 1, 0 for
 * unsorted) and the grid's list of sort-marked columns. While the collection is being updated the
 * sort setters store only their own value. Otherwise a change reaches the grid by a repaint or
 * through the collection's Update, which lays the grid out again. That layout may run handlers
 * that free the grid, so a weak reference is checked after it.
 */
#include "grid/dbgrid/columnsvz.h"

#include "grid/base/specrowvz.h"
#include "grid/dbgrid/columninterceptorsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/columnfiltervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/rtlmath.h"
#include "platform/db/fields.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

// What the columns ask of the grid that the grid keeps to itself.
// ---- the title ---------------------------------------------------------------------------------

namespace {
// A column's sort marker changed: its title cell, and the grid with it, are painted again. A title
// of several levels is laid out again: its leaf keeps room for the marker, which wraps the caption
// narrower and may make the title row taller (or shorter once the marker goes).
void RepaintSortMarker(TCustomDBGridVz* G, TColumnVz* Column) {
    // The layout is redone before the title cell's rectangle is invalidated, so the rectangle is
    // computed from the new layout.
    if (G->IsUseMultiTitle()) G->LayoutChanged();
    if (const int gc = G->DataColToGridCol(Column->Index());
        G->HandleAllocated() && gc < G->ColCount() && G->TitleRowCount() > 0)
        G->InvalidateRect(TGridRect{gc, 0, gc, 0});
    G->Invalidate();
}
}  // namespace

TColumnTitleVz::TColumnTitleVz(TAxisBarVz* AColumn) : TAxisBarTitleVz(AColumn) {}

// The cast is unchecked: a title of this class must belong to a TColumnVz.
TColumnVz* TColumnTitleVz::Column() const { return static_cast<TColumnVz*>(AxisBar()); }

// Both setters act on the live sort of the grid unless the collection is being updated. Inside
// BeginUpdate they store the source's place and marker as they are. Outside it, SetSortIndex does
// nothing on a title that has no marker yet.
void TColumnTitleVz::Assign(TPersistent* Source) {
    TAxisBarTitleVz::Assign(Source);
    if (auto* s = dynamic_cast<TColumnTitleVz*>(Source)) {
        SetSortIndex(s->SortIndex());
        SetSortMarker(s->SortMarker());
    }
}

// Changes the marker and keeps the places of all sorted columns gapless. The marker is stored
// before anything else, so it survives the early returns for a column outside a grid or a
// collection being updated; the place and the grid's list are then left as they were.
void TColumnTitleVz::SetSortMarker(TSortMarkerVz Value) {
    if (FSortMarker == Value) return;
    const TSortMarkerVz old = FSortMarker;
    FSortMarker = Value;
    TColumnVz* col = Column();
    auto* cols = dynamic_cast<TDBGridColumnsVz*>(col->Collection());
    if (!cols || cols->UpdateCount() > 0) return;
    TCustomDBGridVz* g = cols->Grid();
    if (!g) return;
    TColumnsVzList& marked = g->SortMarkedColumns();
    // With several sort columns allowed, only going from unmarked to marked or back changes the
    // places. Turning a marker from down to up matches neither branch, so the column keeps its
    // place and is just repainted.
    if (g->OptionsVz().Contains(dghMultiSortMarking)) {
        if (old == smNoneVz && FSortIndex == 0) {
            int n = 0;
            for (int i = 0; i < cols->Count(); ++i)
                if (cols->Items(i)->Title()->SortIndex() != 0) ++n;
            // The new column goes last: with places 1 and 2 taken, n is 2 and it gets 3.
            FSortIndex = n + 1;
            marked.Add(col);
        } else if (Value == smNoneVz && FSortIndex != 0) {
            // Places behind the leaving column move up by one: when 1 leaves 1, 2, 3, the others
            // become 1 and 2. Its own place is zeroed only after the loop, which still compares
            // against it.
            for (int i = 0; i < cols->Count(); ++i) {
                TColumnTitleVz* t = cols->Items(i)->Title();
                if (t->FSortIndex > FSortIndex) --t->FSortIndex;
            }
            marked.Remove(col);
            FSortIndex = 0;
        }
    } else if (Value != smNoneVz) {
        // With a single sort column the others are unmarked by the same setter, and each that had
        // a marker empties the grid's list in the last branch. This column is therefore added to
        // the list only after the loop.
        for (int i = 0; i < cols->Count(); ++i)
            if (cols->Items(i) != col) cols->Items(i)->Title()->SetSortMarker(smNoneVz);
        FSortIndex = 1;
        marked.Clear();
        marked.Add(col);
    } else {
        FSortIndex = 0;
        marked.Clear();
    }
    RepaintSortMarker(g, col);
}

// Moves a sorted column to another place by swapping with the column that holds it. If this one is
// at 1 and another at 3, asking for 3 gives the other 1. A negative value counts as 0. In a live
// grid nothing happens when this column has no marker or no other sorted column holds the place:
// asking for 5 among three sorted columns changes nothing.
void TColumnTitleVz::SetSortIndex(int Value) {
    if (Value < 0) Value = 0;
    if (FSortIndex == Value) return;
    TColumnVz* col = Column();
    auto* cols = dynamic_cast<TDBGridColumnsVz*>(col->Collection());
    // Without a grid, or during an update, there is no swap, so two titles may hold the same place
    // for a while.
    if (!cols || cols->UpdateCount() > 0 || !cols->Grid()) {
        FSortIndex = Value;
        return;
    }
    if (FSortMarker == smNoneVz) return;
    TColumnsVzList& marked = cols->Grid()->SortMarkedColumns();
    for (int i = 0; i < cols->Count(); ++i) {
        TColumnVz* other = cols->Items(i);
        // Only another sorted column gives up its place: an index of 0 is no place in the sort.
        if (other == col || other->Title()->FSortIndex != Value || other->Title()->FSortMarker == smNoneVz) continue;
        other->Title()->FSortIndex = FSortIndex;
        FSortIndex = Value;
        // The grid's list follows the swap, so that its order stays that of the places. A column
        // missing from the list leaves it alone.
        const int a = marked.IndexOf(col), b = marked.IndexOf(other);
        if (a >= 0 && b >= 0) marked.Exchange(a, b);
        RepaintSortMarker(cols->Grid(), col);
        return;
    }
}

// Closes the gap this column leaves: when 2 leaves 1, 2, 3, the column at 3 moves to 2. The marker
// and the grid's sort-marked list are not touched; BeforeDestruction, which calls this, removes
// the column from the list itself. Titles are tested for null before they are read.
void TColumnTitleVz::LeaveSort() {
    if (FSortIndex <= 0) return;
    if (auto* cols = dynamic_cast<TDBGridColumnsVz*>(Column()->Collection()))
        for (int i = 0; i < cols->Count(); ++i)
            if (TColumnTitleVz* t = cols->Items(i)->Title(); t && t != this && t->FSortIndex > FSortIndex) --t->FSortIndex;
    FSortIndex = 0;
}

// The filter centre of the grid decides which marker a column gets first; without a grid or a
// centre it is smDownVz.
TSortMarkerVz TColumnTitleVz::GetFirstSortMarkerState() {
    TColumnVz* col = Column();
    TCustomDBGridVz* g = col ? col->Grid() : nullptr;
    TDBGridVzCenter* center = g ? g->FilterHost()->STFilterCenter() : nullptr;
    return center ? center->GetFirstSortMarkerState(g->FilterHost(), col) : smDownVz;
}

// Steps the marker on, as for a repeated click. With KeepMulti the cycle passes through no marker:
// if the first state is smDownVz it runs none, down, up, none, and if it is smUpVz it runs none,
// up, down, none. Without KeepMulti the other columns lose their markers first and this one just
// alternates between down and up.
void TColumnTitleVz::SetNextSortMarkerValue(bool KeepMulti) {
    TColumnVz* col = Column();
    if (!KeepMulti)
        if (auto* cols = dynamic_cast<TDBGridColumnsVz*>(col->Collection()))
            for (int i = 0; i < cols->Count(); ++i)
                if (cols->Items(i) != col) cols->Items(i)->Title()->SetSortMarker(smNoneVz);
    const TSortMarkerVz first = GetFirstSortMarkerState();
    switch (FSortMarker) {
    case smNoneVz: SetSortMarker(first); break;
    case smDownVz: SetSortMarker(KeepMulti && first == smUpVz ? smNoneVz : smUpVz); break;
    case smUpVz: SetSortMarker(KeepMulti && first == smDownVz ? smNoneVz : smDownVz); break;
    }
}

// A value set on the title wins; until then the grid's column defaults decide, and false applies
// without a grid.
bool TColumnTitleVz::ShowImageAndText() {
    if (FShowImageAndTextStored) return FShowImageAndText;
    TCustomDBGridVz* g = Column()->Grid();
    return g && g->ColumnDefValues() ? g->ColumnDefValues()->ColumnTitle()->ShowImageAndText() : false;
}

// Any call, even with the value already in force, marks it as stored and so cuts the title off
// from the grid's column defaults.
void TColumnTitleVz::SetShowImageAndText(bool Value) {
    FShowImageAndText = Value;
    FShowImageAndTextStored = true;
    if (TCustomDBGridVz* g = Column()->Grid()) g->Invalidate();
}

// The settings are made on a fresh font and copied over as a whole, so the target's earlier style
// does not carry into the number's font.
void TDBGridInnerVz::AssignSortIndexFont(TFont* F) {
    TFont f;
    f.SetName(u"Arial"_S);
    f.SetHeight(-8);
    F->Assign(&f);
}

// The room the marker takes in the title: 16 pixels, plus the place's number once two or more
// columns are sorted. If that does not fit the column's width less 4, it falls back to 14 pixels
// less, then to 0. With a number 5 pixels wide the full room is 21: a column of 25 gives 21, one
// of 24 gives 7, and one of 10 gives 0.
int TColumnTitleVz::GetSortMarkingWidth() {
    if (FSortIndex == 0) return 0;
    int w = 16;
    TCustomDBGridVz* g = Column()->Grid();
    if (g && g->SortMarkedColumns().Count() >= 2) {
        TCanvas* c = GetScreenCanvasVz();
        // TextWidth measures with the canvas's current font, so the number's font has to be set
        // first.
        TDBGridInnerVz::AssignSortIndexFont(c->Font());
        w += c->TextWidth(IntToStr(FSortIndex));
    }
    const int cw = Column()->Width() - 4;
    if (cw >= w) return w;
    if (cw >= w - 14) return w - 14;
    return 0;
}

// Room is kept only when the grid's filter is visible and placed in the titles and this column's
// own filter is visible too; if either is missing or hidden the width is 0.
int TColumnTitleVz::GetFilterButtonAreaWidth() {
    TCustomDBGridVz* g = Column()->Grid();
    if (!g || !g->STFilter() || !g->STFilter()->Visible() || g->STFilter()->Location() != stflInTitleFilterVz ||
        !Column()->STFilter() || !Column()->STFilter()->Visible())
        return 0;
    return TitleFilterButtonWidthVz(*g);
}

// The image's width plus 2 pixels, or 0 without a grid, an image list or an image index.
int TColumnTitleVz::ImageAreaWidth() {
    TCustomDBGridVz* g = Column()->Grid();
    return g && g->TitleImages() && ImageIndex() != -1 ? g->TitleImages()->Width() + 2 : 0;
}

// ---- defaults ----------------------------------------------------------------------------------

void TColumnTitleDefValuesVz::Assign(TPersistent* Source) {
    TAxisBarCaptionDefValuesVz::Assign(Source);
    // Goes through the setter, so Changed is called only when the value really differs.
    if (auto* s = dynamic_cast<TColumnTitleDefValuesVz*>(Source)) SetShowImageAndText(s->FShowImageAndText);
}

void TColumnTitleDefValuesVz::SetShowImageAndText(bool Value) {
    if (FShowImageAndText == Value) return;
    FShowImageAndText = Value;
    Changed();
}

void TColumnTitleDefValuesVz::Published(TPublished<TColumnTitleDefValuesVz>& P) {
    using T = TColumnTitleDefValuesVz;
    P.Boolean("ShowImageAndText", &T::ShowImageAndText, &T::SetShowImageAndText).Default(0);
}

// Title defaults of this class carry ShowImageAndText, the value TColumnTitleVz::ShowImageAndText
// falls back on.
TAxisBarCaptionDefValuesVz* TColumnDefValuesVz::CreateTitleDefValues() { return New<TColumnTitleDefValuesVz>(); }

void TColumnDefValuesVz::Assign(TPersistent* Source) {
    TAxisBarDefValuesVz::Assign(Source);
    if (auto* s = dynamic_cast<TColumnDefValuesVz*>(Source)) FFooter.Assign(&s->FFooter);
}

// The value is copied into the object held here; null and the object itself are ignored.
void TColumnDefValuesVz::SetFooter(TColumnFooterDefValuesVz* Value) {
    if (Value && Value != &FFooter) FFooter.Assign(Value);
}

void TColumnDefValuesVz::Published(TPublished<TColumnDefValuesVz>& P) {
    P.Object("Footer", &TColumnDefValuesVz::Footer, &TColumnDefValuesVz::SetFooter);
}

void TColumnFooterDefValuesVz::Published(TPublished<TColumnFooterDefValuesVz>& P) {
    P.Boolean("ToolTips", &TColumnFooterDefValuesVz::ToolTips, &TColumnFooterDefValuesVz::SetToolTips).Default(0);
}

// ---- the column --------------------------------------------------------------------------------

TColumnVz::TColumnVz(TCollection* Collection) : TBaseColumnVz(Collection) {}

// The footers and the filter are made here rather than in the constructor, because virtual calls
// made from a C++ constructor would not reach a derived class's overrides. The grid's layout is
// held meanwhile, unless the collection is already in an update, and is released on both the
// normal and the throwing path.
void TColumnVz::AfterConstruction() {
    auto* cols = dynamic_cast<TDBGridColumnsVz*>(Collection());
    TCustomDBGridVz* g = cols ? cols->Grid() : nullptr;
    const bool bracket = g && cols->UpdateCount() == 0;
    if (bracket) g->BeginLayout();
    try {
        TBaseColumnVz::AfterConstruction();
        FFooter = CreateFooter();
        FFooters = CreateFooters();
        FSTFilter = CreateSTFilter();
        FAutoFitColWidth = true;
        // Read last, so the initial width starts from the width the finished column reports.
        FInitWidth = Width();
    } catch (...) {
        if (bracket) g->EndLayout();
        throw;
    }
    if (bracket) g->EndLayout();
}

// Takes the column out of whatever the grid and the collection hold by pointer while its title and
// collection can still be reached. Only then does the base clean up and the column free its own
// parts. LeaveSort needs the title, so it has to run before the base.
void TColumnVz::BeforeDestruction() {
    if (auto* cols = dynamic_cast<TDBGridColumnsVz*>(Collection())) {
        if (cols->Grid()) cols->Grid()->SortMarkedColumns().Remove(this);
        // The places of the columns sorted after this one close up, so that the next column marked
        // takes a place of its own.
        if (Title()) Title()->LeaveSort();
        // Highlighted texts forget the column.
        if (cols->Grid())
            for (TGridHighlightTextParamsVz* h : TDBGridInnerVz::HighlightTextParams(*cols->Grid()))
                h->ColumnsList().Remove(this);
        if (cols->FUpDownBaseColumn == this) cols->FUpDownBaseColumn = nullptr;
    }
    TBaseColumnVz::BeforeDestruction();
    if (FFooter) FFooter->Free();
    FFooter = nullptr;
    if (FFooters) FFooters->Free();
    FFooters = nullptr;
    // The value list may have been made by the column's filter, so it is dropped before the filter
    // is freed.
    FFieldValueList.reset();
    if (FSTFilter) FSTFilter->Free();
    FSTFilter = nullptr;
}

TSTColumnFilterVz* TColumnVz::CreateSTFilter() { return New<TSTColumnFilterVz>(static_cast<IFilterHostColumnVz*>(this)); }

TCellButtonsVz* TColumnVz::CreateCellButtons() {
    return New<TDBGridCellButtonsVz>(this, TDBGridCellButtonVz::StaticClass());
}

// Copies the settings; the column keeps its own filter object and the caller keeps Value.
void TColumnVz::SetSTFilter(TSTColumnFilterVz* Value) { FSTFilter->Assign(Value); }

// Gives the distinct values for the filter's list, made on first use and then kept. They come from
// the filter's ListSource if it has one, else from the grid's data set when that is a
// TCustomMemTableVz; with neither the result is null. The column owns the list, so callers must
// not free it.
IMemTableDataFieldValueListVz* TColumnVz::GetCurrentFieldValueList() {
    TCustomDBGridVz* g = Grid();
    TDataSet* ds = g && g->DataLink() ? g->DataLink()->DataSet() : nullptr;
    // With a ListSource the check against the grid's data set and field is skipped, since the list
    // does not come from them.
    const bool listed = FSTFilter && FSTFilter->ListSource();
    const String name = FieldName();
    // A list made over another data set or field, or over one since freed, is of no use.
    if (FFieldValueList && !listed &&
        (!FFieldValueListDataSet || ds != FFieldValueListDataSet.Get() || name != FFieldValueListFieldName))
        FFieldValueList.reset();
    if (!FFieldValueList) {
        IMemTableDataFieldValueListVz* list = nullptr;
        if (listed) list = FSTFilter->GetFieldValueList().release();
        else if (auto* table = dynamic_cast<TCustomMemTableVz*>(ds)) list = table->GetFieldValueList(name).release();
        if (!list) return nullptr;
        FFieldValueList.reset(dynamic_cast<TObject*>(list));
        FFieldValueListDataSet = ds;
        FFieldValueListFieldName = name;
    }
    return dynamic_cast<IMemTableDataFieldValueListVz*>(FFieldValueList.get());
}

// The next GetCurrentFieldValueList builds the list anew. The collection calls this for every
// column when the data set is opened or closed.
void TColumnVz::STFilterDropValueList() { FFieldValueList.reset(); }

void TColumnVz::OptimizeWidth() {
    if (TCustomDBGridVz* g = Grid()) {
        TColumnsVzList list;
        list.Add(this);
        g->OptimizeColsWidth(list, -1, 0);
    }
}

// A handler replaces the default filtering entirely; the default does not run after it.
void TColumnVz::DropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName, TListSearchFilterTypeVz Operation,
                                           const String& FilterText) {
    if (OnDropDownBoxApplyTextFilter) OnDropDownBoxApplyTextFilter(Grid(), this, FilterText, Operation, FieldName, DataSet);
    else DefaultDropDownBoxApplyTextFilter(DataSet, FieldName, Operation, FilterText);
}

// Tells whether a group footer can compute this value over the column's field. A sum takes numbers
// and booleans, an average numbers only, and the remaining kinds take any field. A Boolean field
// thus allows a sum but no average, and a text field neither. Without a field nothing can be
// computed.
bool TColumnVz::CanApplyAggregateFunction(TGroupFooterValueTypeVz FooterValueType) {
    TField* f = Field();
    if (!f || FooterValueType == gfvNonVz) return false;
    bool number = false;
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
        number = true;
        break;
    default: break;
    }
    if (FooterValueType == gfvSumVz) return number || f->DataType() == ftBoolean;
    if (FooterValueType == gfvAvgVz) return number;
    return true;
}

// This and the following STFilter members answer the column filter's questions. Where the grid,
// the lookup settings or the special row is missing they give null, false or an empty value, so
// the filter need not test for them.
IFilterHostGridVz* TColumnVz::STFilterGrid() { return Grid() ? Grid()->FilterHost() : nullptr; }

bool TColumnVz::STFilterLookupActive() { return LookupParams() && LookupParams()->Active(); }

String TColumnVz::STFilterLookupKeyFieldNames() { return LookupParams() ? LookupParams()->KeyFieldNames() : String(); }

String TColumnVz::STFilterLookupListKeyFieldNames() {
    return LookupParams() ? LookupParams()->LookupKeyFieldNames() : String();
}

TDataSet* TColumnVz::STFilterLookupDataSet() { return LookupParams() ? LookupParams()->LookupDataSet() : nullptr; }

String TColumnVz::STFilterLookupDisplayFieldName() {
    return LookupParams() ? LookupParams()->LookupDisplayFieldName() : String();
}

bool TColumnVz::STFilterSpecRowVisible() { return DropDownSpecRow() && DropDownSpecRow()->Visible(); }

String TColumnVz::STFilterSpecRowCellText() { return DropDownSpecRow() ? DropDownSpecRow()->GetCellText(0) : String(); }

Variant TColumnVz::STFilterSpecRowValue() { return DropDownSpecRow() ? DropDownSpecRow()->Value() : Variant(); }

bool TColumnVz::STFilterShowsKeysByPickList() {
    const TAxisBarVzType t = GetBarType();
    return t == ctKeyPickList || t == ctKeyImageList || t == ctCheckboxes;
}

// Looked up through the collection at each call; null for a column outside a TDBGridColumnsVz,
// which callers must allow for.
TCustomDBGridVz* TColumnVz::Grid() const {
    auto* cols = dynamic_cast<TDBGridColumnsVz*>(Collection());
    return cols ? cols->Grid() : nullptr;
}

// Copies another column inside one collection update, so the grid follows once at the end. A
// source of another class is left to the base.
void TColumnVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TColumnVz*>(Source);
    if (!s) {
        TBaseColumnVz::Assign(Source);
        return;
    }
    TCollection* c = Collection();
    if (c) c->BeginUpdate();
    try {
        // Needed because some settings are copied only if the source has them set: a width not
        // assigned there must not leave this column's old width behind.
        RestoreDefaults();
        TBaseColumnVz::Assign(Source);
        // The bounds first: the width copied is the source's, not one cut to the old bounds.
        FMinWidth = s->FMinWidth;
        FMaxWidth = s->FMaxWidth;
        if (s->FWidthAssigned) SetWidth(s->Width());
        // Written to the fields directly after SetWidth, so the fitting takes the source's initial
        // width as it is.
        FInitWidth = s->FInitWidth;
        FAutoFitColWidth = s->FAutoFitColWidth;
        OnGetCellParams = s->OnGetCellParams;
        FFooter->Assign(s->FFooter);
        FFooters->Assign(s->FFooters);
        FSTFilter->Assign(s->FSTFilter);
        FHideDuplicates = s->FHideDuplicates;
        FInRowLinePos = s->FInRowLinePos;
        FInRowLineHeight = s->FInRowLineHeight;
    } catch (...) {
        if (c) c->EndUpdate();
        throw;
    }
    if (c) c->EndUpdate();
}

// Without a grid the width is 64; with a field it follows the field's display width, else the
// grid's default.
int TColumnVz::DefaultWidth() {
    TCustomDBGridVz* g = Grid();
    if (!g) return 64;
    if (TField* f = Field()) return FieldDefaultWidth(f);
    return g->DefaultColWidth();
}

// Characters times the width of a zero in the column's font, plus 4: ten characters at 6 pixels
// give 64.
int TColumnVz::FieldDefaultWidth(TField* F) {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Font());
    return F->DisplayWidth() * c->TextWidth(u"0"_S) + 4;
}

// An unassigned width is computed at each call and so follows the field and the font.
int TColumnVz::GetWidth() { return FWidthAssigned ? FWidth : DefaultWidth(); }

// A bound of 0 or less does not limit. The minimum is applied last and wins over a smaller
// maximum: with a maximum of 50 and a minimum of 80, a value of 60 becomes 50 and then 80.
int TColumnVz::ClampWidth(int Value) const {
    if (FMaxWidth > 0 && Value > FMaxWidth) Value = FMaxWidth;
    if (FMinWidth > 0 && Value < FMinWidth) Value = FMinWidth;
    return Value;
}

// Sets the width, and for a default column with a field in a live grid also the field's display
// width. The column takes a width of its own only where the field's cannot stand for it.
void TColumnVz::SetWidth(int Value) {
    // -1 leaves the width as it is; any other negative width is none.
    if (Value < -1) Value = 0;
    TCustomDBGridVz* g = Grid();
    if (IsDefaultBar() && g && g->HandleAllocated() && Field()) {
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(Font());
        const int zero = std::max(1, c->TextWidth(u"0"_S));
        const int avg = c->TextWidth(u"x"_S);
        // Turns pixels back into characters, the reverse of FieldDefaultWidth. With a zero 6
        // pixels wide and an x of 5, a width of 64 gives (64 + 2 - 3) / 6 = 10 characters, which
        // again make 64 pixels.
        Field()->SetDisplayWidth((Value + avg / 2 - 3) / zero);
        // The layout comes from the data set and the column has no width of its own, so it goes on
        // reading its width from the field just changed.
        if (g->LayoutFromDataset() && !FWidthAssigned) return;
    }
    const bool loading = g && g->ComponentState().Contains(csLoading);
    // DefaultWidth already reflects the display width set above. In the example 64 equals it and
    // is not stored, while 66 also gives 10 characters, differs from 64 and is stored. While the
    // grid loads, even an equal value is kept as assigned.
    if (Value != -1 && (FWidthAssigned || Value != DefaultWidth() || loading)) {
        FWidth = ClampWidth(Value);
        FWidthAssigned = true;
    }
    if (g) NotifyChanged(false);
}

// The first visible column also holds the extra width in front of it, which Width leaves out.
int TColumnVz::FullWidth() {
    TCustomDBGridVz* g = Grid();
    if (g && TDBGridInnerVz::FirstVisibleColumn(*g) == this) return Width() + g->ExtraFirstColumnWidth();
    return Width();
}

// Raising the minimum above the present width widens the column at once; lowering it leaves the
// width alone.
void TColumnVz::SetMinWidth(int Value) {
    if (FMinWidth == Value) return;
    FMinWidth = Value;
    if (Value > 0 && Width() < Value) SetWidth(Value);
}

// Narrows a column wider than the new maximum. SetWidth still applies the minimum, so a larger
// minimum prevails.
void TColumnVz::SetMaxWidth(int Value) {
    if (FMaxWidth == Value) return;
    FMaxWidth = Value;
    if (Value > 0 && Width() > Value) SetWidth(Value);
}

// In a grid that fits its columns the width goes back to the initial one, whether fitting is
// switched on or off for the column. While loading, the widths being read are left alone.
void TColumnVz::SetAutoFitColWidth(bool Value) {
    if (FAutoFitColWidth == Value) return;
    FAutoFitColWidth = Value;
    TCustomDBGridVz* g = Grid();
    if (g && g->CanAutoFitColWidths() && !g->ComponentState().Contains(csLoading)) SetWidth(FInitWidth);
    NotifyChanged(false);
}

void TColumnVz::SetHideDuplicates(bool Value) {
    if (FHideDuplicates == Value) return;
    FHideDuplicates = Value;
    if (TCustomDBGridVz* g = Grid()) g->Invalidate();
}

void TColumnVz::SetInRowLinePos(int Value) {
    if (FInRowLinePos == Value) return;
    FInRowLinePos = Value;
    NotifyChanged(true);
}

void TColumnVz::SetInRowLineHeight(int Value) {
    if (FInRowLineHeight == Value) return;
    FInRowLineHeight = Value;
    NotifyChanged(true);
}

bool TColumnVz::IsEditButtonDrawn(int, int Row) {
    TCustomDBGridVz* g = Grid();
    return g ? g->IsDrawEditButton(this, Row) : AlwaysShowEditButton();
}

// Params must be a TColCellParamsVz, as the casts below are unchecked.
void TColumnVz::GetColCellParams(bool EditMode, TAxisColCellParamsVz* Params) {
    TBaseColumnVz::GetColCellParams(EditMode, Params);
    // The centre's defaults come first: the column's own handler has the last word.
    if (TCustomDBGridVz* g = Grid()) DBGridVzCenter()->GetColCellParams(g, this, static_cast<TColCellParamsVz*>(Params));
    if (OnGetCellParams) OnGetCellParams(this, EditMode, static_cast<TColCellParamsVz*>(Params));
}

// With row lines shown, one pixel of the row belongs to the line: a base height of 20 gives 19.
int TColumnVz::GetCellHeight(int Row) {
    int h = TBaseColumnVz::GetCellHeight(Row);
    TCustomDBGridVz* g = Grid();
    if (g && g->Options().Contains(dgRowLines)) --h;
    return h;
}

// In an active row panel the column's own number of lines decides on wrapping, and RowHeight is
// not looked at.
bool TColumnVz::CurLineWordWrap(int RowHeight) {
    if (!WordWrap()) return false;
    TCustomDBGridVz* g = Grid();
    if (g && g->RowPanel() && g->RowPanel()->Active()) return InRowLineHeight() > 1;
    return TBaseColumnVz::CurLineWordWrap(RowHeight);
}

// ---- the collection ----------------------------------------------------------------------------

TDBGridColumnsVz::TDBGridColumnsVz(TCustomDBGridVz* AGrid, TClass ColumnClass)
    : TBaseColumnsVz(AGrid, ColumnClass), FGrid(AGrid) {}

TColumnVz* TDBGridColumnsVz::FindColumnByName(const String& Name) const {
    return static_cast<TColumnVz*>(FindBarByName(Name));
}

// Targets holds each column with its wanted rank. The sort is stable, so columns of equal rank
// keep the order they were given in. The places are then filled from the left, and a move to pos
// does not disturb the columns already placed before it. Each Index is read afresh because earlier
// moves have shifted the later columns.
void TDBGridColumnsVz::PlaceInOrder(std::vector<std::pair<TColumnVz*, int>> Targets) {
    std::stable_sort(Targets.begin(), Targets.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
    for (std::size_t pos = 0; pos < Targets.size(); ++pos)
        if (Targets[pos].first->Index() != static_cast<int>(pos)) Targets[pos].first->SetIndex(static_cast<int>(pos));
}

void TDBGridColumnsVz::GetColumnNames(TStrings* List) const { GetBarNames(List); }

bool TDBGridColumnsVz::ExistFooterValueType(TFooterValueType ValueType) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Footer()->ValueType() == ValueType) return true;
    return false;
}

// Finds the first and last visible column of each zone. With ten columns, two frozen and one
// contra, scrollEnd is 8: frozen is 0 to 1, scrolling 2 to 8 and contra 9. A zone that is empty or
// wholly hidden gives null for both ends.
void TDBGridColumnsVz::UpdateZoneVisibleColumns(int Frozen, int Contra) {
    auto first = [this](int From, int To) -> TColumnVz* {
        for (int i = std::max(0, From); i <= To && i < Count(); ++i)
            if (Items(i)->Visible()) return Items(i);
        return nullptr;
    };
    auto last = [this](int From, int To) -> TColumnVz* {
        for (int i = std::min(To, Count() - 1); i >= From && i >= 0; --i)
            if (Items(i)->Visible()) return Items(i);
        return nullptr;
    };
    const int scrollEnd = Count() - Contra - 1;
    FFirstFrozenVisibleColumn = first(0, Frozen - 1);
    FLastFrozenVisibleColumn = last(0, Frozen - 1);
    FFirstScrollVisibleColumn = first(Frozen, scrollEnd);
    FLastScrollVisibleColumn = last(Frozen, scrollEnd);
    FFirstContraVisibleColumn = first(scrollEnd + 1, Count() - 1);
    FLastContraVisibleColumn = last(scrollEnd + 1, Count() - 1);
}

// Value lists made from the data before the change must not be offered afterwards.
void TDBGridColumnsVz::ActiveChanged() {
    TBaseColumnsVz::ActiveChanged();
    for (int i = 0; i < Count(); ++i) Items(i)->STFilterDropValueList();
}

// Walks to the nearest editable column without wrapping round. The contra columns at the end are
// not entered, and ForColumn itself comes back when there is none. An active row panel set to
// left-to-right priority uses its own order instead.
TColumnVz* TDBGridColumnsVz::GetNextTabColumn(TColumnVz* ForColumn, bool GoForward) {
    if (FGrid && FGrid->RowPanel() && FGrid->RowPanel()->Active() &&
        FGrid->RowPanel()->TabNavigationType() == rpntLeftToRightPriorityVz)
        return GetNextHorzColumn(ForColumn, GoForward, true, true);
    const int contra = FGrid ? FGrid->ContraColCount() : 0;
    const int start = ForColumn->Index();
    int i = start;
    for (;;) {
        i += GoForward ? 1 : -1;
        if (i >= Count() - contra || i < 0 || i == start) return ForColumn;
        if (Items(i)->CanEditCell()) return Items(i);
    }
}

TColumnVz* TDBGridColumnsVz::GetFirstTabColumn() {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Visible() && Items(i)->CanEditCell()) return Items(i);
    return nullptr;
}

// By default the last visible, editable column before the contra columns, or null when there is
// none.
TColumnVz* TDBGridColumnsVz::GetLastTabColumn() {
    const int contra = FGrid ? FGrid->ContraColCount() : 0;
    TColumnVz* last = nullptr;
    if (FGrid && FGrid->RowPanel() && FGrid->RowPanel()->Active() &&
        FGrid->RowPanel()->TabNavigationType() == rpntLeftToRightPriorityVz) {
        // The last one in reading order: the lowest line, then the rightmost.
        for (int i = 0; i < Count(); ++i) {
            TColumnVz* c = Items(i);
            if (!c->Visible() || !c->CanEditCell()) continue;
            const TColumnVzInRowPanelPlacement &p = c->RowPlacement();
            // A lower line beats any position to the right: a cell at Top 20, Left 0 comes after
            // one at Top 0, Left 200.
            if (!last || p.Top > last->RowPlacement().Top ||
                (p.Top == last->RowPlacement().Top && p.Left > last->RowPlacement().Left))
                last = c;
        }
        return last;
    }
    for (int i = 0; i < Count() - contra; ++i)
        if (Items(i)->Visible() && Items(i)->CanEditCell()) last = Items(i);
    return last;
}

void TDBGridColumnsVz::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    // The base tells the grid of a column that leaves (AxisBarDeleting). A level losing its column
    // there is told of once the column is out and the grid has followed (Update): the handler may
    // free the grid.
    TDBGridVzDataGroupsVz* groups = FGrid && !FGrid->ComponentState().Contains(csDestroying) ? FGrid->DataGrouping() : nullptr;
    // Paired with ColumnsTellingEnd in the guard below, which holds the grouping's announcements
    // while the base passes the change on.
    if (groups) groups->ColumnsTellingBegin();
    {
        TGroupFinallyVz told([groups] {
            if (groups) groups->ColumnsTellingEnd();
        });
        TBaseColumnsVz::Notify(Item, Action);
    }
    if (Action == cnExtracting) {
        // A column that goes takes no zone's end with it.
        for (TColumnVz** c : {&FUpDownBaseColumn, &FFirstScrollVisibleColumn, &FLastScrollVisibleColumn,
                              &FFirstContraVisibleColumn, &FLastContraVisibleColumn, &FFirstFrozenVisibleColumn,
                              &FLastFrozenVisibleColumn})
            if (*c == Item) *c = nullptr;
    }
}

namespace {
// The grid follows a change of its columns (of Item, or of all with nullptr).
// False when a handler run by the new layout freed the grid (a window closed by it), the columns
// with it.
bool ColumnsChangedInGridVz(TDBGridColumnsVz& Cols, TCustomDBGridVz* FGrid, TCollectionItem* Item) {
    const TWeakRef<TCustomDBGridVz> alive(FGrid);
    // The group footers' items follow the columns added, moved, removed or given another field, so
    // that each column shows its own total; a level's column given another field groups anew.
    if (TDBGridVzDataGroupsVz* groups = FGrid->DataGrouping()) {
        // Runs before the layout, so the footers already match the columns when the grid is laid
        // out.
        groups->ColumnsChanged();
        if (Item && groups->IsGroupingWorks() && groups->LevelColumnRebound(Item)) groups->ActiveGroupingStructChanged();
    }
    if (Item) {
        auto* col = static_cast<TColumnVz*>(Item);
        const int gc = FGrid->DataColToGridCol(col->Index());
        if (gc < FGrid->ColCount()) FGrid->RepaintColumn(gc);
        // Without fitting, or while the grid is itself changing the widths, the initial widths are
        // left alone and the grid is just laid out again.
        if (!FGrid->CanAutoFitColWidths() || TDBGridInnerVz::ColumnWidthsChanging(*FGrid)) {
            FGrid->LayoutChanged();
            if (!alive) return false;
        } else {
            // The column's share follows its new width, taken from the next column's, so that the
            // columns after the next keep theirs.
            // Only the first visible column holds the groups' indent besides its own width.
            const int indent = col == TDBGridInnerVz::FirstVisibleColumn(*FGrid) ? FGrid->ExtraFirstColumnWidth() : 0;
            // The grid still has the width laid out before the change, so cw is the old width
            // against which the new one is scaled.
            const int cw = gc < FGrid->FullColCount() ? FGrid->GetColClientWidth(gc) - indent : 0;
            const int old = col->InitWidth();
            // Guards the division below: a column with no laid-out width takes its new width as
            // the share.
            if (cw < 1) col->SetInitWidth(col->Width());
            else col->SetInitWidth(MulDiv(col->InitWidth(), col->Width(), cw));
            if (col->Index() < Cols.Count() - 1) {
                TColumnVz* next = Cols.Items(col->Index() + 1);
                next->SetInitWidth(std::max(0, next->InitWidth() + old - col->InitWidth()));
            }
            FGrid->LayoutChanged();
            if (!alive) return false;
        }
    } else {
        // Markers changed during an update did not reach the grid's sort-marked list, as
        // SetSortMarker returns early then; this call comes before the new layout.
        FGrid->SetSortMarkedColumns();
        FGrid->LayoutChanged();
        if (!alive) return false;
    }
    const int sel = FGrid->SelectedIndex();
    // A selection that points past the end or at a hidden column moves to the first visible one. A
    // negative index stays, and so does the selection when no column is visible.
    if (sel >= Cols.Count() || (sel >= 0 && !Cols.Items(sel)->Visible())) {
        for (int i = 0; i < Cols.Count(); ++i)
            if (Cols.Items(i)->Visible()) {
                FGrid->SetSelectedIndex(i);
                break;
            }
    }
    // Tested once more, since selecting another column comes after the last check.
    return bool(alive);
}
}  // namespace

// Called by the collection when a column changed, or with null for a change of the whole. Nothing
// is done while the grid loads or is being destroyed.
void TDBGridColumnsVz::Update(TCollectionItem* Item) {
    if (!FGrid || FGrid->ComponentState().Contains(csLoading) || FGrid->ComponentState().Contains(csDestroying))
        return;
    // A level that lost its column is told of at the end, when the grid has followed the columns:
    // the handler may free the grid.
    TDBGridVzDataGroupsVz* groups = FGrid->DataGrouping();
    if (groups) groups->ColumnsTellingBegin();
    // The grouping goes with a grid freed meanwhile.
    const TWeakRef<TCustomDBGridVz> alive(FGrid);
    {
        TGroupFinallyVz told([groups, &alive] {
            if (groups && alive) groups->ColumnsTellingEnd();
        });
        // False means the grid, and this collection with it, is gone: no member may be touched
        // after it.
        if (!ColumnsChangedInGridVz(*this, FGrid, Item)) return;
    }
    // Kept as the last step, since a handler run here may free the grid and this collection.
    if (groups) groups->AnnounceHeld();
}

// ---- property interceptors -----------------------------------------------------------------------

TColumnVz* TColumnVzPropertyInterceptor::Column() const { return dynamic_cast<TColumnVz*>(Target()); }

void TColumnVzPropertyInterceptor::Published(TPublished<TColumnVzPropertyInterceptor>& P) {
    using I = TColumnVzPropertyInterceptor;
    P.Integer("Width", &I::Width, &I::SetWidth).NoDefault();
}

int TColumnVzPropertyInterceptor::Width() const {
    TColumnVz* c = Column();
    return c ? c->Width() : 0;
}

// Width always reads the width shown, so in a grid that fits its columns the stored widths come
// back as weights: 200 and 100 restore a share of two to one.
void TColumnVzPropertyInterceptor::SetWidth(int Value) {
    TColumnVz* c = Column();
    if (!c) return;
    TCustomDBGridVz* g = c->Grid();
    if (g && g->AutoFitColWidths()) c->SetInitWidth(Value);
    else c->SetWidth(Value);
}

TDBGridColumnsVz* TColumnsVzPropertyInterceptor::Columns() const { return dynamic_cast<TDBGridColumnsVz*>(Target()); }

void TColumnsVzPropertyInterceptor::Published(TPublished<TColumnsVzPropertyInterceptor>& P) {
    using I = TColumnsVzPropertyInterceptor;
    P.String("ColumnsIndex", &I::ColumnsIndex, &I::SetColumnsIndex);
}

// Columns ID and Name give "ID","Name", quotes included; without a target the text is empty.
String TColumnsVzPropertyInterceptor::ColumnsIndex() const {
    TDBGridColumnsVz* cols = Columns();
    String s;
    for (int i = 0; cols && i < cols->Count(); ++i) {
        if (i > 0) s += u',';
        s += u'"' + cols->Items(i)->FieldName() + u'"';
    }
    return s;
}

// Restores a stored order. Each column starts with its present index as its rank, and the columns
// named get the position of their name instead. With columns A, B, C and the names X, C, A, where
// X is unknown, the ranks are A 2, B 1, C 1 and the order becomes B, C, A. Of several columns with
// the same field only the first is ranked.
void TColumnsVzPropertyInterceptor::SetColumnsIndex(const String& Value) {
    FColumnsIndex = Value;
    TDBGridColumnsVz* cols = Columns();
    if (!cols) return;
    auto names = NewOwned<TStringList>();
    names->SetCommaText(Value);
    // The i-th name's column goes to place i; a name the grid lacks leaves its place to the columns
    // that keep theirs, and those named later still follow in the order stored.
    std::vector<std::pair<TColumnVz*, int>> targets;
    for (int j = 0; j < cols->Count(); ++j) targets.emplace_back(cols->Items(j), j);
    for (int i = 0; i < names->Count(); ++i)
        for (auto& t : targets)
            if (AnsiCompareStrVz(t.first->FieldName(), names->Strings(i)) == 0) {
                t.second = i;
                break;
            }
    // All moves form one update, closed on the throwing path too, so the grid is not laid out
    // after each move.
    cols->BeginUpdate();
    try {
        cols->PlaceInOrder(std::move(targets));
    } catch (...) {
        cols->EndUpdate();
        throw;
    }
    cols->EndUpdate();
}

namespace {
// The grid library's registrations for the property stores.
const bool ColumnInterceptorsRegisteredVz = [] {
    // Runs while the library's static objects are initialised; the constant exists only to make
    // that happen.
    RegisterClassPropertyInterceptorVz(TColumnVz::StaticClass(), TColumnVzPropertyInterceptor::StaticClass());
    RegisterClassPropertyInterceptorVz(TDBGridColumnsVz::StaticClass(), TColumnsVzPropertyInterceptor::StaticClass());
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TColCellParamsVz::~TColCellParamsVz() = default;
TDBGridColumnVz::~TDBGridColumnVz() = default;
TDBGridCellButtonVz::~TDBGridCellButtonVz() = default;
TDBGridCellButtonsVz::~TDBGridCellButtonsVz() = default;

// Out of line: each class's vtable and typeinfo have their home in this library.
TColumnVzPropertyInterceptor::~TColumnVzPropertyInterceptor() = default;
TColumnsVzPropertyInterceptor::~TColumnsVzPropertyInterceptor() = default;
