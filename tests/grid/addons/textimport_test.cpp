#include "grid/addons/textexportvz.h"
#include "grid/addons/textimportvz.h"
#include "exchangesource.h"

#include "platform/gui/modalresults.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

namespace {

// The rows an import wrote, each value's text ("-" for a column left alone).
std::vector<String> Import(TDBGridVzImport* I, const QByteArray& Bytes, TTableTarget& Target) {
    TBytesStream In(TBytes(Bytes.begin(), Bytes.end()));
    I->ImportFromStream(&In, &Target);
    std::vector<String> Rows;
    for (const auto& Row : Target.Rows) {
        QStringList Cells;
        for (const Variant& V : Row) Cells << (VarIsEmpty(V) ? u"-"_S : V.AsString());
        Rows.push_back(Cells.join(u'|'));
    }
    return Rows;
}

TEST(TextImport, SplitsValuesAndRecords) {
    using namespace std::literals;
    struct Case {
        std::string_view Text;
        int Cols;
        std::vector<String> Rows;
    } Cases[] = {
        {"a\t\tb"sv, 3, {u"a||b"_S}},
        {"a\tb\r\nc\td\r\n\0junk"sv, 2, {u"a|b"_S, u"c|d"_S}},  // the 0 terminator ends the text
        {"a\tb\tc\r\nd"sv, 2, {u"a|b"_S, u"d|-"_S}},          // extra values dropped, missing ones untouched
        {"\tx\r\n\r\ny"sv, 2, {u"|x"_S, u"|-"_S, u"y|-"_S}},   // leading separator and an empty line
        // A lone LF ends a record as CR LF does, the two mixed; a CR LF pair is one break.
        {"line\nbreak\tz"sv, 2, {u"line|-"_S, u"break|z"_S}},
        {"a\tb\nc\td\n\0junk"sv, 2, {u"a|b"_S, u"c|d"_S}},
        {"\tx\n\ny"sv, 2, {u"|x"_S, u"|-"_S, u"y|-"_S}},
        {"a\r\nb\nc\r\n"sv, 1, {u"a"_S, u"b"_S, u"c"_S}},
        {""sv, 2, {}},
    };
    for (const Case& C : Cases) {
        TTableTarget Target(C.Cols);
        auto I = NewOwned<TDBGridVzImportAsText>();
        QByteArray Bytes(C.Text.data(), qsizetype(C.Text.size()));
        EXPECT_EQ(Import(I.get(), Bytes, Target), C.Rows) << Bytes.toStdString();
    }
}

TEST(TextImport, CarriageReturnWithoutLineFeedIsAFormatError) {
    TTableTarget Target(2);
    auto I = NewOwned<TDBGridVzImportAsText>();
    try {
        Import(I.get(), QByteArray("a\rb"), Target);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"TDBGridVzImportAsText.CheckState: Неверный формат текста"_S);
    }
    auto U = NewOwned<TDBGridVzImportAsUnicodeText>();
    EXPECT_THROW(Import(U.get(), QByteArray("a\0\r\0", 4), Target), Exception);

    // A damaged line further down stops the import before the lines above it are written; a CR
    // inside a quoted value is the value's own.
    for (const char* Text : {"a\tb\r\nc\td\r\ne\rf", "a\tb\nc\t\"x\"\r", "\"a\rb\"\tc\r\nd\r"}) {
        TTableTarget Clean(2);
        auto T = NewOwned<TDBGridVzImportAsText>();
        EXPECT_THROW(Import(T.get(), QByteArray(Text), Clean), Exception) << Text;
        EXPECT_TRUE(Clean.Rows.empty()) << Text;
    }
    TTableTarget Quoted(2);
    EXPECT_EQ(Import(NewOwned<TDBGridVzImportAsText>().get(), QByteArray("\"a\rb\"\tc\r\nd"), Quoted),
              (std::vector<String>{u"a\rb|c"_S, u"d|-"_S}));
}

TEST(TextImport, RefusedValuesAskYesNoAllOncePerImport) {
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    auto I = NewOwned<TDBGridVzImportAsText>();
    TTableTarget Target(2);
    Target.Refuse = {1};
    Resp.Answer(mrAll);
    EXPECT_EQ(Import(I.get(), QByteArray("a\t12.5\r\nb\tx\r\nc\ty"), Target),
              (std::vector<String>{u"a|-"_S, u"b|-"_S, u"c|-"_S}));
    ASSERT_EQ(Resp.MessageCount(), 1);
    EXPECT_EQ(Resp.LastCall().Text, u"Ошибка при вставке значения:\n'12.5' is not a valid integer value\n\nИгнорировать ошибку?"_S);
    EXPECT_TRUE(Resp.LastCall().Buttons.Contains(mbAll));

    // the next import asks again; No stops it silently after the first record
    TTableTarget Second(2);
    Second.Refuse = {1};
    Resp.Answer(mrNo);
    EXPECT_THROW(Import(I.get(), QByteArray("a\t1\r\nb\t2"), Second), EAbort);
    EXPECT_EQ(Resp.MessageCount(), 2);
    EXPECT_EQ(Second.Rows.size(), 1u);
}

TEST(TextImport, ReadsBackWhatTheTextExportsWrote) {
    TTableSource S = PayGridSource(200);
    // values holding line breaks, quotes and characters the ANSI code page lacks
    for (size_t R = 0; R < S.Texts.size(); R += 3) {
        S.Texts[R][0] += u"\r\nвторая строка\nтретья"_S;
        S.Texts[R][3] = u"\"в кавычках\" и \"\""_S;
    }
    S.Texts[1][1] = u"\""_S;
    S.Texts[2][1] = u"\t"_S;
    S.Texts[4][3] = u"ω ≠ €"_S;
    struct Pair {
        TOwned<TDBGridVzExport> Out;
        TOwned<TDBGridVzImport> In;
        bool Ansi;
    } Pairs[] = {{NewOwned<TDBGridVzExportAsText>(), NewOwned<TDBGridVzImportAsText>(), true},
                 {NewOwned<TDBGridVzExportAsUnicodeText>(), NewOwned<TDBGridVzImportAsUnicodeText>(), false},
                 {NewOwned<TDBGridVzExportAsCSV>(), NewOwned<TDBGridVzImportAsCSV>(), false}};
    for (Pair& P : Pairs) {
        TBytesStream Bytes;
        P.Out->ExportToStream(&Bytes, &S);
        Bytes.SetPosition(0);
        TTableTarget Target(4);
        P.In->ImportFromStream(&Bytes, &Target);
        ASSERT_EQ(Target.Rows.size(), S.Rows.size() + 1);
        for (size_t R = 0; R < S.Rows.size(); ++R)
            for (int C = 0; C < 4; ++C) {
                const String Sent = P.Ansi ? CodePageToString(StringToCodePage(S.Texts[R][C], 1251), 1251) : S.Texts[R][C];
                EXPECT_EQ(Target.Rows[R + 1][C].AsString(), Sent) << P.Out->ClassName().toStdString() << " " << R;
            }
    }
}

TEST(TextImport, QuotedValuesFromOtherPrograms) {
    using namespace std::literals;
    struct Case {
        std::string_view Text;
        std::vector<String> Rows;
    } Cases[] = {
        {"\"a\tb\"\t\"c\r\nd\"\r\nx\ty"sv, {u"a\tb|c\r\nd"_S, u"x|y"_S}},
        {"\"he said \"\"hi\"\"\"\t\"\""sv, {u"he said \"hi\"|"_S}},
        {"mid\"quote\"\t\"\"\"\""sv, {u"mid\"quote\"|\""_S}},  // a quote inside a value is plain
        {"\"open\tto the end"sv, {u"open\tto the end|-"_S}},
        // A spreadsheet quotes only values holding a TAB or a line break: a value that merely starts
        // with a quoted word, its closing quote followed by more text, is taken as it stands.
        {"\"Acme\", Ltd\t5"sv, {u"\"Acme\", Ltd|5"_S}},
        {"\"12\" pipe\r\n\"x\"\ty"sv, {u"\"12\" pipe|-"_S, u"x|y"_S}},
        {"\"a \"\"b\"\" c\"d\t\"e\"\r\n"sv, {u"\"a \"\"b\"\" c\"d|e"_S}},
    };
    for (const Case& C : Cases) {
        TTableTarget Target(2);
        auto I = NewOwned<TDBGridVzImportAsText>();
        QByteArray Bytes(C.Text.data(), qsizetype(C.Text.size()));
        EXPECT_EQ(Import(I.get(), Bytes, Target), C.Rows) << Bytes.toStdString();
    }
    // Text saved by the programs of this desktop is UTF-8, with a mark or without: it is read as
    // UTF-8 by the text and CSV imports alike, and text in the ANSI code page as that.
    struct Encoded {
        const char* What;
        QByteArray Bytes;
    } Texts[] = {
        {"UTF-8", String(u"Петров\tНомер №5"_S).toUtf8()},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + String(u"Петров\tНомер №5"_S).toUtf8()},
        {"code page 1251", StringToCodePage(u"Петров\tНомер №5"_S, 1251)},
        {"code page 1251 before the terminator", StringToCodePage(u"Петров\tНомер №5"_S, 1251) + '\0' + "\xD0\x9F"},
    };
    for (const Encoded& E : Texts) {
        for (bool Csv : {false, true}) {
            TTableTarget Target(2);
            QByteArray Bytes = E.Bytes;
            if (Csv) Bytes.replace('\t', ';');
            TOwned<TDBGridVzImport> I = Csv ? TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsCSV>())
                                            : TOwned<TDBGridVzImport>(NewOwned<TDBGridVzImportAsText>());
            EXPECT_EQ(Import(I.get(), Bytes, Target), (std::vector<String>{u"Петров|Номер №5"_S}))
                << E.What << (Csv ? " CSV" : " text");
        }
    }

    // A UTF-16 file saved by a text editor begins with its byte-order mark, which is no character
    // of the first value.
    TTableTarget Marked(2);
    EXPECT_EQ(Import(NewOwned<TDBGridVzImportAsUnicodeText>().get(), QByteArray("\xFF\xFE" "1\0\t\0x\0", 8), Marked),
              (std::vector<String>{u"1|x"_S}));
}

}  // namespace
