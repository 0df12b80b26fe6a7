#include "grid/dbgrid/titlepressvz.h"

#include "grid/dbgrid/columnsvz.h"

#include <algorithm>
#include <vector>

void TDBGridTitlePressVz::Press(int GridCol, int DataCol, int ColumnID) {
    FPressedCol = GridCol;
    FPressedDataCol = DataCol;
    FPressedColumnID = ColumnID;
    FPressedLook = true;
}

bool TDBGridTitlePressVz::FollowPointer(bool Over) {
    if (Over == FPressedLook) return false;
    FPressedLook = Over;
    return true;
}

int TDBGridTitlePressVz::Release() {
    const int col = FPressedCol;
    FPressedCol = -1;
    FPressedLook = false;
    return col;
}

bool TDBGridTitlePressVz::EndSortMarking() {
    if (!FSortMarking) return false;
    FSortMarking = false;
    return true;
}

void TDBGridTitlePressVz::RebuildSortMarkedColumns(TDBGridColumnsVz* Columns) {
    FSortMarkedColumns.Clear();
    std::vector<TColumnVz*> marked;
    for (int i = 0; i < Columns->Count(); ++i)
        if (Columns->Items(i)->Title()->SortIndex() > 0) marked.push_back(Columns->Items(i));
    std::stable_sort(marked.begin(), marked.end(), [](TColumnVz* a, TColumnVz* b) {
        return a->Title()->SortIndex() < b->Title()->SortIndex();
    });
    for (TColumnVz* c : marked) FSortMarkedColumns.Add(c);
}

void TDBGridTitlePressVz::KeepFirstSortMarker() {
    for (int i = FSortMarkedColumns.Count() - 1; i >= 1; --i)
        FSortMarkedColumns.Items(i)->Title()->SetSortMarker(smNoneVz);
}
