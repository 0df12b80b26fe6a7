#include "grid/addons/textimportvz.h"

#include "grid/addons/textexportvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"

// 8-bit text: the program's own copies are in the ANSI code page, while the programs of this
// desktop save UTF-8, with a byte-order mark or without. Text that reads as UTF-8 is UTF-8 (text in
// the code page hardly ever does, its letters being no UTF-8 sequences), anything else is in the
// code page. Only the bytes before a 0 terminator are text.
namespace {
String DecodeEightBitText(const QByteArray& Bytes) {
    const qsizetype End = Bytes.indexOf('\0');
    const QByteArray Text = End < 0 ? Bytes : Bytes.left(End);
    // two letters of the code page, not a UTF-16 mark
    if (Text.startsWith("\xFF\xFE") || Text.startsWith("\xFE\xFF")) return CodePageToString(Text, GridExchangeCodePageVz);
    TTextFileEncoding Found;
    const String Decoded = DecodeTextFile(Text, &Found);
    return Found == tfeAnsi ? CodePageToString(Text, GridExchangeCodePageVz) : Decoded;
}
}  // namespace

String TDBGridVzImportAsText::DecodeSource(const QByteArray& Bytes) { return DecodeEightBitText(Bytes); }

// A byte-order mark that a text editor put in front of a saved file is not the first value's.
String TDBGridVzImportAsUnicodeText::DecodeSource(const QByteArray& Bytes) {
    return Utf16LEToStringVz(Bytes.startsWith("\xFF\xFE") ? Bytes.mid(2) : Bytes);
}

TDBGridVzImportAsCSV::TDBGridVzImportAsCSV() {
    FSeparator = DefaultCsvSeparator;
    FQuote = DefaultCsvQuoteChar;
}

String TDBGridVzImportAsCSV::DecodeSource(const QByteArray& Bytes) { return DecodeEightBitText(Bytes); }

void TDBGridVzImportAsText::ReadPrefix() {
    FText = DecodeSource(ReadRemainingBytesVz(FStream));
    auto Rewind = [this] {
        FPos = 0;
        FLastChar = QChar();
        FLastString.clear();
        FLastState = itssNewLine;
        Eos = false;
    };
    // The whole text is read through once before any value is written: a format error anywhere
    // in it stops the import with the grid as it was, not with the records before it changed.
    Rewind();
    while (CheckState() != itssEof) ReadCellText();
    Rewind();
    CheckState();
}

TImportTextSreamState TDBGridVzImportAsText::CheckState() {
    auto Result = [this](TImportTextSreamState S) { return FLastState = S; };
    if (FPos >= FText.size() || FText[FPos].unicode() == 0) {
        Eos = true;
        return Result(itssEof);
    }
    FLastChar = FText[FPos++];
    bool AfterSeparator = FLastState == itssTab || FLastState == itssNewLine;
    if (!FSeparator.isNull() && FLastChar == FSeparator) {
        if (AfterSeparator) {  // an empty value: this TAB is read again next time
            --FPos;
            FLastChar = QChar();
            return Result(itssChar);
        }
        return Result(itssTab);
    }
    // A record ends at CR LF, or at a lone LF (text from programs that end lines so); a CR must
    // have its LF.
    if (FLastChar == u'\r' || FLastChar == u'\n') {
        int Width = 1;
        if (FLastChar == u'\r') {
            if (FPos >= FText.size() || FText[FPos] != u'\n')
                throw Exception(ErrorPrefix() + u".CheckState: "_S + GetViZevLanguageConsts()->InvalidTextFormat());
            ++FPos;
            Width = 2;
        }
        if (AfterSeparator) {
            FPos -= Width;
            FLastChar = QChar();
            return Result(itssChar);
        }
        return Result(itssNewLine);
    }
    return Result(itssChar);
}

void TDBGridVzImportAsText::ReadQuoted(String& Value) {
    while (FPos < FText.size() && FText[FPos].unicode() != 0) {
        const QChar C = FText[FPos++];
        if (C != FQuote) {
            Value += C;
        } else if (FPos < FText.size() && FText[FPos] == FQuote) {
            Value += C;
            ++FPos;
        } else {
            return;
        }
    }
}

// Whether the quote just read opens a quoted value: its closing quote (two in a row stand for one)
// ends the value, being followed by a separator, a line break or the end of the text. Spreadsheets
// quote only the values that hold a separator or a line break, so a value that merely starts with
// a quoted word ("Acme", Ltd) stands as it is. A quote never closed takes the rest of the text.
bool TDBGridVzImportAsText::OpensQuotedValue() const {
    for (qsizetype I = FPos; I < FText.size() && FText[I].unicode() != 0; ++I) {
        if (FText[I] != FQuote) continue;
        if (I + 1 < FText.size() && FText[I + 1] == FQuote) {
            ++I;
            continue;
        }
        if (I + 1 >= FText.size()) return true;
        const QChar Next = FText[I + 1];
        return Next.unicode() == 0 || Next == u'\r' || Next == u'\n' || (!FSeparator.isNull() && Next == FSeparator);
    }
    return true;
}

String TDBGridVzImportAsText::ReadCellText() {
    String Value;
    bool First = true;
    auto Take = [&] {
        if (First && !FQuote.isNull() && FLastChar == FQuote && OpensQuotedValue()) ReadQuoted(Value);
        else if (!FLastChar.isNull()) Value += FLastChar;
        First = false;
    };
    if (FLastState == itssChar) Take();
    while (CheckState() == itssChar) Take();
    return Value;
}

void TDBGridVzImportAsText::ImportRecord() {
    if (FLastState == itssEof) return;
    if (!FTarget->BeginRecord()) {
        Eos = true;
        return;
    }
    int I = 0;
    if (FLastState == itssChar) {
        FLastString = ReadCellText();
        if (FTarget->ColCount() > 0) ImportValue(0);
        I = 1;
    }
    while (FLastState != itssNewLine && FLastState != itssEof) {
        FLastString = ReadCellText();
        if (I < FTarget->ColCount()) ImportValue(I);
        ++I;
    }
    FTarget->EndRecord();
    if (FLastState != itssEof) CheckState();
}

void TDBGridVzImportAsText::ImportValue(int Col) {
    const String Text = FLastString;
    if (!GuardedWrite([&] { FTarget->SetText(Col, Text); })) throw EAbort(String());
}
