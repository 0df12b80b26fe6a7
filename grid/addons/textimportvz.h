// Tab-separated text into the grid: text in the ANSI code page or in UTF-16 little-endian, as the
// text exporters write it or any other program puts it on the clipboard. Values are separated by
// TAB, records by CR LF or by a lone LF; a 0 character ends the text. A value that starts with a double quote is
// read up to the closing one (two in a row stand for one), TABs and line breaks included, when
// that closing quote ends the value; a value with more text after it is taken as it stands.
// 8-bit text is UTF-8 when it reads as UTF-8 (behind a byte-order mark or without one, as the
// programs of this desktop save it), else text in the ANSI code page. The CSV import reads what the
// CSV export writes: values separated by the CSV separator and quoted with its quote character.
#pragma once

#include "grid/addons/gridexchangevz.h"

enum TImportTextSreamState { itssChar, itssTab, itssNewLine, itssEof };

class TDBGridVzImportAsText : public TDBGridVzImport {
    SDELKA_CLASS(TDBGridVzImportAsText, TDBGridVzImport)
protected:
    TDBGridVzImportAsText() = default;
    ~TDBGridVzImportAsText() override = default;

protected:
    void ReadPrefix() override;
    void FinishImport() override { FText.clear(); }
    void ImportRecord() override;
    void ImportValue(int Col);
    // The source's remaining bytes as text.
    virtual String DecodeSource(const QByteArray& Bytes);
    // The class name the format error names.
    virtual String ErrorPrefix() const { return u"TDBGridVzImportAsText"_S; }

    TImportTextSreamState CheckState();
    String ReadCellText();
    bool OpensQuotedValue() const;
    // The rest of a quoted value after its opening quote, up to and past the closing one.
    void ReadQuoted(String& Value);

    QChar FSeparator = u'\t';
    QChar FQuote = u'"';
    String FText;
    qsizetype FPos = 0;
    QChar FLastChar;
    TImportTextSreamState FLastState = itssNewLine;
    String FLastString;
};

class TDBGridVzImportAsUnicodeText : public TDBGridVzImportAsText {
    SDELKA_CLASS(TDBGridVzImportAsUnicodeText, TDBGridVzImportAsText)
protected:
    TDBGridVzImportAsUnicodeText() = default;
    ~TDBGridVzImportAsUnicodeText() override = default;
    // 16-bit little-endian code units, after a byte-order mark when there is one; a trailing odd
    // byte is not read.
    String DecodeSource(const QByteArray& Bytes) override;
    String ErrorPrefix() const override { return u"TDBGridVzImportAsUnicodeText"_S; }
};

class TDBGridVzImportAsCSV : public TDBGridVzImportAsText {
    SDELKA_CLASS(TDBGridVzImportAsCSV, TDBGridVzImportAsText)
protected:
    // The separator and the quote character are the CSV export's defaults.
    TDBGridVzImportAsCSV();
    ~TDBGridVzImportAsCSV() override = default;
    String DecodeSource(const QByteArray& Bytes) override;
    String ErrorPrefix() const override { return u"TDBGridVzImportAsCSV"_S; }
};
