/*
 * Holds the settings of a data grid's grouping and turns their changes into work on the group tree
 * or news for the grid. A level takes part only while it has a column; the active lists repeat
 * those levels in collection order. A changed level reaches GroupLevelsChanged through its
 * collection's Update, which cuts the tree back and lists the levels anew. Row settings are the
 * level's own while stored, else the shared defaults, and changing them rebuilds the footers.
 * Levels, tree and footers exist only between AfterConstruction and BeforeDestruction, so the
 * change handlers test for them first.
 */
#include "grid/dbmodel/groupsvz.h"

#include "grid/dbmodel/groupsintfvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

#include <optional>

namespace {

[[noreturn]] void RaiseGroupLevelIndex(int Index) {
    throw EListError(Format(u"List index out of bounds (%d)"_S, {Index}));
}

String GroupsGridName(TComponent* Grid) { return Grid ? Grid->Name() : String(); }

// The grid of a grouping object that has none: every answer is the interface's own.
class TNoDataGroupsGridVz final : public IDataGroupsGridVz {};

}  // namespace

// ---- TGridGroupLinePenVz ----

void TGridGroupLinePenVz::Published(TPublished<TGridGroupLinePenVz>& P) {
    using C = TGridGroupLinePenVz;
    GroupModelColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Default(GroupDefaultColorVz));
    P.Integer("Width", &C::Width, &C::SetWidth).Default(1);
}

void TGridGroupLinePenVz::Assign(TPersistent* Source) {
    if (auto* S = dynamic_cast<TGridGroupLinePenVz*>(Source)) {
        // Going through the setters repaints the grid only for a value that differs, and leaves
        // this pen's owner as it is.
        SetColor(S->GetColor());
        SetWidth(S->GetWidth());
        return;
    }
    inherited::Assign(Source);
}

TPersistent* TGridGroupLinePenVz::GetOwner() { return FOwner; }

void TGridGroupLinePenVz::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    // The pen reaches the grid through its owner's grouping object; without either the colour is
    // just kept.
    if (FOwner && FOwner->DataGroups()) FOwner->DataGroups()->InvalidateGrid();
}

void TGridGroupLinePenVz::SetWidth(Integer Value) {
    if (FWidth == Value) return;
    FWidth = Value;
    if (FOwner && FOwner->DataGroups()) FOwner->DataGroups()->InvalidateGrid();
}

// ---- TGridDataGroupRowDefValuesVz ----

void TGridDataGroupRowDefValuesVz::Published(TPublished<TGridDataGroupRowDefValuesVz>& P) {
    using C = TGridDataGroupRowDefValuesVz;
    P.Object("BottomLine", &C::BottomLine, &C::SetBottomLine);
    P.Boolean("FooterInGroupRow", &C::FooterInGroupRow, &C::SetFooterInGroupRow).Default(false);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
}

TGridDataGroupRowDefValuesVz::TGridDataGroupRowDefValuesVz(TGridDataGroupsVz* ADataGroups)
    : FDataGroups(ADataGroups), FBottomLine(NewOwned<TGridGroupLinePenVz>(this)) {}

void TGridDataGroupRowDefValuesVz::Assign(TPersistent* Source) {
    if (auto* S = dynamic_cast<TGridDataGroupRowDefValuesVz*>(Source)) {
        // Each of the three settings below that differs rebuilds the footers by itself, while the
        // pen only asks for a repaint.
        FBottomLine->Assign(S->BottomLine());
        SetFooterInGroupRow(S->FooterInGroupRow());
        SetRowHeight(S->RowHeight());
        SetRowLines(S->RowLines());
        return;
    }
    inherited::Assign(Source);
}

TPersistent* TGridDataGroupRowDefValuesVz::GetOwner() { return FDataGroups; }

void TGridDataGroupRowDefValuesVz::SetFooterInGroupRow(bool Value) {
    if (FFooterInGroupRow == Value) return;
    FFooterInGroupRow = Value;
    // The grouping object is used unchecked, so these defaults cannot live without one. The call
    // is harmless before the tree exists, because FooterStructureChanged then returns at once.
    FDataGroups->FooterStructureChanged();
}

void TGridDataGroupRowDefValuesVz::SetRowHeight(Integer Value) {
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    FDataGroups->FooterStructureChanged();
}

void TGridDataGroupRowDefValuesVz::SetRowLines(Integer Value) {
    if (FRowLines == Value) return;
    FRowLines = Value;
    FDataGroups->FooterStructureChanged();
}

// ---- TGridDataGroupLevelVz ----

TGridDataGroupLevelVz::TGridDataGroupLevelVz(TCollection* Collection)
    : TCollectionItem(Collection),
      TGroupLookPartVz(NewGroupLookVz(Collection ? static_cast<TGridDataGroupLevelsVz*>(Collection)->DataGroup() : nullptr,
                                      [this] { InvalidateGrid(); })) {
    // The level owns these footers and is their owner object. They are kept even while
    // ParentFooters makes UsedFooters answer with the grouping object's collection.
    FFooters = NewOwned<TGridDataGroupFootersVz>(this, TGridDataGroupFooterVz::StaticClass());
}

// Without a grouping object the level's own colour is the answer, so ParentColor then makes no
// difference to what is shown.
TColor TGridDataGroupLevelVz::ParentLookColor() const { return DataGroups() ? DataGroups()->Color() : Look().OwnColor(); }

TFont* TGridDataGroupLevelVz::ParentLookFont() const { return DataGroups() ? DataGroups()->Font() : nullptr; }

TGridDataGroupLevelVz::~TGridDataGroupLevelVz() = default;

void TGridDataGroupLevelVz::Assign(TPersistent* Source) {
    auto* S = dynamic_cast<TGridDataGroupLevelVz*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    TCollection* C = Collection();
    // The bracket holds back the collection's Update until the level is complete, so
    // GroupLevelsChanged does not see a half-copied level. It is closed even when an exception
    // passes, since an open bracket would silence all later changes.
    if (C) C->BeginUpdate();
    TGroupFinallyVz End([C] {
        if (C) C->EndUpdate();
    });
    // The fields are written directly, not through the setters, so the footers are not rebuilt
    // once per setting and the stored flags are copied as they are instead of being switched on.
    FColumn = S->FColumn;
    FSortOrder = S->FSortOrder;
    Look().Assign(S->Look());
    FParentFooters = S->FParentFooters;
    FFooters->Assign(S->FFooters.get());
    FFooterInGroupRow = S->FFooterInGroupRow;
    FFooterInGroupRowStored = S->FFooterInGroupRowStored;
    FRowHeight = S->FRowHeight;
    FRowHeightStored = S->FRowHeightStored;
    FRowLines = S->FRowLines;
    FRowLinesStored = S->FRowLinesStored;
    Changed(false);
}

TGridDataGroupLevelsVz* TGridDataGroupLevelVz::GridDataGroupLevels() const {
    return static_cast<TGridDataGroupLevelsVz*>(Collection());
}

TGridDataGroupsVz* TGridDataGroupLevelVz::DataGroups() const {
    return GridDataGroupLevels() ? GridDataGroupLevels()->DataGroup() : nullptr;
}

void TGridDataGroupLevelVz::SetColumn(TPersistent* Value) {
    if (FColumn == Value) return;
    FColumn = Value;
    // The collection's Update carries this to GroupLevelsChanged. Giving a level its first column
    // makes it active, and setting nil takes it out of the active lists.
    Changed(false);
}

bool TGridDataGroupLevelVz::FooterInGroupRow() const {
    if (FFooterInGroupRowStored || !DataGroups()) return FFooterInGroupRow;
    return DataGroups()->GroupRowDefValues()->FooterInGroupRow();
}

void TGridDataGroupLevelVz::SetFooterInGroupRow(bool Value) {
    // Only a value that is already stored and equal is skipped. Storing a value equal to the
    // default still matters, as it detaches the level from later changes of that default.
    if (FFooterInGroupRowStored && FFooterInGroupRow == Value) return;
    FFooterInGroupRow = Value;
    FFooterInGroupRowStored = true;
    if (DataGroups()) DataGroups()->FooterStructureChanged();
}

void TGridDataGroupLevelVz::SetFooterInGroupRowStored(bool Value) {
    if (FFooterInGroupRowStored == Value) return;
    // Read before the flag changes, because the getter chooses between own value and default by
    // that flag.
    const bool Old = FooterInGroupRow();
    FFooterInGroupRowStored = Value;
    if (!DataGroups()) return;
    // The default is copied whichever way the flag goes. Switching it on therefore keeps the shown
    // value and rebuilds nothing; switching it off drops the own value, and a rebuild follows only
    // if that differed from the default.
    FFooterInGroupRow = DataGroups()->GroupRowDefValues()->FooterInGroupRow();
    // The level's rows follow the value it now shows.
    if (FooterInGroupRow() != Old) DataGroups()->FooterStructureChanged();
}

Integer TGridDataGroupLevelVz::RowHeight() const {
    if (FRowHeightStored || !DataGroups()) return FRowHeight;
    return DataGroups()->GroupRowDefValues()->RowHeight();
}

void TGridDataGroupLevelVz::SetRowHeight(Integer Value) {
    if (FRowHeightStored && FRowHeight == Value) return;
    FRowHeight = Value;
    FRowHeightStored = true;
    if (DataGroups()) DataGroups()->FooterStructureChanged();
}

void TGridDataGroupLevelVz::SetRowHeightStored(bool Value) {
    if (FRowHeightStored == Value) return;
    const Integer Old = RowHeight();
    FRowHeightStored = Value;
    if (!DataGroups()) return;
    // With an own height of 30 over a default of 20, clearing the flag changes the shown height
    // from 30 to 20 and rebuilds the footers. Setting the flag again stores 20, the height already
    // shown, so no rebuild follows.
    FRowHeight = DataGroups()->GroupRowDefValues()->RowHeight();
    // The level's rows follow the value it now shows.
    if (RowHeight() != Old) DataGroups()->FooterStructureChanged();
}

Integer TGridDataGroupLevelVz::RowLines() const {
    if (FRowLinesStored || !DataGroups()) return FRowLines;
    return DataGroups()->GroupRowDefValues()->RowLines();
}

void TGridDataGroupLevelVz::SetRowLines(Integer Value) {
    if (FRowLinesStored && FRowLines == Value) return;
    FRowLines = Value;
    FRowLinesStored = true;
    if (DataGroups()) DataGroups()->FooterStructureChanged();
}

void TGridDataGroupLevelVz::SetRowLinesStored(bool Value) {
    if (FRowLinesStored == Value) return;
    const Integer Old = RowLines();
    // Without a grouping object there is no default to copy, so only the flag changes and the own
    // line count stays.
    FRowLinesStored = Value;
    if (!DataGroups()) return;
    FRowLines = DataGroups()->GroupRowDefValues()->RowLines();
    // The level's rows follow the value it now shows.
    if (RowLines() != Old) DataGroups()->FooterStructureChanged();
}

void TGridDataGroupLevelVz::SetSortOrder(TSortOrderVz Value) {
    if (FSortOrder == Value) return;
    FSortOrder = Value;
    // A new order leaves the set of active levels alone, so the tree is only sorted again and
    // Changed is not called.
    if (GridDataGroupLevels()) GridDataGroupLevels()->SortOrderChanged(this);
}

TGridDataGroupFootersVz* TGridDataGroupLevelVz::UsedFooters() const {
    // ParentFooters counts only with a grouping object to take footers from; a detached level
    // falls back to its own, so the result is not nil.
    if (FParentFooters && DataGroups()) return DataGroups()->Footers();
    return FFooters.get();
}

int TGridDataGroupLevelVz::VisibleFootersCount() const { return UsedFooters()->Count(); }

TGridDataGroupFooterVz* TGridDataGroupLevelVz::GetVisibleFooter(int Index) const { return UsedFooters()->Items(Index); }

// Looks the level up among the active ones by identity. A level without a column is not listed
// there, has no nodes to open or shut, and the call ends without effect.
void TGridDataGroupLevelVz::SetNodesExpanded(bool Value) {
    TGridDataGroupsVz* G = DataGroups();
    if (!G) return;
    for (int I = 0; I < G->ActiveGroupLevelsCount(); ++I)
        if (G->ActiveGroupLevels(I) == this) {
            // The tree counts group levels from 1, the active list from 0: the first active level
            // is passed as 1.
            G->GroupDataTree()->SetLevelExpanded(I + 1, Value);
            return;
        }
}

void TGridDataGroupLevelVz::CollapseNodes() { SetNodesExpanded(false); }
void TGridDataGroupLevelVz::ExpandNodes() { SetNodesExpanded(true); }

TColor TGridDataGroupLevelVz::GetDefaultFooterColor() const {
    return DataGroups() ? DataGroups()->GetDefaultFooterColor() : GroupWindowColorVz;
}

TFont* TGridDataGroupLevelVz::GetDefaultFooterFont() const {
    return DataGroups() ? DataGroups()->GetDefaultFooterFont() : nullptr;
}

void TGridDataGroupLevelVz::InvalidateGrid() {
    if (DataGroups()) DataGroups()->InvalidateGrid();
}

String TGridDataGroupLevelVz::GetGroupRowText(TGroupDataTreeNodeVz*) { return String(); }

Variant TGridDataGroupLevelVz::GetKeyValue() {
    if (OnGetKeyValue) {
        OnGetKeyValue(this);
        return Null();
    }
    IDataGroupsColumnVz* C = DataGroupsColumnVz(FColumn);
    TField* F = C ? C->GroupingField() : nullptr;
    // The field is read from whatever record is current, which GetKeyValueForViewRecNo has
    // selected beforehand. A missing column or field, or a closed data set, gives Null instead of
    // an error.
    if (F && F->DataSet() && F->DataSet()->Active()) return F->AsVariant();
    return Null();
}

String TGridDataGroupLevelVz::GetKeyValueAsText(TGroupDataTreeNodeVz* GroupDataTreeNode) {
    // The text comes from the raw key stored in the node; the column's display format is not
    // applied.
    return GroupDataTreeNode ? VarToStr(GroupDataTreeNode->KeyValue()) : String();
}

String TGridDataGroupLevelVz::GetDisplayName() {
    TGridDataGroupsVz* G = DataGroups();
    if (!G) return inherited::GetDisplayName();
    // For a grid named Grid1 and a column on the field City the result is
    // Grid1.DataGrouping['City']; without a field name the bracketed part is left off.
    String S = GroupsGridName(G->Grid()) + u".DataGrouping"_S;
    IDataGroupsColumnVz* C = DataGroupsColumnVz(FColumn);
    if (C && !C->GroupingFieldName().isEmpty()) S += u"['"_S + C->GroupingFieldName() + u"']"_S;
    return S;
}

// ---- TGridDataGroupLevelsVz ----

TPersistent* TGridDataGroupLevelsVz::GetOwner() { return FDataGroup; }

TComponent* TGridDataGroupLevelsVz::Grid() const { return FDataGroup ? FDataGroup->Grid() : nullptr; }

void TGridDataGroupLevelsVz::Update(TCollectionItem* Item) {
    inherited::Update(Item);
    if (!FDataGroup) return;
    // Which item changed does not matter, since GroupLevelsChanged compares the whole list with
    // the active one and returns early when both agree.
    FDataGroup->GroupLevelsChanged();
}

void TGridDataGroupLevelsVz::SortOrderChanged(TGridDataGroupLevelVz* Level) {
    if (!FDataGroup) return;
    // The tree wants the position among the active levels, which can differ from the level's
    // Index. If the first level of the collection has no column, the second one is active level 0.
    for (int I = 0; I < FDataGroup->ActiveGroupLevelsCount(); ++I)
        if (FDataGroup->ActiveGroupLevels(I) == Level) {
            FDataGroup->ResortLevel(I, Level->SortOrder());
            return;
        }
}

// ---- TGridDataGroupsVz ----

void TGridDataGroupsVz::Published(TPublished<TGridDataGroupsVz>& P) {
    using C = TGridDataGroupsVz;
    P.Boolean("Active", &C::Active, &C::SetActive).Default(false);
    GroupModelColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Stored(TGroupStoredFnVz([](TObject* O) {
        // The colour is written only while it is the object's own. Reading it back goes through
        // SetColor, which also clears ParentColor.
        return !static_cast<C*>(O)->ParentColor();
    })));
    P.Boolean("DefaultStateExpanded", &C::DefaultStateExpanded, &C::SetDefaultStateExpanded).Default(false);
    P.Object("Font", &C::FontObject, &C::SetFontObject).Stored(TGroupStoredFnVz([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Object("Footers", &C::Footers, &C::SetFooters).Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->Footers()->Count() > 0; }));
    P.Object("FootersDefValues", &C::FootersDefValues, &C::SetFootersDefValues);
    P.Object("GroupLevels", &C::GroupLevels, &C::SetGroupLevels).Stored(TGroupStoredFnVz([](TObject* O) {
        return static_cast<C*>(O)->GroupLevels()->Count() > 0;
    }));
    P.Boolean("GroupPanelVisible", &C::GroupPanelVisible, &C::SetGroupPanelVisible).Default(false);
    P.Object("GroupRowDefValues", &C::GroupRowDefValues, &C::SetGroupRowDefValues);
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true);
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Boolean("ShiftFolldataGroupRow", &C::ShiftFolldataGroupRow, &C::SetShiftFolldataGroupRow).Default(true);
}

TGridDataGroupsVz::TGridDataGroupsVz(TComponent* AGrid) : FGrid(AGrid) {
    // Only the default values are made here. What depends on CreateGroupLook and CreateGroupLevels
    // waits for AfterConstruction, because a constructor cannot reach the overrides of a derived
    // class.
    FFootersDefValues = NewOwned<TGridDataGroupFootersDefValuesVz>(this);
    FGroupRowDefValues = NewOwned<TGridDataGroupRowDefValuesVz>(this);
}

TGridDataGroupsVz::~TGridDataGroupsVz() = default;

void TGridDataGroupsVz::AfterConstruction() {
    inherited::AfterConstruction();
    // The look comes first: Color and Font of this object go through it, and the levels and
    // footers ask for them while they follow their parent.
    SetLook(CreateGroupLook([this] { InvalidateGrid(); }));
    FGroupLevels.reset(CreateGroupLevels());
    FGroupDataTree = NewOwned<TGridGroupDataTreeVz>(this, TGroupDataTreeNodeVz::StaticClass());
    FFooters = NewOwned<TGridDataGroupFootersVz>(this, TGridDataGroupFooterVz::StaticClass());
    // Called for its effect, not its result: a look with fonts copies the default font into its
    // own now. The plain look just answers nil.
    Font();
}

void TGridDataGroupsVz::BeforeDestruction() {
    // The nodes go while the levels and the active lists still stand.
    if (FGroupDataTree) FGroupDataTree->Clear();
    // Notifications of the parts freed below find no tree and no levels.
    FGroupLevels.reset();
    FGroupDataTree.reset();
    FFooters.reset();
    // Both lists hold plain pointers and own nothing, so clearing them frees neither columns nor
    // levels.
    FActiveGroupColumns.clear();
    FActiveGroupLevels.clear();
    FFootersDefValues.reset();
    FGroupRowDefValues.reset();
    inherited::BeforeDestruction();
}

void TGridDataGroupsVz::Assign(TPersistent* Source) {
    if (auto* S = dynamic_cast<TGridDataGroupsVz*>(Source)) {
        // Active is taken over first, so the levels assigned next are already handled under the
        // new state. The look, the footers and the default values of this object stay as they
        // were.
        SetActive(S->Active());
        FGroupLevels->Assign(S->GroupLevels());
        SetGroupPanelVisible(S->GroupPanelVisible());
        return;
    }
    inherited::Assign(Source);
}

TPersistent* TGridDataGroupsVz::GetOwner() { return FGrid; }

void TGridDataGroupsVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    ActiveChanged();
}

void TGridDataGroupsVz::SetGroupPanelVisible(bool Value) {
    if (FGroupPanelVisible == Value) return;
    FGroupPanelVisible = Value;
    GroupsGrid().GroupsChanged(gchGroupPanel);
}

void TGridDataGroupsVz::SetShiftFolldataGroupRow(bool Value) {
    if (FShiftFolldataGroupRow == Value) return;
    FShiftFolldataGroupRow = Value;
    GroupsGrid().GroupsChanged(gchLayout);
}

TGridDataGroupLevelVz* TGridDataGroupsVz::ActiveGroupLevels(int Index) const {
    // The valid range covers the active levels only, not all levels of the collection; anything
    // else raises EListError.
    if (Index < 0 || Index >= ActiveGroupLevelsCount()) RaiseGroupLevelIndex(Index);
    return FActiveGroupLevels[std::size_t(Index)];
}

int TGridDataGroupsVz::ActiveGroupLevelsCount() const { return static_cast<int>(FActiveGroupLevels.size()); }

TPersistent* TGridDataGroupsVz::ActiveGroupColumns(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FActiveGroupColumns.size())) RaiseGroupLevelIndex(Index);
    return FActiveGroupColumns[std::size_t(Index)];
}

// Builds the key that places a record in the group tree: the key value of each active level in
// order, then the record's view number.
Variant TGridDataGroupsVz::GetKeyValueForViewRecNo(int ViewRecNo) {
    IMemTableVz* MT = GroupsGrid().GridMemTable();
    bool Entered = false;
    // The instant read is entered only if the table is not already on this record, and Entered
    // makes sure that only a read begun here is left again. Without a table the keys come from the
    // current record.
    if (MT && MT->GetInstantReadCurRow() != ViewRecNo) {
        MT->InstantReadEnter(ViewRecNo);
        Entered = true;
    }
    TGroupFinallyVz Leave([MT, Entered] {
        if (Entered) MT->InstantReadLeave();
    });
    const int N = ActiveGroupLevelsCount();
    // The upper bound is inclusive, so the array has N + 1 elements. With two active levels, Paris
    // and 2024 as their keys, and view record 7, the result is Paris, 2024, 7.
    Variant Key = VarArrayCreate({0, N}, varVariant);
    // A level's key handler may free the grid, this object and its tree with it: the key is left
    // as far as it got, and the callers, marking the tree, end their work there.
    std::optional<TGridGroupDataTreeVz::TAliveVz> Alive;
    if (FGroupDataTree) Alive.emplace(FGroupDataTree.get());
    for (int I = 0; I < N; ++I) {
        const Variant V = FActiveGroupLevels[std::size_t(I)]->GetKeyValue();
        if (Alive && !*Alive) return Key;
        Key.PutElement(I, V);
    }
    // The view number keeps the keys of two records apart when all their group values are equal.
    Key.PutElement(N, Variant(ViewRecNo));
    return Key;
}

TGridDataGroupLevelsVz* TGridDataGroupsVz::CreateGroupLevels() {
    return New<TGridDataGroupLevelsVz>(this, TGridDataGroupLevelVz::StaticClass());
}

std::unique_ptr<TGroupLookVz> TGridDataGroupsVz::CreateGroupLook(std::function<void()> Invalidate) {
    // The plain look keeps a colour and the flags but has no fonts.
    return std::make_unique<TGroupLookVz>(std::move(Invalidate));
}

std::unique_ptr<TGroupLookVz> NewGroupLookVz(TGridDataGroupsVz* Master, std::function<void()> Invalidate) {
    // Parts built without a grouping object still need a look, because their members use it
    // without a test for nil.
    return Master ? Master->CreateGroupLook(std::move(Invalidate)) : std::make_unique<TGroupLookVz>(std::move(Invalidate));
}

TColor TGridDataGroupsVz::GetDefaultColor() const { return Look().OwnColor(); }

TFont* TGridDataGroupsVz::GetDefaultFont() const { return Look().OwnFont(); }

// Repaint requests of the pen, the levels and this object's look end here; without a grid there is
// nothing to paint.
void TGridDataGroupsVz::InvalidateGrid() {}

void TGridDataGroupsVz::RebuildActiveGroupLevels() {
    FActiveGroupLevels.clear();
    FActiveGroupColumns.clear();
    if (!FGroupLevels) return;
    for (int I = 0; I < FGroupLevels->Count(); ++I) {
        TGridDataGroupLevelVz* L = FGroupLevels->Items(I);
        if (!L->Column()) continue;
        FActiveGroupLevels.push_back(L);
        // The column is remembered beside its level, at the same index, because the level itself
        // already holds the new column when GroupLevelsChanged runs. Only this copy shows that it
        // was exchanged.
        FActiveGroupColumns.push_back(L->Column());
    }
}

void TGridDataGroupsVz::GroupLevelsChanged() {
    if (!FGroupLevels || !FGroupDataTree) return;
    // Matching counts the leading active levels that are unchanged in both level and column. Once
    // one differs, later ones no longer count, since their groups are nested inside the changed
    // one. Clearing the middle column of City, Year, Month leaves City, Month: Matching stays 1
    // and WithColumn is 2.
    const int Current = ActiveGroupLevelsCount();
    int Matching = 0;
    int WithColumn = 0;
    bool StillMatching = true;
    for (int I = 0; I < FGroupLevels->Count(); ++I) {
        TGridDataGroupLevelVz* L = FGroupLevels->Items(I);
        if (!L->Column()) continue;
        ++WithColumn;
        if (StillMatching && Matching < Current && FActiveGroupLevels[std::size_t(Matching)] == L &&
            FActiveGroupColumns[std::size_t(Matching)] == L->Column())
            ++Matching;
        else
            StillMatching = false;
    }
    // Both tests are needed. When only the last of three levels lost its column, the remaining two
    // match, and just the count, 2 against 3, shows the change.
    if (StillMatching && WithColumn == Current) return;

    // Names the first tree level that no longer fits, counted from 1, and runs while the active
    // lists still describe the old levels. With one matching level it is 2.
    FGroupDataTree->DeleteRecordNodesUpToLevel(Matching + 1);
    {
        IMemTableVz* MT = GroupsGrid().GridMemTable();
        FGroupDataTree->BeginUpdate();
        if (MT) MT->MTDisableControls();
        // Undoes the two steps above in reverse order, also on an exception. The inner scope ends
        // the bracket before ActiveGroupingStructChanged is called below.
        TGroupFinallyVz End([this, MT] {
            if (MT) MT->MTEnableControls(true);
            FGroupDataTree->EndUpdate();
        });
        RebuildActiveGroupLevels();
    }
    // The active lists are kept current even while grouping is off, so switching it on finds them
    // ready.
    if (FActive) ActiveGroupingStructChanged();
}

void TGridDataGroupsVz::ResortLevel(int LevelIndex, TSortOrderVz SortOrder) {
    if (FGroupDataTree) FGroupDataTree->ResortLevel(LevelIndex, SortOrder);
}

void TGridDataGroupsVz::FooterStructureChanged() {
    // The tree is missing while the object is being built or taken down; settings changed then are
    // only stored.
    if (FGroupDataTree) FGroupDataTree->RebuildFooters();
}

void TGridDataGroupsVz::FooterValuesChanged() {
    if (!FGroupDataTree || !IsGroupingWorks()) return;
    // The footers are summed with the application's handlers, which may free the grid and this
    // object with it: nothing more is done then.
    const TGridGroupDataTreeVz::TAliveVz alive(FGroupDataTree.get());
    FGroupDataTree->RecalculateFootersValues();
    if (!alive) return;
    // Heights and repainting follow the recalculation, so that they work with the new footer
    // values.
    FGroupDataTree->UpdateAllDataRowHeights();
    InvalidateGrid();
}

IDataGroupsGridVz& TGridDataGroupsVz::GroupsGrid() const {
    static TNoDataGroupsGridVz NoGrid;
    return FGroupsGrid ? *FGroupsGrid : NoGrid;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDataGroupsColumnVz::~IDataGroupsColumnVz() = default;
IDataGroupsGridVz::~IDataGroupsGridVz() = default;
