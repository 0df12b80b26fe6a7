// The in-memory table's file, binary or text: its structure and records read into a table that
// then walks its records and writes itself again.
#include "fuzz/fuzz_target.h"

#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/streams.h"

namespace {

TOwned<TMemTableVz> Table() {
    // The class is looked up before it is registered, because the form targets linked into the
    // same program may have registered it already.
    static const bool registered = [] {
        if (!GetClass(u"TMemTableVz"_S)) RegisterClass(TMemTableVz::StaticClass());
        return true;
    }();
    (void)registered;
    return NewOwned<TMemTableVz>(nullptr);
}

void RunMemTableFile(const std::uint8_t* Data, std::size_t Size) {
    TOwned<TMemTableVz> t = Table();
    auto in = NewOwned<TMemoryStream>();
    if (Size) in->WriteBuffer(Data, Integer(Size));
    // Back to the start, as writing left the position behind the last byte.
    in->SetPosition(0);
    t->LoadFromStream(in.get());
    // The walk below needs an open table, whatever state the loaded data left it in.
    t->Open();
    // Asking for text makes each field of each record decode its stored value, which loading alone
    // need not do; the text itself is dropped.
    for (t->First(); !t->Eof(); t->Next())
        for (int i = 0; i < t->Fields()->Count(); ++i) (void)t->Fields()->Fields(i)->AsString();
    auto out = NewOwned<TMemoryStream>();
    t->SaveToStream(out.get());
}

std::vector<QByteArray> MemTableFileSeeds() {
    TOwned<TMemTableVz> t = Table();
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Big"_S, ftLargeint);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    t->FieldDefs()->Add(u"Code"_S, ftString, 8);
    t->FieldDefs()->Add(u"Price"_S, ftCurrency);
    t->FieldDefs()->Add(u"Sum"_S, ftBCD, 4);
    t->FieldDefs()->Add(u"Mass"_S, ftFloat);
    t->FieldDefs()->Add(u"Day"_S, ftDateTime);
    t->FieldDefs()->Add(u"Done"_S, ftBoolean);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->FieldDefs()->Add(u"Data"_S, ftBlob);
    t->CreateDataSet();
    // Eleven values in the order of the definitions. The big number, 1 shifted by 40, needs more
    // than 32 bits; the quotes and the line break need special writing in the text form; the
    // explicit length keeps the zero byte at the front of the blob.
    t->AppendRecord({Variant(1), Variant(Int64(1) << 40), Variant(u"Болт 'М12'"_S), Variant(u"A-1"_S),
                     Variant(Currency(12.5L)), Variant(Currency(3.25L)), Variant(0.25), Variant(45000.5), Variant(true),
                     Variant(u"строка\r\nвторая"_S), VarByteArrayOf(QByteArray("\x00\x01\xFF", 3))});
    // Only Id is set, so the ten other fields are stored as null.
    t->AppendRecord({Variant(2), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                     Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    std::vector<QByteArray> seeds;
    // The same table is saved in both forms, giving two seeds with equal content.
    for (TDfmStreamFormatVz format : {dfmBinaryVz, dfmTextVz}) {
        auto s = NewOwned<TMemoryStream>();
        t->SaveToStream(s.get(), format);
        seeds.emplace_back(static_cast<const char*>(s->Memory()), qsizetype(s->Size()));
    }
    return seeds;
}

}  // namespace

SDELKA_FUZZ_TARGET("memtable-file", RunMemTableFile, MemTableFileSeeds)
