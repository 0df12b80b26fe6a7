/*
 * Finds a text in a grid's cells by moving the grid's data set from record to record, and keeps
 * the handlers through which a grid searches, filters and sorts a data set of a given class. A
 * search keeps its scope and position in one TGridTextSearchVz; LocateTextInGrid picks the
 * columns, then alternates a cell test with Step until a hit, a stop request, the time-out or the
 * second arrival at an end. The base handler's LocateText leads there. A registry held in the grid
 * environment owns the handlers, and a lookup picks the one registered for the nearest ancestor of
 * the data set's class.
 */
#include "grid/dbgrid/textsearchvz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/columnfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/rtl/sysutils.h"

#include <climits>
#include <map>

// ---- the text search -------------------------------------------------------------------------

namespace {

// One search: the columns to test, where it stands and how it steps.
class TGridTextSearchVz {
public:
    // The selection is read once, here, and only with ltoInsideSelectionVz; otherwise the kind is
    // none and the records are those of the whole data set. A selection of columns sets neither
    // InRows nor InRect, as it limits the columns and not the records.
    TGridTextSearchVz(IFilterHostGridVz* AGrid, TDataSet* ADataSet, TLocateTextOptionsVz AOptions)
        : G(AGrid), DS(ADataSet), Options(AOptions) {
        const IFilterHostGridVz::TSelectionKindVz kind =
            Options.Contains(ltoInsideSelectionVz) ? G->SelectionKind() : IFilterHostGridVz::gskNoneVz;
        InRows = kind == IFilterHostGridVz::gskRowsVz;
        InRect = kind == IFilterHostGridVz::gskRectVz;
        if (InRows) Rows = G->SelectedRows();
        if (InRect) G->SelectedRect(RectLeft, RectRight, RectTop, RectBottom);
        // A row selection without rows counts as no row scope, since FirstRow and LastRow take
        // Rows.front() and Rows.back(), which need at least one element.
        InRows = InRows && !Rows.empty();
    }

    IFilterHostGridVz* G;
    TDataSet* DS;
    TLocateTextOptionsVz Options;
    std::vector<int> Columns;
    // An index into Columns, not a grid column number: with Columns holding 2, 5 and 7, ColPos 1
    // means grid column 5.
    int ColPos = 0;
    bool InRows = false;
    bool InRect = false;
    std::vector<TBookmark> Rows;
    int RowPos = 0;
    // Left 0 and right -1 make an empty range until SelectedRect fills them.
    int RectLeft = 0, RectRight = -1;
    TBookmark RectTop, RectBottom;
    // These two stand in for Eof and Bof when the scope is a selection, whose last record is
    // seldom the data set's last. Like Eof, they are set by the step that tries to leave the
    // scope, not on reaching its last record, so that record is still tested.
    bool EndOfScope = false;
    bool StartOfScope = false;
    // Tells the search loop that a step changed the record and not just the column; the loop
    // clears it after its stop checks.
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
            // The comparison comes before the move: standing on the bottom record, the step stays
            // there and ends the scope. Eof ends it too, should the data set run out before the
            // bottom record is met.
            if (DataSetCompareBookmarksVz(DS, DS->GetBookmark(), RectBottom) != 0) {
                DS->Next();
                EndOfScope = DS->Eof();
            } else {
                EndOfScope = true;
            }
        } else if (InRows) {
            // RowPos has to match the record the data set stands on, as the next selected row is
            // found from it alone and not from the current bookmark.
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
    // With ltoAllFieldsVz the search goes through a record's columns before it changes record:
    // with three columns, a step down from ColPos 2 goes to the next record at ColPos 0, and a
    // step up from ColPos 0 goes to the prior record at ColPos 2. Without the option ColPos stays
    // and each step changes the record.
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

// Whole words count only together with ltmAnyPartVz; the other two kinds of matching ignore that
// option. Ignoring case is done by upper-casing both sides, so "ber" against "Berlin" from the
// beginning compares "BER" with the first three letters of "BERLIN". A cell shorter than the text
// gives its whole text there and so does not match.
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

// Returns true with the data set standing on the record found and its column made current. An
// inactive or empty data set returns false before anything is moved.
bool LocateTextInGrid(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                      TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                      TLocateTextMatchingVz Matching, int TimeOut, const TLocateTextCheckCellVz& CheckCell) {
    if (!Grid) return false;
    TDataSet* ds = Grid->STFilterDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    const Int64 startTicks = GetTickCountVz();
    TGridTextSearchVz s(Grid, ds, Options);

    // Only columns gathered as a group pass this test; a column named by FieldName, or the
    // selected one, is taken as it is.
    auto readable = [&](int i) {
        IFilterHostColumnVz* c = Grid->STFilterColumn(i);
        TDBGridVzCenter* centre = Grid->STFilterCenter();
        return c->STFilterVisible() && (!centre || centre->CanColumnValueReadAsText(Grid, c));
    };
    // The order of the cases is their precedence: a named field beats the selection, and the
    // selection beats ltoAllFieldsVz. An unknown field leaves Columns empty, which ends the search
    // below.
    if (!FieldName.isEmpty()) {
        const int c = Grid->STFilterColumnOfField(FieldName);
        if (c >= 0) s.Columns.push_back(c);
    } else if (s.InRect) {
        for (int i = std::max(0, s.RectLeft); i <= s.RectRight && i < Grid->STFilterColumnCount(); ++i)
            if (readable(i)) s.Columns.push_back(i);
    } else if (Options.Contains(ltoInsideSelectionVz) && Grid->SelectionKind() == IFilterHostGridVz::gskColumnsVz) {
        for (int i : Grid->SelectedColumns())
            if (readable(i)) s.Columns.push_back(i);
    } else if (Options.Contains(ltoAllFieldsVz)) {
        for (int i = 0; i < Grid->STFilterColumnCount(); ++i)
            if (readable(i)) s.Columns.push_back(i);
    } else if (Grid->SelectedIndex() >= 0 && Grid->SelectedIndex() < Grid->STFilterColumnCount()) {
        s.Columns.push_back(Grid->SelectedIndex());
    }
    bool anyVisible = false;
    // At least one column of the grid has to be visible, also when the field to search is named.
    for (int i = 0; i < Grid->STFilterColumnCount(); ++i) anyVisible = anyVisible || Grid->STFilterColumn(i)->STFilterVisible();
    if (!anyVisible || s.Columns.empty()) return false;

    // Where the search stands.
    const int current = std::max(0, Grid->SearchPanelActive() ? Grid->SearchPanelFoundColumnIndex() : Grid->SelectedIndex());
    const auto at = std::find(s.Columns.begin(), s.Columns.end(), current);
    s.ColPos = at == s.Columns.end() ? 0 : int(at - s.Columns.begin());
    // Lines RowPos up with the current record, from which NextRecord and PriorRecord count:
    // standing on the third selected row gives 2, so a step down goes to Rows[3].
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
        if (!there) ds->GotoBookmark(s.Rows.front());
    }
    if (!Grid->SearchPanelActive() && Grid->RowSelectOption() && FieldName.isEmpty()) s.ColPos = 0;

    bool found = false;
    // Keeps the controls from following every record the search passes. Calls have to be paired
    // with EnableControls, so both ways out below make one.
    ds->DisableControls();
    try {
        Grid->SaveBookmark();
        const bool down = Direction != ltdUpVz;
        // ltdAllVz starts on the first record and tests it. The other directions step before the
        // first test, so that repeating a search from its last hit goes on to the next one instead
        // of finding the same cell again.
        if (Direction == ltdAllVz) {
            s.FirstRow();
            s.ColPos = 0;
        } else {
            s.Step(down);
        }
        bool wrapped = false;
        for (;;) {
            // The search goes round once and gives up on the second arrival at an end. With one
            // column and no selection, going down from record 3 of 5 without a hit tests 4 and 5,
            // then 1 to 5, so the starting record has its turn too.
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
                // FirstRow and LastRow leave these flags alone; still set, they would make AtEnd
                // true again and end the second round after one step.
                s.EndOfScope = s.StartOfScope = false;
            }
            const int column = s.Columns[size_t(s.ColPos)];
            if (CheckCell) {
                // With CheckCell given, Text, Matching and the options for comparing are not used
                // here. The hit starts false, so a test that leaves it alone means a miss.
                bool hit = false;
                CheckCell(column, hit);
                found = hit;
            } else {
                IFilterHostColumnVz* c = Grid->STFilterColumn(column);
                // ltoMatchFormatVz compares the text as the grid displays it, otherwise the text
                // as it is edited.
                const String cell = Options.Contains(ltoMatchFormatVz) ? c->STFilterDisplayText() : c->STFilterEditText();
                found = CellTextMatchesVz(cell, Text, Options, Matching);
            }
            if (found) {
                if (Grid->SearchPanelActive()) Grid->SetSearchPanelFoundColumnIndex(column);
                else Grid->SetSelectedIndex(column);
                break;
            }
            // The stop checks run only after a miss and once per record, not per cell. A hit is
            // therefore returned even when the time-out has passed meanwhile; a TimeOut of 0 sets
            // no limit.
            if (s.RecordMoved) {
                if (Options.Contains(ltoStopOnEscapeVz) && Grid->TakeEscapePending()) break;
                if (Options.Contains(ltoStopKeyMessageVz) && Grid->KeyPending()) break;
                if (TimeOut != 0 && GetTickCountVz() - startTicks > TimeOut) break;
                s.RecordMoved = false;
            }
            s.Step(down);
        }
        if (!found) {
            // A miss or a stopped search goes back to the record saved before the first step. A
            // database error on the way back is dropped, so the caller still gets a plain false.
            try {
                Grid->RestoreBookmark();
            } catch (const EDatabaseError&) {
            }
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    return found;
}

// ---- dataset handlers ------------------------------------------------------------------------

bool TDataSetHandlerVz::LocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                                   TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                   TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz,
                                   int TimeOut, const TLocateTextCheckCellVz& CheckCell) {
    // The tree find range has no meaning for a plain data set and is left out; a handler for a
    // data set with a tree has to override this method to use it.
    return LocateTextInGrid(Grid, FieldName, Text, Options, Direction, Matching, TimeOut, CheckCell);
}

// The defaults for a data set without such abilities: moving records reports failure, filtering
// and sorting do nothing. A handler overrides those its data set can do.
bool TDataSetHandlerVz::MoveRecords(IFilterHostGridVz*, TBMListVz*, int, int, bool) { return false; }
void TDataSetHandlerVz::ApplyFilter(IFilterHostGridVz*, TDataSet*, bool) {}
Variant TDataSetHandlerVz::GetDataSetValue(TDataSet*, const Variant&, const Variant&, const Variant&) { return 0; }
void TDataSetHandlerVz::ApplySorting(IFilterHostGridVz*, TDataSet*, bool) {}
void TDataSetHandlerVz::FillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                   TStrings* Items) {
    if (TDBGridVzCenter* c = Grid->STFilterCenter()) c->StandardFillSTFilterListDataValues(Grid, Column, Items);
}
void TDataSetHandlerVz::FillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                      TStrings* Items) {
    if (TDBGridVzCenter* c = Grid->STFilterCenter())
        c->StandardFillSTFilterListCommandValues(Grid, Column, Items, true, true);
}

namespace {

// The in-memory dataset's handler: the column filters become one of the table's extra filters
// (so the application's own Filter stays as it is), the sort markers its sort order.
class TMemTableDataSetHandlerVz : public TDataSetHandlerVz {
    SDELKA_CLASS(TMemTableDataSetHandlerVz, TDataSetHandlerVz)
protected:
    TMemTableDataSetHandlerVz() : TDataSetHandlerVz(TCustomMemTableVz::StaticClass()) {}
    ~TMemTableDataSetHandlerVz() override = default;

public:
    String GetLikeWildcardForSeveralCharacters() override { return QStringLiteral("%"); }

    // Acts only with IsReopen set. The column filters become one text, which goes into the filter
    // item kept for this table.
    void ApplyFilter(IFilterHostGridVz* Grid, TDataSet* DataSet, bool IsReopen) override {
        auto* t = dynamic_cast<TCustomMemTableVz*>(DataSet);
        if (!t || !IsReopen) return;
        const String text = BuildGridFilterText(Grid, BuildFilterOperationText, nullptr, false, true, false, true);
        auto it = FFilters.find(t);
        TMemTableFilterItemVz* item = it == FFilters.end() ? nullptr : it->second;
        // An item the table no longer lists is treated as absent, so a new one is added below
        // instead of updating a pointer that may be dead.
        if (item && t->ExtraFilters()->IndexOfFilter(item) < 0) item = nullptr;
        // No column filter is left: the item is taken off the table and forgotten, and the table's
        // other filters stay.
        if (text.isEmpty()) {
            if (item) t->DeleteFilter(item);
            FFilters.erase(t);
            return;
        }
        if (item) t->UpdateFilter(item, text, nullptr);
        else FFilters[t] = t->AddFilter(text, nullptr);
    }

    void ApplySorting(IFilterHostGridVz* Grid, TDataSet* DataSet, bool IsReopen) override {
        auto* t = dynamic_cast<TCustomMemTableVz*>(DataSet);
        if (!t || !IsReopen) return;
        t->SetSortOrder(Grid->STFilterSortText());
    }

private:
    // The extra filter that holds the grid's column filters, per table (checked against the
    // table's filters before use, so a table freed meanwhile is never touched).
    std::map<TCustomMemTableVz*, TMemTableFilterItemVz*> FFilters;
};

// The registry, a part of the grid environment: put back, it frees the handlers registered since
// and keeps those it had that are still registered (one unregistered meanwhile is gone); made
// anew, it holds the in-memory table's handler only.
class TDataSetHandlerRegistryVz : public TGridEnvironmentPartVz {
public:
    TDataSetHandlerRegistryVz() { Handlers.push_back(New<TMemTableDataSetHandlerVz>()); }
    ~TDataSetHandlerRegistryVz() override {
        while (!Handlers.empty()) {
            Handlers.front()->Free();
            Handlers.erase(Handlers.begin());
        }
    }
    // Copies the pointers only; the handlers still belong to the registry.
    std::any Save() const override { return Handlers; }
    // With A saved and A and B registered now, B is freed and A stays. If A was unregistered
    // meanwhile, its saved pointer is dead, but it is only compared here and never followed.
    // Without a saved value every handler is freed and a new one for the in-memory table is made.
    void Restore(const std::any& Saved) override {
        std::vector<TDataSetHandlerVz*> kept;
        if (Saved.has_value()) kept = std::any_cast<const std::vector<TDataSetHandlerVz*>&>(Saved);
        std::vector<TDataSetHandlerVz*> now;
        for (TDataSetHandlerVz* h : Handlers)
            if (std::find(kept.begin(), kept.end(), h) != kept.end()) now.push_back(h);
            else h->Free();
        Handlers = std::move(now);
        if (!Saved.has_value() && Handlers.empty()) Handlers.push_back(New<TMemTableDataSetHandlerVz>());
    }
    std::vector<TDataSetHandlerVz*> Handlers;
};

TDataSetHandlerRegistryVz& DataSetHandlersVz() { return GridEnvironmentVz().Part<TDataSetHandlerRegistryVz>(); }

// True also for the class itself; a null Class gives false.
bool ClassInheritsFromVz(TClass Class, TClass Ancestor) {
    for (TClass c = Class; c; c = c->ClassParent())
        if (c == Ancestor) return true;
    return false;
}

}  // namespace

// Takes ownership of Handler in either case: when its exact class is already registered, Handler
// is freed before the exception is thrown, so the caller must not touch it afterwards. A handler
// for a descendant or an ancestor of a registered class is accepted.
void RegisterDataSetHandler(TDataSetHandlerVz* Handler) {
    auto& r = DataSetHandlersVz();
    for (TDataSetHandlerVz* h : r.Handlers)
        if (h->DataSetClass() == Handler->DataSetClass()) {
            // The name is read before Free, as it comes from the handler itself.
            const String name = Handler->DataSetClass() ? Handler->DataSetClass()->ClassName() : String();
            Handler->Free();
            throw EListError(QStringLiteral("A dataset handler for %1 is already registered").arg(name));
        }
    r.Handlers.push_back(Handler);
}

// Frees the handler, so the caller's pointer is dead afterwards. One that is not registered is
// left alone and not freed.
void UnregisterDataSetHandler(TDataSetHandlerVz* Handler) {
    auto& r = DataSetHandlersVz();
    const auto it = std::find(r.Handlers.begin(), r.Handlers.end(), Handler);
    if (it == r.Handlers.end()) return;
    r.Handlers.erase(it);
    Handler->Free();
}

// Counts the steps up to the ancestor of that name, ignoring case: 0 for the class itself, 1 for
// its parent. INT_MAX means no ancestor bears the name.
int ClassNameInheritanceDistance(TClass Class, const String& ClassName) {
    int n = 0;
    const String name = ClassName.toUpper();
    for (TClass c = Class; c; c = c->ClassParent(), ++n)
        if (c->ClassName().toUpper() == name) return n;
    return INT_MAX;
}

// The nearest ancestor wins: for a class derived directly from TCustomMemTableVz, that table's
// handler has distance 1 and beats one registered for a class further up. Returns null when no
// registered class is an ancestor; handlers without a class are passed over.
TDataSetHandlerVz* FindDataSetHandlerForClass(TClass DataSetClass) {
    TDataSetHandlerVz* best = nullptr;
    int least = INT_MAX;
    for (TDataSetHandlerVz* h : DataSetHandlersVz().Handlers) {
        if (!h->DataSetClass() || !ClassInheritsFromVz(DataSetClass, h->DataSetClass())) continue;
        const int d = ClassNameInheritanceDistance(DataSetClass, h->DataSetClass()->ClassName());
        if (d < least) {
            least = d;
            best = h;
        }
    }
    return best;
}

TDataSetHandlerVz* FindDataSetHandlerForDataSet(TDataSet* DataSet) {
    return DataSet ? FindDataSetHandlerForClass(DataSet->ClassType()) : nullptr;
}
