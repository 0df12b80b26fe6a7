/*
 * Tests the record store behind a memory table: its field structure, its records with their
 * versions of values, the list that holds them, the log of changes and the receivers told about
 * them. Most tests use one recording store, do a few steps and then compare values, positions and
 * the order of notifications. A record is made loose by NewRecord, filled, and then attached by a
 * fetch, an add, an insert or its own Post. With cached updates on, changes wait in the delta list
 * until they are merged or cancelled. Notifications pile up from the store's making, so a test
 * that cares about a late step clears them first.
 */
#include "grid/memtable/memtabledatavz.h"

#include <gtest/gtest.h>

#include <random>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Defined only in an AddressSanitizer build, because the poison checks further down call a
// function that needs the sanitizer's runtime to link.
#define STORE_TEST_ASAN 1
#endif

#include <tuple>

namespace {

// One notification as it was heard. Rec is a bare pointer that may outlive its record, so the
// tests compare Action and Index and do not read through Rec.
struct Event {
    TMemoryRecordVz* Rec;
    int Index;
    TRecordsListNotification Action;
};

// Writes notifications down instead of passing them on: neither override calls the base, so
// receivers attached to such a store would hear nothing through these two methods. The receiver
// tests therefore use a plain TMemTableDataVz.
class TRecordingStore : public TMemTableDataVz {
    SDELKA_CLASS(TRecordingStore, TMemTableDataVz)
protected:
    // Being protected, the constructor and destructor keep a test from putting a store on the
    // stack; one is made by New and ended by Free.
    explicit TRecordingStore(TComponent* AOwner) : TMemTableDataVz(AOwner) {}
    ~TRecordingStore() override = default;

public:
    void NotifyDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) override {
        Events.push_back({MemRec, Index, Action});
    }
    // Moves go into a list of their own, so Actions does not show them; the tuple holds the old
    // index before the new one.
    void NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex) override {
        Moves.push_back({Item, OldIndex, NewIndex});
    }
    std::vector<Event> Events;
    std::vector<std::tuple<TMemoryRecordVz*, int, int>> Moves;
};

// S and L are taken from Store by the member initializers, which run in declaration order, so
// Store has to stay first. Both are parts of the store: the destructor frees Store alone and no
// test frees S or L.
struct StoreFixture : ::testing::Test {
    TRecordingStore* Store = New<TRecordingStore>(nullptr);
    TMTDataStructVz* S = Store->DataStruct();
    TRecordsListVz* L = Store->RecordsList();
    ~StoreFixture() override { Store->Free(); }

    // Gives Id position 0 and Name position 1, the numbers Fetch and most tests use for these
    // values, so it must run before Fetch and keep this order.
    void TwoFields() {
        S->BuildDataFieldForDef("Id", ftInteger, 0, 0);
        S->BuildDataFieldForDef("Name", ftString, 0, 20);
    }
    // The values are set while the record is still loose, then FetchRecord puts it at the end of
    // the list as unmodified. Even with cached updates on this leaves no entry in the delta list,
    // whereas a new record that is posted gets logged as inserted.
    TMemoryRecordVz* Fetch(int Id, const String& Name) {
        TMemoryRecordVz* r = L->NewRecord();
        r->SetDataValue(0, dvvValueVz, Id);
        r->SetDataValue(1, dvvValueVz, Name);
        L->FetchRecord(r);
        return r;
    }
    // Keeps just the kinds of the events in the order heard. Comparing the whole vector also
    // proves that no extra notification came in between.
    std::vector<TRecordsListNotification> Actions() const {
        std::vector<TRecordsListNotification> a;
        for (const Event& e : Store->Events) a.push_back(e.Action);
        return a;
    }
};

// ---- field types --------------------------------------------------------------------------------

TEST(MemStoreFieldTypes, ClassSubTypeAndValueKindPerFieldType) {
    // Class is the field class the structure must choose for Type, VarType the kind its values are
    // held in. Types can share a class and differ in kind: ftString, ftWideString and
    // ftFixedWideChar all give a text field, holding varString, varUString and varOleStr.
    struct Case {
        TFieldType Type;
        TClass Class;
        TVarType VarType;
    };
    // The rows to watch are those where the kind does not follow from the type's name: ftWord is
    // held as varInteger, ftExtended as varDouble, ftBCD as varCurrency while ftFMTBcd has a kind
    // of its own, and ftMemo is a blob field whose value is a text.
    const Case cases[] = {
        {ftUnknown, TMTRefObjectFieldVz::StaticClass(), varUnknown},
        {ftString, TMTStringDataFieldVz::StaticClass(), varString},
        {ftWideString, TMTStringDataFieldVz::StaticClass(), varUString},
        {ftFixedWideChar, TMTStringDataFieldVz::StaticClass(), varOleStr},
        {ftGuid, TMTStringDataFieldVz::StaticClass(), varString},
        {ftSmallint, TMTNumericDataFieldVz::StaticClass(), varSmallint},
        {ftWord, TMTNumericDataFieldVz::StaticClass(), varInteger},
        {ftAutoInc, TMTNumericDataFieldVz::StaticClass(), varInteger},
        {ftLargeint, TMTNumericDataFieldVz::StaticClass(), varInt64},
        {ftShortint, TMTNumericDataFieldVz::StaticClass(), varShortInt},
        {ftByte, TMTNumericDataFieldVz::StaticClass(), varByte},
        {ftLongWord, TMTNumericDataFieldVz::StaticClass(), varLongWord},
        {ftFloat, TMTNumericDataFieldVz::StaticClass(), varDouble},
        {ftExtended, TMTNumericDataFieldVz::StaticClass(), varDouble},
        {ftSingle, TMTNumericDataFieldVz::StaticClass(), varSingle},
        {ftCurrency, TMTNumericDataFieldVz::StaticClass(), varCurrency},
        {ftBCD, TMTNumericDataFieldVz::StaticClass(), varCurrency},
        {ftFMTBcd, TMTNumericDataFieldVz::StaticClass(), varFMTBcd},
        {ftBoolean, TMTBooleanDataFieldVz::StaticClass(), varBoolean},
        {ftDate, TMTDateTimeDataFieldVz::StaticClass(), varDate},
        {ftTime, TMTDateTimeDataFieldVz::StaticClass(), varDate},
        {ftBytes, TMTVariantDataFieldVz::StaticClass(), varByteArrayVz},
        {ftVariant, TMTVariantDataFieldVz::StaticClass(), varVariant},
        {ftBlob, TMTBlobDataFieldVz::StaticClass(), varByteArrayVz},
        {ftMemo, TMTBlobDataFieldVz::StaticClass(), varString},
        {ftWideMemo, TMTBlobDataFieldVz::StaticClass(), varOleStr},
        {ftInterface, TMTInterfaceDataFieldVz::StaticClass(), varUnknown},
        {ftIDispatch, TMTInterfaceDataFieldVz::StaticClass(), varDispatch},
        {ftTimeStamp, TMTSQLTimeStampDataFieldVz::StaticClass(), varSQLTimeStamp},
        {ftTimeStampOffset, TMTSQLTimeStampDataFieldVz::StaticClass(), varSQLTimeStampOffset},
    };
    auto* s = New<TMTDataStructVz>(nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString());
        // The running number keeps the names F0, F1 and so on apart, since a structure refuses a
        // second field of the same name. DataType must return the very type asked for, even where
        // class and kind are shared, as with ftDate and ftTime.
        TMTDataFieldVz* f = s->BuildDataFieldForDef(QStringLiteral("F%1").arg(n++), c.Type, 0, 0);
        EXPECT_EQ(f->ClassType(), c.Class);
        EXPECT_EQ(f->DataType(), c.Type);
        EXPECT_EQ(f->VarDataType(), c.VarType);
    }
    // For a type without a field class the lookup answers nullptr, while building a field of such
    // a type throws, so a caller that wants no exception asks the lookup first.
    for (TFieldType t : {ftCursor, ftADT, ftDataSet, ftObject}) EXPECT_EQ(DataFieldClassForFieldTypeVz(t), nullptr);
    EXPECT_THROW(s->BuildDataFieldForDef("X", ftCursor, 0, 0), Exception);
    s->Free();
}

TEST(MemStoreFieldTypes, AssignDataTypeRefusesForeignTypes) {
    auto* s = New<TMTDataStructVz>(nullptr);
    auto* str = s->CreateField<TMTStringDataFieldVz>();
    try {
        str->AssignDataType(ftInteger);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can not assign DataType from Field");
    }
    // Text and boolean fields throw on a type outside their kind. A blob field accepts the call
    // and stays ftBlob, so there the caller learns only from BlobType whether the type was taken.
    EXPECT_THROW(s->CreateField<TMTBooleanDataFieldVz>()->AssignDataType(ftString), Exception);
    auto* blob = s->CreateField<TMTBlobDataFieldVz>();
    blob->AssignDataType(ftInteger);  // kept without error
    EXPECT_EQ(blob->BlobType(), ftBlob);
    blob->AssignDataType(ftMemo);
    EXPECT_EQ(blob->BlobType(), ftMemo);
    s->Free();
}

TEST(MemStoreFieldTypes, SizeRules) {
    auto* s = New<TMTDataStructVz>(nullptr);
    auto* str = s->CreateField<TMTStringDataFieldVz>();
    EXPECT_EQ(str->Size(), 20);
    // A text field starts with size 20. The GUID type sets 38, the length of a GUID written with
    // braces: 32 hex digits, 4 hyphens and 2 braces.
    str->SetStringDataType(fdtGuidVz);
    EXPECT_EQ(str->Size(), 38);
    EXPECT_EQ(s->BuildDataFieldForDef("S50", ftString, 0, 50)->Size(), 50);
    auto* num = s->CreateField<TMTNumericDataFieldVz>();
    EXPECT_EQ(num->Alignment(), taRightJustify);
    EXPECT_EQ(num->NumericDataType(), fdtIntegerVz);
    // A numeric field starts as an integer, for which a size has no meaning, so setting one is
    // refused. After the switch to BCD below the same call is accepted and sets Scale.
    try {
        num->SetSize(2);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Invalid field size");
    }
    num->SetNumericDataType(fdtBCDVz);
    EXPECT_EQ(num->Scale(), 4);
    num->SetSize(2);
    EXPECT_EQ(num->Scale(), 2);
    // While no width is set by hand it is worked out from the precision; the 7 set next replaces
    // the computed 16.
    EXPECT_EQ(num->DisplayWidth(), 16);  // precision 15 + 1
    num->SetDisplayWidth(7);
    EXPECT_EQ(num->DisplayWidth(), 7);
    EXPECT_EQ(s->CreateField<TMTBooleanDataFieldVz>()->DisplayWidth(), 5);
    s->Free();
}

TEST(MemStoreFieldTypes, ComponentNamesAndLookups) {
    auto* s = New<TMTDataStructVz>(nullptr);
    // Characters a component name cannot hold are dropped. Nothing is left of a Cyrillic field
    // name, so the class name without its T is used, and the second such field gets a 2 to stay
    // unique. The field name itself keeps its letters.
    TMTDataFieldVz* a = s->BuildDataFieldForDef(QStringLiteral("Имя"), ftString, 0, 10);
    TMTDataFieldVz* b = s->BuildDataFieldForDef(QStringLiteral("Фамилия"), ftString, 0, 10);
    EXPECT_EQ(a->Name(), "MTStringDataFieldVz");
    EXPECT_EQ(b->Name(), "MTStringDataFieldVz2");
    // A component name cannot begin with a digit, so what is left of the field name, 1Sum without
    // its space, goes behind the class name.
    TMTDataFieldVz* c = s->BuildDataFieldForDef("1 Sum", ftInteger, 0, 0);
    EXPECT_EQ(c->Name(), "MTNumericDataFieldVz1Sum");
    TMTDataFieldVz* d = s->BuildDataFieldForDef("NAME", ftInteger, 0, 0);
    EXPECT_EQ(d->Name(), "NAME");
    d->SetFieldName("Name");  // a case variant of its own name counts as taken
    EXPECT_EQ(d->Name(), "Name2");

    // Field names are found without regard to case, Cyrillic ones included. The field now called
    // Name was built fourth, hence index 3.
    EXPECT_EQ(s->FieldIndex("name"), 3);
    EXPECT_EQ(s->FindField(QStringLiteral("имя")), a);
    // One unknown name gives an empty array, but an unknown name within a list throws, as checked
    // below. Positions come in the order the names are asked for: Name is at 3 and 1 Sum at 2, so
    // the answer is {3, 2}.
    EXPECT_EQ(s->FieldsIndex("Missing"), TIntArrayVz());
    EXPECT_EQ(s->FieldsIndex("name;1 Sum"), (TIntArrayVz{3, 2}));
    try {
        s->FieldsIndex("Name;Missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("Field 'Missing' not found"));
    }
    try {
        s->BuildDataFieldForDef("NAME", ftString, 0, 5);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Duplicate field name 'NAME'");
    }
    EXPECT_EQ(s->Count(), 4);  // the refused field does not stay behind
    EXPECT_EQ(s->FindFieldByGIUD(c->GUID()), c);
    s->Free();
}

TEST(MemStoreFieldTypes, ChangesSignalUnlessInsideUpdate) {
    auto* s = New<TMTDataStructVz>(nullptr);
    int changes = 0;
    s->OnStructChanged = [&](TObject*) { ++changes; };
    TMTDataFieldVz* f = s->BuildDataFieldForDef("A", ftString, 0, 10);
    // Whatever building the field signalled does not belong to the check, so the count starts
    // over.
    changes = 0;
    // Storing a label equal to the field name still counts as a change; storing the same label
    // again does not, so the two calls give one signal.
    f->SetDisplayLabel("A");
    f->SetDisplayLabel("A");
    EXPECT_EQ(changes, 1);
    // The two changes inside the bracket stay silent and come out as a single signal from
    // EndUpdate(true), so the count goes from 1 to 2 and not to 3.
    s->BeginUpdate();
    f->SetVisible(false);
    f->SetRequired(true);
    EXPECT_EQ(changes, 1);
    s->EndUpdate(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(s->IsStructChanged());
    auto* n = s->CreateField<TMTNumericDataFieldVz>();
    changes = 0;
    // NaN is not equal to itself, so a plain comparison of the old value with the new one would
    // find a change each time. The second NaN must count as the same value and give no signal.
    n->SetMaxValue(std::nan(""));
    n->SetMaxValue(std::nan(""));
    EXPECT_EQ(changes, 1);
    s->Free();
}

TEST(MemStoreFieldTypes, ChangeFieldTypeKeepsPositionNameIdentity) {
    auto* s = New<TMTDataStructVz>(nullptr);
    s->BuildDataFieldForDef("A", ftInteger, 0, 0);
    TMTDataFieldVz* b = s->BuildDataFieldForDef("B", ftString, 0, 10);
    s->BuildDataFieldForDef("C", ftInteger, 0, 0);
    b->SetDisplayLabel("Bee");
    b->SetReadOnly(true);
    // Copied before the change because the field object is replaced: after ChangeFieldType go on
    // with the returned field and not with b.
    const String guid = b->GUID();
    TMTDataFieldVz* nb = s->ChangeFieldType("B", TMTNumericDataFieldVz::StaticClass());
    EXPECT_EQ(s->GetDataField(1), nb);
    EXPECT_EQ(s->Count(), 3);
    EXPECT_EQ(nb->FieldName(), "B");
    EXPECT_EQ(nb->Name(), "B");
    EXPECT_EQ(nb->GUID(), guid);
    EXPECT_EQ(nb->DisplayLabel(), "Bee");
    EXPECT_TRUE(nb->ReadOnly());
    // The alignment is that of a numeric field. Label, read-only flag, names and identity come
    // over from the old field, the default look of the new class does not give way to the old one.
    EXPECT_EQ(nb->Alignment(), taRightJustify);
    s->Free();
}

TEST(MemStoreFieldTypes, InsertFieldTakesOnlyAFieldNoStructureLists) {
    // A field listed twice would be freed twice: one still in a structure, another or the same,
    // is refused and stays where it was; taken out first, it moves.
    auto* a = New<TMTDataStructVz>(nullptr);
    auto* b = New<TMTDataStructVz>(nullptr);
    TMTDataFieldVz* f = a->BuildDataFieldForDef("F", ftInteger, 0, 0);
    // b is a different structure and a the one that already lists the field, so one loop covers
    // both refusals.
    for (TMTDataStructVz* target : {b, a}) {
        try {
            target->InsertField(f);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Field 'F' already belongs to a data structure");
        }
    }
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(b->Count(), 0);
    // Between these two calls the field is in no structure and nobody would free it; once b lists
    // it, it goes when b is freed.
    a->RemoveField(f);
    b->InsertField(f);
    EXPECT_EQ(b->FieldByName("F"), f);
    EXPECT_EQ(a->Count(), 0);
    b->Free();
    a->Free();
}

TEST(MemStoreFieldTypes, FieldDefsRoundTrip) {
    auto* s = New<TMTDataStructVz>(nullptr);
    auto defs = NewOwned<TFieldDefs>(nullptr);
    // The type ftAutoInc alone turns the field's AutoIncrement on, and the last argument becomes
    // Required. For the BCD field the size 2 means decimals, not a length of text.
    defs->Add("Id", ftAutoInc, 0, true);
    defs->Add("Name", ftWideString, 50);
    defs->Add("Sum", ftBCD, 2);
    s->BuildStructFromFieldDefs(defs.get());
    ASSERT_EQ(s->Count(), 3);
    EXPECT_TRUE(s->GetDataField(0)->AutoIncrement());
    EXPECT_TRUE(s->GetDataField(0)->Required());
    EXPECT_EQ(s->GetDataField(1)->Size(), 50);
    EXPECT_EQ(s->GetDataField(2)->Size(), 2);
    // The way back starts from an empty set of definitions, so what is checked there can only have
    // come from the structure.
    auto back = NewOwned<TFieldDefs>(nullptr);
    s->BuildFieldDefsFromStruct(back.get());
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ((*back)[1]->DataType(), ftWideString);
    EXPECT_EQ((*back)[1]->Size(), 50);
    EXPECT_TRUE((*back)[0]->Required());
    s->Free();
}

// ---- values -------------------------------------------------------------------------------------

TEST_F(StoreFixture, ValuesAreCastToTheFieldKind) {
    // In is written as it stands; Kind and Expected are what reading must give. Kind is checked
    // apart because variants of different kinds can be equal: a varString 42 equals the Variant
    // made from the literal.
    struct Case {
        TFieldType Type;
        Variant In;
        TVarType Kind;
        Variant Expected;
    };
    // The row with 1.5 expects a comma in its text, so the cast does not use the point of C++
    // literals. An ftVariant field keeps the kind it is given, and a memo turns bytes into text.
    const Case cases[] = {
        {ftInteger, Variant("12"), varInteger, Variant(12)},
        {ftSmallint, Variant(7.0), varSmallint, Variant(short(7))},
        {ftLargeint, Variant(5), varInt64, Variant(5LL)},
        {ftString, Variant(42), varString, Variant("42")},
        {ftWideString, Variant(1.5), varUString, Variant("1,5")},
        {ftBoolean, Variant(1), varBoolean, Variant(true)},
        {ftCurrency, Variant(2.5), varCurrency, Variant(Currency(2.5))},
        {ftDateTime, Variant(45000.5), varDate, VarFromDateTime(45000.5)},
        {ftVariant, Variant("as is"), varUString, Variant("as is")},
        {ftMemo, VarByteArrayOf(QByteArray("abc")), varString, Variant("abc")},
    };
    for (const Case& c : cases) S->BuildDataFieldForDef(FieldTypeName(c.Type), c.Type, 0, 0);
    TMemoryRecordVz* r = L->NewRecord();
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        // A field nobody has written reads as Null, and writing Null brings it back to that state,
        // whatever its kind.
        EXPECT_TRUE(VarIsNull(r->GetDataValue(i, dvvValueVz)));
        r->SetDataValue(i, dvvValueVz, c.In);
        const Variant v = r->GetDataValue(i, dvvValueVz);
        EXPECT_EQ(v.VType(), c.Kind);
        EXPECT_EQ(v, c.Expected);
        r->SetDataValue(i, dvvValueVz, Null());
        EXPECT_TRUE(VarIsNull(r->GetDataValue(i, dvvValueVz)));
        ++i;
    }
    // Field 0 is the integer one, and a text that is no number cannot be cast to it. Position 99
    // lies past the last field and gives a list error instead of a Null.
    EXPECT_THROW(r->SetDataValue(0, dvvValueVz, Variant("abc")), EVariantTypeCastError);
    EXPECT_THROW(r->GetDataValue(99, dvvValueVz), EListError);
    // Attached at the end so that the record goes with the store; a loose record outlives its
    // store and would have to be ended by hand.
    L->AddRecord(r);
}

TEST_F(StoreFixture, ValuesByNameAndByPositions) {
    TwoFields();
    TMemoryRecordVz* r = Fetch(1, "One");
    // Several names give an array with one element per name, from index 0, in the order written. A
    // single name gives the bare value and not an array of one, so callers must tell the two forms
    // apart.
    Variant both = r->GetDataValues("Id;Name", dvvValueVz);
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(VarArrayHighBound(both, 1), 1);
    EXPECT_EQ(both.GetElement(0), Variant(1));
    EXPECT_EQ(both.GetElement(1), Variant("One"));
    EXPECT_EQ(r->GetDataValues("name", dvvValueVz), Variant("One"));
    try {
        r->GetDataValues("Nope", dvvValueVz);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'Nope' not found");
    }
    // A fetched record has neither old values nor an edit under way. Asking for either version
    // throws and does not fall back to the current value; the edit version is tried at the end of
    // the test.
    EXPECT_THROW(r->GetDataValues("Id", dvvOldValueVz), Exception);
    r->SetDataValues("Id;Name", dvvValueVz, VarArrayOf({Variant(2), Variant("Two")}));
    Variant key = r->GetDataIndexValues({0, 1}, dvvValueVz);
    EXPECT_EQ(key.GetElement(0), Variant(2));
    EXPECT_EQ(key.GetElement(1), Variant("Two"));
    // No positions give an empty text, one position the bare value, several an array as above.
    EXPECT_EQ(r->GetDataIndexValues({}, dvvValueVz), Variant(String()));
    EXPECT_EQ(r->GetDataIndexValues({1}, dvvValueVz), Variant("Two"));
    EXPECT_THROW(r->GetDataValue(0, dvvEditValueVz), Exception);
}

// ---- restructuring ------------------------------------------------------------------------------

TEST_F(StoreFixture, RestructModeChangesAWorkingCopyUntilCommitted) {
    TwoFields();
    Fetch(1, u"one"_S);
    TMTDataStructVz* work = Store->BeginRestruct();
    EXPECT_TRUE(Store->RestructMode());
    try {
        Store->BeginRestruct();
        ADD_FAILURE() << "a second restructure began";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"MemTableData already in RestructMode."_S);
    }
    work->BuildDataFieldForDef("Qty", ftInteger, 0, 0);
    EXPECT_EQ(S->Count(), 2);  // the store keeps its structure meanwhile
    // Cancelling drops the copy together with its Qty field. The next copy starts from the two
    // fields again, otherwise adding Qty a second time would be refused as a duplicate.
    Store->CancelRestruct();
    EXPECT_FALSE(Store->RestructMode());
    EXPECT_EQ(S->Count(), 2);
    work = Store->BeginRestruct();
    work->BuildDataFieldForDef("Qty", ftInteger, 0, 0);
    Store->CommitRestruct();
    EXPECT_FALSE(Store->RestructMode());
    ASSERT_EQ(S->Count(), 3);
    // The record stored before the commit fits the new structure afterwards: its name stays at
    // position 1 and the new field reads Null.
    EXPECT_EQ(L->Rec(0)->GetDataValue(1, dvvValueVz), Variant(u"one"_S));
    EXPECT_TRUE(VarIsNull(L->Rec(0)->GetDataValue(2, dvvValueVz)));
    // A copy left in the mode goes with the store.
    Store->BeginRestruct();
}

// A structure given itself to copy keeps its fields, their identity and every stored value.
TEST_F(StoreFixture, AStructureAssignedFromItselfKeepsFieldsAndValues) {
    TwoFields();
    Fetch(1, u"один"_S);
    Fetch(2, u"два"_S);
    const String guid = S->GetDataField(1)->GUID();
    // Source and target are one object here, so an Assign that emptied the target before reading
    // would lose the fields it is about to copy, and the values with them.
    S->Assign(S);
    ASSERT_EQ(S->Count(), 2);
    EXPECT_EQ(S->GetDataField(1)->GUID(), guid);
    EXPECT_EQ(S->GetDataField(1)->FieldName(), u"Name"_S);
    EXPECT_EQ(L->Rec(1)->GetDataValue(0, dvvValueVz), Variant(2));
    EXPECT_EQ(L->Rec(1)->GetDataValue(1, dvvValueVz), Variant(u"два"_S));
}

// A structure to copy that names two fields alike (put together from fields renamed apart) is
// refused before anything changes: the fields and every stored value stay as they were.
TEST_F(StoreFixture, AStructureNamingTwoFieldsAlikeIsRefusedBeforeAnythingChanges) {
    TwoFields();
    Fetch(1, u"один"_S);
    Fetch(2, u"два"_S);
    auto* src = New<TMTDataStructVz>(nullptr);
    src->BuildDataFieldForDef("Id", ftInteger, 0, 0);
    TMTDataFieldVz* second = src->BuildDataFieldForDef("Other", ftString, 0, 5);
    // Building a second Id directly would be refused, so the clash is made in a roundabout way:
    // the field is renamed while it is in no structure and then put back. Id and ID differ only in
    // case, which is enough to clash.
    src->RemoveField(second);
    second->SetFieldName("ID");
    src->InsertField(second);
    try {
        S->Assign(src);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Duplicate field name 'ID'");
    }
    src->Free();
    ASSERT_EQ(S->Count(), 2);
    EXPECT_EQ(S->GetDataField(1)->FieldName(), u"Name"_S);
    ASSERT_EQ(L->Rec(1)->ValueCount(), 2);
    EXPECT_EQ(L->Rec(1)->GetDataValue(0, dvvValueVz), Variant(2));
    EXPECT_EQ(L->Rec(1)->GetDataValue(1, dvvValueVz), Variant(u"два"_S));
}

TEST_F(StoreFixture, RestructureCarriesValuesByIdentity) {
    TwoFields();
    S->BuildDataFieldForDef("Gone", ftInteger, 0, 0);
    for (int i = 0; i < 3; ++i) {
        TMemoryRecordVz* r = L->NewRecord();
        r->SetDataValue(0, dvvValueVz, 100 + i);
        r->SetDataValue(1, dvvValueVz, QStringLiteral("abcdefghij%1").arg(i));
        r->SetDataValue(2, dvvValueVz, i);
        L->FetchRecord(r);
    }
    TMemoryRecordVz* pending = L->NewRecord();  // made, not attached: it stays the list's
    TMTDataStructVz* copy = S->BeginRestructure();
    // Four changes at once: Name cut to 5, Id turned into text, Gone removed, Extra added. Gone
    // and Extra are both integers at position 2, so carrying values by position would put 0, 1 and
    // 2 into Extra; carried by identity, Extra stays Null.
    copy->GetDataField(1)->SetSize(5);
    copy->ChangeFieldType("Id", TMTStringDataFieldVz::StaticClass());
    copy->RemoveField(copy->GetDataField(2));
    copy->BuildDataFieldForDef("Extra", ftInteger, 0, 0);
    // The copy is given up with this call: no test touches or frees it after EndRestructure.
    S->EndRestructure(copy, true);
    ASSERT_EQ(S->Count(), 3);
    EXPECT_EQ(S->GetDataField(0)->DataType(), ftString);
    for (int i = 0; i < 3; ++i) {
        TMemoryRecordVz* r = L->Rec(i);
        ASSERT_EQ(r->ValueCount(), 3);
        EXPECT_EQ(r->GetDataValue(0, dvvValueVz), Variant(QString::number(100 + i)));
        EXPECT_EQ(r->GetDataValue(0, dvvValueVz).VType(), varString);
        EXPECT_EQ(r->GetDataValue(1, dvvValueVz), Variant("abcde"));
        EXPECT_TRUE(VarIsNull(r->GetDataValue(2, dvvValueVz)));
        EXPECT_EQ(r->RecordsList(), L);
        EXPECT_EQ(L->IndexOf(r), i);
    }
    // A loose record still knows its list but has no place in it, hence the -1.
    EXPECT_EQ(pending->RecordsList(), L);
    EXPECT_EQ(L->IndexOf(pending), -1);
    // Cancel on a record that was never posted frees it, so pending must not be used below.
    pending->Cancel();
    TMemoryRecordVz* later = L->NewRecord();
    EXPECT_EQ(later->RecordsList(), L);
    // Post attaches a new record by itself, here at the end: behind the three at 0 to 2 it gets
    // index 3.
    later->Post();
    EXPECT_EQ(L->IndexOf(later), 3);
}

// A field of a store that holds records moved to another place, taken out or freed: every
// record's values, and the old values of a change still logged, stay under their own fields.
TEST_F(StoreFixture, FieldsMovedOrTakenOutKeepTheirValuesUnderThemselves) {
    TwoFields();
    S->BuildDataFieldForDef("Price", ftFloat, 0, 0);
    S->BuildDataFieldForDef("Note", ftString, 0, 10);
    for (int i = 0; i < 2; ++i) {
        TMemoryRecordVz* r = Fetch(i + 1, QStringLiteral("n%1").arg(i + 1));
        r->SetDataValue(2, dvvValueVz, 15.0 + i);
        r->SetDataValue(3, dvvValueVz, QStringLiteral("x%1").arg(i + 1));
    }
    // Switched on after the fetches, so only the edit of record 1 is logged. That record then has
    // two sets of values to keep in step with the fields: typed as the current name and n2 as the
    // oldest.
    L->SetCachedUpdates(true);
    L->Rec(1)->Edit();
    L->Rec(1)->SetDataValue(1, dvvValueVz, "typed");
    L->Rec(1)->Post();
    // The values of each record by field name, the current ones or the oldest.
    auto row = [&](int Rec, TDataValueVersionVz Version) {
        std::vector<std::pair<String, String>> r;
        // Names are read from the structure and values from the record, both by position i, so
        // values that did not follow a moved field show up as wrong pairs.
        for (int i = 0; i < S->Count(); ++i)
            r.emplace_back(S->GetDataField(i)->FieldName(), VarToStr(L->Rec(Rec)->GetDataValue(i, Version)));
        return r;
    };
    using Row = std::vector<std::pair<String, String>>;
    // Price goes from 2 to 0 and pushes Id and Name one place on, while Note at 3 is not affected.
    S->FieldByName("Price")->SetIndex(0);
    EXPECT_EQ(row(0, dvvValueVz), (Row{{"Price", "15"}, {"Id", "1"}, {"Name", "n1"}, {"Note", "x1"}}));
    EXPECT_EQ(row(1, dvvValueVz), (Row{{"Price", "16"}, {"Id", "2"}, {"Name", "typed"}, {"Note", "x2"}}));
    EXPECT_EQ(row(1, dvvOldestValue), (Row{{"Price", "16"}, {"Id", "2"}, {"Name", "n2"}, {"Note", "x2"}}));
    // The index given is the final place: Id goes from 1 to 3, and Name and Note each move up by
    // one.
    S->FieldByName("Id")->SetIndex(3);
    EXPECT_EQ(row(0, dvvValueVz), (Row{{"Price", "15"}, {"Name", "n1"}, {"Note", "x1"}, {"Id", "1"}}));
    // Four fields have places 0 to 3. The check that follows shows that the refused move left the
    // row as it was.
    EXPECT_THROW(S->FieldByName("Id")->SetIndex(4), Exception);
    EXPECT_EQ(row(0, dvvValueVz), (Row{{"Price", "15"}, {"Name", "n1"}, {"Note", "x1"}, {"Id", "1"}}));
    TMTDataFieldVz* name = S->FieldByName("Name");
    // Two ways to get rid of a field: take it out and then free it, or, as with Note below, free
    // it while it is still listed, which takes it out of the structure as well.
    S->RemoveField(name);
    name->Free();
    EXPECT_EQ(row(1, dvvValueVz), (Row{{"Price", "16"}, {"Note", "x2"}, {"Id", "2"}}));
    S->FieldByName("Note")->Free();
    EXPECT_EQ(row(0, dvvValueVz), (Row{{"Price", "15"}, {"Id", "1"}}));
    EXPECT_EQ(row(1, dvvValueVz), (Row{{"Price", "16"}, {"Id", "2"}}));
    // The logged change touched only Name, which is gone by now. Cancelling restores the old
    // values of the remaining fields, and these equal the current ones.
    L->CancelUpdates();
    EXPECT_EQ(row(1, dvvValueVz), (Row{{"Price", "16"}, {"Id", "2"}}));
    // Records made afterwards take the new order.
    TMemoryRecordVz* r = L->NewRecord();
    r->SetDataValue(0, dvvValueVz, 7.0);
    r->SetDataValue(1, dvvValueVz, 3);
    L->FetchRecord(r);
    EXPECT_EQ(row(2, dvvValueVz), (Row{{"Price", "7"}, {"Id", "3"}}));
}

// Typed writes land in place in a record carrying its values and the general way in a record a
// restructure gave a block of its own (or a structure whose field changed kind): both must hold
// the same values afterwards, and a field of another kind still casts.
TEST_F(StoreFixture, TypedWritesIntoRecordsOfEveryLayout) {
    S->BuildDataFieldForDef("Id", ftInteger, 0, 0);
    S->BuildDataFieldForDef("Name", ftWideString, 0, 20);
    S->BuildDataFieldForDef("Flag", ftBoolean, 0, 0);
    S->BuildDataFieldForDef("Price", ftBCD, 0, 4);
    S->BuildDataFieldForDef("When", ftDateTime, 0, 0);
    // Attached before the restructure, so its values have to be moved to the new structure; the
    // record called after starts out with the new one.
    TMemoryRecordVz* before = L->NewRecord();
    L->FetchRecord(before);
    TMTDataStructVz* copy = S->BeginRestructure();
    copy->BuildDataFieldForDef("Extra", ftFloat, 0, 0);
    copy->ChangeFieldType("Id", TMTStringDataFieldVz::StaticClass());  // a text field now
    S->EndRestructure(copy, true);
    TMemoryRecordVz* after = L->NewRecord();
    L->FetchRecord(after);
    for (TMemoryRecordVz* r : {before, after}) {
        SCOPED_TRACE(r == before ? "moved by the restructure" : "made after it");
        // Field 0 became a text field, so this typed write has to cast, and 42 is read back as a
        // text of kind varString.
        r->SetIntegerValue(0, 42);
        r->SetTextValue(1, u"текст"_S);
        r->SetBooleanValue(2, true);
        // A raw currency counts ten-thousandths: 123456 is 12.3456. Comparing the raw number shows
        // that no digit was lost on the way.
        r->SetCurrencyValue(3, Currency::FromRaw(123456));
        r->SetDateTimeValue(4, 45000.5);
        r->SetFloatValue(5, 2.5);
        EXPECT_EQ(r->Value(0), Variant("42"));
        EXPECT_EQ(r->Value(0).VType(), varString);
        EXPECT_EQ(r->Value(1), Variant(u"текст"_S));
        EXPECT_EQ(r->Value(2), Variant(true));
        EXPECT_EQ(r->Value(3).AsCurrency().Raw(), 123456);
        EXPECT_EQ(r->Value(4).VType(), varDate);
        EXPECT_EQ(r->Value(4).AsDouble(), 45000.5);
        EXPECT_EQ(r->Value(5), Variant(2.5));
        // Writing false over true shows that the typed write also clears a value already set.
        r->SetBooleanValue(2, false);
        EXPECT_EQ(r->Value(2), Variant(false));
        // Five fields and Extra take positions 0 to 5, so 6 is the first one past the end.
        EXPECT_THROW(r->SetIntegerValue(6, 1), EListError);
    }
}

// A record keeps its values with itself until a restructure gives it a block of its own: edits,
// cancels, reverts and refreshes must work on either, the record staying the same object.
TEST_F(StoreFixture, ValuesSurviveEditsBeforeAndAfterRestructures) {
    TwoFields();
    TMemoryRecordVz* a = Fetch(1, "one");
    TMemoryRecordVz* b = Fetch(2, "two");
    // One round of edit and cancel, edit and post, revert and refresh. It leaves the name of each
    // record as it found it, so that it can run again after every change of the structure.
    auto check = [&](const char* Step) {
        SCOPED_TRACE(Step);
        L->SetCachedUpdates(true);
        a->Edit();
        a->SetDataValue(1, dvvValueVz, "changed");
        a->Cancel();
        EXPECT_EQ(a->GetDataValue(1, dvvValueVz), Variant("one"));
        a->Edit();
        a->SetDataValue(1, dvvValueVz, "kept");
        a->Post();
        EXPECT_EQ(a->GetDataValue(1, dvvOldValueVz), Variant("one"));
        // Reverting puts the logged old values back and drops them, so HasOldData is false
        // afterwards; the record stays in its place.
        L->RevertRecord(0);
        EXPECT_EQ(a->GetDataValue(1, dvvValueVz), Variant("one"));
        EXPECT_FALSE(a->HasOldData());
        L->SetCachedUpdates(false);
        // Overwrites the record at index 1 with the values of a. b remains the same object but
        // reads one, so its name is set back for the next round.
        L->RefreshRecord(1, a);
        EXPECT_EQ(b->GetDataValue(1, dvvValueVz), Variant("one"));
        b->SetDataValue(1, dvvValueVz, "two");
        EXPECT_EQ(L->Rec(0), a);
        EXPECT_EQ(L->Rec(1), b);
    };
    check("carried values");
    TMTDataStructVz* copy = S->BeginRestructure();
    copy->BuildDataFieldForDef("Extra", ftString, 0, 30);
    S->EndRestructure(copy, true);
    check("after a restructure");
    copy = S->BeginRestructure();
    // Position 2 is the Extra field added before, so the records go through a structure that grows
    // and then one that shrinks.
    copy->RemoveField(copy->GetDataField(2));
    S->EndRestructure(copy, true);
    check("after a second one");
    TMemoryRecordVz* c = Fetch(3, "three");
    EXPECT_EQ(c->GetDataValue(1, dvvValueVz), Variant("three"));
    EXPECT_EQ(a->GetDataValue(0, dvvValueVz), Variant(1));
}

TEST_F(StoreFixture, RestructureCutsTextsAndRefusesOverflowWhole) {
    TwoFields();
    Fetch(1, "abcdefghij");
    Fetch(70000, "x");
    TMTDataStructVz* copy = S->BeginRestructure();
    copy->GetDataField(1)->SetSize(5);
    S->EndRestructure(copy, true);
    EXPECT_EQ(L->Rec(0)->GetDataValue(1, dvvValueVz), Variant("abcde"));
    EXPECT_EQ(L->Rec(0)->GetDataValue(1, dvvValueVz).VType(), varString);

    // Integer to small integer: the second record overflows; nothing may change.
    copy = S->BeginRestructure();
    // The highest small integer is 32767, so 70000 does not fit.
    static_cast<TMTNumericDataFieldVz*>(copy->GetDataField(0))->SetNumericDataType(fdtSmallintVz);
    EXPECT_THROW(S->EndRestructure(copy, true), EVariantOverflowError);
    EXPECT_EQ(S->GetDataField(0)->DataType(), ftInteger);
    // The first record holds 1, which would have fitted. Its kind is still varInteger, so it was
    // not converted and left that way when the second one failed.
    EXPECT_EQ(L->Rec(0)->GetDataValue(0, dvvValueVz).VType(), varInteger);
    EXPECT_EQ(L->Rec(1)->GetDataValue(0, dvvValueVz), Variant(70000));
}

// ---- record list --------------------------------------------------------------------------------

TEST_F(StoreFixture, AttachingChecksOwnershipAndNotifies) {
    TwoFields();
    TMemoryRecordVz* a = Fetch(1, "a");
    EXPECT_EQ(a->UpdateStatus(), usUnmodified);
    // One fetch makes exactly this pair, the first before and the second after the record is in.
    // Building the two fields has added no event of its own.
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnRecAddingVz, rlnRecAddedVz}));
    try {
        L->AddRecord(a);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The record is already attached to RecordsList.");
    }
    auto* other = New<TRecordingStore>(nullptr);
    TMemoryRecordVz* foreign = other->RecordsList()->NewRecord();
    // A list takes only records it made itself. The refusal leaves the record loose, so it has to
    // be ended before its store goes.
    EXPECT_THROW(L->AddRecord(foreign), Exception);
    foreign->Cancel();  // a record in insert state frees itself
    other->Free();

    Fetch(3, "c");
    TMemoryRecordVz* b = L->NewRecord();
    Store->Events.clear();
    // The list held a and c; the new record goes between them, so c moves from index 1 to 2 and
    // both must answer with their new places.
    L->InsertRecord(1, b);
    EXPECT_EQ(Store->Events[0].Index, 1);
    EXPECT_EQ(L->Rec(2)->Index(), 2);
    EXPECT_EQ(b->Index(), 1);
    // A record list needs a store as its owner; the structure is a component too but not a store,
    // so construction throws.
    EXPECT_THROW(New<TRecordsListVz>(static_cast<TComponent*>(S)), Exception);
}

TEST_F(StoreFixture, CachedEditTwiceKeepsFirstOldValues) {
    TwoFields();
    TMemoryRecordVz* r = Fetch(1, "before");
    L->SetCachedUpdates(true);
    r->Edit();
    EXPECT_EQ(r->GetDataValue(1, dvvCurValueVz), Variant("before"));
    // Edit opens a second set of values. Writes go there, and dvvCurValueVz gives the stored ones
    // until Post takes the edit over.
    r->SetDataValue(1, dvvEditValueVz, "first");
    EXPECT_EQ(r->GetDataValue(1, dvvCurValueVz), Variant("before"));
    r->Post();
    // The second edit of a logged record adds no entry and leaves the old values alone: the name
    // goes from before to first to second, and the old value is still before, not first.
    r->Edit();
    r->SetDataValue(1, dvvValueVz, "second");
    r->Post();
    EXPECT_EQ(r->UpdateStatus(), usModified);
    EXPECT_EQ(L->DeltaList()->Count(), 1);
    EXPECT_EQ(r->GetDataValue(1, dvvOldValueVz), Variant("before"));
    EXPECT_EQ(r->GetDataValue(1, dvvValueVz), Variant("second"));
    // The record is no longer being edited, and Post demands an edit or insert under way.
    EXPECT_THROW(r->Post(), EDatabaseError);

    // Edit then delete: the oldest values stay, so the writer finds the row by them.
    r->Edit();
    r->SetDataValue(1, dvvValueVz, "third");
    r->Post();
    Store->Events.clear();
    // With cached updates a record that was not inserted in this session is only marked: it stays
    // in the list, Count remains 1, and the event is the mark instead of the deleting and deleted
    // pair. Marking it twice throws.
    L->DeleteRecord(0);
    EXPECT_EQ(r->UpdateStatus(), usDeleted);
    EXPECT_TRUE(r->HasOldData());
    EXPECT_EQ(r->GetDataValue(1, dvvOldestValue), Variant("before"));
    EXPECT_EQ(L->Count(), 1);
    EXPECT_EQ(Actions().back(), rlnRecMarkedForDelVz);
    try {
        L->DeleteRecord(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can't MarkDel the Deleted record");
    }
}

TEST_F(StoreFixture, DeletingAnInsertedRecordLeavesANilLogSlot) {
    TwoFields();
    L->SetCachedUpdates(true);
    TMemoryRecordVz* r = L->NewRecord();
    r->Post();
    EXPECT_EQ(r->UpdateStatus(), usInserted);
    EXPECT_EQ(L->DeltaList()->Count(), 1);
    Store->Events.clear();
    // An inserted record has nothing to be marked against, so it leaves the list at once. Its slot
    // in the log turns to nullptr but stays, and HasCachedChanges goes on answering true until
    // CleanupChangedRecs clears such slots.
    L->DeleteRecord(0);
    EXPECT_EQ(L->Count(), 0);
    EXPECT_EQ(L->DeltaList()->Items(0), nullptr);
    EXPECT_TRUE(L->HasCachedChanges());
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnRecDeletingVz, rlnRecDeletedVz}));
    L->CleanupChangedRecs();
    EXPECT_FALSE(L->HasCachedChanges());
}

TEST_F(StoreFixture, MergeChangeLogOneAndMany) {
    TwoFields();
    for (int i = 0; i < 4; ++i) Fetch(i, "r");
    L->SetCachedUpdates(true);
    L->DeleteRecord(1);
    Store->Events.clear();
    // With one record to remove, the merge reports it as an ordinary delete. With several changes,
    // as in the second half, it sends a single rlnListChangedVz instead.
    L->MergeChangeLog();
    EXPECT_EQ(L->Count(), 3);
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnRecDeletingVz, rlnRecDeletedVz}));
    EXPECT_FALSE(L->HasCachedChanges());

    // Marked records keep their places, so 0, 1 and 2 go on meaning Ids 0, 2 and 3. Ids 0 and 3
    // are marked, Id 2 gets the name x and a new record is added; the merge leaves two records,
    // with x in front.
    L->DeleteRecord(0);
    L->Rec(1)->Edit();
    L->Rec(1)->SetDataValue(1, dvvValueVz, "x");
    L->Rec(1)->Post();
    L->DeleteRecord(2);
    L->NewRecord()->Post();
    Store->Events.clear();
    L->MergeChangeLog();
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnListChangedVz}));
    ASSERT_EQ(L->Count(), 2);
    for (int i = 0; i < L->Count(); ++i) {
        EXPECT_EQ(L->Rec(i)->Index(), i);
        EXPECT_EQ(L->Rec(i)->UpdateStatus(), usUnmodified);
        EXPECT_FALSE(L->Rec(i)->HasOldData());
    }
    EXPECT_EQ(L->Rec(0)->GetDataValue(1, dvvValueVz), Variant("x"));
}

TEST_F(StoreFixture, CancelUpdatesRestoresEverything) {
    TwoFields();
    for (int i = 0; i < 3; ++i) Fetch(i, "orig");
    L->SetCachedUpdates(true);
    L->Rec(0)->Edit();
    L->Rec(0)->SetDataValue(1, dvvValueVz, "changed");
    L->Rec(0)->Post();
    L->DeleteRecord(1);
    L->NewRecord()->Post();
    Store->Events.clear();
    // Undoes one change of each kind: record 0 gets its old name back, record 1 loses its mark and
    // the inserted one goes, which makes three again. Listeners hear of all this once.
    L->CancelUpdates();
    ASSERT_EQ(L->Count(), 3);
    EXPECT_EQ(L->Rec(0)->GetDataValue(1, dvvValueVz), Variant("orig"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(L->Rec(i)->UpdateStatus(), usUnmodified);
        // An update index of -1 means that the record has no place in the delta list.
        EXPECT_EQ(L->Rec(i)->UpdateIndex(), -1);
    }
    EXPECT_FALSE(L->HasCachedChanges());
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnListChangedVz}));
}

TEST_F(StoreFixture, RevertedRecordIsLoggedAgainAfterAMerge) {
    TwoFields();
    Fetch(1, "a");
    L->SetCachedUpdates(true);
    TMemoryRecordVz* r = L->Rec(0);
    r->Edit();
    r->SetDataValue(1, dvvValueVz, "b");
    r->Post();
    L->RevertRecord(0);
    EXPECT_EQ(r->GetDataValue(1, dvvValueVz), Variant("a"));
    EXPECT_EQ(r->UpdateStatus(), usUnmodified);
    // The merge empties the log the reverted record had been in. If the record still believed it
    // was logged, the next edit would add no entry and the change would be lost to the delta list.
    L->MergeChangeLog();
    r->Edit();
    r->SetDataValue(1, dvvValueVz, "c");
    r->Post();
    ASSERT_EQ(L->DeltaList()->Count(), 1);
    EXPECT_EQ(L->DeltaList()->Items(0), r);
}

TEST_F(StoreFixture, RangeDeleteMoveAndSort) {
    TwoFields();
    for (int i = 0; i < 6; ++i) Fetch(i, "r");
    Store->Events.clear();
    // Ranges include both ends, and {3, 2} is empty because it ends before it starts. All
    // positions mean the list as it was before the call: 0, 1 and 4 go, and Ids 2, 3 and 5 stay.
    L->PersistDeleteRecords({{0, 1}, {4, 4}, {3, 2}});
    ASSERT_EQ(L->Count(), 3);
    EXPECT_EQ(L->GetValue(0, 0), Variant(2));
    EXPECT_EQ(L->GetValue(2, 0), Variant(5));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(L->Rec(i)->Index(), i);
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnListChangedVz}));
    // A range past either end is refused before any record goes.
    Store->Events.clear();
    // Of three records, {2, 3} runs past the end and {-1, 0} begins before the start. A good range
    // comes first in each case, so checking range by range while deleting would already have cost
    // a record.
    for (const TRecordsRangesVz& bad : {TRecordsRangesVz{{0, 0}, {2, 3}}, TRecordsRangesVz{{1, 1}, {-1, 0}}}) {
        EXPECT_THROW(L->PersistDeleteRecords(bad), Exception);
        ASSERT_EQ(L->Count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(L->Rec(i)->Index(), i);
    }
    EXPECT_EQ(L->GetValue(0, 0), Variant(2));
    EXPECT_TRUE(Store->Events.empty());

    L->SetCachedUpdates(true);
    // Deleting by ranges is refused as a whole while cached updates are on, even for a range that
    // exists.
    EXPECT_THROW(L->DeleteRecords({{0, 0}}), Exception);
    L->SetCachedUpdates(false);

    TMemoryRecordVz* last = L->Rec(2);
    // Puts Id 5 in front, giving 5, 2, 3, so the sort below has something to put right.
    L->Move(2, 0);
    EXPECT_EQ(last->Index(), 0);
    ASSERT_EQ(Store->Moves.size(), 1u);
    EXPECT_EQ(Store->Moves[0], std::make_tuple(last, 2, 0));

    // A negative result places a before b. Equal Ids would fall back on the present positions, so
    // the order is fully determined and ties would stay as they were.
    TCompareRecords byId = [](TMemoryRecordVz* a, TMemoryRecordVz* b, TObject*) {
        const int d = a->GetDataValue(0, dvvValueVz).AsInteger() - b->GetDataValue(0, dvvValueVz).AsInteger();
        return d != 0 ? d : a->Index() - b->Index();
    };
    L->SortData(nullptr, byId);
    EXPECT_EQ(L->GetValue(0, 0), Variant(2));
    EXPECT_EQ(L->GetValue(1, 0), Variant(3));
    EXPECT_EQ(L->GetValue(2, 0), Variant(5));
    EXPECT_EQ(L->Rec(2)->Index(), 2);

    Store->Events.clear();
    L->SetValue(1, 1, Variant(99));  // kept in the field's kind
    EXPECT_EQ(L->GetValue(1, 1).VType(), varString);
    EXPECT_EQ(L->GetValue(1, 1).AsString(), String("99"));
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnRecChangingVz, rlnRecChangedVz}));
    // A value the field cannot hold is refused before anybody hears of a change.
    Store->Events.clear();
    EXPECT_THROW(L->SetValue(1, 0, Variant("x")), EVariantTypeCastError);
    EXPECT_EQ(L->GetValue(1, 0), Variant(3));
    EXPECT_TRUE(Actions().empty());
}

// Thousands of records (the list then spans many blocks): after inserts, deletes and moves in
// the middle every record answers its position and the list finds it; cancelling many inserted
// records leaves the others numbered in order.
TEST_F(StoreFixture, PositionsStayTrueThroughChangesInTheMiddle) {
    TwoFields();
    for (int i = 0; i < 2500; ++i) Fetch(i, "r");
    // The fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 gen(3);
    // Asks both ways, record to position and position to record. A failed ASSERT leaves only this
    // lambda, not the test that calls it.
    auto check = [&] {
        for (int i = 0; i < L->Count(); ++i) {
            ASSERT_EQ(L->Rec(i)->Index(), i);
            ASSERT_EQ(L->IndexOf(L->Rec(i)), i);
        }
    };
    for (int step = 0; step < 900; ++step) {
        const int n = L->Count();
        // An insert may also land behind the last record, hence n + 1 possible places; a delete or
        // move needs an existing one. The list cannot run empty, since 900 steps from 2500 records
        // leave at least 1600.
        switch (gen() % 3) {
            case 0: {
                TMemoryRecordVz* r = L->NewRecord();
                const int at = static_cast<int>(gen() % static_cast<unsigned>(n + 1));
                L->InsertRecord(at, r);
                ASSERT_EQ(r->Index(), at);
                break;
            }
            case 1: {
                const int at = static_cast<int>(gen() % static_cast<unsigned>(n));
                // Taken before the delete, when there is a record behind: that one must move up
                // into the freed place.
                TMemoryRecordVz* next = at + 1 < n ? L->Rec(at + 1) : nullptr;
                L->DeleteRecord(at);
                if (next) {
                    ASSERT_EQ(next->Index(), at);
                }
                break;
            }
            default: L->Move(static_cast<int>(gen() % static_cast<unsigned>(n)), static_cast<int>(gen() % static_cast<unsigned>(n))); break;
        }
        // Single lookups between changes, as a dataset makes them.
        const int probe = static_cast<int>(gen() % static_cast<unsigned>(L->Count()));
        ASSERT_EQ(L->Rec(probe)->Index(), probe);
        // A full check walks the whole list, so it runs only at steps 0, 300 and 600 and once
        // after the loop.
        if (step % 300 == 0) check();
    }
    check();
    const int before = L->Count();
    L->SetCachedUpdates(true);
    // Logged as inserted, so CancelUpdates takes out exactly these 600. NewRecord attaches
    // nothing, so Count is the same whichever argument is worked out first.
    for (int i = 0; i < 600; ++i) L->InsertRecord(static_cast<int>(gen() % static_cast<unsigned>(L->Count() + 1)), L->NewRecord());
    L->CancelUpdates();
    ASSERT_EQ(L->Count(), before);
    check();
    TMemoryRecordVz* gone = L->Rec(10);
    // Cached updates go off first, otherwise the delete would only mark record 5 and nothing would
    // move. The record watched is not the deleted one: it stands at 10 and moves to 9.
    L->SetCachedUpdates(false);
    L->DeleteRecord(5);
    EXPECT_EQ(gone->Index(), 9);
}

// A fetch inside an update bracket takes the short way; what it leaves must not differ from a
// fetch outside one, with or without cached updates.
TEST_F(StoreFixture, FetchedRecordsAreTheSameInsideAndOutsideAnUpdate) {
    TwoFields();
    auto* other = New<TRecordingStore>(nullptr);
    other->DataStruct()->BuildDataFieldForDef("Id", ftInteger, 0, 0);
    for (const bool cached : {false, true})
        for (const bool bracket : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cached " << cached << ", update bracket " << bracket);
            // Each of the four rounds begins with an empty list, so the index expected of a record
            // is its loop number.
            L->Clear();
            L->SetCachedUpdates(cached);
            if (bracket) L->BeginUpdate();
            std::vector<TMemoryRecordVz*> recs;
            for (int i = 0; i < 3; ++i) recs.push_back(Fetch(i + 1, "r" + String::number(i)));
            // Read while the bracket is still open: positions, states and log places must be right
            // at once and not only after EndUpdate.
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(recs[static_cast<size_t>(i)]->Index(), i);
                EXPECT_EQ(L->Rec(i), recs[static_cast<size_t>(i)]);
                EXPECT_EQ(recs[static_cast<size_t>(i)]->UpdateStatus(), usUnmodified);
                EXPECT_EQ(recs[static_cast<size_t>(i)]->EditState(), resBrowseVz);
                EXPECT_EQ(recs[static_cast<size_t>(i)]->UpdateIndex(), -1);
            }
            EXPECT_EQ(L->DeltaList()->Count(), 0);
            EXPECT_FALSE(L->HasCachedChanges());
            try {
                // The short way may not skip this check or the one for a foreign record below;
                // both must fail with the same messages inside and outside a bracket.
                L->FetchRecord(recs[1]);
                ADD_FAILURE() << "a fetched record was fetched again";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "The record is already attached to RecordsList.");
            }
            TMemoryRecordVz* foreign = other->RecordsList()->NewRecord();
            try {
                L->FetchRecord(foreign);
                ADD_FAILURE() << "another store's record was fetched";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Record.RecordsList is not the same.");
            }
            foreign->Cancel();
            EXPECT_EQ(L->Count(), 3);
            EXPECT_EQ(L->CachedUpdates(), cached);
            if (bracket) L->EndUpdate();
            EXPECT_EQ(L->GetValue(2, 0).AsInteger(), 3);
        }
    other->Free();
}

TEST_F(StoreFixture, UpdateBracketDropsNotificationsAndEndsWithListChanged) {
    TwoFields();
    L->BeginUpdate();
    // Brackets nest. The first EndUpdate closes only the inner one and sends nothing; the one that
    // brings the count to 0 sends a single event in place of those dropped.
    L->BeginUpdate();
    Fetch(1, "a");
    L->EndUpdate();
    EXPECT_TRUE(Store->Events.empty());
    L->EndUpdate();
    L->EndUpdate();  // already at 0: nothing
    EXPECT_EQ(Actions(), (std::vector<TRecordsListNotification>{rlnListChangedVz}));
}

}  // namespace

namespace {
// Records made before and after a restructure, thousands of them (their pieces fill many slabs of
// the store's pools), freed in any order: every value stays its record's own, and the sanitizers
// see no piece used after it went back.
TEST_F(StoreFixture, ManyRecordsOutliveTheirLayoutAndFreeInAnyOrder) {
    TwoFields();
    const int n = 3000;
    for (int i = 0; i < n; ++i) Fetch(i, QStringLiteral("name %1").arg(i));
    TMTDataStructVz* copy = S->BeginRestructure();
    copy->BuildDataFieldForDef("Extra", ftInteger, 0, 0);
    S->EndRestructure(copy, true);
    // Goes from 2999 down to 1 in steps of 2. Working from the end keeps the indexes still to come
    // unchanged, and the 1500 records with even Ids remain.
    for (int i = n - 1; i >= 0; i -= 2) L->DeleteRecord(i);  // the odd ones, from the end
    // Refills the list to 3000 with records of the new structure, which stand behind the older
    // ones.
    for (int i = 0; i < n / 2; ++i) {
        TMemoryRecordVz* r = Fetch(n + i, QStringLiteral("new %1").arg(i));
        r->SetDataValue(2, dvvValueVz, i);
    }
    ASSERT_EQ(L->Count(), n);
    // The old record at i is the one fetched as 2 * i, and the new ones begin at n / 2: for i = 10
    // the old one has Id 20 at index 10, the new one Id 3010 at index 1510.
    for (int i = 0; i < n / 2; ++i) {
        TMemoryRecordVz* old = L->Rec(i);
        EXPECT_EQ(old->GetDataValue(0, dvvValueVz), Variant(2 * i));
        EXPECT_EQ(old->GetDataValue(1, dvvValueVz), Variant(QStringLiteral("name %1").arg(2 * i)));
        EXPECT_TRUE(VarIsNull(old->GetDataValue(2, dvvValueVz)));
        TMemoryRecordVz* made = L->Rec(n / 2 + i);
        EXPECT_EQ(made->GetDataValue(0, dvvValueVz), Variant(n + i));
        EXPECT_EQ(made->GetDataValue(1, dvvValueVz), Variant(QStringLiteral("new %1").arg(i)));
        EXPECT_EQ(made->GetDataValue(2, dvvValueVz), Variant(i));
    }
    L->Clear();
    EXPECT_EQ(L->Count(), 0);
    // Fetching after Clear shows that the store can still make records once all its pieces have
    // gone back.
    Fetch(1, "again");
    EXPECT_EQ(L->Rec(0)->GetDataValue(1, dvvValueVz), Variant("again"));
}

// A freed record's place is taken by the next record of its structure (and is out of bounds in
// between); records outlive the store that made them, and records copied from another store
// leave that store's records free to go.
TEST_F(StoreFixture, FreedRecordsMakeRoomForNewOnesAndRecordsOutliveTheirStore) {
    TwoFields();
    for (int i = 0; i < 50; ++i) Fetch(i, QStringLiteral("name %1").arg(i));
    // After the delete this is only an address to compare with; nothing may be read through it.
    TMemoryRecordVz* gone = L->Rec(7);
    L->DeleteRecord(7);
#ifdef STORE_TEST_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(gone));
#endif
    TMemoryRecordVz* next = Fetch(100, "next");
    EXPECT_EQ(next, gone);
    EXPECT_EQ(next->GetDataValue(1, dvvValueVz), Variant("next"));

    // Another store of the same structure: its records are copied over, one of them is still
    // loose when its store goes, and is freed after it.
    TMemTableDataVz* other = New<TMemTableDataVz>(nullptr);
    other->DataStruct()->BuildDataFieldForDef("Id", ftInteger, 0, 0);
    other->DataStruct()->BuildDataFieldForDef("Name", ftString, 0, 20);
    TRecordsListVz* ol = other->RecordsList();
    for (int i = 0; i < 30; ++i) {
        TMemoryRecordVz* r = ol->NewRecord();
        r->SetDataValue(0, dvvValueVz, 1000 + i);
        r->SetDataValue(1, dvvValueVz, QStringLiteral("other %1").arg(i));
        ol->FetchRecord(r);
    }
    // Never attached, so neither the restructure's move of the attached records nor the taking of
    // records below includes it.
    TMemoryRecordVz* loose = ol->NewRecord();
    loose->SetDataValue(1, dvvValueVz, "loose");
    TMTDataStructVz* copy = other->DataStruct()->BeginRestructure();
    copy->BuildDataFieldForDef("Extra", ftInteger, 0, 0);
    other->DataStruct()->EndRestructure(copy, true);  // the attached ones move to a new layout
    TMemoryRecordVz* moved = ol->Rec(3);
    ol->DeleteRecord(3);
    L->TakeRecordsFrom(ol);
    EXPECT_EQ(ol->Count(), 0);
    // One of the 50 was deleted and one fetched in its place, and of the other store's 30 one was
    // deleted.
    ASSERT_EQ(L->Count(), 50 + 29);
    // The source had lost its record 3, which carried Id 1003, so Id 1004 stood at 3 there and
    // stands at 50 + 3 here.
    EXPECT_EQ(L->Rec(50 + 3)->GetDataValue(0, dvvValueVz), Variant(1004));
    EXPECT_EQ(L->Rec(L->Count() - 1)->GetDataValue(1, dvvValueVz), Variant("other 29"));
#ifdef STORE_TEST_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(moved));
#else
    (void)moved;
#endif
    other->Free();
    // Reading the text after the store has gone shows that the memory of the values lives as long
    // as the record. A loose record is then freed by its holder.
    EXPECT_EQ(loose->GetDataValue(1, dvvValueVz), Variant("loose"));
    loose->Free();
    L->Clear();
    EXPECT_EQ(Fetch(1, "after")->GetDataValue(1, dvvValueVz), Variant("after"));
}
// ---- the store and its receivers ----------------------------------------------------------------

// A store with an auto-increment field, a field numbered by its AutoIncrement flag and a
// calculated field: receivers attached to it hear, in attach order, records already numbered
// and computed; what the calculation leaves empty is Null and what it writes into other fields
// is dropped. Fetches are counted over every receiver, and freeing the store lets each go.
// A receiver of the store that frees itself while the store counts fetched records or hands out
// changes to write does not keep the next receiver from being asked.
TEST(MemStoreReceivers, EveryReceiverIsAskedWhenOneFreesItself) {
    auto* store = New<TMemTableDataVz>(nullptr);
    store->DataStruct()->BuildDataFieldForDef("Id", ftInteger, 0, 0);
    std::vector<std::string> asked;
    // Makes a receiver that writes down its name and, if told to, frees itself inside its own
    // handler. r and Who are captured by value because the handlers run long after this call has
    // returned.
    auto listen = [&](const std::string& Who, bool Frees) {
        auto* r = New<TRecordsListNotificatorVz>(nullptr);
        r->OnFetchRecords = [&asked, r, Who, Frees](int Count) {
            asked.push_back(Who);
            // The handler is a member of r and may go with it, so no capture may be read after
            // this point. Count is a parameter and can still be returned.
            if (Frees) r->Free();
            return Count;
        };
        r->OnApplyUpdates = [&asked, r, Who, Frees](TMemTableDataVz*) {
            asked.push_back(Who);
            if (Frees) r->Free();
        };
        r->SetDataObject(store);
        return r;
    };
    listen("frees", true);
    TRecordsListNotificatorVz* b = listen("b", false);
    // Each receiver answers with the count it is given, so 3 + 3 = 6: the answer of the one that
    // freed itself is still added.
    EXPECT_EQ(store->FetchRecords(3), 6);
    EXPECT_EQ(asked, (std::vector<std::string>{"frees", "b"}));
    // The first such receiver is gone since the fetch. This one joins behind b and before c, which
    // puts the freeing in the middle of the round.
    listen("frees", true);
    TRecordsListNotificatorVz* c = listen("c", false);
    asked.clear();
    store->NotifyApplyUpdates(store);
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "frees", "c"}));
    b->Free();
    c->Free();
    store->Free();
}

// A receiver freed by its own handler as it hears that it is let go (its store freed, or it is
// pointed elsewhere) ends there: the store goes on freeing and the other store is not joined.
TEST(MemStoreReceivers, AReceiverFreedAsItIsLetGoEndsThere) {
    for (const bool storeFreed : {true, false}) {
        SCOPED_TRACE(storeFreed ? "store freed" : "pointed elsewhere");
        auto* store = New<TMemTableDataVz>(nullptr);
        auto* other = New<TMemTableDataVz>(nullptr);
        auto* r = New<TRecordsListNotificatorVz>(nullptr);
        auto* stays = New<TRecordsListNotificatorVz>(nullptr);
        bool armed = false;
        r->OnDataEvent = [&armed, r](TMemoryRecordVz*, int, TRecordsListNotification a) {
            // Attaching a receiver sends the same event, so the handler is armed only after that.
            // The exchange disarms it before Free, so r is freed once at most.
            if (a == rlnListChangingVz && std::exchange(armed, false)) r->Free();
        };
        // Answers 1 whatever the count, so the sum of 0 asked of the other store below proves that
        // r did not join it.
        r->OnFetchRecords = [](int) { return 1; };
        r->SetDataObject(store);
        stays->SetDataObject(store);
        armed = true;
        if (storeFreed) {
            store->Free();
            EXPECT_EQ(stays->DataObject(), nullptr);
        } else {
            // r ends within this call and must not be used afterwards; the receiver beside it
            // stays with the first store.
            r->SetDataObject(other);
            EXPECT_EQ(other->FetchRecords(1), 0);  // no receiver joined it
            EXPECT_EQ(stays->DataObject(), store);
            store->Free();
        }
        stays->Free();
        other->Free();
    }
}

TEST(MemStoreReceivers, NumberComputeNotifyAndLetGo) {
    auto* store = New<TMemTableDataVz>(nullptr);
    TMTDataStructVz* s = store->DataStruct();
    s->BuildDataFieldForDef("Id", ftAutoInc, 0, 0);
    s->BuildDataFieldForDef("No", ftInteger, 0, 0)->SetAutoIncrement(true);
    s->BuildDataFieldForDef("Name", ftString, 0, 20);
    s->BuildDataFieldForDef("Calc", ftInteger, 0, 0)->SetCalculated(true);
    TRecordsListVz* l = store->RecordsList();
    // Values has an element for each of the 4 fields, but only that of the calculated field is
    // taken over: a record numbered -1 gets -10 in Calc, and its Name stays what the test wrote.
    store->SetOnFieldCalculation([&](TMemoryRecordVz* Rec, std::vector<Variant>& Values) {
        EXPECT_EQ(Values.size(), 4u);
        Values[2] = Variant(u"ignored"_S);
        Values[3] = Variant(Rec->Value(0).AsInteger() * 10);
    });

    std::vector<std::string> heard;
    auto listen = [&](const char* Who) {
        auto* r = New<TRecordsListNotificatorVz>(nullptr);
        r->OnDataEvent = [&heard, Who](TMemoryRecordVz* Rec, int, TRecordsListNotification A) {
            std::string e = std::string(Who) + ":" + std::to_string(static_cast<int>(A));
            // Only the added event carries the calculated value, read at the moment of hearing.
            // That shows the record was already computed when the receivers were told.
            if (Rec && A == rlnRecAddedVz) e += "=" + VarToStr(Rec->Value(3)).toStdString();
            heard.push_back(e);
        };
        // The two receivers answer differently, so the sum of 5 + 1 further down shows that each
        // one's own answer was counted.
        r->OnFetchRecords = [Who](int Count) { return Who[0] == 'a' ? Count : 1; };
        return r;
    };
    TRecordsListNotificatorVz* a = listen("a");
    TRecordsListNotificatorVz* b = listen("b");
    a->SetDataObject(store);
    // A receiver that joins a store is told that its list is changing and has changed, although no
    // record has moved.
    EXPECT_EQ(heard, (std::vector<std::string>{"a:" + std::to_string(rlnListChangingVz), "a:" + std::to_string(rlnListChangedVz)}));
    a->SetDataObject(store);  // the same store again: nothing
    EXPECT_EQ(heard.size(), 2u);
    b->SetDataObject(store);
    heard.clear();

    auto add = [&](const String& Name) {
        TMemoryRecordVz* r = l->NewRecord();
        r->SetDataValue(2, dvvValueVz, Name);
        l->AddRecord(r);
        return r;
    };
    TMemoryRecordVz* r1 = add(u"x"_S);
    TMemoryRecordVz* r2 = add(u"y"_S);
    // Both numbered fields share one number per record: -1, then -2.
    EXPECT_EQ(r1->Value(0), Variant(-1));
    EXPECT_EQ(r1->Value(1), Variant(-1));
    EXPECT_EQ(r2->Value(0), Variant(-2));
    EXPECT_EQ(r2->Value(1), Variant(-2));
    EXPECT_EQ(r1->Value(2), Variant(u"x"_S));
    const std::string added = std::to_string(rlnRecAddedVz);
    // The receivers hear of the adding too; only the added events are kept. They must come record
    // by record and, for each record, in the order of attaching.
    std::vector<std::string> addedEvents;
    for (const std::string& e : heard)
        if (e.find(":" + added + "=") != std::string::npos) addedEvents.push_back(e);
    EXPECT_EQ(addedEvents, (std::vector<std::string>{"a:" + added + "=-10", "b:" + added + "=-10",
                                                     "a:" + added + "=-20", "b:" + added + "=-20"}));
    // A handler swapped in recomputes every record; an element left empty is Null.
    store->SetOnFieldCalculation([](TMemoryRecordVz*, std::vector<Variant>&) {});
    EXPECT_TRUE(VarIsNull(r1->Value(3)));
    EXPECT_TRUE(VarIsNull(r2->Value(3)));
    // A handler that shortens the array leaves the rest Null rather than reading past it.
    store->SetOnFieldCalculation([](TMemoryRecordVz*, std::vector<Variant>& Values) { Values.clear(); });
    EXPECT_TRUE(VarIsNull(r1->Value(3)));

    EXPECT_EQ(store->FetchRecords(5), 5 + 1);
    // Freeing the store lets the receivers go but does not free them: their DataObject turns to
    // nullptr and the test still has to end both.
    store->Free();
    EXPECT_EQ(a->DataObject(), nullptr);
    EXPECT_EQ(b->DataObject(), nullptr);
    a->Free();
    b->Free();
}

// A store with no numbered field does not use up numbers.
TEST(MemStoreReceivers, ARecordWithoutANumberedFieldTakesNone) {
    auto store = NewOwned<TMemTableDataVz>(nullptr);
    store->DataStruct()->BuildDataFieldForDef("Name", ftString, 0, 20);
    store->RecordsList()->AddRecord(store->RecordsList()->NewRecord());
    EXPECT_EQ(store->AutoIncrement()->CurValue(), -1);
    store->AutoIncrement()->SetInitValue(1);  // untouched: the next number follows
    EXPECT_EQ(store->AutoIncrement()->CurValue(), 1);
    // Promote hands out the current number and steps down by one: 1 is given and 0 is next, the
    // same direction as -1, -2 above.
    EXPECT_EQ(store->AutoIncrement()->Promote(), 1);
    EXPECT_EQ(store->AutoIncrement()->CurValue(), 0);
}

// A store of a subclass keeps a record list of its own class, under the usual name.
class TTaggedListVz : public TRecordsListVz {
    SDELKA_CLASS(TTaggedListVz, TRecordsListVz)
protected:
    explicit TTaggedListVz(TComponent* AOwner) : TRecordsListVz(AOwner) {}
    ~TTaggedListVz() override = default;
};

class TTaggedStoreVz : public TMemTableDataVz {
    SDELKA_CLASS(TTaggedStoreVz, TMemTableDataVz)
protected:
    explicit TTaggedStoreVz(TComponent* AOwner) : TMemTableDataVz(AOwner) {}
    ~TTaggedStoreVz() override = default;

public:
    // The list gets this store as its owner, which a record list demands. A virtual call from the
    // base constructor would not reach this override, so the list has to be made after
    // construction.
    TOwned<TRecordsListVz> CreateRecordsList() override { return TOwned<TRecordsListVz>(NewOwned<TTaggedListVz>(this)); }
};

TEST(MemStoreReceivers, AStoreSubclassMakesItsOwnRecordList) {
    auto store = NewOwned<TTaggedStoreVz>(nullptr);
    EXPECT_TRUE(store->RecordsList()->InheritsFrom(TTaggedListVz::StaticClass()));
    EXPECT_EQ(store->RecordsList()->Name(), u"RecordsList"_S);
    EXPECT_EQ(store->RecordsList()->MemTableData(), store.get());
}

}  // namespace
