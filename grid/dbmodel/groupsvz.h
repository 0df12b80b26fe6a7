// Data grouping of the data grid: the grouping object (levels, footers shared by the levels and
// used for the grand totals, default values, the line pen) and the hub through which every
// change of the configuration reaches the group tree, the footer values and the grid's painting.
// The grouping object knows its grid only as a component: its colours, fonts and repainting are
// virtual operations that the grid's own grouping class overrides, and what else depends on the
// grid (its in-memory table, its columns, row heights, footer events, the news of changes) is
// asked through the grid's IDataGroupsGridVz.
#pragma once

#include "grid/core/coretoolsvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "platform/rtl/events.h"

class TGridGroupDataTreeVz;
class TGridDataGroupsVz;
class TGridDataGroupLevelsVz;
class TGridDataGroupRowDefValuesVz;

// The pen of the line under group rows. Color clDefault stands for the grid's line colour.
class TGridGroupLinePenVz : public TPersistent {
    SDELKA_CLASS(TGridGroupLinePenVz, TPersistent)
protected:
    explicit TGridGroupLinePenVz(TGridDataGroupRowDefValuesVz* AOwner) : FOwner(AOwner) {}
    ~TGridGroupLinePenVz() override = default;

public:
    static void Published(TPublished<TGridGroupLinePenVz>& P);
    // Copies Color and Width from another pen.
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() override;

    virtual TColor GetColor() const { return FColor; }
    virtual Integer GetWidth() const { return FWidth; }
    virtual void SetColor(TColor Value);
    virtual void SetWidth(Integer Value);
    TColor Color() const { return GetColor(); }
    Integer Width() const { return GetWidth(); }

private:
    TGridDataGroupRowDefValuesVz* FOwner;
    TColor FColor = GroupDefaultColorVz;
    Integer FWidth = 1;
};

// Row defaults of the levels that do not store their own.
class TGridDataGroupRowDefValuesVz : public TPersistent {
    SDELKA_CLASS(TGridDataGroupRowDefValuesVz, TPersistent)
protected:
    explicit TGridDataGroupRowDefValuesVz(TGridDataGroupsVz* ADataGroups);
    ~TGridDataGroupRowDefValuesVz() override = default;

public:
    static void Published(TPublished<TGridDataGroupRowDefValuesVz>& P);
    // Copies the bottom line, FooterInGroupRow, RowHeight and RowLines from other row defaults.
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() override;

    TGridGroupLinePenVz* BottomLine() const { return FBottomLine.get(); }
    void SetBottomLine(TGridGroupLinePenVz* Value) { FBottomLine->Assign(Value); }
    bool FooterInGroupRow() const { return FFooterInGroupRow; }
    void SetFooterInGroupRow(bool Value);
    Integer RowHeight() const { return FRowHeight; }
    void SetRowHeight(Integer Value);
    Integer RowLines() const { return FRowLines; }
    void SetRowLines(Integer Value);
    TGridDataGroupsVz* DataGroups() const { return FDataGroups; }

private:
    TGridDataGroupsVz* FDataGroups;
    TOwned<TGridGroupLinePenVz> FBottomLine;
    bool FFooterInGroupRow = false;
    Integer FRowHeight = 0;
    Integer FRowLines = 0;
};

class TGridDataGroupLevelVz;
using TGridDataGroupLevelNotifyEventVz = TEvent<void(TGridDataGroupLevelVz* Sender)>;

// One grouping level: the records are grouped by the value of its column's field.
class TGridDataGroupLevelVz : public TCollectionItem, public TGroupLookPartVz<TGridDataGroupLevelVz> {
    SDELKA_CLASS(TGridDataGroupLevelVz, TCollectionItem)
protected:
    explicit TGridDataGroupLevelVz(TCollection* Collection);
    ~TGridDataGroupLevelVz() override;

public:
    // Copies the column, sort order, appearance, footers and stored row values of another level.
    void Assign(TPersistent* Source) override;

    // The grid column whose field gives the key; a level without one takes no part in grouping.
    TPersistent* Column() const { return FColumn; }
    void SetColumn(TPersistent* Value);
    bool ParentFooters() const { return FParentFooters; }
    void SetParentFooters(bool Value) { FParentFooters = Value; }
    TGridDataGroupFootersVz* Footers() const { return FFooters.get(); }
    void SetFooters(TGridDataGroupFootersVz* Value) { FFooters->Assign(Value); }
    // The own values while stored, else the grouping object's row defaults.
    bool FooterInGroupRow() const;
    void SetFooterInGroupRow(bool Value);
    bool FooterInGroupRowStored() const { return FFooterInGroupRowStored; }
    void SetFooterInGroupRowStored(bool Value);
    Integer RowHeight() const;
    void SetRowHeight(Integer Value);
    bool RowHeightStored() const { return FRowHeightStored; }
    void SetRowHeightStored(bool Value);
    Integer RowLines() const;
    void SetRowLines(Integer Value);
    bool RowLinesStored() const { return FRowLinesStored; }
    void SetRowLinesStored(bool Value);
    TSortOrderVz SortOrder() const { return FSortOrder; }
    void SetSortOrder(TSortOrderVz Value);

    TGridDataGroupLevelNotifyEventVz OnGetKeyValue;
    TGridDataGroupLevelNotifyEventVz OnGetTitleText;

    TGridDataGroupLevelsVz* GridDataGroupLevels() const;
    TGridDataGroupsVz* DataGroups() const;
    // The grouping object's Footers while ParentFooters, else the level's own.
    TGridDataGroupFootersVz* UsedFooters() const;
    // The number of footers of UsedFooters (visible or not) and one of them.
    int VisibleFootersCount() const;
    TGridDataGroupFooterVz* GetVisibleFooter(int Index) const;
    // Collapse / expand every group node of this level (when it is active).
    void CollapseNodes();
    void ExpandNodes();
    void ExtractNodes() { ExpandNodes(); }

    virtual TColor GetDefaultFooterColor() const;
    virtual TFont* GetDefaultFooterFont() const;
    virtual void InvalidateGrid();
    virtual String GetGroupRowText(TGroupDataTreeNodeVz* GroupDataTreeNode);
    // The key of the current record (the data set's or the instant-read record).
    virtual Variant GetKeyValue();
    // True while GetKeyValue gives the column field's value as it stands (no handler has a say):
    // a build may then read the field's values from the table itself.
    virtual bool KeyIsFieldValue() const { return !OnGetKeyValue; }
    virtual String GetKeyValueAsText(TGroupDataTreeNodeVz* GroupDataTreeNode);

    // The grouping object's colour and font (the level's own colour without one).
    TColor ParentLookColor() const;
    TFont* ParentLookFont() const;

protected:
    String GetDisplayName() override;

private:
    void SetNodesExpanded(bool Value);

    TPersistent* FColumn = nullptr;
    bool FFooterInGroupRow = false;
    bool FFooterInGroupRowStored = false;
    TOwned<TGridDataGroupFootersVz> FFooters;
    bool FParentFooters = true;
    Integer FRowHeight = 0;
    bool FRowHeightStored = false;
    Integer FRowLines = 0;
    bool FRowLinesStored = false;
    TSortOrderVz FSortOrder = soAscVz;
};

// The grouping levels, outermost first.
class TGridDataGroupLevelsVz : public TCollection {
    SDELKA_CLASS(TGridDataGroupLevelsVz, TCollection)
protected:
    TGridDataGroupLevelsVz(TGridDataGroupsVz* ADataGroup, TClass ItemClass) : TCollection(ItemClass), FDataGroup(ADataGroup) {}
    ~TGridDataGroupLevelsVz() override = default;

public:
    TPersistent* GetOwner() override;
    TGridDataGroupsVz* DataGroup() const { return FDataGroup; }
    TComponent* Grid() const;
    TGridDataGroupLevelVz* Items(int Index) const { return static_cast<TGridDataGroupLevelVz*>(TCollection::Items(Index)); }
    void SetItem(int Index, TGridDataGroupLevelVz* Value) { TCollection::SetItem(Index, Value); }
    TGridDataGroupLevelVz* Add() { return static_cast<TGridDataGroupLevelVz*>(TCollection::Add()); }

    virtual void SortOrderChanged(TGridDataGroupLevelVz* Level);

protected:
    void Update(TCollectionItem* Item) override;

private:
    TGridDataGroupsVz* FDataGroup;
};

// The data grouping of a grid.
class TGridDataGroupsVz : public TPersistent, public TGroupLookPartVz<TGridDataGroupsVz> {
    SDELKA_CLASS(TGridDataGroupsVz, TPersistent)
protected:
    explicit TGridDataGroupsVz(TComponent* AGrid);
    ~TGridDataGroupsVz() override;

public:
    static void Published(TPublished<TGridDataGroupsVz>& P);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    // From another grouping object: Active, GroupLevels and GroupPanelVisible only.
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() override;

    TComponent* Grid() const { return FGrid; }
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    // The grid's colour and font (the defaults), what the grouping object shows while it follows
    // its grid.
    TColor ParentLookColor() const { return GetDefaultColor(); }
    TFont* ParentLookFont() const { return GetDefaultFont(); }
    bool DefaultStateExpanded() const { return FDefaultStateExpanded; }
    void SetDefaultStateExpanded(bool Value) { FDefaultStateExpanded = Value; }
    TGridDataGroupFootersVz* Footers() const { return FFooters.get(); }
    void SetFooters(TGridDataGroupFootersVz* Value) { FFooters->Assign(Value); }
    TGridDataGroupFootersDefValuesVz* FootersDefValues() const { return FFootersDefValues.get(); }
    void SetFootersDefValues(TGridDataGroupFootersDefValuesVz* Value) { FFootersDefValues->Assign(Value); }
    TGridDataGroupLevelsVz* GroupLevels() const { return FGroupLevels.get(); }
    void SetGroupLevels(TGridDataGroupLevelsVz* Value) { FGroupLevels->Assign(Value); }
    bool GroupPanelVisible() const { return FGroupPanelVisible; }
    void SetGroupPanelVisible(bool Value);
    TGridDataGroupRowDefValuesVz* GroupRowDefValues() const { return FGroupRowDefValues.get(); }
    void SetGroupRowDefValues(TGridDataGroupRowDefValuesVz* Value) { FGroupRowDefValues->Assign(Value); }
    bool ShiftFolldataGroupRow() const { return FShiftFolldataGroupRow; }
    void SetShiftFolldataGroupRow(bool Value);
    bool ColumnsLoadedFlag() const { return FColumsLoaded; }

    // The levels that have a column, in collection order, and their columns.
    TGridDataGroupLevelVz* ActiveGroupLevels(int Index) const;
    int ActiveGroupLevelsCount() const;
    TPersistent* ActiveGroupColumns(int Index) const;
    TGridGroupDataTreeVz* GroupDataTree() const { return FGroupDataTree.get(); }

    // The key array of one row of the grid's in-memory table view: the key of every active level,
    // then the view number.
    Variant GetKeyValueForViewRecNo(int ViewRecNo);
    // The key array the next inserted record takes (set right before an insert).
    const Variant& InsertingKeyValue() const { return FInsertingKeyValue; }
    void SetInsertingKeyValue(const Variant& KeyValue) { FInsertingKeyValue = KeyValue; }

    // ---- configuration hub ----
    virtual TGridDataGroupLevelsVz* CreateGroupLevels();
    // The look of the grouping object and of each of its levels, footers and column items
    // (colours only here; the grid's has fonts).
    virtual std::unique_ptr<TGroupLookVz> CreateGroupLook(std::function<void()> Invalidate);
    virtual TColor GetDefaultColor() const;
    virtual TFont* GetDefaultFont() const;
    virtual TColor GetDefaultFooterColor() const { return GetDefaultColor(); }
    virtual TFont* GetDefaultFooterFont() const { return GetDefaultFont(); }
    virtual void ActiveChanged() {}
    virtual void ActiveGroupingStructChanged() {}
    virtual void InvalidateGrid();
    virtual void RebuildActiveGroupLevels();
    virtual void ResortLevel(int LevelIndex, TSortOrderVz SortOrder);
    virtual bool IsGroupingWorks() { return FActive; }
    virtual void ColumnsChanged();
    virtual void ColumnsLoaded();
    virtual void FooterStructureChanged();
    virtual void FooterValuesChanged();
    // Run by the level collection's update: rebuilds the active levels, keeping the group nodes
    // of the unchanged upper levels.
    virtual void GroupLevelsChanged();

    // ---- the grid ----
    // What the grouping object and its parts ask of their grid; a grouping object whose grid set
    // none answers alone (no table, no columns, nothing to tell).
    IDataGroupsGridVz& GroupsGrid() const;
    void SetGroupsGrid(IDataGroupsGridVz* Value) { FGroupsGrid = Value; }

private:
    bool FActive = false;
    std::vector<TPersistent*> FActiveGroupColumns;
    std::vector<TGridDataGroupLevelVz*> FActiveGroupLevels;
    bool FColumsLoaded = false;
    bool FDefaultStateExpanded = false;
    TOwned<TGridDataGroupFootersVz> FFooters;
    TOwned<TGridDataGroupFootersDefValuesVz> FFootersDefValues;
    TComponent* FGrid;  // owner
    TOwned<TGridGroupDataTreeVz> FGroupDataTree;
    TOwned<TGridDataGroupLevelsVz> FGroupLevels;
    IDataGroupsGridVz* FGroupsGrid = nullptr;
    bool FGroupPanelVisible = false;
    TOwned<TGridDataGroupRowDefValuesVz> FGroupRowDefValues;
    Variant FInsertingKeyValue;
    bool FShiftFolldataGroupRow = true;
};

// The look a grouping model's part gets from its grouping object (colours only without one).
std::unique_ptr<TGroupLookVz> NewGroupLookVz(TGridDataGroupsVz* Master, std::function<void()> Invalidate);
