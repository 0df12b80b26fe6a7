// A grid and its columns as the filter models see them, without any control: one column per field
// name of a dataset, the current record's field texts as cell texts, the selection and the search
// panel as plain values the test sets, and counters of what the models asked the grid to do. It
// has no behaviour centre and no font: the default operator is the stand-in's own, applying only
// counts. The data grid's tests derive the grid with its centre (tests/grid/dbgrid/filtergrid.h).
#pragma once

#include "grid/dbmodel/columnfiltervz.h"
#include "platform/db/db.h"
#include "textprint.h"

#include <memory>
#include <vector>

// A row's item of a filter's drop-down list: a value's (a data item) or a command's.
class TStandInFilterListItem : public TObject, public ISTFilterListItemVz {
    SDELKA_CLASS(TStandInFilterListItem, TObject)
public:
    // The flag decides what IsDataItem() answers: true, the default, stands for a value's row,
    // false for a command's row.
    explicit TStandInFilterListItem(bool AData = true) : Data(AData) {}
    bool IsDataItem() const override { return Data; }
    bool Data;
};

// Holds a plain pointer back to its grid and asks it for the dataset on demand, so a column must
// not be used after its grid is gone.
class TStandInFilterColumn : public IFilterHostColumnVz {
public:
    TStandInFilterColumn(IFilterHostGridVz* AGrid, const String& AFieldName, int AIndex)
        : Grid(AGrid), FieldName(AFieldName), Index(AIndex), Filter(NewOwned<TSTColumnFilterVz>(this)) {}
    IFilterHostGridVz* STFilterGrid() override { return Grid; }
    TSTColumnFilterVz* STFilter() override { return Filter.get(); }
    int STFilterColumnIndex() override { return Index; }
    String STFilterFieldName() override { return FieldName; }
    // Looked up by name on every call instead of being kept, so it follows a change of the grid's
    // DataSet. It is null without a dataset or when the name matches no field, and callers have to
    // check for that.
    TField* STFilterField() override {
        TDataSet* d = Grid->STFilterDataSet();
        return d ? d->FindField(FieldName) : nullptr;
    }
    bool STFilterVisible() override { return Visible; }
    String STFilterTitleCaption() override { return FieldName; }
    // Lookup is off, and the lookup answers below agree with it: empty names and a null dataset.
    bool STFilterLookupActive() override { return false; }
    String STFilterLookupKeyFieldNames() override { return String(); }
    String STFilterLookupListKeyFieldNames() override { return String(); }
    TDataSet* STFilterLookupDataSet() override { return nullptr; }
    String STFilterLookupDisplayFieldName() override { return String(); }
    bool STFilterSpecRowVisible() override { return false; }
    String STFilterSpecRowCellText() override { return String(); }
    Variant STFilterSpecRowValue() override { return Null(); }
    TStrings* STFilterKeyList() override { return KeyList.get(); }
    TStrings* STFilterPickList() override { return PickList.get(); }
    // A test switches this on just by putting a key into KeyList; PickList alone leaves it off.
    bool STFilterShowsKeysByPickList() override { return KeyList->Count() > 0; }
    // Follows the dataset's current record: moving the dataset changes the cell text with no call
    // to the column. A missing field gives an empty text.
    String STFilterDisplayText() override { return STFilterField() ? STFilterField()->DisplayText() : String(); }
    String STFilterEditText() override { return STFilterField() ? STFilterField()->AsString() : String(); }
    void STFilterNotifyChanged() override { ++Changes; }
    void STFilterDropValueList() override {}

    IFilterHostGridVz* Grid;
    String FieldName;
    int Index;
    bool Visible = true;
    int Changes = 0;
    TOwned<TStringList> KeyList = NewOwned<TStringList>();
    TOwned<TStringList> PickList = NewOwned<TStringList>();
    // Declared last so that it is built after the lists and the other fields, and destroyed before
    // them, as it is given the column itself.
    TOwned<TSTColumnFilterVz> Filter;
};

// TSettings is the grid's filter-row settings: the models' own, or a grid library's richer kind;
// TBase the grid interface, the models' own or one a grid library derives from it.
template <class TSettings, class TBase = IFilterHostGridVz>
class TStandInFilterGridT : public TBase {
public:
    // The dataset is only pointed to and may be null. Settings gets the grid while Columns is not
    // yet built, so a settings constructor must not ask the grid for its columns. The fields are
    // added afterwards, in the order given.
    explicit TStandInFilterGridT(TDataSet* ADataSet, std::initializer_list<const char16_t*> Fields = {})
        : DataSet(ADataSet), Settings(NewOwned<TSettings>(this)) {
        for (auto f : Fields) AddColumn(String::fromUtf16(f));
    }
    // The index is the column count before the new one goes in: the third column added gets 2. The
    // returned pointer stays valid as more are added, since the vector holds pointers and growing
    // moves only those.
    TStandInFilterColumn* AddColumn(const String& FieldName) {
        Columns.push_back(std::make_unique<TStandInFilterColumn>(this, FieldName, int(Columns.size())));
        return Columns.back().get();
    }
    TStandInFilterColumn* Column(int I) { return Columns[size_t(I)].get(); }

    TDataSet* STFilterDataSet() override { return DataSet; }
    bool STFilterDataLinkActive() override { return DataSet && DataSet->Active(); }
    int STFilterColumnCount() override { return int(Columns.size()); }
    // The index is not checked: it must lie between 0 and STFilterColumnCount() - 1.
    IFilterHostColumnVz* STFilterColumn(int Index) override { return Columns[size_t(Index)].get(); }
    TSettings* STFilterSettings() override { return Settings.get(); }
    bool STFilterDesigning() override { return false; }
    bool STFilterLoading() override { return false; }
    // Nothing is redrawn or laid out; each kind of change only raises its counter. The last two
    // kinds share Layouts, so one fchLayout and one fchShown make it 2.
    void STFilterChanged(TSTFilterChangeVz What) override {
        switch (What) {
        case fchShows: ++Repaints; break;
        case fchTitle: ++TitleRepaints; break;
        case fchLayout:
        case fchShown: ++Layouts; break;
        }
    }
    bool STFilterEditorVisible() override { return false; }
    void STFilterUpdateEditor(bool) override {}
    void STFilterSetEditorText(const String&) override {}
    // Counts the request and leaves the dataset unfiltered.
    void STFilterApply() override { ++Applies; }
    String STFilterSortText() override { return SortText; }
    bool STFilterSortItemsAllowed(IFilterHostColumnVz*) override { return SortItems; }
    TFont* STFilterGridFont() override { return nullptr; }
    bool STFilterFontChanging() override { return false; }
    void STFilterEndFilterEditing() override { ++EditingEnds; }
    TSTFilterDefaultOperatorVz STFilterDefaultOperator(IFilterHostColumnVz*, const TSTFilterExpressionVz&) override {
        return DefaultOperator;
    }
    // Ignores case, and the first match wins: with columns "Id" and "Name", "NAME" gives 1 and
    // "City" gives -1.
    int STFilterColumnOfField(const String& FieldName) override {
        for (auto& c : Columns)
            if (c->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0) return c->Index;
        return -1;
    }
    int SelectedIndex() override { return Selected; }
    void SetSelectedIndex(int Value) override { Selected = Value; }
    bool SearchColumnReadable(int) override { return true; }
    bool SearchPanelActive() override { return PanelActive; }
    int SearchPanelFoundColumnIndex() override { return FoundColumn; }
    void SetSearchPanelFoundColumnIndex(int Value) override { FoundColumn = Value; }
    bool RowSelectOption() override { return RowSelect; }
    ITextSearchGridVz::TSelectionKindVz SelectionKind() override { return Selection; }
    std::vector<TBookmark> SelectedRows() override { return Rows; }
    // Hands back the four values as the test set them; they are not derived from Selection or
    // Rows, so a test sets them together.
    void SelectedRect(int& L, int& R, TBookmark& T, TBookmark& B) override {
        L = RectLeft;
        R = RectRight;
        T = RectTop;
        B = RectBottom;
    }
    std::vector<int> SelectedColumns() override { return SelColumns; }
    // There is one slot, so a second save replaces the first. Both this and RestoreBookmark need a
    // dataset, and a restore goes to the latest save.
    void SaveBookmark() override { Saved = DataSet->GetBookmark(); }
    void RestoreBookmark() override { DataSet->GotoBookmark(Saved); }
    bool TakeEscapePending() override { return false; }
    bool KeyPending() override { return false; }

    TDataSet* DataSet;
    TOwned<TSettings> Settings;
    // Owns the columns. Each column's Index matches its place here as long as they are added
    // through AddColumn and not reordered.
    std::vector<std::unique_ptr<TStandInFilterColumn>> Columns;
    TSTFilterDefaultOperatorVz DefaultOperator = fdoAuto;
    String SortText;
    bool SortItems = false;
    // Nothing in the grid sets these back to zero, so a test that checks one step compares with
    // the count before it or clears the counter itself.
    int Applies = 0, Repaints = 0, TitleRepaints = 0, Layouts = 0, EditingEnds = 0;
    int Selected = 0;
    bool PanelActive = false;
    int FoundColumn = 0;
    bool RowSelect = false;
    ITextSearchGridVz::TSelectionKindVz Selection = ITextSearchGridVz::gskNoneVz;
    std::vector<TBookmark> Rows;
    std::vector<int> SelColumns;
    int RectLeft = 0, RectRight = 0;
    TBookmark RectTop, RectBottom, Saved;
};

using TStandInFilterGrid = TStandInFilterGridT<TSTFilterRowSettingsVz>;
