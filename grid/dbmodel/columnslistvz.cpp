#include "grid/dbmodel/columnslistvz.h"

// Out of line: the interface's vtable and typeinfo have their home in this library.
ISelectionColumnVz::~ISelectionColumnVz() = default;
