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
}

}  // namespace
