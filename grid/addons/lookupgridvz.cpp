#include "grid/addons/lookupgridvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/columnfilterhostvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/datasethandlersvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/rtl/sysutils.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

// A shift key (Shift, Ctrl or Alt) held with the wheel.
bool HasShiftKey(TShiftState Shift) {
    return Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt);
}

constexpr qint64 SearchPauseMs = 2000;
constexpr int MaxSearchText = 32;

std::vector<TField*> FieldsByNames(TDataSet* DataSet, TComponent* Component, const String& Names) {
    TFieldsArrVz a = GetFieldsArrayByNamesVz(DataSet, Component, Names);
    return std::vector<TField*>(a.begin(), a.end());
}

String JoinedNames(const std::vector<TField*>& Fields) {
    QStringList n;
    for (TField* f : Fields) n << f->FieldName();
    return n.join(u';');
}

}  // namespace

// ================================================================================================
// TGridColumnSpecCellVz

TGridColumnSpecCellVz::TGridColumnSpecCellVz(TDBLookupGridColumnVz* AOwner)
    : FOwner(AOwner), FFont(NewOwned<TFont>()) {
    FFont->OnChange = TNotifyEvent(this, &TGridColumnSpecCellVz::FontChanged);
}

TGridColumnSpecCellVz::~TGridColumnSpecCellVz() = default;

TPersistent* TGridColumnSpecCellVz::GetOwner() { return FOwner; }

TSpecRowVz* TGridColumnSpecCellVz::SpecRow() const {
    TDBLookupGridVz* g = FOwner ? FOwner->LookupGrid() : nullptr;
    return g ? g->SpecRow() : nullptr;
}

void TGridColumnSpecCellVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridColumnSpecCellVz*>(Source)) {
        SetText(s->Text());
        SetColor(s->Color());
        if (s->FontAssigned()) SetFont(s->Font());
        return;
    }
    TPersistent::Assign(Source);
}

String TGridColumnSpecCellVz::Text() const {
    if (FTextAssigned) return FText;
    TSpecRowVz* row = SpecRow();
    return row && FOwner ? row->GetCellText(FOwner->Index()) : FText;
}

void TGridColumnSpecCellVz::SetText(const String& Value) {
    if (FTextAssigned && Value == FText) return;
    FText = Value;
    FTextAssigned = true;
    Changed();
}

TColor TGridColumnSpecCellVz::Color() const {
    if (FColorAssigned) return FColor;
    TSpecRowVz* row = SpecRow();
    return row ? row->Color() : FColor;
}

void TGridColumnSpecCellVz::SetColor(TColor Value) {
    if (FColorAssigned && Value == FColor) return;
    FColor = Value;
    FColorAssigned = true;
    Changed();
}

TFont* TGridColumnSpecCellVz::Font() {
    TSpecRowVz* row = FFontAssigned ? nullptr : SpecRow();
    if (row) {
        // Kept in step with the special row's font, without counting as set.
        TFont* d = row->Font();
        if (!(d->LogFont() == FFont->LogFont() && d->Color() == FFont->Color())) {
            FRefreshingFont = true;
            try {
                FFont->Assign(d);
            } catch (...) {
                FRefreshingFont = false;
                throw;
            }
            FRefreshingFont = false;
        }
    }
    return FFont.get();
}

void TGridColumnSpecCellVz::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    Changed();
}

void TGridColumnSpecCellVz::FontChanged(TObject*) {
    if (FRefreshingFont) return;
    FFontAssigned = true;
    Changed();
}

void TGridColumnSpecCellVz::Changed() {
    if (TDBLookupGridVz* g = FOwner ? FOwner->LookupGrid() : nullptr) g->Invalidate();
}

// ================================================================================================
// TDBLookupGridColumnVz

TDBLookupGridColumnVz::TDBLookupGridColumnVz(TCollection* Collection)
    : TDBGridColumnVz(Collection), FSpecCell(NewOwned<TGridColumnSpecCellVz>(this)) {}

TDBLookupGridColumnVz::~TDBLookupGridColumnVz() = default;

void TDBLookupGridColumnVz::Assign(TPersistent* Source) {
    TDBGridColumnVz::Assign(Source);
    if (auto* s = dynamic_cast<TDBLookupGridColumnVz*>(Source)) FSpecCell->Assign(s->SpecCell());
}

TDBLookupGridVz* TDBLookupGridColumnVz::LookupGrid() const { return dynamic_cast<TDBLookupGridVz*>(Grid()); }

namespace {

// The special row's cells as one text: separated by ";", an item quoted (inner quotes doubled)
// when it holds a separator, a quote or starts with a blank.
String JoinSpecRowCells(const std::vector<String>& Cells) {
    QStringList items;
    for (const String& c : Cells) {
        const bool quote = c.contains(u';') || c.contains(u'"') || (!c.isEmpty() && c.front().unicode() <= 32);
        items << (quote ? u'"' + String(c).replace(u"\""_S, u"\"\""_S) + u'"' : c);
    }
    return items.join(u';');
}

}  // namespace

void TDBLookupGridColumnVz::SetIndex(int Value) {
    TDBLookupGridVz* g = LookupGrid();
    auto* bars = dynamic_cast<TGridAxisBarsVz*>(Collection());
    const int from = Index();
    if (!g || !bars || !g->ListLink()->Active() || Value == from || from < 0 || Value < 0 || Value >= bars->Count()) {
        TDBGridColumnVz::SetIndex(Value);
        return;
    }
    // The special row's cells are read by column index: the moved column's text goes with it.
    std::vector<String> cells;
    for (int i = 0; i < bars->Count(); ++i) cells.push_back(g->SpecRow()->GetCellText(i));
    const String moved = cells[static_cast<std::size_t>(from)];
    cells.erase(cells.begin() + from);
    cells.insert(cells.begin() + Value, moved);
    g->SpecRow()->SetCellsText(JoinSpecRowCells(cells));
    if (!g->OwnColumns() && Stored()) {
        TDBGridColumnVz::SetIndex(Value);
        return;
    }
    // A column the grid made for a list field: the move reorders the list fields, never the
    // fields of the list's data set, which other controls show too. Every column counts as set up
    // by hand meanwhile (the bars of a default layout would move the data set's field).
    std::vector<std::pair<TAxisBarVz*, bool>> stored;
    for (int i = 0; i < bars->Count(); ++i) {
        stored.emplace_back(bars->AxisBar(i), bars->AxisBar(i)->Stored());
        bars->AxisBar(i)->SetStored(true);
    }
    const auto restore = [&stored] {
        for (auto& [bar, was] : stored) bar->SetStored(was);
    };
    try {
        TDBGridColumnVz::SetIndex(Value);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    g->FollowListColumnOrder();
}

void TDBLookupGridColumnVz::SetWidth(int Value) {
    FCountsAsStored = true;
    try {
        TDBGridColumnVz::SetWidth(Value);
    } catch (...) {
        FCountsAsStored = false;
        throw;
    }
    FCountsAsStored = false;
}

bool TDBLookupGridColumnVz::IsDefaultBar() { return !FCountsAsStored && TDBGridColumnVz::IsDefaultBar(); }

// ================================================================================================
// TLookupGridDataLinkVz

void TLookupGridDataLinkVz::ActiveChanged() {
    if (FDBLookupGrid) FDBLookupGrid->UpdateDataFields();
}

void TLookupGridDataLinkVz::LayoutChanged() {
    if (FDBLookupGrid) FDBLookupGrid->UpdateDataFields();
}

void TLookupGridDataLinkVz::RecordChanged(TField* Field) {
    if (FDBLookupGrid) FDBLookupGrid->MasterRecordChanged(Field);
}

void TLookupGridDataLinkVz::FocusControl(TField** Field) {
    if (!FDBLookupGrid || !Field || !*Field || *Field != FDBLookupGrid->Field()) return;
    if (!FDBLookupGrid->CanFocus()) return;
    *Field = nullptr;
    FDBLookupGrid->SetFocus();
}

// ================================================================================================
// TDBLookupGridVz

TDBLookupGridVz::TDBLookupGridVz(TComponent* AOwner)
    : TCustomDBGridVz(AOwner), FDataLink(NewOwned<TLookupGridDataLinkVz>(this)), FSpecRow(NewOwned<TSpecRowVz>(nullptr)) {
    FControlStyle.Include(csReplicatable);
    SetParentColor(false);
    FLookupSource = New<TDataSource>(this);
    FSpecRow->OnChanged = TNotifyEvent(this, &TDBLookupGridVz::SpecRowChanged);
    FHighlightTextParams = NewOwned<TGridHighlightTextParamsVz>();
}

void TDBLookupGridVz::AfterConstruction() {
    TCustomDBGridVz::AfterConstruction();
    TCustomDBGridVz::SetOptions({dgColLines, dgRowSelect});
    SetOptionsVz(OptionsVz() + TDBGridVzOptions{dghTraceColSizing});
    SetDrawMemoText(true);
    TitleParams()->SetVTitleMargin(5);
    // A list that is an in-memory table shows all its records, one row each, and the grid scrolls
    // over them (extended scrolling); any other list is seen through the list link's window.
    SetTabStop(false);
}

TDBLookupGridVz::~TDBLookupGridVz() = default;

void TDBLookupGridVz::BeforeDestruction() {
    RemoveHighlightTextParams(FHighlightTextParams.get());
    FDataLink->FDBLookupGrid = nullptr;
    FDataLink->SetDataSource(nullptr);
    TCustomDBGridVz::BeforeDestruction();
}

void TDBLookupGridVz::SpecRowChanged(TObject*) {
    if (ComponentState().Contains(csLoading)) return;
    // Shown or hidden, the special row changes the rows above the data.
    const bool shown = FilterRowCount() > TCustomDBGridVz::FilterRowCount();
    if (shown != FSpecRowShown) {
        FSpecRowShown = shown;
        LayoutChanged();
    }
    Invalidate();
}

void TDBLookupGridVz::SetOptions(TDBLookupGridVzOptions Value) {
    if (Value == FOptions) return;
    FOptions = Value;
    TDBGridOptions o = TCustomDBGridVz::Options();
    const auto sw = [](auto& Set, auto Member, bool On) { On ? Set.Include(Member) : Set.Exclude(Member); };
    sw(o, dgColumnResize, Value.Contains(dlgColumnResizeVz));
    sw(o, dgColLines, Value.Contains(dlgColLinesVz));
    sw(o, dgRowLines, Value.Contains(dlgRowLinesVz));
    TCustomDBGridVz::SetOptions(o);
    TDBGridVzOptions e = OptionsVz();
    sw(e, dghAutoSortMarking, Value.Contains(dlgAutoSortMarkingVz));
    sw(e, dghMultiSortMarking, Value.Contains(dlgMultiSortMarkingVz));
    sw(e, dghAutoFitRowHeight, Value.Contains(dlgAutoFitRowHeightVz));
    SetOptionsVz(e);
}

void TDBLookupGridVz::CheckNotLookup() {
    if (FLookupMode) DatabaseError(u"Property already defined by lookup field"_S, this);
    if (FDataLink->DataSourceFixed()) DatabaseError(u"Operation not allowed in a DBCtrlGrid"_S, this);
}

void TDBLookupGridVz::CheckNotCircular() {
    TDataSet* list = DataLink()->DataSet();
    if (DataLink()->Active() && list && FDataLink->DataSource() && list->IsLinkedTo(FDataLink->DataSource()))
        DatabaseError(u"Circular datalinks are not allowed"_S, this);
}

void TDBLookupGridVz::SetDataField(const String& Value) {
    if (Value == FDataFieldName) return;
    FDataFieldName = Value;
    UpdateDataFields();
}

void TDBLookupGridVz::SetKeyField(const String& Value) {
    CheckNotLookup();
    if (Value == FKeyFieldName) return;
    FKeyFieldName = Value;
    UpdateListFields();
    UpdateColumnsAutoFit();
}

void TDBLookupGridVz::SetListField(const String& Value) {
    if (Value == FListFieldName) return;
    FListFieldName = Value;
    UpdateListFields();
    // the columns made for the fields fit the width as the ones before did
    UpdateColumnsAutoFit();
}

void TDBLookupGridVz::SetListSource(TDataSource* Value) {
    CheckNotLookup();
    TCustomDBGridVz::SetDataSource(Value);
}

void TDBLookupGridVz::SetKeyValue(const Variant& Value) {
    if (VarEqualsVz(FKeyValue, Value)) return;
    FKeyValue = Value;
    KeyValueChanged();
}

void TDBLookupGridVz::UpdateDataFields() {
    FDataFields.clear();
    FMasterFields.clear();
    FMasterFieldNames.clear();
    TDataSet* master = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    try {
        if (master && !FDataFieldName.isEmpty()) {
            CheckNotCircular();
            FDataFields = FieldsByNames(master, this, FDataFieldName);
            if (FDataFields.size() == 1 && FDataFields.front()->Lookup())
                FMasterFields = FieldsByNames(master, this, FDataFields.front()->KeyFields());
            else
                FMasterFields = FDataFields;
            FMasterFieldNames = JoinedNames(FMasterFields);
        }
    } catch (...) {
        // Refused: the grid stands on no field, so it lets go of a lookup field's list too.
        FDataFields.clear();
        FMasterFields.clear();
        FMasterFieldNames.clear();
        SetLookupMode(false);
        MasterRecordChanged(nullptr);
        throw;
    }
    // With the master link inactive nothing of its data set is kept: the arrays stay empty.
    SetLookupMode(FDataFields.size() == 1 && FDataFields.front()->Lookup());
    MasterRecordChanged(nullptr);
}

void TDBLookupGridVz::SetLookupMode(bool Value) {
    if (FLookupMode == Value) return;
    if (Value) {
        TField* f = FDataFields.front();
        FMasterFields = FieldsByNames(f->DataSet(), this, f->KeyFields());
        FLookupSource->SetDataSet(f->LookupDataSet());
        FKeyFieldName = f->LookupKeyFields();
        FLookupMode = true;
        TCustomDBGridVz::SetDataSource(FLookupSource);
    } else {
        FLookupMode = false;
        TCustomDBGridVz::SetDataSource(nullptr);
        FKeyFieldName.clear();
        FLookupSource->SetDataSet(nullptr);
        FMasterFields = FDataFields;
    }
}

void TDBLookupGridVz::UpdateListFields() {
    FListActive = false;
    FListField = nullptr;
    FListFields.clear();
    FKeyFields.clear();
    try {
        TDataSet* list = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
        if (FLookupMode && !FDataFields.empty()) FKeyFieldName = FDataFields.front()->LookupKeyFields();
        if (list && !FKeyFieldName.isEmpty()) {
            CheckNotCircular();
            FKeyFields = FieldsByNames(list, this, FKeyFieldName);
            for (const String& n : FListFieldName.split(u';', Qt::SkipEmptyParts)) {
                TField* f = list->FindField(n.trimmed());
                if (!f) DatabaseErrorFmt(u"Field '%s' not found"_S, {FListFieldName}, this);
                FListFields.push_back(f);
            }
            if (FLookupMode) {
                FListField = list->FieldByName(FDataFields.front()->LookupResultField());
                if (std::find(FListFields.begin(), FListFields.end(), FListField) == FListFields.end())
                    FListFields.insert(FListFields.begin(), FListField);
            } else {
                if (FListFields.empty()) FListFields = FKeyFields;
                FListField = FListFieldIndex >= 0 && FListFieldIndex < int(FListFields.size())
                                 ? FListFields[size_t(FListFieldIndex)]
                                 : FListFields.front();
            }
            FListActive = true;
        }
    } catch (...) {
        UpdateListPosition();
        throw;
    }
    // Columns the grid made itself follow the list fields; columns set up by hand stay.
    if (Columns() && (Columns()->State() == csDefault || FOwnColumns)) {
        Columns()->RebuildColumns();
        FOwnColumns = true;
    }
    if (FListActive) KeyValueChanged();
    else UpdateListPosition();
}

void TDBLookupGridVz::SetListColumns(TGridAxisBarsVz* Source) {
    if (!Source) {
        FOwnColumns = true;
        Columns()->Clear();
        return;
    }
    FOwnColumns = false;
    Columns()->BeginUpdate();
    try {
        Columns()->Assign(Source);
        for (int i = 0; i < Columns()->Count() && i < Source->Count(); ++i) {
            Columns()->Items(i)->SetStored(true);
            auto* s = dynamic_cast<TBaseColumnVz*>(Source->AxisBar(i));
            if (s && s->GetWidth() > 0) Columns()->Items(i)->SetWidth(s->GetWidth());
        }
    } catch (...) {
        Columns()->EndUpdate();
        throw;
    }
    Columns()->EndUpdate();
}

void TDBLookupGridVz::MasterRecordChanged(TField* Field) {
    if (Field && std::find(FMasterFields.begin(), FMasterFields.end(), Field) == FMasterFields.end()) return;
    if (FMasterFields.empty()) SetKeyValue(Null());
    else SetKeyValue(FDataLink->DataSet()->FieldValues(FMasterFieldNames));
}

bool TDBLookupGridVz::CanModify() {
    if (!FListActive || ReadOnly()) return false;
    if (!FDataLink->DataSource()) return true;
    if (FMasterFields.empty()) return false;
    for (TField* f : FMasterFields)
        if (!f->CanModify()) return false;
    return true;
}

Variant TDBLookupGridVz::ListKeyValue() const {
    if (FKeyFields.empty()) return Null();
    return DataLink()->DataSet()->FieldValues(FKeyFieldName);
}

void TDBLookupGridVz::KeyValueChanged() {
    bool found = false;
    bool searched = false;
    // Moving the list runs its scroll handler, which may free the grid: the change ends there.
    const TWeakRef<TDBLookupGridVz> self(this);
    if (FSpecRow->Visible()) {
        FSpecRowSelected = FSpecRow->LocateKey(FKeyValue);
        if (!FLockPosition && !FSpecRowSelected && FSpecRow->ShowIfNotInKeyList()) {
            found = LocateKey();
            if (!self) return;
            searched = true;
            if (!found) FSpecRowSelected = true;
        }
    } else {
        FSpecRowSelected = false;
    }
    {
        TListChanging bracket(this);
        if (FListActive && !FLockPosition) {
            if (!searched) {
                found = LocateKey();
                if (!self) return;
                searched = true;
            }
            if (!found && !FSpecRowSelected) DataLink()->DataSet()->First();
        }
    }
    if (!self) return;
    TDataSet* list = DataLink()->DataSet();
    if (list && list->Active() && FListActive && VarEqualsVz(ListKeyValue(), FKeyValue)) UpdateSelectedItem(true);
    else UpdateSelectedItem(found);
    UpdateListPosition();
}

bool TDBLookupGridVz::LocateKey() {
    bool found = false;
    TListChanging bracket(this);
    const Variant key = FKeyValue;
    try {
        TDataSet* list = DataLink()->DataSet();
        if (!VarIsNull(key) && list && list->Active() && CanLocateKeyValue(FKeyFieldName, key)) {
            found = list->Locate(FKeyFieldName, key, TLocateOptions{});
            if (!bracket.Grid) return found;  // freed by the list's scroll handler
            if (found) {
                FKeyValue = key;
                // Over all the records the found one is brought to the middle of the rows.
                if (IsExtendedScrollingActive() && HandleAllocated()) {
                    const int current = list->RecNo() - 1;
                    const int top = std::max(0, current - VisibleDataRowCount() / 2);
                    SafeSetTopRow(TopDataOffset() + top);
                }
            }
        }
        UpdateSelectedItem(found);
    } catch (...) {
        // A failing search counts as not found.
    }
    return found;
}

void TDBLookupGridVz::SelectKeyValue(const Variant& Value) {
    // The master's handlers (its edit's start, the key field's change) may free the grid.
    const TWeakRef<TDBLookupGridVz> self(this);
    if (FMasterFields.empty()) {
        SetKeyValue(Value);
    } else if (FDataLink->Edit() && self) {
        const String names = FMasterFieldNames;
        FDataLink->DataSet()->SetFieldValues(names, Value);
    }
    if (!self) return;
    Repaint();
    Click();  // may free the grid
}

void TDBLookupGridVz::SelectCurrent() {
    const TWeakRef<TDBLookupGridVz> self(this);
    FLockPosition = true;
    try {
        FSpecRowSelected = false;
        const Variant key = ListKeyValue();
        if (!VarEqualsVz(key, FKeyValue)) SelectKeyValue(key);
        else UpdateSelectedItem(true);
    } catch (...) {
        if (self) FLockPosition = false;
        throw;
    }
    if (self) FLockPosition = false;
}

void TDBLookupGridVz::SelectSpecial() {
    const TWeakRef<TDBLookupGridVz> self(this);
    FLockPosition = true;
    try {
        if (!VarEqualsVz(FSpecRow->Value(), FKeyValue)) SelectKeyValue(FSpecRow->Value());
    } catch (...) {
        if (self) FLockPosition = false;
        throw;
    }
    if (!self) return;
    FLockPosition = false;
    FSpecRowSelected = true;
    UpdateSelectedItem(false);
    Invalidate();
}

void TDBLookupGridVz::UpdateSelectedItem(bool Found) {
    if (!FListField) FSelectedItem.clear();
    else if (FSpecRow->Visible() && FSpecRowSelected) FSelectedItem = FSpecRow->GetCellText(FListFieldIndex);
    // A memo's display text is only its kind's name; drawn as text, its text stands for the key.
    else if (Found)
        FSelectedItem = DrawMemoText() && IsMemoFieldTypeVz(FListField->DataType()) ? FListField->AsString()
                                                                                   : FListField->DisplayText();
    else FSelectedItem.clear();
}

void TDBLookupGridVz::FollowListColumnOrder() {
    std::vector<TField*> fields;
    QStringList names;
    for (int i = 0; i < Columns()->Count(); ++i)
        if (TField* f = Columns()->Items(i)->Field()) {
            fields.push_back(f);
            names << f->FieldName();
        }
    FListFields = fields;
    FListFieldName = names.join(u';');
    const auto at = std::find(fields.begin(), fields.end(), FListField);
    if (at != fields.end()) FListFieldIndex = int(at - fields.begin());
}

void TDBLookupGridVz::UpdateListPosition() {
    if (HandleAllocated()) Invalidate();
}

void TDBLookupGridVz::DataLinkActiveChanged(bool Active) {
    if (ComponentState().Contains(csDestroying)) return;
    try {
        UpdateListFields();
    } catch (const Exception&) {
        // The list stays inactive; the data grid still follows its link.
    }
    TCustomDBGridVz::DataLinkActiveChanged(Active);
}

void TDBLookupGridVz::DataLinkDataChanged() {
    TCustomDBGridVz::DataLinkDataChanged();
    UpdateListPosition();
}

void TDBLookupGridVz::DefineFieldMap() {
    if (Columns()->State() == csCustomized) {
        TCustomDBGridVz::DefineFieldMap();
        return;
    }
    DataLink()->SetSparseMap(false);
    for (TField* f : FListFields) DataLink()->AddMapping(f->FieldName());
}

void TDBLookupGridVz::GetDataSetFields(std::vector<TField*>& List) { List = FListFields; }

TGridAxisBarsVz* TDBLookupGridVz::CreateAxisBars() {
    return New<TDBGridColumnsVz>(this, TDBLookupGridColumnVz::StaticClass());
}

TAxisBarDefValuesVz* TDBLookupGridVz::CreateColumnDefValues() { return New<TDBLookupGridColumnDefValuesVz>(); }

void TDBLookupGridVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomDBGridVz::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) FDataLink->SetDataSource(nullptr);
}

// ---- sizes

int TDBLookupGridVz::TitleHeightNow() const { return ShowTitles() && TCustomGridVz::RowCount() > 0 ? RowHeights(0) : 0; }

int TDBLookupGridVz::GetDataRowFullHeight() const {
    return DefaultRowHeight() + (TCustomDBGridVz::Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

int TDBLookupGridVz::GetSpecRowHeight() const { return GetDataRowFullHeight(); }

int TDBLookupGridVz::GetBorderHeight() const { return HandleAllocated() ? Height() - ClientHeight() : 0; }

int TDBLookupGridVz::CalcAutoHeightForRowCount(int Rows) {
    const int lines = TCustomDBGridVz::Options().Contains(dgRowLines) ? GridLineWidth() : 0;
    const int spec = FSpecRow->Visible() ? GetSpecRowHeight() : 0;
    return TitleHeightNow() + lines + GetBorderHeight() + spec + Rows * GetDataRowFullHeight();
}

int TDBLookupGridVz::AdjustHeight(int AHeight) {
    if (OptionsVz().Contains(dghAutoFitRowHeight) && FListActive) return AHeight;
    const int full = std::max(1, GetDataRowFullHeight());
    const int spec = FSpecRow->Visible() ? GetSpecRowHeight() : 0;
    const int lines = TCustomDBGridVz::Options().Contains(dgRowLines) ? GridLineWidth() : 0;
    const int rows = std::max(1, (AHeight - GetBorderHeight() - TitleHeightNow() - spec) / full);
    return TitleHeightNow() + GetBorderHeight() + full * rows + spec + lines;
}

void TDBLookupGridVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    ConstrainNewSize(AWidth, AHeight);
    if (!(OptionsVz().Contains(dghAutoFitRowHeight) && FListActive) && FSpecRow) {
        const int full = std::max(1, GetDataRowFullHeight());
        const int spec = FSpecRow->Visible() ? GetSpecRowHeight() : 0;
        FRowCount = std::max(1, (AHeight - GetBorderHeight() - TitleHeightNow() - spec) / full);
    }
    TCustomDBGridVz::SetBounds(ALeft, ATop, AWidth, AHeight);
}

bool TDBLookupGridVz::ConstrainNewSize(int& NewWidth, int& NewHeight) {
    (void)NewWidth;
    if (FSpecRow && AutoHeight()) NewHeight = AdjustHeight(NewHeight);
    return true;
}

void TDBLookupGridVz::SetRowCount(int Value) {
    FRowCount = std::clamp(Value, 1, 100);
    SetHeight(CalcAutoHeightForRowCount(FRowCount));
}

void TDBLookupGridVz::SetUseMultiTitle(bool Value) {
    TCustomDBGridVz::SetUseMultiTitle(Value);
    SetRowCount(FRowCount);
}

void TDBLookupGridVz::SetShowTitles(bool Value) {
    if (Value == ShowTitles()) return;
    TDBGridOptions o = TCustomDBGridVz::Options();
    Value ? o.Include(dgTitles) : o.Exclude(dgTitles);
    TCustomDBGridVz::SetOptions(o);
    SetRowCount(FRowCount);
}

// ---- column fitting

void TDBLookupGridVz::SetAutoFitColWidths(bool Value) {
    if (Value == FLGAutoFitColWidths) return;
    FLGAutoFitColWidths = Value;
    SetRowCount(FRowCount);
    UpdateColumnsAutoFit();
}

void TDBLookupGridVz::UpdateColumnsAutoFit() {
    if (FInternalWidthSetting) return;
    FInternalWidthSetting = true;
    try {
        if (FLGAutoFitColWidths) {
            // The data grid fits the columns to the client width; the widths stay when it stops.
            FScrollBarToggled = false;
            TCustomDBGridVz::SetAutoFitColWidths(true);
            RefitAfterScrollBarToggled();
            for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetInitWidth(Columns()->Items(i)->Width());
            TCustomDBGridVz::SetAutoFitColWidths(false);
        }
    } catch (...) {
        FInternalWidthSetting = false;
        throw;
    }
    FInternalWidthSetting = false;
    SetRowCount(FRowCount);
}

int TDBLookupGridVz::GetColumnsWidthToFit() {
    const bool lines = TCustomDBGridVz::Options().Contains(dgColLines);
    int w = 0;
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnVz* c = Columns()->Items(i);
        if (c->Visible()) w += FLGAutoFitColWidths ? c->InitWidth() : c->Width();
        if (lines) w += GridLineWidth();
    }
    return w;
}

void TDBLookupGridVz::SetColResizedControlWidth(int NewWidth) {
    if (UseRightToLeftAlignment()) SetBounds(Left() + Width() - NewWidth, Top(), NewWidth, Height());
    else SetWidth(NewWidth);
}

void TDBLookupGridVz::ColumnWidthsChanged() {
    TCustomDBGridVz::ColumnWidthsChanged();
    if (FInternalWidthSetting || !HandleAllocated() || GridState() != gsColSizingVz || !FLGAutoFitColWidths) return;
    // A column sized by the user makes the control wider or narrower by as much.
    const bool lines = TCustomDBGridVz::Options().Contains(dgColLines);
    int w = Width() - ClientWidth();
    for (int i = 0; i < ColCount(); ++i) w += ColWidths(i) + (lines ? GridLineWidth() : 0);
    FInternalWidthSetting = true;
    try {
        SetColResizedControlWidth(w);
        for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetInitWidth(Columns()->Items(i)->Width());
    } catch (...) {
        FInternalWidthSetting = false;
        throw;
    }
    FInternalWidthSetting = false;
}

void TDBLookupGridVz::Resize() {
    if (FInternalWidthSetting || !FLGAutoFitColWidths) {
        TCustomDBGridVz::Resize();
        return;
    }
    // The columns refit to the new width.
    FInternalWidthSetting = true;
    try {
        FScrollBarToggled = false;
        TCustomDBGridVz::SetAutoFitColWidths(true);
        TCustomDBGridVz::Resize();
        RefitAfterScrollBarToggled();
        for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetInitWidth(Columns()->Items(i)->Width());
        TCustomDBGridVz::SetAutoFitColWidths(false);
    } catch (...) {
        FInternalWidthSetting = false;
        throw;
    }
    FInternalWidthSetting = false;
}

void TDBLookupGridVz::ScrollBarShowingChanged() {
    TCustomDBGridVz::ScrollBarShowingChanged();
    if (!FLGAutoFitColWidths || !HandleAllocated()) return;
    if (FInternalWidthSetting) FScrollBarToggled = true;  // refitted once the fitting at work is done
    else UpdateColumnsAutoFit();
}

void TDBLookupGridVz::RefitAfterScrollBarToggled() {
    // The rows counted after the columns fitted can bring or take the scroll bar: fit once more to
    // the width it leaves.
    if (!FScrollBarToggled) return;
    FScrollBarToggled = false;
    LayoutChanged();
}

// ---- painting

int TDBLookupGridVz::FilterRowCount() {
    return TCustomDBGridVz::FilterRowCount() + (FSpecRow && FSpecRow->Visible() ? 1 : 0);
}

int TDBLookupGridVz::CalcFilterRowHeight() {
    if (FSpecRow && FSpecRow->Visible()) return DefaultRowHeight();
    return TCustomDBGridVz::CalcFilterRowHeight();
}

bool TDBLookupGridVz::IsCellDraw3D(int ACol, int ARow, TGridDrawState State) {
    if (FSpecRow->Visible() && ARow == TopDataOffset() - 1) return false;
    return TCustomDBGridVz::IsCellDraw3D(ACol, ARow, State);
}

bool TDBLookupGridVz::IsRowFocusRectDrawn() {
    if (!FListActive || FSpecRowSelected || FKeyFields.empty() || VarIsNull(FKeyValue)) return false;
    TDataSet* list = DataLink()->DataSet();
    if (!list || !list->Active() || list->IsEmpty() || !VarEqualsVz(ListKeyValue(), FKeyValue)) return false;
    // The link's window always holds its current record; over all the records the rows may have
    // scrolled away from it.
    if (!IsExtendedScrollingActive()) return true;
    const int row = TopDataOffset() + CurrentDataRow();
    return row >= TopRow() && row < TopRow() + VisibleDataRowCount();
}

bool TDBLookupGridVz::HighlightDataCellColor(int DataCol, int DataRow, const String& Value, TGridDrawState AState,
                                             TColor& AColor, TFont* AFont) {
    // The row being painted is the list's record read at the moment.
    if (!DataLink() || !DataLink()->Active() || FKeyFields.empty() || VarIsNull(FKeyValue)) return false;
    if (!VarEqualsVz(ListKeyValue(), FKeyValue)) return false;
    HighlightLookupGridCellColor(DataCol, DataRow, Value, AState, AColor, AFont, true);
    return true;
}

void TDBLookupGridVz::HighlightLookupGridCellColor(int, int, const String&, TGridDrawState, TColor& AColor, TFont* AFont,
                                                   bool IsKeyRow) {
    if (!IsKeyRow) return;
    AColor = clHighlight;
    if (AFont) AFont->SetColor(clHighlightText);
}

void TDBLookupGridVz::DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    if (!FSpecRow->Visible() || ARow != TopDataOffset() - 1) {
        TCustomDBGridVz::DrawFilterRowCell(ACol, ARow, ARect, State);
        return;
    }
    // The special row: each column's cell with its own text, colour, font and image (the row's
    // unless the column sets them), selected as the key row when it is chosen.
    TCanvas* c = Canvas();
    const int dataCol = GridColToDataCol(ACol);
    TColumnVz* col = ACol >= IndicatorOffset() && dataCol >= 0 && dataCol < Columns()->Count() ? Columns()->Items(dataCol)
                                                                                           : nullptr;
    TGridColumnSpecCellVz* cell = col ? static_cast<TDBLookupGridColumnVz*>(col)->SpecCell() : nullptr;
    c->Font()->Assign(cell ? cell->Font() : FSpecRow->Font());
    TColor back = cell ? cell->Color() : FSpecRow->Color();
    if (FSpecRowSelected)
        HighlightLookupGridCellColor(dataCol, -1, cell ? cell->Text() : String(), State, back, c->Font(), true);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(back);
    if (!cell) {
        c->FillRect(ARect);
    } else if (col->ImageList() && cell->ImageIndex() >= 0) {
        c->FillRect(ARect);
        PaintListImage(col->ImageList(), c, ARect, cell->ImageIndex(), col->Alignment(), ARect);
    } else {
        WriteCellTextVz(c, ARect, true, 2, 1, cell->Text(), col->Alignment(), tlCenter, false, false, 0, 0,
                        UseRightToLeftAlignment(), true);
    }
    if (FSpecRowSelected && ACol == ColCount() - 1) {
        // The chosen special row is framed as a whole.
        TRect row = CellRect(IndicatorOffset(), ARow);
        row.Right = ARect.Right;
        c->Font()->SetColor(clWindowText);
        c->Brush()->SetColor(clWindow);
        c->DrawFocusRect(row);
    }
}

void TDBLookupGridVz::ResetHighlightSubstr(const String& Text) {
    TGridHighlightTextParamsVz* p = FHighlightTextParams.get();
    RemoveHighlightTextParams(p);
    p->ColumnsList().Clear();
    if (!Text.isEmpty()) {
        p->SetCaseInsensitivity(true);
        p->SetText(Text);
        p->SetColor(TColor(RGB(255, 255, 150)));
        for (int i = 0; FListField && i < Columns()->Count(); ++i)
            if (Columns()->Items(i)->Field() == FListField) {
                p->ColumnsList().Add(Columns()->Items(i));
                break;
            }
        AddHighlightTextParams(p);
    }
    Invalidate();
}

// ---- keys and mouse

void TDBLookupGridVz::KeyDown(Word& Key, TShiftState Shift) {
    if (!CanModify()) {
        TCustomDBGridVz::KeyDown(Key, Shift);
        return;
    }
    const int page = std::max(1, VisibleDataRowCount());
    int distance = 0;
    switch (Key) {
    case VK_PRIOR: distance = -page; break;
    case VK_NEXT: distance = page; break;
    case VK_END: distance = std::numeric_limits<int>::max(); break;
    case VK_HOME: distance = -std::numeric_limits<int>::max(); break;
    case VK_UP: distance = -1; break;
    case VK_DOWN: distance = 1; break;
    // Left and Right move the choice while there is nothing to scroll sideways.
    case VK_LEFT: distance = HorzScrollBar()->IsScrollBarShowing() ? 0 : -1; break;
    case VK_RIGHT: distance = HorzScrollBar()->IsScrollBarShowing() ? 0 : 1; break;
    default: break;
    }
    if (distance == 0) {
        TCustomDBGridVz::KeyDown(Key, Shift);
        return;
    }
    FSearchText.clear();
    TDataSet* list = DataLink()->DataSet();
    TListChanging bracket(this);
    // The list's scroll handler may free the grid (a window closed by it) or the list as the grid
    // moves it: the key ends there.
    const TWeakRef<TDataSet> listAlive(list);
    auto gone = [&] {
        if (bracket.Grid && listAlive) return false;
        Key = 0;
        return true;
    };
    if (distance < 0 && FSpecRow->Visible() && (list->Bof() || FSpecRowSelected)) {
        list->First();
        if (gone()) return;
        SelectSpecial();
        Key = 0;
        return;
    }
    if (distance > 0 && FSpecRowSelected) {
        list->First();
    } else if (Key == VK_HOME) {
        list->First();
    } else if (Key == VK_END) {
        list->Last();
    } else {
        // The move starts from the key's record; with no key there (none chosen, or not in the
        // list) the key is read again and the list's first record is the one taken. Over all the
        // records (an in-memory table) a list without a chosen key moves from where it stands.
        const bool onKey = VarEqualsVz(ListKeyValue(), FKeyValue);
        if (!onKey && (VarIsNull(FKeyValue) ? !IsExtendedScrollingActive() : !LocateKey() && !gone())) {
            KeyValueChanged();
            distance = 0;
        }
        if (gone()) return;
        const int moved = distance != 0 ? list->MoveBy(distance) : 0;
        if (gone()) return;
        if (distance < 0 && moved == 0 && FSpecRow->Visible() && !FSpecRowSelected) {
            SelectSpecial();
            Key = 0;
            return;
        }
    }
    if (gone()) return;
    // A list with no records (all filtered away, say) has none to choose: its empty current record
    // would write a Null key into the master.
    if (!list->IsEmpty()) SelectCurrent();
    Key = 0;
}

void TDBLookupGridVz::CreateWnd() {
    const int rows = FRowCount;
    TCustomDBGridVz::CreateWnd();
    SetRowCount(rows);
}

void TDBLookupGridVz::HostFocusIn() {
    FSearchText.clear();
    TCustomDBGridVz::HostFocusIn();
}

void TDBLookupGridVz::KeyPress(Char& Key) {
    TCustomDBGridVz::KeyPress(Key);
    if (Key == Char()) return;
    ProcessSearchKey(Key);
}

void TDBLookupGridVz::ProcessSearchKey(Char Key) {
    if (!FListField) return;
    const TFieldType t = FListField->DataType();
    if (t != ftString && t != ftWideString) return;
    if (Key == Char(8) || Key == Char(27)) {
        FSearchText.clear();
        return;
    }
    if (Key.unicode() < 32 || !CanModify()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - FLastSearchKeyTime > SearchPauseMs) FSearchText.clear();
    FLastSearchKeyTime = now;
    if (FSearchText.size() >= MaxSearchText) return;
    const String candidate = FSearchText + Key;
    TListChanging bracket(this);
    TDataSet* list = DataLink()->DataSet();
    const TWeakRef<TDataSet> listAlive(list);
    bool found = false;
    try {
        found = list->Locate(FListField->FieldName(), candidate, TLocateOptions{loCaseInsensitive, loPartialKey});
    } catch (const Exception&) {
        // A list that cannot search: the search text grows all the same.
        if (bracket.Grid) FSearchText = candidate;
        return;
    }
    // A character that finds nothing is not kept: the next one is tried after the text found. A
    // list freed by its own scroll handler has nothing to choose.
    if (!found || !bracket.Grid || !listAlive) return;
    // The choice goes into the master, which may refuse it (a check of the key field, a record
    // it cannot edit): that failure is the user's to see, and the character is not taken.
    SelectCurrent();
    if (bracket.Grid) FSearchText = candidate;
}

int TDBLookupGridVz::DataRowAt(int Y) {
    const int title = TitleHeightNow();
    const int spec = FSpecRow->Visible() ? GetSpecRowHeight() : 0;
    if (Y < title + spec) return -1;
    if (IsExtendedScrollingActive()) {
        // A row per record: the record's place in the list.
        const int row = MouseCoord(0, Y).Y;
        return row < TopDataOffset() ? -1 : row - TopDataOffset();
    }
    return (Y - title - spec) / std::max(1, GetDataRowFullHeight());
}

int TDBLookupGridVz::CurrentDataRow() {
    TDataSet* list = DataLink() ? DataLink()->DataSet() : nullptr;
    if (!list || !list->Active()) return -1;
    return IsExtendedScrollingActive() ? list->RecNo() - 1 : DataLink()->ActiveRecord();
}

int TDBLookupGridVz::DataRowsShown() {
    return IsExtendedScrollingActive() ? InstantReadRecordCount() : DataLink()->RecordCount();
}

void TDBLookupGridVz::SelectRowAt(int Y) {
    const int title = TitleHeightNow();
    if (Y < title) return;
    if (FSpecRow->Visible() && Y < title + GetSpecRowHeight()) {
        SelectSpecial();
        return;
    }
    const int row = DataRowAt(std::min(Y, ClientHeight() - 1));
    if (row < 0 || row >= DataRowsShown()) return;
    TListChanging bracket(this);
    TDataSet* list = DataLink()->DataSet();
    const TWeakRef<TDataSet> listAlive(list);
    list->MoveBy(row - CurrentDataRow());
    // freed by the list's scroll handler, or the list itself: no record is chosen
    if (!bracket.Grid || !listAlive) return;
    SelectCurrent();
}

bool TDBLookupGridVz::OnTreeSign(TMouseButton Button, int X, int Y) {
    return Button == mbLeft && Y >= TitleHeightNow() && CellTreeElementMouseDown(X, Y, true);
}

void TDBLookupGridVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The titles, and over a list shown as a tree a node's expand sign, are the data grid's: the
    // node opens or shuts and nothing is chosen.
    if (Y < TitleHeightNow() || OnTreeSign(Button, X, Y)) {
        TCustomDBGridVz::MouseDown(Button, Shift, X, Y);
        return;
    }
    // A handler of the press or of the choice may free the grid (a window closed by it): the press
    // ends there.
    const TWeakRef<TDBLookupGridVz> self(this);
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
    if (!self || Button != mbLeft) return;
    FSearchText.clear();
    // The grid takes the focus, so the keys that follow choose in it; refused it, the press ends
    // (the popup's grid never takes it and chooses all the same).
    if (!ComponentState().Contains(csDesigning) && CanFocus() && !Focused()) {
        SetFocus();
        if (!self || !Focused()) return;
    }
    if (!CanModify()) return;
    if (Shift.Contains(ssDouble) && DataRowAt(Y) == CurrentDataRow()) {
        DblClick();
        return;
    }
    FLookupTracking = true;
    FMousePos = Y;
    SelectRowAt(Y);
}

void TDBLookupGridVz::MouseMove(TShiftState Shift, int X, int Y) {
    if (!FLookupTracking) {
        TCustomDBGridVz::MouseMove(Shift, X, Y);
        return;
    }
    const TWeakRef<TDBLookupGridVz> self(this);
    SelectRowAt(Y);
    if (!self) return;
    FMousePos = Y;
    LookupAutoScrollSelecting();
    if (self && OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TDBLookupGridVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!FLookupTracking) {
        TCustomDBGridVz::MouseUp(Button, Shift, X, Y);
        return;
    }
    FLookupTracking = false;
    StopGridTimer();
    const TWeakRef<TDBLookupGridVz> self(this);
    if (Y >= TitleHeightNow()) SelectRowAt(Y);
    if (self && OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TDBLookupGridVz::LookupAutoScrollSelecting() {
    const int h = ClientHeight();
    if (FMousePos >= 0 && FMousePos < h) {
        StopGridTimer();
        return;
    }
    const int direction = FMousePos < 0 ? -1 : 1;
    const int distance = FMousePos < 0 ? -FMousePos : FMousePos - h + 1;
    TDataSet* list = DataLink() ? DataLink()->DataSet() : nullptr;
    if (list && list->Active()) {
        TListChanging bracket(this);
        const TWeakRef<TDataSet> listAlive(list);
        if (direction < 0 && FSpecRow->Visible() && list->Bof()) SelectSpecial();
        else if (list->MoveBy(direction) != 0 && bracket.Grid && listAlive) SelectCurrent();
        if (!bracket.Grid) return;
    }
    StartGridTimer(std::max(0, 200 - 15 * distance));
}

void TDBLookupGridVz::GridTimerEvent(TObject* Sender) {
    if (FLookupTracking) LookupAutoScrollSelecting();
    else TCustomDBGridVz::GridTimerEvent(Sender);
}

bool TDBLookupGridVz::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    TDataSet* list = DataLink() ? DataLink()->DataSet() : nullptr;
    if (list && list->Active() && IsExtendedScrollingActive() && !HasShiftKey(Shift)) {
        TListChanging bracket(this);
        TCustomDBGridVz::DoMouseWheelDown(Shift, MousePos);
    } else if (list && list->Active()) {
        TListChanging bracket(this);
        list->MoveBy(DataLink()->RecordCount() - DataLink()->ActiveRecord());
    }
    return true;
}

bool TDBLookupGridVz::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    TDataSet* list = DataLink() ? DataLink()->DataSet() : nullptr;
    if (list && list->Active() && IsExtendedScrollingActive() && !HasShiftKey(Shift)) {
        TListChanging bracket(this);
        TCustomDBGridVz::DoMouseWheelUp(Shift, MousePos);
    } else if (list && list->Active()) {
        TListChanging bracket(this);
        list->MoveBy(-(DataLink()->ActiveRecord() + 1));
    }
    return true;
}

void TDBLookupGridVz::GetVertScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) {
    if (IsExtendedScrollingActive()) {
        TCustomDBGridVz::GetVertScrollBarParams(Position, Min, Max, PageSize);
        return;
    }
    Min = 0;
    Position = 0;
    PageSize = 0;
    Max = 2;
    if (!HandleAllocated()) return;
    TDataSet* list = DataLink() && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (!list || !list->Active()) return;
    const int recordCount = DataLink()->RecordCount();
    if (list->IsSequenced()) {
        PageSize = DataRowCount();
        Max = list->RecordCount() - 1;
        const TDataSetState state = list->State();
        if (state == dsInactive || state == dsBrowse || state == dsEdit)
            Position = list->RecNo() - DataLink()->ActiveRecord() - 1;
        return;
    }
    if (DataRowCount() != recordCount) {
        Max = 0;  // every record fits
        return;
    }
    Max = 4;
    Position = list->Bof() ? 0 : list->Eof() ? 4 : 2;
}

void TDBLookupGridVz::VertScrollBarMessage(int ScrollCode, int Pos) {
    FSearchText.clear();
    if (!DataLink() || !DataLink()->Active() || !DataLink()->DataSet()) return;
    if (IsExtendedScrollingActive()) {
        TListChanging bracket(this);
        TCustomDBGridVz::VertScrollBarMessage(ScrollCode, Pos);
        return;
    }
    TDataSet* list = DataLink()->DataSet();
    const int index = DataLink()->ActiveRecord(), count = DataLink()->RecordCount();
    TListChanging bracket(this);
    switch (ScrollCode) {
    case SB_LINEUP: list->MoveBy(-(index + 1)); break;
    case SB_LINEDOWN: list->MoveBy(count - index); break;
    case SB_PAGEUP: list->MoveBy(1 - index - count); break;
    case SB_PAGEDOWN: list->MoveBy(2 * count - index - 2); break;
    case SB_THUMBPOSITION:
        switch (Pos) {
        case 0: list->First(); break;
        case 1: list->MoveBy(1 - index - count); break;
        case 3: list->MoveBy(2 * count - index - 2); break;
        case 4: list->Last(); break;
        default: break;
        }
        break;
    case SB_THUMBTRACK:
        if (list->IsSequenced()) {
            // From the window's first record (place r among the records): a place above it
            // becomes the window's first, one below it the window's first as the window's last
            // record is reached; at r the current record is put back.
            const int r = list->RecNo() - index - 1;
            list->MoveBy(-index);
            if (Pos < r) list->MoveBy(Pos - r);
            else if (Pos > r) list->MoveBy(count + Pos - r - 1);
            else list->MoveBy(index);
        }
        break;
    case SB_TOP: list->First(); break;
    case SB_BOTTOM: list->Last(); break;
    default: break;
    }
}

// ================================================================================================
// TPopupInnerDataGridVz

TPopupInnerDataGridVz::TPopupInnerDataGridVz(TComponent* AOwner) : TDBLookupGridVz(AOwner) {
    SetShowHint(true);
    SetSizeGripAlwaysShow(true);
}

bool TPopupInnerDataGridVz::ConstrainNewSize(int& NewWidth, int& NewHeight) {
    NewWidth = std::max(NewWidth, 2 * GetSystemMetrics(SM_CXVSCROLL));
    NewHeight = std::max(NewHeight, GetBorderHeight() + GetDataRowFullHeight() +
                                        (SpecRow() && SpecRow()->Visible() ? GetSpecRowHeight() : 0));
    return TDBLookupGridVz::ConstrainNewSize(NewWidth, NewHeight);
}

void TPopupInnerDataGridVz::SetColResizedControlWidth(int NewWidth) {
    if (auto* box = dynamic_cast<TPopupDataGridBoxVz*>(Owner())) box->SetColResizedControlWidth(NewWidth);
    else TDBLookupGridVz::SetColResizedControlWidth(NewWidth);
}

void TPopupInnerDataGridVz::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_SIZEGRIPCHANGEPOSITIONVz) {
        SetSizeGripPostion(ChangeSizeGripPositionVz(SizeGripPostion(), TSizeGripChangePosition(Message.WParam)));
        return;
    }
    TDBLookupGridVz::Dispatch(Message);
}

void TPopupInnerDataGridVz::KeyValueChanged() {
    const TWeakRef<TPopupInnerDataGridVz> self(this);
    TDBLookupGridVz::KeyValueChanged();
    if (self && OnUserKeyValueChange && FUserKeyValueChanged) OnUserKeyValueChange(this);
}

// The handlers of a key, a press or a move may free the grid (the window of the box closed by
// them): nothing of it is touched after that.
void TPopupInnerDataGridVz::KeyDown(Word& Key, TShiftState Shift) {
    const TWeakRef<TPopupInnerDataGridVz> self(this);
    FUserKeyValueChanged = true;
    try {
        TDBLookupGridVz::KeyDown(Key, Shift);
    } catch (...) {
        if (self) FUserKeyValueChanged = false;
        throw;
    }
    if (self) FUserKeyValueChanged = false;
}

void TPopupInnerDataGridVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TWeakRef<TPopupInnerDataGridVz> self(this);
    // A press that opens or shuts a node of the tree leaves the popup open at its release.
    const bool sign = OnTreeSign(Button, X, Y);
    FUserKeyValueChanged = true;
    FKeySelection = !sign;
    try {
        TDBLookupGridVz::MouseDown(Button, Shift, X, Y);
    } catch (...) {
        if (self) FUserKeyValueChanged = false;
        throw;
    }
    if (self) FUserKeyValueChanged = false;
}

void TPopupInnerDataGridVz::MouseMove(TShiftState Shift, int X, int Y) {
    const TWeakRef<TPopupInnerDataGridVz> self(this);
    FUserKeyValueChanged = true;
    TDBLookupGridVz::MouseMove(Shift, X, Y);
    if (!self) return;
    FUserKeyValueChanged = false;
    const bool buttons = Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
    if (!buttons && !ReadOnly() && CanModify() && Y >= TitleHeightNow()) SelectRowAt(Y);
}

void TPopupInnerDataGridVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A release that ends a column's resize or move is no choice.
    const bool normal = GridState() == gsNormalVz;
    const TWeakRef<TPopupInnerDataGridVz> self(this);
    TDBLookupGridVz::MouseUp(Button, Shift, X, Y);
    if (!self) return;
    if (!normal) FKeySelection = false;
    if (!FKeySelection || !OnMouseCloseUp) return;
    FKeySelection = false;
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) {
        OnMouseCloseUp(this, false);
        return;
    }
    // On a record's row or on the special row: the rows under the last record hold no choice.
    const int title = TitleHeightNow();
    const bool onSpecRow = SpecRow()->Visible() && Y >= title && Y < title + GetSpecRowHeight();
    const int row = DataRowAt(Y);
    const bool onRecord = row >= 0 && (IsExtendedScrollingActive() || row < DataRowsShown());
    if (onSpecRow || onRecord) OnMouseCloseUp(this, true);
}

void TPopupInnerDataGridVz::SetCtl3D(bool Value) {
    if (Value == FCtl3D) return;
    FCtl3D = Value;
    if (auto* box = dynamic_cast<TPopupDataGridBoxVz*>(Parent())) box->FrameChanged();
}

int TPopupInnerDataGridVz::Border3DWidth() const { return FCtl3D && !IsCustomStyleActiveVz() ? 1 : 0; }

void TPopupInnerDataGridVz::Resize() {
    TDBLookupGridVz::Resize();
    FSizeGripResized = true;
}

// ================================================================================================
// TPopupDataGridBoxVz

TPopupDataGridBoxVz::TPopupDataGridBoxVz(TComponent* AOwner) : TPopupInactiveFormVz(AOwner) {
    FInnerDataGrid = New<TPopupInnerDataGridVz>(this);
    FInnerDataGrid->SetParent(this);
    FInnerDataGrid->SetAlign(alClient);
    FInnerDataGrid->SetParentColor(true);
    SetMasterActionsControl(FInnerDataGrid);
}

void TPopupDataGridBoxVz::SetRowCount(int Value) {
    const int rows = std::clamp(Value, 1, 100);
    FInnerDataGrid->SetRowCount(rows);
    // The inner grid fills the client: its row count follows the height it is given.
    SetClientHeight(FInnerDataGrid->CalcAutoHeightForRowCount(rows) + 2 * FrameWidth());
}

void TPopupDataGridBoxVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (FInnerDataGrid && FInnerDataGrid->Align() == alClient) {
        const int frame = OuterHeight();
        AHeight = FInnerDataGrid->AdjustHeight(AHeight - frame) + frame;
    }
    TPopupInactiveFormVz::SetBounds(ALeft, ATop, AWidth, AHeight);
}

TRect TPopupDataGridBoxVz::AdjustClientRect() const {
    TRect r = TPopupInactiveFormVz::AdjustClientRect();
    const int b = FrameWidth();
    r.Inflate(-b, -b);
    return r;
}

void TPopupDataGridBoxVz::FrameChanged() {
    if (FInnerDataGrid->Align() == alClient) {
        // The rows the grid holds stay; the box grows or shrinks by the border.
        const int rows = FInnerDataGrid->RowCount();
        Realign();
        SetClientHeight(FInnerDataGrid->CalcAutoHeightForRowCount(rows) + 2 * FrameWidth());
    }
    Invalidate();
}

void TPopupDataGridBoxVz::PaintWindow(HDC DC) {
    TPopupInactiveFormVz::PaintWindow(DC);
    if (FrameWidth() == 0) return;
    TRect r(0, 0, Width(), Height());
    DrawEdge(DC, r, BDR_RAISEDOUTER, BF_RECT);
}

void TPopupDataGridBoxVz::SetColResizedControlWidth(int NewWidth) {
    const int w = NewWidth + (Width() - ClientWidth()) + 2 * FrameWidth();
    if (UseRightToLeftAlignment()) SetBounds(Left() + Width() - w, Top(), w, Height());
    else SetWidth(w);
}

void TPopupDataGridBoxVz::StartInitSize() {
    FInnerDataGrid->SetAlign(alNone);
    FInnerDataGrid->SetBounds(0, 0, FInnerDataGrid->Width(), FInnerDataGrid->Height());
}

void TPopupDataGridBoxVz::StopInitSize() {
    SetClientHeight(FInnerDataGrid->Height() + 2 * FrameWidth());
    FInnerDataGrid->SetAlign(alClient);
}

// ================================================================================================
// The axis grid editor's data list

namespace {

class TAxisGridDataListBoxVz final : public IAxisGridDataListVz {
public:
    // The list frees its box when it goes (the box's grid calls it back), unless the box's owner
    // freed it first; without an owner the list alone frees it.
    explicit TAxisGridDataListBoxVz(TComponent* Owner)
        : FBox(New<TPopupDataGridBoxVz>(Owner)), FSource(New<TDataSource>(FBox)) {
        FBox->SetVisible(false);
        FBox->InnerDataGrid()->SetCtl3D(true);
        FBox->InnerDataGrid()->OnMouseCloseUp = [this](TObject*, bool Accept) {
            if (OnMouseCloseUp) OnMouseCloseUp(Accept);
        };
        FBox->InnerDataGrid()->OnSortMarkingChanged = [this](TObject* Sender) {
            SortLocally();
            if (FSortMarkingChanged) FSortMarkingChanged(Sender);
        };
        // A shown list whose data set closes or goes has nothing left to choose from.
        FSource->OnStateChange = [this](TObject*) {
            if (FSource && FSource->State() == dsInactive && FBox && FBox->Visible() && OnDataGone) OnDataGone();
        };
    }
    ~TAxisGridDataListBoxVz() override {
        if (FBox) FBox->Free();
    }
    TWinControl* ListControl() override { return FBox; }
    TWinControl* LookupGrid() override { return FBox->InnerDataGrid(); }
    void SetBarsOwner(TPersistent* Owner) override { FBox->InnerDataGrid()->AxisBars()->SetBarOwner(Owner); }
    TDBLookupGridVzOptions Options() override { return FBox->InnerDataGrid()->Options(); }
    void SetOptions(TDBLookupGridVzOptions Value) override { FBox->InnerDataGrid()->SetOptions(Value); }
    TCheckTitleVzBtnEvent& CheckButtonEvent() override { return FBox->InnerDataGrid()->OnCheckButton; }
    TDrawColumnVzCellEvent& DrawColumnCellEvent() override { return FBox->InnerDataGrid()->OnDrawColumnCell; }
    TGetCellVzParamsEvent& GetCellParamsEvent() override { return FBox->InnerDataGrid()->OnGetCellParams; }
    TNotifyEvent& SortMarkingChangedEvent() override { return FSortMarkingChanged; }
    TTitleVzBtnClickEvent& TitleBtnClickEvent() override { return FBox->InnerDataGrid()->OnTitleBtnClick; }
    void Prepare(const TAxisGridDataListSetupVz& Setup) override {
        FBox->StartInitSize();
        FBox->SetColor(Setup.Color);
        if (Setup.Font) FBox->InnerDataGrid()->SetFont(Setup.Font);
        if (Setup.SpecRow) FBox->InnerDataGrid()->SetSpecRow(Setup.SpecRow);
        FSpecRowCells = FBox->InnerDataGrid()->SpecRow()->CellsText();
        FBox->SetShowTitles(Setup.ShowTitles);
        FSortLocal = Setup.Box && Setup.Box->SortLocal();
        const TDBLookupGridVzOptions options = Setup.Box ? Setup.Box->Options() : TDBLookupGridVzOptions{dlgColLinesVz};
        FBox->InnerDataGrid()->SetOptions(options);
        if (TAxisBarDefValuesVz* d = Setup.Box ? Setup.Box->ColumnDefValues() : nullptr)
            FBox->InnerDataGrid()->ColumnDefValues()->Assign(d);
        // A list that marks sorting has titles that take clicks.
        FBox->InnerDataGrid()->ColumnDefValues()->Title()->SetTitleButton(options.Contains(dlgAutoSortMarkingVz));
        FBox->InnerDataGrid()->SetUseMultiTitle(Setup.Box && Setup.Box->UseMultiTitle());
        // The bar's own columns, when the application set them up, replace one per list field.
        if (Setup.Box && Setup.Box->IsColumnsStored()) {
            FBox->InnerDataGrid()->SetListColumns(Setup.Box->Columns());
            FBarColumns = true;
        } else if (FBarColumns) {
            FBox->InnerDataGrid()->SetListColumns(nullptr);
            FBarColumns = false;
        }
        FSource->SetDataSet(Setup.ListDataSet);
        FBox->SetKeyField(Setup.KeyFieldNames);
        FBox->SetListFieldIndex(0);
        FBox->SetListField(Setup.ListFieldNames);
        FBox->SetListSource(FSource);
        // The columns share the box's width: no horizontal scroll bar takes a row's place.
        FBox->InnerDataGrid()->SetAutoFitColWidths(true);
        int width = Setup.Width;
        if (Setup.FitColumns)
            width = std::max(width, FBox->GetColumnsWidthToFit() + 2 * FBox->FrameWidth());
        FBox->InnerDataGrid()->SetWidth(width);
        FBox->SetRowCount(Setup.Rows);
        FBox->SetKeyValue(Setup.KeyValue);
        FBox->StopInitSize();
        // The windows first: only then does the list know whether its rows need a scroll bar, and
        // the columns fit the width it leaves.
        FBox->HandleNeeded();
        FBox->InnerDataGrid()->HandleNeeded();
        FBox->SetClientWidth(width);
        FBox->SetClientHeight(FBox->InnerDataGrid()->CalcAutoHeightForRowCount(Setup.Rows) + 2 * FBox->FrameWidth());
        FBox->SetSizeGripAlwaysShow(Setup.SizeGripAlwaysShow);
        FBox->SetSizeGripResized(false);
    }
    void Release() override {
        FBox->SetListSource(nullptr);
        FSource->SetDataSet(nullptr);
    }
    Variant KeyValue() override { return FBox->KeyValue(); }
    void SetKeyValue(const Variant& Value) override { FBox->SetKeyValue(Value); }
    String SelectedItem() override { return FBox->SelectedItem(); }
    bool KeySelected() override { return FBox->LocateKey() || FBox->InnerDataGrid()->SpecRowSelected(); }
    void ListKeyDown(Word& Key, TShiftState Shift) override { FBox->InnerDataGrid()->HandleKeyDown(Key, Shift); }
    void ListKeyUp(Word& Key, TShiftState Shift) override { FBox->InnerDataGrid()->HandleKeyUp(Key, Shift); }
    TControl* DragTarget(TRect& Area) override {
        Area = FBox->InnerDataGrid()->DataArea();
        return FBox->InnerDataGrid();
    }
    bool Resized(int& Rows, int& Width) override {
        if (!FBox->SizeGripResized()) return false;
        Rows = FBox->RowCount();
        Width = FBox->Width();
        return true;
    }
    bool SpecRowCellsMoved(String& CellsText) override {
        // Only a column moved while the list was open reorders the special row's cells.
        const String now = FBox->InnerDataGrid()->SpecRow()->CellsText();
        if (now == FSpecRowCells) return false;
        CellsText = now;
        return true;
    }

private:
    // The sort markers of the titles order an in-memory list.
    void SortLocally() {
        auto* table = dynamic_cast<TCustomMemTableVz*>(FSource->DataSet());
        IFilterHostGridVz* host = FBox->InnerDataGrid()->FilterHost();
        if (!FSortLocal || !table || !host) return;
        table->SetSortOrder(host->STFilterSortText());
    }
    // Made with the owner the list was made for (the box's also its source's), which may free it
    // before this list goes.
    TWeakRef<TPopupDataGridBoxVz> FBox;
    TWeakRef<TDataSource> FSource;
    TNotifyEvent FSortMarkingChanged;  // the program's, after the list's own sorting
    bool FSortLocal = false;
    // The list shows the columns of the last bar's drop-down box.
    bool FBarColumns = false;
    String FSpecRowCells;  // the special row's cells as the list opened
};

}  // namespace

void RegisterAxisGridDataListVz() {
    AxisGridDataListFactory() = [](TComponent* Owner) -> std::unique_ptr<IAxisGridDataListVz> {
        return std::make_unique<TAxisGridDataListBoxVz>(Owner);
    };
    // A bar's list defaults are of the list grid's own class, so they hold (and stream) its values.
    DropDownListColumnDefValuesFactory() = []() -> TAxisBarDefValuesVz* {
        return New<TDBLookupGridColumnDefValuesVz>();
    };
    // The list's filter takes the wildcard of its data set's kind: the in-memory table's own, else
    // the one of the handler registered for its class.
    DataSetLikeWildcardRoutine() = [](TDataSet* DataSet) -> String {
        if (auto* mt = dynamic_cast<IMemTableVz*>(DataSet)) return mt->GetLikeWildcardAnyChars();
        TDataSetHandlerVz* h = FindDataSetHandlerForDataSet(DataSet);
        return h ? h->GetLikeWildcardForSeveralCharacters() : String();
    };
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBLookupGridColumnDefValuesVz::~TDBLookupGridColumnDefValuesVz() = default;
