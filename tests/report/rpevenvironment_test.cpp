// Named expressions: lookups, references between entries, self-reference, settable constants,
// preparation counting, the global environment and the "DATA" stream form.
#include "platform/testing/memdata.h"
#include "platform/gui/forms.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "report/rpevenvironment.h"
#include "rpev_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// A component with an environment as a published sub-object, as the report component has.
class TEnvHolder : public TComponent {
    SDELKA_CLASS(TEnvHolder, TComponent)
protected:
    // The environment is created with the holder and freed in its destructor, so Functions() is
    // valid for the holder's whole life and callers must not free what it returns.
    explicit TEnvHolder(TComponent* AOwner) : TComponent(AOwner), FFunctions(New<TRpEvEnvironment>()) {}
    ~TEnvHolder() override { FFunctions->Free(); }

public:
    TRpEvEnvironment* Functions() const { return FFunctions; }
    // Published through the getter alone: a read fills the environment the holder already has and
    // never replaces the pointer. The property name becomes the prefix of the nested ones, as in
    // "Functions.Strings".
    static void Published(TPublished<TEnvHolder>& P) { P.Object("Functions", &TEnvHolder::Functions); }

private:
    TRpEvEnvironment* FFunctions;
};

// A fresh, unprepared environment is made for each test. TearDown also runs after a failed ASSERT,
// so Env must not be freed in a test body.
class RpEvEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { Env = New<TRpEvEnvironment>(); }
    void TearDown() override { Env->Free(); }
    // Asks the environment by name directly, while E() compiles a whole expression that reaches
    // the entries through references. Both take Latin-1 text only, so Cyrillic expressions are
    // built with QStringLiteral in the tests.
    std::string ValueOf(const char* Name) {
        TRpEvResult r;
        Env->Value(QString::fromLatin1(Name), r);
        return Show(r);
    }
    std::string E(const char* Expr) { return Eval(QString::fromLatin1(Expr), nullptr, Env); }

    FormatSettingsGuard Guard;
    TRpEvEnvironment* Env = nullptr;
};

TEST_F(RpEvEnvironmentTest, NamesAreUpperCasedAndTheFirstExpressionStays) {
    Env->AddFunction(QStringLiteral("price"), QStringLiteral("2.5"));
    // Upper-casing makes this the same name as "price" above, so the call adds nothing: the count
    // stays 1 and the expression stays 2.5, not 99.
    Env->AddFunction(QStringLiteral("PRICE"), QStringLiteral("99"));
    ASSERT_EQ(Env->Count(), 1);
    EXPECT_EQ(Env->Strings(0), u"PRICE");
    EXPECT_EQ(Env->EmbeddedFunction(0)->Expression(), u"2.5");
    Env->Prepare();
    EXPECT_EQ(ValueOf("Price"), "D:2.5");
    EXPECT_EQ(ValueOf("nothing"), "E:");
    // For an unknown name Element() returns not null but an element that evaluates to the error,
    // quoting the name as it was asked for. The caller owns it and frees it. Value() above gives
    // an error without a message instead.
    TRpEvElement* e = Env->Element(QStringLiteral("Nothing"));
    TRpEvResult r;
    e->Value(nullptr, r);
    EXPECT_EQ(Show(r), "E:Unknown function : Nothing");
    e->Free();
    Env->Unprepare();
}

TEST_F(RpEvEnvironmentTest, EntriesReferToEachOtherAndACycleIsAnError) {
    // TOTAL comes before the entries it names, which works because expressions are compiled at
    // Prepare, when all entries are present. 2.5*4 gives 10 as a float, hence "D:10".
    Env->AddFunction(QStringLiteral("TOTAL"), QStringLiteral("PRICE*QTY"));
    Env->AddFunction(QStringLiteral("PRICE"), QStringLiteral("2.5"));
    Env->AddFunction(QStringLiteral("QTY"), QStringLiteral("4"));
    Env->AddFunction(QStringLiteral("A"), QStringLiteral("A+1"));
    // A refers to itself directly, B and C through each other: B needs C, which needs B again. The
    // cycle does not stop Prepare; it shows as an error value at evaluation, whichever entry is
    // asked first.
    Env->AddFunction(QStringLiteral("B"), QStringLiteral("C*2"));
    Env->AddFunction(QStringLiteral("C"), QStringLiteral("1+B"));
    Env->Prepare();
    EXPECT_EQ(ValueOf("TOTAL"), "D:10");
    EXPECT_EQ(E("total+qty"), "D:14");
    EXPECT_EQ(ValueOf("A"), "E:Recursive calls not allowed");
    EXPECT_EQ(ValueOf("B"), "E:Recursive calls not allowed");
    EXPECT_EQ(E("C"), "E:Recursive calls not allowed");
    // The guard is released after each evaluation.
    EXPECT_EQ(ValueOf("TOTAL"), "D:10");
    Env->Unprepare();
}

TEST_F(RpEvEnvironmentTest, SettableConstantsChangeWhatReferencesSee) {
    Env->AddFunction(QStringLiteral("PAGENUMBER"), QStringLiteral("0"));
    Env->AddFunction(QStringLiteral("REPORTTITLE"), QStringLiteral("''"));
    Env->AddFunction(QStringLiteral("SUMMED"), QStringLiteral("1+2"));
    EXPECT_EQ(Env->GetConstant(QStringLiteral("PAGENUMBER")), nullptr);  // not prepared
    TRpEvResult five;
    five.Kind = resInt;
    five.intResult = 5;
    Env->UpdateConstant(QStringLiteral("PAGENUMBER"), five);  // nothing to update

    Env->Prepare();
    TRpEvaluator* ev = New<TRpEvaluator>();
    ev->SetEnvironment(Env);
    // Compiled once here. Each AsString() below evaluates again, so a changed constant shows
    // without another Prepare.
    ev->Prepare(QStringLiteral("'Стр. '+STR(PageNumber)+' '+ReportTitle"));
    EXPECT_EQ(ev->AsString(), u"Стр. 0 ");

    TRpEvElement* page = Env->GetConstant(QStringLiteral("pagenumber"));
    TRpEvElement* title = Env->GetConstant(QStringLiteral("REPORTTITLE"));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(title, nullptr);
    TRpEvEnvironment::SetIntegerConstant(page, 5);
    // PAGENUMBER was compiled from the number 0, so a string is ignored and the 5 stays. Likewise
    // the integer 7 below does not replace the text in REPORTTITLE.
    TRpEvEnvironment::SetStringConstant(page, QStringLiteral("ignored"));
    TRpEvEnvironment::SetStringConstant(title, QStringLiteral("Табель"));
    TRpEvEnvironment::SetIntegerConstant(title, 7);
    EXPECT_EQ(ev->AsString(), u"Стр. 5 Табель");
    // A numeric constant may change its kind: the integer 5 becomes the float 1.5, then a boolean,
    // and UpdateConstant brings it back to an integer. STR writes the float with a decimal comma.
    TRpEvEnvironment::SetFloatConstant(page, 1.5);
    EXPECT_EQ(ev->AsString(), u"Стр. 1,5 Табель");
    TRpEvEnvironment::SetBooleanConstant(page, true);
    EXPECT_EQ(ev->AsString(), u"Стр. True Табель");
    Env->UpdateConstant(QStringLiteral("PAGENUMBER"), five);
    EXPECT_EQ(ev->AsString(), u"Стр. 5 Табель");

    // An entry that is no single literal has no settable constant.
    TRpEvElement* op = Env->GetConstant(QStringLiteral("SUMMED"));
    // The write has no effect on a computed entry: 1+2 still gives 3, not 100.
    TRpEvEnvironment::SetIntegerConstant(op, 100);
    EXPECT_EQ(ValueOf("SUMMED"), "I:3");
    EXPECT_EQ(Env->GetConstant(QStringLiteral("NOSUCH")), nullptr);
    // A null element is accepted, so the result of GetConstant can be passed on without a check.
    TRpEvEnvironment::SetIntegerConstant(nullptr, 1);

    ev->Free();
    Env->Unprepare();
    // After the last Unprepare the lookup gives null again, and page and title from above must no
    // longer be used.
    EXPECT_EQ(Env->GetConstant(QStringLiteral("PAGENUMBER")), nullptr);
}

TEST_F(RpEvEnvironmentTest, PreparationIsCountedAndNewEntriesJoinAPreparedEnvironment) {
    Env->AddFunction(QStringLiteral("X"), QStringLiteral("1"));
    Env->Prepare();
    // The count is now 2: the first Unprepare below leaves it at 1 and the entries usable, the
    // second brings it to 0.
    Env->Prepare();
    // Added while prepared, the entry can be evaluated at once: X+1 gives 2 with no further
    // Prepare.
    Env->AddFunction(QStringLiteral("Y"), QStringLiteral("X+1"));
    EXPECT_EQ(ValueOf("Y"), "I:2");
    Env->Unprepare();
    EXPECT_TRUE(Env->Prepared());
    EXPECT_EQ(ValueOf("Y"), "I:2");
    Env->Unprepare();
    EXPECT_FALSE(Env->Prepared());
    // The last Unprepare reaches the evaluators of the entries too, not just the environment's own
    // state.
    EXPECT_FALSE(Env->EmbeddedFunction(0)->Evaluator()->Prepared());
    try {
        ValueOf("X");
        ADD_FAILURE() << "an unprepared entry must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Evaluator not prepared");
    }
    Env->Unprepare();  // one too many: stays unprepared
    EXPECT_FALSE(Env->Prepared());
}

TEST_F(RpEvEnvironmentTest, DeleteAndClearFreeTheEntries) {
    Env->AddFunction(QStringLiteral("A"), QStringLiteral("1"));
    Env->AddFunction(QStringLiteral("B"), QStringLiteral("2"));
    Env->AddFunction(QStringLiteral("C"), QStringLiteral("3"));
    // Deletion ignores case, and an unknown name is passed over silently. C then moves from index
    // 2 to 1, so indexes must not be kept across a deletion.
    Env->DeleteFunction(QStringLiteral("b"));
    Env->DeleteFunction(QStringLiteral("nothing"));
    ASSERT_EQ(Env->Count(), 2);
    EXPECT_EQ(Env->Strings(1), u"C");
    Env->Clear();
    EXPECT_EQ(Env->Count(), 0);
}

// An expression compiled against entries may outlive them: the entry deleted, the entries
// replaced by a stream read, or the whole environment freed before the expression. Its reference
// then reads as an unknown name instead of the freed entry.
TEST_F(RpEvEnvironmentTest, AReferenceOutlivingItsEntryIsAnUnknownName) {
    // Evaluates without preparing again, so the expression keeps the reference it was compiled
    // with before the entry went away.
    auto Evaluate = [](TRpEvaluator* Ev) {
        TRpEvResult r;
        Ev->Value(r);
        return Show(r);
    };
    enum How { DeleteEntry, AssignOther, FreeEnvironment };
    for (How how : {DeleteEntry, AssignOther, FreeEnvironment}) {
        SCOPED_TRACE(int(how));
        TRpEvEnvironment* env = New<TRpEvEnvironment>();
        env->AddFunction(QStringLiteral("RATE"), QStringLiteral("3"));
        env->Prepare();
        TRpEvaluator* ev = New<TRpEvaluator>();
        ev->SetEnvironment(env);
        ev->Prepare(QStringLiteral("Rate*2"));
        EXPECT_EQ(Evaluate(ev), "I:6");
        TRpEvElement* constant = env->GetConstant(QStringLiteral("RATE"));
        EXPECT_NE(constant, nullptr);
        switch (how) {
            case DeleteEntry: env->DeleteFunction(QStringLiteral("rate")); break;
            case AssignOther: {
                TRpEvEnvironment* other = New<TRpEvEnvironment>();
                other->AddFunction(QStringLiteral("RATE"), QStringLiteral("5"));
                // The new entry has the same name, but the compiled reference does not move over
                // to it: the result is the unknown name, not 5*2 = 10.
                env->Assign(other);
                other->Free();
                break;
            }
            case FreeEnvironment:
                // Balances the Prepare above before the environment goes. The null set below keeps
                // the common clean-up from freeing it twice.
                env->Unprepare();
                env->Free();
                env = nullptr;
                break;
        }
        // The message has the entry's upper-case name, although the expression spelled it "Rate".
        EXPECT_EQ(Evaluate(ev), "E:Unknown function : RATE");
        ev->UnPrepare();
        ev->Free();
        if (env) {
            env->Unprepare();
            env->Free();
        }
    }
}

// A constant handed out by a prepared environment (a report's page number, held by its run)
// stays valid until the last Unprepare, also when its entry is deleted or the entries are cleared
// meanwhile (by an event of the report): writing it does nothing to the entries left.
TEST_F(RpEvEnvironmentTest, AConstantOutlivesItsDeletedEntryUntilTheLastUnprepare) {
    for (const bool ClearAll : {false, true}) {
        SCOPED_TRACE(ClearAll);
        Env->AddFunction(QStringLiteral("PAGENUMBER"), QStringLiteral("0"));
        Env->AddFunction(QStringLiteral("TITLE"), QStringLiteral("''"));
        Env->Prepare();
        TRpEvElement* Page = Env->GetConstant(QStringLiteral("PAGENUMBER"));
        TRpEvElement* Title = Env->GetConstant(QStringLiteral("TITLE"));
        ASSERT_TRUE(Page && Title);
        if (ClearAll)
            Env->Clear();
        else
            Env->DeleteFunction(QStringLiteral("pagenumber"));
        // In both rounds the entry behind Page is already gone, so this write relies on the
        // environment keeping the element alive. Title still belongs to a live entry in the
        // deletion round and takes "T"; after Clear it is detached as well.
        TRpEvEnvironment::SetIntegerConstant(Page, 2);
        TRpEvEnvironment::SetStringConstant(Title, QStringLiteral("T"));
        EXPECT_EQ(ValueOf("PAGENUMBER"), "E:");
        EXPECT_EQ(ValueOf("TITLE"), ClearAll ? "E:" : "S:T");
        Env->Unprepare();
        EXPECT_EQ(Env->GetConstant(QStringLiteral("TITLE")), nullptr);
        // Both rounds share Env. Without this the TITLE left by the first round would stay, since
        // adding an existing name keeps the old entry.
        Env->Clear();
    }
}

TEST_F(RpEvEnvironmentTest, AssignCopiesExpressionsWithoutSharingThem) {
    TRpEvEnvironment* other = New<TRpEvEnvironment>();
    other->AddFunction(QStringLiteral("A"), QStringLiteral("1"));
    other->AddFunction(QStringLiteral("B"), QStringLiteral("A+1"));
    Env->AddFunction(QStringLiteral("OLD"), QStringLiteral("0"));
    // Assign replaces the entries, so OLD is gone and the count is 2, not 3. B's reference to A is
    // resolved among the copies: 1+1 gives 2 after the source is freed.
    Env->Assign(other);
    other->Free();  // the copies are the environment's own
    ASSERT_EQ(Env->Count(), 2);
    Env->Prepare();
    EXPECT_EQ(ValueOf("B"), "I:2");
    Env->Unprepare();
}

TEST_F(RpEvEnvironmentTest, EntriesReadTheEnvironmentsDatasets) {
    TTestTableDataSet* ds = New<TTestTableDataSet>(nullptr);
    ds->SetName(QStringLiteral("t_Report"));
    ds->FieldDefs()->Add(QStringLiteral("fio"), ftString, 40);
    ds->CreateDataSet();
    ds->AppendRecord({u"Иванов И.И."_S});
    // Puts the dataset on its record, since a field reference reads the current row.
    ds->First();
    TRpDataSetList* list = New<TRpDataSetList>();
    list->Add(ds);
    Env->SetDatasets(list);
    Env->AddFunction(QStringLiteral("WHO"), QStringLiteral("'Рабочий: '+t_Report.fio"));
    Env->Prepare();
    EXPECT_EQ(E("WHO"), "S:Рабочий: Иванов И.И.");
    Env->Unprepare();
    // Detaches the list before it is freed, because Env lives on until TearDown. The list does not
    // own the dataset, which is freed separately.
    Env->SetDatasets(nullptr);
    list->Free();
    ds->Free();
}

TEST_F(RpEvEnvironmentTest, GlobalEnvironmentHoldsTheStartValues) {
    TRpEvEnvironment* g = GlobalEnvironment();
    EXPECT_GE(g->IndexOf(QStringLiteral("APPSTARTTIME")), 0);
    EXPECT_GE(g->IndexOf(QStringLiteral("APPSTARTDATE")), 0);
    // Evaluated with no environment given, so the name is found in the global one, again
    // regardless of case.
    EXPECT_EQ(Eval(QStringLiteral("AppName")), "S:" + Application->Title().toStdString());
    const std::string date = Eval(QStringLiteral("AppStartDate"));
    // The start moment differs from run to run, so only the shape is checked. In the time below
    // the hour may have one digit, as in 9:05:07.
    EXPECT_TRUE(QString::fromStdString(date).contains(QRegularExpression(QStringLiteral("^S:\\d\\d\\.\\d\\d\\.\\d{4}$"))))
        << date;
    const std::string time = Eval(QStringLiteral("appstarttime"));
    EXPECT_TRUE(QString::fromStdString(time).contains(QRegularExpression(QStringLiteral("^S:\\d{1,2}:\\d\\d:\\d\\d$"))))
        << time;
    // A local entry of the same name comes first.
    Env->AddFunction(QStringLiteral("AppName"), QStringLiteral("'local'"));
    Env->Prepare();
    EXPECT_EQ(E("AppName"), "S:local");
    Env->Unprepare();
    // Preparing and unpreparing a local environment leaves the global one's preparation alone.
    EXPECT_TRUE(g->Prepared());
}

// ---- stream form ------------------------------------------------------------------------------

TEST_F(RpEvEnvironmentTest, NamesAndDataSurviveAStreamRoundTrip) {
    TEnvHolder* src = New<TEnvHolder>(nullptr);
    src->SetName(QStringLiteral("Holder"));
    src->Functions()->AddFunction(QStringLiteral("PAGENUMBER"), QStringLiteral("0"));
    src->Functions()->AddFunction(QStringLiteral("REPORTTITLE"), QStringLiteral("''"));
    // The names in this expression exist nowhere in the test. That is harmless, since streaming
    // carries the text and an unknown name is an error only when the entry is evaluated.
    src->Functions()->AddFunction(QStringLiteral("ITOG"), QStringLiteral("(sum(summa)+f_sum7_all)/1.2"));

    const String text = ComponentToText(src);
    // Names and expressions are written as two separate lists, matched by position on reading.
    EXPECT_TRUE(text.contains(QStringLiteral("Functions.Strings = (")));
    EXPECT_TRUE(text.contains(QStringLiteral("Functions.DATA = (")));

    TMemoryStream* stream = New<TMemoryStream>();
    WriteComponentToStream(stream, src);
    // Writing leaves the position at the end, and reading starts from the current position.
    stream->SetPosition(0);
    TEnvHolder* dst = New<TEnvHolder>(nullptr);
    // Reading must replace what the target holds: the count below is 3, without STALE.
    dst->Functions()->AddFunction(QStringLiteral("STALE"), QStringLiteral("1"));
    ReadComponentFromStream(stream, dst);
    TRpEvEnvironment* env = dst->Functions();
    ASSERT_EQ(env->Count(), 3);
    EXPECT_EQ(env->Strings(0), u"PAGENUMBER");
    EXPECT_EQ(env->Strings(1), u"REPORTTITLE");
    EXPECT_EQ(env->Strings(2), u"ITOG");
    EXPECT_EQ(env->EmbeddedFunction(0)->Expression(), u"0");
    // The two quote characters are an expression, the empty string literal, and must not come back
    // as empty text.
    EXPECT_EQ(env->EmbeddedFunction(1)->Expression(), u"''");
    EXPECT_EQ(env->EmbeddedFunction(2)->Expression(), u"(sum(summa)+f_sum7_all)/1.2");
    env->Prepare();
    TRpEvResult r;
    env->Value(QStringLiteral("PAGENUMBER"), r);
    EXPECT_EQ(Show(r), "I:0");
    env->Unprepare();

    stream->Free();
    dst->Free();
    src->Free();
}

TEST_F(RpEvEnvironmentTest, AnEmptyEnvironmentStreamsAnEmptyData) {
    TEnvHolder* src = New<TEnvHolder>(nullptr);
    src->SetName(QStringLiteral("Holder"));
    const String text = ComponentToText(src);
    // DATA is written even with no entries, while the empty name list is left out; reading such a
    // form must still work.
    EXPECT_TRUE(text.contains(QStringLiteral("Functions.DATA = (")));
    EXPECT_FALSE(text.contains(QStringLiteral("Functions.Strings")));
    TEnvHolder* dst = New<TEnvHolder>(nullptr);
    TextToComponent(text, dst);
    EXPECT_EQ(dst->Functions()->Count(), 0);
    dst->Free();
    src->Free();
}

TEST_F(RpEvEnvironmentTest, MoreExpressionsThanNamesIsAStreamError) {
    TEnvHolder* src = New<TEnvHolder>(nullptr);
    src->SetName(QStringLiteral("Holder"));
    src->Functions()->AddFunction(QStringLiteral("A"), QStringLiteral("1"));
    String text = ComponentToText(src);
    // One more text in the DATA list than names.
    const int at = static_cast<int>(text.indexOf(QStringLiteral("Functions.DATA = (")));
    ASSERT_GE(at, 0);
    // The first closing parenthesis ends the DATA list only because the sole expression, 1,
    // contains none. The insertion then gives two expressions for one name.
    const int close = static_cast<int>(text.indexOf(u')', at));
    text.insert(close, QStringLiteral(" '2'"));
    TEnvHolder* dst = New<TEnvHolder>(nullptr);
    EXPECT_ANY_THROW(TextToComponent(text, dst));
    // The holder must still be destructible after a read that broke off halfway.
    dst->Free();
    src->Free();
}

}  // namespace
