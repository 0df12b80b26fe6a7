// The data grid's own grouping classes: the grouping object and its levels bound to a data grid.
// They give the grouping model the grid's fonts, colours and footer parameters and repaint the
// grid; the rest the model asks of the grid goes through the object the grouping object sets as
// the model's grid (groupshostvz.h). The grid owns the grouping object as its DataGrouping, and the
// group rows at work beside it (groupingviewvz.h).
#pragma once

#include "grid/dbgrid/grouppanelvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/base/gridsvz.h"

#include <utility>
#include <vector>

class TCustomDBGridVz;
class TColumnVz;
class TComponent;
class TDBGridVzDataGroupLevelVz;
class TCustomImageList;
class TDBGridGroupsHostVz;

// Lets the application replace a level's key of the current record (for example, group by an id
// while the level's column shows the name).
using TDBGridVzDataGroupGetKeyValueEvent =
    TEvent<void(TCustomDBGridVz* Sender, TDBGridVzDataGroupLevelVz* GroupLevel, Variant& KeyValue)>;

// The group row's text, and the key's text of a group, as the application wants them shown.
using TDBGridVzDataGroupGetKeyValueAsTextEvent = TEvent<void(
    TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode, const Variant& KeyValue, String& KeyValueAsText)>;
using TDBGridVzDataGroupGetGroupRowTextEvent =
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode, String& GroupRowText)>;

// What a group row is painted with; the grid hands it to OnDataGroupGetRowParams before painting.
class TGroupRowParamsVz {
public:
    TColor Color = clWindow;
    TFont* Font = nullptr;  // the canvas's font
    String GroupRowText;
    // An image drawn before the caption (none without a list or with a negative index); the row
    // is at least the image's height and two pixels high.
    TCustomImageList* Images = nullptr;  // for the call: the parameters of one painting
    int ImageIndex = 0;
    TGridDrawState State;
};

// What a group footer cell is painted with; handed to OnDataGroupGetFooterParams before painting.
class TGroupFooterParamsVz {
public:
    TColor Color = clWindow;
    TFont* Font = nullptr;  // the canvas's font
    TGridDrawState State;
    String Text;
    Variant Value;
};

using TDBGridVzDataGroupGetGroupRowParamsEvent =
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode, TGroupRowParamsVz* Params)>;
using TDBGridVzDataGroupGetGroupFooterParamsEvent =
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode,
                TGridDataGroupFooterColumnItemVz* FooterColumnItem, TGroupFooterParamsVz* Params)>;

// A group footer's cell, or a grand total's, through the application's event when one is set: the
// colour and text it gives back are the cell's.
void FireDataGroupGetFooterParams(const TDBGridVzDataGroupGetGroupFooterParamsEvent& Event, TCustomDBGridVz* Grid,
                                  TGroupDataTreeNodeVz* Node, TGridDataGroupFooterColumnItemVz* Item, TFont* Font,
                                  TGridDrawState State, const Variant& Value, TColor& Color, String& Text);

// A grouping level of the data grid: its column is one of the grid's columns.
class TDBGridVzDataGroupLevelVz : public TGridDataGroupLevelVz {
    SDELKA_CLASS(TDBGridVzDataGroupLevelVz, TGridDataGroupLevelVz)
protected:
    explicit TDBGridVzDataGroupLevelVz(TCollection* Collection) : TGridDataGroupLevelVz(Collection) {}
    ~TDBGridVzDataGroupLevelVz() override = default;

public:
    // The level's column as a grid column, nil without one.
    TColumnVz* GridColumn() const;
    TCustomDBGridVz* Grid() const;
    // The column's component-style name; writing it looks the column up among the grid's columns
    // (while the grid reads a stream, the name waits for the grid's ResolveLevelColumns).
    String ColumnName() const;
    void SetColumnName(const String& Value);
    static void Published(TPublished<TDBGridVzDataGroupLevelVz>& P);

    // Run after the column's field gave the key, when the level has a column.
    TDBGridVzDataGroupGetKeyValueEvent OnGetKeyValue;
    // Run after the column's display text and the column's event gave the group's text.
    TDBGridVzDataGroupGetKeyValueAsTextEvent OnGetKeyValueAsText;
    // Run after the grid's OnDataGroupGetRowText, when the level has a column.
    TDBGridVzDataGroupGetGroupRowTextEvent OnGetGroupRowText;

    // The level's box in the grouping panel (relative to the panel's top), laid out by the grid.
    const TRect& GroupPanelRect() const { return FGroupPanelRect; }
    void SetGroupPanelRect(const TRect& Value) { FGroupPanelRect = Value; }

    // From another grid's level: its look, its column by name among this grid's columns (a level
    // never keeps a column of another grid), sort order, stored row values and event handlers.
    void Assign(TPersistent* Source) override;
    void InvalidateGrid() override;
    // The column field's value, then OnGetKeyValue.
    Variant GetKeyValue() override;
    bool KeyIsFieldValue() const override;
    // "<column title>: <group value> (<record count>)".
    String GetGroupRowText(TGroupDataTreeNodeVz* GroupDataTreeNode) override;
    // The column's display text of the record that is being read.
    String GetKeyValueAsText(TGroupDataTreeNodeVz* GroupDataTreeNode) override;

private:
    friend class TDBGridVzDataGroupsVz;
    String FLoadingColumnName;
    TRect FGroupPanelRect{};
};

// The grouping object of a data grid.
class TDBGridVzDataGroupsVz : public TGridDataGroupsVz {
    SDELKA_CLASS(TDBGridVzDataGroupsVz, TGridDataGroupsVz)
protected:
    explicit TDBGridVzDataGroupsVz(TCustomDBGridVz* AGrid);
    ~TDBGridVzDataGroupsVz() override;

public:
    void BeforeDestruction() override;
    TCustomDBGridVz* DBGrid() const;
    TDBGridVzDataGroupLevelVz* Level(int Index) const;
    // The active levels as the grid's levels.
    TDBGridVzDataGroupLevelVz* ActiveGroupLevels(int Index) const {
        return static_cast<TDBGridVzDataGroupLevelVz*>(TGridDataGroupsVz::ActiveGroupLevels(Index));
    }

    // Grouping works over an active in-memory table of the grid; with at least one active level
    // the grid shows the group tree's rows.
    bool IsGroupingWorks() override;
    bool IsGroupingWorksWithLevel();
    // The grid's current group node (the node of its current row), nil when none.
    TGroupDataTreeNodeVz* CurDataNode();
    // While groups open or shut: the group or footer row that was current before, nil otherwise.
    TGroupDataTreeNodeVz* RelistingRowNode() const;
    // A column is being deleted: the levels drop it.
    virtual void ClearColumnReferences(TColumnVz* Column);
    // The grid's in-memory table changed (nil when it shows none): the view events follow it.
    void MemTableChanged(IMemTableVz* Old, IMemTableVz* NewTable);

    // The grouping panel's settings; Top is the panel's top inside the grid (below a search panel).
    TDBGridVzGroupingPanelVz* GroupPanel() const { return FGroupPanel.get(); }
    void SetGroupPanel(TDBGridVzGroupingPanelVz* Value);
    int Top() const { return FTop; }
    void SetTop(int Value) { FTop = Value; }
    static void Published(TPublished<TDBGridVzDataGroupsVz>& P);
    // After the grid has read a stream: the levels find their columns by the names they read.
    void ResolveLevelColumns();

    TGridDataGroupLevelsVz* CreateGroupLevels() override;
    // The grid's look: fonts, and colours named in streams.
    std::unique_ptr<TGroupLookVz> CreateGroupLook(std::function<void()> Invalidate) override;
    // The grid's colour and font.
    TColor GetDefaultColor() const override;
    TFont* GetDefaultFont() const override;
    TColor GetDefaultFooterColor() const override;
    TFont* GetDefaultFooterFont() const override;
    void ActiveChanged() override;
    void ActiveGroupingStructChanged() override;
    // The levels in use changed: no box is under the mouse any more.
    void RebuildActiveGroupLevels() override;
    void ResortLevel(int LevelIndex, TSortOrderVz SortOrder) override;
    void GroupLevelsChanged() override;
    // The grid relays the panel out and tells the application the levels in use changed.
    void StructureAnnounced();
    // A change held back while a layout pass ran is told now (the grid's update lock released).
    void AnnounceHeld();
    // The columns tell the grid of their change between these: a change of the levels in use (a
    // level's column gone) waits, and the columns call AnnounceHeld once the grid followed them.
    void ColumnsTellingBegin() { ++FColumnsTelling; }
    void ColumnsTellingEnd() { --FColumnsTelling; }
    // Whether Item, the column of a level in use, reads another field than when the groups were
    // last built from it (the groups are then built again).
    bool LevelColumnRebound(TCollectionItem* Item);
    void InvalidateGrid() override;

private:
    TOwned<TDBGridVzGroupingPanelVz> FGroupPanel;
    // What the grouping models ask of the grid, answered by the grid.
    std::unique_ptr<TDBGridGroupsHostVz> FHost;
    int FTop = 0;
    bool FAnnounceHeld = false;  // a change of the levels in use waits for the layout pass to end
    int FColumnsTelling = 0;
    // The field names the columns of the levels in use had when the groups were last built.
    std::vector<std::pair<TCollectionItem*, String>> FLevelFieldNames;
    void NoteLevelFieldNames();
    // The levels in use or a level's order changed: the grid's sorting is applied again.
    void SortingChanged();
    // Hears the in-memory table's view events and keeps the group tree in step with them.
    TComponent* FReceiver = nullptr;  // owned
    IMemTableVz* FMemTable = nullptr;
};
