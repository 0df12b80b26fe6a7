#include "grid/dbmodel/columnslistvz.h"

int TColumnsVzList::IndexOf(TColumnVz* Column) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == Column) return static_cast<int>(i);
    return -1;
}

void TColumnsVzList::Remove(TColumnVz* Column) {
    const int i = IndexOf(Column);
    if (i >= 0) Delete(i);
}
