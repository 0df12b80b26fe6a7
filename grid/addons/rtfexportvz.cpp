/*
 * Writes the grid as an RTF table in two passes over memory. The base class walks the grid and
 * calls the title, record and footer overrides, whose output gathers in FCache while ColorIndex
 * and FontIndex collect the colours and fonts met on the way. ExportToStream then writes the head
 * with the finished tables, followed by the cache. Cells refer to colours and fonts by index, so
 * entries may be appended during the walk but not reordered. FSource, FSpacing and FRight are
 * shared by the row writers, and WriteRowStart has to come before the cell edges of each row.
 */
#include "grid/addons/rtfexportvz.h"

#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Twips are RTF's unit of length: a column of 96 pixels at 96 pixels per inch is 1440 wide.
constexpr int TwipsPerInch = 1440;

// Used for the head's table entries; cell text goes through EncodeRtfText instead, which does not
// depend on a code page.
QByteArray Ansi(const String& Text) { return StringToCodePage(Text, GridExchangeCodePageVz); }

QByteArray AlignmentControlWord(TAlignment Alignment) {
    switch (Alignment) {
        case taRightJustify: return "\\qr";
        case taCenter: return "\\qc";
        default: return "\\ql";
    }
}

}  // namespace

QByteArray TDBGridVzExportAsRTF::EncodeRtfText(const String& Text) {
    QByteArray Out;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t U = Text[I].unicode();
        if (U == u'\r' || U == u'\n') {
            // a line break inside the cell: CR LF, CR or LF alone
            if (U == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
            Out += "\\line ";
        } else if (U == u'\t') {
            Out += "\\tab ";
        } else if (U == u'\\' || U == u'{' || U == u'}') {
            Out += '\\';
            Out += char(U);
        } else if (U >= 128) {
            // RTF takes the number as signed 16-bit, so U+FFFD (65533) is written as -3. The "?"
            // is what a reader without Unicode support shows in its place.
            Out += "\\u" + QByteArray::number(int(int16_t(U))) + "?";
        } else {
            Out += char(U);
        }
    }
    return Out;
}

// Returns the colour's place in the table, adding it when it is new. Each part is padded to three
// characters, so 255, 0, 12 becomes "255  0 12"; ExportToStream relies on that width when it cuts
// the entry at 0, 3 and 6.
int TDBGridVzExportAsRTF::ColorIndex(TColor Color) {
    const COLORREF Rgb = ColorToRGB(Color);
    const String Entry = String::asprintf("%3d%3d%3d", int(GetRValue(Rgb)), int(GetGValue(Rgb)), int(GetBValue(Rgb)));
    qsizetype Index = ColorTblList.indexOf(Entry);
    if (Index < 0) {
        ColorTblList << Entry;
        Index = ColorTblList.size() - 1;
    }
    return int(Index);
}

// Names that differ in case share one entry, and the spelling met first is the one written to the
// font table.
int TDBGridVzExportAsRTF::FontIndex(const String& Name) {
    for (qsizetype I = 0; I < FontTblList.size(); ++I)
        if (FontTblList[I].compare(Name, Qt::CaseInsensitive) == 0) return int(I);
    FontTblList << Name;
    return int(FontTblList.size() - 1);
}

// The caches are emptied first, so an exporter used twice does not carry over the tables of its
// earlier run.
void TDBGridVzExportAsRTF::ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) {
    FCache.clear();
    ColorTblList.clear();
    FontTblList.clear();
    // Black has to be entered first: WriteCellBorders names colour 0 outright in "\brdrcf0".
    ColorIndex(clBlack);
    ColorIndex(clWhite);
    ColorIndex(clBtnFace);
    FSpacing = Source->Flat() ? "12" : "24";
    // the rows go into the cache; the walk's own stream is not written to
    TBytesStream Unused;
    // The base walk calls the overrides below, which fill FCache and both tables; the head cannot
    // be put together before it returns.
    TDBGridVzExport::ExportToStream(&Unused, Source);
    // The walk was given the unused stream, so the caller's stream is set before WriteBytes sends
    // the head and the rows.
    FStream = Stream;
    QByteArray Head = "{\\rtf0\\ansi\r\n{\\colortbl";
    for (const String& Entry : ColorTblList)
        Head += "\\red" + Ansi(Entry.mid(0, 3).trimmed()) + "\\green" + Ansi(Entry.mid(3, 3).trimmed()) + "\\blue" +
                Ansi(Entry.mid(6, 3).trimmed()) + ";";
    Head += "}\r\n{\\fonttbl";
    // The position in the list is the font number that WriteFormattedText has already put into the
    // rows.
    for (qsizetype I = 0; I < FontTblList.size(); ++I)
        Head += "\\f" + QByteArray::number(I) + "\\fnil " + Ansi(FontTblList[I]) + ";";
    Head += "}\r\n";
    WriteBytes(Head);
    WriteBytes(FCache);
    FCache.clear();
}

// Closes the "{\rtf0" group, whose opening brace ExportToStream writes later but ahead of the
// cache.
void TDBGridVzExportAsRTF::EndExport() { Write("}"); }

// Describes the borders of the cell whose "\cellx" comes next, so it has to be called before
// WriteCellEdge for the same column.
void TDBGridVzExportAsRTF::WriteCellBorders(bool Left, bool Top, bool Bottom, bool Right) {
    const std::pair<const char*, bool> Sides[] = {
        {"\\clbrdrl", Left}, {"\\clbrdrt", Top}, {"\\clbrdrb", Bottom}, {"\\clbrdrr", Right}};
    for (const auto& [Side, On] : Sides) {
        if (!On) continue;
        Write(Side);
        Write("\\brdrs");
        WriteLine("\\brdrcf0");
    }
}

void TDBGridVzExportAsRTF::WriteRowStart() {
    Write("\\trowd");
    WriteLine("\\trgaph40");
    // Cell edges are measured from the start of the row, so the running sum begins again.
    FRight = 0;
}

// Columns must come in order, as each adds to FRight. At 96 pixels per inch, widths of 96 and 48
// pixels give "\cellx1440" and then "\cellx2160".
void TDBGridVzExportAsRTF::WriteCellEdge(int Col, TColor Shading) {
    // A source reporting a resolution of zero would otherwise divide by zero.
    const int Ppi = std::max(1, FSource->PixelsPerInch());
    FRight += int(double(FSource->ColumnWidth(Col)) / Ppi * TwipsPerInch);
    // the cell's background colour itself: a full pattern shading in the colour
    // (\clshdng10000\clcfpat) is drawn black by word processors (LibreOffice's among them), with
    // or without the background beside it
    Write("\\clcbpat" + QByteArray::number(ColorIndex(Shading)));
    WriteLine("\\cellx" + QByteArray::number(FRight));
}

// The braces around the cell keep its font and colours from running on into the next one.
void TDBGridVzExportAsRTF::WriteFormattedText(const TGridExchangeLookVz& Look, const String& Text) {
    Write("\\pard\\intbl{" + AlignmentControlWord(Look.Alignment) + "\\sb" + FSpacing + "\\sa" + FSpacing);
    // RTF counts font sizes in half points, so 9 points is written as "\fs18".
    QByteArray Font = "\\fs" + QByteArray::number(Look.FontSize * 2);
    if (Look.FontStyle.Contains(fsBold)) Font += "\\b";
    if (Look.FontStyle.Contains(fsItalic)) Font += "\\i";
    if (Look.FontStyle.Contains(fsStrikeOut)) Font += "\\strike";
    if (Look.FontStyle.Contains(fsUnderline)) Font += "\\ul";
    Font += "\\f" + QByteArray::number(FontIndex(Look.FontName));
    Font += "\\cf" + QByteArray::number(ColorIndex(Look.FontColor));
    Font += "\\cb" + QByteArray::number(ColorIndex(Look.Background));
    // The space ends the last control word; without it a text beginning with a digit would be read
    // as part of the "\cb" number.
    Write(Font + " ");
    Write(EncodeRtfText(Text));
    WriteLine("\\cell}");
}

// RTF wants the borders and edges of all the row's cells before the first cell's text, hence two
// loops. Looks and Texts are indexed unchecked and must hold an entry for each column.
void TDBGridVzExportAsRTF::WriteRow(const std::vector<TGridExchangeLookVz>& Looks, const QStringList& Texts) {
    WriteRowStart();
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        WriteCellBorders(true, true, true, true);
        WriteCellEdge(Col, Looks[Col].Background);
    }
    // A height of 0 lets the row grow to fit its text. The brace opened here is closed after
    // "\row".
    WriteLine("{\\trrh0");
    for (int Col = 0; Col < FSource->ColCount(); ++Col) WriteFormattedText(Looks[Col], Texts[Col]);
    WriteLine("\\pard\\intbl\\row}");
}

// Each level of a multi-level title is a row, from the top level down. A title spanning several
// columns or levels is written in its first cell, centred; the cells it covers stay empty and the
// borders inside it are left out.
void TDBGridVzExportAsRTF::ExportMultiLevelTitle(const TGridExchangeTitleLevelsVz& Levels) {
    const int Ppi = std::max(1, FSource->PixelsPerInch());
    const QByteArray Flat = FSpacing;
    // Half the title margin in twips, less 20, serves as the space above and below. A margin of 6
    // pixels at 96 per inch gives 45 - 20 = 25; the absolute value keeps small margins from
    // turning negative, so 0 gives 20.
    FSpacing = QByteArray::number(std::abs(int(FSource->TitleVertMargin() / 2.0 / Ppi * TwipsPerInch - 20)));
    for (int L = Levels.LevelCount() - 1; L >= 0; --L) {
        std::vector<TGridExchangeLookVz> Looks;
        WriteRowStart();
        for (int Col = 0; Col < FSource->ColCount(); ++Col) {
            const TGridExchangeTitleLevelsVz::TSpan S = Levels.TitleCellSpan(L, Col);
            // Level 0 is the row of the columns' own titles; the levels above it share one look.
            TGridExchangeLookVz Look = L > 0 ? FSource->SuperTitleLook() : FSource->TitleLook(Col);
            Look.Alignment = taCenter;
            Looks.push_back(Look);
            // A border is drawn where the cell lies on the edge of its span. With TopLevel 2 and
            // Down 2 the bottom border falls on level 1; with FirstCol 1 and Right 3 the right
            // border falls on column 3.
            WriteCellBorders(Col == S.FirstCol, L == S.TopLevel, L == S.TopLevel - S.Down + 1,
                             Col == S.FirstCol + S.Right - 1);
            WriteCellEdge(Col, Look.Background);
        }
        WriteLine("{\\trrh0");
        for (int Col = 0; Col < FSource->ColCount(); ++Col) {
            // A covered cell still needs its "\cell", or the row would have fewer cells than
            // edges.
            if (Levels.StartsSpan(L, Col)) WriteFormattedText(Looks[size_t(Col)], Levels.Node(L, Col).Text);
            else WriteLine("\\pard\\intbl{\\qc \\cell}");
        }
        WriteLine("\\pard\\intbl\\row}");
    }
    // Data and footer rows go back to the spacing chosen in ExportToStream.
    FSpacing = Flat;
}

// A title with one level goes through WriteRow like the data; several levels need the partial
// borders of ExportMultiLevelTitle.
void TDBGridVzExportAsRTF::ExportTitleRow() {
    const TGridExchangeTitleLevelsVz Levels(*FSource);
    if (Levels.Multi()) {
        ExportMultiLevelTitle(Levels);
        return;
    }
    std::vector<TGridExchangeLookVz> Looks;
    QStringList Texts;
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        Looks.push_back(FSource->TitleLook(Col));
        Texts << FSource->Title(Col);
    }
    WriteRow(Looks, Texts);
}

void TDBGridVzExportAsRTF::ExportRecordRow(int Row) {
    std::vector<TGridExchangeLookVz> Looks;
    QStringList Texts;
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        Looks.push_back(FSource->CellLook(Row, Col));
        Texts << FSource->DisplayText(Row, Col);
    }
    WriteRow(Looks, Texts);
}

void TDBGridVzExportAsRTF::ExportFooterRow(int FooterRow) {
    std::vector<TGridExchangeLookVz> Looks;
    QStringList Texts;
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        Looks.push_back(FSource->FooterLook(FooterRow, Col));
        Texts << FSource->FooterText(FooterRow, Col);
    }
    WriteRow(Looks, Texts);
}
