/*
 * Shows a dataset's records in a plain cell grid and lets them be edited in place. A data link
 * turns dataset events into grid calls; the grid rebuilds its columns, sizes the link's record
 * buffer to the rows that fit and keeps its current row on the link's active record. Keys and
 * clicks take the opposite path: they move the dataset, and the grid's row follows. Typed text
 * stays pending until the link's UpdateData writes it to the selected column's field, so it must
 * be written before the selected column changes. Painting makes each row's record active for a
 * moment.
 */
#include "platform/dbctrls/dbgrids.h"

#include "platform/gui/dialogs.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/rtl/sysutils.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Pixels given to grid column 0 when the indicator is shown; DrawIndicator centres its marks in
// it.
constexpr int IndicatorWidth = 11;
// Used for a column without a grid or a field, and for the one blank column of a grid that has no
// columns.
constexpr int DefaultColumnWidth = 64;
const char* const SDeleteRecordQuestion = "Delete record?";

// Text measurement outside painting, with a font at the screen's resolution.
class TMeasure {
public:
    explicit TMeasure(TFont* Font) {
        // The canvas only borrows FDC, so the destructor detaches it before the members are
        // destroyed.
        FCanvas.SetHandle(&FDC);
        FCanvas.Font()->Assign(Font);
    }
    ~TMeasure() { FCanvas.SetHandle(nullptr); }
    int Width(const String& S) { return FCanvas.TextWidth(S); }
    int Height() { return FCanvas.TextHeight(QStringLiteral("Wg")); }

private:
    TMeasureDC FDC;
    TCanvas FCanvas;
};

// The framework's cell text: DX pixels in from the left, 3 from the right or centred as the
// alignment says, DY from the top, clipped to the cell and on an opaque background. The device
// context places a centred or right-aligned text by its width, so the text is measured once, by
// the drawing; an empty text is the background alone.
void WriteText(TCanvas* Canvas, const TRect& R, int DX, int DY, const String& Text, TAlignment Alignment) {
    // The shortcut holds only for a solid brush, where a filled rectangle equals an empty text on
    // an opaque background; other brush styles still go through TextRect.
    if (Text.isEmpty() && Canvas->Brush()->Style() == bsSolid) {
        Canvas->FillRect(R);
        return;
    }
    unsigned align = TA_LEFT;
    // For a cell from 10 to 110 with DX 2, left-aligned text starts at 12, right-aligned text ends
    // at 107 and centred text has its middle at 60.
    int x = R.Left + DX;
    if (Alignment == taRightJustify) {
        align = TA_RIGHT;
        x = R.Right - 3;
    } else if (Alignment == taCenter) {
        align = TA_CENTER;
        x = R.Left + R.Width() / 2;
    }
    HDC dc = Canvas->Handle();
    // SetTextAlign returns the flags it replaces, so this first call is there to read them. The
    // next one swaps only the horizontal bits and keeps the rest, such as the vertical alignment.
    const unsigned was = dc->SetTextAlign(TA_LEFT);
    dc->SetTextAlign((was & ~(TA_CENTER | TA_RIGHT)) | align);
    try {
        Canvas->TextRect(R, x, R.Top + DY, Text);
    } catch (...) {
        // The device context outlives this call, so its flags are put back on the failing path
        // too; otherwise later cells would be drawn with this cell's alignment.
        dc->SetTextAlign(was);
        throw;
    }
    dc->SetTextAlign(was);
}

// The focus went to this widget, or to one of its children.
bool FocusInside(QWidget* W) {
    QWidget* f = QApplication::focusWidget();
    return W && f && (f == W || W->isAncestorOf(f));
}

}  // namespace

namespace DBGrids {

// ================================================================================================
// TColumnTitle

TColumnTitle::TColumnTitle(TColumn* Column) : FColumn(Column), FFont(New<TFont>()) {
    // Callers change the font through the pointer that Font() returns. This hook is how such a
    // change becomes an assigned value of the column.
    FFont->OnChange = TNotifyEvent(this, &TColumnTitle::FontChanged);
}

TColumnTitle::~TColumnTitle() = default;

String TColumnTitle::Caption() const {
    // An assigned caption wins even when it is empty. Without one the field's label is used, and
    // the field name stands in while no field can be found, as with a closed dataset.
    if (FColumn->FAssignedValues.Contains(cvTitleCaption)) return FCaption;
    if (TField* f = FColumn->Field()) return f->DisplayLabel();
    return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const String& Value) {
    FCaption = Value;
    // The value counts as assigned from here on, even when it equals the default, and stops
    // following the field until RestoreDefaults.
    FColumn->FAssignedValues.Include(cvTitleCaption);
    FColumn->Changed(false);
}

TAlignment TColumnTitle::Alignment() const {
    return FColumn->FAssignedValues.Contains(cvTitleAlignment) ? FAlignment : taLeftJustify;
}

void TColumnTitle::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    FColumn->FAssignedValues.Include(cvTitleAlignment);
    FColumn->Changed(false);
}

TColor TColumnTitle::Color() const {
    if (FColumn->FAssignedValues.Contains(cvTitleColor)) return FColor;
    TCustomDBGrid* g = FColumn->Grid();
    return g ? g->FixedColor() : clBtnFace;
}

void TColumnTitle::SetColor(TColor Value) {
    FColor = Value;
    FColumn->FAssignedValues.Include(cvTitleColor);
    FColumn->Changed(false);
}

void TColumnTitle::RefreshDefaultFont() {
    // A title with its own font keeps it. Otherwise the grid's title font is copied in again at
    // each request, so later changes to that font reach the title.
    if (FColumn->FAssignedValues.Contains(cvTitleFont)) return;
    TCustomDBGrid* g = FColumn->Grid();
    if (!g) return;
    // Copying the font fires its OnChange. Without the flag FontChanged would take the copied
    // default for a font set by the caller.
    FUpdatingFont = true;
    FFont->Assign(g->TitleFont());
    FUpdatingFont = false;
}

TFont* TColumnTitle::Font() {
    RefreshDefaultFont();
    return FFont.get();
}

void TColumnTitle::FontChanged(TObject*) {
    if (FUpdatingFont) return;
    FColumn->FAssignedValues.Include(cvTitleFont);
    FColumn->Changed(false);
}

void TColumnTitle::RestoreDefaults() {
    // The flags go first, because RefreshDefaultFont returns at once while cvTitleFont is still
    // assigned.
    FColumn->FAssignedValues -= TColumnValues{cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont};
    FCaption.clear();
    RefreshDefaultFont();
    FColumn->Changed(false);
}

void TColumnTitle::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TColumnTitle*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Only values assigned in the source are copied, so defaults stay defaults here. Values
    // already assigned in this title but not in the source are left alone.
    TColumnValues v = s->FColumn->FAssignedValues;
    if (v.Contains(cvTitleCaption)) SetCaption(s->FCaption);
    if (v.Contains(cvTitleAlignment)) SetAlignment(s->FAlignment);
    if (v.Contains(cvTitleColor)) SetColor(s->FColor);
    // No flag is set by hand: the assignment fires OnChange, and FontChanged marks cvTitleFont.
    if (v.Contains(cvTitleFont)) FFont->Assign(s->FFont.get());
}

// ================================================================================================
// TColumn

TColumn::TColumn(TCollection* Collection)
    : TCollectionItem(Collection), FTitle(New<TColumnTitle>(this)), FFont(New<TFont>()) {
    FFont->OnChange = TNotifyEvent(this, &TColumn::FontChanged);
}

TColumn::~TColumn() = default;

TCustomDBGrid* TColumn::Grid() const {
    // Null when the column sits in some other kind of collection, or in none; the callers fall
    // back to fixed defaults then.
    auto* c = dynamic_cast<TDBGridColumns*>(Collection());
    return c ? c->Grid() : nullptr;
}

void TColumn::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    FFieldName = Value;
    // The cached field belongs to the old name. Clearing it makes the next Field() call look the
    // new one up.
    FField = nullptr;
    Changed(false);
}

TField* TColumn::Field() {
    // The lookup waits until the field is asked for and the dataset is active. A failed lookup is
    // not remembered, so it is tried again at the next call; InternalLayout clears the cache in
    // each pass.
    if (!FField && !FFieldName.isEmpty()) {
        TCustomDBGrid* g = Grid();
        if (g && g->DataLink()->Active()) FField = g->DataLink()->DataSet()->FindField(FFieldName);
    }
    return FField;
}

void TColumn::SetField(TField* Value) {
    if (FField == Value) return;
    FField = Value;
    if (Value) FFieldName = Value->FieldName();
    Changed(false);
}

int TColumn::DefaultWidth() {
    TCustomDBGrid* g = Grid();
    TField* f = Field();
    if (!g || !f) return DefaultColumnWidth;
    int w;
    {
        TMeasure m(Font());
        // The width is the field's display width in digits, widened to the title when titles are
        // shown, plus 4 pixels. With 10 characters, a 7 pixel "0" and a title of 85 pixels:
        // max(70, 85) + 4 = 89.
        w = f->DisplayWidth() * m.Width(QStringLiteral("0"));
    }
    if (g->Options().Contains(dgTitles)) {
        TMeasure m(FTitle->Font());
        w = std::max(w, m.Width(FTitle->Caption()));
    }
    return w + 4;
}

int TColumn::Width() { return FAssignedValues.Contains(cvWidth) ? FWidth : DefaultWidth(); }

void TColumn::SetWidth(int Value) {
    // Negative widths become 0. Such a column still counts as visible, but MoveCol steps over it
    // when it is given a direction.
    FWidth = std::max(Value, 0);
    FAssignedValues.Include(cvWidth);
    Changed(false);
}

void TColumn::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    Changed(true);
}

TColor TColumn::Color() const {
    if (FAssignedValues.Contains(cvColor)) return FColor;
    TCustomDBGrid* g = Grid();
    return g ? g->Color() : clWindow;
}

void TColumn::SetColor(TColor Value) {
    FColor = Value;
    FAssignedValues.Include(cvColor);
    Changed(false);
}

void TColumn::RefreshDefaultFont() {
    if (FAssignedValues.Contains(cvFont)) return;
    TCustomDBGrid* g = Grid();
    if (!g) return;
    // As with the title, the flag keeps the copied grid font from being marked as the column's
    // own.
    FUpdatingFont = true;
    FFont->Assign(g->Font());
    FUpdatingFont = false;
}

TFont* TColumn::Font() {
    RefreshDefaultFont();
    return FFont.get();
}

void TColumn::FontChanged(TObject*) {
    if (FUpdatingFont) return;
    FAssignedValues.Include(cvFont);
    Changed(false);
}

TAlignment TColumn::Alignment() {
    if (FAssignedValues.Contains(cvAlignment)) return FAlignment;
    TField* f = Field();
    return f ? f->Alignment() : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    FAssignedValues.Include(cvAlignment);
    Changed(false);
}

bool TColumn::ReadOnly() {
    // The column can only add a restriction: an assigned false does not lift the read-only state
    // of the field.
    if (FAssignedValues.Contains(cvReadOnly) && FReadOnly) return true;
    TField* f = Field();
    return f && f->ReadOnly();
}

void TColumn::SetReadOnly(bool Value) {
    FReadOnly = Value;
    FAssignedValues.Include(cvReadOnly);
    Changed(false);
}

String TColumn::DisplayText() {
    TField* f = Field();
    return f ? f->DisplayText() : String();
}

void TColumn::RestoreDefaults() {
    // Field name and visibility are not among these values and keep their settings. The flags are
    // cleared before the font refresh, which would otherwise do nothing.
    FAssignedValues -= TColumnValues{cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly};
    RefreshDefaultFont();
    FTitle->RestoreDefaults();
    Changed(false);
}

void TColumn::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TColumn*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // The field name and the visibility are always copied, the other values only when the source
    // has them assigned.
    SetFieldName(s->FFieldName);
    TColumnValues v = s->FAssignedValues;
    if (v.Contains(cvColor)) SetColor(s->FColor);
    if (v.Contains(cvWidth)) SetWidth(s->FWidth);
    if (v.Contains(cvFont)) FFont->Assign(s->FFont.get());
    if (v.Contains(cvAlignment)) SetAlignment(s->FAlignment);
    if (v.Contains(cvReadOnly)) SetReadOnly(s->FReadOnly);
    SetVisible(s->FVisible);
    FTitle->Assign(s->FTitle.get());
}

String TColumn::GetDisplayName() { return FFieldName.isEmpty() ? ClassName() : FFieldName; }

// ================================================================================================
// TDBGridColumns

TDBGridColumns::TDBGridColumns(TCustomDBGrid* Grid, TClass ColumnClass) : TCollection(ColumnClass), FGrid(Grid) {}

TPersistent* TDBGridColumns::GetOwner() { return FGrid; }

TDBGridColumnsState TDBGridColumns::State() const {
    // The first column speaks for all of them. An empty collection counts as csDefault, so the
    // next layout may fill it from the fields.
    return Count() > 0 && Items(0)->FStored ? csCustomized : csDefault;
}

TColumn* TDBGridColumns::Add() {
    // The caller's columns replace the ones made from the fields.
    if (!FGrid->FRebuilding && Count() > 0 && State() == csDefault) {
        // FRebuilding keeps Clear from starting a layout, which would make the default columns
        // again before the caller's first one is added.
        FGrid->FRebuilding = true;
        Clear();
        FGrid->FRebuilding = false;
    }
    auto* c = static_cast<TColumn*>(TCollection::Add());
    // The same flag tells who is adding: columns made by InternalLayout, which sets it, are
    // automatic, and those added otherwise belong to the caller.
    c->FStored = !FGrid->FRebuilding;
    return c;
}

void TDBGridColumns::SetState(TDBGridColumnsState Value) {
    if (Value == State()) return;
    if (Value == csDefault) {
        // The old columns go without a layout; the LayoutChanged below then finds a csDefault
        // collection and makes the columns from the visible fields.
        FGrid->FRebuilding = true;
        Clear();
        FGrid->FRebuilding = false;
        FGrid->LayoutChanged();
    } else {
        RebuildColumns();
    }
}

void TDBGridColumns::RebuildColumns() {
    // Groups the changes, so the layout follows once at the end and not after each added column.
    BeginUpdate();
    try {
        FGrid->FRebuilding = true;
        Clear();
        // The flag must be off before the Add calls, because it makes Add mark the new columns as
        // stored, which is what turns the state into csCustomized. Without an active dataset
        // nothing is added and the state stays csDefault.
        FGrid->FRebuilding = false;
        if (FGrid->DataLink()->Active())
            for (TField* f : *FGrid->DataLink()->DataSet()->Fields())
                if (f->Visible()) Add()->SetFieldName(f->FieldName());
    } catch (...) {
        FGrid->FRebuilding = false;
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TDBGridColumns::RestoreDefaults() {
    BeginUpdate();
    for (int i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
    EndUpdate();
}

void TDBGridColumns::Update(TCollectionItem*) {
    // While the grid itself is rebuilding the columns, their change notices must not start another
    // layout.
    if (!FGrid->FRebuilding) FGrid->LayoutChanged();
}

// ================================================================================================
// TGridDataLink

TGridDataLink::TGridDataLink(TCustomDBGrid* Grid) : FGrid(Grid) { SetVisualControl(true); }

void TGridDataLink::Reset() {
    // This works in two stages: pending typing is dropped first by showing the record again, and
    // only a call with nothing pending cancels the dataset's edit. Esc in the grid therefore
    // undoes the cell first and the record second.
    if (FModified)
        RecordChanged(nullptr);
    else if (DataSet())
        DataSet()->Cancel();
}

void TGridDataLink::ActiveChanged() {
    FGrid->LinkActive(Active());
    FModified = false;
}

void TGridDataLink::DataSetChanged() {
    FGrid->DataChanged();
    FModified = false;
}

void TGridDataLink::DataSetScrolled(int Distance) { FGrid->Scroll(Distance); }

void TGridDataLink::FocusControl(TField** Field) {
    // Nothing happens when the request was already taken by someone else or the grid can't have
    // the focus. A match among the visible columns selects that column and clears the caller's
    // pointer to show that the request is served; a field without such a column leaves it set.
    if (!Field || !*Field || !FGrid->CanFocus()) return;
    for (TColumn* c : FGrid->FVisibleColumns) {
        if (c->Field() == *Field) {
            FGrid->SetSelectedIndex(c->Index());
            *Field = nullptr;
            FGrid->SetFocus();
            return;
        }
    }
}

void TGridDataLink::EditingChanged() { FGrid->EditingChanged(); }

void TGridDataLink::LayoutChanged() {
    FGrid->LayoutChanged();
    TDataLink::LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* Field) {
    // The record's values replace whatever the editor held.
    FModified = false;
    FGrid->RecordChanged(Field);
}

void TGridDataLink::UpdateData() {
    // Writing the field can report back through the dataset and ask for the data again; the flag
    // stops that second entry.
    if (FInUpdateData) return;
    if (!FModified) return;
    FInUpdateData = true;
    try {
        FGrid->UpdateData();
    } catch (...) {
        // The exception leaves before the clearing of FModified at the end, so a refused text is
        // not marked here as written.
        FInUpdateData = false;
        throw;
    }
    FInUpdateData = false;
    FModified = false;
}

// ================================================================================================
// TBookmarkList

int TBookmarkList::IndexOf(const TBookmark& Item) const {
    // Bookmarks are compared by the dataset when there is one, as equal positions need not have
    // equal contents; without a dataset plain equality decides. The search is linear and returns
    // -1 when nothing matches.
    TDataSet* ds = FGrid->DataLink()->DataSet();
    for (size_t i = 0; i < FList.size(); ++i)
        if (ds ? ds->CompareBookmarks(FList[i], Item) == 0 : FList[i] == Item) return static_cast<int>(i);
    return -1;
}

bool TBookmarkList::CurrentRowSelected() const {
    if (!FGrid->DataLink()->Active() || FList.empty()) return false;
    TDataSet* ds = FGrid->DataLink()->DataSet();
    if (ds->IsEmpty()) return false;
    // "Current" is the link's active record, so the painting code can ask about any visible row by
    // making that row active first.
    return IndexOf(ds->GetBookmark()) >= 0;
}

void TBookmarkList::SetCurrentRowSelected(bool Value) {
    if (!FGrid->DataLink()->Active()) return;
    TDataSet* ds = FGrid->DataLink()->DataSet();
    if (ds->IsEmpty()) return;
    TBookmark bm = ds->GetBookmark();
    // The lookup keeps the list free of duplicates. A request that changes nothing returns before
    // the repaint.
    int i = IndexOf(bm);
    if (Value && i < 0)
        FList.push_back(bm);
    else if (!Value && i >= 0)
        FList.erase(FList.begin() + i);
    else
        return;
    FGrid->Invalidate();
}

void TBookmarkList::Clear() {
    if (FList.empty()) return;
    FList.clear();
    FGrid->Invalidate();
}

void TBookmarkList::Delete() {
    TDataSet* ds = FGrid->DataLink()->DataSet();
    if (!ds) return;
    // Keeps the grid from following every single jump and deletion. Both ways out must enable the
    // controls again, or the grid would stay frozen.
    ds->DisableControls();
    try {
        while (!FList.empty()) {
            // Works from the back, and an entry leaves the list only after its record is gone.
            // When a deletion fails, that bookmark and the ones before it stay selected. Bookmarks
            // that are no longer valid are just dropped.
            TBookmark bm = FList.back();
            if (ds->BookmarkValid(bm)) {
                ds->GotoBookmark(bm);
                ds->Delete();
            }
            FList.pop_back();
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// ================================================================================================
// TDBGridInplaceEdit

void TDBGridInplaceEdit::UpdateContents() {
    auto* g = static_cast<TCustomDBGrid*>(Grid());
    if (!g) return;
    SetEditMask(String());
    // GetEditText also stores the text in FEditText, which RecordChanged later compares with the
    // field to see whether the editor is out of date.
    SetText(g->GetEditText(g->Col(), g->Row()));
    SetMaxLength(g->GetEditLimit());
    // A cell that can't be changed may still be opened; its text can then be selected but not
    // edited.
    SetReadOnly(!g->CellCanModify());
    SelectAll();
}

bool TDBGridInplaceEdit::HostEvent(QEvent* Event) {
    auto* g = static_cast<TCustomDBGrid*>(Grid());
    if (Event->type() == QEvent::FocusOut && g) {
        // Leaving the editor counts as leaving the grid only when the focus goes outside it. A
        // popup, a switch to another window, or a move between the editor and the grid keeps the
        // pending edit.
        Qt::FocusReason r = static_cast<QFocusEvent*>(Event)->reason();
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason &&
            !FocusInside(g->HandleAllocated() ? g->Handle() : nullptr))
            GuardedCall(g, [g] { g->GridExit(); });
    }
    return TInplaceEdit::HostEvent(Event);
}

// ================================================================================================
// TCustomDBGrid

TCustomDBGrid::TCustomDBGrid(TComponent* AOwner) : TCustomGrid(AOwner), FTitleFont(New<TFont>()) {
    FTitleFont->OnChange = TNotifyEvent(this, &TCustomDBGrid::TitleFontChanged);
}

TCustomDBGrid::~TCustomDBGrid() {
    // The link goes before the columns, because its notifications lead into code that reads them.
    FDataLink.reset();
    FColumns.reset();
}

void TCustomDBGrid::AfterConstruction() {
    TCustomGrid::AfterConstruction();
    // The parts are made here and not in the constructor, because CreateColumns is virtual and a
    // constructor would not reach an override. The link and the row list come before SetOptions,
    // whose layout uses them.
    FDataLink = NewOwned<TGridDataLink>(this);
    FSelectedRows = std::make_unique<TBookmarkList>(this);
    FColumns.reset(CreateColumns());
    // The initial options are passed through SetOptions, which is what translates them for the
    // plain grid and runs the first layout.
    TDBGridOptions o = FDBOptions;
    FDBOptions = {};
    SetOptions(o);
}

void TCustomDBGrid::BeforeDestruction() {
    // The grid stops listening before its parts go (no relayout on the way out).
    FRebuilding = true;
    if (FDataLink) FDataLink->SetDataSource(nullptr);
    TCustomGrid::BeforeDestruction();
}

TDBGridColumns* TCustomDBGrid::CreateColumns() { return New<TDBGridColumns>(this, TColumn::StaticClass()); }

TInplaceEdit* TCustomDBGrid::CreateEditor() { return New<TDBGridInplaceEdit>(this); }

void TCustomDBGrid::SetDataSource(TDataSource* Value) {
    if (Value == DataSource()) return;
    // The bookmarks belong to the old dataset and mean nothing in the new one.
    FSelectedRows->FList.clear();
    FDataLink->SetDataSource(Value);
    // A source whose dataset is closed, or none: the grid is empty.
    if (!FDataLink->Active()) LinkActive(false);
}

TField* TCustomDBGrid::Fields(int Index) const {
    // The index counts visible columns only, unlike SelectedIndex, which counts hidden ones as
    // well.
    if (Index < 0 || Index >= FieldCount()) return nullptr;
    return FVisibleColumns[static_cast<size_t>(Index)]->Field();
}

int TCustomDBGrid::SelectedIndex() const {
    if (!FColumns || FColumns->Count() == 0) return -1;
    // Grid columns are shifted by the indicator: with it shown, Col 3 is column 2. The clamp
    // covers moments when the current cell and the column count don't match yet.
    return std::clamp(Col() - IndicatorOffset(), 0, FColumns->Count() - 1);
}

TColumn* TCustomDBGrid::SelectedColumn() const {
    int i = SelectedIndex();
    return i < 0 ? nullptr : FColumns->Items(i);
}

TField* TCustomDBGrid::SelectedField() const {
    TColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

void TCustomDBGrid::SetSelectedField(TField* Value) {
    if (!Value) return;
    for (int i = 0; i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->Field() == Value) {
            SetSelectedIndex(i);
            return;
        }
}

void TCustomDBGrid::SetSelectedIndex(int Value) {
    // A hidden or unknown column is ignored and the selection stays.
    if (Value < 0 || Value >= FColumns->Count() || !FColumns->Items(Value)->Visible()) return;
    MoveCol(Value + IndicatorOffset(), 0);
}

int TCustomDBGrid::ColumnToGridCol(int ColumnIndex) const {
    // A hidden column does have a place in the plain grid, but -1 is returned because it can't be
    // seen or selected.
    if (ColumnIndex < 0 || ColumnIndex >= FColumns->Count() || !FColumns->Items(ColumnIndex)->Visible()) return -1;
    return ColumnIndex + IndicatorOffset();
}

TColumn* TCustomDBGrid::GridColToColumn(int ACol) const {
    int i = ACol - IndicatorOffset();
    if (i < 0 || i >= FColumns->Count()) return nullptr;
    return FColumns->Items(i);
}

void TCustomDBGrid::SetOptions(TDBGridOptions Value) {
    // Row selection excludes editing, so {dgRowSelect, dgEditing} is stored as {dgRowSelect} and
    // Options() won't return what was passed in.
    if (Value.Contains(dgRowSelect)) Value -= TDBGridOptions{dgEditing, dgAlwaysShowEditor};
    bool multiWas = FDBOptions.Contains(dgMultiSelect);
    FDBOptions = Value;
    // Marks that can no longer be seen or changed must not linger, or they would come back when
    // the option is set again.
    if (multiWas && !Value.Contains(dgMultiSelect)) FSelectedRows->FList.clear();
    TGridOptions g;
    if (Value.Contains(dgEditing)) g.Include(goEditing);
    if (Value.Contains(dgAlwaysShowEditor)) g.Include(goAlwaysShowEditor);
    if (Value.Contains(dgColLines)) g += TGridOptions{goVertLine, goFixedVertLine};
    if (Value.Contains(dgRowLines)) g += TGridOptions{goHorzLine, goFixedHorzLine};
    // One data grid option stands for two of the plain grid: columns that can be sized can also be
    // moved.
    if (Value.Contains(dgColumnResize)) g += TGridOptions{goColSizing, goColMoving};
    if (Value.Contains(dgTabs)) g.Include(goTabs);
    if (Value.Contains(dgRowSelect)) g.Include(goRowSelect);
    if (!Value.Contains(dgEditing)) TCustomGrid::HideEditor();
    TCustomGrid::SetOptions(g);
    LayoutChanged();
}

void TCustomDBGrid::SetReadOnly(bool Value) {
    FReadOnly = Value;
    if (Value) TCustomGrid::HideEditor();
}

void TCustomDBGrid::TitleFontChanged(TObject*) { LayoutChanged(); }

void TCustomDBGrid::FontChanged() {
    TCustomGrid::FontChanged();
    LayoutChanged();
}

void TCustomDBGrid::Invalidate() {
    // While the dataset's controls are disabled the grid keeps what it shows.
    if (FDataLink && FDataLink->Active() && FDataLink->DataSet()->ControlsDisabled()) return;
    TCustomGrid::Invalidate();
}

void TCustomDBGrid::InvalidateEnabledLook() {
    // A disabled grid greys the texts of its records' cells; the titles, the indicator, the lines
    // and the rows past the records look the same. While the dataset's controls are disabled the
    // grid keeps what it shows (the records under it may be others by now).
    if (!FDataLink || !FDataLink->Active() || FDataLink->DataSet()->ControlsDisabled()) return;
    const int records = FDataLink->RecordCount();
    // With indicator and titles shown, 4 columns and 3 records, this is grid columns 1 to 4 and
    // rows 1 to 3.
    if (records > 0) InvalidateGridRect({IndicatorOffset(), TitleOffset(), ColCount() - 1, TitleOffset() + records - 1});
}

bool TCustomDBGrid::HasFocus() const {
    // The check comes first so that merely asking doesn't create the window. The answer is also
    // true while the cell editor has the focus.
    return const_cast<TCustomDBGrid*>(this)->HandleAllocated() && FocusInside(const_cast<TCustomDBGrid*>(this)->Handle());
}

// ---- layout ------------------------------------------------------------------------------------

void TCustomDBGrid::LayoutChanged() {
    // There are no columns yet during construction, and a rebuild in progress finishes with its
    // own layout.
    if (!FColumns || FRebuilding) return;
    InternalLayout();
}

void TCustomDBGrid::InternalLayout() {
    // Setting widths, counts and columns below can ask for a layout again. Such requests are only
    // noted, and one more pass runs when this one is done.
    if (FLayoutLock) {
        FLayoutPending = true;
        return;
    }
    ++FLayoutLock;
    try {
        // Read before the columns are changed, as it is derived from the current grid column.
        int selected = SelectedIndex();
        if (FColumns->State() == csDefault) {
            FColumns->BeginUpdate();
            FRebuilding = true;
            try {
                // Default columns follow the visible fields in their order; a column keeps what
                // was set on it as long as its field stays.
                std::vector<TField*> fields;
                if (FDataLink->Active())
                    for (TField* f : *FDataLink->DataSet()->Fields())
                        if (f->Visible()) fields.push_back(f);
                for (size_t i = 0; i < fields.size(); ++i) {
                    int found = -1;
                    // Columns before i are already matched, so the search starts at i. With fields
                    // ID, NAME and columns NAME, CITY: ID isn't found, is added and moved to the
                    // front, giving ID, NAME, CITY; NAME is then in place, and CITY, now surplus
                    // at the end, is deleted.
                    for (int j = static_cast<int>(i); j < FColumns->Count() && found < 0; ++j)
                        if (AnsiCompareText(FColumns->Items(j)->FFieldName, fields[i]->FieldName()) == 0) found = j;
                    if (found < 0) {
                        TColumn* c = FColumns->Add();
                        c->FFieldName = fields[i]->FieldName();
                        found = c->Index();
                    }
                    if (found != static_cast<int>(i)) FColumns->Items(found)->SetIndex(static_cast<int>(i));
                }
                while (FColumns->Count() > static_cast<int>(fields.size())) FColumns->Delete(FColumns->Count() - 1);
            } catch (...) {
                FRebuilding = false;
                FColumns->EndUpdate();
                throw;
            }
            // The update ends while FRebuilding is still set, so its change notice is ignored. The
            // other order would request a further layout in every pass.
            FColumns->EndUpdate();
            FRebuilding = false;
        }
        // The dataset may have made new field objects since the last pass, so each column has to
        // look its field up again.
        for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->FField = nullptr;
        UpdateVisibleColumns();

        // The plain grid: one column per column (hidden ones without width), the fixed indicator
        // column and title row.
        int cols = IndicatorOffset() + std::max(1, FColumns->Count());
        // The count is set before the fixed columns and leaves at least one data column beside
        // them, even when the grid has no columns.
        SetColCount(std::max(cols, IndicatorOffset() + 1));
        SetFixedCols(IndicatorOffset());
        int rowH, titleH;
        {
            TMeasure m(Font());
            rowH = m.Height() + 3;
        }
        {
            TMeasure m(FTitleFont.get());
            // A title is never lower than a data row. With both fonts 13 pixels high, rows get 16
            // and the title 17.
            titleH = std::max(m.Height() + 4, rowH);
        }
        FTitleRowHeight = titleH;
        if (DefaultRowHeight() != rowH) SetDefaultRowHeight(rowH);
        if (IndicatorOffset()) SetColWidths(0, IndicatorWidth);
        for (int i = 0; i < FColumns->Count(); ++i) {
            TColumn* c = FColumns->Items(i);
            // A hidden column keeps its grid column with width -1, so column and grid indexes
            // differ only by the indicator. Code that moves or reads widths skips columns that are
            // not wider than 0.
            SetColWidths(i + IndicatorOffset(), c->Visible() ? c->Width() : -1);
        }
        if (FColumns->Count() == 0) SetColWidths(IndicatorOffset(), DefaultColumnWidth);
        // Needs the row and title heights set above to work out how many records fit.
        UpdateRowCount();
        // The selected column stays, or the first visible one is taken.
        if (selected < 0 || selected >= FColumns->Count() || !FColumns->Items(selected)->Visible())
            selected = FVisibleColumns.empty() ? 0 : FVisibleColumns.front()->Index();
        int col = selected + IndicatorOffset();
        // MoveCol is not used here: it would write the pending edit and raise the column exit and
        // enter events, though the user has moved nothing.
        if (col < ColCount() && col != Col()) MoveCurrent(col, Row(), true, false);
    } catch (...) {
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
    if (FLayoutPending) {
        // Cleared before the extra pass, which tests the flag again at its own end and would
        // otherwise repeat without stopping.
        FLayoutPending = false;
        InternalLayout();
        return;
    }
    InvalidateEditor();
    Invalidate();
}

void TCustomDBGrid::UpdateVisibleColumns() {
    FVisibleColumns.clear();
    for (int i = 0; i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->Visible()) FVisibleColumns.push_back(FColumns->Items(i));
}

void TCustomDBGrid::UpdateRowCount() {
    int lh = FDBOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
    int top = TitleOffset() ? FTitleRowHeight + lh : 0;
    int step = DefaultRowHeight() + lh;
    // Only whole rows count. With a client height of 200, a title of 17, rows of 16 and lines of
    // 1: (200 - 18) / 17 = 10 records. A window too low for a single row still gets a capacity of
    // 1.
    int rows = step > 0 ? (ClientHeight() - top) / step : 1;
    FDataRowCapacity = std::max(1, rows);
    // The link buffers as many records as there are rows to show them. Setting the count only when
    // it differs avoids needless refetching and notifications.
    if (FDataLink->Active() && FDataLink->BufferCount() != FDataRowCapacity) FDataLink->SetBufferCount(FDataRowCapacity);
    int records = FDataLink->Active() ? FDataLink->RecordCount() : 0;
    // The fixed title row needs a row below it, so the count is raised first, then the row is
    // fixed, and only then is the final count set.
    if (RowCount() <= TitleOffset()) SetRowCount(TitleOffset() + 1);
    SetFixedRows(TitleOffset());
    // An empty dataset still gets one row, which DrawCell paints blank.
    SetRowCount(TitleOffset() + std::max(1, records));
    if (TitleOffset()) SetRowHeights(0, FTitleRowHeight);
    // The plain grid must not scroll by itself: row n always shows buffer record n, and scrolling
    // means other records in the buffer.
    if (TopRow() != FixedRows()) SetTopRow(FixedRows());
    UpdateActive();
}

// The current row of the plain grid is the data link's active record.
void TCustomDBGrid::UpdateActive() {
    if (!FDataLink->Active()) return;
    // With titles shown, active record 2 is grid row 3. A row beyond the count is left for a later
    // update.
    int newRow = FDataLink->ActiveRecord() + TitleOffset();
    if (newRow >= RowCount()) return;
    if (Row() != newRow) {
        // The editor holds the old row's text, so it is closed before the move; with
        // dgAlwaysShowEditor it stays open and is refreshed after it.
        if (!FDBOptions.Contains(dgAlwaysShowEditor)) TCustomGrid::HideEditor();
        MoveCurrent(Col(), newRow, true, false);
        InvalidateEditor();
    }
}

void TCustomDBGrid::Resize() {
    TCustomGrid::Resize();
    // The base class can resize the grid before the link has been made.
    if (FDataLink) {
        UpdateRowCount();
        Invalidate();
    }
}

void TCustomDBGrid::ColWidthsChanged() {
    TCustomGrid::ColWidthsChanged();
    // Widths set by the layout itself also arrive here; the lock tells them from the user's.
    if (FLayoutLock || !FColumns) return;
    // The user sized a column: the column takes the width.
    ++FLayoutLock;
    try {
        for (int i = 0; i < FColumns->Count(); ++i) {
            int gc = i + IndicatorOffset();
            if (gc >= ColCount()) break;
            int w = ColWidths(gc);
            TColumn* c = FColumns->Items(i);
            // Only a width that really differs is stored, so the other columns keep their computed
            // default. The layouts these calls request wait behind the lock and run once
            // afterwards.
            if (c->Visible() && w > 0 && w != c->Width()) c->SetWidth(w);
        }
    } catch (...) {
        --FLayoutLock;
        throw;
    }
    --FLayoutLock;
    if (FLayoutPending) {
        FLayoutPending = false;
        InternalLayout();
    }
}

void TCustomDBGrid::ColumnMoved(int FromIndex, int ToIndex) {
    TCustomGrid::ColumnMoved(FromIndex, ToIndex);
    int from = FromIndex - IndicatorOffset(), to = ToIndex - IndicatorOffset();
    if (from < 0 || to < 0 || from >= FColumns->Count() || to >= FColumns->Count()) return;
    // Automatic columns follow the order of the fields, so the next layout would undo the move
    // unless the columns are marked as stored first.
    if (FColumns->State() == csDefault) {
        // Moving a column by hand makes the columns the caller's.
        for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->FStored = true;
    }
    FColumns->Items(from)->SetIndex(to);
}

// ---- data link reactions ----------------------------------------------------------------------

void TCustomDBGrid::LinkActive(bool Value) {
    if (!Value) TCustomGrid::HideEditor();
    // Bookmarks don't carry over from one opening of a dataset to the next.
    FSelectedRows->FList.clear();
    LayoutChanged();
    // Comes after the layout, because CanEditShow needs a visible selected column with a field.
    if (Value && FDBOptions.Contains(dgAlwaysShowEditor)) SetEditorMode(true);
}

void TCustomDBGrid::DataChanged() {
    UpdateRowCount();
    InvalidateEditor();
    Invalidate();
}

void TCustomDBGrid::Scroll(int Distance) {
    (void)Distance;
    // The distance isn't needed: the active record and the number of records are read again, and
    // all rows are repainted.
    UpdateRowCount();
    Invalidate();
}

void TCustomDBGrid::EditingChanged() {
    // Only the mark beside the current row depends on the edit state, so one cell is enough.
    if (IndicatorOffset()) InvalidateCell(0, Row());
}

void TCustomDBGrid::RecordChanged(TField* Field) {
    // The editor shows the field's text again when the record changed under it (Esc, a value set
    // by code); a record that only went into edit state leaves the typing where it is.
    TField* f = SelectedField();
    if (f && (!Field || Field == f) && f->Text() != FEditText && FInplaceEdit && FInplaceCol >= 0) {
        InvalidateEditor();
        FInplaceEdit->SetSelStart(static_cast<int>(FInplaceEdit->Text().size()));
    }
    Invalidate();
}

void TCustomDBGrid::UpdateData() {
    TField* f = SelectedField();
    if (!f) return;
    // FEditText takes the typed text before the field does. When the field reports its change,
    // RecordChanged finds both equal and leaves the editor alone; if the field turned the text
    // into another form, they differ and the editor is reloaded.
    if (FInplaceEdit && FInplaceCol >= 0) FEditText = FInplaceEdit->Text();
    f->SetText(FEditText);
}

void TCustomDBGrid::GridExit() {
    if (!FDataLink->Active()) return;
    TDataSet* ds = FDataLink->DataSet();
    // An inserted record nobody has typed into is dropped when the option asks for it. In all
    // other cases the pending text goes into the field; the record is not posted here.
    if (FDBOptions.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !FDataLink->IsModified())
        ds->Cancel();
    else
        FDataLink->UpdateRecord();
    // what the record's changes change repaints through the data link
    InvalidateFocusLook();
}

// ---- editing -----------------------------------------------------------------------------------

String TCustomDBGrid::GetEditText(int ACol, int ARow) {
    (void)ARow;
    // Cleared first, so a cell without a field or an active dataset gives an empty text and not
    // the one of the cell before.
    FEditText.clear();
    if (FDataLink->Active())
        if (TColumn* c = GridColToColumn(ACol))
            if (TField* f = c->Field()) FEditText = f->Text();
    return FEditText;
}

void TCustomDBGrid::SetEditText(int ACol, int ARow, const String& Value) {
    (void)ACol;
    (void)ARow;
    FEditText = Value;
}

int TCustomDBGrid::GetEditLimit() {
    TField* f = SelectedField();
    // 0 means no limit. Only plain string fields have a length in characters to enforce.
    return f && IsStringFieldType(f->DataType()) && !f->IsBlob() ? f->Size() : 0;
}

bool TCustomDBGrid::CanEditAcceptKey(Char Key) {
    TField* f = SelectedField();
    return !f || f->IsValidChar(Key);
}

bool TCustomDBGrid::CanModifyData() {
    // Answers for the dataset as a whole and governs inserting and appending records;
    // CellCanModify decides about the selected column.
    return FDataLink->Active() && !FReadOnly && !FDataLink->ReadOnly() && FDBOptions.Contains(dgEditing) &&
           FDataLink->DataSet()->CanModify();
}

bool TCustomDBGrid::CanEditShow() {
    // During a layout the columns and the current cell don't fit together yet, so no editor may
    // appear.
    if (FLayoutLock || !FDataLink || !FDataLink->Active() || FReadOnly) return false;
    TColumn* c = SelectedColumn();
    if (!c || !c->Visible() || !c->Field()) return false;
    return TCustomGrid::CanEditShow();
}

bool TCustomDBGrid::CellCanModify() {
    if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly()) return false;
    TColumn* c = SelectedColumn();
    if (!c || c->ReadOnly()) return false;
    TField* f = c->Field();
    // A blob can be typed into only when a handler takes care of turning the text into its value.
    return f && f->CanModify() && (!f->IsBlob() || f->OnSetText);
}

bool TCustomDBGrid::CanEditModify() {
    if (!CellCanModify()) return false;
    // Edit may be refused, for instance when the source doesn't edit automatically, so the result
    // is checked. Modified comes last, because notifications caused by Edit can clear that flag
    // and the typing would then never be written.
    FDataLink->Edit();
    if (!FDataLink->Editing()) return false;
    FDataLink->Modified();
    return true;
}

void TCustomDBGrid::SetEditorMode(bool Value) {
    // Only switching on has conditions; switching off always goes through.
    if (Value && (!FDBOptions.Contains(dgEditing) || !FDataLink->Active())) return;
    TCustomGrid::SetEditorMode(Value);
}

// ---- navigation --------------------------------------------------------------------------------

void TCustomDBGrid::MoveCol(int RawCol, int Direction) {
    // UpdateData writes into the selected column's field, so the edit must go out before the
    // column changes. If the field refuses the text, the exception leaves the current cell where
    // it is.
    if (FDataLink->Active()) FDataLink->UpdateRecord();
    if (RawCol >= ColCount()) RawCol = ColCount() - 1;
    if (RawCol < IndicatorOffset()) RawCol = IndicatorOffset();
    // With a direction, columns without width are stepped over: from grid column 1 with column 2
    // hidden, MoveCol(2, 1) lands on 3. Running past either end leaves the cell as it was.
    if (Direction != 0) {
        while (RawCol < ColCount() && RawCol >= IndicatorOffset() && ColWidths(RawCol) <= 0) RawCol += Direction;
        if (RawCol >= ColCount() || RawCol < IndicatorOffset()) return;
    }
    if (GridColToColumn(RawCol) == nullptr) return;
    int oldCol = Col();
    if (RawCol == oldCol) return;
    // A handler of OnColExit may move the column itself. The flag spares it a nested exit event,
    // and when it did move, this outer move is given up.
    if (!FInColExit) {
        FInColExit = true;
        try {
            ColExit();
        } catch (...) {
            FInColExit = false;
            throw;
        }
        FInColExit = false;
        if (Col() != oldCol) return;
    }
    if (!FDBOptions.Contains(dgAlwaysShowEditor)) TCustomGrid::HideEditor();
    SetCol(RawCol);
    ColEnter();
}

void TCustomDBGrid::ClearSelection() {
    if (FDBOptions.Contains(dgMultiSelect)) FSelectedRows->Clear();
}

void TCustomDBGrid::NextRow(bool Select) {
    (void)Select;
    TDataSet* ds = FDataLink->DataSet();
    // An untouched new record is not worth keeping: at the end of the dataset the cursor stays on
    // it, elsewhere it is cancelled.
    if (ds->State() == dsInsert && !ds->Modified() && !FDataLink->IsModified()) {
        if (ds->Eof()) return;
        ds->Cancel();
    } else {
        FDataLink->MoveBy(1);
    }
    // Stepping down from the last record reaches Eof and opens a new record, provided the data can
    // be changed.
    if (ds->Eof() && CanModifyData()) ds->Append();
}

void TCustomDBGrid::PriorRow(bool Select) {
    (void)Select;
    TDataSet* ds = FDataLink->DataSet();
    // Cancelling an untouched record at the end already brings the cursor back to the record
    // above, so moving as well would skip one.
    if (ds->State() == dsInsert && !ds->Modified() && ds->Eof() && !FDataLink->IsModified())
        ds->Cancel();
    else
        FDataLink->MoveBy(-1);
}

void TCustomDBGrid::Tab(bool GoForward) {
    int first = -1, last = -1;
    for (TColumn* c : FVisibleColumns) {
        // Finds the outer visible columns in grid terms. With visible grid columns 1, 2 and 4, Tab
        // on 4 goes to column 1 of the next record, and Shift+Tab on 1 goes to column 4 of the
        // previous one.
        int gc = c->Index() + IndicatorOffset();
        if (first < 0) first = gc;
        last = gc;
    }
    if (first < 0) return;
    int c = Col();
    if (GoForward) {
        if (c < last) {
            MoveCol(c + 1, 1);
        } else {
            NextRow(false);
            MoveCol(first, 1);
        }
    } else {
        if (c > first) {
            MoveCol(c - 1, -1);
        } else if (!FDataLink->DataSet()->Bof()) {
            PriorRow(false);
            MoveCol(last, -1);
        }
    }
}

void TCustomDBGrid::ConfirmAndDelete() {
    TDataSet* ds = FDataLink->DataSet();
    if (FReadOnly || ds->IsEmpty() || !ds->CanModify()) return;
    if (FDBOptions.Contains(dgConfirmDelete) &&
        MessageDlg(QString::fromLatin1(SDeleteRecordQuestion), mtConfirmation, mbOKCancel, 0) != mrOk)
        return;
    // Marked rows take precedence over the current record, which is deleted only when nothing is
    // marked.
    if (FDBOptions.Contains(dgMultiSelect) && FSelectedRows->Count() > 0)
        FSelectedRows->Delete();
    else
        ds->Delete();
}

void TCustomDBGrid::KeyDown(Word& Key, TShiftState Shift) {
    // The data grid moves the dataset, not the plain grid's cells.
    TCustomControl::KeyDown(Key, Shift);
    // A handler that has set the key to 0 has dealt with it. Without active data no key moves
    // anything.
    if (Key == 0 || !FDataLink->Active()) return;
    TDataSet* ds = FDataLink->DataSet();
    int lastCol = ColCount() - 1;
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        case VK_UP:
        // Goes to the first record in view: from active record 3 it moves by -3.
        case VK_PRIOR: FDataLink->MoveBy(-FDataLink->ActiveRecord()); break;
        case VK_DOWN:
        // Goes to the last record of the buffer: with 10 buffered and record 3 active it moves by
        // 6.
        case VK_NEXT: FDataLink->MoveBy(FDataLink->BufferCount() - FDataLink->ActiveRecord() - 1); break;
        // The direction points inward, so a hidden outer column leads to the nearest one that can
        // be seen.
        case VK_LEFT: MoveCol(IndicatorOffset(), 1); break;
        case VK_RIGHT: MoveCol(lastCol, -1); break;
        case VK_HOME: ClearSelection(); ds->First(); break;
        case VK_END: ClearSelection(); ds->Last(); break;
        case VK_DELETE: ConfirmAndDelete(); break;
        default: return;
        }
    } else {
        bool rowSelect = FDBOptions.Contains(dgRowSelect);
        switch (Key) {
        case VK_UP: ClearSelection(); PriorRow(true); break;
        case VK_DOWN: ClearSelection(); NextRow(true); break;
        case VK_LEFT:
            // With whole rows selected there is no current cell to move, so the view scrolls
            // sideways instead.
            if (rowSelect) SetLeftCol(std::max(FixedCols(), LeftCol() - 1));
            else MoveCol(Col() - 1, -1);
            break;
        case VK_RIGHT:
            if (rowSelect) SetLeftCol(std::min(lastCol, LeftCol() + 1));
            else MoveCol(Col() + 1, 1);
            break;
        case VK_HOME:
            // With one column or selected rows, moving to the first cell would be pointless, so
            // the key goes to the first record.
            if (FieldCount() <= 1 || rowSelect) {
                ClearSelection();
                ds->First();
            } else {
                MoveCol(IndicatorOffset(), 1);
            }
            break;
        case VK_END:
            if (FieldCount() <= 1 || rowSelect) {
                ClearSelection();
                ds->Last();
            } else {
                MoveCol(lastCol, -1);
            }
            break;
        case VK_NEXT: ClearSelection(); FDataLink->MoveBy(FDataRowCapacity); break;
        case VK_PRIOR: ClearSelection(); FDataLink->MoveBy(-FDataRowCapacity); break;
        case VK_INSERT:
            if (CanModifyData()) {
                ClearSelection();
                ds->Insert();
            }
            break;
        case VK_TAB:
            if (!Shift.Contains(ssAlt)) Tab(!Shift.Contains(ssShift));
            break;
        case VK_ESCAPE:
            FDataLink->Reset();
            ClearSelection();
            if (!FDBOptions.Contains(dgAlwaysShowEditor)) TCustomGrid::HideEditor();
            break;
        case VK_F2: SetEditorMode(true); break;
        default: return;
        }
    }
    // Keys handled above are used up even when nothing could move; the default branches return
    // earlier and pass theirs on.
    Key = 0;
}

void TCustomDBGrid::KeyPress(Char& Key) {
    if (Key == Char(13) && FDataLink->Active()) {
        // The handler sees Enter first and may swallow it. Otherwise Enter toggles: an open editor
        // writes its text and closes, a closed one opens.
        TCustomControl::KeyPress(Key);
        if (Key.isNull()) return;
        if (EditorMode()) {
            FDataLink->UpdateRecord();
            if (!FDBOptions.Contains(dgAlwaysShowEditor)) TCustomGrid::HideEditor();
        } else {
            SetEditorMode(true);
        }
        Key = Char();
        return;
    }
    // Without data there is nothing to type into, so characters from the space upwards are
    // swallowed after the handler has seen them; the plain grid could otherwise open its editor.
    if (!FDataLink->Active() && Key.unicode() >= 32) {
        TCustomControl::KeyPress(Key);
        Key = Char();
        return;
    }
    TCustomGrid::KeyPress(Key);
}

void TCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Any earlier press is forgotten, and only the paths that can become a click store a cell
    // again. A double click returns with -1 here, so its release raises no further click.
    FTitlePressed = false;
    FDownCell = TGridCoord{-1, -1};
    TGridCoord cell = MouseCoord(X, Y);
    bool dataCell = cell.X >= IndicatorOffset() && cell.Y >= TitleOffset() && cell.X >= 0 && cell.Y >= 0;
    if (Shift.Contains(ssDouble)) {
        // The double click itself reached DblClick on its way here.
        TCustomControl::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (Button != mbLeft || !dataCell || !FDataLink->Active()) {
        // Titles (column sizing and moving), the indicator, double clicks: the plain grid.
        if (Button == mbLeft && !Shift.Contains(ssDouble) && cell.Y >= 0 && cell.Y < TitleOffset()) {
            FTitlePressed = true;
            FDownCell = cell;
        }
        // A click beside a record makes it current but selects no cell; rows below the last record
        // are ignored.
        if (Button == mbLeft && !Shift.Contains(ssDouble) && cell.X >= 0 && cell.X < IndicatorOffset() &&
            cell.Y >= TitleOffset() && FDataLink->Active()) {
            int row = cell.Y - TitleOffset();
            if (row < FDataLink->RecordCount() && row != FDataLink->ActiveRecord())
                FDataLink->MoveBy(row - FDataLink->ActiveRecord());
        }
        TCustomGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (CanFocus() && !HasFocus()) SetFocus();
    int row = cell.Y - TitleOffset();
    if (row >= FDataLink->RecordCount()) {
        TCustomControl::MouseDown(Button, Shift, X, Y);
        return;
    }
    // Taken before anything moves. The first click on a cell only selects it, and a click on the
    // cell that is already current opens the editor.
    bool sameCell = cell.Y == Row() && cell.X == Col();
    if (FDBOptions.Contains(dgMultiSelect) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) FSelectedRows->Clear();
    // The text belongs to the record and column that are still current, so it is written before
    // either changes.
    FDataLink->UpdateRecord();
    if (row != FDataLink->ActiveRecord()) FDataLink->MoveBy(row - FDataLink->ActiveRecord());
    // Toggles the mark only after the move, because the mark applies to the active record.
    if (FDBOptions.Contains(dgMultiSelect) && Shift.Contains(ssCtrl))
        FSelectedRows->SetCurrentRowSelected(!FSelectedRows->CurrentRowSelected());
    MoveCol(cell.X, 0);
    FDownCell = cell;
    if (sameCell && FDBOptions.Contains(dgEditing)) SetEditorMode(true);
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomGrid::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    TGridCoord cell = MouseCoord(X, Y);
    // The press is copied and cleared before the events, so a handler that leads to more mouse
    // events doesn't meet a stale one. A click needs press and release in the same cell.
    TGridCoord down = FDownCell;
    bool title = FTitlePressed;
    FTitlePressed = false;
    FDownCell = TGridCoord{-1, -1};
    if (down.X < 0 || cell.X != down.X || cell.Y != down.Y) return;
    if (title) {
        if (TColumn* c = GridColToColumn(cell.X)) TitleClick(c);
    } else if (cell.X >= IndicatorOffset()) {
        if (TColumn* c = SelectedColumn()) CellClick(c);
    }
}

bool TCustomDBGrid::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (!FDataLink->Active() || WheelDelta == 0) return false;
    // One record per wheel event, whatever the size of the delta; handlers get the event first and
    // can take it over.
    FDataLink->MoveBy(WheelDelta > 0 ? -1 : 1);
    return true;
}

void TCustomDBGrid::CellClick(TColumn* Column) {
    if (OnCellClick) OnCellClick(Column);
}

void TCustomDBGrid::TitleClick(TColumn* Column) {
    if (OnTitleClick) OnTitleClick(Column);
}

void TCustomDBGrid::ColEnter() {
    if (OnColEnter) OnColEnter(this);
}

void TCustomDBGrid::ColExit() {
    if (OnColExit) OnColExit(this);
}

void TCustomDBGrid::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_WANTSPECIALKEY) {
        // Esc and Enter belong to the grid while there is something to cancel or to edit.
        bool want = false;
        if (FDataLink && FDataLink->Active()) {
            if (Message.WParam == VK_ESCAPE)
                want = EditorMode() || dsEditModes.Contains(FDataLink->DataSet()->State());
            else if (Message.WParam == VK_RETURN)
                want = FDBOptions.Contains(dgEditing) && !FDBOptions.Contains(dgRowSelect);
        }
        if (want) {
            // Claims the key for the grid, so that the form doesn't use it for its cancel or
            // default button. Esc is left to the form once no editor is open and the dataset isn't
            // in an edit state.
            Message.Result = 1;
            return;
        }
    }
    TCustomGrid::Dispatch(Message);
}

bool TCustomDBGrid::HostEvent(QEvent* Event) {
    // The same test as in the cell editor, for when the grid itself had the focus; moving into the
    // editor is not an exit.
    if (Event->type() == QEvent::FocusOut && FDataLink) {
        Qt::FocusReason r = static_cast<QFocusEvent*>(Event)->reason();
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason && !FocusInside(Handle()))
            GuardedCall(this, [this] { GridExit(); });
    }
    return TCustomGrid::HostEvent(Event);
}

// ---- painting ----------------------------------------------------------------------------------

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) {
    (void)DataCol;
    (void)State;
    if (!Column) return;
    // The field's text is that of the active record, so this shows the right row only while
    // DrawCell has that row's record active.
    WriteText(Canvas(), Rect, 2, 2, Column->DisplayText(), Column->Alignment());
}

void TCustomDBGrid::DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
    (void)State;
    WriteText(Canvas(), Rect, 2, 2, Field ? Field->DisplayText() : String(), Field ? Field->Alignment() : taLeftJustify);
}

void TCustomDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) {
    if (OnDrawColumnCell) OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

void TCustomDBGrid::DrawIndicator(const TRect& R, int ARow) {
    TCanvas* c = Canvas();
    bool current = ARow - TitleOffset() == FDataLink->ActiveRecord();
    bool multi = false;
    if (FDBOptions.Contains(dgMultiSelect)) {
        // The selection test looks at the active record, so the row's record is made active for it
        // and the old one put back.
        int saved = FDataLink->ActiveRecord();
        FDataLink->SetActiveRecord(ARow - TitleOffset());
        multi = FSelectedRows->CurrentRowSelected();
        FDataLink->SetActiveRecord(saved);
    }
    if (!current && !multi) return;
    c->Pen()->SetColor(clWindowText);
    c->Brush()->SetColor(clWindowText);
    int cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
    if (current) {
        switch (FDataLink->DataSet()->State()) {
        case dsEdit:
            // An I-beam.
            c->MoveTo(cx - 2, cy - 4);
            // LineTo leaves out its end point, so the bar covers cx - 2 to cx + 2 and is centred;
            // the other strokes are extended by one for the same reason.
            c->LineTo(cx + 3, cy - 4);
            c->MoveTo(cx, cy - 4);
            c->LineTo(cx, cy + 4);
            c->MoveTo(cx - 2, cy + 4);
            c->LineTo(cx + 3, cy + 4);
            break;
        case dsInsert:
            // A star.
            c->MoveTo(cx - 3, cy);
            c->LineTo(cx + 4, cy);
            c->MoveTo(cx, cy - 3);
            c->LineTo(cx, cy + 4);
            c->MoveTo(cx - 2, cy - 2);
            c->LineTo(cx + 3, cy + 3);
            c->MoveTo(cx + 2, cy - 2);
            c->LineTo(cx - 3, cy + 3);
            break;
        default:
            // The pointing triangle.
            c->Polygon({TPoint(cx - 2, cy - 4), TPoint(cx + 2, cy), TPoint(cx - 2, cy + 4)});
            break;
        }
    } else {
        // A marked row that isn't current gets a dot. Right and bottom edges are exclusive, which
        // makes it 5 pixels wide and high.
        c->Ellipse(cx - 2, cy - 2, cx + 3, cy + 3);
    }
}

void TCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    TCanvas* c = Canvas();
    if (AState.Contains(gdFixed)) {
        // The corner above the indicator belongs to no column and gets no text.
        TColumn* col = ARow < TitleOffset() ? GridColToColumn(ACol) : nullptr;
        if (col) {
            // The fonts are taken directly and not through Font(), which would copy the grid's
            // font into the column each time a cell is painted.
            UseFont(c, col->FAssignedValues.Contains(cvTitleFont) ? col->FTitle->FFont.get() : FTitleFont.get());
            c->Brush()->SetColor(col->Title()->Color());
            WriteText(c, ARect, 2, 2, col->Title()->Caption(), col->Title()->Alignment());
        } else if (ACol < IndicatorOffset() && ARow >= TitleOffset() && FDataLink->Active()) {
            DrawIndicator(ARect, ARow);
        }
        return;
    }
    TColumn* col = GridColToColumn(ACol);
    if (!col || !col->Visible()) return;
    // the column's own font, or the grid's (which the cell starts with)
    UseFont(c, col->FAssignedValues.Contains(cvFont) ? col->FFont.get() : Font());
    c->Brush()->SetColor(col->Color());
    int row = ARow - TitleOffset();
    // Rows without a record must stop here, before a record number that doesn't exist is made
    // active.
    if (!FDataLink->Active() || row >= FDataLink->RecordCount()) {
        c->FillRect(ARect);
        return;
    }
    // The cell is drawn with its record active, as fields read the active record.
    int saved = FDataLink->ActiveRecord();
    FDataLink->SetActiveRecord(row);
    try {
        bool highlight = FDBOptions.Contains(dgMultiSelect) && FSelectedRows->CurrentRowSelected();
        // Marked rows are highlighted regardless of the focus; the current cell only while the
        // grid has it, unless the option keeps it shown.
        if (!highlight)
            highlight = AState.Contains(gdSelected) && (FDBOptions.Contains(dgAlwaysShowSelection) || HasFocus());
        if (highlight) {
            c->Brush()->SetColor(clHighlight);
            c->Font()->SetColor(clHighlightText);
        }
        // Comes after the highlight colours, so a disabled grid greys the text of selected cells
        // too.
        if (!Enabled()) c->Font()->SetColor(clGrayText);
        if (DefaultDrawing()) DefaultDrawColumnCell(ARect, col->Index(), col, AState);
        else c->FillRect(ARect);
        // The event comes last, so a handler paints over the default text, or over the bare
        // background when default drawing is off.
        DrawColumnCell(ARect, col->Index(), col, AState);
    } catch (...) {
        // A drawing handler can throw. Leaving this row active would make the next move or edit
        // start from the wrong record.
        FDataLink->SetActiveRecord(saved);
        throw;
    }
    FDataLink->SetActiveRecord(saved);
}

}  // namespace DBGrids

// Out of line: each class's vtable and typeinfo have their home in this library.
DBGrids::TDBGrid::~TDBGrid() = default;
