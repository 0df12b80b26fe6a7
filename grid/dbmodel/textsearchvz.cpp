#include "grid/dbmodel/textsearchvz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/db/db.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

// ---- the text search -------------------------------------------------------------------------

namespace {

// One search: the columns to test, where it stands and how it steps.
class TGridTextSearchVz {
public:
    TGridTextSearchVz(ITextSearchGridVz* AGrid, TDataSet* ADataSet, TLocateTextOptionsVz AOptions)
        : G(AGrid), DS(ADataSet), Options(AOptions) {
        const ITextSearchGridVz::TSelectionKindVz kind =
            Options.Contains(ltoInsideSelectionVz) ? G->SelectionKind() : ITextSearchGridVz::gskNoneVz;
        InRows = kind == ITextSearchGridVz::gskRowsVz;
        InRect = kind == ITextSearchGridVz::gskRectVz;
        // A marked record that is gone, or that a filter hides, names no record to visit.
        if (InRows)
            for (TBookmark& bm : G->SelectedRows())
                if (DataSetBookmarkValidVz(DS, bm)) Rows.push_back(std::move(bm));
        if (InRect) {
            G->SelectedRect(RectLeft, RectRight, RectTop, RectBottom);
            // A grid showing its records in an order of its own: the rectangle's records as shown,
            // visited as marked records are.
            for (TBookmark& bm : G->SelectedRectRows()) {
                InRows = true;
                if (DataSetBookmarkValidVz(DS, bm)) Rows.push_back(std::move(bm));
            }
            InRect = InRect && !InRows;
            RectColumns = true;
        }
        InRows = InRows && !Rows.empty();
        // A grid showing its records in an order of its own: the next record is the one shown
        // below, visited as marked records are.
        if (!InRows && !InRect) {
            Rows = G->ShownRows();
            InRows = !Rows.empty();
        }
    }

    ITextSearchGridVz* G;
    TDataSet* DS;  // for the call
    TLocateTextOptionsVz Options;
    std::vector<int> Columns;
    int ColPos = 0;
    bool InRows = false;
    bool InRect = false;
    bool RectColumns = false;  // the columns are the rectangle's
    std::vector<TBookmark> Rows;
    int RowPos = 0;
    int RectLeft = 0, RectRight = -1;
    TBookmark RectTop, RectBottom;
    bool EndOfScope = false;
    bool StartOfScope = false;
    bool RecordMoved = false;

    bool AtEnd(bool Down) const {
        if (InRows || InRect) return Down ? EndOfScope : StartOfScope;
        return Down ? DS->Eof() : DS->Bof();
    }
    void FirstRow() {
        if (InRows) {
            RowPos = 0;
            DS->GotoBookmark(Rows.front());
        } else if (InRect) {
            DS->GotoBookmark(RectTop);
        } else {
            DS->First();
        }
    }
    void LastRow() {
        if (InRows) {
            RowPos = int(Rows.size()) - 1;
            DS->GotoBookmark(Rows.back());
        } else if (InRect) {
            DS->GotoBookmark(RectBottom);
        } else {
            DS->Last();
        }
    }
    void NextRecord() {
        if (InRect) {
            if (DataSetCompareBookmarksVz(DS, DS->GetBookmark(), RectBottom) != 0) {
                DS->Next();
                EndOfScope = DS->Eof();
            } else {
                EndOfScope = true;
            }
        } else if (InRows) {
            if (RowPos < int(Rows.size()) - 1) DS->GotoBookmark(Rows[size_t(++RowPos)]);
            else EndOfScope = true;
        } else {
            DS->Next();
        }
        RecordMoved = true;
    }
    void PriorRecord() {
        if (InRect) {
            if (DataSetCompareBookmarksVz(DS, DS->GetBookmark(), RectTop) != 0) {
                DS->Prior();
                StartOfScope = DS->Bof();
            } else {
                StartOfScope = true;
            }
        } else if (InRows) {
            if (RowPos > 0) DS->GotoBookmark(Rows[size_t(--RowPos)]);
            else StartOfScope = true;
        } else {
            DS->Prior();
        }
        // Upward steps run the stop checks as well, so a long upward search can be stopped.
        RecordMoved = true;
    }
    void Step(bool Down) {
        const int last = int(Columns.size()) - 1;
        if (Options.Contains(ltoAllFieldsVz)) {
            if (Down) {
                if (ColPos < last) {
                    ++ColPos;
                } else {
                    NextRecord();
                    ColPos = 0;
                }
            } else if (ColPos > 0) {
                --ColPos;
            } else {
                PriorRecord();
                ColPos = last;
            }
        } else if (Down) {
            NextRecord();
        } else {
            PriorRecord();
        }
    }
};

bool CellTextMatchesVz(const String& CellText, const String& Text, TLocateTextOptionsVz Options,
                       TLocateTextMatchingVz Matching) {
    const bool ci = Options.Contains(ltoCaseInsensitiveVz);
    if (Options.Contains(ltoWholeWordsVz) && Matching == ltmAnyPartVz)
        return FindTextPosVz(Text, CellText, ci, 1, true) > 0;
    const String cell = ci ? AnsiUpperCase(CellText) : CellText;
    const String text = ci ? AnsiUpperCase(Text) : Text;
    switch (Matching) {
        case ltmAnyPartVz: return cell.contains(text);
        case ltmWholeVz: return cell == text;
        case ltmFromBegingVz: return cell.left(text.size()) == text;
    }
    return false;
}

}  // namespace

bool LocateTextInGrid(ITextSearchGridVz* Grid, const String& FieldName, const String& Text,
                      TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                      TLocateTextMatchingVz Matching, int TimeOut, const TLocateTextCheckCellVz& CheckCell) {
    if (!Grid) return false;
    TDataSet* ds = Grid->SearchDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    // A data set's scroll handler, or a cell test, may free the grid (and with it Grid) or the
    // data set: the search ends at once then, touching neither.
    const TWeakRef<TComponent> gridAlive(Grid->SearchGridComponent());
    const bool gridWatched = gridAlive;
    const TWeakRef<TDataSet> dsAlive(ds);
    auto gone = [&] { return (gridWatched && !gridAlive) || !dsAlive; };
    auto enableControls = [&] {
        if (dsAlive) ds->EnableControls();
    };
    const Int64 startTicks = GetTickCountVz();
    TGridTextSearchVz s(Grid, ds, Options);
    // A rectangle whose first or last record is gone, or filtered out, holds no rows to visit (as
    // the selection's own Rows answers).
    if (s.RectColumns && (!DataSetBookmarkValidVz(ds, s.RectTop) || !DataSetBookmarkValidVz(ds, s.RectBottom)))
        return false;

    auto readable = [&](int i) { return Grid->SearchColumnReadable(i); };
    if (!FieldName.isEmpty()) {
        const int c = Grid->STFilterColumnOfField(FieldName);
        if (c >= 0) s.Columns.push_back(c);
    } else if (s.RectColumns) {
        for (int i = std::max(0, s.RectLeft); i <= s.RectRight && i < Grid->SearchColumnCount(); ++i)
            if (readable(i)) s.Columns.push_back(i);
    } else if (Options.Contains(ltoInsideSelectionVz) && Grid->SelectionKind() == ITextSearchGridVz::gskColumnsVz) {
        for (int i : Grid->SelectedColumns())
            if (readable(i)) s.Columns.push_back(i);
    } else if (Options.Contains(ltoAllFieldsVz)) {
        for (int i = 0; i < Grid->SearchColumnCount(); ++i)
            if (readable(i)) s.Columns.push_back(i);
    } else if (Grid->SelectedIndex() >= 0 && Grid->SelectedIndex() < Grid->SearchColumnCount()) {
        s.Columns.push_back(Grid->SelectedIndex());
    }
    bool anyVisible = false;
    for (int i = 0; i < Grid->SearchColumnCount(); ++i) anyVisible = anyVisible || Grid->SearchColumnVisible(i);
    if (!anyVisible || s.Columns.empty()) return false;

    // Where the search stands.
    const int current = std::max(0, Grid->SearchPanelActive() ? Grid->SearchPanelFoundColumnIndex() : Grid->SelectedIndex());
    const auto at = std::find(s.Columns.begin(), s.Columns.end(), current);
    s.ColPos = at == s.Columns.end() ? 0 : int(at - s.Columns.begin());
    if (s.InRows) {
        const TBookmark bm = ds->GetBookmark();
        s.RowPos = 0;
        bool there = false;
        for (size_t i = 0; i < s.Rows.size(); ++i)
            if (DataSetCompareBookmarksVz(ds, s.Rows[i], bm) == 0) {
                s.RowPos = int(i);
                there = true;
                break;
            }
        if (!there) {
            ds->GotoBookmark(s.Rows.front());
            if (gone()) return false;
        }
    }
    if (!Grid->SearchPanelActive() && Grid->RowSelectOption() && FieldName.isEmpty()) s.ColPos = 0;

    bool found = false;
    bool saved = false;
    ds->DisableControls();
    try {
        Grid->SaveBookmark();
        saved = true;
        const bool down = Direction != ltdUpVz;
        if (Direction == ltdAllVz) {
            s.FirstRow();
            s.ColPos = 0;
        } else {
            s.Step(down);
        }
        bool wrapped = false;
        for (;;) {
            if (gone()) {
                enableControls();
                return false;
            }
            if (s.AtEnd(down)) {
                if (wrapped) break;
                if (down) {
                    s.FirstRow();
                    s.ColPos = 0;
                } else {
                    s.LastRow();
                    s.ColPos = int(s.Columns.size()) - 1;
                }
                wrapped = true;
                s.EndOfScope = s.StartOfScope = false;
                if (gone()) {
                    enableControls();
                    return false;
                }
            }
            const int column = s.Columns[size_t(s.ColPos)];
            if (CheckCell) {
                bool hit = false;
                CheckCell(column, hit);
                if (gone()) {
                    enableControls();
                    return false;
                }
                found = hit;
            } else {
                const String cell = Grid->SearchCellText(column, Options.Contains(ltoMatchFormatVz));
                found = CellTextMatchesVz(cell, Text, Options, Matching);
            }
            if (found) {
                if (Grid->SearchPanelActive()) Grid->SetSearchPanelFoundColumnIndex(column);
                else Grid->SetSelectedIndex(column);
                break;
            }
            if (s.RecordMoved) {
                if (Options.Contains(ltoStopOnEscapeVz) && Grid->TakeEscapePending()) break;
                if (Options.Contains(ltoStopKeyMessageVz) && Grid->KeyPending()) break;
                if (TimeOut != 0 && TicksSinceVz(startTicks) > TimeOut) break;
                s.RecordMoved = false;
            }
            s.Step(down);
        }
        if (!found) {
            try {
                Grid->RestoreBookmark();
            } catch (const EDatabaseError&) {
            }
        }
    } catch (...) {
        // A record that cannot be read (a driver failing to fetch it, a cell's event raising) ends
        // the search with its failure, on the record it started from rather than on the one the
        // walk had reached. A data set too broken to go back stays where it is; the first failure
        // is the one reported.
        if (saved && !gone()) {
            try {
                Grid->RestoreBookmark();
            } catch (...) {
            }
        }
        enableControls();
        throw;
    }
    enableControls();
    return found;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
ITextSearchGridVz::~ITextSearchGridVz() = default;
