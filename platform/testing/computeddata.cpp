/*
 * Moves a cursor over row numbers rather than stored rows. FPos runs from 0 to FRows - 1, with -1
 * before the first record and FRows after the last. GetRecord steps it and stamps the number into
 * the caller's buffer; GetFieldData later picks the buffer that fits the dataset's state and asks
 * FValueOf for that row's value.
 */
#include "platform/testing/computeddata.h"

#include <algorithm>
#include <cstring>

void TComputedDataSet::BeforeDestruction() {
    Close();
    inherited::BeforeDestruction();
}

void TComputedDataSet::OpenRows(int Rows, TValueOf ValueOf) {
    // Closed before the count and the function change, so no buffer filled under the old pair is
    // read with the new one. A negative count opens an empty dataset.
    Close();
    FRows = std::max(0, Rows);
    FValueOf = std::move(ValueOf);
    Open();
}

bool TComputedDataSet::GetFieldData(TField* Field, Variant& Value) {
    const TRecBuf* B = ActiveRecBuf();
    // A fresh buffer has Row -1, and a field without a positive number has no column to compute;
    // both read as null.
    if (!B || B->Row < 0 || B->Row >= FRows || !FValueOf || Field->FieldNo() <= 0) return false;
    Value = FValueOf(Field->FieldNo(), B->Row);
    return !VarIsNull(Value) && !VarIsEmpty(Value);
}

void TComputedDataSet::SetFieldData(TField*, const Variant&) {
    DatabaseError(QString::fromLatin1(DbConsts::SDataSetReadOnly), this);
}

// While calculating or filtering, fields must read the record being worked on, not the one the
// dataset stands on.
TComputedDataSet::TRecBuf* TComputedDataSet::ActiveRecBuf() const {
    switch (State()) {
        case dsCalcFields: return Buf(CalcBuffer());
        case dsFilter: return Buf(TempBuffer());
        default: return IsEmpty() ? nullptr : Buf(ActiveBuffer());
    }
}

TRecordBuffer TComputedDataSet::AllocRecordBuffer() { return reinterpret_cast<TRecordBuffer>(new TRecBuf); }

void TComputedDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete Buf(Buffer);
    Buffer = 0;
}

TGetResult TComputedDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    TGetResult R = grOK;
    switch (GetMode) {
        case gmCurrent:
            if (FPos < 0 || FPos >= FRows) R = grError;
            break;
        case gmNext:
            if (FPos < FRows - 1) {
                ++FPos;
            } else {
                FPos = FRows;
                R = grEOF;
            }
            break;
        case gmPrior:
            if (FPos > 0) {
                // With 5 rows, stepping back from the end position 5 gives 4, the last record.
                FPos = std::min(FPos, FRows) - 1;
            } else {
                FPos = -1;
                R = grBOF;
            }
            break;
    }
    if (R == grOK) {
        Buf(Buffer)->Row = FPos;
        Buf(Buffer)->Flag = bfCurrent;
    }
    if (R == grError && DoCheck) DatabaseError(QString::fromLatin1(DbConsts::SNoDataFound), this);
    return R;
}

void TComputedDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
    Data.resize(sizeof(int));
    std::memcpy(Data.data(), &Buf(Buffer)->Row, sizeof(int));
}

void TComputedDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    // A bookmark of another size is ignored, leaving the row number as it was.
    if (Data.size() == sizeof(int)) std::memcpy(&Buf(Buffer)->Row, Data.data(), sizeof(int));
}

void TComputedDataSet::InternalOpen() {
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    SetBookmarkSize(sizeof(int));
    FOpen = true;
    FPos = -1;
}

void TComputedDataSet::InternalClose() {
    FOpen = false;
    BindFields(false);
    if (DefaultFields()) DestroyFields();
}

void TComputedDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
    if (Bookmark.size() == sizeof(int)) std::memcpy(&FPos, Bookmark.data(), sizeof(int));
}

int TComputedDataSet::GetRecNo() {
    const TRecBuf* B = ActiveRecBuf();
    return B ? B->Row + 1 : -1;
}
