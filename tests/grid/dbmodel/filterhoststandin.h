// A grid and its columns as the filter models see them, without any control: one column per field
// name of a dataset, no behaviour centre (the default operator is the stand-in's own), no font,
// and counters of what the models asked the grid to do.
#pragma once

#include "grid/dbmodel/columnfiltervz.h"
#include "platform/db/db.h"

#include <memory>
#include <ostream>
#include <vector>

// Texts in test failures as text.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

// Column and grid refer to each other, so the column is declared against this name and its members
// that need the grid's definition follow at the end.
class TStandInFilterGrid;

// One column for one field name. It owns its filter and its lists, and points back to the grid
// that created it.
class TStandInFilterColumn : public IFilterHostColumnVz {
public:
    TStandInFilterColumn(TStandInFilterGrid* AGrid, const String& AFieldName, int AIndex);
    IFilterHostGridVz* STFilterGrid() override;
    TSTColumnFilterVz* STFilter() override { return Filter.get(); }
    int STFilterColumnIndex() override { return Index; }
    String STFilterFieldName() override { return FieldName; }
    // The field is looked up by name on every call and not kept, so closing or rebuilding the
    // dataset's fields leaves no stale pointer here.
    TField* STFilterField() override;
    bool STFilterVisible() override { return true; }
    String STFilterTitleCaption() override { return FieldName; }
    // The four lookup answers belong together: not active, no key fields, no dataset, no display
    // field. A test that needs a lookup column has to override them all consistently.
    bool STFilterLookupActive() override { return false; }
    String STFilterLookupKeyFieldNames() override { return String(); }
    TDataSet* STFilterLookupDataSet() override { return nullptr; }
    String STFilterLookupDisplayFieldName() override { return String(); }
    bool STFilterSpecRowVisible() override { return false; }
    String STFilterSpecRowCellText() override { return String(); }
    Variant STFilterSpecRowValue() override { return Null(); }
    TStrings* STFilterKeyList() override { return KeyList.get(); }
    TStrings* STFilterPickList() override { return PickList.get(); }
    // Filling KeyList is the switch: with one key or more the column claims to show its keys
    // through the pick list, so a test should fill PickList to match.
    bool STFilterShowsKeysByPickList() override { return KeyList->Count() > 0; }
    // A column whose field is missing gives an empty text instead of failing.
    String STFilterDisplayText() override { return STFilterField() ? STFilterField()->DisplayText() : String(); }
    String STFilterEditText() override { return STFilterField() ? STFilterField()->AsString() : String(); }
    void STFilterNotifyChanged() override {}
    void STFilterDropValueList() override {}

    TStandInFilterGrid* Grid;
    String FieldName;
    int Index;
    TOwned<TStringList> KeyList = NewOwned<TStringList>();
    TOwned<TStringList> PickList = NewOwned<TStringList>();
    // Declared last on purpose: it is created with a pointer to this column, when the other
    // members are ready, and is destroyed before them.
    TOwned<TSTColumnFilterVz> Filter;
};

class TStandInFilterGrid : public IFilterHostGridVz {
public:
    // Settings receives the grid before Columns is constructed, so the constructor of the settings
    // must not ask for columns. On destruction the columns go first, while Settings still exists.
    explicit TStandInFilterGrid(TDataSet* ADataSet, std::initializer_list<const char16_t*> Fields = {})
        : DataSet(ADataSet), Settings(NewOwned<TSTFilterRowSettingsVz>(this)) {
        // The index is the size before the push, so the first field gets 0 and the second 1,
        // matching the positions STFilterColumn uses.
        for (auto f : Fields)
            Columns.push_back(std::make_unique<TStandInFilterColumn>(this, String::fromUtf16(f), int(Columns.size())));
    }
    // Gives the concrete type, so tests can reach KeyList, PickList and Filter directly. The index
    // is not checked against the range.
    TStandInFilterColumn* Column(int I) { return Columns[size_t(I)].get(); }

    TDataSet* STFilterDataSet() override { return DataSet; }
    bool STFilterDataLinkActive() override { return DataSet && DataSet->Active(); }
    int STFilterColumnCount() override { return int(Columns.size()); }
    IFilterHostColumnVz* STFilterColumn(int Index) override { return Columns[size_t(Index)].get(); }
    TDBGridVzCenter* STFilterCenter() override { return nullptr; }
    TSTFilterRowSettingsVz* STFilterSettings() override { return Settings.get(); }
    void STFilterCenterGone() override {}
    bool STFilterDesigning() override { return false; }
    bool STFilterLoading() override { return false; }
    void STFilterInvalidate() override {}
    void STFilterInvalidateTitle() override {}
    bool STFilterEditorVisible() override { return false; }
    void STFilterUpdateEditor(bool) override {}
    void STFilterSetEditorText(const String&) override {}
    // Applying is just counted; the dataset stays unfiltered, so a test looks at the counter or
    // builds the filter text itself.
    void STFilterApply() override { ++Applies; }
    bool STFilterSortItemsAllowed(IFilterHostColumnVz*) override { return false; }
    String STFilterSortText() override { return String(); }
    TFont* STFilterGridFont() override { return nullptr; }
    bool STFilterFontChanging() override { return false; }
    void STFilterLayoutChanged() override { ++Layouts; }
    void STFilterEndFilterEditing() override { ++EditingEnds; }
    void STFilterRepaintInplaceEditor() override {}
    // Column and expression are ignored: one operator serves the whole grid, and a test changes it
    // through the DefaultOperator field.
    TSTFilterDefaultOperatorVz STFilterDefaultOperator(IFilterHostColumnVz*, const TSTFilterExpressionVz&) override {
        return DefaultOperator;
    }
    int STFilterColumnOfField(const String&) override { return -1; }
    bool SearchColumnReadable(int) override { return true; }
    int SelectedIndex() override { return 0; }
    void SetSelectedIndex(int) override {}
    bool SearchPanelActive() override { return false; }
    int SearchPanelFoundColumnIndex() override { return -1; }
    void SetSearchPanelFoundColumnIndex(int) override {}
    bool RowSelectOption() override { return false; }
    TSelectionKindVz SelectionKind() override { return gskNoneVz; }
    std::vector<TBookmark> SelectedRows() override { return {}; }
    void SelectedRect(int&, int&, TBookmark&, TBookmark&) override {}
    std::vector<int> SelectedColumns() override { return {}; }
    void SaveBookmark() override {}
    void RestoreBookmark() override {}
    bool TakeEscapePending() override { return false; }
    bool KeyPending() override { return false; }

    // Not owned and may be null; the test must keep the dataset alive as long as the grid is used.
    TDataSet* DataSet;
    TOwned<TSTFilterRowSettingsVz> Settings;
    // Held by pointer so that a column keeps its address when the vector grows, since its filter
    // was given that address.
    std::vector<std::unique_ptr<TStandInFilterColumn>> Columns;
    TSTFilterDefaultOperatorVz DefaultOperator = fdoAuto;
    int Applies = 0, Layouts = 0, EditingEnds = 0;
};

// Defined here, where the grid type is complete, and inline because the header may be included in
// several test sources.
inline TStandInFilterColumn::TStandInFilterColumn(TStandInFilterGrid* AGrid, const String& AFieldName, int AIndex)
    : Grid(AGrid), FieldName(AFieldName), Index(AIndex), Filter(NewOwned<TSTColumnFilterVz>(this)) {}
inline IFilterHostGridVz* TStandInFilterColumn::STFilterGrid() { return Grid; }
inline TField* TStandInFilterColumn::STFilterField() {
    // FindField gives null for an unknown name where FieldByName would raise an error, and the
    // text methods of the column test for that null.
    return Grid->DataSet ? Grid->DataSet->FindField(FieldName) : nullptr;
}
