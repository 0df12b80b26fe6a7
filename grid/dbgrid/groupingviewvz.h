// The data grid's group rows at work as a feature of the grid: the node of the current row, the
// group indent at the left of the first column, the group nodes of the rows being read, the group
// and footer rows' own heights, a changed look of the levels measured again, the marking of a
// group's records and the popup menu of group footer cells. The grid owns one and forwards its
// members here; the feature sees the grid only through the host the grid gives it
// (IDBGridGroupingViewHostVz, implemented in groupsgridvz.cpp). The lines of the group rows are
// painted by the grid with this state (groupspaintvz.cpp).
#pragma once

#include "grid/base/gridsvz.h"

#include <memory>
#include <vector>

class TCustomDBGridVz;
class TGridDataGroupsVz;
class TGridDataGroupLevelVz;
class TGroupDataTreeNodeVz;
class TPopupMenu;

class IDBGridGroupingViewHostVz {
public:
    virtual ~IDBGridGroupingViewHostVz();

    // The grouping object while the grid shows the rows of its tree (grouping works with a
    // level), nil otherwise.
    virtual TGridDataGroupsVz* WorkingGrouping() = 0;
    // The grid is being destroyed.
    virtual bool Destroying() = 0;
    virtual void Invalidate() = 0;

    // ---- the grid's rows
    // The data row of the current cell (the grid row less the rows above the data).
    virtual int CurrentDataRow() = 0;
    virtual int TopDataOffset() = 0;
    virtual int RowCount() = 0;
    virtual int RowHeights(int ARow) = 0;
    virtual void SetRowHeights(int ARow, int Height) = 0;
    // The height of a record's row.
    virtual int StdDefaultRowHeight() = 0;

    // ---- measuring the group and footer rows
    // A level's group rows as the level's font, lines and height and the grid's lines make them.
    virtual int LevelRowHeight(TGridDataGroupLevelVz* Level) = 0;
    // A footer row as the grid measures it, by its items' fonts (the application's handlers run
    // while measuring may close the table).
    virtual int NodeRowHeight(TGroupDataTreeNodeVz* Node) = 0;
    // The application gives group rows their parameters (an image may make one row taller).
    virtual bool GroupRowParamsAsked() = 0;
    virtual bool RowPanelMode() = 0;
    // The footer parameters set lines or a height of their own.
    virtual bool FooterRowsSized() = 0;
    // Each visible group footer's height measured from its items' fonts.
    virtual void UpdateGroupFooterRowHeights() = 0;

    // ---- where a press lands
    virtual TGridCoord MouseCoord(int X, int Y) = 0;
    virtual int GridColToDataCol(int ACol) = 0;
    // The grid column of the first visible column, -1 without one.
    virtual int FirstVisibleGridCol() = 0;
    virtual TRect CellRect(int ACol, int ARow) = 0;
    virtual int LeftCol() = 0;
    // The grid reads right to left: its rows are painted mirrored.
    virtual bool RightToLeft() = 0;

    // ---- marking a group's records (a press on a group row's indicator)
    // The grid lets records be marked and reads them from an in-memory table.
    virtual bool RecordMarkingAllowed() = 0;
    // The marks change as one: the grid hears of them once, at the end. The end's handlers may
    // free the grid (and this feature with it): Alive false then.
    virtual void BeginMarking() = 0;
    virtual void EndMarking(bool& Alive) = 0;
    // Enters a read of the record of view number ViewNo in the in-memory table; false when the
    // table is gone or closed (nothing entered then). The read is left by LeaveRecordRead, or by
    // MarkReadRecord when the grid went.
    virtual bool EnterRecordRead(int ViewNo) = 0;
    virtual void LeaveRecordRead() = 0;
    // Marks or unmarks the record read. Marking runs the application's handlers, which may free the
    // grid and this feature with it: Alive false then (also when a handler raises), and the read
    // entered is left here.
    virtual void MarkReadRecord(bool Mark, bool& Alive) = 0;
};

// The host a grid gives its grouping view (groupsgridvz.cpp).
std::unique_ptr<IDBGridGroupingViewHostVz> NewDBGridGroupingViewHostVz(TCustomDBGridVz& Grid);

class TDBGridGroupingViewVz {
public:
    explicit TDBGridGroupingViewVz(std::unique_ptr<IDBGridGroupingViewHostVz> Host);
    ~TDBGridGroupingViewVz();
    TDBGridGroupingViewVz(const TDBGridGroupingViewVz&) = delete;
    TDBGridGroupingViewVz& operator=(const TDBGridGroupingViewVz&) = delete;

    // The group tree's node of a data row, nil outside the rows or without grouping.
    TGroupDataTreeNodeVz* NodeOfRow(int DataRow);
    // The node of the current row, nil when none; the grouping object's CurDataNode.
    TGroupDataTreeNodeVz* CurNode();
    // A level's or the grouping's font or colour changed: repaint and measure the group rows again.
    void LookChanged();
    // Gives the rows of the group tree their heights: group rows their levels' (or each its own
    // with an application's image), footer rows their footers', records the standard one; false
    // when grouping does not work or no row has a height of its own (the rows stay as the grid
    // made them). True too when a handler run while measuring closed the table or the grouping.
    bool ApplyRowHeights();
    // The group indent's step: one per enclosing group.
    static constexpr int IndentStep = 18;
    // A left press on a group row's expand sign, which lies one indent step per enclosing group
    // right of the row's left edge (its right edge when mirrored), opens or shuts the group (with
    // Ctrl every group of its level); true when it took the press.
    bool SignMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // A press on a group row's indicator: when none of the group's records (its sub-groups'
    // included) is marked, all become marked, otherwise all become unmarked; the grid is repainted.
    // Marking runs the application's handlers, which may close the table (the marking stops) or
    // free the grid and this feature with it: false then, and nothing of either is touched.
    bool MarkGroupRecords(TGroupDataTreeNodeVz* Node);

    // The room of the group indent in the first visible column.
    int ExtraFirstColumnWidth() const { return FExtraFirstColumnWidth; }
    // The indent follows the active levels: a step per level, the deepest one's left out unless
    // the grouping shifts its rows (ShiftFolldataGroupRow); none without grouping.
    void UpdateIndent();
    // Group rows have the heights of their levels (set while a level has a height of its own).
    bool OwnRowHeights() const { return FOwnRowHeights; }
    // The nodes of the rows being read, innermost last; TableRead: the row entered a read of the
    // in-memory table (a footer row reads none).
    void EnterReadNode(TGroupDataTreeNodeVz* Node, bool TableRead) { FReadNodes.push_back({Node, TableRead}); }
    // Takes the innermost node read off: false when no grouped row is read. TableRead: the table's
    // read it entered is still to be left (not when the table went first).
    bool LeaveReadNode(bool& TableRead) {
        TableRead = false;
        if (FReadNodes.empty()) return false;
        TableRead = FReadNodes.back().TableRead;
        FReadNodes.pop_back();
        return true;
    }
    // The table the rows read goes or closes: the reads they entered end now, and their own leaves
    // later leave nothing. Returns how many reads to leave on the table.
    int DropTableReads() {
        int n = 0;
        for (TReadNode& r : FReadNodes)
            if (r.TableRead) {
                r.TableRead = false;
                ++n;
            }
        return n;
    }
    TGroupDataTreeNodeVz* ReadNode() const { return FReadNodes.empty() ? nullptr : FReadNodes.back().Node; }
    void ClearReadNodes() { FReadNodes.clear(); }
    // The menu a group footer cell pops up when the grid has none of its own (made on first use,
    // owned by the grid as a component).
    TPopupMenu* FooterMenu() const { return FFooterMenu; }
    void SetFooterMenu(TPopupMenu* Value) { FFooterMenu = Value; }

    // Held on the stack across a measuring of the rows, which runs the application's handlers (a
    // group row's text and parameters, a record's row height and its cells' parameters): reads false from the moment the grid, and this feature
    // with it, is freed; the measuring then ends without touching either.
    class TAliveVz : public TStackMark {
    public:
        explicit TAliveVz(TDBGridGroupingViewVz& View) : TStackMark(View.FAlive) {}
    };

    // ---- the lines of the group rows in grid G (groupspaintvz.cpp)
    // A group row's bottom line from the grouping's row defaults: whether it is drawn, its colour
    // (the grid's bright line colour while the defaults leave it) and its width in pixels.
    bool GroupRowBottomLine(TCustomDBGridVz& G, TColor& Color, int& Width) const;
    // The first visible column's cell of a data row of a grouped grid: its group indent draws the
    // bottom line.
    bool IsGroupIndentCell(TCustomDBGridVz& G, int ACol, int ARow) const;
    // The sides of a data-area cell of a grouped grid (the top side stays as decided): group rows,
    // group footer rows and the records before them. LastCol: the last column with a width.
    void GroupingCellBorder(TCustomDBGridVz& G, int ACol, int DataRow, TGridCellBorderTypeVz BorderType, int LastCol,
                            bool& Drawn, TColor& Color) const;

private:
    std::unique_ptr<IDBGridGroupingViewHostVz> FHost;
    IDBGridGroupingViewHostVz& H() { return *FHost; }
    // Takes the read of a record being marked off, and leaves the table's read when still entered.
    void LeaveMarkedRead();
    int FExtraFirstColumnWidth = 0;
    bool FOwnRowHeights = false;
    struct TReadNode {
        TGroupDataTreeNodeVz* Node;
        bool TableRead;
    };
    std::vector<TReadNode> FReadNodes;
    TPopupMenu* FFooterMenu = nullptr;  // owned by the grid, which owns the view
    TStackMark* FAlive = nullptr;       // the innermost measuring's mark, each outer one behind it
};
