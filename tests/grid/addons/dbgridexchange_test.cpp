#include "grid/addons/clipboardexchangevz.h"
#include "grid/addons/dbgridexchangevz.h"
#include "grid/addons/rtfexportvz.h"
#include "grid/addons/textexportvz.h"
#include "grid/addons/textimportvz.h"
#include "grid/addons/vcldbifvz.h"
#include "grid/addons/xmlspreadsheetexpvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/datadrivervz.h"
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/modalresults.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/streams.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// Two data grids over two tables of names, dates, sums and counts.
class DBGridExchange : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Source = MakeTable(3);
        Target = MakeTable(1);
        SourceGrid = MakeGrid(Source);
        TargetGrid = MakeGrid(Target);
    }
    void TearDown() override { FreeAndNil(Form); }

    TMemTableVz* MakeTable(int Records) {
        auto* T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 40);
        T->FieldDefs()->Add(u"Day"_S, ftDate);
        T->FieldDefs()->Add(u"Sum"_S, ftFloat);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        for (int R = 0; R < Records; ++R) {
            T->Append();
            T->FieldByName(u"Name"_S)->SetAsString(u"Петров-"_S + String::number(R) + u" Ω"_S);
            T->FieldByName(u"Day"_S)->SetAsDateTime(EncodeDate(2026, 3, 1 + R));
            if (R != 1) T->FieldByName(u"Sum"_S)->SetAsFloat(1234.5 + R);
            T->FieldByName(u"Qty"_S)->SetAsInteger(R * 100);
            T->Post();
        }
        T->First();
        return T;
    }
    TDBGridVz* MakeGrid(TMemTableVz* T) {
        auto* S = New<TDataSource>(Form);
        S->SetDataSet(T);
        auto* G = New<TDBGridVz>(Form);
        G->SetParent(Form);
        G->SetDataSource(S);
        return G;
    }

    // The record's field values as text ("<null>" for Null), for comparing whole tables.
    static QStringList Rows(TMemTableVz* T) {
        QStringList Out;
        const TBookmark Back = T->Bookmark();
        for (T->First(); !T->Eof(); T->Next()) {
            QStringList Cells;
            for (int F = 0; F < T->Fields()->Count(); ++F)
                Cells << (T->Fields()->Fields(F)->IsNull() ? u"<null>"_S : T->Fields()->Fields(F)->AsString());
            Out << Cells.join(u'|');
        }
        T->GotoBookmark(Back);
        return Out;
    }
    TBookmark Bm(TMemTableVz* T, int RecNo) {
        T->SetRecNo(RecNo);
        return T->Bookmark();
    }
    static String ClipboardUnicodeText() {
        QByteArray B = Clipboard()->GetAsHandle(CF_UNICODETEXT);
        String Text = Utf16LEToStringVz(B);
        return Text.left(Text.indexOf(QChar(0)));
    }

    TForm* Form = nullptr;
    TMemTableVz *Source = nullptr, *Target = nullptr;
    TDBGridVz *SourceGrid = nullptr, *TargetGrid = nullptr;
};

// The binary format takes a text's tag from its field's type: a wide-string field is wide text
// (tag 7) even when every letter fits the ANSI code page; a date is a float (4), a count an integer (3).
TEST_F(DBGridExchange, TheBinaryFormatTagsAWideStringFieldAsWideText) {
    Source->First();
    Source->Edit();
    Source->FieldByName(u"Name"_S)->SetAsString(u"Петров"_S);
    Source->Post();
    auto Out = NewOwned<TDBGridVzExportAsVCLDBIF>();
    TBytesStream Bytes;
    ExportGridToStream(Out.get(), SourceGrid, &Bytes, true);
    const QByteArray B(static_cast<const char*>(Bytes.Memory()), qsizetype(Bytes.Size()));
    const int First = 12 + 2 * 4;  // the prefix and four column entries
    ASSERT_GT(B.size(), First + 5);
    EXPECT_EQ(int(B[First]), 7);
    EXPECT_EQ(B.mid(First + 5, 12), QByteArray("\x1f\x04\x35\x04\x42\x04\x40\x04\x3e\x04\x32\x04", 12));
    EXPECT_EQ(int(B[First + 5 + 12]), 4);
}

TEST_F(DBGridExchange, CopyAndPasteThroughTheBinaryFormatKeepsEveryValue) {
    Source->Next();  // the cursor comes back here
    auto Out = NewOwned<TDBGridVzExportAsVCLDBIF>();
    TBytesStream Bytes;
    ExportGridToStream(Out.get(), SourceGrid, &Bytes, true);
    EXPECT_EQ(Source->RecNo(), 2);

    Bytes.SetPosition(0);
    auto In = NewOwned<TDBGridVzImportAsVCLDBIF>();
    ImportGridFromStream(In.get(), TargetGrid, &Bytes, false);
    ASSERT_EQ(Target->RecordCount(), 3);
    Source->First();
    Target->First();
    for (int R = 0; R < 3; ++R, Source->Next(), Target->Next())
        for (int F = 0; F < 4; ++F) {
            Variant A = Source->Fields()->Fields(F)->AsVariant(), B = Target->Fields()->Fields(F)->AsVariant();
            EXPECT_EQ(VarIsNull(A), VarIsNull(B)) << R << ":" << F;
            if (!VarIsNull(A)) {
                EXPECT_EQ(A.AsString(), B.AsString()) << R << ":" << F;
            }
        }
}

// Every kind of field a table may hold goes through the binary format and comes back as it was:
// yes/no, large and small whole numbers, times, moments, money, decimals, long texts and bytes;
// whether the grids show long texts or not (a value travels whole, whatever the cell shows).
TEST(BinaryExchangeTypes, EveryKindOfFieldComesBackAsItWas) {
    for (const bool ShowMemoText : {true, false}) {
        SCOPED_TRACE(ShowMemoText ? "long texts shown" : "long texts not shown");
        TScriptedResponder Resp;
        TResponderScope Scope(&Resp);
        TOwned<TForm> F(NewOwned<TForm>(nullptr));
        const std::vector<std::tuple<const char16_t*, TFieldType, int>> Defs = {
            {u"B", ftBoolean, 0},   {u"L", ftLargeint, 0},  {u"S", ftSmallint, 0}, {u"Tm", ftTime, 0},
            {u"Dt", ftDateTime, 0}, {u"C", ftCurrency, 0},  {u"Bc", ftBCD, 4},     {u"Fb", ftFMTBcd, 4},
            {u"M", ftMemo, 0},      {u"Wm", ftWideMemo, 0}, {u"St", ftString, 30},
            {u"Ws", ftWideString, 30}, {u"Bl", ftBlob, 0}};
        auto Make = [&](int Records) {
            auto* T = New<TMemTableVz>(F.get());
            for (const auto& [Name, Type, Size] : Defs) T->FieldDefs()->Add(String::fromUtf16(Name), Type, Size);
            T->CreateDataSet();
            for (int R = 0; R < Records; ++R) {
                T->Append();
                T->FieldByName(u"B"_S)->SetAsBoolean(R == 0);
                T->FieldByName(u"L"_S)->SetAsLargeInt(9007199254740993LL + R);
                T->FieldByName(u"S"_S)->SetAsInteger(-7 - R);
                T->FieldByName(u"Tm"_S)->SetAsDateTime(EncodeTime(13, 45, 30, 0));
                T->FieldByName(u"Dt"_S)->SetAsDateTime(EncodeDate(2026, 12, 17) + EncodeTime(1, 2, 3, 0));
                T->FieldByName(u"C"_S)->SetAsCurrency(Currency(12345.6789));
                T->FieldByName(u"Bc"_S)->SetAsString(u"-98765,4321"_S);
                T->FieldByName(u"Fb"_S)->SetAsString(u"12345678901,2345"_S);
                T->FieldByName(u"M"_S)->SetAsString(u"строка\r\nещё"_S);
                T->FieldByName(u"Wm"_S)->SetAsString(u"Ω ∑ \U0001F600"_S);
                T->FieldByName(u"St"_S)->SetAsString(u"Сдельщина"_S);
                if (R == 1) T->FieldByName(u"Ws"_S)->Clear();
                else T->FieldByName(u"Ws"_S)->SetAsString(u"Ж\U0001F600"_S);
                T->FieldByName(u"Bl"_S)->SetAsBytes(TBytes{0, 1, 0xFF, 0x80, Byte(R)});
                T->Post();
            }
            T->First();
            auto* S = New<TDataSource>(F.get());
            S->SetDataSet(T);
            auto* G = New<TDBGridVz>(F.get());
            G->SetParent(F.get());
            G->SetDataSource(S);
            G->SetDrawMemoText(ShowMemoText);
            return std::make_pair(T, G);
        };
        auto [Source, SourceGrid] = Make(2);
        auto [Target, TargetGrid] = Make(0);
        TBytesStream Bytes;
        auto Out = NewOwned<TDBGridVzExportAsVCLDBIF>();
        ExportGridToStream(Out.get(), SourceGrid, &Bytes, true);
        Bytes.SetPosition(0);
        auto In = NewOwned<TDBGridVzImportAsVCLDBIF>();
        ImportGridFromStream(In.get(), TargetGrid, &Bytes, false);
        EXPECT_EQ(Resp.CallCount(), 0);  // no value refused
        ASSERT_EQ(Target->RecordCount(), 2);
        Source->First();
        Target->First();
        for (int R = 0; R < 2; ++R, Source->Next(), Target->Next())
            for (int I = 0; I < Source->FieldCount(); ++I) {
                TField* A = Source->Fields()->Fields(I);
                TField* B = Target->Fields()->Fields(I);
                SCOPED_TRACE(A->FieldName().toStdString() + " " + std::to_string(R));
                EXPECT_EQ(A->IsNull(), B->IsNull());
                EXPECT_EQ(A->AsString(), B->AsString());
                if (A->DataType() == ftBlob) EXPECT_EQ(A->AsBytes(), B->AsBytes());
            }
    }
}

// A grid that shows only a long text it does not show as text still takes a binary paste of it:
// the records arrive, each with its text; a text paste there writes nothing and adds no record.
TEST(BinaryExchangeTypes, AGridOfALongTextItDoesNotShowTakesItsValues) {
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    TOwned<TForm> F(NewOwned<TForm>(nullptr));
    auto Make = [&](int Records) {
        auto* T = New<TMemTableVz>(F.get());
        T->FieldDefs()->Add(u"Note"_S, ftMemo, 0);
        T->CreateDataSet();
        for (int R = 0; R < Records; ++R) T->AppendRecord({Variant(u"примечание "_S + String::number(R))});
        T->First();
        auto* S = New<TDataSource>(F.get());
        S->SetDataSet(T);
        auto* G = New<TDBGridVz>(F.get());
        G->SetParent(F.get());
        G->SetDataSource(S);
        return std::make_pair(T, G);
    };
    auto [Source, SourceGrid] = Make(2);
    auto [Target, TargetGrid] = Make(0);
    TBytesStream Bytes;
    auto Out = NewOwned<TDBGridVzExportAsVCLDBIF>();
    ExportGridToStream(Out.get(), SourceGrid, &Bytes, true);
    Bytes.SetPosition(0);
    auto In = NewOwned<TDBGridVzImportAsVCLDBIF>();
    ImportGridFromStream(In.get(), TargetGrid, &Bytes, false);
    ASSERT_EQ(Target->RecordCount(), 2);
    Target->Last();
    EXPECT_EQ(Target->FieldByName(u"Note"_S)->AsString(), u"примечание 1"_S);

    const QByteArray Text = StringToUtf16LEVz(u"текст\r\nещё"_S);
    TBytesStream TextBytes(TBytes(Text.begin(), Text.end()));
    auto TextIn = NewOwned<TDBGridVzImportAsUnicodeText>();
    Target->Last();
    ImportGridFromStream(TextIn.get(), TargetGrid, &TextBytes, false);
    EXPECT_EQ(Target->RecordCount(), 2);
    EXPECT_EQ(Resp.CallCount(), 0);
}

TEST_F(DBGridExchange, PastedNumbersLoseOnlyBlanksAndGrouping) {
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    Resp.Answer(mrYes);
    // record 1: a decimal point where the program expects a comma is refused, not read as 125;
    // record 2: grouping blanks are dropped; records 3 and 4: sums shown as money lose the sign
    const String Text = u"Сидоров\t\t12.5\t7\r\nКозлов\t\t1 234,5\t2 000\r\nИванов\t\t12345,68₽\t1\r\n"
                        u"Орлов\t\t12 345,68 "_S + FormatSettings.CurrencyString + u"\t2"_S;
    const QByteArray Utf16 = StringToUtf16LEVz(Text);
    TBytesStream Bytes(TBytes(Utf16.begin(), Utf16.end()));
    auto In = NewOwned<TDBGridVzImportAsUnicodeText>();
    ImportGridFromStream(In.get(), TargetGrid, &Bytes, false);
    EXPECT_EQ(Resp.MessageCount(), 1);
    ASSERT_EQ(Target->RecordCount(), 4);
    Target->First();
    EXPECT_EQ(Target->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);
    EXPECT_EQ(Target->FieldByName(u"Sum"_S)->AsFloat(), 1234.5);  // left as it was
    EXPECT_EQ(Target->FieldByName(u"Qty"_S)->AsInteger(), 7);
    Target->Next();
    EXPECT_EQ(Target->FieldByName(u"Sum"_S)->AsFloat(), 1234.5);
    EXPECT_EQ(Target->FieldByName(u"Qty"_S)->AsInteger(), 2000);
    for (int R = 3; R <= 4; ++R) {
        Target->Next();
        EXPECT_DOUBLE_EQ(Target->FieldByName(u"Sum"_S)->AsFloat(), 12345.68) << R;
        EXPECT_EQ(Target->FieldByName(u"Qty"_S)->AsInteger(), R - 2);
    }
}

TEST_F(DBGridExchange, KeyPickListTakesTheKeyOfAListedTextOnly) {
    TColumnVz* Qty = TargetGrid->Columns()->Items(3);
    Qty->PickList()->Add(u"сто"_S);
    Qty->PickList()->Add(u"двести"_S);
    Qty->KeyList()->Add(u"100"_S);
    Qty->KeyList()->Add(u"200"_S);
    ASSERT_EQ(Qty->GetBarType(), ctKeyPickList);
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    Resp.Answer(mrYes);
    QByteArray Text = StringToCodePage(u"\t\t\tДвести\r\n\t\t\tтриста"_S, 1251);
    TBytesStream Bytes(TBytes(Text.begin(), Text.end()));
    auto In = NewOwned<TDBGridVzImportAsText>();
    ImportGridFromStream(In.get(), TargetGrid, &Bytes, false);
    EXPECT_EQ(Resp.MessageCount(), 1);
    EXPECT_TRUE(Resp.LastCall().Text.contains(u"триста"_S));
    ASSERT_EQ(Target->RecordCount(), 2);
    Target->First();
    EXPECT_EQ(Target->FieldByName(u"Qty"_S)->AsInteger(), 200);
    Target->Next();
    EXPECT_TRUE(Target->FieldByName(u"Qty"_S)->IsNull());  // a new record, left empty
}

TEST_F(DBGridExchange, TextExportShowsTheGridsTitlesAndTexts) {
    auto Out = NewOwned<TDBGridVzExportAsText>();
    TBytesStream Bytes;
    ExportGridToStream(Out.get(), SourceGrid, &Bytes, true);
    String Text = CodePageToString(QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()),
                                              qsizetype(Bytes.Bytes().size())), 1251);
    QStringList Lines = Text.split(u"\r\n"_S);
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[0], u"Name\tDay\tSum\tQty"_S);
    EXPECT_TRUE(Lines[2].startsWith(u"Петров-1 ?\t02.03.2026\t\t100"_S)) << Lines[2].toStdString();
}

TEST_F(DBGridExchange, MultiLevelTitlesAndTheEditTextPreferenceComeFromTheGrid) {
    SourceGrid->Columns()->Items(2)->Title()->SetCaption(u"Выработка|Сумма"_S);
    SourceGrid->Columns()->Items(3)->Title()->SetCaption(u"Выработка|Кол-во"_S);
    SourceGrid->Columns()->Items(2)->SetDisplayFormat(u"#,##0.00 руб"_S);
    SourceGrid->SetUseMultiTitle(true);
    auto Bytes = [&](TDBGridVzExport* E) {
        TBytesStream Out;
        ExportGridToStream(E, SourceGrid, &Out, true);
        return QByteArray(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
    };
    auto Xml = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
    const String X = String::fromUtf8(Bytes(Xml.get()));
    EXPECT_TRUE(X.contains(u"ss:MergeAcross=\"1\"><Data ss:Type=\"String\">Выработка</Data>"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"ss:MergeDown=\"1\"><Data ss:Type=\"String\">Name</Data>"_S));
    EXPECT_TRUE(X.contains(u"ss:Index=\"3\""_S)) << X.toStdString();

    // a number column travels in texts as edited once the grids prefer the edit format
    auto Text = NewOwned<TDBGridVzExportAsText>();
    EXPECT_TRUE(CodePageToString(Bytes(Text.get()), 1251).contains(u"234,50 руб"_S));
    DBGridVzCenter()->PreferEditFormatForNumberFields = true;
    const String Edited = CodePageToString(Bytes(Text.get()), 1251);
    EXPECT_TRUE(Edited.contains(u"\t1234,5\t"_S)) << Edited.toStdString();
}

TEST_F(DBGridExchange, ClipboardCopyAndPasteBetweenTwoGridsKeepsEveryValue) {
    RegisterGridClipboardExchangeVz();
    SourceGrid->Selection()->SelectAll();
    Source->SetRecNo(2);
    DBGridVzCopySelectionRoutine(SourceGrid);
    EXPECT_EQ(Source->RecNo(), 2) << "the cursor comes back";
    for (Word F : {CF_TEXT, CF_UNICODETEXT, CsvClipboardFormat, RtfClipboardFormat, VCLDBIFClipboardFormat,
                   XMLSpreadsheetClipboardFormat})
        EXPECT_TRUE(Clipboard()->HasFormat(F)) << F;
    // the text flavour holds the titles and the shown texts, Ω included
    EXPECT_TRUE(ClipboardUnicodeText().startsWith(u"Name\tDay\tSum\tQty\r\nПетров-0 Ω\t01.03.2026"_S))
        << ClipboardUnicodeText().toStdString();

    // the target has one record and nothing selected: it is overwritten, the rest appended
    DBGridVzPasteSelectionRoutine(TargetGrid);
    EXPECT_EQ(Rows(Target), Rows(Source));

    // the binary format wins over text that is also there
    Target->First();
    Clipboard()->Open();
    Clipboard()->SetAsText(u"Чужой текст"_S);
    Clipboard()->Close();
    EXPECT_FALSE(Clipboard()->HasFormat(VCLDBIFClipboardFormat));
    DBGridVzPasteSelectionRoutine(TargetGrid);
    EXPECT_EQ(Target->FieldByName(u"Name"_S)->AsString(), u"Чужой текст"_S) << "text from another program";
    DBGridVzCopySelectionRoutine(SourceGrid);
    const QByteArray Binary = Clipboard()->GetAsHandle(VCLDBIFClipboardFormat);
    Clipboard()->Open();
    Clipboard()->SetAsHandle(CF_UNICODETEXT, StringToUtf16LEVz(u"Чужой текст"_S) + QByteArray(2, 0));
    Clipboard()->SetAsHandle(VCLDBIFClipboardFormat, Binary);
    Clipboard()->Close();
    ASSERT_TRUE(Clipboard()->HasFormat(VCLDBIFClipboardFormat));
    Target->First();
    DBGridVzPasteSelectionRoutine(TargetGrid);
    EXPECT_EQ(Rows(Target), Rows(Source));
}

TEST_F(DBGridExchange, CopyWithNothingSelectedTakesTheCurrentCellAlone) {
    RegisterGridClipboardExchangeVz();
    Source->SetRecNo(3);
    SourceGrid->SetSelectedIndex(3);
    ASSERT_EQ(SourceGrid->Selection()->SelectionType(), gstNon);
    CopyGridSelectionToClipboard(SourceGrid, false);
    EXPECT_EQ(ClipboardUnicodeText(), u"200"_S);  // no title, no line break
    TBytesStream Binary;
    GetClipboardFormatToStream(VCLDBIFClipboardFormat, &Binary);
    Binary.SetPosition(0);
    TDBGridVzImportAsVCLDBIF::TContents C = TDBGridVzImportAsVCLDBIF::ReadContents(&Binary);
    EXPECT_EQ(C.ColCount, 1);
    ASSERT_EQ(C.Values.size(), 1u);
    EXPECT_EQ(C.Values[0].AsInteger(), 200);

    // an empty data set writes nothing but the terminators
    Source->EmptyTable();
    CopyGridSelectionToClipboard(SourceGrid, false);
    EXPECT_EQ(Clipboard()->GetAsHandle(CF_UNICODETEXT), QByteArray(2, 0));
    EXPECT_TRUE(Clipboard()->GetAsHandle(VCLDBIFClipboardFormat).isEmpty());
}

TEST_F(DBGridExchange, CopyOffersTheStandardNamesAndTextPasteKeepsTabsAndLineBreaks) {
    RegisterGridClipboardExchangeVz();
    Source->First();
    Source->Edit();
    Source->FieldByName(u"Name"_S)->SetAsString(u"Петров\tмастер \"А\""_S);
    Source->Post();
    Source->Next();
    Source->Edit();
    Source->FieldByName(u"Name"_S)->SetAsString(u"\"Сидорова\r\nвторая строка\nтретья"_S);
    Source->Post();
    SourceGrid->Selection()->SelectAll();
    DBGridVzCopySelectionRoutine(SourceGrid);

    const String Text = ClipboardUnicodeText();
    EXPECT_EQ(String::fromUtf8(Clipboard()->GetAsHandle(Utf8TextClipboardFormat)), Text);
    EXPECT_TRUE(Text.contains(u"\r\n\"Петров\tмастер \"\"А\"\"\"\t"_S)) << Text.toStdString();
    const QByteArray Html = Clipboard()->GetAsHandle(HtmlClipboardFormat);
    EXPECT_TRUE(Html.contains(u"<td>&quot;Сидорова<br>вторая строка<br>третья</td>"_S.toUtf8())) << Html.toStdString();
    EXPECT_TRUE(Html.startsWith("<html>") && Html.contains("<th>Name</th>")) << Html.toStdString();
    const QByteArray Rtf = Clipboard()->GetAsHandle(RtfClipboardFormat);
    EXPECT_EQ(Clipboard()->GetAsHandle(RtfMimeClipboardFormat) + QByteArray(1, 0), Rtf);
    EXPECT_EQ(Clipboard()->GetAsHandle(RtfApplicationClipboardFormat) + QByteArray(1, 0), Rtf);
    const QByteArray Csv = Clipboard()->GetAsHandle(CsvMimeClipboardFormat);
    EXPECT_TRUE(Csv.startsWith("\"Name\";\"Day\"")) << "no byte-order mark under the standard name";
    EXPECT_EQ(Clipboard()->GetAsHandle(XMLSpreadsheetMimeClipboardFormat),
              Clipboard()->GetAsHandle(XMLSpreadsheetClipboardFormat));

    // text alone, as another program offers it, reads back into every value
    auto Options = SourceGrid->Options();
    Options.Exclude(dgTitles);
    SourceGrid->SetOptions(Options);
    DBGridVzCopySelectionRoutine(SourceGrid);
    Clipboard()->SetAsText(ClipboardUnicodeText());
    ASSERT_FALSE(Clipboard()->HasFormat(VCLDBIFClipboardFormat));
    Target->First();
    DBGridVzPasteSelectionRoutine(TargetGrid);
    EXPECT_EQ(Rows(Target), Rows(Source));
}

TEST_F(DBGridExchange, CopyOfTheCurrentCellLeavesARecordBeingEditedInEdit) {
    RegisterGridClipboardExchangeVz();
    Source->SetRecNo(2);
    SourceGrid->SetSelectedIndex(0);
    Source->Edit();
    Source->FieldByName(u"Name"_S)->SetAsString(u"Правка"_S);
    CopyGridSelectionToClipboard(SourceGrid, false);
    EXPECT_EQ(ClipboardUnicodeText(), u"Правка"_S);
    EXPECT_EQ(Source->State(), dsEdit);
    Source->Cancel();
    EXPECT_EQ(Source->FieldByName(u"Name"_S)->AsString(), u"Петров-1 Ω"_S) << "nothing was posted";
}

TEST_F(DBGridExchange, PasteFollowsTheTargetsSelection) {
    RegisterGridClipboardExchangeVz();
    auto PasteText = [&](const String& Text) {
        Clipboard()->SetAsText(Text);
        PasteGridFromClipboard(TargetGrid, false);
    };
    Target->AppendRecord({Variant(u"Второй"_S), Variant::Null(), Variant(2.0), Variant(2)});
    Target->AppendRecord({Variant(u"Третий"_S), Variant::Null(), Variant(3.0), Variant(3)});
    TDBGridVzSelection* Sel = TargetGrid->Selection();

    // a rectangle of two columns over records 2..3: the third value of each line is dropped, the
    // lines beyond the rectangle are not appended
    Sel->Rect()->Select(2, Bm(Target, 2), false);
    Sel->Rect()->Select(3, Bm(Target, 3), true);
    ASSERT_EQ(Sel->SelectionType(), gstRectangle);
    PasteText(u"20,5\t21\t99\r\n30,5\t31\t99\r\n40\t41"_S);
    EXPECT_EQ(Rows(Target).mid(1), (QStringList{u"Второй|<null>|20,5|21"_S, u"Третий|<null>|30,5|31"_S}));
    EXPECT_EQ(Target->RecordCount(), 3);

    // selected columns: every record from the first, nothing appended
    Sel->Clear();
    Sel->Columns()->Select(TargetGrid->Columns()->Items(0), false);
    PasteText(u"А\r\nБ\r\nВ\r\nГ"_S);
    EXPECT_EQ(Rows(Target).size(), 3);
    EXPECT_TRUE(Rows(Target)[2].startsWith(u"В|"_S));

    // a record being inserted: the rows go in ahead of the current record, in their order
    Sel->Clear();
    Target->SetRecNo(2);
    Target->Insert();
    PasteText(u"Новый-1\r\nНовый-2"_S);
    EXPECT_EQ(Target->State(), dsBrowse) << "several rows are all posted";
    QStringList Names;
    for (const String& R : Rows(Target)) Names << R.section(u'|', 0, 0);
    EXPECT_EQ(Names, (QStringList{u"А"_S, u"Новый-1"_S, u"Новый-2"_S, u"Б"_S, u"В"_S}));
}

// A paste into the column a table is sorted by: each record moves when its row is written, yet
// every row of the paste goes to the record that stood at its place when the paste began, in the
// whole column, a rectangle and from the current record down alike.
TEST_F(DBGridExchange, APasteOrAClearOfTheSortedColumnReachesTheRecordsThatStoodThere) {
    RegisterGridClipboardExchangeVz();
    Target->AppendRecord({Variant(u"Б"_S), Variant::Null(), Variant(2.0), Variant(2)});
    Target->AppendRecord({Variant(u"В"_S), Variant::Null(), Variant(3.0), Variant(3)});
    Target->SetSortOrder(u"Qty"_S);
    TDBGridVzSelection* Sel = TargetGrid->Selection();
    auto Qtys = [&] {
        QStringList Out;
        for (const String& R : Rows(Target)) Out << R.section(u'|', 0, 0) + u"="_S + R.section(u'|', 3, 3);
        return Out;
    };
    ASSERT_EQ(Qtys(), (QStringList{u"Петров-0 Ω=0"_S, u"Б=2"_S, u"В=3"_S}));
    struct Case {
        const char* What;
        std::function<void()> Select;
        String Paste;
        QStringList Expected;
    } Cases[] = {
        {"column", [&] { Sel->Columns()->Select(TargetGrid->Columns()->Items(3), false); }, u"90\r\n80\r\n70"_S,
         {u"В=70"_S, u"Б=80"_S, u"Петров-0 Ω=90"_S}},
        {"rectangle",
         [&] {
             Sel->Rect()->Select(3, Bm(Target, 1), false);
             Sel->Rect()->Select(3, Bm(Target, 2), true);
         },
         u"95\r\n5"_S, {u"Б=5"_S, u"Петров-0 Ω=90"_S, u"В=95"_S}},
        {"current record down",
         [&] {
             Target->SetRecNo(1);
             TargetGrid->SetSelectedIndex(3);
         },
         u"99\r\n1\r\n50"_S, {u"Петров-0 Ω=1"_S, u"В=50"_S, u"Б=99"_S}},
    };
    for (const Case& C : Cases) {
        Sel->Clear();
        C.Select();
        Clipboard()->SetAsText(C.Paste);
        PasteGridFromClipboard(TargetGrid, false);
        EXPECT_EQ(Qtys(), C.Expected) << C.What;
        EXPECT_EQ(Target->RecordCount(), 3) << C.What;
    }

    // Clearing a rectangle of the sorted column: each emptied record goes to the top, yet only the
    // records of the rectangle are emptied.
    TargetGrid->SetOptions(TargetGrid->Options() - dgConfirmDelete);
    Target->SetSortOrder(u"Name"_S);
    Sel->Clear();
    Sel->Rect()->Select(0, Bm(Target, 2), false);
    Sel->Rect()->Select(0, Bm(Target, 3), true);
    DeleteGridSelection(TargetGrid, false);
    QStringList Cleared = Qtys();
    Cleared.sort();  // the two emptied records come in either order
    EXPECT_EQ(Cleared, (QStringList{u"<null>=1"_S, u"<null>=50"_S, u"Б=99"_S}));
}

TEST_F(DBGridExchange, DeleteAsksByWhatIsSelectedAndDoesOnlyThat) {
    RegisterGridClipboardExchangeVz();
    SourceGrid->SetOptions(SourceGrid->Options() + dgConfirmDelete);
    TDBGridVzSelection* Sel = SourceGrid->Selection();
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);

    // whole columns: asked like a rectangle; Cancel leaves everything
    Sel->Columns()->Select(SourceGrid->Columns()->Items(2), false);
    Resp.Answer(mrCancel);
    DBGridVzDeleteSelectionRoutine(SourceGrid);
    EXPECT_EQ(Resp.LastCall().Text, u"Очистить выделенные ячейки?"_S);
    EXPECT_EQ(Source->FieldByName(u"Sum"_S)->AsFloat(), 1234.5);
    Resp.Answer(mrOk);
    DBGridVzDeleteSelectionRoutine(SourceGrid);
    EXPECT_EQ(Rows(Source), (QStringList{u"Петров-0 Ω|01.03.2026|<null>|0"_S, u"Петров-1 Ω|02.03.2026|<null>|100"_S,
                                         u"Петров-2 Ω|03.03.2026|<null>|200"_S}));

    // a cut rectangle is copied, then its cells are cleared; the records stay
    Sel->Clear();
    Sel->Rect()->Select(0, Bm(Source, 2), false);
    Sel->Rect()->Select(1, Bm(Source, 3), true);
    Source->First();
    Resp.Answer(mrOk);
    DBGridVzCutSelectionRoutine(SourceGrid);
    EXPECT_EQ(Resp.LastCall().Text, u"Очистить выделенные ячейки?"_S);
    EXPECT_EQ(ClipboardUnicodeText(), u"Name\tDay\r\nПетров-1 Ω\t02.03.2026\r\nПетров-2 Ω\t03.03.2026"_S);
    EXPECT_EQ(Rows(Source).mid(1), (QStringList{u"<null>|<null>|<null>|100"_S, u"<null>|<null>|<null>|200"_S}));
    EXPECT_EQ(Source->RecNo(), 1) << "the cursor comes back";

    // two selected records: counted in the question, deleted, the selection emptied
    Sel->Clear();
    Source->SetRecNo(1);
    SourceGrid->SelectedRows()->SetCurrentRowSelectedValue(true);
    Source->SetRecNo(3);
    SourceGrid->SelectedRows()->SetCurrentRowSelectedValue(true);
    Resp.Answer(mrOk);
    DBGridVzDeleteSelectionRoutine(SourceGrid);
    EXPECT_EQ(Resp.LastCall().Text, u"Удалить 2 выбранных записей?"_S);
    EXPECT_EQ(Rows(Source), (QStringList{u"<null>|<null>|<null>|100"_S}));
    EXPECT_EQ(SourceGrid->SelectedRows()->Count(), 0);

    // everything
    Sel->SelectAll();
    Resp.Answer(mrOk);
    DBGridVzDeleteSelectionRoutine(SourceGrid);
    EXPECT_EQ(Resp.LastCall().Text, u"Удалить все записи?"_S);
    EXPECT_TRUE(Source->IsEmpty());
}

// Workers with a shop looked up by its code.
TEST_F(DBGridExchange, ALookupColumnTakesTheKeyOfTheWholeTextAndTravelsAsItsKey) {
    auto* Shops = New<TMemTableVz>(Form);
    Shops->FieldDefs()->Add(u"Code"_S, ftInteger);
    Shops->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    Shops->CreateDataSet();
    Shops->AppendRecord({Variant(1), Variant(u"Цех №1"_S)});
    Shops->AppendRecord({Variant(2), Variant(u"Цех №12"_S)});
    auto MakeWorkers = [&] {
        auto* T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Shop"_S, ftInteger);
        for (int I = 0; I < T->FieldDefs()->Count(); ++I) T->FieldDefs()->Items(I)->CreateField(T);
        TField* Look = New<TWideStringField>(T);
        Look->SetFieldName(u"ShopTitle"_S);
        Look->SetFieldKind(fkLookup);
        Look->SetSize(20);
        Look->SetKeyFields(u"Shop"_S);
        Look->SetLookupDataSet(Shops);
        Look->SetLookupKeyFields(u"Code"_S);
        Look->SetLookupResultField(u"Title"_S);
        Look->SetDataSet(T);
        T->CreateDataSet();
        T->FieldByName(u"Shop"_S)->SetVisible(false);
        return T;
    };
    TMemTableVz* Workers = MakeWorkers();
    TDBGridVz* Grid = MakeGrid(Workers);
    ASSERT_EQ(Grid->VisibleColumns().Count(), 2);

    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    Resp.Answer(mrYes);
    // "цех №1" is the first shop whatever the case; "Цех №" begins both titles but is neither
    QByteArray Text = StringToCodePage(u"Петров\tцех №1\r\nСидоров\tЦЕХ №12\r\nКозлов\tЦех №"_S, 1251);
    TBytesStream Bytes(TBytes(Text.begin(), Text.end()));
    auto In = NewOwned<TDBGridVzImportAsText>();
    ImportGridFromStream(In.get(), Grid, &Bytes, false);
    EXPECT_EQ(Resp.MessageCount(), 1);
    EXPECT_TRUE(Resp.LastCall().Text.contains(u"Цех №"_S));
    EXPECT_EQ(Rows(Workers), (QStringList{u"Петров|1|Цех №1"_S, u"Сидоров|2|Цех №12"_S, u"Козлов|<null>|<null>"_S}));

    // between two such grids the shop travels as its key
    TMemTableVz* Copy = MakeWorkers();
    TDBGridVz* CopyGrid = MakeGrid(Copy);
    TBytesStream Binary;
    ExportGridToStream(NewOwned<TDBGridVzExportAsVCLDBIF>().get(), Grid, &Binary, true);
    Binary.SetPosition(0);
    ImportGridFromStream(NewOwned<TDBGridVzImportAsVCLDBIF>().get(), CopyGrid, &Binary, false);
    EXPECT_EQ(Rows(Copy), Rows(Workers));
}

// A lookup over two key fields takes a pasted value as its two keys, written one after the other:
// the first key's change handler may free the table (a window closed from it), and the paste ends
// there instead of writing the second key into the freed table. So too for the binary format.
TEST_F(DBGridExchange, ALookupOfTwoKeysWhoseFirstKeysHandlerFreesTheTableEndsThePaste) {
    auto* Shops = New<TMemTableVz>(Form);
    Shops->FieldDefs()->Add(u"Plant"_S, ftInteger);
    Shops->FieldDefs()->Add(u"Code"_S, ftInteger);
    Shops->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    Shops->CreateDataSet();
    Shops->AppendRecord({Variant(1), Variant(7), Variant(u"Цех №7"_S)});
    auto MakeWorkers = [&] {
        auto* T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Plant"_S, ftInteger);
        T->FieldDefs()->Add(u"Shop"_S, ftInteger);
        for (int I = 0; I < T->FieldDefs()->Count(); ++I) T->FieldDefs()->Items(I)->CreateField(T);
        TField* Look = New<TWideStringField>(T);
        Look->SetFieldName(u"ShopTitle"_S);
        Look->SetFieldKind(fkLookup);
        Look->SetSize(20);
        Look->SetKeyFields(u"Plant;Shop"_S);
        Look->SetLookupDataSet(Shops);
        Look->SetLookupKeyFields(u"Plant;Code"_S);
        Look->SetLookupResultField(u"Title"_S);
        Look->SetDataSet(T);
        T->CreateDataSet();
        T->FieldByName(u"Plant"_S)->SetVisible(false);
        T->FieldByName(u"Shop"_S)->SetVisible(false);
        return T;
    };
    // the binary copy of a record whose lookup stands for plant 1, shop 7
    TMemTableVz* From = MakeWorkers();
    From->AppendRecord({Variant(u"Петров"_S), Variant(1), Variant(7)});
    TDBGridVz* FromGrid = MakeGrid(From);
    ASSERT_EQ(FromGrid->VisibleColumns().Count(), 2);
    TBytesStream Binary;
    ExportGridToStream(NewOwned<TDBGridVzExportAsVCLDBIF>().get(), FromGrid, &Binary, true);
    for (bool AsBinary : {false, true}) {
        SCOPED_TRACE(AsBinary ? "binary" : "text");
        TMemTableVz* T = MakeWorkers();
        T->AppendRecord({Variant(u"Сидоров"_S), Variant(), Variant()});
        TDBGridVz* Grid = MakeGrid(T);
        ASSERT_EQ(Grid->VisibleColumns().Count(), 2);
        TMemTableVz* Table = T;
        int Calls = 0;
        T->FieldByName(u"Plant"_S)->OnChange = [&](TField*) {
            if (++Calls > 1 || !T) return;
            T = nullptr;
            Table->Free();
        };
        try {
            if (AsBinary) {
                Binary.SetPosition(0);
                ImportGridFromStream(NewOwned<TDBGridVzImportAsVCLDBIF>().get(), Grid, &Binary, false);
            } else {
                QByteArray Text = StringToCodePage(u"Петров\tЦех №7"_S, 1251);
                TBytesStream Bytes(TBytes(Text.begin(), Text.end()));
                ImportGridFromStream(NewOwned<TDBGridVzImportAsText>().get(), Grid, &Bytes, false);
            }
        } catch (const EAbort&) {
        }
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(T, nullptr);
    }
}

TEST_F(DBGridExchange, SelectedRecordsExportWithTheirOwnFooterTotalsAndTheGridsLooks) {
    SourceGrid->SetFooterRowCount(1);
    SourceGrid->Columns()->Items(0)->Footer()->SetValueType(fvtCount);
    SourceGrid->Columns()->Items(3)->Footer()->SetValueType(fvtSum);
    SourceGrid->Columns()->Items(0)->SetColor(clYellow);
    SourceGrid->Columns()->Items(0)->Font()->SetStyle(TFontStyles{fsBold});
    SourceGrid->OnGetCellParams = [this](TObject*, TColumnVz* Column, TFont*, TColor& Background, TGridDrawState) {
        if (Column->FieldName() == u"Qty"_S && Source->FieldByName(u"Qty"_S)->AsInteger() == 200) Background = clRed;
    };
    for (int R : {1, 3}) {
        Source->SetRecNo(R);
        SourceGrid->SelectedRows()->SetCurrentRowSelectedValue(true);
    }
    Source->SetRecNo(2);
    auto Export = [&](TDBGridVzExport* E) {
        TBytesStream Bytes;
        ExportGridToStream(E, SourceGrid, &Bytes, false);
        return QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size()));
    };
    // the footers count and sum the two records exported, not the grid's three
    EXPECT_EQ(CodePageToString(Export(NewOwned<TDBGridVzExportAsText>().get()), 1251),
              u"Name\tDay\tSum\tQty\r\nПетров-0 ?\t01.03.2026\t1234,5\t0\r\nПетров-2 ?\t03.03.2026\t1236,5\t200\r\n2\t\t\t200"_S);
    EXPECT_EQ(Source->RecNo(), 2);

    // a total of a large-integer column is written like any other
    auto* Big = New<TMemTableVz>(Form);
    Big->FieldDefs()->Add(u"Big"_S, ftLargeint);
    Big->CreateDataSet();
    Big->AppendRecord({Variant(Int64(5000000000000))});
    Big->AppendRecord({Variant(Int64(7))});
    TDBGridVz* BigGrid = MakeGrid(Big);
    BigGrid->SetFooterRowCount(1);
    BigGrid->Columns()->Items(0)->Footer()->SetValueType(fvtSum);
    TBytesStream BigText;
    ExportGridToStream(NewOwned<TDBGridVzExportAsText>().get(), BigGrid, &BigText, true);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(BigText.Bytes().data()), qsizetype(BigText.Bytes().size())),
              QByteArray("Big\r\n5000000000000\r\n7\r\n5000000000007"));

    auto Colored = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
    Colored->SetOptions({xmlssColoredVz});
    const String X = String::fromUtf8(Export(Colored.get()));
    EXPECT_TRUE(X.contains(u"<Interior ss:Color=\"#FFFF00\" ss:Pattern=\"Solid\"/>"_S));
    EXPECT_TRUE(X.contains(u"<Interior ss:Color=\"#FF0000\" ss:Pattern=\"Solid\"/>"_S)) << "the cell event's colour";
    EXPECT_TRUE(X.contains(u"ss:Bold=\"1\""_S));
    const String Plain = String::fromUtf8(Export(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get()));
    EXPECT_FALSE(Plain.contains(u"#FFFF00"_S)) << "without colours every cell takes the grid's";
    EXPECT_TRUE(Plain.contains(u"<Interior ss:Color=\"#FFFFFF\" ss:Pattern=\"Solid\"/>"_S));
}

// A count footer counts the exported records whatever its column shows: a column of no field
// (the grid counts there too) and one whose footer names no field of the table.
TEST_F(DBGridExchange, CountFootersCountTheExportedRecordsOnAColumnOfNoField) {
    SourceGrid->Columns()->Add()->SetFieldName(u"Name"_S);
    SourceGrid->Columns()->Add()->Title()->SetCaption(u"N"_S);
    SourceGrid->Columns()->Add()->SetFieldName(u"Qty"_S);
    SourceGrid->SetFooterRowCount(1);
    for (int C = 0; C < 3; ++C) SourceGrid->Columns()->Items(C)->Footer()->SetValueType(fvtCount);
    SourceGrid->Columns()->Items(2)->Footer()->SetFieldName(u"NoSuchField"_S);
    SourceGrid->SumList()->SetActive(true);
    for (int R : {1, 3}) {
        Source->SetRecNo(R);
        SourceGrid->SelectedRows()->SetCurrentRowSelectedValue(true);
    }
    EXPECT_EQ(SourceGrid->GetFooterValue(0, SourceGrid->Columns()->Items(1)), u"3"_S) << "the grid counts on it";
    TBytesStream Bytes;
    ExportGridToStream(NewOwned<TDBGridVzExportAsText>().get(), SourceGrid, &Bytes, false);
    const QByteArray Text(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size()));
    EXPECT_TRUE(Text.endsWith("\r\n2\t2\t2")) << Text.toStdString();
}

// Totals of a float column holding an infinity, and of whole numbers beyond what the money type
// holds, are written as the grid shows them: the export does not fail on them.
TEST_F(DBGridExchange, FooterTotalsBeyondTheMoneyTypeExportAsTheGridShowsThem) {
    auto* Wide = New<TMemTableVz>(Form);
    Wide->FieldDefs()->Add(u"F"_S, ftFloat);
    Wide->FieldDefs()->Add(u"Big"_S, ftLargeint);
    Wide->CreateDataSet();
    Wide->AppendRecord({Variant(1.5), Variant(Int64(5000000000000000))});
    Wide->AppendRecord({Variant(std::numeric_limits<double>::infinity()), Variant(Int64(5000000000000000))});
    TDBGridVz* WideGrid = MakeGrid(Wide);
    WideGrid->SetFooterRowCount(1);
    WideGrid->SumList()->SetActive(true);
    for (int C = 0; C < 2; ++C) WideGrid->Columns()->Items(C)->Footer()->SetValueType(fvtSum);
    EXPECT_EQ(WideGrid->GetFooterValue(0, WideGrid->Columns()->Items(0)).toStdString(), "INF");
    EXPECT_EQ(WideGrid->GetFooterValue(0, WideGrid->Columns()->Items(1)).toStdString(), "1E16");
    TBytesStream Text;
    ASSERT_NO_THROW(ExportGridToStream(NewOwned<TDBGridVzExportAsText>().get(), WideGrid, &Text, true));
    const QByteArray Written(reinterpret_cast<const char*>(Text.Bytes().data()), qsizetype(Text.Bytes().size()));
    EXPECT_TRUE(Written.endsWith("\r\nINF\t1E16")) << Written.toStdString();
}

// A footer that shows a field's value, and a footer event that looks at the data, show the record
// that is current in the grid: the export writes them for that record, not for the last one its
// walk went through.
TEST_F(DBGridExchange, FieldValueFootersExportTheRecordCurrentInTheGrid) {
    SourceGrid->SetFooterRowCount(1);
    SourceGrid->Columns()->Items(0)->Footer()->SetValueType(fvtFieldValue);
    SourceGrid->Columns()->Items(0)->Footer()->SetFieldName(u"Name"_S);
    SourceGrid->Columns()->Items(3)->Footer()->SetValueType(fvtSum);
    SourceGrid->OnGetFooterParams = [this](TObject*, int, int, TColumnVz* Column, TFont*, TColor&, TAlignment&,
                                           TGridDrawState, String& Text) {
        if (Column->FieldName() == u"Day"_S) Text = u"к "_S + Source->FieldByName(u"Day"_S)->AsString();
    };
    auto Footer = [&](bool WholeGrid) {
        TBytesStream Bytes;
        ExportGridToStream(NewOwned<TDBGridVzExportAsUnicodeText>().get(), SourceGrid, &Bytes, WholeGrid);
        const String Text = Utf16LEToStringVz(
            QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size())));
        return Text.split(u"\r\n"_S).last();
    };
    Source->SetRecNo(2);
    EXPECT_EQ(Footer(true), u"Петров-1 Ω\tк 02.03.2026\t\t300"_S) << "the whole grid";
    EXPECT_EQ(Source->RecNo(), 2);

    // selected records: the current one need not be among them
    for (int R : {1, 3}) {
        Source->SetRecNo(R);
        SourceGrid->SelectedRows()->SetCurrentRowSelectedValue(true);
    }
    Source->SetRecNo(2);
    EXPECT_EQ(Footer(false), u"Петров-1 Ω\tк 02.03.2026\t\t200"_S) << "selected records";
    EXPECT_EQ(Source->RecNo(), 2);
}

// A table still reading from its driver knows of a few records only; the whole grid, a selected
// column and a Copy of everything still go to the end of the data.
// A paste into a table that writes its records through its driver is undone as a whole when the
// user stops it at a refused value: the record left open is cancelled first, and a cancel handler
// that frees the table (a window closed from it) ends the undo there.
TEST_F(DBGridExchange, APasteUndoneWhoseCancelFreesTheTableEndsThere) {
    int Next = 0;
    auto Driver = NewOwned<TDataDriverVz>(nullptr);
    Driver->OnBuildDataStruct = [](TDataDriverVz*, TMTDataStructVz* S) { S->BuildDataFieldForDef(u"Id"_S, ftInteger, 0, 0); };
    Driver->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, bool& Eof) {
        Eof = Next >= 3;
        if (!Eof) Rec->SetDataValue(0, dvvValueVz, Variant(++Next));
    };
    auto* T = New<TMemTableVz>(Form);
    T->SetFetchAllOnOpen(true);
    T->SetDataDriver(Driver.get());
    T->SetCachedUpdates(false);
    T->Open();
    TDBGridVz* Grid = MakeGrid(T);
    ASSERT_EQ(T->RecordCount(), 3);
    T->First();
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    Resp.Answer(mrNo);  // the refused second value stops the paste
    TMemTableVz* Table = T;
    int Cancels = 0;
    T->AfterCancel = [&](TDataSet*) {
        if (++Cancels > 1 || !T) return;
        T = nullptr;
        Table->Free();
    };
    auto In = NewOwned<TDBGridVzImportAsUnicodeText>();
    TBytesStream Text;
    const QByteArray Bytes = StringToUtf16LEVz(u"7\r\nсемь"_S);
    Text.WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
    Text.SetPosition(0);
    try {
        ImportGridFromStream(In.get(), Grid, &Text, false);
    } catch (const EAbort&) {
    }
    EXPECT_EQ(Resp.MessageCount(), 1);
    EXPECT_EQ(Cancels, 1);
    EXPECT_EQ(T, nullptr);
    Driver.reset();
}

TEST_F(DBGridExchange, WholeGridColumnsAndCopyReachTheEndOfATableStillReading) {
    RegisterGridClipboardExchangeVz();
    constexpr int Count = 500;
    struct TCase {
        const char* Name;
        std::function<String(TDBGridVz*)> Export;
    };
    auto TextOf = [](TDBGridVz* Grid, bool WholeGrid) {
        TBytesStream Bytes;
        ExportGridToStream(NewOwned<TDBGridVzExportAsUnicodeText>().get(), Grid, &Bytes, WholeGrid);
        return Utf16LEToStringVz(QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()),
                                            qsizetype(Bytes.Bytes().size())));
    };
    const TCase Cases[] = {
        {"whole grid", [&](TDBGridVz* G) { return TextOf(G, true); }},
        {"selected column",
         [&](TDBGridVz* G) {
             G->Selection()->Columns()->Select(G->Columns()->Items(0), false);
             return TextOf(G, false);
         }},
        {"copy of everything",
         [&](TDBGridVz* G) {
             G->Selection()->SelectAll();
             CopyGridSelectionToClipboard(G, false);
             return ClipboardUnicodeText();
         }},
    };
    for (const TCase& C : Cases) {
        int Next = 0;
        auto Driver = NewOwned<TDataDriverVz>(nullptr);
        Driver->OnBuildDataStruct = [](TDataDriverVz*, TMTDataStructVz* S) {
            S->BuildDataFieldForDef(u"Id"_S, ftInteger, 0, 0);
        };
        Driver->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, bool& Eof) {
            Eof = Next >= Count;
            if (!Eof) Rec->SetDataValue(0, dvvValueVz, Variant(++Next));
        };
        auto* T = New<TMemTableVz>(Form);
        T->SetFetchAllOnOpen(false);
        T->SetDataDriver(Driver.get());
        T->Open();
        TDBGridVz* Grid = MakeGrid(T);
        ASSERT_LT(T->RecordCount(), Count) << C.Name << ": the table has not read everything yet";
        QStringList Lines = C.Export(Grid).split(u"\r\n"_S, Qt::SkipEmptyParts);
        if (!Lines.isEmpty() && Lines.last().endsWith(QChar(0))) Lines.last().chop(1);
        ASSERT_EQ(Lines.size(), Count + 1) << C.Name;
        EXPECT_EQ(Lines[0], u"Id"_S) << C.Name;
        EXPECT_EQ(Lines[Count], u"500"_S) << C.Name;
        EXPECT_EQ(T->RecNo(), 1) << C.Name << ": the cursor comes back";
        T->SetDataDriver(nullptr);
        FreeAndNil(Grid);
    }
}

// A decimal (what a server's numeric becomes) leaves the grid as a number: a "Number" cell with a
// point in the workbook and a float in the binary format, which the binary import reads back.
// A cell whose value is a key, or which its field's own handler turns into text, goes into a
// workbook as the text the grid shows for it: a key pick-list column as its listed text, a field
// with a text handler as its text; other columns keep their typed values.
TEST_F(DBGridExchange, WorkbookCellsOfKeysAndHandledFieldsHoldTheirTexts) {
    TColumnVz* Qty = SourceGrid->Columns()->Items(3);
    for (const char16_t* T : {u"ноль", u"сто", u"двести"}) Qty->PickList()->Add(String::fromUtf16(T));
    for (const char16_t* K : {u"0", u"100", u"200"}) Qty->KeyList()->Add(String::fromUtf16(K));
    ASSERT_EQ(Qty->GetBarType(), ctKeyPickList);
    Source->FieldByName(u"Sum"_S)->OnGetText = [](TField* F, String& Text, bool) {
        Text = F->IsNull() ? u"нет"_S : u"руб. "_S + F->AsString();
    };
    TBytesStream Bytes;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), SourceGrid, &Bytes, true);
    const String X = String::fromUtf8(
        QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size())));
    auto Cell = [](const char* Type, const String& Text) {
        return u"<Data ss:Type=\""_S + String::fromLatin1(Type) + u"\">"_S + Text + u"</Data>"_S;
    };
    for (const String& Shown : {u"ноль"_S, u"сто"_S, u"двести"_S, u"руб. 1234,5"_S, u"нет"_S, u"руб. 1236,5"_S})
        EXPECT_TRUE(X.contains(Cell("String", Shown))) << Shown.toStdString() << "\n" << X.toStdString();
    for (const String& Bare : {u"0"_S, u"100"_S, u"200"_S, u"1234.5"_S})
        EXPECT_FALSE(X.contains(Cell("Number", Bare))) << Bare.toStdString();
    EXPECT_TRUE(X.contains(Cell("DateTime", u"2026-03-01T00:00:00.000"_S)));
    EXPECT_TRUE(X.contains(Cell("String", u"Петров-1 Ω"_S)));

    // a column that looks its key up in a list of its own shows, and exports, the list's text
    auto* Shops = New<TMemTableVz>(Form);
    Shops->FieldDefs()->Add(u"Code"_S, ftInteger);
    Shops->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    Shops->CreateDataSet();
    Shops->AppendRecord({Variant(7), Variant(u"Цех №7"_S)});
    auto* Workers = New<TMemTableVz>(Form);
    Workers->FieldDefs()->Add(u"Shop"_S, ftInteger);
    Workers->CreateDataSet();
    Workers->AppendRecord({Variant(7)});
    TDBGridVz* Grid = MakeGrid(Workers);
    TColumnVz* Shop = Grid->Columns()->Items(0);
    Shop->LookupParams()->SetKeyFieldNames(u"Shop"_S);
    Shop->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    Shop->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    Shop->LookupParams()->SetLookupDataSet(Shops);
    ASSERT_TRUE(Shop->LookupParams()->LookupActive());
    ASSERT_EQ(Shop->DisplayText(), u"Цех №7"_S);
    TBytesStream Looked;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), Grid, &Looked, true);
    const String L = String::fromUtf8(
        QByteArray(reinterpret_cast<const char*>(Looked.Bytes().data()), qsizetype(Looked.Bytes().size())));
    EXPECT_TRUE(L.contains(Cell("String", u"Цех №7"_S))) << L.toStdString();
    EXPECT_FALSE(L.contains(Cell("Number", u"7"_S)));
}

TEST_F(DBGridExchange, DecimalsTravelAsNumbers) {
    auto MakeDecimals = [&](std::initializer_list<Variant> Values) {
        auto* T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Amount"_S, ftFMTBcd, 2);
        T->CreateDataSet();
        for (const Variant& V : Values) T->AppendRecord({V});
        T->First();
        return T;
    };
    TMemTableVz* Decimals =
        MakeDecimals({VarFMTBcdCreate(1234.5, 18, 2), VarFMTBcdCreate(-0.05, 18, 2), Variant::Null()});
    TDBGridVz* Grid = MakeGrid(Decimals);
    auto Export = [&](TDBGridVzExport* E) {
        TBytesStream Bytes;
        ExportGridToStream(E, Grid, &Bytes, true);
        return QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size()));
    };
    const String X = String::fromUtf8(Export(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get()));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">1234.5</Data>"_S)) << X.toStdString();
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"Number\">-0.05</Data>"_S)) << X.toStdString();
    EXPECT_FALSE(X.contains(u"1234,5"_S));

    const QByteArray Binary = Export(NewOwned<TDBGridVzExportAsVCLDBIF>().get());
    TBytesStream In;
    In.WriteBuffer(Binary.constData(), Integer(Binary.size()));
    In.SetPosition(0);
    TDBGridVzImportAsVCLDBIF::TContents C = TDBGridVzImportAsVCLDBIF::ReadContents(&In);
    ASSERT_EQ(C.Values.size(), 3u);
    EXPECT_EQ(C.Values[0].VType(), varDouble);
    EXPECT_EQ(C.Values[0].AsDouble(), 1234.5);
    EXPECT_EQ(C.Values[1].AsDouble(), -0.05);
    EXPECT_TRUE(VarIsNull(C.Values[2]));

    TMemTableVz* Back = MakeDecimals({});
    TDBGridVz* BackGrid = MakeGrid(Back);
    In.SetPosition(0);
    ImportGridFromStream(NewOwned<TDBGridVzImportAsVCLDBIF>().get(), BackGrid, &In, false);
    EXPECT_EQ(Rows(Back), Rows(Decimals));
}

}  // namespace

namespace {

// The RTF table measures the grid's columns at the resolution the grid draws at (its window's),
// whatever resolution the program's fonts are set for.
TEST_F(DBGridExchange, RtfWidthsFollowTheGridsOwnResolution) {
    SourceGrid->HandleNeeded();
    ASSERT_TRUE(SourceGrid->HandleAllocated());
    const int dpi = SourceGrid->Handle()->logicalDpiX();
    for (int C = 0; C < SourceGrid->Columns()->Count(); ++C) SourceGrid->Columns()->Items(C)->SetWidth(120);
    struct ProgramDpi {
        int Was = Screen->PixelsPerInch();
        ~ProgramDpi() { Screen->SetPixelsPerInch(Was); }
    } keep;
    Screen->SetPixelsPerInch(dpi * 2);
    auto Rtf = NewOwned<TDBGridVzExportAsRTF>();
    TBytesStream Out;
    ExportGridToStream(Rtf.get(), SourceGrid, &Out, true);
    const QByteArray R(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
    const QByteArray first = "\\cellx" + QByteArray::number(int(120.0 / dpi * 1440));
    EXPECT_TRUE(R.contains(first)) << first.constData() << "\n" << R.left(600).constData();
}

}  // namespace

// A rectangle whose first or last record has gone from the data (deleted, or hidden by a filter) is
// drawn as no cells at all: Copy, Paste and Delete then reach no record, rather than failing on the
// missing record or running on to the end of the data.
TEST_F(DBGridExchange, ARectangleWhoseCornerRecordIsGoneConcernsNoRecord) {
    RegisterGridClipboardExchangeVz();
    SourceGrid->SetOptions(SourceGrid->Options() - dgConfirmDelete);
    Source->AppendRecord({Variant(u"Четвёртый"_S), Variant::Null(), Variant(4.0), Variant(300)});
    TDBGridVzSelection* Sel = SourceGrid->Selection();
    const QStringList Before = Rows(Source);
    struct Case {
        const char* What;
        std::function<void()> Hide, Show;
    } Cases[] = {
        {"bottom hidden by a filter",
         [&] {
             Source->SetFilter(u"Qty <> 200"_S);
             Source->SetFiltered(true);
         },
         [&] { Source->SetFiltered(false); }},
        {"top hidden by a filter",
         [&] {
             Source->SetFilter(u"Qty <> 100"_S);
             Source->SetFiltered(true);
         },
         [&] { Source->SetFiltered(false); }},
    };
    for (const Case& C : Cases) {
        Sel->Clear();
        Sel->Rect()->Select(0, Bm(Source, 2), false);
        Sel->Rect()->Select(3, Bm(Source, 3), true);
        C.Hide();
        ASSERT_EQ(Sel->SelectionType(), gstRectangle) << C.What;
        EXPECT_NO_THROW(CopyGridSelectionToClipboard(SourceGrid, false)) << C.What;
        EXPECT_EQ(ClipboardUnicodeText(), u"Name\tDay\tSum\tQty"_S) << C.What;
        Clipboard()->SetAsText(u"Х\t\t1\t1"_S);
        EXPECT_NO_THROW(PasteGridFromClipboard(SourceGrid, false)) << C.What;
        EXPECT_NO_THROW(DeleteGridSelection(SourceGrid, false)) << C.What;
        C.Show();
        EXPECT_EQ(Rows(Source), Before) << C.What;
    }

    // the top record deleted: a grid that clears its selection drops the rectangle at once; one
    // that keeps it reaches no record through it
    Sel->Clear();
    Sel->Rect()->Select(0, Bm(Source, 2), false);
    Sel->Rect()->Select(3, Bm(Source, 3), true);
    ASSERT_TRUE(SourceGrid->OptionsVz().Contains(dghClearSelection));
    Source->SetRecNo(2);
    Source->Delete();
    EXPECT_EQ(Sel->SelectionType(), gstNon);
    EXPECT_EQ(Rows(Source), (QStringList{Before[0], Before[2], Before[3]}));
    SourceGrid->SetOptionsVz(SourceGrid->OptionsVz() - dghClearSelection);
    Sel->Rect()->Select(0, Bm(Source, 2), false);
    Sel->Rect()->Select(3, Bm(Source, 3), true);
    Source->SetRecNo(2);
    Source->Delete();
    EXPECT_EQ(Sel->SelectionType(), gstRectangle);
    EXPECT_NO_THROW(CopyGridSelectionToClipboard(SourceGrid, false));
    EXPECT_EQ(ClipboardUnicodeText(), u"Name\tDay\tSum\tQty"_S);
    EXPECT_NO_THROW(DeleteGridSelection(SourceGrid, false));
    EXPECT_EQ(Rows(Source), (QStringList{Before[0], Before[3]}));
}

namespace {

// A workbook cell holds what the grid shows where the value would say something else: a pick-list
// or lookup column's text for its key, and a field's own text for a field that makes its text
// itself.
TEST_F(DBGridExchange, XmlSpreadsheetCellsOfPickListsAndTextHandlersHoldTheShownText) {
    TColumnVz* Qty = SourceGrid->Columns()->Items(3);
    for (const char16_t* Text : {u"ноль", u"сто", u"двести"}) Qty->PickList()->Add(String::fromUtf16(Text));
    for (const char16_t* Key : {u"0", u"100", u"200"}) Qty->KeyList()->Add(String::fromUtf16(Key));
    ASSERT_EQ(Qty->GetBarType(), ctKeyPickList);
    Source->FieldByName(u"Sum"_S)->OnGetText = [](TField* F, String& Text, bool) {
        Text = F->IsNull() ? u"нет"_S : F->AsString() + u" руб."_S;
    };
    TBytesStream Bytes;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), SourceGrid, &Bytes, true);
    const String X = String::fromUtf8(QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()),
                                                 qsizetype(Bytes.Bytes().size())));
    for (const char16_t* Cell : {u"<Data ss:Type=\"String\">ноль</Data>", u"<Data ss:Type=\"String\">двести</Data>",
                                 u"<Data ss:Type=\"String\">нет</Data>"})
        EXPECT_TRUE(X.contains(String::fromUtf16(Cell))) << String::fromUtf16(Cell).toStdString() << "\n" << X.toStdString();
    EXPECT_FALSE(X.contains(u"<Data ss:Type=\"Number\">200</Data>"_S));

    // a count column that shows a unit's name through its own lookup
    auto* Units = New<TMemTableVz>(Form);
    Units->FieldDefs()->Add(u"Code"_S, ftInteger);
    Units->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    Units->CreateDataSet();
    for (int Code : {0, 100}) Units->AppendRecord({Variant(Code), Variant(u"ед-"_S + String::number(Code))});
    TDBLookupDataVz* Unit = TargetGrid->Columns()->Items(3)->LookupParams();
    Unit->SetKeyFieldNames(u"Qty"_S);
    Unit->SetLookupDataSet(Units);
    Unit->SetLookupKeyFieldNames(u"Code"_S);
    Unit->SetLookupDisplayFieldName(u"Title"_S);
    TBytesStream Looked;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), TargetGrid, &Looked, true);
    const String L = String::fromUtf8(QByteArray(reinterpret_cast<const char*>(Looked.Bytes().data()),
                                                 qsizetype(Looked.Bytes().size())));
    EXPECT_TRUE(L.contains(u"<Data ss:Type=\"String\">ед-0</Data>"_S)) << L.toStdString();
}

// Workbook cells draw the grid's lines where the grid has them, in its data lines' colours; texts
// wrap when the grid fits its rows to them, and a title written upwards is turned on its side.
TEST_F(DBGridExchange, XmlSpreadsheetCellsTakeTheGridsLinesWrappingAndUprightTitles) {
    SourceGrid->GridLineParams()->SetDataVertLines(false);
    SourceGrid->GridLineParams()->SetDataHorzColor(clRed);
    SourceGrid->TitleParams()->SetHorzLines(false);
    SourceGrid->Columns()->Items(0)->Title()->SetOrientation(tohVertical);
    SourceGrid->SetFooterRowCount(1);
    SourceGrid->SetOptionsVz(SourceGrid->OptionsVz() + TDBGridVzOptions{dghAutoFitRowHeight});
    TBytesStream Bytes;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), SourceGrid, &Bytes, true);
    String X = String::fromUtf8(QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()),
                                           qsizetype(Bytes.Bytes().size())));
    // the style block of the cell holding the given text
    auto StyleOf = [&](const String& Cell) {
        const qsizetype At = X.indexOf(u"><Data ss:Type=\"String\">"_S + Cell + u"</Data>"_S);
        if (At < 0) return String();
        const qsizetype Id = X.lastIndexOf(u"ss:StyleID=\""_S, At);
        const String Name = X.mid(Id + 12, X.indexOf(u'"', Id + 12) - Id - 12);
        const qsizetype Start = X.indexOf(u"<Style ss:ID=\""_S + Name + u"\">"_S);
        return X.mid(Start, X.indexOf(u"</Style>"_S, Start) - Start);
    };
    const String Data = StyleOf(u"Петров-0 Ω"_S);
    EXPECT_TRUE(Data.contains(u"ss:Position=\"Top\" ss:Color=\"#FF0000\""_S)) << Data.toStdString();
    EXPECT_TRUE(Data.contains(u"ss:Position=\"Bottom\" ss:Color=\"#FF0000\""_S)) << Data.toStdString();
    EXPECT_FALSE(Data.contains(u"ss:Position=\"Left\""_S)) << Data.toStdString();
    EXPECT_TRUE(Data.contains(u"ss:WrapText=\"1\""_S)) << Data.toStdString();
    const String Upright = StyleOf(u"Name"_S);
    EXPECT_TRUE(Upright.contains(u"ss:Rotate=\"90\""_S)) << Upright.toStdString();
    EXPECT_FALSE(Upright.contains(u"ss:Position=\"Top\""_S)) << Upright.toStdString();
    EXPECT_TRUE(Upright.contains(u"ss:Position=\"Left\""_S)) << Upright.toStdString();
    EXPECT_FALSE(StyleOf(u"Day"_S).contains(u"ss:Rotate"_S));
    // under multi-level titles only the column's own title is turned, not the title above it
    SourceGrid->Columns()->Items(0)->Title()->SetCaption(u"Работник|ФИО"_S);
    SourceGrid->SetUseMultiTitle(true);
    TBytesStream Multi;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), SourceGrid, &Multi, true);
    X = String::fromUtf8(
        QByteArray(reinterpret_cast<const char*>(Multi.Bytes().data()), qsizetype(Multi.Bytes().size())));
    EXPECT_TRUE(StyleOf(u"ФИО"_S).contains(u"ss:Rotate=\"90\""_S)) << X.toStdString();
    EXPECT_FALSE(StyleOf(u"Работник"_S).contains(u"ss:Rotate"_S)) << StyleOf(u"Работник"_S).toStdString();
    // a footer cell is framed on every side
    const qsizetype Footer = X.lastIndexOf(u"<Row>"_S);
    const qsizetype Id = X.indexOf(u"ss:StyleID=\""_S, Footer);
    const String Name = X.mid(Id + 12, X.indexOf(u'"', Id + 12) - Id - 12);
    const qsizetype Start = X.indexOf(u"<Style ss:ID=\""_S + Name + u"\">"_S);
    const String FooterStyle = X.mid(Start, X.indexOf(u"</Style>"_S, Start) - Start);
    for (const char16_t* Side : {u"Left", u"Top", u"Right", u"Bottom"})
        EXPECT_TRUE(FooterStyle.contains(u"ss:Position=\""_S + String::fromUtf16(Side) + u'"'))
            << FooterStyle.toStdString();
}

}  // namespace

namespace {

// The text a column's cell-parameter event gives a cell, and the one the grid's footer-parameter
// event gives a footer, are the texts every format carries, as the grid paints them.
TEST_F(DBGridExchange, EveryFormatCarriesTheTextsTheEventsGive) {
    SourceGrid->Columns()->Items(2)->OnGetCellParams = [](TColumnVz*, bool, TColCellParamsVz* Params) {
        Params->FText = Params->FText.isEmpty() ? u"нет"_S : Params->FText + u" руб."_S;
    };
    SourceGrid->SetFooterRowCount(1);
    SourceGrid->Columns()->Items(3)->Footer()->SetValueType(fvtSum);
    SourceGrid->OnGetFooterParams = [](TObject*, int, int, TColumnVz*, TFont*, TColor&, TAlignment&, TGridDrawState,
                                       String& Text) { Text = u"Итого: "_S + Text; };
    auto Export = [&](TDBGridVzExport* E) {
        TBytesStream Bytes;
        ExportGridToStream(E, SourceGrid, &Bytes, true);
        return QByteArray(reinterpret_cast<const char*>(Bytes.Bytes().data()), qsizetype(Bytes.Bytes().size()));
    };
    const String Text = CodePageToString(Export(NewOwned<TDBGridVzExportAsText>().get()), 1251);
    EXPECT_TRUE(Text.contains(u"\t1234,5 руб.\t"_S)) << Text.toStdString();
    EXPECT_TRUE(Text.contains(u"\tнет\t"_S)) << Text.toStdString();
    EXPECT_TRUE(Text.endsWith(u"\tИтого: 300"_S)) << Text.toStdString();
    const String Csv = String::fromUtf8(Export(NewOwned<TDBGridVzExportAsCSV>().get()));
    EXPECT_TRUE(Csv.contains(u"\"1234,5 руб.\""_S)) << Csv.toStdString();
    const QByteArray Rtf = Export(NewOwned<TDBGridVzExportAsRTF>().get());
    EXPECT_TRUE(Rtf.contains("\\u1085?\\u1077?\\u1090?")) << Rtf.toStdString();  // "нет"
    auto Display = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
    Display->SetOptions({xmlssDataAsDisplayTextVz});
    const String X = String::fromUtf8(Export(Display.get()));
    EXPECT_TRUE(X.contains(u"<Data ss:Type=\"String\">1234,5 руб.</Data>"_S)) << X.toStdString();
    const String Numbers = String::fromUtf8(Export(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get()));
    EXPECT_TRUE(Numbers.contains(u"<Data ss:Type=\"String\">Итого: 300</Data>"_S)) << Numbers.toStdString();
}

}  // namespace

namespace {

// A paste with nothing selected appends the rows beyond the last record only where some value of
// theirs can be written: a read-only grid, or one whose columns are all read-only, gets no empty
// records; a single writable column is enough for them to come.
TEST_F(DBGridExchange, APasteThatCanWriteNoValueAppendsNoRecord) {
    RegisterGridClipboardExchangeVz();
    const QStringList Before = Rows(Target);
    struct Case {
        const char* What;
        std::function<void(bool)> ReadOnly;
    } Cases[] = {
        {"read-only grid", [&](bool On) { TargetGrid->SetReadOnly(On); }},
        {"read-only columns",
         [&](bool On) {
             for (int I = 0; I < TargetGrid->Columns()->Count(); ++I) TargetGrid->Columns()->Items(I)->SetReadOnly(On);
         }},
    };
    for (const Case& C : Cases) {
        C.ReadOnly(true);
        Target->First();
        TargetGrid->SetSelectedIndex(0);
        Clipboard()->SetAsText(u"x\t\t1\t2\r\ny\t\t3\t4"_S);
        PasteGridFromClipboard(TargetGrid, false);
        EXPECT_EQ(Rows(Target), Before) << C.What;
        C.ReadOnly(false);
    }
    for (int I = 1; I < TargetGrid->Columns()->Count(); ++I) TargetGrid->Columns()->Items(I)->SetReadOnly(true);
    Target->First();
    PasteGridFromClipboard(TargetGrid, false);
    EXPECT_EQ(Rows(Target), (QStringList{u"x|01.03.2026|1234,5|0"_S, u"y|<null>|<null>|<null>"_S}));
}

// A refused value's question and the Delete's confirmation leave the program running, and the
// grid's window may close while they are open: the grid and its table are not touched again, the
// record the paste had begun is cancelled, and a Delete confirmed after the grid went deletes
// nothing.
TEST_F(DBGridExchange, AGridFreedWhileItsQuestionIsOpenIsNotTouchedAgain) {
    const QStringList Before = Rows(Target);
    auto PasteFreeing = [&](const std::function<void()>& Free) {
        auto In = NewOwned<TDBGridVzImportAsUnicodeText>();
        int Asked = 0;
        In->OnImportError = [&](const String&) {
            ++Asked;
            Free();
            return ieaYes;
        };
        Target->First();
        TargetGrid->SetSelectedIndex(0);
        const QByteArray Bytes = StringToUtf16LEVz(u"x\t\t1\tabc\r\ny\t\t2\t3"_S);
        TBytesStream Text(TBytes(Bytes.begin(), Bytes.end()));
        EXPECT_THROW(ImportGridFromStream(In.get(), TargetGrid, &Text, false), EAbort);
        EXPECT_EQ(Asked, 1);
    };
    // the grid alone: its table stays as it was, browsing, its controls enabled
    PasteFreeing([&] { FreeAndNil(TargetGrid); });
    EXPECT_EQ(Target->State(), dsBrowse);
    EXPECT_EQ(Rows(Target), Before);
    EXPECT_FALSE(Target->ControlsDisabled());

    // a confirmation answered after the grid went
    struct TFreeingResponder : TScriptedResponder {
        std::function<void()> Free;
        int Message(const TMessageRequest& Request) override {
            TScriptedResponder::Message(Request);
            if (Free) Free();
            return mrOk;
        }
    } Resp;
    TResponderScope Scope(&Resp);
    SourceGrid->SetOptions(SourceGrid->Options() + dgConfirmDelete);
    SourceGrid->Selection()->SelectAll();
    Resp.Free = [&] { FreeAndNil(SourceGrid); };
    DeleteGridSelection(SourceGrid, false);
    EXPECT_EQ(Resp.MessageCount(), 1);
    EXPECT_EQ(Source->RecordCount(), 3);

    // the whole window, tables and all
    TargetGrid = MakeGrid(Target);
    PasteFreeing([&] { FreeAndNil(Form); });
}

// An event of the grid run by a copy (a cell's or a footer's parameters) may free the grid or its
// table, or close the table, which makes the grid's columns anew: the copy stops there and touches
// nothing that went; a table that stays has its controls back.
TEST_F(DBGridExchange, ACopyStopsWhereAnEventFreesTheGridOrClosesItsTable) {
    RegisterGridClipboardExchangeVz();
    struct Case {
        const char* What;
        bool Footer;
        std::function<void()> Act;
        bool TableStays;
    } Cases[] = {
        {"cell event frees the grid", false, [&] { FreeAndNil(SourceGrid); }, true},
        {"cell event frees the table", false, [&] { FreeAndNil(Source); }, false},
        {"cell event closes the table", false, [&] { Source->Close(); }, true},
        {"footer event frees the grid", true, [&] { FreeAndNil(SourceGrid); }, true},
        {"footer event closes the table", true, [&] { Source->Close(); }, true},
    };
    for (const Case& C : Cases) {
        Source = MakeTable(3);
        SourceGrid = MakeGrid(Source);
        SourceGrid->SetFooterRowCount(1);
        SourceGrid->Columns()->Items(3)->Footer()->SetValueType(fvtSum);
        int Calls = 0;
        if (C.Footer) {
            SourceGrid->OnGetFooterParams = [&](TObject*, int, int, TColumnVz*, TFont*, TColor&, TAlignment&,
                                                TGridDrawState, String&) { C.Act(); };
        } else {
            SourceGrid->OnGetCellParams = [&](TObject*, TColumnVz*, TFont*, TColor&, TGridDrawState) {
                if (++Calls == 3) C.Act();
            };
        }
        SourceGrid->Selection()->SelectAll();
        TMemTableVz* Table = Source;
        EXPECT_THROW(CopyGridSelectionToClipboard(SourceGrid, false), EAbort) << C.What;
        if (C.TableStays) {
            EXPECT_FALSE(Table->ControlsDisabled()) << C.What;
            if (Table->Active()) EXPECT_EQ(Table->RecordCount(), 3) << C.What;
        }
    }
}

// A data set event run by a paste (a record put in edit or appended, a value changed, a record
// posted) may free the grid or close the table: the paste stops there and touches nothing that
// went, and a table that stays has its controls back.
TEST_F(DBGridExchange, APasteStopsWhereADataSetEventFreesTheGridOrClosesTheTable) {
    enum TWhen { AfterEdit, AfterInsert, OnChange, BeforePost };
    struct Case {
        const char* What;
        TWhen When;
        bool FreeGrid;
    } Cases[] = {
        {"edit frees the grid", AfterEdit, true},         {"edit closes the table", AfterEdit, false},
        {"append frees the grid", AfterInsert, true},     {"append closes the table", AfterInsert, false},
        {"a change frees the grid", OnChange, true},      {"a change closes the table", OnChange, false},
        {"a post frees the grid", BeforePost, true},      {"a post closes the table", BeforePost, false},
    };
    // the same paste as text and through the binary format (values rather than texts)
    TBytesStream Binary;
    {
        auto Out = NewOwned<TDBGridVzExportAsVCLDBIF>();
        ExportGridToStream(Out.get(), SourceGrid, &Binary, true);
    }
    for (const bool Values : {false, true}) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(C.What);
            SCOPED_TRACE(Values ? "binary" : "text");
            Target = MakeTable(1);
            TargetGrid = MakeGrid(Target);
            TMemTableVz* Table = Target;
            int Calls = 0;
            auto Act = [&] {
                if (++Calls != 1) return;
                if (C.FreeGrid) FreeAndNil(TargetGrid);
                else Table->Close();
            };
            switch (C.When) {
                case AfterEdit: Table->AfterEdit = [&](TDataSet*) { Act(); }; break;
                case AfterInsert: Table->AfterInsert = [&](TDataSet*) { Act(); }; break;
                case OnChange: Table->FieldByName(u"Name"_S)->OnChange = [&](TField*) { Act(); }; break;
                case BeforePost: Table->BeforePost = [&](TDataSet*) { Act(); }; break;
            }
            Table->First();
            TargetGrid->SetSelectedIndex(0);
            // the first line overwrites the record, the second is appended
            const QByteArray Bytes = StringToUtf16LEVz(u"x\t\t1\t7\r\ny\t\t2\t8"_S);
            TBytesStream Text(TBytes(Bytes.begin(), Bytes.end()));
            Binary.SetPosition(0);
            TOwned<TDBGridVzImport> In;
            if (Values) In = TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsVCLDBIF>());
            else In = TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsUnicodeText>());
            In->OnImportError = [&](const String&) { return ieaNo; };
            try {
                ImportGridFromStream(In.get(), TargetGrid, Values ? static_cast<TStream*>(&Binary) : &Text, false);
            } catch (const Exception&) {
            }
            EXPECT_EQ(Calls, 1);
            EXPECT_FALSE(Table->ControlsDisabled());
            if (Table->Active()) {
                EXPECT_EQ(Table->State(), dsBrowse);
            }
            Table->AfterEdit = nullptr;
            Table->AfterInsert = nullptr;
            Table->BeforePost = nullptr;
            if (Table->Active()) Table->FieldByName(u"Name"_S)->OnChange = nullptr;
        }
    }
}

// A data set event run by a delete (a record deleted, a cleared record posted) may free the grid or
// close the table: the delete stops there and touches nothing that went, and the table has its
// controls back.
TEST_F(DBGridExchange, ADeleteStopsWhereADataSetEventFreesTheGridOrClosesTheTable) {
    enum TSelect { Marks, Whole, Cols, Rect };
    struct Case {
        const char* What;
        TSelect Select;
        bool OnPost;  // else on delete
        std::function<void()> Act;
    } Cases[] = {
        {"marked records, the grid freed", Marks, false, [&] { FreeAndNil(SourceGrid); }},
        {"whole grid, the grid freed", Whole, false, [&] { FreeAndNil(SourceGrid); }},
        {"columns, the grid freed", Cols, true, [&] { FreeAndNil(SourceGrid); }},
        {"columns, the table closed", Cols, true, [&] { Source->Close(); }},
        {"columns, the table opened again", Cols, true, [&] { Source->Close(); Source->Open(); }},
        {"rectangle, the table closed", Rect, true, [&] { Source->Close(); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Source = MakeTable(3);
        SourceGrid = MakeGrid(Source);
        SourceGrid->SetOptions(SourceGrid->Options() - dgConfirmDelete);
        TDBGridVzSelection* Sel = SourceGrid->Selection();
        switch (C.Select) {
            case Marks:
                for (int R : {1, 3}) {
                    Source->SetRecNo(R);
                    SourceGrid->SelectedRows()->SetCurrentRowSelectedValue(true);
                }
                break;
            case Whole: Sel->SelectAll(); break;
            case Cols: Sel->Columns()->Select(SourceGrid->Columns()->Items(3), false); break;
            case Rect:
                Sel->Rect()->Select(2, Bm(Source, 1), false);
                Sel->Rect()->Select(3, Bm(Source, 3), true);
                break;
        }
        TMemTableVz* Table = Source;
        int Calls = 0;
        auto Once = [&](TDataSet*) {
            if (++Calls == 1) C.Act();
        };
        if (C.OnPost) Source->AfterPost = Once;
        else Source->AfterDelete = Once;
        EXPECT_NO_THROW(DeleteGridSelection(SourceGrid, false));
        EXPECT_GE(Calls, 1);
        EXPECT_FALSE(Table->ControlsDisabled());
    }
}

// The records a copy, paste or delete goes through are taken by a walk whose scroll events, and the
// edit that clears a cell, may free the table itself (a window closed from them, its table with
// it): the action ends there, touching nothing of the table again.
TEST_F(DBGridExchange, AnActionWhoseTableIsFreedByItsEventMidWayEndsThere) {
    RegisterGridClipboardExchangeVz();
    enum TAction { CopyAll, PasteHere, DeleteCols, DeleteAll };
    struct Case {
        const char* What;
        TAction Action;
        bool OnEdit;  // else on the scroll to the second record
    } Cases[] = {
        {"copy of the whole grid", CopyAll, false},
        {"paste with nothing selected", PasteHere, false},
        {"delete of a column, as its records are taken", DeleteCols, false},
        {"delete of a column, as a cell is cleared", DeleteCols, true},
        {"delete of the whole grid, as its records are taken", DeleteAll, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Source = MakeTable(3);
        SourceGrid = MakeGrid(Source);
        SourceGrid->SetOptions(SourceGrid->Options() - dgConfirmDelete);
        TDBGridVzSelection* Sel = SourceGrid->Selection();
        if (C.Action == CopyAll || C.Action == DeleteAll) Sel->SelectAll();
        if (C.Action == DeleteCols) Sel->Columns()->Select(SourceGrid->Columns()->Items(0), false);
        TMemTableVz* Table = Source;
        int Calls = 0;
        auto Free = [&](TDataSet*) {
            if (++Calls > 1) return;
            Source = nullptr;
            Table->Free();
        };
        if (C.OnEdit) Source->AfterEdit = Free;
        else Source->AfterScroll = [&](TDataSet* D) {
            if (D->RecNo() == 2) Free(D);
        };
        try {
            switch (C.Action) {
                case CopyAll: CopyGridSelectionToClipboard(SourceGrid, false); break;
                case PasteHere: {
                    auto In = NewOwned<TDBGridVzImportAsUnicodeText>();
                    TBytesStream Text;
                    const QByteArray Bytes = StringToUtf16LEVz(u"a\r\nb\r\nc"_S);
                    Text.WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
                    Text.SetPosition(0);
                    ImportGridFromStream(In.get(), SourceGrid, &Text, false);
                    break;
                }
                case DeleteCols:
                case DeleteAll: DeleteGridSelection(SourceGrid, false); break;
            }
        } catch (const EAbort&) {
        }
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(SourceGrid->DataSource()->DataSet(), nullptr);
    }
}

// A column selected and hidden since is not what the grid shows selected: a copy leaves it out and
// a delete leaves its cells as they are.
TEST_F(DBGridExchange, ASelectedColumnHiddenSinceIsNeitherCopiedNorCleared) {
    RegisterGridClipboardExchangeVz();
    SourceGrid->SetOptions(SourceGrid->Options() - dgConfirmDelete);
    TDBGridVzSelection* Sel = SourceGrid->Selection();
    Sel->Columns()->Select(SourceGrid->Columns()->Items(0), false);
    Sel->Columns()->Select(SourceGrid->Columns()->Items(3), true);
    ASSERT_EQ(Sel->SelectionType(), gstColumns);
    SourceGrid->Columns()->Items(3)->SetVisible(false);
    CopyGridSelectionToClipboard(SourceGrid, false);
    EXPECT_EQ(ClipboardUnicodeText(), u"Name\r\nПетров-0 Ω\r\nПетров-1 Ω\r\nПетров-2 Ω"_S);
    DeleteGridSelection(SourceGrid, false);
    EXPECT_EQ(Rows(Source), (QStringList{u"<null>|01.03.2026|1234,5|0"_S, u"<null>|02.03.2026|<null>|100"_S,
                                         u"<null>|03.03.2026|1236,5|200"_S}));

    // with every selected column hidden nothing shown is selected: nothing is cleared
    Sel->Columns()->Select(SourceGrid->Columns()->Items(2), false);
    SourceGrid->Columns()->Items(2)->SetVisible(false);
    DeleteGridSelection(SourceGrid, false);
    EXPECT_EQ(Source->FieldByName(u"Sum"_S)->AsFloat(), 1234.5);
}

// A grid grouped by a hidden column shows its records group by group, the groups in the order of
// their keys, whatever order the table holds them in.
class GroupedExchange : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 480, 240);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"NG"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"NAME"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"SUMMA"_S, ftInteger);
        T->CreateDataSet();
        for (const auto& [Group, Name, Sum] : {std::tuple{u"Втулки", u"Втулка 12", 100}, {u"Валы", u"Вал 40", 250},
                                               {u"Втулки", u"Втулка 16", 30}, {u"Валы", u"Вал 60", 20},
                                               {u"Валы", u"Вал 80", 5}})
            T->AppendRecord({Variant(String::fromUtf16(Group)), Variant(String::fromUtf16(Name)), Variant(Sum)});
        T->First();
        auto* S = New<TDataSource>(Form);
        S->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 480, 240);
        G->SetParent(Form);
        for (const char16_t* F : {u"NG", u"NAME", u"SUMMA"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(F));
        G->Columns()->SetState(csCustomized);
        G->Columns()->Items(0)->SetVisible(false);
        G->SetDataSource(S);
        G->SetOptions(G->Options() - dgConfirmDelete);
        G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
        G->DataGrouping()->SetActive(true);
        Form->Show();
        Application->ProcessMessages();
        RegisterGridClipboardExchangeVz();
    }
    void TearDown() override { FreeAndNil(Form); }

    TBookmark BmOf(const String& Name) {
        EXPECT_TRUE(T->Locate(u"NAME"_S, Variant(Name), {})) << Name.toStdString();
        return T->Bookmark();
    }
    // Each record's name and sum, in the table's own order.
    QStringList Sums() {
        QStringList Out;
        for (T->First(); !T->Eof(); T->Next())
            Out << T->FieldByName(u"NAME"_S)->AsString() + u"="_S + T->FieldByName(u"SUMMA"_S)->AsString();
        return Out;
    }
    String ExportText(bool Whole) {
        auto Out = NewOwned<TDBGridVzExportAsUnicodeText>();
        TBytesStream Bytes;
        ExportGridToStream(Out.get(), G, &Bytes, Whole);
        return Utf16LEToStringVz(QByteArray(static_cast<const char*>(Bytes.Memory()), qsizetype(Bytes.Size())));
    }

    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
};

// What is exported and what a paste writes to follow the rows as the grouped grid shows them: the
// whole grid, whole columns, a rectangle and the records from the current one down.
TEST_F(GroupedExchange, ExportAndPasteFollowTheRowsTheGridShows) {
    G->SetOptions(G->Options() - dgTitles);
    TGridGroupDataTreeVz* Tree = G->DataGrouping()->GroupDataTree();
    const long long Made = Tree->PendingRecordsMade();
    EXPECT_EQ(ExportText(true), u"Вал 40\t250\r\nВал 60\t20\r\nВал 80\t5\r\nВтулка 12\t100\r\nВтулка 16\t30"_S);
    EXPECT_EQ(Tree->PendingRecordsMade(), Made) << "the records of shut groups are read, not made";

    TDBGridVzSelection* Sel = G->Selection();
    // a rectangle from the last record of the first group to the first of the second
    Sel->Rect()->Select(2, BmOf(u"Вал 80"_S), false);
    Sel->Rect()->Select(2, BmOf(u"Втулка 12"_S), true);
    ASSERT_EQ(Sel->SelectionType(), gstRectangle);
    EXPECT_EQ(ExportText(false), u"5\r\n100"_S);
    Clipboard()->SetAsText(u"1\r\n2"_S);
    PasteGridFromClipboard(G, false);
    EXPECT_EQ(Sums(), (QStringList{u"Втулка 12=2"_S, u"Вал 40=250"_S, u"Втулка 16=30"_S, u"Вал 60=20"_S, u"Вал 80=1"_S}));

    // the whole column
    Sel->Clear();
    Sel->Columns()->Select(G->Columns()->Items(2), false);
    Clipboard()->SetAsText(u"11\r\n12\r\n13\r\n14\r\n15"_S);
    PasteGridFromClipboard(G, false);
    EXPECT_EQ(Sums(), (QStringList{u"Втулка 12=14"_S, u"Вал 40=11"_S, u"Втулка 16=15"_S, u"Вал 60=12"_S, u"Вал 80=13"_S}));

    // from the current record down, past the end of its group into the next
    Sel->Clear();
    BmOf(u"Вал 60"_S);
    G->SetSelectedIndex(2);
    Clipboard()->SetAsText(u"21\r\n22\r\n23"_S);
    PasteGridFromClipboard(G, false);
    EXPECT_EQ(Sums(), (QStringList{u"Втулка 12=23"_S, u"Вал 40=11"_S, u"Втулка 16=15"_S, u"Вал 60=21"_S, u"Вал 80=22"_S}));

    // clearing a rectangle empties the records it shows
    Sel->Clear();
    Sel->Rect()->Select(2, BmOf(u"Вал 80"_S), false);
    Sel->Rect()->Select(2, BmOf(u"Втулка 12"_S), true);
    DeleteGridSelection(G, false);
    EXPECT_EQ(Sums(), (QStringList{u"Втулка 12="_S, u"Вал 40=11"_S, u"Втулка 16=15"_S, u"Вал 60=21"_S, u"Вал 80="_S}));
}

// Ctrl+Delete on records marked across the groups (the grid's delete of its selection) leaves
// current the first row shown below the current one that keeps a record, or the row above when
// none below does, not the record next in the table's order.
TEST_F(GroupedExchange, DeletedMarkedRecordsLeaveTheRowShownBelowCurrent) {
    const struct {
        bool SortedAndFiltered;  // by the sum, those under 200
        bool SecondOpen;         // "Втулки"
        const char16_t* Current;
        std::vector<const char16_t*> Marked;
        const char* Reached;  // the record, or "group" and its key
    } Cases[] = {
        {false, true, u"Вал 40", {u"Вал 40", u"Втулка 12"}, "Вал 60"},
        {true, true, u"Вал 80", {u"Вал 80", u"Втулка 16"}, "Вал 60"},
        {false, false, u"Вал 60", {u"Вал 60", u"Вал 80", u"Втулка 12"}, "group Втулки"},
        {false, true, u"Втулка 12", {u"Втулка 12", u"Втулка 16"}, "Вал 80"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(String::fromUtf16(C.Current).toStdString() + (C.SortedAndFiltered ? " sorted, filtered" : "") +
                     (C.SecondOpen ? " open" : " shut"));
        TearDown();
        SetUp();
        G->SetOptions(G->Options() + dgMultiSelect);
        if (C.SortedAndFiltered) {
            T->SetFilter(u"SUMMA < 200"_S);
            T->SetFiltered(true);
            T->SetSortOrder(u"SUMMA"_S);
        }
        Application->ProcessMessages();
        TGridGroupDataTreeVz* Tree = G->DataGrouping()->GroupDataTree();
        Tree->Root()->Items(0)->SetExpanded(true);
        Tree->Root()->Items(1)->SetExpanded(C.SecondOpen);
        for (const char16_t* Name : C.Marked) {
            BmOf(String::fromUtf16(Name));
            G->SelectedRows()->SetCurrentRowSelected(true);
        }
        BmOf(String::fromUtf16(C.Current));
        G->SetCurGroupDataNode(Tree->GetNodeByRecordViewNo(T->RecNo() - 1), true);
        Application->ProcessMessages();
        const int Before = T->RecordCount();
        Word Key = VK_DELETE;
        G->GridKeyDown(Key, TShiftState{ssCtrl});
        Application->ProcessMessages();
        ASSERT_EQ(T->RecordCount(), Before - int(C.Marked.size()));
        TGroupDataTreeNodeVz* Node = G->DataGrouping()->CurDataNode();
        ASSERT_TRUE(Node);
        EXPECT_EQ(G->GroupDataNodeOfRow(G->Row() - G->TopDataOffset()), Node);
        std::string What = Node->NodeType() == dntDataGroupVz ? "group " + Node->DisplayValue().toStdString() : "?";
        if (Node->NodeType() == dntDataSetRecordVz) What = T->FieldByName(u"NAME"_S)->AsString().toStdString();
        EXPECT_EQ(What, C.Reached);
    }
}

}  // namespace


// The cursor's way back after a copy's walk runs the table's scroll event, which may free the grid:
// the copy (and a cut's delete) ends there instead of going on with the freed grid.
TEST_F(DBGridExchange, AGridFreedWhenTheCursorComesBackEndsTheCopy) {
    RegisterGridClipboardExchangeVz();
    for (bool Cut : {false, true}) {
        Source = MakeTable(3);
        SourceGrid = MakeGrid(Source);
        Source->SetRecNo(2);
        // the walk ends on the last record; only the way back steps from it to the second
        int Prev = 0;
        Source->AfterScroll = [&](TDataSet* D) {
            if (Prev == 3 && D->RecNo() == 2 && SourceGrid) FreeAndNil(SourceGrid);
            Prev = D->RecNo();
        };
        SourceGrid->Selection()->SelectAll();
        try {
            if (Cut) CutGridSelectionToClipboard(SourceGrid, false);
            else CopyGridSelectionToClipboard(SourceGrid, false);
        } catch (const EAbort&) {
        }
        EXPECT_EQ(SourceGrid, nullptr);
        EXPECT_EQ(Source->RecordCount(), 3) << Cut;
        EXPECT_FALSE(Source->ControlsDisabled());
        Source->AfterScroll = nullptr;
    }
}

// The cursor's way back after a copy or a paste runs the table's scroll events: a handler that
// closes the window there takes the table along, and the copy or paste ends with the table gone,
// its controls left to it.
TEST_F(DBGridExchange, ATableFreedWhenTheCursorComesBackEndsTheCopyOrPaste) {
    RegisterGridClipboardExchangeVz();
    enum TAction { Copy, Cut, Paste };
    for (TAction Action : {Copy, Cut, Paste}) {
        SCOPED_TRACE(int(Action));
        Source = MakeTable(3);
        SourceGrid = MakeGrid(Source);
        Source->SetRecNo(2);
        // the walk ends on the last record; only the way back steps from it to the second
        int Prev = 0;
        TMemTableVz* Table = Source;
        Source->AfterScroll = [&](TDataSet* D) {
            const int No = D->RecNo();
            if (Prev == 3 && No == 2 && Source) {
                Source = nullptr;
                Table->Free();
                return;
            }
            Prev = No;
        };
        SourceGrid->Selection()->SelectAll();
        try {
            if (Action == Copy) CopyGridSelectionToClipboard(SourceGrid, false);
            if (Action == Cut) CutGridSelectionToClipboard(SourceGrid, false);
            if (Action == Paste) {
                auto In = NewOwned<TDBGridVzImportAsUnicodeText>();
                TBytesStream Text;
                const QByteArray Bytes = StringToUtf16LEVz(u"a\r\nb\r\nc"_S);
                Text.WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
                Text.SetPosition(0);
                ImportGridFromStream(In.get(), SourceGrid, &Text, false);
            }
        } catch (const EAbort&) {
        }
        EXPECT_EQ(Source, nullptr);
        EXPECT_EQ(SourceGrid->DataSource()->DataSet(), nullptr);
    }
}
namespace {

// Records marked in a grouped grid are copied, and take a paste, in the order the grid shows them
// (group by group), not in the table's own order: the first row pasted goes into the first marked
// record the user sees.
TEST_F(GroupedExchange, MarkedRecordsGoInTheOrderTheGridShowsThem) {
    G->SetOptions(G->Options() - dgTitles + dgMultiSelect);
    Application->ProcessMessages();
    TGridGroupDataTreeVz* Tree = G->DataGrouping()->GroupDataTree();
    Tree->Root()->Items(0)->SetExpanded(true);
    Tree->Root()->Items(1)->SetExpanded(true);
    for (const char16_t* Name : {u"Втулка 12", u"Вал 40", u"Вал 80"}) {
        BmOf(String::fromUtf16(Name));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    EXPECT_EQ(ExportText(false), u"Вал 40\t250\r\nВал 80\t5\r\nВтулка 12\t100"_S);

    const QByteArray Pasted = StringToUtf16LEVz(u"Вал 41\t1\r\nВал 81\t2\r\nВтулка 13\t3"_S);
    TBytesStream In;
    In.WriteBuffer(Pasted.constData(), Integer(Pasted.size()));
    In.SetPosition(0);
    ImportGridFromStream(NewOwned<TDBGridVzImportAsUnicodeText>().get(), G, &In, false);
    EXPECT_EQ(Sums(), (QStringList{u"Втулка 13=3"_S, u"Вал 41=1"_S, u"Втулка 16=30"_S, u"Вал 60=20"_S, u"Вал 81=2"_S}));
}

}  // namespace

namespace {

// A text pasted into a lookup column is looked up by walking the list, whose scroll event may free
// the list or the grid: the paste ends there, writing nothing and leaving the table usable.
TEST_F(DBGridExchange, ALookupListOrGridFreedWhileAPastedTextIsLookedUpEndsThePaste) {
    for (bool FreeGrid : {false, true}) {
        auto* Shops = New<TMemTableVz>(Form);
        Shops->FieldDefs()->Add(u"Code"_S, ftInteger);
        Shops->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        Shops->CreateDataSet();
        for (int C = 1; C <= 3; ++C) Shops->AppendRecord({Variant(C), Variant(u"Цех №"_S + String::number(C))});
        Shops->First();
        auto* Workers = New<TMemTableVz>(Form);
        Workers->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        Workers->FieldDefs()->Add(u"Shop"_S, ftInteger);
        for (int I = 0; I < Workers->FieldDefs()->Count(); ++I) Workers->FieldDefs()->Items(I)->CreateField(Workers);
        TField* Look = New<TWideStringField>(Workers);
        Look->SetFieldName(u"ShopTitle"_S);
        Look->SetFieldKind(fkLookup);
        Look->SetSize(20);
        Look->SetKeyFields(u"Shop"_S);
        Look->SetLookupDataSet(Shops);
        Look->SetLookupKeyFields(u"Code"_S);
        Look->SetLookupResultField(u"Title"_S);
        Look->SetDataSet(Workers);
        Workers->CreateDataSet();
        Workers->FieldByName(u"Shop"_S)->SetVisible(false);
        TDBGridVz* Grid = MakeGrid(Workers);
        ASSERT_EQ(Grid->VisibleColumns().Count(), 2);

        // the walk for the third shop steps through the second
        Shops->AfterScroll = [&](TDataSet* D) {
            if (D->RecNo() != 2) return;
            if (FreeGrid && Grid) FreeAndNil(Grid);
            else if (!FreeGrid && Shops) FreeAndNil(Shops);
        };
        TScriptedResponder Resp;
        TResponderScope Scope(&Resp);
        QByteArray Text = StringToCodePage(u"Петров\tЦех №3"_S, 1251);
        TBytesStream Bytes(TBytes(Text.begin(), Text.end()));
        try {
            ImportGridFromStream(NewOwned<TDBGridVzImportAsText>().get(), Grid, &Bytes, false);
        } catch (const EAbort&) {
        }
        EXPECT_EQ(FreeGrid, Grid == nullptr);
        EXPECT_EQ(!FreeGrid, Shops == nullptr);
        EXPECT_EQ(Resp.MessageCount(), 0) << FreeGrid;
        EXPECT_EQ(Workers->State(), dsBrowse) << FreeGrid;
        EXPECT_TRUE(Workers->IsEmpty()) << FreeGrid;
        EXPECT_FALSE(Workers->ControlsDisabled()) << FreeGrid;
        if (Shops) Shops->AfterScroll = nullptr;
        if (Grid) FreeAndNil(Grid);
        FreeAndNil(Workers);
        if (Shops) FreeAndNil(Shops);
    }
}

}  // namespace
