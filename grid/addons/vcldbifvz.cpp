/*
 * Writes grid cells as a stream of tagged binary values and reads such a stream back into a grid.
 * The export puts out a prefix with the column count, then one tagged value per cell and an end
 * tag. The import first parses and checks the whole stream into FContents, then hands the values
 * out record by record with one value of lookahead in LastValue. Values carry no column number, so
 * both directions depend on strict column order and on the prefix's count.
 */
#include "grid/addons/vcldbifvz.h"

#include "grid/core/uitextsvz.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"

#include <cstring>

namespace {

// Seven characters without a terminator, hence the memcpy and memcmp over a length of 7 instead of
// string functions.
const char Signatura[7] = {'V', 'C', 'L', 'D', 'B', 'I', 'F'};

// Appends the value's memory image, so T must be trivially copyable and free of padding; the
// prefix struct can go through here because it is packed.
template <typename T>
void Put(QByteArray& Out, T Value) {
    unsigned char B[sizeof(T)];
    std::memcpy(B, &Value, sizeof(T));  // the machine is little-endian, as the format
    Out.append(reinterpret_cast<const char*>(B), sizeof(T));
}

// The length counts the bytes that follow it, not characters. The text AB becomes tag 5, the
// length bytes 2 0 0 0, then 65 and 66; an empty value still takes five bytes.
void PutBytes(QByteArray& Out, Byte Tag, const QByteArray& Bytes) {
    Out += char(Tag);
    Put<int32_t>(Out, int32_t(Bytes.size()));
    Out += Bytes;
}

bool FitsCodePage(const String& Text) {
    unsigned char B;
    for (QChar C : Text)
        if (!CharToCodePageByte(C, GridExchangeCodePageVz, B)) return false;
    return true;
}

[[noreturn]] void FormatError() {
    throw Exception(u"TDBGridVzImportAsVCLDBIF.ReadPrefix: "_S + GetViZevLanguageConsts()->InvalidVCLDBIFFormat());
}

// A reader over the stream's bytes that refuses to read past their end.
struct TByteCursor {
    const QByteArray& Data;
    qsizetype Pos = 0;
    qsizetype Remaining() const { return Data.size() - Pos; }
    // Count is compared with what remains before Pos moves, so a huge length cannot overflow the
    // position. The pointer returned points into Data and is valid while Data lives unchanged.
    const char* Take(qsizetype Count) {
        if (Count < 0 || Count > Remaining()) FormatError();
        const char* P = Data.constData() + Pos;
        Pos += Count;
        return P;
    }
    Byte TakeByte() { return Byte(*Take(1)); }
    template <typename T>
    T TakeValue() {
        T V;
        // Values follow each other unpadded and may start at an odd address, so they are copied
        // out and not read through a cast pointer.
        std::memcpy(&V, Take(sizeof(T)), sizeof(T));
        return V;
    }
    // The length stays signed, so a negative one reaches Take and is refused there. The result is
    // a copy and may outlive the stream's bytes.
    QByteArray TakeCounted() {
        int32_t Length = TakeValue<int32_t>();
        return QByteArray(Take(Length), Length);
    }
};

}  // namespace

void TDBGridVzExportAsVCLDBIF::WriteVCLDBIFValue(QByteArray& Out, const Variant& Value, bool Wide) {
    switch (Value.VType()) {
        case varEmpty: Out += char(vtNoValueVz); return;
        case varNull: Out += char(vtNullVz); return;
        // Each type listed fits a signed 32-bit value. Wider ones, such as a varLongWord of
        // 4000000000, take the default branch and travel as text.
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
            Out += char(vtIntegerVz);
            Put<int32_t>(Out, Value.AsInteger());
            return;
        // The break leaves the switch, passes both array tests and ends in the text form below.
        case varCurrency: case varFMTBcd:
            // money or a decimal with more digits than a float keeps travels as its text, whole
            if (!FitsFloatDigitsVz(Value.AsString())) break;
            [[fallthrough]];
        case varSingle: case varDouble: case varDate: case varSQLTimeStamp:
            Out += char(vtFloatVz);
            Put<double>(Out, Value.AsDouble());
            return;
        default: break;
    }
    // Must come before the general array test, which would turn the bytes into no value.
    if (Value.VType() == (varArray | varByte)) {
        PutBytes(Out, vtBinaryVz, VarByteArrayToBytes(Value));
        return;
    }
    if (Value.VType() & varArray) {  // no encoding for other arrays
        Out += char(vtNoValueVz);
        return;
    }
    const String Text = Value.AsString();
    if (!Wide && FitsCodePage(Text)) {
        PutBytes(Out, vtTextVz, StringToCodePage(Text, GridExchangeCodePageVz));
    } else {
        PutBytes(Out, vtWideTextVz, StringToUtf16LEVz(Text));
    }
}

// Two bytes per column follow the 12-byte prefix, the visible flag and the 0 that ends an empty
// name: three columns give 18 bytes before the first value.
void TDBGridVzExportAsVCLDBIF::WriteVCLDBIFPrefix() {
    TVCLDBIF_BOF Prefix;
    std::memcpy(Prefix.Signatura, Signatura, 7);
    Prefix.Version = 1;
    Prefix.ColCount = FSource->ColCount();
    QByteArray Out;
    Put(Out, Prefix);
    for (int Col = 0; Col < FSource->ColCount(); ++Col) {
        Out += char(FSource->ColumnVisible(Col) ? 1 : 0);
        Out += char(0);
    }
    WriteBytes(Out);
}

void TDBGridVzExportAsVCLDBIF::ExportDataCell(int Row, int Col) {
    QByteArray Out;
    WriteVCLDBIFValue(Out, FSource->TransferValue(Row, Col), FSource->WideTextColumn(Col));
    WriteBytes(Out);
}

void TDBGridVzExportAsVCLDBIF::WriteVCLDBIFEnd() { WriteBytes(QByteArray(1, char(vtEndVz))); }

TDBGridVzImportAsVCLDBIF::TContents TDBGridVzImportAsVCLDBIF::ReadContents(TStream* Stream) {
    const QByteArray Data = ReadRemainingBytesVz(Stream);
    TByteCursor R{Data};
    TContents C;
    C.Prefix = R.TakeValue<TVCLDBIF_BOF>();
    if (std::memcmp(C.Prefix.Signatura, Signatura, 7) != 0) FormatError();
    // The count is bounded before the loop relies on it: with 10 bytes left, a count above 5 is
    // refused.
    C.ColCount = C.Prefix.ColCount;
    // every column record takes two bytes at least
    if (C.ColCount < 0 || C.ColCount > R.Remaining() / 2) FormatError();
    for (Integer I = 0; I < C.ColCount; ++I) {
        C.Visible.push_back(R.TakeByte() != 0);
        qsizetype End = Data.indexOf('\0', R.Pos);
        if (End < 0) FormatError();
        C.FieldNames << CodePageToString(QByteArray(R.Take(End - R.Pos), End - R.Pos), GridExchangeCodePageVz);
        R.Take(1);
        C.UseFieldNames = C.UseFieldNames || !C.FieldNames.back().isEmpty();
    }
    // Ends at the end tag or by an exception; a stream without an end tag fails in TakeByte once
    // the bytes run out. Bytes after the end tag are ignored.
    for (;;) {
        Byte Tag = R.TakeByte();
        switch (Tag) {
            case vtEndVz:
                // With 3 columns, 7 values leave a remainder of 1 and are refused. The test for a
                // count above 0 also keeps the division from a zero divisor.
                if (C.ColCount > 0 && C.Values.size() % C.ColCount != 0) FormatError();  // a record cut short
                if (C.ColCount == 0 && !C.Values.empty()) FormatError();
                return C;
            case vtNoValueVz: C.Values.push_back(Variant::Unassigned()); break;
            case vtNullVz: C.Values.push_back(Variant::Null()); break;
            case vtIntegerVz: C.Values.push_back(Variant(int(R.TakeValue<int32_t>()))); break;
            case vtFloatVz: C.Values.push_back(Variant(R.TakeValue<double>())); break;
            case vtTextVz: C.Values.push_back(Variant(CodePageToString(R.TakeCounted(), GridExchangeCodePageVz))); break;
            case vtBinaryVz: C.Values.push_back(VarByteArrayOf(R.TakeCounted())); break;
            case vtWideTextVz: {
                QByteArray Bytes = R.TakeCounted();
                if (Bytes.size() % 2 != 0) FormatError();
                C.Values.push_back(Variant(Utf16LEToStringVz(Bytes)));
                break;
            }
            default:
                throw Exception(u"ReadValueFromVCLDBIFStream: Unixpected value type: "_S + String::number(Tag));
        }
    }
}

// Loads the first value ahead, so a source without values has Eos set before any record is begun.
void TDBGridVzImportAsVCLDBIF::ReadPrefix() {
    FContents = ReadContents(FStream);
    FNext = 0;
    ReadNextValue();
}

// Eos is set by the read after the last value, not with it. With two columns and two values, the
// read that follows the second assignment sets it, just as the record is complete.
void TDBGridVzImportAsVCLDBIF::ReadNextValue() {
    if (Eos) return;
    if (FNext < FContents.Values.size()) {
        LastValue = FContents.Values[FNext++];
        return;
    }
    LastValue = Variant::Unassigned();
    Eos = true;
}

// No value leaves the target's cell alone, while Null is written. A failed write raises EAbort,
// which leaves ImportRecord before EndRecord is called.
void TDBGridVzImportAsVCLDBIF::AssignImportedValue(int Col) {
    // a value of a column the selection does not reach is read and dropped
    if (LastValue.VType() == varEmpty || Col >= FTarget->ColCount()) return;
    if (!GuardedWrite([&] { FTarget->SetValue(Col, LastValue); })) throw EAbort(String());
}

void TDBGridVzImportAsVCLDBIF::ImportRecord() {
    if (!FTarget->BeginRecord()) {
        Eos = true;
        return;
    }
    // Runs over the source's columns, not the target's: surplus values must be consumed too, or
    // the next record would start in the middle of this one.
    for (Integer I = 0; I < FContents.ColCount; ++I) {
        AssignImportedValue(I);
        ReadNextValue();
    }
    FTarget->EndRecord();
}
