// The grid as one RTF table that keeps its look: column widths, title, data and footer colours,
// fonts with size and style, alignment and cell borders, and multi-level titles with their merged
// cells. The colour and font tables can only be written once every cell is known, so the rows are
// collected first and the document is put together at the end.
#pragma once

#include "grid/addons/gridexchangevz.h"

#include <QStringList>

class TDBGridVzExportAsRTF : public TDBGridVzExport {
    SDELKA_CLASS(TDBGridVzExportAsRTF, TDBGridVzExport)
protected:
    TDBGridVzExportAsRTF() = default;
    ~TDBGridVzExportAsRTF() override = default;

public:
    void ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) override;

    // Backslashes and braces escaped, every UTF-16 code unit of 128 and more as "\u" with its
    // signed 16-bit value and "?".
    static QByteArray EncodeRtfText(const String& Text);

protected:
    void EndExport() override;
    void ExportTitleRow() override;
    void ExportRecordRow(int Row) override;
    void ExportFooterRow(int FooterRow) override;

private:
    int ColorIndex(TColor Color);
    int FontIndex(const String& Name);
    void WriteRow(const std::vector<TGridExchangeLookVz>& Looks, const QStringList& Texts);
    void ExportMultiLevelTitle(const TGridExchangeTitleLevelsVz& Levels);
    void WriteRowStart();
    void WriteCellBorders(bool Left, bool Top, bool Bottom, bool Right);
    // The cell's right edge in twips (the running sum of the columns' widths at the grid's
    // resolution) and its shading.
    void WriteCellEdge(int Col, TColor Shading);
    void WriteFormattedText(const TGridExchangeLookVz& Look, const String& Text);
    void Write(const QByteArray& Text) { FCache += Text; }
    void WriteLine(const QByteArray& Text) { FCache += Text + "\r\n"; }

    QByteArray FCache;
    QByteArray FSpacing = "12";
    int FRight = 0;
    QStringList ColorTblList;
    QStringList FontTblList;
};
