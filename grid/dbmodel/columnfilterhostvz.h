// What the filter models ask of the data grid and its columns. The filter expressions, the column
// filter, the grid filter settings and the text search talk to the grid only through these
// interfaces, so that they work and are tested without a window; the grid and
// its columns implement them.
#pragma once

#include "grid/dbmodel/textsearchvz.h"
#include "grid/dbmodel/filterexprvz.h"
#include "platform/db/db.h"
#include "platform/rtl/variant.h"

#include <vector>

class TDataSet;
class TField;
class TFont;
class TStrings;
class TSTColumnFilterVz;
class TSTFilterRowSettingsVz;

class IFilterHostGridVz;

// What changed of the filters, told to the grid, which repaints or lays itself out again.
enum TSTFilterChangeVz {
    fchShows,   // what the filters show: a column's condition, the filter row's look
    fchTitle,   // a column's filter text, which its title shows
    fchLayout,  // the filter row's place or height
    fchShown    // the filter row was shown or hidden
};

// A grid column as its filter sees it.
class IFilterHostColumnVz {
public:
    virtual IFilterHostGridVz* STFilterGrid() = 0;      // nullptr while the column has no grid
    virtual TSTColumnFilterVz* STFilter() = 0;        // the column's own filter
    virtual int STFilterColumnIndex() = 0;            // index among the grid's columns
    virtual String STFilterFieldName() = 0;           // the column's FieldName
    virtual TField* STFilterField() = 0;              // the column's field, nullptr when none
    virtual bool STFilterVisible() = 0;               // the column is shown
    virtual String STFilterTitleCaption() = 0;
    // The column's lookup (its key field names in the grid's dataset, the matching key field
    // names of its list dataset, that dataset and its display field).
    virtual bool STFilterLookupActive() = 0;
    virtual String STFilterLookupKeyFieldNames() = 0;
    virtual String STFilterLookupListKeyFieldNames() = 0;
    virtual TDataSet* STFilterLookupDataSet() = 0;
    virtual String STFilterLookupDisplayFieldName() = 0;
    // The drop-down's special row: shown, its cell text and its value.
    virtual bool STFilterSpecRowVisible() = 0;
    virtual String STFilterSpecRowCellText() = 0;
    virtual Variant STFilterSpecRowValue() = 0;
    // KeyList and PickList (nullptr or empty when not set); whether the column shows keys through
    // its pick list (key pick list, key image list, check boxes).
    virtual TStrings* STFilterKeyList() = 0;
    virtual TStrings* STFilterPickList() = 0;
    virtual bool STFilterShowsKeysByPickList() = 0;
    // The display and edit texts of the column's field in the current record (the text search).
    virtual String STFilterDisplayText() = 0;
    virtual String STFilterEditText() = 0;
    virtual void STFilterNotifyChanged() = 0;         // the column's NotifyChanged
    virtual void STFilterDropValueList() = 0;         // forget the cached drop-down value list

protected:
    virtual ~IFilterHostColumnVz();
};

// The grid as its filter models and its text search see it.
class IFilterHostGridVz : public ITextSearchGridVz {
public:
    virtual TDataSet* STFilterDataSet() = 0;          // nullptr without data source or dataset
    virtual bool STFilterDataLinkActive() = 0;
    virtual int STFilterColumnCount() = 0;
    virtual IFilterHostColumnVz* STFilterColumn(int Index) = 0;
    virtual TSTFilterRowSettingsVz* STFilterSettings() = 0; // the grid's STFilter
    virtual bool STFilterDesigning() = 0;
    virtual bool STFilterLoading() = 0;
    virtual void STFilterChanged(TSTFilterChangeVz What) = 0;
    // The filter row's editor: shown, refresh, set its text; InternalApplyFilter.
    virtual bool STFilterEditorVisible() = 0;
    virtual void STFilterUpdateEditor(bool Refresh) = 0;
    virtual void STFilterSetEditorText(const String& Text) = 0;
    virtual void STFilterApply() = 0;
    // dghAutoSortMarking is on and the column has a title button (sort items in its list).
    virtual bool STFilterSortItemsAllowed(IFilterHostColumnVz* Column) = 0;
    // The grid's sort markers as a sort text ("Name; Qty DESC"), empty when none.
    virtual String STFilterSortText() = 0;
    // The grid's own settings the grid filter's defaults follow.
    virtual TFont* STFilterGridFont() = 0;
    virtual bool STFilterFontChanging() = 0;          // the grid is changing its fonts itself
    virtual void STFilterEndFilterEditing() = 0;
    // The operator a column's filter text without one means: the behaviour centre's choice; a grid
    // without a centre takes the automatic one.
    virtual TSTFilterDefaultOperatorVz STFilterDefaultOperator(IFilterHostColumnVz* Column,
                                                               const TSTFilterExpressionVz& Expression) {
        (void)Column;
        (void)Expression;
        return fdoAuto;
    }

    // What the text search asks (ITextSearchGridVz), answered from the columns above; whether a
    // column's values can be read as text is the behaviour centre's, which the grid's side knows.
    TDataSet* SearchDataSet() override { return STFilterDataSet(); }
    int SearchColumnCount() override { return STFilterColumnCount(); }
    bool SearchColumnVisible(int Index) override { return STFilterColumn(Index)->STFilterVisible(); }
    String SearchCellText(int Index, bool DisplayText) override {
        IFilterHostColumnVz* c = STFilterColumn(Index);
        return DisplayText ? c->STFilterDisplayText() : c->STFilterEditText();
    }

protected:
    virtual ~IFilterHostGridVz();
};

// An item object of a filter drop-down list: data items are the values, the others commands.
class ISTFilterListItemVz {
public:
    virtual bool IsDataItem() const = 0;

protected:
    virtual ~ISTFilterListItemVz();
};
