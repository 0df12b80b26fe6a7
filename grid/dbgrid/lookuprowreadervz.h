// Lets the axis layer's lookup definitions read another row of an in-memory table in place.
#pragma once

// Installs the in-memory table's instant read as the lookup definitions' row reader. The
// application's start-up calls it once; a data set that is not an in-memory table is not read.
void RegisterLookupRowReaderVz();
