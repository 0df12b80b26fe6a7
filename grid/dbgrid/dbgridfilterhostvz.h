// What the filter models, the behaviour centre and the text search see of a data grid: an object
// the grid owns that answers for it through the filter models' grid interface.
#pragma once

#include "grid/dbgrid/gridcentervz.h"

class TCustomDBGridVz;

class TDBGridFilterHostVz : public IDBGridCenterHostVz {
public:
    explicit TDBGridFilterHostVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridFilterHostVz() override;
    TDBGridFilterHostVz(const TDBGridFilterHostVz&) = delete;
    TDBGridFilterHostVz& operator=(const TDBGridFilterHostVz&) = delete;

    TCustomDBGridVz* Grid() const { return FGrid; }

    // Held while a column's filter list produces its values from a data set: the walk over that
    // data set comes back to the record it left, and the changes it reports on the way are no
    // change of the data (the grid ignores them while one is held). Reads false from the moment
    // the grid, and this host with it, is freed by a handler the walk runs; nothing of either is
    // touched then. Its end lowers the count however the production ends.
    class TListValuesHoldVz : public TStackMark {
    public:
        explicit TListValuesHoldVz(TDBGridFilterHostVz& Host) : TStackMark(Host.FAlive), FHost(Host) {
            ++FHost.FListValuesHeld;
        }
        ~TListValuesHoldVz() {
            if (*this) --FHost.FListValuesHeld;
        }

    private:
        TDBGridFilterHostVz& FHost;  // read only while the mark stands
    };
    // A filter list is producing its values now.
    bool ListValuesHeld() const { return FListValuesHeld > 0; }
    // The centre went away: the grid has none from then on.
    bool CenterGone() const { return FCenterGone; }

    TDataSet* STFilterDataSet() override;
    bool STFilterDataLinkActive() override;
    int STFilterColumnCount() override;
    IFilterHostColumnVz* STFilterColumn(int Index) override;
    TDBGridVzCenter* STFilterCenter() override;
    TSTFilterRowSettingsVz* STFilterSettings() override;
    void STFilterCenterGone() override { FCenterGone = true; }
    bool STFilterDesigning() override;
    bool STFilterLoading() override;
    // Repaints the grid, or its title row; lays the grid out, and repaints the editor when the
    // filter row was shown or hidden.
    void STFilterChanged(TSTFilterChangeVz What) override;
    bool STFilterEditorVisible() override;
    void STFilterUpdateEditor(bool Refresh) override;
    void STFilterSetEditorText(const String& Text) override;
    void STFilterApply() override;
    bool STFilterSortItemsAllowed(IFilterHostColumnVz* Column) override;
    String STFilterSortText() override;
    TFont* STFilterGridFont() override;
    TColor STFilterFixedColor() override;
    TColor STFilterDarkLineColor() override;
    bool STFilterFontChanging() override { return false; }
    void STFilterEndFilterEditing() override;
    bool SearchColumnReadable(int Index) override;
    TSTFilterDefaultOperatorVz STFilterDefaultOperator(IFilterHostColumnVz* Column,
                                                       const TSTFilterExpressionVz& Expression) override;
    int STFilterColumnOfField(const String& FieldName) override;
    int SelectedIndex() override;
    void SetSelectedIndex(int Value) override;
    // The grid's search panel (textsearchgridvz.cpp).
    bool SearchPanelActive() override;
    int SearchPanelFoundColumnIndex() override;
    void SetSearchPanelFoundColumnIndex(int Value) override;
    bool RowSelectOption() override;
    TSelectionKindVz SelectionKind() override;
    std::vector<TBookmark> SelectedRows() override;
    void SelectedRect(int& LeftCol, int& RightCol, TBookmark& TopRow, TBookmark& BottomRow) override;
    std::vector<int> SelectedColumns() override;
    std::vector<TBookmark> SelectedRectRows() override;
    std::vector<TBookmark> ShownRows() override;
    void SaveBookmark() override;
    void RestoreBookmark() override;
    // Keys the user pressed while a search runs, for any window of the program (the grid or its
    // search editor has the focus), as the platform's key watch sees them (textsearchgridvz.cpp).
    bool TakeEscapePending() override;
    bool KeyPending() override;
    TComponent* SearchGridComponent() override;

private:
    TCustomDBGridVz* FGrid;  // owner
    bool FCenterGone = false;
    TBookmark FSavedBookmark;
    int FListValuesHeld = 0;
    TStackMark* FAlive = nullptr;
};
