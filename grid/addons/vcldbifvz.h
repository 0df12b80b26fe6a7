// "VCLDBIF", the grid's own typed exchange format: each cell travels as a tagged value (integer,
// float, text, wide text, binary, null), so that a copy and paste between grids keeps values exact.
// Layout, little-endian and unpadded: "VCLDBIF", version byte 1, 32-bit column count; per column a
// visible byte and a 0-ended name; the values of each record in column order; a 0 end tag.
#pragma once

#include "grid/addons/gridexchangevz.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>

enum TVCLDBIFTagVz : Byte {
    vtEndVz = 0, vtNoValueVz = 1, vtNullVz = 2, vtIntegerVz = 3, vtFloatVz = 4, vtTextVz = 5, vtBinaryVz = 6,
    vtWideTextVz = 7
};

// The stream's 12-byte prefix: the signature "VCLDBIF" (no terminator), the version (1) and the
// column count.
#pragma pack(push, 1)
struct TVCLDBIF_BOF {
    char Signatura[7];
    Byte Version;
    int32_t ColCount;
};
#pragma pack(pop)
static_assert(sizeof(TVCLDBIF_BOF) == 12);

class TDBGridVzExportAsVCLDBIF : public TDBGridVzExport {
    SDELKA_CLASS(TDBGridVzExportAsVCLDBIF, TDBGridVzExport)
protected:
    TDBGridVzExportAsVCLDBIF() = default;
    ~TDBGridVzExportAsVCLDBIF() override = default;

public:
    // The tagged form of one value: Unassigned has no value, 32-bit integers are integers, floats,
    // currency, dates and time stamps are doubles (a time stamp keeps its milliseconds), text goes in the ANSI code page when the page holds every
    // character and as UTF-16 otherwise (always as UTF-16 with Wide, the text of a column that is
    // wide by its type), byte arrays as binary, anything else as its text.
    static void WriteVCLDBIFValue(QByteArray& Out, const Variant& Value, bool Wide = false);

protected:
    void BeginExport() override { WriteVCLDBIFPrefix(); }
    void EndExport() override { WriteVCLDBIFEnd(); }
    void ExportDataCell(int Row, int Col) override;
    // The signature, the version, the column count and a record per column (visible flag, empty
    // name).
    void WriteVCLDBIFPrefix();
    // The end tag.
    void WriteVCLDBIFEnd();
};

class TDBGridVzImportAsVCLDBIF : public TDBGridVzImport {
    SDELKA_CLASS(TDBGridVzImportAsVCLDBIF, TDBGridVzImport)
protected:
    TDBGridVzImportAsVCLDBIF() = default;
    ~TDBGridVzImportAsVCLDBIF() override = default;

public:
    struct TContents {
        TVCLDBIF_BOF Prefix{};  // as read; the version is not checked
        Integer ColCount = 0;
        QStringList FieldNames;
        std::vector<bool> Visible;
        std::vector<Variant> Values;  // ColCount per record
        // Some column carries a name (names are kept, columns are matched by position).
        bool UseFieldNames = false;
    };
    // Reads the whole stream from its position and checks it: every length against the bytes that
    // remain, every tag known, the end tag present. A damaged stream raises the format error and
    // nothing is returned, so an import never writes part of a damaged paste.
    static TContents ReadContents(TStream* Stream);
    bool ImportsValues() const override { return true; }

protected:
    void ReadPrefix() override;
    void FinishImport() override { FContents = TContents(); }
    void ImportRecord() override;
    // The next value into LastValue; past the last one the source's end is reached (Eos).
    void ReadNextValue();
    // LastValue into the target's column; nothing for no value or a column beyond the target's.
    void AssignImportedValue(int Col);

private:
    TContents FContents;
    size_t FNext = 0;
    Variant LastValue;
};
