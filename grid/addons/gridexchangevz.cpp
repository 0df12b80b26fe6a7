/*
 * Carries grid data out to streams and back in, leaving the format itself to derived classes. An
 * export walks the source in a fixed order through overridable steps, while an import repeats
 * ImportRecord until Eos is set and passes risky writes through GuardedWrite. Formats are kept by
 * name in a registry held in the grid environment. For multi-level titles,
 * TGridExchangeTitleLevelsVz turns each column's chain of title nodes into levels, from which cell
 * spans are worked out.
 */
#include "grid/addons/gridexchangevz.h"

#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/modalresults.h"
#include "platform/rtl/streams.h"

#include <algorithm>

// Writes the low byte first and adds no byte order mark: "A", U+0041, becomes 41 00. A character
// outside the basic plane is two QChars and so takes four bytes.
QByteArray StringToUtf16LEVz(const String& Text) {
    QByteArray Bytes;
    Bytes.reserve(Text.size() * 2);
    for (QChar C : Text) {
        Bytes += char(C.unicode() & 0xFF);
        Bytes += char(C.unicode() >> 8);
    }
    return Bytes;
}

// An odd last byte is dropped, so five bytes give two characters. The cast to Byte keeps a byte of
// 80 or above from being sign-extended into the other half.
String Utf16LEToStringVz(const QByteArray& Bytes) {
    String Text(Bytes.size() / 2, QChar());
    for (qsizetype I = 0; I < Text.size(); ++I)
        Text[I] = QChar(char16_t(Byte(Bytes[2 * I]) | (Byte(Bytes[2 * I + 1]) << 8)));
    return Text;
}

QByteArray ReadRemainingBytesVz(TStream* Stream) {
    Int64 Count = Stream->Size() - Stream->Position();
    QByteArray Bytes;
    // A stream at or past its end gives an empty array and is not read.
    if (Count <= 0) return Bytes;
    Bytes.resize(Count);
    Stream->ReadBuffer(Bytes.data(), static_cast<Integer>(Count));
    return Bytes;
}

bool FitsFloatDigitsVz(const String& Number) { return FitsFloatDigits(Number); }

void TDBGridVzExport::ExportToStream(TStream* Stream, IGridExchangeSourceVz* Source) {
    FStream = Stream;
    FSource = Source;
    // The stream and the source must be set before this call, since the steps from here on work
    // through those two fields.
    BeginExport();
    if (FSource->HasTitles()) ExportTitleRow();
    for (int Row = 0; Row < FSource->RowCount(); ++Row) ExportRecordRow(Row);
    for (int F = 0; F < FSource->FooterRowCount(); ++F) ExportFooterRow(F);
    EndExport();
}

void TDBGridVzExport::ExportToFile(const String& FileName, IGridExchangeSourceVz* Source) {
    TSafeFileStream File(FileName);
    ExportToStream(&File, Source);
    // Reached only if the whole export ran without an exception.
    File.Commit();
}

void TDBGridVzExport::ExportRecordRow(int Row) {
    for (int Col = 0; Col < FSource->ColCount(); ++Col) ExportDataCell(Row, Col);
}

void TDBGridVzExport::ExportFooterRow(int FooterRow) {
    for (int Col = 0; Col < FSource->ColCount(); ++Col)
        ExportFooterCell(FooterRow, Col, FSource->FooterText(FooterRow, Col));
}

void TDBGridVzExport::WriteBytes(const QByteArray& Bytes) {
    if (!Bytes.isEmpty()) FStream->WriteBuffer(Bytes.constData(), static_cast<Integer>(Bytes.size()));
}

void TDBGridVzImport::ImportFromStream(TStream* Stream, IGridExchangeTargetVz* Target) {
    FStream = Stream;
    FTarget = Target;
    Eos = false;
    FIgnoreAll = false;
    // A destructor makes FinishImport run even when reading throws. It must not throw itself,
    // because an exception leaving a destructor ends the program.
    struct TFinish {
        TDBGridVzImport* Self;
        ~TFinish() { Self->FinishImport(); }
    } Finish{this};
    ReadPrefix();
    while (!Eos) ImportRecord();
}

void TDBGridVzImport::ImportFromFile(const String& FileName, IGridExchangeTargetVz* Target) {
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    ImportFromStream(&File, Target);
}

namespace {
// Thrown to stop an import the user declined to go on with.
struct TImportStopped {};
}  // namespace

// Returns true when the import may go on, which includes a failed write that the user chose to
// ignore, and false when the user declines. After an answer of "all", later failures in the same
// import pass without a question; ImportFromStream resets that.
bool TDBGridVzImport::GuardedWrite(const std::function<void()>& Write) {
    try {
        Write();
        return true;
    } catch (const EAbort&) {
        // EAbort has to be caught before the general Exception, or a deliberate abort would be
        // shown to the user as a failed value.
        throw;
    } catch (const Exception& E) {
        if (FIgnoreAll) return true;
        TViZevLanguageConsts* T = GetViZevLanguageConsts();
        String Message = T->ErrorDuringInsertValue() + u'\n' + E.Message() + u"\n\n"_S + T->IgnoreError();
        TImportErrorAnswerVz Answer;
        if (OnImportError) {
            Answer = OnImportError(Message);
        } else {
            int R = MessageDlg(Message, mtError, TMsgDlgButtons{mbYes, mbNo, mbAll}, 0);
            // Any result other than yes or all, such as closing the box, counts as no.
            Answer = R == mrYes ? ieaYes : R == mrAll ? ieaAll : ieaNo;
        }
        if (Answer == ieaAll) FIgnoreAll = true;
        return Answer != ieaNo;
    }
}

namespace {
// The registry: a part of the grid environment.
struct TGridExchangeFormatListVz {
    std::vector<TGridExchangeFormatVz> List;
};

std::vector<TGridExchangeFormatVz>& Formats() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TGridExchangeFormatListVz>>().List;
}
}  // namespace

void RegisterGridExchangeFormatVz(const TGridExchangeFormatVz& Format) {
    for (TGridExchangeFormatVz& F : Formats())
        if (F.Name == Format.Name) {
            // A known name is overwritten in place, so the format keeps its position in the list
            // and no name appears twice.
            F = Format;
            return;
        }
    Formats().push_back(Format);
}

// The pointer leads into the registry's vector, so registering another new format may invalidate
// it. An unknown name gives null.
const TGridExchangeFormatVz* FindGridExchangeFormatVz(const String& Name) {
    for (const TGridExchangeFormatVz& F : Formats())
        if (F.Name == Name) return &F;
    return nullptr;
}

const std::vector<TGridExchangeFormatVz>& GridExchangeFormatsVz() { return Formats(); }

TGridExchangeTitleLevelsVz::TGridExchangeTitleLevelsVz(const IGridExchangeSourceVz& Source) { BuildTitleLevels(Source); }

// Level 0 is the bottom row and each chain runs upwards. In every round the columns with the least
// height climbed so far move up one node. With heights 20, 20 in one column and 40 in the next,
// the sums start at 20 and 40; the first column moves and reaches 40, then nobody can move. That
// gives two levels, with the second column's node in both.
void TGridExchangeTitleLevelsVz::BuildTitleLevels(const IGridExchangeSourceVz& Source) {
    const int Cols = Source.ColCount();
    bool Any = false;
    for (int C = 0; C < Cols; ++C) {
        FChains.push_back(Source.TitleChain(C));
        // A column without a chain gets a single node made from its plain title, so every chain
        // has an element 0 to start from.
        if (FChains.back().empty()) FChains.back().push_back({nullptr, Source.Title(C), 0});
        else Any = true;
    }
    // If no column has a chain there are no title levels at all, and both lists stay empty.
    if (!Any || Cols == 0) {
        FChains.clear();
        return;
    }
    std::vector<int> At(static_cast<size_t>(Cols), 0);
    std::vector<long long> Climbed(static_cast<size_t>(Cols));
    for (int C = 0; C < Cols; ++C) Climbed[size_t(C)] = FChains[size_t(C)][0].Height;
    FLevels.push_back(At);
    for (;;) {
        const long long Lowest = *std::min_element(Climbed.begin(), Climbed.end());
        bool Moved = false;
        for (int C = 0; C < Cols; ++C) {
            if (Climbed[size_t(C)] != Lowest || At[size_t(C)] + 1 >= int(FChains[size_t(C)].size())) continue;
            ++At[size_t(C)];
            Climbed[size_t(C)] += FChains[size_t(C)][size_t(At[size_t(C)])].Height;
            Moved = true;
        }
        if (!Moved) break;
        FLevels.push_back(At);
    }
}

const TGridExchangeTitleNodeVz& TGridExchangeTitleLevelsVz::Node(int Level, int Col) const {
    return FChains[size_t(Col)][size_t(FLevels[size_t(Level)][size_t(Col)])];
}

TGridExchangeTitleLevelsVz::TSpan TGridExchangeTitleLevelsVz::TitleCellSpan(int Level, int Col) const {
    // Nodes with an Id match across columns by that Id. A node without one matches only itself, so
    // it can span levels but not columns.
    auto Same = [&](int L, int C) {
        const TGridExchangeTitleNodeVz& A = Node(L, C);
        const TGridExchangeTitleNodeVz& B = Node(Level, Col);
        return A.Id ? A.Id == B.Id : &A == &B;
    };
    // Finds the top level and then the leftmost column, and counts down and right from that
    // corner. For a node over columns 1 and 2 on the upper of two levels, asking at level 1,
    // column 2 gives first column 1, Down 1 and Right 2.
    TSpan S{Level, Col, 1, 1};
    while (S.TopLevel + 1 < LevelCount() && Same(S.TopLevel + 1, Col)) ++S.TopLevel;
    while (S.FirstCol > 0 && Same(S.TopLevel, S.FirstCol - 1)) --S.FirstCol;
    while (S.TopLevel - S.Down >= 0 && Same(S.TopLevel - S.Down, S.FirstCol)) ++S.Down;
    const int Cols = int(FChains.size());
    while (S.FirstCol + S.Right < Cols && Same(S.TopLevel, S.FirstCol + S.Right)) ++S.Right;
    return S;
}

bool TGridExchangeTitleLevelsVz::StartsSpan(int Level, int Col) const {
    const TSpan S = TitleCellSpan(Level, Col);
    return S.TopLevel == Level && S.FirstCol == Col;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IGridExchangeSourceVz::~IGridExchangeSourceVz() = default;
IGridExchangeTargetVz::~IGridExchangeTargetVz() = default;
