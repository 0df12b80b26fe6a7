#include "grid/addons/rtfexportvz.h"
#include "exchangesource.h"

#include "platform/rtl/streams.h"

#include <gtest/gtest.h>

namespace {

// A source whose cells carry their own looks.
struct TLookSource : TTableSource {
    std::vector<TGridExchangeLookVz> Looks;  // per column, for data cells
    TGridExchangeLookVz CellLook(int, int Col) const override {
        return Col < int(Looks.size()) ? Looks[Col] : TGridExchangeLookVz();
    }
};

QByteArray Export(IGridExchangeSourceVz* S) {
    auto E = NewOwned<TDBGridVzExportAsRTF>();
    TBytesStream Out;
    E->ExportToStream(&Out, S);
    return QByteArray(reinterpret_cast<const char*>(Out.Bytes().data()), qsizetype(Out.Bytes().size()));
}

TEST(RtfExport, OneColumnOneRecordMakesTheWholeDocument) {
    TLookSource S;
    S.Titles = {u"A"_S};
    S.Rows = {{Variant(u"x"_S)}};
    const QByteArray Cell = "\\clbrdrl\\brdrs\\brdrcf0\r\n\\clbrdrt\\brdrs\\brdrcf0\r\n\\clbrdrb\\brdrs\\brdrcf0\r\n"
                            "\\clbrdrr\\brdrs\\brdrcf0\r\n";
    const QByteArray Expected =
        "{\\rtf0\\ansi\r\n"
        "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red212\\green208\\blue200;}\r\n"
        "{\\fonttbl\\f0\\fnil Tahoma;}\r\n"
        // the title row, then the data row: black text on white, one cell 64 px = 960 twips wide
        "\\trowd\\trgaph40\r\n" + Cell + "\\clcbpat1\\cellx960\r\n{\\trrh0\r\n"
        "\\pard\\intbl{\\ql\\sb12\\sa12\\fs16\\f0\\cf0\\cb1 A\\cell}\r\n\\pard\\intbl\\row}\r\n"
        "\\trowd\\trgaph40\r\n" + Cell + "\\clcbpat1\\cellx960\r\n{\\trrh0\r\n"
        "\\pard\\intbl{\\ql\\sb12\\sa12\\fs16\\f0\\cf0\\cb1 x\\cell}\r\n\\pard\\intbl\\row}\r\n"
        "}";
    EXPECT_EQ(Export(&S), Expected);
}

TEST(RtfExport, TablesGrowOnlyForNewFontsAndColoursAndTextIsEscaped) {
    TLookSource S;
    S.Titled = false;
    S.Titles = {u"A"_S, u"B"_S, u"C"_S};
    S.Rows = {{Variant(u"a\\b{c}"_S), Variant(u"Цех"_S), Variant(u"x"_S)}};
    TGridExchangeLookVz Plain, Arial;
    Arial.FontName = u"Arial"_S;
    Arial.FontSize = 12;
    Arial.FontStyle = TFontStyles{fsBold, fsUnderline};
    Arial.FontColor = clRed;
    Arial.Background = clYellow;
    Arial.Alignment = taRightJustify;
    S.Looks = {Plain, Plain, Arial};
    const QByteArray Rtf = Export(&S);
    EXPECT_TRUE(Rtf.contains("{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red212\\green208\\blue200;"
                             "\\red255\\green255\\blue0;\\red255\\green0\\blue0;}"))
        << Rtf.constData();
    EXPECT_TRUE(Rtf.contains("{\\fonttbl\\f0\\fnil Tahoma;\\f1\\fnil Arial;}"));
    EXPECT_EQ(Rtf.count("\\trowd"), 1) << "no title row without titles";
    EXPECT_TRUE(Rtf.contains("\\cb1 a\\\\b\\{c\\}\\cell}"));
    EXPECT_TRUE(Rtf.contains("\\cb1 \\u1062?\\u1077?\\u1093?\\cell}"));
    EXPECT_TRUE(Rtf.contains("\\clcbpat3\\cellx2880"));
    EXPECT_TRUE(Rtf.contains("{\\qr\\sb12\\sa12\\fs24\\b\\ul\\f1\\cf4\\cb3 x\\cell}"));
    // code units above 32767 are written as RTF's signed 16-bit numbers
    EXPECT_EQ(TDBGridVzExportAsRTF::EncodeRtfText(u"\uFFFD"_S), QByteArray("\\u-3?"));
    // a line break inside a value, of whichever kind, is a line break of the cell
    EXPECT_EQ(TDBGridVzExportAsRTF::EncodeRtfText(u"a\r\nb\nc\rd"_S), QByteArray("a\\line b\\line c\\line d"));
    // and a TAB one of the cell's text (a word processor drops a bare one)
    EXPECT_EQ(TDBGridVzExportAsRTF::EncodeRtfText(u"a\tb"_S), QByteArray("a\\tab b"));
}

// The borders each cell of a row declares, as "l", "t", "b", "r" letters, cell by cell.
QStringList CellBorders(const QByteArray& Row) {
    QStringList Cells;
    String Cur;
    for (const QByteArray& Line : Row.split('\n')) {
        if (Line.startsWith("\\clbrdr")) Cur += QChar(Line[7]);
        if (Line.startsWith("\\clcbpat")) {
            Cells << Cur;
            Cur.clear();
        }
    }
    return Cells;
}

TEST(RtfExport, TwoLevelTitlesMergeTheSuperTitleAndTheTallColumn) {
    TLookSource S;
    SetTwoLevelTitles(S);
    S.Rows = {{Variant(u"Иванов"_S), Variant(3), Variant(12.5)}};
    S.Ppi = 120;
    const QByteArray Rtf = Export(&S);
    // rows start at "\trowd": the top level, level 0, the record
    QList<QByteArray> Split;
    qsizetype From = Rtf.indexOf("\\trowd");
    while (From >= 0) {
        const qsizetype Next = Rtf.indexOf("\\trowd", From + 1);
        Split << Rtf.mid(From, Next < 0 ? -1 : Next - From);
        From = Next;
    }
    ASSERT_EQ(Split.size(), 3) << Rtf.constData();
    // the top row: the tall column open below, the super title open between its two columns
    EXPECT_EQ(CellBorders(Split[0]), (QStringList{u"ltr"_S, u"ltb"_S, u"tbr"_S}));
    EXPECT_TRUE(Split[0].contains("{\\qc\\sb20\\sa20") && Split[0].contains("\\u1060?\\u1072?\\u1084?"));
    EXPECT_EQ(Split[0].count("{\\qc \\cell}"), 1) << "the covered cell of the super title is empty";
    // level 0: the tall column's lower cell is covered and open above
    EXPECT_EQ(CellBorders(Split[1]), (QStringList{u"lbr"_S, u"ltbr"_S, u"ltbr"_S}));
    EXPECT_EQ(Split[1].count("{\\qc \\cell}"), 1);
    EXPECT_EQ(CellBorders(Split[2]), (QStringList{u"ltbr"_S, u"ltbr"_S, u"ltbr"_S}));
    // widths at the grid's resolution: 64 pixels at 120 per inch are 768 twips
    EXPECT_TRUE(Split[2].contains("\\cellx768\r\n") && Split[2].contains("\\cellx1536\r\n") &&
                Split[2].contains("\\cellx2304\r\n"));
}

}  // namespace
