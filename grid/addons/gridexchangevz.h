// The grid's exchange formats: every exporter walks one grid source (a rectangle of cells, each with
// its display text and its value, under column titles and above footer rows) and every importer
// writes into one grid target, record by record. The data grid and the clipboard hand their cells
// over through these two interfaces, so each format can be tested without a window.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <QByteArray>
#include <functional>
#include <vector>

class TStream;

// How a cell shows in the grid: its font, background and alignment.
struct TGridExchangeLookVz {
    String FontName = u"Tahoma"_S;
    int FontSize = 8;
    TFontStyles FontStyle;
    TColor FontColor = clWindowText;
    TColor Background = clWindow;
    TAlignment Alignment = taLeftJustify;
    // The grid lines the cell shows (horizontal: above and below it; vertical: at its sides) and
    // their colours (clDefault: none given).
    bool HorzLines = true;
    bool VertLines = true;
    TColor HorzLineColor = clDefault;
    TColor VertLineColor = clDefault;
    // The text wraps onto further lines; the text runs upwards (a title turned on its side).
    bool WrapText = false;
    bool VerticalText = false;
};

// One node of a multi-level title; the columns under one super title share its Id.
struct TGridExchangeTitleNodeVz {
    const void* Id = nullptr;
    String Text;
    int Height = 0;
};

// What an export reads: the exported records (rows) and columns, in export order.
class IGridExchangeSourceVz {
public:
    virtual ~IGridExchangeSourceVz();
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    // Whether a title row comes out, and each column's caption.
    virtual bool HasTitles() const = 0;
    virtual String Title(int Col) const = 0;
    // Column width in screen pixels and whether the column is shown.
    virtual int ColumnWidth(int Col) const = 0;
    virtual bool ColumnVisible(int Col) const { return true; }
    // The cell as the grid shows it, and its value (Null for an empty field, Unassigned for a
    // column that has no field).
    virtual String DisplayText(int Row, int Col) const = 0;
    virtual Variant Value(int Row, int Col) const = 0;
    // The value as it travels between grids: a column that shows a looked-up text carries the
    // keys it stands for, as comma text.
    virtual Variant TransferValue(int Row, int Col) const { return Value(Row, Col); }
    // The column's transfer value is wide text by its type (a wide-string field, or the key
    // texts of a lookup), whatever characters it holds.
    virtual bool WideTextColumn(int Col) const { return false; }
    // True when the column shows a number in a plain digit format (only "#", ",", ".", "0").
    virtual bool PlainNumberFormat(int Col) const { return true; }
    // Footer rows under the records and each footer cell's text.
    virtual int FooterRowCount() const { return 0; }
    virtual String FooterText(int FooterRow, int Col) const { return String(); }
    // The looks of a title, a data and a footer cell, and the grid's own background.
    virtual TGridExchangeLookVz TitleLook(int Col) const { return TGridExchangeLookVz(); }
    virtual TGridExchangeLookVz CellLook(int Row, int Col) const { return TGridExchangeLookVz(); }
    virtual TGridExchangeLookVz FooterLook(int FooterRow, int Col) const { return TGridExchangeLookVz(); }
    virtual TColor GridColor() const { return clWindow; }
    // Multi-level titles: a column's title nodes from its own (the leaf) up to the top level, the
    // tree's root left out; empty while the titles are flat.
    virtual std::vector<TGridExchangeTitleNodeVz> TitleChain(int Col) const { return {}; }
    // The look of the titles above the columns' own (the grid's title font on its fixed colour)
    // and the titles' vertical margin in pixels.
    virtual TGridExchangeLookVz SuperTitleLook() const { return TGridExchangeLookVz(); }
    virtual int TitleVertMargin() const { return 0; }
    // The grid's horizontal resolution in pixels per inch, and whether it is drawn flat.
    virtual int PixelsPerInch() const { return 96; }
    virtual bool Flat() const { return true; }
    // The cell's edit text (the value as the editor shows it), and whether the text exports take it
    // instead of the display text (a number column while the grids prefer the edit format).
    virtual String EditText(int Row, int Col) const { return DisplayText(Row, Col); }
    // A cell whose value says something other than what the grid shows, so that only its text
    // may stand for it: a pick list's or a lookup's text for its key, a field's own text where the
    // field makes its texts itself. False for a cell whose value stands for itself.
    virtual bool TextOnlyCell(int Row, int Col, String& Text) const { return false; }
    virtual bool PrefersEditText(int Col) const { return false; }
    // Whether a footer cell shows a value (a sum, average, count or field value) rather than a
    // fixed text.
    virtual bool FooterShowsValue(int FooterRow, int Col) const { return false; }
};

// The rows of a multi-level title, level 0 being the columns' own titles. A column whose node is
// taller than its neighbours' keeps it over several levels, and a super title over several
// columns keeps it across them: each node covers a rectangle of cells whose top-left cell starts it.
class TGridExchangeTitleLevelsVz {
public:
    // Levels are found by climbing from the leaves (BuildTitleLevels): the columns lowest so far
    // move to their parents until none can move.
    explicit TGridExchangeTitleLevelsVz(const IGridExchangeSourceVz& Source);
    // False for flat titles (no column has a title chain).
    bool Multi() const { return !FLevels.empty(); }
    int LevelCount() const { return int(FLevels.size()); }
    const TGridExchangeTitleNodeVz& Node(int Level, int Col) const;
    // The rectangle of the node at the cell: its top level and first column, the levels it goes
    // down and the columns it goes right (each at least 1).
    struct TSpan {
        int TopLevel, FirstCol, Down, Right;
    };
    TSpan TitleCellSpan(int Level, int Col) const;
    bool StartsSpan(int Level, int Col) const;

private:
    void BuildTitleLevels(const IGridExchangeSourceVz& Source);

    std::vector<std::vector<TGridExchangeTitleNodeVz>> FChains;
    std::vector<std::vector<int>> FLevels;  // [level][column]: index into the column's chain
};

// What an import writes to. An import calls BeginRecord before each record's values (the target
// moves to the next row, appending one when needed; false stops the import), then SetText or
// SetValue per column, then EndRecord. A value the column refuses raises an exception, which the
// importer turns into the question whether to go on.
class IGridExchangeTargetVz {
public:
    virtual ~IGridExchangeTargetVz();
    virtual int ColCount() const = 0;
    virtual bool BeginRecord() = 0;
    virtual void SetText(int Col, const String& Text) = 0;
    virtual void SetValue(int Col, const Variant& Value) = 0;
    virtual void EndRecord() {}
};

// The ANSI code page of the exchange formats' 8-bit texts.
constexpr int GridExchangeCodePageVz = 1251;

// Text as UTF-16 little-endian code units without a byte-order signature, and back (a trailing
// odd byte is not read).
QByteArray StringToUtf16LEVz(const String& Text);
String Utf16LEToStringVz(const QByteArray& Bytes);
// The bytes from the stream's position to its end.
QByteArray ReadRemainingBytesVz(TStream* Stream);
// Whether a number written as digits (a sign, separators and leading or trailing zeros aside) has
// no more than fifteen significant digits, all a float or a workbook number keeps.
bool FitsFloatDigitsVz(const String& Number);

class TDBGridVzExport : public TObject {
    SDELKA_CLASS(TDBGridVzExport, TObject)
protected:
    TDBGridVzExport() = default;
    ~TDBGridVzExport() override = default;

public:
    // The walk: begin, title row, one row per record, footer rows, end.
    virtual void ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source);
    // Writes the file through a temporary file that replaces the target only when the export ends
    // without an error.
    void ExportToFile(const String& FileName, IGridExchangeSourceVz* Source);

protected:
    virtual void BeginExport() {}
    virtual void EndExport() {}
    virtual void ExportTitleRow() {}
    virtual void ExportRecordRow(int Row);
    virtual void ExportDataCell(int Row, int Col) {}
    virtual void ExportFooterRow(int FooterRow);
    virtual void ExportFooterCell(int FooterRow, int Col, const String& Text) {}

    void WriteBytes(const QByteArray& Bytes);

    IGridExchangeSourceVz* FSource = nullptr;
    TStream* FStream = nullptr;
};

// The user's answer to a value the target refused.
enum TImportErrorAnswerVz { ieaYes, ieaNo, ieaAll };

class TDBGridVzImport : public TObject {
    SDELKA_CLASS(TDBGridVzImport, TObject)
protected:
    TDBGridVzImport() = default;
    ~TDBGridVzImport() override = default;

public:
    virtual void ImportFromStream(TStream* Stream, IGridExchangeTargetVz* Target);
    void ImportFromFile(const String& FileName, IGridExchangeTargetVz* Target);

    // Asked for each refused value unless All was chosen; unassigned: the Yes/No/All message box.
    std::function<TImportErrorAnswerVz(const String& Message)> OnImportError;
    // True when the format carries values (SetValue) rather than texts (SetText): a column whose
    // text cannot be edited (a long text the grid does not show, bytes) may still take its value.
    virtual bool ImportsValues() const { return false; }

protected:
    virtual void ReadPrefix() {}
    virtual void FinishImport() {}
    // Reads one record and hands its values to the target.
    virtual void ImportRecord() = 0;
    // Runs Write; a refusal asks the user. Returns false when the import must stop.
    bool GuardedWrite(const std::function<void()>& Write);

    IGridExchangeTargetVz* FTarget = nullptr;
    TStream* FStream = nullptr;
    bool Eos = false;
    bool FIgnoreAll = false;
};

// The formats known by name (for the clipboard and the save dialogs), filled by
// RegisterGridExchangeFormatsVz (registeraddonsvz.h) at start-up.
struct TGridExchangeFormatVz {
    String Name;
    std::function<TOwned<TDBGridVzExport>()> NewExport;
    std::function<TOwned<TDBGridVzImport>()> NewImport;  // empty for write-only formats
};
void RegisterGridExchangeFormatVz(const TGridExchangeFormatVz& Format);
const TGridExchangeFormatVz* FindGridExchangeFormatVz(const String& Name);
const std::vector<TGridExchangeFormatVz>& GridExchangeFormatsVz();

