// Field conversions and texts, parameters and the ":name" scan.
#include "platform/db/db.h"
#include "platform/testing/memdata.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using sdelka::test::S;

// Fixture with an in-memory data set that has one field per tested type, each named by one letter.
// SetUp leaves it on an appended, unposted record, so the tests assign to the fields directly and
// read the result back from that same record.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are global and ConversionsAsATable changes the thousand separator and a
        // month name, so a fresh copy here keeps one test's changes out of the next. The expected
        // texts depend on it: decimal comma, dates as 05.03.2024.
        FormatSettings = TFormatSettings();
        ds = New<TTestTableDataSet>(nullptr);
        ds->FieldDefs()->Add(QStringLiteral("I"), ftInteger);
        // The size of 5 is what cuts "abcdefgh" to "abcde" in the conversion table.
        ds->FieldDefs()->Add(QStringLiteral("S"), ftString, 5);
        ds->FieldDefs()->Add(QStringLiteral("F"), ftFloat);
        ds->FieldDefs()->Add(QStringLiteral("C"), ftBCD);
        ds->FieldDefs()->Add(QStringLiteral("D"), ftDateTime);
        ds->FieldDefs()->Add(QStringLiteral("B"), ftBoolean);
        ds->FieldDefs()->Add(QStringLiteral("W"), ftSmallint);
        ds->FieldDefs()->Add(QStringLiteral("M"), ftMemo);
        ds->CreateDataSet();
        ds->Append();
    }
    void TearDown() override {
        // The appended record is still open at this point and is dropped before the data set goes.
        ds->Cancel();
        ds->Free();
    }
    // The field belongs to the data set, so the pointer must not be used after TearDown frees ds.
    TField* F(const char* n) { return ds->FieldByName(QString::fromLatin1(n)); }
    TTestTableDataSet* ds = nullptr;
};

// Runs f and returns the message of the exception it threw, so that a test can compare the exact
// wording. When nothing is thrown, the text "no error" makes the comparison fail readably.
// Exceptions of types not derived from Exception pass through to the test framework.
std::string Error(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return S(e.Message());
    }
    return "no error";
}

TEST_F(FieldTest, DefaultFieldClassesFollowTheTypes) {
    EXPECT_TRUE(F("I")->Is<TIntegerField>());
    EXPECT_TRUE(F("W")->Is<TSmallintField>() && F("W")->Is<TIntegerField>());
    EXPECT_TRUE(F("C")->Is<TBCDField>());
    EXPECT_TRUE(F("D")->Is<TDateTimeField>());
    EXPECT_TRUE(F("M")->Is<TMemoField>() && F("M")->IsBlob());
    EXPECT_EQ(F("S")->Size(), 5);
    // FieldNo counts from 1 and Index from 0, so the third definition, F, has 3 and 2.
    EXPECT_EQ(F("F")->FieldNo(), 3);
    EXPECT_EQ(F("F")->Index(), 2);
    EXPECT_EQ(F("I")->Alignment(), taRightJustify);
    EXPECT_EQ(FieldTypeVarMap(ftBCD), varCurrency);
    EXPECT_EQ(S(FieldTypeName(ftWideMemo)), "WideMemo");
}

// Rows run in order on the same record, each overwriting its field. AsString must ignore the
// display format while DisplayText applies it: "12,3456" in C stays whole as a string and shows as
// "12,35" with "0.00".
TEST_F(FieldTest, ConversionsAsATable) {
    struct Case { const char* field; Variant in; const char* asString; const char* display; const char* fmt; };
    const Case cases[] = {
        {"I", Variant(42), "42", "42", ""},
        {"I", Variant(u" 17"), "17", "17", ""},
        {"I", Variant(1234567), "1234567", "1 234 567", "#,##0"},
        {"I", Variant(2.5), "2", "2", ""},  // floats round to even
        {"F", Variant(1.25), "1,25", "1,25", ""},
        {"F", Variant(u"3,5"), "3,5", "3,50", "0.00"},
        {"F", Variant(1234.5), "1234,5", "1 234,50", "#,##0.00"},
        {"C", Variant(u"12,3456"), "12,3456", "12,35", "0.00"},
        {"S", Variant(u"abcdefgh"), "abcde", "abcde", ""},  // cut to Size
        {"B", Variant(true), "True", "True", ""},
        {"B", Variant(u"false"), "False", "False", ""},
        {"D", VarFromDateTime(EncodeDate(2024, 3, 5)), "05.03.2024", "05.03.2024", ""},
        {"D", VarFromDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), "05.03.2024 14:07:09", "5 March", "d mmmm"},
        {"D", Variant(u"06.03.2024 10:00"), "06.03.2024 10:00:00", "06.03.2024 10:00:00", ""},
        {"M", Variant(u"длинный текст"), "длинный текст", "(MEMO)", ""},
    };
    // A plain space lets the expected "1 234 567" be written with an ordinary blank. The month
    // array starts at 0, so index 2 is March, which the "d mmmm" row prints.
    FormatSettings.ThousandSeparator = QLatin1Char(' ');
    FormatSettings.LongMonthNames[2] = QStringLiteral("March");
    for (const Case& c : cases) {
        TField* f = F(c.field);
        // The format is set even when the row's is empty, to clear what an earlier row left on the
        // field. Without that, the last date row would show "6 March" from the "d mmmm" before it
        // instead of the full date and time.
        if (auto* n = dynamic_cast<TNumericField*>(f)) n->SetDisplayFormat(QString::fromLatin1(c.fmt));
        if (auto* d = dynamic_cast<TDateTimeField*>(f)) d->SetDisplayFormat(QString::fromLatin1(c.fmt));
        f->SetAsVariant(c.in);
        EXPECT_EQ(S(f->AsString()), c.asString) << c.field << " " << S(VarToStr(c.in));
        EXPECT_EQ(S(f->DisplayText()), c.display) << c.field << " " << S(VarToStr(c.in));
    }
    F("I")->SetAsString(QStringLiteral("12"));
    EXPECT_EQ(F("I")->AsInteger(), 12);
    EXPECT_DOUBLE_EQ(F("I")->AsFloat(), 12);
    EXPECT_EQ(F("I")->AsVariant().VType(), varInteger);
    // Currency keeps four decimals as an integer scaled by 10000: 1.23456 rounds to 1.2346, which
    // is raw 12346.
    F("C")->SetAsFloat(1.23456);
    EXPECT_EQ(F("C")->AsCurrency(), Currency::FromRaw(12346));
    EXPECT_EQ(F("C")->AsVariant().VType(), varCurrency);
    F("D")->SetAsDateTime(EncodeDate(2020, 2, 29));
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2020, 2, 29));
    EXPECT_EQ(F("D")->AsVariant().VType(), varDate);
}

// A field gets a value first, so that Clear has something to remove. A null field then reads as a
// null variant and an empty string, and as 0 or False through the typed getters, without an
// exception.
TEST_F(FieldTest, NullHandling) {
    for (const char* n : {"I", "S", "F", "C", "D", "B", "M"}) {
        TField* f = F(n);
        f->SetAsString(QStringLiteral("1"));
        f->Clear();
        EXPECT_TRUE(f->IsNull()) << n;
        EXPECT_TRUE(VarIsNull(f->AsVariant())) << n;
        EXPECT_EQ(S(f->AsString()), "") << n;
    }
    EXPECT_EQ(F("I")->AsInteger(), 0);
    EXPECT_EQ(F("F")->AsFloat(), 0);
    EXPECT_FALSE(F("B")->AsBoolean());
    F("I")->SetAsInteger(5);
    F("I")->SetAsString(QStringLiteral(""));  // empty text clears a number
    EXPECT_TRUE(F("I")->IsNull());
    // An unassigned variant counts as null on assignment; it is not a conversion error.
    F("I")->SetAsVariant(Unassigned());
    EXPECT_TRUE(F("I")->IsNull());
}

TEST_F(FieldTest, ConversionErrors) {
    // Conversion errors name the field by its display name.
    EXPECT_EQ(Error([&] { F("I")->SetAsString(QStringLiteral("abc")); }), "'abc' is not a valid integer value for field 'I'");
    EXPECT_EQ(Error([&] { F("F")->SetAsString(QStringLiteral("1.2.3")); }),
              "'1.2.3' is not a valid floating point value for field 'F'");
    EXPECT_EQ(Error([&] { F("C")->SetAsString(QStringLiteral("x")); }), "'x' is not a valid floating point value for field 'C'");
    // The date message carries no field name, unlike the integer, float and boolean messages
    // around it.
    EXPECT_EQ(Error([&] { F("D")->SetAsString(QStringLiteral("32.13.2024")); }), "'32.13.2024' is not a valid date and time");
    EXPECT_EQ(Error([&] { F("B")->SetAsString(QStringLiteral("maybe")); }), "'maybe' is not a valid boolean value for field 'B'");
    F("I")->SetDisplayLabel(u"Табельный номер"_S);
    EXPECT_EQ(Error([&] { F("I")->SetAsVariant(Variant(u"12а"_S)); }),
              "'12а' is not a valid integer value for field 'Табельный номер'");
    // 40000 is a valid integer but exceeds the 16-bit range, so the refusal comes from the range
    // check and its message gives the limits.
    EXPECT_EQ(Error([&] { F("W")->SetAsInteger(40000); }),
              "40000 is not a valid value for field 'W'. The allowed range is -32768 to 32767");
    // B is null here, as "maybe" was refused, so this error comes from the field's type and not
    // from its content.
    EXPECT_EQ(Error([&] { F("B")->AsDateTime(); }), "Cannot access field 'B' as type DateTime");
    // A string field accepts the text as it is; the conversion, and with it the error, comes when
    // the value is read as an integer.
    F("S")->SetAsString(QStringLiteral("1q"));
    EXPECT_EQ(Error([&] { F("S")->AsInteger(); }), "'1q' is not a valid integer value for field 'S'");
    // The field keeps its previous value after a refused conversion.
    F("I")->SetAsInteger(3);
    EXPECT_ANY_THROW(F("I")->SetAsString(QStringLiteral("q")));
    EXPECT_EQ(F("I")->AsInteger(), 3);
}

TEST(FieldMemoText, PlaceholdersNameTheTypeInCapitalsWhenThereIsText) {
    auto ds = NewOwned<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(u"M"_S, ftMemo);
    ds->FieldDefs()->Add(u"W"_S, ftWideMemo);
    ds->FieldDefs()->Add(u"B"_S, ftBlob);
    ds->CreateDataSet();
    ds->Append();
    // Null and the empty string both count as no text and give the mixed-case "(Memo)". One
    // character or one byte is enough for capitals, as the single 0x01 in B shows.
    struct Case { const char* field; Variant value; const char* text; };
    const Case cases[] = {
        {"M", Null(), "(Memo)"},          {"M", Variant(u""_S), "(Memo)"},     {"M", Variant(u"текст"_S), "(MEMO)"},
        {"W", Null(), "(WideMemo)"},      {"W", Variant(u"текст"_S), "(WIDEMEMO)"},
        {"B", Null(), "(Blob)"},          {"B", VarByteArrayOf(QByteArray("\x01", 1)), "(BLOB)"},
    };
    for (const Case& c : cases) {
        TField* f = ds->FieldByName(QString::fromLatin1(c.field));
        f->SetAsVariant(c.value);
        EXPECT_EQ(S(f->DisplayText()), c.text) << c.field << " " << S(VarToStr(c.value));
    }
    ds->Cancel();
}

TEST_F(FieldTest, TextEventsValidationAndBlobStreams) {
    TField* s = F("S");
    // The handler serves both readers: Display is true for DisplayText and false for Text.
    // AsString does not go through it, so calling AsString inside does not recurse.
    s->OnGetText = [](TField* Sender, String& Text, bool Display) {
        Text = (Display ? QStringLiteral("<") : QStringLiteral("[")) + Sender->AsString();
    };
    // SetText goes through this handler while SetAsString writes the value directly, which is why
    // the handler can call it without calling itself. "ab" therefore arrives in the field as "AB".
    s->OnSetText = [](TField* Sender, const String& Text) { Sender->SetAsString(Text.toUpper()); };
    s->SetText(QStringLiteral("ab"));
    EXPECT_EQ(S(s->AsString()), "AB");
    EXPECT_EQ(S(s->DisplayText()), "<AB");
    EXPECT_EQ(S(s->Text()), "[AB");

    // OnValidate sees the new value and can refuse it.
    String seen;
    // While the handler runs, the field already reads as the new value. An exception from it
    // reaches the caller and the old value returns: after the refused -1 the field still holds 8.
    F("I")->OnValidate = [&](TField* Sender) {
        seen = Sender->AsString();
        if (Sender->AsInteger() < 0) throw EDatabaseError(QStringLiteral("negative"));
    };
    F("I")->SetAsInteger(8);
    EXPECT_EQ(S(seen), "8");
    EXPECT_THROW(F("I")->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(F("I")->AsInteger(), 8);

    TStream* w = ds->CreateBlobStream(F("M"), bmWrite);
    QByteArray text = QStringLiteral("строка").toUtf8();
    w->WriteBuffer(text.constData(), static_cast<Integer>(text.size()));
    // The stream hands its bytes to the field when it is freed, so this must come before the field
    // is read.
    w->Free();
    EXPECT_EQ(S(F("M")->AsString()), "строка");
    TStream* r = ds->CreateBlobStream(F("M"), bmRead);
    // The size counts bytes, not characters: the six Cyrillic letters take 12 in UTF-8.
    EXPECT_EQ(r->Size(), text.size());
    r->Free();
    EXPECT_THROW(ds->CreateBlobStream(F("I"), bmRead), EDatabaseError);
}

// A validation handler that frees the data set (the field with it) ends the write as Abort does:
// nothing is written into the freed field or data set.
TEST(FieldValidation, AHandlerThatFreesTheDataSetEndsTheWrite) {
    // Held by a raw pointer because the handler frees it; an owning pointer would free it a second
    // time at the end of the test.
    TTestTableDataSet* ds = New<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(QStringLiteral("I"), ftInteger);
    ds->CreateDataSet();
    ds->Append();
    bool freed = false;
    ds->FieldByName(QStringLiteral("I"))->OnValidate = [&](TField*) {
        // Set before Free, because the field that stores this handler is destroyed with the data
        // set. The flag itself lives in the test and outlasts both.
        freed = true;
        ds->Free();
    };
    // The write must end with EAbort instead of returning normally. From here on ds points to
    // freed memory and is not touched again.
    EXPECT_THROW(ds->FieldByName(QStringLiteral("I"))->SetAsInteger(5), EAbort);
    EXPECT_TRUE(freed);
}

// A write stream's bytes belong to the edit it was opened in. Freed after that edit ended, with
// another edit open by then, it writes into no record and says so; freed within its edit it
// writes, whatever else the data set heard meanwhile.
TEST(BlobStreamEdit, WritesIntoTheEditItWasOpenedInOnly) {
    // One scenario: open starts an edit and creates the stream, the test writes bytes into it,
    // between changes the data set's state, and then the stream is freed. The outcome depends on
    // whether the edit it was opened in is still the current one.
    struct Case {
        const char* name;
        std::function<void(TDataSet*)> open;     // puts the data set in edit and opens the stream
        std::function<void(TDataSet*)> between;  // runs before the stream is freed
        bool written;                            // the bytes reach the record open at the start
    };
    // Static, so that the lambdas in the table and the new-record handler can set it without a
    // capture. The test resets it for each case and frees the stream itself.
    static TStream* stream;
    auto openOnFirst = [](TDataSet* d) {
        d->First();
        d->Edit();
        stream = d->CreateBlobStream(d->FieldByName(QStringLiteral("M")), bmWrite);
    };
    const Case cases[] = {
        {"posted, the next record in edit", openOnFirst,
         [](TDataSet* d) {
             // Post ends the edit while the bytes are still in the stream, so the first record
             // keeps "one". The edit opened on the second record must not receive them.
             d->Post();
             d->Next();
             d->Edit();
         },
         false},
        {"cancelled, the same record in edit again", openOnFirst,
         [](TDataSet* d) {
             // The same record is being edited again, but in a new edit. Being on the right record
             // is not enough for the stream to write.
             d->Cancel();
             d->Edit();
         },
         false},
        {"posted, a record appended", openOnFirst,
         [](TDataSet* d) {
             d->Post();
             d->Append();
         },
         false},
        {"controls disabled and enabled within the edit",
         [&](TDataSet* d) {
             // Controls are disabled before the edit starts and enabled while the stream is still
             // open. The notices that brings must not be taken for the end of the edit.
             d->DisableControls();
             openOnFirst(d);
         },
         [](TDataSet* d) { d->EnableControls(); }, true},
        {"edit asked again", openOnFirst, [](TDataSet* d) { d->Edit(); }, true},
        {"opened by the new record's handler",
         [](TDataSet* d) {
             // The stream is opened while Insert is still setting up the new record, yet it must
             // count as part of that insert. The handler is cleared afterwards so that it serves
             // this one insert.
             d->OnNewRecord = [](TDataSet* n) {
                 n->FieldByName(QStringLiteral("I"))->SetAsInteger(1);
                 stream = n->CreateBlobStream(n->FieldByName(QStringLiteral("M")), bmWrite);
             };
             d->Last();
             d->Insert();
             d->OnNewRecord = {};
         },
         [](TDataSet*) {}, true},
    };
    static int reported;
    auto* const oldHook = ApplicationHandleException;
    // A failed write on Free is passed to this global hook and not thrown to the caller, so the
    // test counts the calls. The counter is static because the lambda captures nothing; the old
    // hook is put back after the loop.
    ApplicationHandleException = [](TObject*) { ++reported; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOwned<TTestTableDataSet> d = NewOwned<TTestTableDataSet>(nullptr);
        d->FieldDefs()->Add(QStringLiteral("I"), ftInteger);
        d->FieldDefs()->Add(QStringLiteral("M"), ftMemo);
        d->CreateDataSet();
        d->AppendRecord({Variant(1), Variant(QStringLiteral("one"))});
        d->AppendRecord({Variant(2), Variant(QStringLiteral("two"))});
        reported = 0;
        stream = nullptr;
        c.open(d.get());
        ASSERT_NE(stream, nullptr);
        const QByteArray text = QStringLiteral("наряд").toUtf8();
        stream->WriteBuffer(text.constData(), static_cast<Integer>(text.size()));
        c.between(d.get());
        stream->Free();
        // Posting whatever edit is open now makes a misdirected write visible: bytes that had
        // landed in the wrong edit would be saved and turn up in the scan below.
        if (d->State() == dsEdit || d->State() == dsInsert) d->Post();
        std::vector<std::string> memos;
        for (d->First(); !d->Eof(); d->Next()) memos.push_back(S(d->FieldByName(QStringLiteral("M"))->AsString()));
        if (c.written) {
            EXPECT_EQ(reported, 0);
            EXPECT_NE(std::find(memos.begin(), memos.end(), "наряд"), memos.end());
        } else {
            EXPECT_EQ(reported, 1) << "the lost write is reported";
            EXPECT_EQ(std::find(memos.begin(), memos.end(), "наряд"), memos.end());
            // The two original records come first in every lost-write case, even where a third was
            // appended, so their memos can be checked by position.
            EXPECT_EQ(memos[0], "one");
            EXPECT_EQ(memos[1], "two");
        }
    }
    ApplicationHandleException = oldHook;
}

// ParseSQL returns the statement with ? in place of each parameter. Names inside quotes, both
// comment styles and the "::" cast are left alone.
TEST(ParamsTest, ParseSQLSkipsQuotesAndCasts) {
    TParams* p = New<TParams>(nullptr);
    std::vector<String> names;
    String sql = p->ParseSQL(
        QStringLiteral("select ':no', \"col:x\" from t where a = :A and b::date = :b -- :c\n and d = :a or e = :\"my name\" /* :z */"),
        true, &names);
    EXPECT_EQ(S(sql), "select ':no', \"col:x\" from t where a = ? and b::date = ? -- :c\n and d = ? or e = ? /* :z */");
    // The list has an entry per marker, in order of appearance: A, b, a and "my name", the last
    // without its quotes. The collection merges A and a, hence 4 names but 3 parameters.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(S(names[3]), "my name");
    EXPECT_EQ(p->Count(), 3);  // A and a are one parameter
    // Assigning a value to a parameter parsed from the text, which had no declared type, also
    // gives it a type and marks it as bound.
    p->ParamByName(QStringLiteral("a"))->SetValue(5);
    EXPECT_EQ(p->ParamByName(QStringLiteral("A"))->DataType(), ftInteger);
    EXPECT_TRUE(p->ParamByName(QStringLiteral("A"))->Bound());
    EXPECT_THROW(p->ParamByName(QStringLiteral("zz")), EDatabaseError);
    TParams* q = New<TParams>(nullptr);
    q->CreateParam(ftInteger, QStringLiteral("A"), ptInput);
    q->CreateParam(ftString, QStringLiteral("other"), ptInput);
    // Values are matched by name. "other" has no counterpart in p and stays null, and p's extra
    // parameters are not needed in q.
    q->AssignValues(p);
    EXPECT_EQ(q->ParamByName(QStringLiteral("A"))->AsInteger(), 5);
    EXPECT_TRUE(q->ParamByName(QStringLiteral("other"))->IsNull());
    p->ParamByName(QStringLiteral("b"))->SetAsDate(EncodeDate(2024, 1, 2));
    EXPECT_EQ(p->ParamByName(QStringLiteral("b"))->DataType(), ftDate);
    q->Free();
    p->Free();
}

TEST(ParamsTest, IsEqualAnswersNotEqualForValuesThatCannotBeCompared) {
    TParams* p = New<TParams>(nullptr);
    TParams* q = New<TParams>(nullptr);
    p->CreateParam(ftInteger, QStringLiteral("A"), ptInput)->SetValue(Variant(u"abc"));
    q->CreateParam(ftInteger, QStringLiteral("A"), ptInput)->SetValue(5);
    // The types must match first; otherwise IsEqual could answer false because of the type and the
    // comparison of values would go untested.
    ASSERT_EQ(p->ParamByName(QStringLiteral("A"))->DataType(), q->ParamByName(QStringLiteral("A"))->DataType());
    // "abc" cannot be turned into a number to compare with 5. IsEqual must answer false for that,
    // in either direction, and not let a conversion error out.
    EXPECT_FALSE(p->IsEqual(q));
    EXPECT_FALSE(q->IsEqual(p));
    q->ParamByName(QStringLiteral("A"))->SetValue(Variant(u"abc"));
    EXPECT_TRUE(p->IsEqual(q));
    q->Free();
    p->Free();
}

}  // namespace

namespace {

// Names are found ignoring case (Cyrillic too), the first of the list first, and through every
// change of the list and of a name: renames, moves, removals.
TEST(FieldNames, FoundIgnoringCaseThroughRenamesMovesAndRemovals) {
    auto* ds = New<TTestTableDataSet>(nullptr);
    ds->FieldDefs()->Add(u"Id"_S, ftInteger);
    ds->FieldDefs()->Add(u"Фамилия"_S, ftString, 20);
    ds->FieldDefs()->Add(u"Qty"_S, ftInteger);
    ds->CreateDataSet();
    TFields* fields = ds->Fields();
    // Pointers are kept so that the lookups below are checked by identity, whatever the fields'
    // later names and positions.
    TField* id = fields->Fields(0);
    TField* name = fields->Fields(1);
    TField* qty = fields->Fields(2);
    EXPECT_EQ(ds->FindField(u"ID"_S), id);
    EXPECT_EQ(ds->FindField(u"фамилия"_S), name);
    EXPECT_EQ(ds->FindField(u"ФАМИЛИЯ"_S), name);
    EXPECT_EQ(ds->FindField(u"qTY"_S), qty);
    // A lookup needs the whole name: the beginning of "Qty" finds nothing, and neither does an
    // empty name. FindField answers both with null and no exception.
    EXPECT_EQ(ds->FindField(u"Qt"_S), nullptr);
    EXPECT_EQ(ds->FindField(String()), nullptr);

    // After a rename the old name must stop working at once and the new one be found in any case.
    qty->SetFieldName(u"Количество"_S);
    EXPECT_EQ(ds->FindField(u"Qty"_S), nullptr);
    EXPECT_EQ(ds->FindField(u"КОЛИЧЕСТВО"_S), qty);
    // The duplicate check ignores case as well. The refused rename leaves the field under its old
    // name, which the lookup after Remove confirms.
    EXPECT_EQ(Error([&] { name->SetFieldName(u"количество"_S); }), "Duplicate field name 'количество'");

    // The move shifts id and name one place down, so a lookup relying on remembered positions
    // would return the wrong field.
    qty->SetIndex(0);
    EXPECT_EQ(fields->Fields(0), qty);
    EXPECT_EQ(ds->FindField(u"id"_S), id);
    EXPECT_EQ(ds->FindField(u"количество"_S), qty);

    // Remove takes the field out of the list without destroying it, so the same pointer can be
    // added back and found again.
    fields->Remove(id);
    EXPECT_EQ(ds->FindField(u"Id"_S), nullptr);
    EXPECT_EQ(ds->FindField(u"Фамилия"_S), name);
    fields->Add(id);
    EXPECT_EQ(ds->FindField(u"iD"_S), id);
    ds->Free();
}

// The header the framework wrote before a graphic field's bitmap: count 1, type 0x0100, then the
// size of what follows; anything else is the picture's own first bytes.
TEST(GraphicHeader, IsTakenOnlyWithItsTypeAndASizeThatFits) {
    // The picture is 6 bytes long, the number a fitting header must carry in its size part.
    const TBytes bmp = {'B', 'M', 1, 2, 3, 4};
    // Puts the given header bytes in front of the picture. Numbers are little-endian: 1, 0 is a
    // count of 1, 0x00, 0x01 is type 0x0100, and 6, 0, 0, 0 is a size of 6. A size of 7 asks for
    // one byte more than follows.
    auto with = [&](std::initializer_list<unsigned char> head) {
        TBytes b(head);
        b.insert(b.end(), bmp.begin(), bmp.end());
        return b;
    };
    struct Case {
        const char* what;
        TBytes bytes;
        bool header;
    } cases[] = {
        {"the framework's header", with({1, 0, 0x00, 0x01, 6, 0, 0, 0}), true},
        {"type 1", with({1, 0, 1, 0, 6, 0, 0, 0}), false},
        {"a count of 2", with({2, 0, 0x00, 0x01, 6, 0, 0, 0}), false},
        {"a size that does not fit", with({1, 0, 0x00, 0x01, 7, 0, 0, 0}), false},
        {"no header", bmp, false},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the 0 expected without a header shows that the function set it.
        // With a header it is the header's own length, 2 + 2 + 4 = 8 bytes, and not the picture's
        // size.
        int size = -1;
        EXPECT_EQ(HasGraphicHeader(c.bytes, size), c.header) << c.what;
        EXPECT_EQ(size, c.header ? 8 : 0) << c.what;
    }
}

}  // namespace
