// A data grid's stored layout as values: the records of INI files and the registry, and the
// entries of settings keepers.
#include "grid/dbmodel/gridlayoutvz.h"

#include "platform/rtl/sysutils.h"

#include <algorithm>

// Maps option by option because the two enums do not line up: grpRowHeightVz has no column
// counterpart and shifts what follows it, so grpDropDownRowsVz is 5 while crpDropDownRowsVz is 4.
// A bitwise copy of the set would turn drop-down rows into drop-down width. grpRowHeightVz itself
// is dropped here.
TColumnVzRestoreParams GridToColumnRestoreParamsVz(TDBGridVzRestoreParams P) {
    TColumnVzRestoreParams r;
    if (P.Contains(grpColIndexVz)) r.Include(crpColIndexVz);
    if (P.Contains(grpColWidthsVz)) r.Include(crpColWidthsVz);
    if (P.Contains(grpSortMarkerVz)) r.Include(crpSortMarkerVz);
    if (P.Contains(grpColVisibleVz)) r.Include(crpColVisibleVz);
    if (P.Contains(grpDropDownRowsVz)) r.Include(crpDropDownRowsVz);
    if (P.Contains(grpDropDownWidthVz)) r.Include(crpDropDownWidthVz);
    if (P.Contains(grpRowPanelColPlacementVz)) r.Include(crpRowPanelColPlacementVz);
    return r;
}

namespace {

// No stored position, size or count of a layout goes beyond what a screen could show: a larger one
// comes from a damaged or hand-edited store and is taken as no value (the sums of the sizes the
// grid makes would overflow).
constexpr int StoredLayoutLimitVz = 32767;
// Both ends are inclusive: 32767 and -32767 pass, 32768 does not. Negative numbers pass too, so a
// value that must not be negative needs its own test, as the width has.
bool InStoredLayoutRangeVz(Integer V) { return V >= -StoredLayoutLimitVz && V <= StoredLayoutLimitVz; }

// The words of a record, split at runs of blanks and commas; a word that is no number, or a number
// out of range, is empty.
std::vector<std::optional<int>> SplitLayoutRecordVz(const String& Value) {
    std::vector<std::optional<int>> words;
    String cur;
    // Ends the current word. An empty one adds nothing, so neighbouring separators count as one
    // and an omitted value holds no place: "5,,7" gives 5 and 7. A bad word does hold its place:
    // "5,x,7" gives 5, empty, 7, and the later words keep their positions.
    auto flush = [&] {
        if (cur.isEmpty()) return;
        bool ok = false;
        const int v = cur.toInt(&ok);
        words.push_back(ok && InStoredLayoutRangeVz(v) ? std::optional<int>(v) : std::nullopt);
        cur.clear();
    };
    for (QChar ch : Value) {
        if (ch == u' ' || ch == u',' || ch == u'\t') flush();
        else cur += ch;
    }
    flush();
    return words;
}

// A number of a settings keeper, taken only within the same range as a record's words.
bool StoredIntegerVz(TSettingsKeeperVz* Keeper, const String& Key, Integer& Value) {
    // Read into a local first, so Value keeps what it had when the key is missing or its number is
    // out of range.
    Integer v = 0;
    if (!Keeper->TryGetIntegerValue(Key, v) || !InStoredLayoutRangeVz(v)) return false;
    Value = v;
    return true;
}

// A record with too few words reads as if the absent ones at its end were empty.
std::optional<int> WordAt(const std::vector<std::optional<int>>& W, std::size_t I) {
    return I < W.size() ? W[I] : std::nullopt;
}

// The names of the sort markers by their ordinals.
const char16_t* SortMarkerIdentVz(int M) {
    switch (M) {
    case 1: return u"smDownVz";
    case 2: return u"smUpVz";
    default: return u"smNoneVz";
    }
}

// Matches the exact spelling, case included. An unknown name is empty, not 0, so it does not pass
// for a stored "no marker".
std::optional<int> SortMarkerFromIdentVz(const String& S) {
    if (S == u"smNoneVz"_S) return 0;
    if (S == u"smDownVz"_S) return 1;
    if (S == u"smUpVz"_S) return 2;
    return std::nullopt;
}

std::optional<bool> BoolFromIdentVz(const String& S) {
    if (S.compare(u"True"_S, Qt::CaseInsensitive) == 0) return true;
    if (S.compare(u"False"_S, Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

}  // namespace

String GridLayoutRecordKeyVz() { return u"(Default)"_S; }

// The order of the nine numbers is the format: ReadColumnLayoutRecordVz finds them by position.
// Empty values are written as 0, which keeps the positions but reads back as a real 0 (or hidden,
// for Visible), so the caller should fill in the whole layout first. Index 2, width 100, marker 1
// and visible, with zeros for the rest, gives "2,100,1,1,0,0,0,0,0".
String ColumnLayoutRecordVz(const TColumnLayoutVz& L) {
    return Format(u"%d,%d,%d,%d,%d,%d,%d,%d,%d"_S,
                  {L.Index.value_or(0), L.Width.value_or(0), L.SortMarker.value_or(0), L.Visible.value_or(false) ? 1 : 0,
                   L.SortIndex.value_or(0), L.DropDownRows.value_or(0), L.DropDownWidth.value_or(0),
                   L.InRowLinePos.value_or(0), L.InRowLineHeight.value_or(0)});
}

TColumnLayoutVz ReadColumnLayoutRecordVz(const String& Record) {
    TColumnLayoutVz l;
    const auto w = SplitLayoutRecordVz(Record);
    l.Index = WordAt(w, 0);
    // A negative width is no width a grid saved: the column keeps its own.
    if (auto v = WordAt(w, 1); v && *v >= 0) l.Width = v;
    // An ordinal that names no marker, such as 3, is left empty.
    if (auto v = WordAt(w, 2); v && *v >= 0 && *v <= 2) l.SortMarker = v;
    // The test is for a word being there, not for its value: a stored 0 gets in and sets Visible
    // to false, while any other number sets it to true.
    if (auto v = WordAt(w, 3)) l.Visible = *v != 0;
    l.SortIndex = WordAt(w, 4);
    l.DropDownRows = WordAt(w, 5);
    l.DropDownWidth = WordAt(w, 6);
    l.InRowLinePos = WordAt(w, 7);
    l.InRowLineHeight = WordAt(w, 8);
    return l;
}

String GridLayoutRecordVz(int RowHeight, int RowLines) { return Format(u"%d,%d"_S, {RowHeight, RowLines}); }

void ReadGridLayoutRecordVz(const String& Record, int& RowHeight, int& RowLines) {
    const auto w = SplitLayoutRecordVz(Record);
    RowHeight = WordAt(w, 0).value_or(0);
    RowLines = WordAt(w, 1).value_or(0);
}

// Adds an entry for every value an option covers, even when the layout leaves it empty: 0,
// "smNoneVz", "False" or an empty text is written then. Reading back gives those values, not empty
// ones.
void WriteColumnLayoutSettingsVz(TSettingsKeeperVz* Keeper, const TColumnLayoutVz& L, TColumnVzSettingsKeeperOptions O) {
    if (O.Contains(cskoColIndexVz)) Keeper->Add(u"ColIndex"_S, L.Index.value_or(0));
    if (O.Contains(cskoColWidthsVz)) Keeper->Add(u"ColWidth"_S, L.Width.value_or(0));
    if (O.Contains(cskoSortMarkerVz)) {
        // The keeper holds the marker by name, the text record by ordinal. Its sort index goes
        // with it under the same option.
        Keeper->Add(u"TitleSortMarker"_S, SortMarkerIdentVz(L.SortMarker.value_or(0)));
        Keeper->Add(u"TitleSortIndex"_S, L.SortIndex.value_or(0));
    }
    if (O.Contains(cskoColVisibleVz)) Keeper->Add(u"Visible"_S, L.Visible.value_or(false) ? u"True" : u"False");
    if (O.Contains(cskoDropDownRowsVz)) Keeper->Add(u"DropDownRows"_S, L.DropDownRows.value_or(0));
    if (O.Contains(cskoDropDownWidthVz)) Keeper->Add(u"DropDownWidth"_S, L.DropDownWidth.value_or(0));
    if (O.Contains(cskoRowPanelColPlacementVz)) {
        Keeper->Add(u"InRowLinePos"_S, L.InRowLinePos.value_or(0));
        Keeper->Add(u"InRowLineHeight"_S, L.InRowLineHeight.value_or(0));
    }
    if (O.Contains(cskoColSTFilterVz)) Keeper->Add(u"STFilterExpressionStr"_S, L.STFilterExpressionStr.value_or(String()));
}

TColumnLayoutVz ReadColumnLayoutSettingsVz(TSettingsKeeperVz* Keeper, TColumnVzSettingsKeeperOptions O) {
    TColumnLayoutVz l;
    // v and s are shared by the reads below; each is used only behind a successful read, so a
    // value left from an earlier key is not picked up.
    Integer v = 0;
    String s;
    if (O.Contains(cskoColIndexVz) && StoredIntegerVz(Keeper, u"ColIndex"_S, v)) l.Index = v;
    if (O.Contains(cskoColWidthsVz) && StoredIntegerVz(Keeper, u"ColWidth"_S, v) && v >= 0) l.Width = v;
    if (O.Contains(cskoSortMarkerVz)) {
        if (Keeper->TryGetStringValue(u"TitleSortMarker"_S, s)) l.SortMarker = SortMarkerFromIdentVz(s);
        if (StoredIntegerVz(Keeper, u"TitleSortIndex"_S, v)) l.SortIndex = v;
    }
    if (O.Contains(cskoColVisibleVz) && Keeper->TryGetStringValue(u"Visible"_S, s)) l.Visible = BoolFromIdentVz(s);
    if (O.Contains(cskoDropDownRowsVz) && StoredIntegerVz(Keeper, u"DropDownRows"_S, v)) l.DropDownRows = v;
    if (O.Contains(cskoDropDownWidthVz) && StoredIntegerVz(Keeper, u"DropDownWidth"_S, v)) l.DropDownWidth = v;
    if (O.Contains(cskoRowPanelColPlacementVz)) {
        if (StoredIntegerVz(Keeper, u"InRowLinePos"_S, v)) l.InRowLinePos = v;
        if (StoredIntegerVz(Keeper, u"InRowLineHeight"_S, v)) l.InRowLineHeight = v;
    }
    if (O.Contains(cskoColSTFilterVz) && Keeper->TryGetStringValue(u"STFilterExpressionStr"_S, s))
        l.STFilterExpressionStr = s;
    return l;
}

std::vector<TSettingsPairVz> ColumnLayoutSettingsInOrderVz(TSettingsKeeperVz* Keeper) {
    std::vector<TSettingsPairVz> pairs;
    for (const TSettingsPairVz& p : Keeper->ToArray()) {
        // Entries that hold plain values are left out; sub serves only to ask whether an entry
        // holds a keeper of its own.
        TSettingsKeeperVz* sub = nullptr;
        if (Keeper->TryGetSubsettingsValue(p.Key, sub)) pairs.push_back(p);
    }
    const auto* cmp = TSettingsKeeperVzCollectionByIndexComparer::Ordinal();
    // Stable, so columns with equal indexes stay in the order ToArray gave them.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [cmp](const TSettingsPairVz& a, const TSettingsPairVz& b) { return cmp->Compare(a, b) < 0; });
    return pairs;
}

void WriteGridRowLayoutSettingsVz(TSettingsKeeperVz* Keeper, const TGridLayoutVz& L, TDBGridVzSettingsKeeperOptions O) {
    if (O.Contains(gskoRowHeightVz)) {
        Keeper->Add(u"RowHeight"_S, L.RowHeight.value_or(0));
        Keeper->Add(u"RowLines"_S, L.RowLines.value_or(0));
    }
}

// Fills in the caller's layout: a missing or out-of-range number leaves the field as it was, where
// the column reader starts from an empty layout.
void ReadGridRowLayoutSettingsVz(TSettingsKeeperVz* Keeper, TGridLayoutVz& L, TDBGridVzSettingsKeeperOptions O) {
    if (O.Contains(gskoRowHeightVz)) {
        Integer v = 0;
        if (StoredIntegerVz(Keeper, u"RowHeight"_S, v)) L.RowHeight = v;
        if (StoredIntegerVz(Keeper, u"RowLines"_S, v)) L.RowLines = v;
    }
}

void WriteSearchPanelLayoutSettingsVz(TSettingsKeeperVz* Keeper, const TGridLayoutVz& L,
                                      TDBGridVzSettingsKeeperOptions O) {
    auto ident = [](bool B) { return B ? u"True" : u"False"; };
    if (O.Contains(gskoSearchPanelScopesVz))
        Keeper->Add(u"SearchScope"_S, L.SearchCurrentColumnScope.value_or(false) ? u"gssCurrentColumnVz" : u"gssEntireGridVz");
    if (O.Contains(gskoSearchPanelCaseSensitiveVz)) Keeper->Add(u"CaseSensitive"_S, ident(L.SearchCaseSensitive.value_or(false)));
    if (O.Contains(gskoSearchPanelWholeWordsVz)) Keeper->Add(u"WholeWords"_S, ident(L.SearchWholeWords.value_or(false)));
    if (O.Contains(gskoSearchPanelBeginsWithVz))
        Keeper->Add(u"CellBeginsWithMode"_S, ident(L.SearchCellBeginsWithMode.value_or(false)));
}

void ReadSearchPanelLayoutSettingsVz(TSettingsKeeperVz* Keeper, TGridLayoutVz& L, TDBGridVzSettingsKeeperOptions O) {
    String s;
    // A text that names no value of its kind leaves the setting as it is.
    if (O.Contains(gskoSearchPanelScopesVz) && Keeper->TryGetStringValue(u"SearchScope"_S, s)) {
        if (s == u"gssCurrentColumnVz"_S) L.SearchCurrentColumnScope = true;
        else if (s == u"gssEntireGridVz"_S) L.SearchCurrentColumnScope = false;
    }
    // Assigns only a recognised word, so text such as "maybe" does not empty a value already set.
    // The key arrives as a plain UTF-16 string and is made a String here.
    auto flag = [&](TDBGridVzSettingsKeeperOption Option, const char16_t* Key, std::optional<bool>& Value) {
        if (O.Contains(Option) && Keeper->TryGetStringValue(String::fromUtf16(Key), s))
            if (auto b = BoolFromIdentVz(s)) Value = b;
    };
    flag(gskoSearchPanelCaseSensitiveVz, u"CaseSensitive", L.SearchCaseSensitive);
    flag(gskoSearchPanelWholeWordsVz, u"WholeWords", L.SearchWholeWords);
    flag(gskoSearchPanelBeginsWithVz, u"CellBeginsWithMode", L.SearchCellBeginsWithMode);
}
