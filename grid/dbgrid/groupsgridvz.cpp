// The data grid's grouping object and levels, and the grid's side of grouping: its row count
// over the group tree's visible rows, the node of a row and the group indent's width.
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/gridselectvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/hottrackfeaturevz.h"
#include "grid/dbgrid/groupappearancevz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/groupshostvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "grid/base/toolsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/imaging.h"
#include "platform/db/db.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Passes the in-memory table's view events to the group tree of one grid.
class TDBGridGroupEventsVz : public TComponent, public IMTEventReceiverVz {
    SDELKA_CLASS(TDBGridGroupEventsVz, TComponent)
protected:
    explicit TDBGridGroupEventsVz(TComponent* AOwner) : TComponent(AOwner) {}

public:
    TDBGridVzDataGroupsVz* Groups = nullptr;

    void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int) override {
        if (!Groups || !Groups->IsGroupingWorks()) return;
        TGridGroupDataTreeVz* tree = Groups->GroupDataTree();
        switch (Event) {
        case mtRowInsertedVz: tree->RecordInserted(RowNum); break;
        case mtRowChangedVz: tree->RecordChanged(RowNum); break;
        case mtRowDeletedVz: tree->RecordDeleted(RowNum); break;
        default:
            if (tree->UpdateCount() == 0) tree->RebuildDataTreeEx(Groups->GroupsGrid().GridMemTable());
            break;
        }
    }
};

}  // namespace

// ---- levels ------------------------------------------------------------------------------------

TColumnVz* TDBGridVzDataGroupLevelVz::GridColumn() const { return dynamic_cast<TColumnVz*>(Column()); }

TCustomDBGridVz* TDBGridVzDataGroupLevelVz::Grid() const {
    TGridDataGroupsVz* g = DataGroups();
    return g ? dynamic_cast<TCustomDBGridVz*>(g->Grid()) : nullptr;
}

String TDBGridVzDataGroupLevelVz::ColumnName() const {
    TColumnVz* c = GridColumn();
    return c ? c->Name() : String();
}

void TDBGridVzDataGroupLevelVz::SetColumnName(const String& Value) {
    TCustomDBGridVz* g = Grid();
    if (g && g->ComponentState().Contains(csLoading)) {
        FLoadingColumnName = Value;
        return;
    }
    SetColumn(g ? g->Columns()->FindColumnByName(Value) : nullptr);
}

void TDBGridVzDataGroupLevelVz::Published(TPublished<TDBGridVzDataGroupLevelVz>& P) {
    using C = TDBGridVzDataGroupLevelVz;
    GroupColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Stored(TGroupStoredFnVz([](TObject* O) {
        return !static_cast<C*>(O)->ParentColor();
    })));
    P.String("ColumnName", &C::ColumnName, &C::SetColumnName);
    P.Object("Font", &C::Font, &C::SetFont).Stored(TGroupStoredFnVz([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true);
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Stored(TGroupStoredFnVz([](TObject* O) {
        return static_cast<C*>(O)->RowHeightStored();
    }));
    P.Boolean("RowHeightStored", &C::RowHeightStored, &C::SetRowHeightStored).Default(false);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Stored(TGroupStoredFnVz([](TObject* O) {
        return static_cast<C*>(O)->RowLinesStored();
    }));
    P.Boolean("RowLinesStored", &C::RowLinesStored, &C::SetRowLinesStored).Default(false);
    P.Enum("SortOrder", &C::SortOrder, &C::SetSortOrder, {"soAscVz", "soDescVz"}).Default(soAscVz);
    P.Event("OnGetKeyValue", &C::OnGetKeyValue);
    P.Event("OnGetKeyValueAsText", &C::OnGetKeyValueAsText);
    P.Event("OnGetGroupRowText", &C::OnGetGroupRowText);
}

void TDBGridVzDataGroupLevelVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBGridVzDataGroupLevelVz*>(Source);
    if (!s) {
        inherited::Assign(Source);
        return;
    }
    // One regrouping for the whole copy, when the collection's update ends.
    TCollection* c = Collection();
    if (c) c->BeginUpdate();
    TGroupFinallyVz end([c] {
        if (c) c->EndUpdate();
    });
    Look().Assign(s->Look());
    SetColumnName(s->ColumnName());
    SetSortOrder(s->SortOrder());
    SetRowHeight(s->RowHeight());
    SetRowHeightStored(s->RowHeightStored());
    SetRowLines(s->RowLines());
    SetRowLinesStored(s->RowLinesStored());
    OnGetKeyValue = s->OnGetKeyValue;
    OnGetKeyValueAsText = s->OnGetKeyValueAsText;
    OnGetGroupRowText = s->OnGetGroupRowText;
    Changed(false);
}

void TDBGridVzDataGroupLevelVz::InvalidateGrid() {
    if (TCustomDBGridVz* g = Grid()) TDBGridInnerVz::GroupingView(*g).LookChanged();
}

String TDBGridVzDataGroupLevelVz::GetGroupRowText(TGroupDataTreeNodeVz* GroupDataTreeNode) {
    if (!GroupDataTreeNode) return String();
    String s;
    TColumnVz* c = GridColumn();
    if (c) s = c->Title()->Caption() + u": "_S;
    s += GroupDataTreeNode->DisplayValue() + u" ("_S + IntToStr(GroupDataTreeNode->Count()) + u")"_S;
    if (c) {
        TCustomDBGridVz* g = Grid();
        if (g && g->OnDataGroupGetRowText) {
            // The grid's handler may free the grid, and this level with it: the text stands so.
            const TDBGridGroupingViewVz::TAliveVz alive(TDBGridInnerVz::GroupingView(*g));
            g->OnDataGroupGetRowText(g, GroupDataTreeNode, s);
            if (!alive) return s;
        }
        if (OnGetGroupRowText) OnGetGroupRowText(g, GroupDataTreeNode, s);
    }
    return s;
}

Variant TDBGridVzDataGroupLevelVz::GetKeyValue() {
    Variant key = inherited::GetKeyValue();
    TColumnVz* c = GridColumn();
    TCustomDBGridVz* g = Grid();
    if (c && c->OnGroupGetKeyValue) {
        if (!g) return key;
        // The column's handler may free the grid, and this level with it: the key stands so.
        const TDBGridGroupingViewVz::TAliveVz alive(TDBGridInnerVz::GroupingView(*g));
        c->OnGroupGetKeyValue(g, c, key);
        if (!alive) return key;
    }
    if (OnGetKeyValue && c) OnGetKeyValue(g, this, key);
    return key;
}

bool TDBGridVzDataGroupLevelVz::KeyIsFieldValue() const {
    TColumnVz* c = GridColumn();
    return inherited::KeyIsFieldValue() && !(c && (c->OnGroupGetKeyValue || OnGetKeyValue));
}

String TDBGridVzDataGroupLevelVz::GetKeyValueAsText(TGroupDataTreeNodeVz* GroupDataTreeNode) {
    TColumnVz* c = GridColumn();
    String s = c ? c->DisplayText() : inherited::GetKeyValueAsText(GroupDataTreeNode);
    const Variant key = GroupDataTreeNode ? GroupDataTreeNode->KeyValue() : Variant();
    TCustomDBGridVz* g = Grid();
    if (c && c->OnGroupGetKeyValueAsText && g) {
        // The column's handler may free the grid, and this level with it: the text stands so.
        const TDBGridGroupingViewVz::TAliveVz alive(TDBGridInnerVz::GroupingView(*g));
        c->OnGroupGetKeyValueAsText(g, GroupDataTreeNode, key, s);
        if (!alive) return s;
    }
    if (OnGetKeyValueAsText) OnGetKeyValueAsText(g, GroupDataTreeNode, key, s);
    return s;
}

// ---- the grouping object -----------------------------------------------------------------------

TDBGridVzDataGroupsVz::TDBGridVzDataGroupsVz(TCustomDBGridVz* AGrid)
    : TGridDataGroupsVz(AGrid), FHost(std::make_unique<TDBGridGroupsHostVz>(AGrid)) {
    FGroupPanel = NewOwned<TDBGridVzGroupingPanelVz>(this);
    SetGroupsGrid(FHost.get());
}

void TDBGridVzDataGroupsVz::Published(TPublished<TDBGridVzDataGroupsVz>& P) {
    using C = TDBGridVzDataGroupsVz;
    P.Object("GroupPanel", &C::GroupPanel, &C::SetGroupPanel);
}

void TDBGridVzDataGroupsVz::ResolveLevelColumns() {
    for (int i = 0; i < GroupLevels()->Count(); ++i) {
        TDBGridVzDataGroupLevelVz* l = Level(i);
        if (l->FLoadingColumnName.isEmpty()) continue;
        const String name = std::exchange(l->FLoadingColumnName, String());
        l->SetColumnName(name);
    }
    ColumnsLoaded();
}

void TDBGridVzDataGroupsVz::SetGroupPanel(TDBGridVzGroupingPanelVz* Value) { FGroupPanel->Assign(Value); }

TDBGridVzDataGroupsVz::~TDBGridVzDataGroupsVz() = default;

void TDBGridVzDataGroupsVz::BeforeDestruction() {
    MemTableChanged(FMemTable, nullptr);
    if (FReceiver) FReceiver->Free();
    FReceiver = nullptr;
    inherited::BeforeDestruction();
}

TCustomDBGridVz* TDBGridVzDataGroupsVz::DBGrid() const { return static_cast<TCustomDBGridVz*>(Grid()); }

TDBGridVzDataGroupLevelVz* TDBGridVzDataGroupsVz::Level(int Index) const {
    return static_cast<TDBGridVzDataGroupLevelVz*>(GroupLevels()->Items(Index));
}

bool TDBGridVzDataGroupsVz::IsGroupingWorks() {
    TCustomDBGridVz* g = DBGrid();
    return Active() && g && g->MemTableInt() && g->DataLink() && g->DataLink()->Active();
}

bool TDBGridVzDataGroupsVz::IsGroupingWorksWithLevel() { return IsGroupingWorks() && ActiveGroupLevelsCount() > 0; }

TGroupDataTreeNodeVz* TDBGridVzDataGroupsVz::CurDataNode() {
    TCustomDBGridVz* g = DBGrid();
    return g ? g->GroupDataNodeOfRow(g->Row() - g->TopDataOffset()) : nullptr;
}

TGroupDataTreeNodeVz* TDBGridVzDataGroupsVz::RelistingRowNode() const { return FHost->RelistingRowNode(); }

void TDBGridVzDataGroupsVz::ClearColumnReferences(TColumnVz* Column) {
    // The footers' items first: a level losing its column regroups and sums the footers again,
    // which must not read the column on its way out. An item without column has no value and goes
    // at the next alignment with the columns.
    auto clearItems = [Column](TGridDataGroupFootersVz* Footers) {
        for (int f = 0; f < Footers->Count(); ++f) {
            TGridDataGroupFooterColumnItemsVz* items = Footers->Items(f)->ColumnItems();
            for (int i = 0; i < items->Count(); ++i)
                if (items->Items(i)->Column() == Column) items->Items(i)->SetColumn(nullptr);
        }
    };
    clearItems(Footers());
    for (int i = 0; i < GroupLevels()->Count(); ++i) clearItems(GroupLevels()->Items(i)->Footers());
    for (int i = 0; i < GroupLevels()->Count(); ++i)
        if (GroupLevels()->Items(i)->Column() == Column) GroupLevels()->Items(i)->SetColumn(nullptr);
}

void TDBGridVzDataGroupsVz::MemTableChanged(IMemTableVz* Old, IMemTableVz* NewTable) {
    if (Old && FReceiver && Old == FMemTable) Old->UnregisterEventReceiver(FReceiver);
    FMemTable = NewTable;
    if (!NewTable) return;
    if (!FReceiver) {
        auto* r = New<TDBGridGroupEventsVz>(nullptr);
        r->Groups = this;
        FReceiver = r;
    }
    NewTable->RegisterEventReceiver(FReceiver);
    // The build ends the call: its handlers may free the grid, and this object with it.
    if (IsGroupingWorks()) GroupDataTree()->RebuildDataTreeEx(NewTable);
}

TGridDataGroupLevelsVz* TDBGridVzDataGroupsVz::CreateGroupLevels() {
    return New<TGridDataGroupLevelsVz>(this, TDBGridVzDataGroupLevelVz::StaticClass());
}

std::unique_ptr<TGroupLookVz> TDBGridVzDataGroupsVz::CreateGroupLook(std::function<void()> Invalidate) {
    return NewGroupAppearanceVz(std::move(Invalidate));
}

TColor TDBGridVzDataGroupsVz::GetDefaultColor() const {
    TCustomDBGridVz* g = DBGrid();
    return g ? g->Color() : inherited::GetDefaultColor();
}

TFont* TDBGridVzDataGroupsVz::GetDefaultFont() const {
    TCustomDBGridVz* g = DBGrid();
    return g ? g->Font() : inherited::GetDefaultFont();
}

TColor TDBGridVzDataGroupsVz::GetDefaultFooterColor() const { return DBGrid()->FooterParams()->Color(); }

TFont* TDBGridVzDataGroupsVz::GetDefaultFooterFont() const { return DBGrid()->FooterParams()->Font(); }

void TDBGridVzDataGroupsVz::ActiveChanged() {
    NoteLevelFieldNames();
    // The footers are summed with the application's handlers, which may free the grid, and this
    // object and its tree with it: the change ends there.
    const TGridGroupDataTreeVz::TAliveVz alive(GroupDataTree());
    TDBGridInnerVz::RegroupKeepingTypedEdit(DBGrid(), [this, &alive] {
        if (IsGroupingWorks()) GroupDataTree()->RebuildDataTreeEx(FMemTable);
        if (!alive) return;
        // The footers' items did not follow the columns while the grouping was off.
        if (Active()) ColumnsChanged();
        if (!alive) return;
        GroupsGrid().GroupsChanged(gchLayout);
    });
    if (alive) StructureAnnounced();
}

void TDBGridVzDataGroupsVz::RebuildActiveGroupLevels() {
    if (TCustomDBGridVz* g = DBGrid(); g && g->GroupPanel()) g->GroupPanel()->SetHotIndex(-1);
    inherited::RebuildActiveGroupLevels();
    SortingChanged();
}

void TDBGridVzDataGroupsVz::ResortLevel(int LevelIndex, TSortOrderVz SortOrder) {
    inherited::ResortLevel(LevelIndex, SortOrder);
    SortingChanged();
}

void TDBGridVzDataGroupsVz::SortingChanged() {
    // The levels take part in the sorting: the grid applies its sort marking again (its
    // OnSortMarkingChanged, or its filter centre's sorting).
    TCustomDBGridVz* g = DBGrid();
    if (g && g->DataLink() && g->DataLink()->Active()) g->SortMarkingChanged();
}

void TDBGridVzDataGroupsVz::GroupLevelsChanged() {
    // The levels' rebuild tells the table's links that its rows changed, grouped or not.
    TDBGridInnerVz::RegroupKeepingTypedEdit(DBGrid(), [this] { inherited::GroupLevelsChanged(); });
}

void TDBGridVzDataGroupsVz::NoteLevelFieldNames() {
    FLevelFieldNames.clear();
    for (int i = 0; i < ActiveGroupLevelsCount(); ++i)
        if (auto* col = dynamic_cast<TColumnVz*>(ActiveGroupLevels(i)->Column()))
            FLevelFieldNames.emplace_back(col, col->FieldName());
}

void TDBGridVzDataGroupsVz::ActiveGroupingStructChanged() {
    NoteLevelFieldNames();
    // As in ActiveChanged: a handler summing the footers may free the grid.
    const TGridGroupDataTreeVz::TAliveVz alive(GroupDataTree());
    TDBGridInnerVz::RegroupKeepingTypedEdit(DBGrid(), [this, &alive] {
        if (IsGroupingWorks()) GroupDataTree()->RebuildDataTreeEx(FMemTable);
        if (alive) GroupsGrid().GroupsChanged(gchLayout);
    });
    if (alive) StructureAnnounced();
}

bool TDBGridVzDataGroupsVz::LevelColumnRebound(TCollectionItem* Item) {
    bool rebound = false;
    for (int i = 0; i < ActiveGroupLevelsCount(); ++i) {
        auto* col = dynamic_cast<TColumnVz*>(ActiveGroupLevels(i)->Column());
        if (!col || col != Item) continue;
        auto it = std::find_if(FLevelFieldNames.begin(), FLevelFieldNames.end(),
                               [col](const auto& E) { return E.first == col; });
        if (it == FLevelFieldNames.end()) FLevelFieldNames.emplace_back(col, col->FieldName());
        else if (it->second != col->FieldName()) rebound = true;
    }
    return rebound;
}

void TDBGridVzDataGroupsVz::StructureAnnounced() {
    TCustomDBGridVz* g = DBGrid();
    if (!g || g->ComponentState().Contains(csDestroying)) return;
    // A layout pass may be taking the columns away (a data set closed under default columns, a
    // level losing its column as it goes): the application hears of the change once the pass is
    // over, so that a handler freeing the grid does not free it under the columns being removed.
    // So do the columns while they tell the grid of a change (a column leaving, freed on its own,
    // deleted or cleared away): the application hears of it once the grid has followed them.
    if (g->LayoutLock() > 0 || FColumnsTelling > 0) {
        FAnnounceHeld = true;
        return;
    }
    FAnnounceHeld = false;
    g->UpdateGroupPanel();
    if (g->OnActiveGroupingStructChanged) g->OnActiveGroupingStructChanged(g);
}

void TDBGridVzDataGroupsVz::AnnounceHeld() {
    if (FAnnounceHeld) StructureAnnounced();
}

void TDBGridVzDataGroupsVz::InvalidateGrid() {
    if (TCustomDBGridVz* g = DBGrid()) TDBGridInnerVz::GroupingView(*g).LookChanged();
}

// ---- the grid's side ---------------------------------------------------------------------------

namespace {
// A level's group rows: RowLines lines of the level's font plus RowHeight pixels when either is
// set, else one line of the level's font with the cell margins and the row line, so that a level
// with a large font is not cut to the records' height.
int GroupLevelRowHeight(TCustomDBGridVz* G, TGridDataGroupLevelVz* Level) {
    const int th = GetFontTextHeightVz(G->Canvas(), Level->Font(), false);
    if (Level->RowHeight() > 0 || Level->RowLines() > 0)
        return (Level->RowLines() > 0 ? Level->RowLines() * th : 0) + Level->RowHeight();
    if (G->RowPanel()->Active()) return G->RowPanels()->RowPanelGroupRowHeight(Level);
    const bool line = G->Options().Contains(dgRowLines) || G->GridLineParams()->DataHorzLines();
    return th + (G->Flat() ? 1 : 3) + (line ? G->GridLineWidth() : 0);
}
}  // namespace

// The grid as its group rows at work see it.
class TDBGridGroupingViewHostVz final : public IDBGridGroupingViewHostVz {
public:
    explicit TDBGridGroupingViewHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridGroupingViewHostVz() override;

    TGridDataGroupsVz* WorkingGrouping() override { return G.GroupingWorks() ? G.FDataGrouping.get() : nullptr; }
    bool Destroying() override { return G.ComponentState().Contains(csDestroying); }
    void Invalidate() override { G.Invalidate(); }
    int CurrentDataRow() override { return G.Row() - G.TopDataOffset(); }
    int TopDataOffset() override { return G.TopDataOffset(); }
    int RowCount() override { return G.RowCount(); }
    int RowHeights(int ARow) override { return G.RowHeights(ARow); }
    void SetRowHeights(int ARow, int Height) override { G.SetRowHeights(ARow, Height); }
    int StdDefaultRowHeight() override { return G.FStdDefaultRowHeight; }
    int LevelRowHeight(TGridDataGroupLevelVz* Level) override { return GroupLevelRowHeight(&G, Level); }
    int NodeRowHeight(TGroupDataTreeNodeVz* Node) override { return G.CalcGroupDataNodeRowHeight(Node); }
    bool GroupRowParamsAsked() override { return bool(G.OnDataGroupGetRowParams); }
    bool RowPanelMode() override { return G.RowPanelMode(); }
    bool FooterRowsSized() override { return G.FooterParams()->RowLines() > 0 || G.FooterParams()->RowHeight() > 0; }
    void UpdateGroupFooterRowHeights() override { G.UpdateGroupFooterRowHeights(); }
    TGridCoord MouseCoord(int X, int Y) override { return G.MouseCoord(X, Y); }
    int GridColToDataCol(int ACol) override { return G.GridColToDataCol(ACol); }
    int FirstVisibleGridCol() override {
        TColumnVz* first = G.FirstVisibleColumn();
        return first ? G.DataColToGridCol(first->Index()) : -1;
    }
    TRect CellRect(int ACol, int ARow) override { return G.CellRect(ACol, ARow); }
    int LeftCol() override { return G.LeftCol(); }
    bool RightToLeft() override { return G.UseRightToLeftAlignment(); }
    bool RecordMarkingAllowed() override {
        return G.IsSelectionTypeAllowed(gstRecordBookmarks) && G.MemTableInt() != nullptr;
    }
    void BeginMarking() override { G.SelectedRows()->BeginUpdate(); }
    void EndMarking(bool& Alive) override {
        const TWeakRef<TCustomDBGridVz> self(&G);
        TGroupFinallyVz alive([&] { Alive = bool(self); });
        G.SelectedRows()->EndUpdate();
    }
    bool EnterRecordRead(int ViewNo) override {
        IMemTableVz* table = G.MemTableInt();
        if (!table || !G.DataSetActive()) return false;
        table->InstantReadEnter(ViewNo);
        return true;
    }
    void LeaveRecordRead() override {
        if (IMemTableVz* table = G.MemTableInt()) table->InstantReadLeave();
    }
    void MarkReadRecord(bool Mark, bool& Alive) override {
        // Nothing of this host is touched once the call is back: the grid, and this with it, may
        // be gone.
        TCustomDBGridVz* g = &G;
        const TWeakRef<TCustomDBGridVz> self(g);
        // A grid freed meanwhile leaves the table's read to this.
        const TWeakRef<TDataSet> tableDs(g->DataLink()->DataSet());
        TGroupFinallyVz gone([&self, &tableDs, &Alive] {
            Alive = bool(self);
            if (Alive) return;
            auto* t = dynamic_cast<TCustomMemTableVz*>(tableDs.Get());
            if (t && t->Active() && t->InstantReadMode()) t->InstantReadLeave();
        });
        g->SelectedRows()->SetCurrentRowSelected(Mark);
    }

private:
    TCustomDBGridVz& G;
};

TDBGridGroupingViewHostVz::~TDBGridGroupingViewHostVz() = default;

std::unique_ptr<IDBGridGroupingViewHostVz> NewDBGridGroupingViewHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridGroupingViewHostVz>(Grid);
}

void TCustomDBGridVz::SetDataGrouping(TDBGridVzDataGroupsVz* Value) { FDataGrouping->Assign(Value); }

bool TCustomDBGridVz::GroupingWorks() const {
    return FDataGrouping && FDataGrouping->IsGroupingWorksWithLevel();
}

void TCustomDBGridVz::UpdateGroupingRowCount() {
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying) || !GroupingWorks()) return;
    // The rows are measured with the application's handlers, which may free the grid.
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    UpdateMemTableRowCount();
    if (!alive) return;
    FGroupingView->ApplyRowHeights();
    if (!alive) return;
    Invalidate();
    // The current row may now be a group row where it was a record's, or the other way round.
    if (IDBGridVzScrollBarExtraPanelVz* x = ScrollBarExtraPanel()) x->DataSetChanged();
}

TGroupDataTreeNodeVz* TCustomDBGridVz::GroupDataNodeOfRow(int DataRow) const {
    return FGroupingView->NodeOfRow(DataRow);
}

TGroupDataTreeNodeVz* TCustomDBGridVz::InstantReadCurDataNode() const {
    return FGroupingView->ReadNode();
}

int TCustomDBGridVz::CalcGroupDataNodeRowHeight(TGroupDataTreeNodeVz* Node) {
    if (Node && Node->NodeType() == dntDataGroupFooterVz) {
        // Per column item with its font (UpdateGroupFooterRowHeights): the tallest item gives the
        // row's height, so that no item's text is cut.
        TGridDataGroupFooterVz* footer = Node->DataGroupFooter();
        if (!footer) return FStdDefaultRowHeight;
        if (footer->AutoCalcHeight() <= 0) UpdateGroupFooterRowHeights();
        return footer->AutoCalcHeight() > 0 ? footer->AutoCalcHeight() : FStdDefaultRowHeight;
    }
    TGridDataGroupLevelVz* level = Node && Node->NodeType() == dntDataGroupVz ? Node->DataGroupLevel() : nullptr;
    int h = level ? GroupLevelRowHeight(this, level) : FStdDefaultRowHeight;
    // An image the application gives the row makes it at least the image's height and two.
    if (level && OnDataGroupGetRowParams) {
        // The node's record is read the way the grid reads its group rows: the handler may close or
        // free the table, which then ends the read itself, and the leave afterwards leaves nothing.
        // The handlers may free the grid too, which leaves the reads it entered as it goes: nothing
        // of it is touched then.
        const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
        const bool tableRead = MemTableInt() != nullptr;
        if (tableRead) MemTableInt()->InstantReadEnter(Node->RowRecordViewNo());
        FGroupingView->EnterReadNode(Node, tableRead);
        TGroupFinallyVz leave([this, &alive] {
            bool read = false;
            if (alive && FGroupingView->LeaveReadNode(read) && read && MemTableInt()) MemTableInt()->InstantReadLeave();
        });
        TGroupRowParamsVz params;
        params.Color = 0;
        params.GroupRowText = level->GetGroupRowText(Node);
        if (!alive) return h;
        params.Font = Canvas()->Font();
        OnDataGroupGetRowParams(this, Node, &params);
        if (!alive) return h;
        if (params.Images) h = std::max(h, params.Images->Height() + 2);
    }
    return h;
}

int TCustomDBGridVz::ExtraFirstColumnWidth() const { return FGroupingView->ExtraFirstColumnWidth(); }

void TCustomDBGridVz::UpdateExtraFirstColumnWidth() { FGroupingView->UpdateIndent(); }

int TCustomDBGridVz::ColumnWidthToGridColWidth(TColumnVz* Column, int Width) const {
    if (!Column->Visible()) return 0;
    return Column == FirstVisibleColumn() ? Width + ExtraFirstColumnWidth() : Width;
}

int TCustomDBGridVz::GridColWidthToColumnWidth(TColumnVz* Column, int Width) const {
    return Column == FirstVisibleColumn() ? Width - ExtraFirstColumnWidth() : Width;
}

void TCustomDBGridVz::AxisBarDeleting(TAxisBarVz* Bar) {
    TCustomDBAxisGridVz::AxisBarDeleting(Bar);
    // The bar may be half gone here: it is matched by its address, not by its kind.
    if (FHotTrack && FHotTrack->HotColumn() == Bar) FHotTrack->ColumnDeleting(FHotTrack->HotColumn());
    // A column that goes while a title is moved changes the places the move counts in: the move ends.
    if (GridState() == gsColMovingVz && !ComponentState().Contains(csDestroying)) {
        FinishRowPanelColumnMoving(false);
        FTitleDrag->Cancel();
        TCustomDBAxisGridVz::CancelMode();
    }
    if (Selection()) Selection()->Columns()->ColumnDeleting(static_cast<TColumnVz*>(Bar));
    if (FFilterRow && !ComponentState().Contains(csDestroying)) FFilterRow->ColumnDeleting(static_cast<TColumnVz*>(Bar));
    if (FDataGrouping && !ComponentState().Contains(csDestroying))
        FDataGrouping->ClearColumnReferences(dynamic_cast<TColumnVz*>(Bar));
}

void TCustomDBGridVz::DataInsert() {
    TDataSet* ds = DataLink()->DataSet();
    if (!ds) return;
    // The new record joins the groups of the record it is inserted at.
    if (!GroupingWorks() || !MemTableInt()) {
        ds->Insert();
        return;
    }
    // The key's handlers, and the insert's, may free the grid (a window closed by it), the key
    // with it: nothing is inserted then.
    const TWeakRef<TCustomDBGridVz> self(this);
    const Variant key = FDataGrouping->GetKeyValueForViewRecNo(MemTableInt()->GetInstantReadCurRow());
    if (!self) return;
    FDataGrouping->SetInsertingKeyValue(key);
    // The key serves this insert only: an insert refused (or one the tree did not take the key
    // for) leaves none for a later record to be written into the wrong groups with.
    TGroupFinallyVz done([this, &self] {
        if (self) FDataGrouping->SetInsertingKeyValue(Unassigned());
    });
    ds->Insert();
}

void TCustomDBGridVz::DataAppend() {
    if (TDataSet* ds = DataLink()->DataSet()) ds->Append();
}

void TCustomDBGridVz::GroupRowIndicatorMouseDown(TMouseButton, TShiftState, TGroupDataTreeNodeVz* Node) {
    FGroupingView->MarkGroupRecords(Node);
}

TColor TDBGridVzGroupingPanelVz::GetColor() {
    if (FColor != clDefault) return FColor;
    TCustomDBGridVz* g = FDataGroups ? FDataGroups->DBGrid() : nullptr;
    return g && g->Style() ? g->Style()->GetGroupPanelColor(g) : clBtnFace;
}

// The rows of the group tree, group and footer rows among them: the grid row moves and the data set
// follows it. Moving past the last record row with AppendAtEnd starts a new record at the end of its
// group (past a group or footer row nothing starts).
int TCustomDBGridVz::GroupDataMoveBy(int Distance, bool AppendAtEnd) {
    TDBGridVzNavStateVz* n = Nav();
    // A moved view's handler may free the grid (a window closed by it): the move ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    // The start and end flags are those of the row the move leaves the grid on.
    struct TEdgeRowVz {
        const TWeakRef<TCustomDBGridVz>& G;  // for the call
        TDBGridVzNavStateVz* N;
        ~TEdgeRowVz() {
            if (G) N->GroupListEdgeRow = G->Row();
        }
    } edge{self, n};
    n->GroupListEof = false;
    const int top = TopDataOffset();
    int count = InstantReadRecordCount();
    const int from = count > 0 ? std::clamp(Row() - top, 0, count - 1) : 0;
    // What was typed goes into the record of the row being left (an untouched new record goes
    // away) before the move: the step counts from the row it was on.
    if (Distance != 0) DataLink()->DataSet()->CheckBrowseMode();
    if (!self) return 0;
    count = InstantReadRecordCount();
    if (count <= 0) {
        n->GroupListBof = n->GroupListEof = true;
        return 0;
    }
    if (Distance < 0) n->GroupListBof = from + Distance < 0;
    if (Distance > 0) {
        n->GroupListBof = false;
        n->GroupListEof = from + Distance > count - 1;
        if (AppendAtEnd && n->GroupListEof && from == count - 1) {
            TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
            TGroupDataTreeNodeVz* group = node && node->NodeType() == dntDataSetRecordVz ? node->Parent() : nullptr;
            if (group && group->CanAppendDataRec()) group->AppendDataRec(MemTableInt(), DataLink()->DataSet());
            return 0;
        }
    }
    const int to = std::clamp(from + Distance, 0, count - 1);
    if (to + top != Row()) {
        FSearch->InplaceSearchRowLeft();
        MoveCurrentCell(std::max(Col(), FixedColCount()), to + top, false, true);
        if (!self) return to - from;
    }
    // The row may have been reached before the move (the rows changed under it): the data set
    // still goes to its record.
    SyncDataSetPosWithRow();
    return to - from;
}

void TCustomDBGridVz::SyncDataSetPosWithRow() {
    if (!DataLink() || !DataLink()->Active() || !GroupingWorks()) return;
    TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
    const int viewNo = node ? node->RowRecordViewNo() : -1;
    if (viewNo < 0 || !MemTableInt() || viewNo == MemTableInt()->GetInstantReadCurRow()) return;
    const bool was = FSyncing;
    FSyncing = true;
    // The data set's handlers may free the grid (a window closed by them).
    const TWeakRef<TCustomDBGridVz> self(this);
    try {
        DataLink()->DataSet()->SetRecNo(viewNo + 1);
    } catch (...) {
        if (self) FSyncing = was;
        throw;
    }
    if (self) FSyncing = was;
}

void TCustomDBGridVz::SyncRowWithDataSetPos() {
    if (!GroupingWorks() || !HandleAllocated()) return;
    const int cur = MemTableInt()->GetInstantReadCurRow();
    // Groups opened or shut under a current group or footer row that is still shown: the row
    // stays when the record lies in its group, though the record's own row may show now.
    if (TGroupDataTreeNodeVz* kept = FDataGrouping->RelistingRowNode()) {
        TGroupDataTreeNodeVz* group = kept->NodeType() == dntDataGroupFooterVz ? kept->Parent() : kept;
        const int at = FDataGrouping->GroupDataTree()->IndexOfVisibleNode(kept);
        TGroupDataTreeNodeVz* record = at >= 0 ? FDataGrouping->GroupDataTree()->GetNodeByRecordViewNo(cur) : nullptr;
        for (TGroupDataTreeNodeVz* p = record ? record->Parent() : nullptr; p; p = p->Parent())
            if (p == group) {
                MoveCurrentRowTo(at + TopDataOffset(), true);
                return;
            }
    }
    // A group or footer row and the record it stands on: the row stays.
    if (TGroupDataTreeNodeVz* here = FGroupingView->CurNode(); here && here->RowRecordViewNo() == cur) MoveCurrentRowTo(Row(), true);
    else SetCurGroupDataNodeByViewNo(cur, false);
}

void TCustomDBGridVz::SetCurGroupDataNode(TGroupDataTreeNodeVz* Node, bool ShowCell) {
    if (!GroupingWorks() || !Node) return;
    TGridGroupDataTreeVz* tree = FDataGrouping->GroupDataTree();
    TGroupDataTreeNodeVz* top = Node;
    while (top->Parent()) top = top->Parent();
    if (top != tree->Root() || Node == tree->Root()) return;
    for (TGroupDataTreeNodeVz* p = Node->Parent(); p && p->Parent(); p = p->Parent())
        if (!p->Expanded()) p->SetExpanded(true);
    SetCurGroupDataNodeVisible(Node, ShowCell);
    SyncDataSetPosWithRow();
}

void TCustomDBGridVz::SetCurGroupDataNodeVisible(TGroupDataTreeNodeVz* Node, bool ShowCell) {
    if (!GroupingWorks()) return;
    // The node's own row, or the row of the nearest group around it that is shown.
    TGridGroupDataTreeVz* tree = FDataGrouping->GroupDataTree();
    while (Node && Node->Parent() && !tree->GetPathVisible(Node, true)) Node = Node->Parent();
    const int at = Node ? tree->IndexOfVisibleNode(Node) : -1;
    MoveCurrentRowTo(at >= 0 ? at + TopDataOffset() : Row(), ShowCell);
}

void TCustomDBGridVz::SetCurGroupDataNodeByViewNo(int ViewNo, bool Expand) {
    if (!GroupingWorks()) return;
    TGroupDataTreeNodeVz* node = FDataGrouping->GroupDataTree()->GetNodeByRecordViewNo(ViewNo);
    if (Expand)
        for (TGroupDataTreeNodeVz* p = node ? node->Parent() : nullptr; p && p->Parent(); p = p->Parent())
            if (!p->Expanded()) p->SetExpanded(true);
    SetCurGroupDataNodeVisible(node, true);
}

bool TCustomDBGridVz::GroupRowKeyDown(Word& Key, TShiftState Shift) {
    TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
    if (node && node->NodeType() == dntDataGroupFooterVz && GroupFooterRowKeyDown(Key, Shift)) return true;
    // Insert on a group row (or on the first footer of a deepest group) starts a record at the end
    // of that group, with its keys.
    if (node && Key == VK_INSERT && Shift.Empty() && node->NodeType() != dntDataSetRecordVz) {
        TDataSet* ds = DataLink()->DataSet();
        if (DataLink()->Active() && ds && ds->CanModify() && !ReadOnly() && FOptions.Contains(dgEditing)) {
            // A mark's handler run as the selection drops may free the grid: the key ends there.
            const TWeakRef<TCustomDBGridVz> self(this);
            ClearSelectionIfAllowed();
            if (self && node->CanAppendDataRec()) node->AppendDataRec(MemTableInt(), ds);
        }
        Key = 0;
        return true;
    }
    if (node && node->NodeType() == dntDataGroupVz && !Shift.Contains(ssAlt)) {
        // Tab steps to the next row (Shift: the previous one), arriving on a record at its first
        // (last) tab column; Ctrl+Tab alone does nothing.
        if (Key == VK_TAB) {
            if (!(Shift.Contains(ssCtrl) && !Shift.Contains(ssShift))) {
                const bool back = Shift.Contains(ssShift);
                // The step's handlers (the table's scroll among them) may free the grid: the key
                // ends there.
                const TWeakRef<TCustomDBGridVz> self(this);
                ClearSelectionIfAllowed();
                if (self) MoveBy(back ? -1 : 1);
                if (!self) {
                    Key = 0;
                    return true;
                }
                TGroupDataTreeNodeVz* now = FGroupingView->CurNode();
                if (now && now->NodeType() != dntDataGroupVz)
                    if (TColumnVz* c = back ? Columns()->GetLastTabColumn() : Columns()->GetFirstTabColumn())
                        SetSelectedIndex(c->Index());
            }
            Key = 0;
            return true;
        }
        // Ctrl with the numeric pad's keys opens or closes every group of the node's level.
        TGridDataGroupLevelVz* level = node->DataGroupLevel();
        if (level && Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) &&
            (Key == VK_MULTIPLY || Key == VK_ADD || Key == VK_SUBTRACT)) {
            if (Key == VK_ADD || (Key == VK_MULTIPLY && !node->Expanded())) level->ExpandNodes();
            else level->CollapseNodes();
            Key = 0;
            return true;
        }
    }
    if (node && node->NodeType() == dntDataGroupVz && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) &&
        !Shift.Contains(ssAlt)) {
        if (Key == VK_MULTIPLY) {
            node->SetExpanded(!node->Expanded());
            Key = 0;
            return true;
        }
        if ((Key == VK_RIGHT || Key == VK_ADD) && !node->Expanded()) {
            node->SetExpanded(true);
            Key = 0;
            return true;
        }
        if ((Key == VK_LEFT || Key == VK_SUBTRACT) && node->Expanded()) {
            node->SetExpanded(false);
            Key = 0;
            return true;
        }
        // Left on a shut group and Right on an open one scroll the data a step sideways.
        if (Key == VK_LEFT || Key == VK_RIGHT) {
            HorzScrollBarMessage(Key == VK_LEFT ? SB_LINEUP : SB_LINEDOWN, 0);
            Key = 0;
            return true;
        }
    }
    return false;
}

bool TCustomDBGridVz::GroupFooterRowKeyDown(Word& Key, TShiftState Shift) {
    // A footer row holds no record: the keys walk its cells and leave it a row at a time, and
    // nothing extends a selection from it.
    const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
    if (Key == VK_TAB) {
        if (alt) return false;
        // The step's handlers (the table's scroll among them) may free the grid: the key ends there.
        const TWeakRef<TCustomDBGridVz> self(this);
        BeginUpdate();
        TGroupFinallyVz done([this, &self] {
            if (self) EndUpdate();
        });
        ClearSelectionIfAllowed();
        if (!self) {
            Key = 0;
            return true;
        }
        const int sel = SelectedIndex();
        TColumnVz* cur = sel >= 0 && sel < Columns()->Count() ? Columns()->Items(sel) : nullptr;
        TColumnVz* next = cur ? Columns()->GetNextTabColumn(cur, !shift) : Columns()->GetFirstTabColumn();
        if (!next || next == cur) {
            MoveBy(shift ? -1 : 1);
            if (!self) {
                Key = 0;
                return true;
            }
            next = shift ? Columns()->GetLastTabColumn() : Columns()->GetFirstTabColumn();
        }
        if (next && next != cur) SelectDataColumn(next->Index(), 0, false);
        Key = 0;
        return true;
    }
    if (ctrl || alt) return false;
    // A mark's handler run as the selection drops may free the grid: the key ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    switch (Key) {
        case VK_PRIOR:
        case VK_NEXT:
            ClearSelectionIfAllowed();
            if (self) MoveBy(VisibleDataRowCount() * (Key == VK_PRIOR ? -1 : 1));
            break;
        case VK_HOME: SelectDataColumn(0, 1, false); break;
        case VK_END: SelectDataColumn(Columns()->Count() - 1, -1, false); break;
        case VK_LEFT:
        case VK_RIGHT: {
            if (FOptions.Contains(dgRowSelect)) return false;
            const int dir = Key == VK_LEFT ? -1 : 1;
            ClearSelectionIfAllowed();
            if (self && !RowPanels()->RowPanelNavKeyDown(Key, Shift, {}))
                SelectDataColumn(SelectedIndex() + dir, dir, false);
            break;
        }
        case VK_UP:
        case VK_DOWN: MoveBy(Key == VK_UP ? -1 : 1); break;
        default: return false;
    }
    Key = 0;
    return true;
}

bool TCustomDBGridVz::GroupDataRowMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    return FGroupingView->SignMouseDown(Button, Shift, X, Y);
}
