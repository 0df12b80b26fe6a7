// A data grid's stored layout as values: one text record per column in an INI section or the
// registry (value "Index,Width,SortMarker,Visible,SortIndex,DropDownRows,DropDownWidth,
// InRowLinePos,InRowLineHeight"), the grid's record "RowHeight,RowLines", and the same values as
// named entries of a settings keeper. Here they are written and read; the grid
// (grid/dbgrid/gridlayoutio.cpp) takes them from its columns and applies what was read.
#pragma once

#include "grid/core/settingskeepervz.h"
#include "platform/rtl/classes.h"

#include <optional>
#include <vector>

// What a restore takes from a saved layout.
enum TColumnVzRestoreParam {
    crpColIndexVz, crpColWidthsVz, crpSortMarkerVz, crpColVisibleVz, crpDropDownRowsVz, crpDropDownWidthVz,
    crpRowPanelColPlacementVz
};
using TColumnVzRestoreParams = TSet<TColumnVzRestoreParam, 8>;
enum TDBGridVzRestoreParam {
    grpColIndexVz, grpColWidthsVz, grpSortMarkerVz, grpColVisibleVz, grpRowHeightVz, grpDropDownRowsVz,
    grpDropDownWidthVz, grpRowPanelColPlacementVz
};
using TDBGridVzRestoreParams = TSet<TDBGridVzRestoreParam, 8>;
enum TDBGridVzSettingsKeeperOption : int {
    gskoRowHeightVz, gskoSearchPanelScopesVz, gskoSearchPanelCaseSensitiveVz, gskoSearchPanelWholeWordsVz,
    gskoSearchPanelBeginsWithVz
};
using TDBGridVzSettingsKeeperOptions = TSet<TDBGridVzSettingsKeeperOption, 8>;
enum TColumnVzSettingsKeeperOption : int {
    cskoColIndexVz, cskoColWidthsVz, cskoSortMarkerVz, cskoColVisibleVz, cskoDropDownRowsVz, cskoDropDownWidthVz,
    cskoRowPanelColPlacementVz, cskoColSTFilterVz
};
using TColumnVzSettingsKeeperOptions = TSet<TColumnVzSettingsKeeperOption, 8>;

TColumnVzRestoreParams GridToColumnRestoreParamsVz(TDBGridVzRestoreParams P);

// One column's layout. Written, every value the store takes is set; read, a value the store did
// not hold (missing, not a number, not a name of its kind, beyond what a screen could show) is
// empty and the column keeps its own. SortMarker is the marker's ordinal: 0 none, 1 down, 2 up.
struct TColumnLayoutVz {
    std::optional<int> Index;
    std::optional<int> Width;
    std::optional<int> SortMarker;
    std::optional<bool> Visible;
    std::optional<int> SortIndex;
    std::optional<int> DropDownRows;
    std::optional<int> DropDownWidth;
    std::optional<int> InRowLinePos;
    std::optional<int> InRowLineHeight;
    std::optional<String> STFilterExpressionStr;
};

// The grid's own values: its row height and lines, and its search panel's settings.
struct TGridLayoutVz {
    std::optional<int> RowHeight;
    std::optional<int> RowLines;
    std::optional<bool> SearchCurrentColumnScope;  // gssCurrentColumnVz, else gssEntireGridVz
    std::optional<bool> SearchCaseSensitive;
    std::optional<bool> SearchWholeWords;
    std::optional<bool> SearchCellBeginsWithMode;
};

// The key of a grid's own record in an INI section ("(Default)"; the registry's is unnamed).
String GridLayoutRecordKeyVz();
// A column's record and what a record holds.
String ColumnLayoutRecordVz(const TColumnLayoutVz& Layout);
TColumnLayoutVz ReadColumnLayoutRecordVz(const String& Record);
// The grid's record "RowHeight,RowLines" and what it holds (0 for a missing or bad word).
String GridLayoutRecordVz(int RowHeight, int RowLines);
void ReadGridLayoutRecordVz(const String& Record, int& RowHeight, int& RowLines);

// A column's values in its keeper, and those a keeper holds, by the options given.
void WriteColumnLayoutSettingsVz(TSettingsKeeperVz* Keeper, const TColumnLayoutVz& Layout,
                                 TColumnVzSettingsKeeperOptions Options);
TColumnLayoutVz ReadColumnLayoutSettingsVz(TSettingsKeeperVz* Keeper, TColumnVzSettingsKeeperOptions Options);
// The column keepers of a "Columns" keeper in ascending "ColIndex" order (the keeper's index
// comparer), each with its field name.
std::vector<TSettingsPairVz> ColumnLayoutSettingsInOrderVz(TSettingsKeeperVz* Keeper);
// The grid's row height and lines, and its search panel's values in the "SearchPanel" keeper.
void WriteGridRowLayoutSettingsVz(TSettingsKeeperVz* Keeper, const TGridLayoutVz& Layout,
                                  TDBGridVzSettingsKeeperOptions Options);
void ReadGridRowLayoutSettingsVz(TSettingsKeeperVz* Keeper, TGridLayoutVz& Layout,
                                 TDBGridVzSettingsKeeperOptions Options);
void WriteSearchPanelLayoutSettingsVz(TSettingsKeeperVz* Keeper, const TGridLayoutVz& Layout,
                                      TDBGridVzSettingsKeeperOptions Options);
void ReadSearchPanelLayoutSettingsVz(TSettingsKeeperVz* Keeper, TGridLayoutVz& Layout,
                                     TDBGridVzSettingsKeeperOptions Options);
