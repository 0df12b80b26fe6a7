#include "report/rpdbtexts.h"
#include "report/rpevenvironment.h"
#include "report/rpevfunctions.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "report/rpevaluator.h"
#include "rpprintables_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

// Puts the process-wide format settings back after a test changed them.
struct KeepFormatSettings {
    TFormatSettings Saved = FormatSettings;
    ~KeepFormatSettings() { FormatSettings = Saved; }
};

// A report with one record of every field kind the masks care about.
struct DataFixture : TPrintableFixture {
    TTestTableDataSet* Data = nullptr;
    DataFixture() {
        Data = New<TTestTableDataSet>(Report);
        Data->FieldDefs()->Add(u"I"_s, ftInteger);
        Data->FieldDefs()->Add(u"BIG"_s, ftLargeint);
        Data->FieldDefs()->Add(u"F"_s, ftFloat);
        Data->FieldDefs()->Add(u"B"_s, ftBCD, 4);
        Data->FieldDefs()->Add(u"D"_s, ftDate);
        Data->FieldDefs()->Add(u"OK"_s, ftBoolean);
        Data->FieldDefs()->Add(u"S"_s, ftString, 30);
        Data->FieldDefs()->Add(u"M"_s, ftMemo);
        Data->CreateDataSet();
        Data->AppendRecord({1234, Variant(Int64(7000000000LL)), 1234.5, 17.25, EncodeDate(2024, 3, 8), true,
                            u"Готовая продукция"_s, u"Строка 1\r\nСтрока 2"_s});
        Data->AppendRecord({Null(), Null(), Null(), Null(), Null(), false, Null(), Null()});
        Data->First();
        F.push_back(Data);
        Report->AllDataSets()->Add(Data);
    }
    std::vector<TDataSet*> F;
};

// The text a data text prints for the current record.
String PrintedText(DataFixture& Fx, TRpDBText* T) {
    Fx.Report->Pages.clear();
    Fx.Report->BeginDocument();
    T->Prepare();
    T->Print(0, 0);
    Fx.Report->EndDocument();
    auto S = Fx.Report->PageStrings(0);
    String R;
    for (auto& s : S) R += (R.isEmpty() ? u""_s : u"|"_s) + s;
    return R;
}

TEST(RpDBText, MasksByFieldKind) {
    KeepFormatSettings Keep;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    FormatSettings.ShortDateFormat = u"dd.mm.yyyy"_s;
    FormatSettings.DateSeparator = u'.';
    struct Case {
        const char* Field;
        const char* Mask;
        const char* First;   // first record
        const char* Second;  // second record (nulls, false)
    } Cases[] = {
        {"I", "#0.00", "1234,00", ""},
        {"I", "", "1234", ""},
        {"BIG", "#,##0", "7 000 000 000", ""},
        {"F", "#0.00", "1234,50", ""},
        {"F", "", "1234,5", ""},
        {"B", "0.0", "17,3", ""},
        {"D", "dd mmmm yyyy", "08 Март 2024", ""},
        {"OK", "#0", "True", "False"},
        {"S", "#0.00", "Готовая продукция", ""},
    };
    DataFixture Fx;
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetAutoSize(true);
    T->SetDataSet(Fx.Data);
    for (const auto& C : Cases) {
        T->SetDataField(QString::fromLatin1(C.Field));
        T->SetMask(QString::fromUtf8(C.Mask));
        Fx.Data->First();
        EXPECT_EQ(PrintedText(Fx, T), QString::fromUtf8(C.First)) << C.Field << " " << C.Mask;
        Fx.Data->Next();
        EXPECT_EQ(PrintedText(Fx, T), QString::fromUtf8(C.Second)) << C.Field << " " << C.Mask;
        T->Unprepare();
        EXPECT_EQ(T->Caption(), QString::fromLatin1(C.Field));
    }
}

TEST(RpDBText, MemoFieldPrintsItsLinesAndStretches) {
    DataFixture Fx;
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetDataSet(Fx.Data);
    T->SetDataField(u"M"_s);
    T->SetAutoStretch(true);
    Fx.Band->MaxExpansion = 1000;
    EXPECT_EQ(PrintedText(Fx, T), u"Строка 1|Строка 2"_s);
    EXPECT_GT(Fx.Band->Expansion, 0);
    T->Unprepare();
}

TEST(RpDBText, MissingDataSetOrFieldPrintsNothing) {
    DataFixture Fx;
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetDataField(u"I"_s);
    EXPECT_EQ(PrintedText(Fx, T), u""_s);
    T->SetDataSet(Fx.Data);
    T->SetDataField(u"NOSUCH"_s);
    EXPECT_EQ(PrintedText(Fx, T), u""_s);
    T->Unprepare();
    // A removed dataset is forgotten.
    Fx.Data->Free();
    Fx.Report->AllDataSets()->Clear();
    EXPECT_EQ(T->DataSet(), nullptr);
}

TEST(RpExpr, ResultsByKindAndMask) {
    KeepFormatSettings Keep;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.CurrencyString = u"р."_s;
    FormatSettings.CurrencyFormat = 3;
    FormatSettings.CurrencyDecimals = 2;
    struct Case {
        const char* Expression;
        const char* Mask;
        const char* Text;
    } Cases[] = {
        {"2+3", "#0.00", "5,00"},
        {"10/4", "#0.0", "2,5"},
        {"10/4", "Итого %m", "Итого 2,50 р."},
        {"1=1", "#0.00", "True"},
        {"'Готовая'+' продукция'", "", "Готовая продукция"},
        {"IF(1=0,'Готовая продукция','Заготовки')", "", "Заготовки"},
    };
    TPrintableFixture Fx;
    auto* E = Fx.Add<TRpExpr>("Expr1");
    for (const auto& C : Cases) {
        E->SetExpression(QString::fromUtf8(C.Expression));
        E->SetMask(QString::fromUtf8(C.Mask));
        Fx.Report->Pages.clear();
        Fx.Report->BeginDocument();
        E->Prepare();
        E->Print(0, 0);
        E->Unprepare();
        Fx.Report->EndDocument();
        EXPECT_EQ(Fx.Report->PageStrings(0), std::vector<String>{QString::fromUtf8(C.Text)}) << C.Expression;
        EXPECT_EQ(E->Caption(), QString::fromUtf8(C.Expression));
    }
    E->SetExpression(String());
    EXPECT_EQ(E->Caption(), u"(none)"_s);
    EXPECT_EQ(E->Value().Kind, resError);
}

// Money and whole numbers print as their digits say: a BCD field and a decimal literal are exact
// in ten-thousandths (a half at the mask's last place rounds as written, not as the nearest
// double lies), and a large integer field beyond 32 bits stays whole.
TEST(RpExpr, MoneyAndLargeWholeNumbersPrintExactly) {
    KeepFormatSettings Keep;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    struct Case {
        const char* Expression;
        const char* Mask;
        const char* Text;
    } Cases[] = {
        {"BIG+1", "#,##0", "7 000 000 001"},
        {"BIG*2", "#,##0", "14 000 000 000"},
        {"B*3-0.005", "#0.00", "51,75"},
        {"1.005", "#0.00", "1,01"},
        {"2.675*1", "#0.00", "2,68"},
        {"TYPEOF(B)+TYPEOF(2.675)+TYPEOF(I)", "", "FLOATFLOATINTEGER"},
    };
    DataFixture Fx;
    auto* E = Fx.Add<TRpExpr>("Expr1");
    for (const auto& C : Cases) {
        E->SetExpression(QString::fromUtf8(C.Expression));
        E->SetMask(QString::fromUtf8(C.Mask));
        Fx.Report->Pages.clear();
        Fx.Report->BeginDocument();
        E->Prepare();
        E->Print(0, 0);
        E->Unprepare();
        Fx.Report->EndDocument();
        EXPECT_EQ(Fx.Report->PageStrings(0), std::vector<String>{QString::fromUtf8(C.Text)}) << C.Expression;
    }
}

// An amount printed again is known by its value, yet follows a new mask and new settings.
TEST(RpExpr, ARepeatedAmountFollowsItsMaskAndTheSettings) {
    KeepFormatSettings Keep;
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    TPrintableFixture Fx;
    auto* E = Fx.Add<TRpExpr>("Expr1");
    E->SetExpression(u"1234.5"_s);
    auto Printed = [&] {
        Fx.Report->Pages.clear();
        Fx.Report->BeginDocument();
        E->Prepare();
        E->Print(0, 0);
        E->Unprepare();
        Fx.Report->EndDocument();
        return Fx.Report->PageStrings(0);
    };
    using Texts = std::vector<String>;
    E->SetMask(u"#,##0.00"_s);
    EXPECT_EQ(Printed(), Texts{u"1 234,50"_s});
    EXPECT_EQ(Printed(), Texts{u"1 234,50"_s});
    FormatSettings.DecimalSeparator = u'.';
    FormatSettings.ThousandSeparator = u',';
    EXPECT_EQ(Printed(), Texts{u"1,234.50"_s});
    E->SetMask(u"#0.0"_s);
    EXPECT_EQ(Printed(), Texts{u"1234.5"_s});
    E->SetExpression(u"1234"_s);  // the same value as a whole number
    EXPECT_EQ(Printed(), Texts{u"1234.0"_s});
}

// Amounts known by their value print their own text whether values come back or not: a run of
// amounts that never repeat (the texts then kept for few of them), one of a few amounts over and
// over, and never-repeating ones again, exact money and floats alike.
TEST(RpExpr, AnAmountPrintsItsOwnTextWhetherAmountsComeBackOrNot) {
    TPrintableFixture Fx;
    auto* Data = New<TTestTableDataSet>(Fx.Report);
    Data->FieldDefs()->Add(u"F"_s, ftFloat);
    Data->FieldDefs()->Add(u"C"_s, ftCurrency);
    Data->CreateDataSet();
    std::vector<double> Values;
    for (int i = 0; i < 6000; ++i) Values.push_back(1000.0 + i * 1.37);
    for (int i = 0; i < 6000; ++i) Values.push_back((i % 23) * 3.5 + 0.25);
    for (int i = 0; i < 3000; ++i) Values.push_back(-5.0 - i * 0.91);
    for (double V : Values) Data->AppendRecord({V, V});
    Fx.Report->AllDataSets()->Add(Data);
    const String Mask = u"#,##0.00"_s;
    auto* F = Fx.Add<TRpExpr>("F1");
    F->SetExpression(u"F*3"_s);
    F->SetMask(Mask);
    auto* C = Fx.Add<TRpExpr>("C1");
    C->SetExpression(u"C"_s);
    C->SetMask(Mask);
    Fx.Report->BeginDocument();
    F->Prepare();
    C->Prepare();
    std::vector<String> Printed, Expected;
    for (Data->First(); !Data->Eof(); Data->Next()) {
        F->Print(0, 0);
        C->Print(0, 0);
        Printed.push_back(F->PrintCaption());
        Printed.push_back(C->PrintCaption());
        Expected.push_back(FormatFloat(Mask, Extended(Data->FieldByName(u"F"_s)->AsFloat() * 3)));
        Expected.push_back(FormatCurr(Mask, Data->FieldByName(u"C"_s)->AsCurrency()));
    }
    F->Unprepare();
    C->Unprepare();
    Fx.Report->EndDocument();
    ASSERT_EQ(Printed.size(), Values.size() * 2);
    for (size_t i = 0; i < Printed.size(); ++i) ASSERT_EQ(Printed[i], Expected[i]) << i;
}

// TRIPLE(X): known only to the report of the next test.
class TRpEvTripleFunction : public TRpEvElementFunction {
    SDELKA_CLASS(TRpEvTripleFunction, TRpEvElementFunction)
public:
    TRpEvTripleFunction() = default;
    void Calculate(TRpEvResult& Result) override {
        Result.Kind = resInt;
        Result.intResult = ArgCount() == 1 && Arg(0).Kind == resInt ? 3 * Arg(0).intResult : 0;
    }
};

TEST(RpExpr, CompilesAgainstTheLibraryAndSharedEnvironmentOfItsReport) {
    TPrintableFixture Fx;
    TOwned<TRpFunctionLibrary> library = NewOwned<TRpFunctionLibrary>();
    library->Add(TRpEvTripleFunction::StaticClass(), u"TRIPLE"_s, u"TRIPLE(X)|"_s, u"tests"_s, u"1N"_s);
    TOwned<TRpEvEnvironment> shared = NewOwned<TRpEvEnvironment>();
    TRpEvContext context;
    context.SharedEnvironment = shared.get();
    context.FunctionLibrary = library.get();
    context.ArgumentSeparator = u';';
    shared->SetContext(context);
    shared->AddFunction(u"FACTORY"_s, u"'Завод'"_s);
    Fx.Report->Functions()->SetContext(context);
    auto* E = Fx.Add<TRpExpr>("Expr1");
    E->SetExpression(u"FACTORY+' '+'x'"_s);
    Fx.Report->BeginDocument();
    E->Prepare();
    E->Print(0, 0);
    E->Unprepare();
    Fx.Report->EndDocument();
    EXPECT_EQ(Fx.Report->PageStrings(0), std::vector<String>{u"Завод x"_s});
    E->SetExpression(u"TRIPLE(14)"_s);
    E->Prepare();
    EXPECT_EQ(E->Value().intResult, 42);
    E->Unprepare();
    Fx.Report->Functions()->SetContext({});
}

TEST(RpExpr, AggregatesOverNotifiedRecords) {
    DataFixture Fx;
    auto* Sum = Fx.Add<TRpExpr>("Sum1");
    Sum->SetExpression(u"SUM(I)"_s);
    Sum->SetResetAfterPrint(true);
    auto* Plain = Fx.Add<TRpExpr>("Plain1");
    Plain->SetExpression(u"I"_s);
    Fx.Report->BeginDocument();
    Sum->Prepare();
    Plain->Prepare();
    // Only the aggregate registers with its report (no master given).
    ASSERT_EQ(Fx.Report->NotifyClients.size(), 1u);
    EXPECT_EQ(Fx.Report->NotifyClients[0], Sum);
    Fx.Data->First();
    Sum->ControllerNotify(0);
    Sum->ControllerNotify(0);
    Sum->Print(0, 0);
    // Reset after print: a new total starts.
    Sum->ControllerNotify(0);
    Sum->Print(0, 500);
    Sum->Unprepare();
    Plain->Unprepare();
    Fx.Report->EndDocument();
    EXPECT_EQ(Fx.Report->PageStrings(0), (std::vector<String>{u"2468"_s, u"1234"_s}));
}

TEST(RpSysData, PrefixAndValue) {
    TPrintableFixture Fx;
    auto* S = Fx.Add<TRpSysData>("Sys1");
    S->SetData(rpsPageNumber);
    S->SetText(u"Стр. "_s);
    EXPECT_EQ(S->Caption(), u"Стр. (Page#)"_s);
    Fx.Report->Title = u"Табель"_s;
    Fx.Report->Records = 12;
    Fx.Report->RecordNo = 3;
    auto* T = Fx.Add<TRpSysData>("Sys2");
    T->SetData(rpsReportTitle);
    auto* C = Fx.Add<TRpSysData>("Sys3");
    C->SetData(rpsDetailCount);
    Fx.Report->BeginDocument();
    Fx.Report->NewPage();
    S->Prepare();
    S->Print(0, 0);
    T->Prepare();
    T->Print(0, 500);
    C->Prepare();
    C->Print(0, 1000);
    Fx.Report->DataReport = false;
    C->SetData(rpsDetailNo);
    const String Before = C->Caption();
    C->Print(0, 1500);
    EXPECT_EQ(C->Caption(), Before);  // not a data report: left as it was
    Fx.Report->EndDocument();
    EXPECT_EQ(Fx.Report->PageStrings(1), (std::vector<String>{u"Стр. 2"_s, u"Табель"_s, u"12"_s, u"(Detail no)"_s}));
    EXPECT_EQ(S->Caption(), u"Стр. 2"_s);
}

}  // namespace

namespace {

// A sub-detail stand-in: a master that collects notify clients.
class TFakeMaster : public TComponent, public IRpNotifyMaster {
    SDELKA_CLASS(TFakeMaster, TComponent)
protected:
    explicit TFakeMaster(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeMaster() override = default;

public:
    void AddNotifyClient(TRpPrintable* P) override { Clients.push_back(P); }
    std::vector<TRpPrintable*> Clients;
};

TEST(RpExpr, MasterTakesTheRegistrationAndItsRemovalIsNoticed) {
    TPrintableFixture Fx;
    auto* M = New<TFakeMaster>(nullptr);
    auto* E = Fx.Add<TRpExpr>("Expr1");
    E->SetExpression(u"1+1"_s);  // no aggregate: registered only because a master is given
    E->SetMaster(M);
    Fx.Report->BeginDocument();
    E->Prepare();
    EXPECT_EQ(M->Clients, std::vector<TRpPrintable*>{E});
    EXPECT_TRUE(Fx.Report->NotifyClients.empty());
    E->Unprepare();
    Fx.Report->EndDocument();
    M->Free();
    EXPECT_EQ(E->Master(), nullptr);
}

TEST(RpDBText, ExpandedHeightFollowsTheRecord) {
    DataFixture Fx;
    Fx.Report->CharWidth = 10;
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetAutoSize(false);
    T->SetBounds(0, 0, 100, 12);
    T->SetDataSet(Fx.Data);
    T->SetDataField(u"S"_s);
    T->Prepare();
    Extended H = 0;
    T->GetExpandedHeight(H);  // "Готовая продукция" in 10 characters per line: two lines
    EXPECT_EQ(H, 2 * 12);
    Fx.Data->Next();
    T->GetExpandedHeight(H);  // null: one empty line
    EXPECT_EQ(H, 12);
    T->Unprepare();
}

// Right to left, a text field's alignment turns to the other side while a number or a date keeps
// its own, also a 64-bit whole number.
TEST(RpDBText, RightToLeftTurnsTheAlignmentOfTextsOnly) {
    DataFixture Fx;
    const struct {
        const char* Field;
        bool Turned;
    } Cases[] = {{"I", false}, {"BIG", false}, {"F", false}, {"D", false}, {"S", true}, {"OK", true}};
    for (const auto& C : Cases) {
        auto* T = Fx.Add<TRpDBText>("T1");
        T->SetAutoSize(false);
        T->Size()->SetLeft(0);
        T->Size()->SetWidth(1000);
        T->Size()->SetHeight(100);
        T->SetDataSet(Fx.Data);
        T->SetDataField(QString::fromLatin1(C.Field));
        T->SetBiDiMode(bdRightToLeft);
        Fx.Report->Pages.clear();
        Fx.Report->BeginDocument();
        T->Prepare();
        T->Print(0, 0);
        const int Middle = Fx.Report->Printer()->XPos(500);
        Fx.Report->EndDocument();
        T->Unprepare();
        const auto Texts = Fx.Report->PageTexts(0);
        ASSERT_EQ(Texts.size(), 1u) << C.Field;
        EXPECT_EQ(Texts[0].Reference.X > Middle, C.Turned) << C.Field;
        T->Free();
    }
}

// A prepared data text holds its field only while the field lives: a persistent field freed
// under it, or a dataset closed under it, prints nothing rather than reading a freed field.
TEST(RpDBText, AFieldFreedOrClosedUnderAPreparedTextPrintsNothing) {
    DataFixture Fx;
    auto* Data = New<TTestTableDataSet>(Fx.Report);
    auto* S = New<TStringField>(Data);
    S->SetFieldName(u"S"_s);
    S->SetSize(20);
    S->SetDataSet(Data);
    Data->CreateDataSet();
    Data->AppendRecord({u"первая"_s});
    Data->First();
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetDataSet(Data);
    T->SetDataField(u"S"_s);
    T->SetBiDiMode(bdRightToLeft);  // the alignment asks the field's kind
    EXPECT_EQ(PrintedText(Fx, T), u"первая"_s);
    Data->Close();
    EXPECT_EQ(PrintedText(Fx, T), u""_s);
    Data->Open();
    EXPECT_EQ(PrintedText(Fx, T), u"первая"_s);
    S->Free();
    EXPECT_EQ(T->Field(), nullptr);
    EXPECT_EQ(T->GetFieldString(), u""_s);
    T->SetAlignment(taRightJustify);
    EXPECT_EQ(PrintedText(Fx, T), u""_s);
    T->Unprepare();
}

// A dataset that makes its fields as it opens may come back with other fields (a query opened
// again with other text): the text prints its own field's value, not the one now at its place.
TEST(RpDBText, ADataSetReopenedWithOtherFieldsPrintsTheNamedField) {
    DataFixture Fx;
    auto* Data = New<TTestTableDataSet>(Fx.Report);
    Data->FieldDefs()->Add(u"A"_s, ftString, 10);
    Data->FieldDefs()->Add(u"B"_s, ftString, 10);
    Data->CreateDataSet();
    Data->AppendRecord({u"a1"_s, u"b1"_s});
    Data->First();
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetDataSet(Data);
    T->SetDataField(u"B"_s);
    EXPECT_EQ(PrintedText(Fx, T), u"b1"_s);
    auto Reopen = [Data](std::initializer_list<const char*> Names, std::initializer_list<Variant> Values) {
        Data->Close();
        Data->FieldDefs()->Clear();
        for (const char* N : Names) Data->FieldDefs()->Add(QString::fromLatin1(N), ftString, 10);
        Data->CreateDataSet();
        Data->AppendRecord(Values);
        Data->First();
    };
    // The same run goes on over the dataset opened again (a sub-report's query per master record).
    Fx.Report->Pages.clear();
    Fx.Report->BeginDocument();
    T->Prepare();
    Reopen({"B", "A"}, {u"b2"_s, u"a2"_s});
    T->Print(0, 0);
    EXPECT_EQ(T->GetFieldString(), u"b2"_s);
    Reopen({"A", "C"}, {u"a3"_s, u"c3"_s});
    EXPECT_EQ(T->GetFieldString(), u""_s);
    T->Print(0, 100);
    Reopen({"C", "A", "B"}, {u"c4"_s, u"a4"_s, u"b4"_s});
    T->Print(0, 200);
    Fx.Report->EndDocument();
    EXPECT_EQ(Fx.Report->PageStrings(0), (std::vector<String>{u"b2"_s, u"b4"_s}));
    T->Unprepare();
}

// A dataset opened again mid-run may bring the named field back as another kind: a text bound to
// a memo reads the string field now in its place as a string, and a memo again as a memo.
TEST(RpDBText, AFieldReopenedAsAnotherKindIsReadAsItsNewKind) {
    DataFixture Fx;
    auto* Data = New<TTestTableDataSet>(Fx.Report);
    auto Reopen = [Data](TFieldType Kind, const String& Value) {
        Data->Close();
        Data->FieldDefs()->Clear();
        Data->FieldDefs()->Add(u"A"_s, ftString, 10);
        Data->FieldDefs()->Add(u"B"_s, Kind, Kind == ftString ? 20 : 0);
        Data->CreateDataSet();
        Data->AppendRecord({u"a"_s, Value});
        Data->First();
    };
    Reopen(ftMemo, u"memo 1"_s);
    auto* T = Fx.Add<TRpDBText>("DBText1");
    T->SetDataSet(Data);
    T->SetDataField(u"B"_s);
    Fx.Report->Pages.clear();
    Fx.Report->BeginDocument();
    T->Prepare();
    T->Print(0, 0);
    EXPECT_EQ(T->GetFieldString(), u""_s);  // a memo prints its lines, not a caption
    Reopen(ftString, u"string 2"_s);
    EXPECT_EQ(T->GetFieldString(), u"string 2"_s);
    Reopen(ftMemo, u"memo 3"_s);
    EXPECT_EQ(T->GetFieldString(), u""_s);
    Reopen(ftString, u"string 4"_s);
    EXPECT_EQ(T->GetFieldString(), u"string 4"_s);
    Fx.Report->EndDocument();
    T->Unprepare();
}

// An expression reads the field it names: over a dataset opened again with other fields it reads
// that field wherever it stands now, and one no longer there (or a persistent field freed under
// the expression) raises the dataset's error rather than read another field or a freed one.
TEST(RpExpr, ReadsItsFieldByNameAfterTheDataSetChangedItsFields) {
    TPrintableFixture Fx;
    auto* Data = New<TTestTableDataSet>(Fx.Report);
    Fx.Report->AllDataSets()->Add(Data);
    auto Reopen = [Data](std::initializer_list<const char*> Names, std::initializer_list<Variant> Values) {
        Data->Close();
        Data->FieldDefs()->Clear();
        for (const char* N : Names) Data->FieldDefs()->Add(QString::fromLatin1(N), ftString, 10);
        Data->CreateDataSet();
        Data->AppendRecord(Values);
        Data->First();
    };
    Reopen({"X", "Y"}, {u"x1"_s, u"y1"_s});
    auto* E = Fx.Add<TRpExpr>("Expr1");
    E->SetExpression(u"Y+'.'"_s);
    Fx.Report->BeginDocument();
    E->Prepare();
    E->Print(0, 0);
    Reopen({"Y", "X"}, {u"y2"_s, u"x2"_s});
    E->Print(0, 100);
    Reopen({"X", "Z"}, {u"x3"_s, u"z3"_s});
    EXPECT_THROW(E->Print(0, 200), EDatabaseError);
    Reopen({"Z", "X", "Y"}, {u"z4"_s, u"x4"_s, u"y4"_s});
    E->Print(0, 300);
    // a dataset closed under the run says so (its fields went with it)
    Data->Close();
    try {
        E->Print(0, 400);
        ADD_FAILURE() << "a closed dataset was read";
    } catch (const EDatabaseError& Error) {
        EXPECT_TRUE(Error.Message().endsWith(u"Cannot perform this operation on a closed dataset"_s))
            << Error.Message().toStdString();
    }

    auto* Kept = New<TTestTableDataSet>(Fx.Report);
    Kept->SetName(u"Kept"_s);
    auto* S = New<TStringField>(Kept);
    S->SetFieldName(u"S"_s);
    S->SetSize(20);
    S->SetDataSet(Kept);
    Kept->CreateDataSet();
    Kept->AppendRecord({u"первая"_s});
    Kept->First();
    Fx.Report->AllDataSets()->Add(Kept);
    auto* K = Fx.Add<TRpExpr>("Expr2");
    K->SetExpression(u"Kept.S"_s);
    K->Prepare();
    K->Print(0, 500);
    S->Free();
    EXPECT_THROW(K->Print(0, 600), EDatabaseError);
    K->Unprepare();
    E->Unprepare();
    Fx.Report->EndDocument();
    EXPECT_EQ(Fx.Report->PageStrings(0), (std::vector<String>{u"y1."_s, u"y2."_s, u"y4."_s, u"первая"_s}));
}

// An expression keeps nothing of its report past the run: the report's environment goes with the
// report, which may be freed before the expression is.
TEST(RpExpr, KeepsNothingOfAReportFreedBeforeIt) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Fx = std::make_unique<TPrintableFixture>();
    auto* E = New<TRpExpr>(Root.get());
    E->SetParent(Fx->Band);
    E->SetExpression(u"NOSUCHNAME"_s);
    Fx->Report->BeginDocument();
    E->Prepare();
    E->Print(0, 0);
    E->Unprepare();
    Fx->Report->EndDocument();
    EXPECT_EQ(Fx->Report->PageStrings(0).size(), 1u);
    Fx.reset();  // the report, its band and its environment go first
    EXPECT_EQ(E->ParentReport(), nullptr);
    E->Prepare();
    EXPECT_EQ(E->Value().Kind, resError);
    E->Print(0, 0);
    E->Unprepare();
}

}  // namespace

namespace {
// A dataset with persistent string fields (its fields are not remade as it opens) and one record.
TTestTableDataSet* PersistentData(TComponent* Owner, std::initializer_list<const char*> Names,
                                  std::initializer_list<Variant> Values) {
    auto* Data = New<TTestTableDataSet>(Owner);
    for (const char* N : Names) {
        auto* S = New<TStringField>(Data);
        S->SetFieldName(QString::fromLatin1(N));
        S->SetSize(20);
        S->SetDataSet(Data);
    }
    Data->CreateDataSet();
    Data->AppendRecord(Values);
    Data->First();
    return Data;
}
}  // namespace

// A band event may point a data text at another dataset or field while the report runs: the text
// prints the field of that name in that dataset from then on, whether the datasets make their fields as they
// open or keep persistent ones, and prints nothing when the new one has no such field.
TEST(RpDBText, ADataSetOrFieldSwitchedWhileTheReportRunsIsPrintedFromThen) {
    for (bool Persistent : {false, true}) {
        SCOPED_TRACE(Persistent);
        DataFixture Fx;
        auto Make = [&](std::initializer_list<const char*> Names, std::initializer_list<Variant> Values) {
            if (Persistent) return PersistentData(Fx.Report, Names, Values);
            auto* D = New<TTestTableDataSet>(Fx.Report);
            for (const char* N : Names) D->FieldDefs()->Add(QString::fromLatin1(N), ftString, 20);
            D->CreateDataSet();
            D->AppendRecord(Values);
            D->First();
            return D;
        };
        TTestTableDataSet* First = Make({"A", "B"}, {u"a1"_s, u"b1"_s});
        TTestTableDataSet* Second = Make({"B", "A"}, {u"b2"_s, u"a2"_s});
        TTestTableDataSet* Third = Make({"C"}, {u"c3"_s});
        auto* T = Fx.Add<TRpDBText>("DBText1");
        T->SetDataSet(First);
        T->SetDataField(u"B"_s);
        Fx.Report->Pages.clear();
        Fx.Report->BeginDocument();
        T->Prepare();
        T->Print(0, 0);
        T->SetDataSet(Second);
        EXPECT_EQ(T->GetFieldString(), u"b2"_s);
        T->Print(0, 100);
        T->SetDataSet(Third);
        EXPECT_EQ(T->GetFieldString(), u""_s);
        T->Print(0, 200);
        T->SetDataSet(First);
        T->Print(0, 300);
        T->SetDataField(u"A"_s);  // another field named meanwhile
        T->Print(0, 400);
        Fx.Report->EndDocument();
        EXPECT_EQ(Fx.Report->PageStrings(0), (std::vector<String>{u"b1"_s, u"b2"_s, u"b1"_s, u"a1"_s}));
        T->Unprepare();
    }
}
