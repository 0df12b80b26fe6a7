// The data grid's lists of columns it keeps as pointers only (visible, sort-marked, selected).
#pragma once

#include "grid/dbmodel/columnslistvz.h"

class TColumnVz;

using TColumnsVzList = TRefListVz<TColumnVz>;
