/*
 * Searches stored metafile pages for text and collects the datasets that components own. The page
 * search walks the metafile's records, decodes wide and ANSI text output and stops at the first
 * match, while one flag shared by the whole program admits a single search at a time. Loading this
 * code also registers the report's classes for form streams.
 */
#include "report/rpsupport.h"

#include "platform/db/db.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/metafile.h"
#include "platform/gui/rtf.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/sysutils.h"
#include "report/rpdbtexts.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"

#include <atomic>

namespace {

std::atomic<bool> SearchBusy{false};

constexpr int AnsiCodePage = 1251;

// The string of an EMR_EXTTEXTOUTA record: nChars bytes at offString, in the ANSI code page.
bool DecodeExtTextOutA(const TEnhMetaRecord& R, String& Text) {
    const QByteArrayView b = R.Bytes;
    // The 36-byte head and the 40-byte text structure make 76 bytes, so the reads at 44 and 48
    // below stay inside the record.
    if (b.size() < 76) return false;
    auto u32 = [&b](qsizetype at) {
        return static_cast<quint32>(static_cast<quint8>(b[at])) | (static_cast<quint32>(static_cast<quint8>(b[at + 1])) << 8) |
               (static_cast<quint32>(static_cast<quint8>(b[at + 2])) << 16) |
               (static_cast<quint32>(static_cast<quint8>(b[at + 3])) << 24);
    };
    // The text structure follows the record's fixed head at 36: the reference point, then the
    // character count and the string's offset.
    const quint32 chars = u32(44), offset = u32(48);
    // Subtracting avoids an overflow that adding would allow. In a record of 120 bytes with offset
    // 100, a count of 4294967295 would wrap the sum to 99 and pass; compared with the 20 bytes
    // left, it is refused.
    if (offset > static_cast<quint32>(b.size()) || chars > static_cast<quint32>(b.size()) - offset) return false;
    Text = CodePageToString(b.sliced(offset, chars).toByteArray(), AnsiCodePage);
    return true;
}

// Goes down through windowed controls only; what other components own is not visited.
void AddDataSets(TStringList* List, TComponent* Owner, bool Recursive) {
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        TComponent* c = Owner->Components(i);
        if (auto* ds = dynamic_cast<TDataSet*>(c))
            List->AddObject(ds->Name(), ds);
        else if (Recursive && dynamic_cast<TWinControl*>(c))
            AddDataSets(List, c, true);
    }
}

// Form streams create the report's own classes by name.
const bool ReportClassesRegistered = [] {
    // Runs during static initialisation, so RegisterClasses must already work that early.
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpGroup::StaticClass(),
                     TRpSubDetail::StaticClass(), TRpExpr::StaticClass(), TRpShape::StaticClass(),
                     TRpChildBand::StaticClass(), TRpCompositeReport::StaticClass(),
                     TRpPreviewController::StaticClass()});
    return true;
}();

}  // namespace

bool SearchPageText(const String& Text, const QByteArray& Metafile, bool MatchCase) {
    // An empty text occurs nowhere: it finds no page, however many texts the page holds.
    if (Text.isEmpty()) return false;
    bool expected = false;
    while (!SearchBusy.compare_exchange_weak(expected, true)) {
        // A failed exchange stores the flag's current value in expected. Unless it is set back to
        // false, the next try would match true and let two searches run at once.
        expected = false;
        if (Application) Application->ProcessMessages();
    }
    // Clears the flag on every way out, exceptions included; otherwise the next search would wait
    // forever.
    struct TDone {
        ~TDone() { SearchBusy = false; }
    } done;
    const String wanted = MatchCase ? Text : Text.toUpper();
    bool found = false;
    // Returning true goes on to the next record, and false ends the walk. Text records that cannot
    // be decoded are passed over.
    EnumEnhMetaFile(Metafile, [&](const TEnhMetaRecord& R) {
        String s;
        if (R.Type == EMR_EXTTEXTOUTW) {
            TEnhMetaText t;
            if (!DecodeExtTextOutW(R, t)) return true;
            s = t.Text;
        } else if (R.Type == 83) {  // EMR_EXTTEXTOUTA
            if (!DecodeExtTextOutA(R, s)) return true;
        } else {
            return true;
        }
        if (!MatchCase) s = s.toUpper();
        if (s.contains(wanted)) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool SearchPageText(const String& Text, TMetafile* Metafile, bool MatchCase) {
    return Metafile && SearchPageText(Text, Metafile->Data(), MatchCase);
}

TStringList* ListDataSets(TComponent* Form, bool IncludeDataModules) {
    TStringList* list = New<TStringList>();
    try {
        if (Form) AddDataSets(list, Form, true);
        if (IncludeDataModules && Screen) {
            for (int i = 0; i < Screen->DataModuleCount(); ++i) AddDataSets(list, Screen->DataModules(i), false);
        }
    } catch (...) {
        // The caller has not received the list yet, so it is freed here before the exception goes
        // on.
        list->Free();
        throw;
    }
    return list;
}

int FindSubstring(const String& SubText, const String& Text) { return Pos(SubText, Text); }
