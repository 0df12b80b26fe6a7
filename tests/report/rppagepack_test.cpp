#include "platform/gui/metafile.h"
#include "report/rppagepack.h"
#include "report/rppages_support.h"

#include <gtest/gtest.h>
#include <QImage>
#include <climits>

namespace {

TLogFont Font(int Height, const char* Face = "Arial", int Weight = FW_NORMAL) {
    TLogFont f;
    f.lfHeight = Height;
    f.lfWeight = Weight;
    f.lfFaceName = QString::fromLatin1(Face);
    return f;
}

// A page as the report engine records one: a title, rows of six fields (numbers right-aligned,
// one opaque), rules, a second font for the totals and a small picture.
QByteArray ReportPage() {
    TMetafileDC dc(96, 96, TSize(794, 1123));
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(Font(-19, "Arial", FW_BOLD));
    dc.ExtTextOut(38, 38, 0, nullptr, QStringLiteral("Выработка по участкам"));
    dc.SelectFont(Font(-13));
    for (int row = 0; row < 50; ++row) {
        const int y = 57 + row * 19;
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.ExtTextOut(102, y, 0, nullptr, QStringLiteral("Рабочий Пётр №%1").arg(row + 53));
        dc.ExtTextOut(337, y, 0, nullptr, QStringLiteral("Операция %1").arg(row % 7));
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.ExtTextOut(95, y, 0, nullptr, QString::number(row + 53));
        dc.ExtTextOut(515, y, 0, nullptr, QString::number(row % 9 + 1));
        const TRect box(584, y, 616, y + 16);
        dc.SetBkColor(0xE0FFE0);
        dc.ExtTextOut(616, y, ETO_OPAQUE, &box, QStringLiteral("%1,25").arg(75 + row));
        dc.ExtTextOut(756, y, ETO_CLIPPED, &box, QStringLiteral("%1 381,25").arg(row));
        if (row % 10 == 9) {
            dc.MoveTo(TPoint(38, y + 18));
            dc.LineTo(TPoint(756, y + 18));
        }
    }
    dc.SelectFont(Font(-15, "Times New Roman", FW_BOLD));
    dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
    dc.ExtTextOut(756, 1050, 0, nullptr, QStringLiteral("Итого: 5 799 350,00 ₽"));
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(0xFF336699);
    dc.StretchBlt(TRect(40, 1060, 52, 1068), picture, TRect(0, 0, 6, 4));
    return dc.Finish();
}

// Texts the recorder writes at the edges: characters beyond the remembered ones, a surrogate
// pair, an empty opaque text, the caller's own advances (negative and extreme), coordinates at the
// limits of 32 bits, and the current-position alignment.
QByteArray EdgeTexts() {
    TMetafileDC dc(600, 600, TSize(4960, 7016));
    dc.SelectFont(Font(-40));
    dc.ExtTextOut(10, 10, 0, nullptr, QStringLiteral("€ ₽ 中文 😀 Ёё"));
    const TRect r(0, 0, 50, 20);
    dc.ExtTextOut(5, 5, ETO_OPAQUE, &r, String());
    const int dx[] = {INT_MAX, INT_MIN, -3, 0};
    dc.ExtTextOut(INT_MAX - 5, INT_MIN + 5, 0, nullptr, QStringLiteral("abcd"), dx);
    dc.ExtTextOut(-7, -9, 0, nullptr, QStringLiteral("aaaa"));
    const int same[] = {9, 9, 9, 9};
    dc.ExtTextOut(0, 0, 0, nullptr, QStringLiteral("aaaa"), same);
    dc.SetTextAlign(TA_UPDATECP);
    dc.ExtTextOut(0, 0, 0, nullptr, QStringLiteral("odd"));
    dc.ExtTextOut(0, 0, 0, nullptr, QStringLiteral("even"));
    return dc.Finish();
}

// A line longer than a one-byte step between advances that differ: steps past 127 with the
// advances between them remembered, and an advance too large for one byte.
QByteArray LongLine() {
    TMetafileDC dc(96, 96, TSize(794, 1123));
    dc.SelectFont(Font(-13));
    std::vector<int> dx(300, 7);
    dx[0] = 8;
    dx[150] = 9;
    dx[299] = 200;
    dc.ExtTextOut(10, 10, 0, nullptr, QString(300, QChar(u'ж')), dx.data());
    dc.ExtTextOut(10, 30, 0, nullptr, QString(200, QChar(u'7')) + QStringLiteral("€"));
    return dc.Finish();
}

// A text record in another layout than the recorder's (its advances before its characters, a
// scaled graphics mode) within an otherwise sound page.
QByteArray ForeignTextLayout() {
    QByteArray page = MakeEmf(0);
    QByteArray rec(76 + 8 + 4, '\0');
    PutLE32(rec, 0, 84);
    PutLE32(rec, 4, int(rec.size()));
    PutLE32(rec, 24, 2);
    PutLE32(rec, 28, 0x3F000000);
    PutLE32(rec, 44, 2);
    PutLE32(rec, 48, 84);  // characters after the advances
    PutLE32(rec, 72, 76);
    PutLE32(rec, 76, 7);
    PutLE32(rec, 80, 8);
    rec[84] = 'O';
    rec[86] = 'K';
    page.insert(88, rec);
    PutLE32(page, 48, int(page.size()));
    return page;
}

QByteArray Unpacked(const QByteArray& Packed, qsizetype* Used = nullptr) {
    QByteArray out;
    qsizetype used = -1;
    if (!UnpackPageRecords(Packed, out, used)) return QByteArray("failed");
    if (Used) *Used = used;
    return out;
}

}  // namespace

TEST(RpPagePack, EveryPageUnpacksToItsOwnBytes) {
    QByteArray longHead = MakeEmf(16, 4);
    PutLE32(longHead, 4, 100);  // the header record runs into the payload
    QByteArray badHead = MakeEmf(8, 5);
    PutLE32(badHead, 4, 0x7FFFFFF0);  // a header size beyond the page
    QByteArray ragged = MakeEmf(0);
    ragged.insert(88, QByteArray::fromHex("54000000 0a000000 0102"));  // a size that is no multiple of 4
    PutLE32(ragged, 48, int(ragged.size()));
    const struct {
        const char* Name;
        QByteArray Page;
    } cases[] = {
        {"report page", ReportPage()},
        {"edge texts", EdgeTexts()},
        {"long line", LongLine()},
        {"foreign text layout", ForeignTextLayout()},
        {"records of random bytes", MakeEmf(40, 3)},
        {"long header record", longHead},
        {"header size beyond the page", badHead},
        {"ragged record", ragged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray packed = PackPageRecords(c.Page);
        // Whatever follows the packed page (a hyperlink section, the next record) is not read.
        qsizetype used = 0;
        EXPECT_EQ(Unpacked(packed + QByteArray("\x01\x02\x03\x04trailing", 12), &used), c.Page);
        EXPECT_EQ(used, packed.size());
    }
}

TEST(RpPagePack, AReportPageKeepsAThirdOfItsBytes) {
    const QByteArray page = ReportPage();
    const QByteArray packed = PackPageRecords(page);
    EXPECT_LT(packed.size() * 3, page.size()) << packed.size() << " of " << page.size();
    // The texts and their advances as recorded.
    std::vector<TEnhMetaText> before, after;
    const QByteArray back = Unpacked(packed);
    for (const QByteArray* p : {&page, &back}) {
        std::vector<TEnhMetaText>& into = p == &page ? before : after;
        EnumEnhMetaFile(*p, [&into](const TEnhMetaRecord& R) {
            TEnhMetaText t;
            if (DecodeExtTextOutW(R, t)) into.push_back(t);
            return true;
        });
    }
    ASSERT_EQ(before.size(), 302u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].Dx, before[i].Dx) << i;
}

TEST(RpPagePack, DamagedBytesAreRefusedWithoutReadingOutside) {
    const QByteArray page = EdgeTexts();
    const QByteArray packed = PackPageRecords(page);
    // Every cut loses the end item (or more) and is refused.
    for (qsizetype n = 0; n < packed.size(); ++n) {
        QByteArray out;
        qsizetype used = 0;
        EXPECT_FALSE(UnpackPageRecords(QByteArrayView(packed).first(n), out, used)) << n;
    }
    // A changed byte is refused or gives a page of the byte count its header claims.
    for (qsizetype i = 0; i < packed.size(); ++i) {
        for (char v : {char(0x00), char(0x7F), char(0x80), char(0xFF)}) {
            QByteArray bad = packed;
            if (bad[i] == v) continue;
            bad[i] = v;
            QByteArray out;
            qsizetype used = 0;
            if (UnpackPageRecords(bad, out, used)) {
                EXPECT_EQ(out.size(), qsizetype(LE32(bad, 48))) << i;
                EXPECT_LE(used, bad.size());
            }
        }
    }
    // A byte count far beyond what the packed bytes could give asks for no memory.
    QByteArray huge = packed;
    PutLE32(huge, 48, 0x7FFFFFF0);
    QByteArray out;
    qsizetype used = 0;
    EXPECT_FALSE(UnpackPageRecords(huge, out, used));
}
