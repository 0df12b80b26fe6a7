/*
 * Checks page text search, substring lookup, dataset listing and the registration of report
 * classes. The search tests build metafiles in memory: Page writes one Unicode text record per
 * string, and WithAnsiText splices in an 8-bit record by hand, so SearchPageText is tried on both
 * kinds of record. A second search test goes through TRpPrinter under a fake printer and asks
 * which pages hold a text. The remaining tests build small component trees, or read one from form
 * text, and look at what comes back.
 */
#include "platform/testing/memdata.h"
#include "platform/gui/forms.h"
#include "platform/gui/metafile.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/filer.h"
#include "report/rpdbtexts.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"
#include "report/rpsupport.h"
#include "rpprinter_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A page with one text-output call per given string.
QByteArray Page(const QStringList& Texts) {
    TMetafileDC dc(96, 96, TSize(800, 1100));
    int y = 10;
    for (const String& t : Texts) {
        dc.ExtTextOut(10, y, 0, nullptr, t);
        y += 20;
    }
    return dc.Finish();
}

// An EMR_EXTTEXTOUTA record of Bytes (ANSI code page) appended before the end of Page.
QByteArray WithAnsiText(const QByteArray& Page, const QByteArray& Bytes) {
    // The fixed part of the record is 76 bytes, and the text follows it directly. Fields not set
    // below stay zero.
    QByteArray rec(76, '\0');
    // Writes a 32-bit value low byte first, the byte order of metafile fields.
    auto put = [&rec](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<char>(v >> (8 * i));
    };
    rec.append(Bytes);
    while (rec.size() % 4) rec.append('\0');
    put(0, 83);
    put(4, static_cast<quint32>(rec.size()));
    put(36, 10);   // the reference point
    put(40, 200);
    // The character count leaves out the padding: the 7 bytes used below make a record of 76 + 7 =
    // 83 bytes, padded to 84, but the count stays 7.
    put(44, static_cast<quint32>(Bytes.size()));
    put(48, 76);
    // The end-of-file record is the last 20 bytes; the header's counts follow the insertion.
    QByteArray out = Page.left(Page.size() - 20) + rec + Page.right(20);
    // The header keeps the whole file's size at byte 48 and the number of records at byte 52. Both
    // must take in the inserted record, or the header would contradict the contents.
    const quint32 bytes = static_cast<quint32>(out.size());
    for (int i = 0; i < 4; ++i) out[48 + i] = static_cast<char>(bytes >> (8 * i));
    quint32 records = 0;
    // Going through quint8 keeps a byte of 0x80 or more from being sign-extended and spoiling the
    // higher bits.
    for (int i = 0; i < 4; ++i) records |= static_cast<quint32>(static_cast<quint8>(out[52 + i])) << (8 * i);
    ++records;
    for (int i = 0; i < 4; ++i) out[52 + i] = static_cast<char>(records >> (8 * i));
    return out;
}

}  // namespace

TEST(RpSupport, SearchPageText) {
    // "Итого" and " часов" are two records on purpose: the case "Итого часов" expects no match, as
    // a search does not run on from one record into the next.
    const QByteArray page = Page({QStringLiteral("Табель за Январь"), QStringLiteral("Итого"), QStringLiteral(" часов")});
    struct TCase {
        const char16_t* Text;
        bool MatchCase;
        bool Found;
    };
    const TCase cases[] = {
        {u"январь", false, true},  {u"январь", true, false}, {u"Январь", true, true},
        {u"ТАБЕЛЬ", false, true},  {u"бель за Ян", true, true}, {u"Итого часов", false, false},
        {u"итого", false, true},   {u"Сделка", false, false}, {u"", false, false},
        {u"", true, false},
    };
    // An empty search text is expected to find nothing, with either case setting.
    for (const TCase& c : cases)
        EXPECT_EQ(SearchPageText(String::fromUtf16(c.Text), page, c.MatchCase), c.Found)
            << String::fromUtf16(c.Text).toStdString() << c.MatchCase;
    // 8-bit text records are read in the Cyrillic code page.
    const QByteArray ansi = WithAnsiText(page, QByteArray("\xd1\xec\xe5\xed\xe0 2"));  // "Смена 2"
    EXPECT_TRUE(SearchPageText(QStringLiteral("смена 2"), ansi, false));
    EXPECT_FALSE(SearchPageText(QStringLiteral("смена 2"), ansi, true));
    // Bytes that are no metafile give a plain "not found" instead of a failure.
    EXPECT_FALSE(SearchPageText(QStringLiteral("x"), QByteArray("not a metafile"), false));
}

TEST(RpSupport, SearchFindsTheRightPagesOfAReport) {
    TFakePrinterScope fake;
    TOwned<TRpPrinter> p = NewOwned<TRpPrinter>();
    const QStringList lines{QStringLiteral("Смирнов — сборка"), QStringLiteral("Иванова — покраска"),
                            QStringLiteral("Смирнова — СБОРКА")};
    p->BeginDoc();
    for (const String& l : lines) {
        p->NewPage();
        p->Canvas()->TextOut(p->XPos(100), p->YPos(100), l);
    }
    p->EndDoc();
    // Collects the numbers of the matching pages, counted from 1 as GetPage counts them. Each
    // page's metafile is released before the next one is fetched.
    auto pagesWith = [&p](const String& Text, bool MatchCase) {
        QList<int> found;
        for (int i = 1; i <= p->PageCount(); ++i) {
            TOwned<TMetafile> m(p->GetPage(i));
            if (SearchPageText(Text, m.get(), MatchCase)) found << i;
        }
        return found;
    };
    EXPECT_EQ(pagesWith(QStringLiteral("сборка"), false), (QList<int>{1, 3}));
    EXPECT_EQ(pagesWith(QStringLiteral("сборка"), true), (QList<int>{1}));
    // "СМИРНОВ" is also the beginning of "Смирнова", so page 3 matches as well: the search does
    // not look for whole words.
    EXPECT_EQ(pagesWith(QStringLiteral("СМИРНОВ"), false), (QList<int>{1, 3}));
    EXPECT_EQ(pagesWith(QStringLiteral("Смирнова"), true), (QList<int>{3}));
}

TEST(RpSupport, FindSubstringAndListDataSets) {
    // The position counts from 1, so 0 is free to mean "not found", which is also the answer for
    // an empty substring.
    EXPECT_EQ(FindSubstring(QStringLiteral("бель"), QStringLiteral("Табель")), 3);
    EXPECT_EQ(FindSubstring(QStringLiteral("x"), QStringLiteral("Табель")), 0);
    EXPECT_EQ(FindSubstring(String(), QStringLiteral("Табель")), 0);

    TOwned<TForm> form = NewOwned<TForm>(nullptr);
    auto* a = New<TTestTableDataSet>(form.get());
    a->SetName(QStringLiteral("Smena"));
    auto* panel = New<TPanel>(form.get());
    auto* b = New<TTestTableDataSet>(panel);  // owned by a windowed control of the form
    b->SetName(QStringLiteral("Oper"));
    // The module has no owner, so the form does not free it; the test does so at its end.
    auto* module = New<TDataModule>(nullptr);
    auto* c = New<TTestTableDataSet>(module);
    c->SetName(QStringLiteral("Workers"));
    TOwned<TStringList> only(ListDataSets(form.get(), false));
    ASSERT_EQ(only->Count(), 2);
    EXPECT_EQ(only->Strings(0), QStringLiteral("Smena"));
    EXPECT_EQ(only->Objects(0), a);
    EXPECT_EQ(only->Strings(1), QStringLiteral("Oper"));
    TOwned<TStringList> all(ListDataSets(form.get(), true));
    // Datasets outside the form come after the form's own two, hence index 2.
    EXPECT_EQ(all->IndexOf(QStringLiteral("Workers")), 2);
    EXPECT_EQ(all->Objects(2), c);
    module->Free();
}

// A form stream names the report's classes; reading it creates them.
TEST(RpSupport, FormStreamsCreateTheReportClassesByName) {
    const char* Names[] = {"TRpReport", "TRpBand", "TRpGroup", "TRpSubDetail", "TRpExpr", "TRpShape", "TRpChildBand"};
    for (const char* Name : Names) {
        TClass C = GetClass(String::fromLatin1(Name));
        ASSERT_NE(C, nullptr) << Name;
        EXPECT_EQ(C->ClassName(), String::fromLatin1(Name));
    }
    const String Text = u"object Report1: TRpReport\n"
                        u"  object Detail1: TRpBand\n"
                        u"    object Expr1: TRpExpr\n"
                        u"    end\n"
                        u"    object Shape1: TRpShape\n"
                        u"    end\n"
                        u"  end\n"
                        u"  object Child1: TRpChildBand\n"
                        u"  end\n"
                        u"end\n"_s;
    TOwned<TComponent> Root(TextToComponent(Text, nullptr));
    auto* R = dynamic_cast<TRpReport*>(Root.get());
    ASSERT_NE(R, nullptr);
    // Expr1 and Shape1 are nested in Detail1 in the text, yet they are found through the report:
    // the root owns every component read, whatever its parent.
    EXPECT_NE(dynamic_cast<TRpBand*>(R->FindComponent(u"Detail1"_s)), nullptr);
    EXPECT_NE(dynamic_cast<TRpExpr*>(R->FindComponent(u"Expr1"_s)), nullptr);
    EXPECT_NE(dynamic_cast<TRpShape*>(R->FindComponent(u"Shape1"_s)), nullptr);
    EXPECT_NE(dynamic_cast<TRpChildBand*>(R->FindComponent(u"Child1"_s)), nullptr);
}
