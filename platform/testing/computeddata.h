// TComputedDataSet: a read-only dataset of any number of records whose values are computed when a
// field reads them, as a server cursor hands rows over one by one: nothing of the rows is held,
// so a million records cost no memory and no time to fill. The structure comes from FieldDefs;
// the values from the function given to OpenRows (field number from 1, record from 0; an Empty
// or Null answer reads as a null field). A bookmark is the record's number (4 bytes).
#pragma once

#include "platform/db/db.h"

#include <functional>

class TComputedDataSet : public TDataSet {
    SDELKA_CLASS(TComputedDataSet, TDataSet)
protected:
    explicit TComputedDataSet(TComponent* AOwner) : TDataSet(AOwner) {}
    ~TComputedDataSet() override = default;

public:
    using TValueOf = std::function<Variant(int FieldNo, int Row)>;

    // Closes first: the record buffers go while the dataset is still whole.
    void BeforeDestruction() override;

    // Opens over Rows records whose values ValueOf computes.
    void OpenRows(int Rows, TValueOf ValueOf);

    bool GetFieldData(TField* Field, Variant& Value) override;
    void SetFieldData(TField* Field, const Variant& Value) override;

protected:
    struct TRecBuf {
        int Row = -1;
        TBookmarkFlag Flag = bfCurrent;
    };
    static TRecBuf* Buf(TRecordBuffer B) { return reinterpret_cast<TRecBuf*>(B); }
    TRecBuf* ActiveRecBuf() const;

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override { return Buf(Buffer)->Flag; }
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override { Buf(Buffer)->Flag = Value; }
    void InternalFirst() override { FPos = -1; }
    void InternalLast() override { FPos = FRows; }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override { FieldDefs()->SetUpdated(true); }
    void InternalGotoBookmark(const TBookmark& Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override { FPos = Buf(Buffer)->Row; }
    void InternalHandleException() override {}
    bool IsCursorOpen() const override { return FOpen; }
    int GetRecordCount() override { return FRows; }
    int GetRecNo() override;
    bool GetCanModify() override { return false; }

private:
    TValueOf FValueOf;
    int FRows = 0;
    int FPos = -1;
    bool FOpen = false;
};
