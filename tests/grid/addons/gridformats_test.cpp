// The binary exchange format and the workbook export driven through real data grids, over fields
// of every type the in-memory table holds, and the workbook read back by a spreadsheet program.
#include "grid/addons/clipboardexchangevz.h"
#include "grid/addons/dbgridexchangevz.h"
#include "grid/addons/vcldbifvz.h"
#include "grid/addons/xmlspreadsheetexpvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/streams.h"
#include "support/input.h"
#include "support/tools.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct TFieldCase {
    const char16_t* Name;
    TFieldType Type;
    int Size;
    Variant Value;
};

class GridFormats : public ::testing::Test {
protected:
    void SetUp() override { Form = New<TForm>(nullptr); }
    void TearDown() override { FreeAndNil(Form); }
    // A table of the fields with, when Fill, a record of their values and a record of nulls.
    TMemTableVz* MakeTable(const std::vector<TFieldCase>& Fields, bool Fill) {
        auto* T = New<TMemTableVz>(Form);
        for (const TFieldCase& F : Fields) T->FieldDefs()->Add(String::fromUtf16(F.Name), F.Type, F.Size);
        T->CreateDataSet();
        if (Fill) {
            T->Append();
            for (const TFieldCase& F : Fields) T->FieldByName(String::fromUtf16(F.Name))->SetAsVariant(F.Value);
            T->Post();
            T->Append();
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
    static QByteArray BytesOf(TBytesStream& S) {
        return QByteArray(reinterpret_cast<const char*>(S.Bytes().data()), qsizetype(S.Bytes().size()));
    }
    TForm* Form = nullptr;
};

// A copy of whole records from one grid pastes into an empty grid of the same fields with every
// value as it was: times and time stamps to the millisecond, large integers to the last digit.
TEST_F(GridFormats, EveryFieldTypeCopiesAcrossThroughTheBinaryFormat) {
    const TDateTime Moment = EncodeDateTime(2024, 7, 25, 16, 55, 6, 123);
    const std::vector<TFieldCase> Fields = {
        {u"Bool", ftBoolean, 0, Variant(true)},
        {u"Str", ftString, 20, Variant(u"Цех №1"_S)},
        {u"Fixed", ftFixedChar, 5, Variant(u"ab"_S)},
        {u"Wide", ftWideString, 20, Variant(u"Ωmega"_S)},
        {u"Time", ftTime, 0, VarFromDateTime(EncodeTime(16, 55, 6, 0))},
        {u"Day", ftDate, 0, VarFromDateTime(EncodeDate(2024, 7, 25))},
        {u"Moment", ftDateTime, 0, VarFromDateTime(Moment)},
        {u"Stamp", ftTimeStamp, 0, VarFromDateTime(Moment)},
        {u"Cur", ftCurrency, 0, Variant(1234.5678)},
        {u"Bcd", ftBCD, 0, Variant(12.34)},
        {u"FmtBcd", ftFMTBcd, 0, Variant(12.345)},
        {u"Float", ftFloat, 0, Variant(1.0 / 3)},
        {u"Ext", ftExtended, 0, Variant(2.0 / 3)},
        {u"Single", ftSingle, 0, Variant(1.5)},
        {u"Big", ftLargeint, 0, Variant(Int64(9007199254740993LL))},
        {u"Int", ftInteger, 0, Variant(-2147483647)},
        {u"Small", ftSmallint, 0, Variant(-3)},
        {u"Word", ftWord, 0, Variant(65535)},
        {u"Byte", ftByte, 0, Variant(255)},
        {u"Short", ftShortint, 0, Variant(-128)},
        {u"LongWord", ftLongWord, 0, Variant(4000000000LL)},
    };
    TMemTableVz* Source = MakeTable(Fields, true);
    TMemTableVz* Target = MakeTable(Fields, false);
    TBytesStream Bytes;
    ExportGridToStream(NewOwned<TDBGridVzExportAsVCLDBIF>().get(), MakeGrid(Source), &Bytes, true);
    // a time stamp travels as the day number it stands for
    Bytes.SetPosition(0);
    const TDBGridVzImportAsVCLDBIF::TContents C = TDBGridVzImportAsVCLDBIF::ReadContents(&Bytes);
    ASSERT_EQ(C.Values.size(), 2 * Fields.size());
    EXPECT_EQ(C.Values[7].VType(), varDouble);
    EXPECT_EQ(C.Values[7].AsDouble(), Moment);

    Bytes.SetPosition(0);
    ImportGridFromStream(NewOwned<TDBGridVzImportAsVCLDBIF>().get(), MakeGrid(Target), &Bytes, false);
    ASSERT_EQ(Target->RecordCount(), 2);
    Source->First();
    Target->First();
    for (int R = 0; R < 2; ++R, Source->Next(), Target->Next())
        for (const TFieldCase& F : Fields) {
            const String Name = String::fromUtf16(F.Name);
            TField* A = Source->FieldByName(Name);
            TField* B = Target->FieldByName(Name);
            ASSERT_EQ(A->IsNull(), R == 1) << Name.toStdString();
            EXPECT_EQ(B->IsNull(), A->IsNull()) << R << " " << Name.toStdString();
            if (A->IsNull()) continue;
            EXPECT_EQ(B->AsString(), A->AsString()) << Name.toStdString();
            if (F.Type == ftDateTime || F.Type == ftTimeStamp || F.Type == ftTime) {
                EXPECT_EQ(B->AsDateTime(), A->AsDateTime()) << Name.toStdString();
            }
        }
}

// A pasted text the number column refuses asks whether to go on: Yes leaves that cell and goes on,
// No stops with the records before it kept, All goes on without asking again. An empty text
// arrives in a number column as null, not as a refusal.
TEST_F(GridFormats, RefusedBinaryValuesAskWhetherToGoOn) {
    auto Text = [](const char* S) {
        QByteArray B(1, char(vtTextVz));
        const int32_t Length = int32_t(std::strlen(S));
        B += QByteArray(reinterpret_cast<const char*>(&Length), 4) + QByteArray(S);
        return B;
    };
    QByteArray Stream = QByteArray("VCLDBIF\x01\x02\0\0\0\x01\0\x01\0", 16);
    for (const char* Qty : {"1", "x", "", "y", "5"}) Stream += Text("r") + Text(Qty);
    Stream += QByteArray(1, char(vtEndVz));
    struct TCase {
        TImportErrorAnswerVz Answer;
        int Asked;
        QStringList Rows;
    } Cases[] = {
        {ieaYes, 2, {u"r=1"_S, u"r=<null>"_S, u"r=<null>"_S, u"r=<null>"_S, u"r=5"_S}},
        {ieaNo, 1, {u"r=1"_S}},
        {ieaAll, 1, {u"r=1"_S, u"r=<null>"_S, u"r=<null>"_S, u"r=<null>"_S, u"r=5"_S}},
    };
    for (const TCase& C : Cases) {
        TMemTableVz* Table = MakeTable({{u"Name", ftWideString, 10, Variant()}, {u"Qty", ftInteger, 0, Variant()}}, false);
        TDBGridVz* Grid = MakeGrid(Table);
        auto Import = NewOwned<TDBGridVzImportAsVCLDBIF>();
        int Asked = 0;
        Import->OnImportError = [&](const String&) {
            ++Asked;
            return C.Answer;
        };
        TBytesStream In(TBytes(Stream.begin(), Stream.end()));
        try {
            ImportGridFromStream(Import.get(), Grid, &In, false);
            EXPECT_NE(C.Answer, ieaNo);
        } catch (const EAbort&) {
            EXPECT_EQ(C.Answer, ieaNo);
        }
        QStringList Rows;
        for (Table->First(); !Table->Eof(); Table->Next())
            Rows << Table->FieldByName(u"Name"_S)->AsString() + u'=' +
                        (Table->FieldByName(u"Qty"_S)->IsNull() ? u"<null>"_S : Table->FieldByName(u"Qty"_S)->AsString());
        EXPECT_EQ(Rows, C.Rows) << int(C.Answer);
        EXPECT_EQ(Asked, C.Asked) << int(C.Answer);
        EXPECT_EQ(Table->State(), dsBrowse);
    }
}

// Ctrl+A and Ctrl+C in a filtered and sorted grid put the records it shows, in its order, on the
// clipboard in the binary format, and Ctrl+V in an empty grid appends them with their exact values.
TEST_F(GridFormats, KeysCopyAFilteredSortedGridIntoAnotherExactly) {
    RegisterGridClipboardExchangeVz();
    const std::vector<TFieldCase> Fields = {
        {u"Name", ftWideString, 20, Variant()}, {u"Sum", ftFloat, 0, Variant()}, {u"Qty", ftInteger, 0, Variant()}};
    TMemTableVz* Source = MakeTable(Fields, false);
    for (int R = 1; R <= 4; ++R)
        Source->AppendRecord({Variant(u"Работник "_S + String::number(R)), Variant(R / 3.0), Variant(R * 10)});
    Source->SetFilter(u"Qty <> 20"_S);
    Source->SetFiltered(true);
    Source->SetSortOrder(u"Qty DESC"_S);
    TMemTableVz* Target = MakeTable(Fields, false);
    TDBGridVz* From = MakeGrid(Source);
    TDBGridVz* Into = MakeGrid(Target);
    Form->Show();
    From->HandleNeeded();
    Into->HandleNeeded();

    sdelka::test::SendKey(From->Handle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(From->Selection()->SelectionType(), gstAll);
    sdelka::test::SendKey(From->Handle(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Clipboard()->HasFormat(VCLDBIFClipboardFormat));
    sdelka::test::SendKey(Into->Handle(), Qt::Key_V, Qt::ControlModifier);

    QStringList Rows;
    for (Target->First(); !Target->Eof(); Target->Next())
        Rows << Target->FieldByName(u"Name"_S)->AsString() + u'|' + Target->FieldByName(u"Qty"_S)->AsString();
    EXPECT_EQ(Rows, (QStringList{u"Работник 4|40"_S, u"Работник 3|30"_S, u"Работник 1|10"_S}));
    Target->First();
    EXPECT_EQ(Target->FieldByName(u"Sum"_S)->AsFloat(), 4 / 3.0);  // not the two decimals the grid shows
}

// A number column's workbook cells are numbers while the column's display format is plain digits
// ("#", ",", ".", "0" or none) and texts holding the raw value otherwise; with the display text
// option they are the texts the grid shows.
TEST_F(GridFormats, AWorkbookNumberCellFollowsTheColumnsDisplayFormat) {
    TMemTableVz* Table = MakeTable({{u"Sum", ftFloat, 0, Variant(1234.5)}}, true);
    TDBGridVz* Grid = MakeGrid(Table);
    struct TCase {
        String Format;
        TExportAsXMLSpShOptionsVz Options;
        String Cell;
    } Cases[] = {
        {String(), {}, u"<Data ss:Type=\"Number\">1234.5</Data>"_S},
        {u"#,##0.00"_S, {}, u"<Data ss:Type=\"Number\">1234.5</Data>"_S},
        {u"0.00 руб"_S, {}, u"<Data ss:Type=\"String\">1234.5</Data>"_S},
        {u"0.00 руб"_S, {xmlssDataAsDisplayTextVz}, u"<Data ss:Type=\"String\">1234,50 руб</Data>"_S},
    };
    for (const TCase& C : Cases) {
        Grid->Columns()->Items(0)->SetDisplayFormat(C.Format);
        auto E = NewOwned<TDBGridVzExportAsXMLSpreadsheet>();
        E->SetOptions(C.Options);
        TBytesStream Out;
        ExportGridToStream(E.get(), Grid, &Out, true);
        const String X = String::fromUtf8(BytesOf(Out));
        EXPECT_TRUE(X.contains(C.Cell)) << C.Format.toStdString() << "\n" << X.toStdString();
    }
}

// A spreadsheet program opens the grid's workbook with its numbers as numbers and its dates as
// dates, the numbers in the columns after a date column included.
TEST_F(GridFormats, ASpreadsheetProgramReadsTheNumbersAfterADateColumnAsNumbers) {
    const String Office = QStandardPaths::findExecutable(u"soffice"_S);
    if (Office.isEmpty()) GTEST_SKIP() << "soffice is not installed";
    const std::vector<TFieldCase> Fields = {
        {u"Name", ftWideString, 20, Variant(u"Петров"_S)},
        {u"Day", ftDate, 0, VarFromDateTime(EncodeDate(2024, 7, 25))},
        {u"Sum", ftFloat, 0, Variant(1234.5)},
        {u"Qty", ftInteger, 0, Variant(42)},
    };
    TMemTableVz* Table = MakeTable(Fields, true);
    TBytesStream Out;
    ExportGridToStream(NewOwned<TDBGridVzExportAsXMLSpreadsheet>().get(), MakeGrid(Table), &Out, true);
    QTemporaryDir Dir;
    QFile File(Dir.filePath(u"pay.xml"_S));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(BytesOf(Out));
    File.close();
    // a profile of its own, so that no other run of the program gets in the way
    const sdelka::test::TRun R = sdelka::test::RunTool(
        Office,
        {u"-env:UserInstallation="_S + QUrl::fromLocalFile(Dir.filePath(u"profile"_S)).toString(), u"--headless"_S,
         u"--convert-to"_S, u"csv:Text - txt - csv (StarCalc):44,34,76"_S, u"--outdir"_S, Dir.path(), File.fileName()},
        300000);
    ASSERT_EQ(R.Code, 0) << R.Err.constData();
    QFile Csv(Dir.filePath(u"pay.csv"_S));
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly)) << R.Out.constData() << R.Err.constData();
    const QStringList Lines = String::fromUtf8(Csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(Lines.size(), 2);  // the record of nulls may come out as no line at all
    const QStringList Cells = Lines[1].trimmed().split(u',');
    ASSERT_EQ(Cells.size(), 4) << Lines[1].toStdString();
    EXPECT_EQ(Cells[0], u"Петров"_S);
    EXPECT_TRUE(Cells[1].contains(u"2024"_S)) << Cells[1].toStdString();
    EXPECT_EQ(Cells[2], u"1234.5"_S);
    EXPECT_EQ(Cells[3], u"42"_S);
}

}  // namespace
