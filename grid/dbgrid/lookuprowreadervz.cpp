#include "grid/dbgrid/lookuprowreadervz.h"

#include "grid/axis/lookupdatavz.h"
#include "grid/memtable/memtablevz.h"

void RegisterLookupRowReaderVz() {
    LookupInstantRowReader() = [](TDataSet* DataSet, int Row, const std::function<void()>& Read) {
        auto* table = dynamic_cast<IMemTableVz*>(DataSet);
        if (!table) return false;
        table->InstantReadEnter(Row);
        try {
            Read();
        } catch (...) {
            table->InstantReadLeave();
            throw;
        }
        table->InstantReadLeave();
        return true;
    };
}
