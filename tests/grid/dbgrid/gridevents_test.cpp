// The data grid's events as an application meets them: the drawing events seen in grabs (data
// cells painted by the application, title parameters and titles painted by it), the row height
// event, the moved view, the indicator title's press and menu at the grid's and the centre's level,
// a click on a cell handed to the centre, and the group footers' value events.
#include "dbgridfixture.h"
#include "dbgridtestaccess.h"
#include "groupsgridfixture.h"

#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "platform/gui/menus.h"
#include "support/input.h"

#include <functional>
#include <optional>

using sdelka::test::SendMouse;

namespace {

class GridEvents : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Show();
        W = G->Handle();
    }
    void ClickAt(const TRect& Cell, Qt::MouseButton B = Qt::LeftButton) {
        const QPoint p((Cell.Left + Cell.Right) / 2, (Cell.Top + Cell.Bottom) / 2);
        SendMouse(G, QEvent::MouseButtonPress, p, B);
        SendMouse(G, QEvent::MouseButtonRelease, p, B);
    }
    static int Count(const QImage& Img, const TRect& R, QRgb C) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (Img.pixel(x, y) == C) ++n;
        return n;
    }
    static TRect Inner(TRect R) { return TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2}; }
    QWidget* W = nullptr;
};

// A data cell painted by the application: the grid's handler first, the column's only when the
// grid's left it, and neither the default painting nor OnDrawColumnCell once one processed it.
TEST_F(GridEvents, AdvDrawDataCellPaintsInPlaceOfTheDefault) {
    struct Case {
        bool GridProcesses, ColumnProcesses;
        TColor Expected;  // the fill inside cell (C1, second record)
        bool ColumnCalled, DrawColumnCellCalled;
    } Cases[] = {
        {true, true, clRed, false, false},
        {false, true, clLime, true, false},
        {false, false, clWindow, true, true},
    };
    TColumnVz* col = G->Columns()->Items(1);
    for (const Case& c : Cases) {
        bool columnCalled = false, drawColumnCell = false;
        G->OnAdvDrawDataCell = [&](TCustomDBGridVz* Grid, const TGridCoord& Cell, const TGridCoord& Area, TColumnVz* Column,
                                   const TRect& R, TColCellParamsVz*, bool& Processed) {
            if (Column != col || Area.Y != 1) return;
            EXPECT_EQ(Cell.X, Grid->DataColToGridCol(1));
            if (!c.GridProcesses) return;
            Grid->Canvas()->Brush()->SetColor(clRed);
            Grid->Canvas()->FillRect(R);
            Processed = true;
        };
        col->OnAdvDrawDataCell = [&](TCustomDBGridVz* Grid, const TGridCoord&, const TGridCoord& Area, TColumnVz*,
                                     const TRect& R, TColCellParamsVz*, bool& Processed) {
            if (Area.Y != 1) return;
            columnCalled = true;
            if (!c.ColumnProcesses) return;
            Grid->Canvas()->Brush()->SetColor(clLime);
            Grid->Canvas()->FillRect(R);
            Processed = true;
        };
        const int cellTop = G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(1)).Top;
        G->OnDrawColumnCell = [&](TObject*, const TRect& R, int DataCol, TColumnVz*, TGridDrawState) {
            if (DataCol == 1 && R.Top == cellTop) drawColumnCell = true;
        };
        const QImage img = Grab(G);
        const TRect cell = Inner(G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(1)));
        EXPECT_GT(Count(img, cell, Rgb(c.Expected)), cell.Width() * cell.Height() * 3 / 4) << c.GridProcesses;
        EXPECT_EQ(columnCalled, c.ColumnCalled) << c.GridProcesses << c.ColumnProcesses;
        // The other cells keep the default painting.
        const TRect other = Inner(G->CellRect(G->DataColToGridCol(2), G->DataRowToGridRow(1)));
        EXPECT_EQ(Count(img, other, Rgb(clRed)) + Count(img, other, Rgb(clLime)), 0);
        EXPECT_EQ(drawColumnCell, c.DrawColumnCellCalled) << c.GridProcesses << c.ColumnProcesses;
    }
}

// A cell painted by the application closes the table while its row is entered for reading: the
// paint ends without an error, the grid lets the table go, and it shows the closed table (no
// record cells) until the table opens again, when the records are read where they are.
TEST_F(GridEvents, TableClosedWhileItsRowIsReadEndsThePaintCleanly) {
    Show();
    ASSERT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    bool closed = false;
    G->OnAdvDrawDataCell = [&](TCustomDBGridVz*, const TGridCoord&, const TGridCoord& Area, TColumnVz*, const TRect&,
                               TColCellParamsVz*, bool&) {
        if (Area.Y == 2 && !closed) {
            closed = true;
            T->Close();
        }
    };
    std::optional<QImage> img;
    EXPECT_NO_THROW(img = Grab(G));
    G->OnAdvDrawDataCell = nullptr;
    Application->OnException = nullptr;
    EXPECT_TRUE(closed);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? String() : errors.front()).toStdString();
    EXPECT_FALSE(T->Active());
    EXPECT_FALSE(TDBGridVzTestAccess::MemTableRowMode(G));
    // Drawn again, the grid shows no records.
    const TRect cell = Inner(G->CellRect(G->DataColToGridCol(0), G->DataRowToGridRow(3)));
    const QImage shut = Grab(G);
    EXPECT_EQ(Count(shut, cell, Rgb(clWindowText)), 0);
    T->Open();
    EXPECT_FALSE(T->InstantReadMode());
    EXPECT_EQ(T->Fields()->Fields(0)->AsInteger(), 0);
    EXPECT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    EXPECT_NO_THROW(Grab(G));
}

// OnDrawDataCell follows the default painting of every data cell while the columns are the
// default ones built from the fields, and never once they are customised.
TEST_F(GridEvents, DrawDataCellOnlyOverDefaultColumns) {
    std::set<String> fields;
    G->OnDrawDataCell = [&](TObject*, const TRect&, TField* Field, TGridDrawState) {
        fields.insert(Field ? Field->FieldName() : u"?"_S);
    };
    Grab(G);
    EXPECT_EQ(fields.size(), 10u);
    EXPECT_TRUE(fields.count(u"C0"_S) && fields.count(u"C9"_S));
    Customise(G);
    fields.clear();
    Grab(G);
    EXPECT_TRUE(fields.empty());
}

// Title parameters changed by the application are what the default painting shows; a handler of
// OnDrawTitleCell that processes the cell paints it alone.
TEST_F(GridEvents, TitleParamsAndOwnTitlePainting) {
    Customise(G);
    std::vector<String> texts;
    G->OnGetTitleParams = [&](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz* P) {
        texts.push_back(P->Text);
        if (P->Column && P->Column->Index() == 2) P->Color = clYellow;
    };
    QImage img = Grab(G);
    const TRect t2 = Inner(G->CellRect(G->DataColToGridCol(2), 0)), t3 = Inner(G->CellRect(G->DataColToGridCol(3), 0));
    EXPECT_GT(Count(img, t2, Rgb(clYellow)), t2.Width() * t2.Height() / 2);
    EXPECT_EQ(Count(img, t3, Rgb(clYellow)), 0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"C2"_S), texts.end());

    G->OnDrawTitleCell = [&](TCustomDBGridVz*, TCanvas* C, const TRect& R, TDBGridDrawTitleCellParamsVz* P,
                             bool& Processed) {
        if (!P->Column || P->Column->Index() != 3) return;
        C->Brush()->SetColor(clAqua);
        C->FillRect(R);
        Processed = true;
    };
    img = Grab(G);
    EXPECT_GT(Count(img, t3, Rgb(clAqua)), t3.Width() * t3.Height() * 3 / 4);
    EXPECT_GT(Count(img, t2, Rgb(clYellow)), t2.Width() * t2.Height() / 2);  // the others are the default's
}

// The row height event has the last word on the standard data row height.
TEST_F(GridEvents, GetRowHeightSetsTheDataRowHeight) {
    const int before = G->RowHeights(G->DataRowToGridRow(0));
    G->OnGetRowHeight = [](TObject*, int& RowHeight) { RowHeight = 40; };
    G->SetRowLines(1);
    EXPECT_EQ(G->StdDataRowHeight(), 40);
    EXPECT_EQ(G->RowHeights(G->DataRowToGridRow(1)), 40);
    G->OnGetRowHeight = nullptr;
    G->SetRowLines(0);
    EXPECT_EQ(G->RowHeights(G->DataRowToGridRow(1)), before);
}

TEST_F(GridEvents, TopLeftChangedFiresWhenTheViewMoves) {
    int calls = 0;
    G->OnTopLeftChanged = [&](TObject* Sender) {
        EXPECT_EQ(Sender, G);
        ++calls;
    };
    for (int r = 0; r < 40; ++r) T->AppendRecord({Variant(r * 10)});
    T->First();
    const int top = G->TopRow();
    sdelka::test::SendKey(W, Qt::Key_PageDown);
    Application->ProcessMessages();
    EXPECT_NE(G->TopRow(), top);
    EXPECT_GE(calls, 1);
    const int afterPage = calls;
    sdelka::test::SendKey(W, Qt::Key_Up);  // inside the view: nothing moves
    EXPECT_EQ(calls, afterPage);
}

// A handler of the moved view may free the grid (a window closed by it): the scroll ends there,
// whichever way the view was moved, and nothing of the grid is touched after it went. The data set
// stays usable and in browse mode.
TEST_F(GridEvents, ATopLeftChangedHandlerThatFreesTheGridEndsTheScrollThere) {
    for (int r = 0; r < 40; ++r) T->AppendRecord({Variant(r * 10)});
    const struct {
        const char* Name;
        std::function<void(TDBGridVz*)> Scroll;
        TDBGridOptions Extra = {};
    } cases[] = {
        {"Page Down", [](TDBGridVz* g) { sdelka::test::SendKey(g->Handle(), Qt::Key_PageDown); }},
        {"Down past the last row shown", [this](TDBGridVz*) {
             for (int i = 0; i < 30 && G; ++i) sdelka::test::SendKey(G->Handle(), Qt::Key_Down);
         }},
        {"Shift+Page Down over a rectangle", [](TDBGridVz* g) {
             sdelka::test::SendKey(g->Handle(), Qt::Key_PageDown, Qt::ShiftModifier);
         }},
        {"Shift+Page Down over marked rows", [](TDBGridVz* g) {
             sdelka::test::SendKey(g->Handle(), Qt::Key_PageDown, Qt::ShiftModifier);
         }, TDBGridOptions{dgMultiSelect, dgRowSelect}},
        {"Shift+Ctrl+End over marked rows", [](TDBGridVz* g) {
             sdelka::test::SendKey(g->Handle(), Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
         }, TDBGridOptions{dgMultiSelect, dgRowSelect}},
        {"Ctrl+End", [](TDBGridVz* g) { sdelka::test::SendKey(g->Handle(), Qt::Key_End, Qt::ControlModifier); }},
        {"the wheel", [](TDBGridVz* g) { sdelka::test::Wheel(g, QPointF(100, 100), -1); }},
        {"the scroll bar", [](TDBGridVz* g) { g->ModifyScrollBar(SB_VERT, SB_PAGEDOWN, 0, true); }},
        {"the scroll bar's thumb", [](TDBGridVz* g) { g->ModifyScrollBar(SB_VERT, SB_THUMBPOSITION, 30, true); }},
        {"the data set moved by code", [this](TDBGridVz*) { T->MoveBy(30); }},
        {"the data set's last record", [this](TDBGridVz*) { T->Last(); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = MakeGrid(u"Top"_S + IntToStr(++n));
        G->SetOptions(G->Options() + c.Extra);
        Application->ProcessMessages();
        G->SetFocus();
        T->First();
        Application->ProcessMessages();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnTopLeftChanged = [&](TObject*) {
            ++calls;
            TDBGridVz* g = std::exchange(G, nullptr);
            if (g) g->Free();
        };
        c.Scroll(G);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->State(), dsBrowse);
        T->First();
        EXPECT_TRUE(T->Bof());
    }
}

// The indicator title's press passes the centre's event, then the grid's, then the default (which
// here selects everything); each level that processes the press stops it there.
TEST_F(GridEvents, IndicatorTitlePressAtEachLevel) {
    G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
    TDBGridVzCenter* centre = DBGridVzCenter();
    struct Case {
        bool CentreProcesses, GridProcesses;
        bool GridCalled;
        TDBGridVzSelectionType Selection;
    } Cases[] = {
        {true, false, false, gstNon},
        {false, true, true, gstNon},
        {false, false, true, gstAll},
    };
    for (const Case& c : Cases) {
        bool gridCalled = false;
        TGridCoord seen{-1, -1};
        centre->OnIndicatorTitleMouseDown = [&](TCustomDBGridVz* Grid, const TGridCoord& Cell, bool& Processed,
                                                TMouseButton Button, TShiftState, int X, int Y) {
            EXPECT_EQ(Grid, G);
            EXPECT_EQ(Button, mbLeft);
            EXPECT_GT(X, 0);
            EXPECT_GT(Y, 0);
            seen = Cell;
            Processed = c.CentreProcesses;
        };
        G->OnIndicatorTitleMouseDown = [&](TCustomDBGridVz*, const TGridCoord&, bool& Processed, TMouseButton,
                                           TShiftState, int, int) {
            gridCalled = true;
            Processed = c.GridProcesses;
        };
        ClickAt(G->CellRect(0, 0));
        EXPECT_EQ(seen, (TGridCoord{0, 0}));
        EXPECT_EQ(gridCalled, c.GridCalled) << c.CentreProcesses << c.GridProcesses;
        EXPECT_EQ(G->Selection()->SelectionType(), c.Selection) << c.CentreProcesses << c.GridProcesses;
        G->Selection()->Clear();
    }
}

// Without a menu to drop, the indicator title is a button down only while it is held: the release
// lets it up, wherever it happens.
TEST_F(GridEvents, TheIndicatorTitleWithoutAMenuIsDownOnlyWhileHeld) {
    G->IndicatorTitle()->SetTitleButton(true);
    G->IndicatorTitle()->SetShowDropDownSign(true);
    G->OnBuildIndicatorTitleMenu = [](TCustomDBGridVz*, TPopupMenu*& Menu) { Menu = nullptr; };
    const TRect corner = G->CellRect(0, 0);
    const QPoint on((corner.Left + corner.Right) / 2, (corner.Top + corner.Bottom) / 2);
    const TRect cell = G->CellRect(G->DataColToGridCol(2), G->DataRowToGridRow(1));
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    for (const bool dragged : {false, true})
        for (const QPoint off : {on, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2)}) {
            SendMouse(G, QEvent::MouseButtonPress, on);
            EXPECT_TRUE(G->IndicatorTitle()->Down());
            // Dragged away, it is still the button held, not a column picked up to move.
            if (dragged) sdelka::test::SendHeldMove(G, off, Qt::LeftButton);
            EXPECT_EQ(G->GridState(), gsNormalVz);
            if (dragged && off != on) {
                EXPECT_TRUE(G->IndicatorTitle()->Down());
            }
            SendMouse(G, QEvent::MouseButtonRelease, off);
            EXPECT_FALSE(G->IndicatorTitle()->Down()) << off.x() << " " << dragged;
            EXPECT_EQ(G->GridState(), gsNormalVz);
        }
}

// The indicator title's menu: the grid's handler replaces the centre's; the centre's handler
// replaces its default; the default copies the indicator title's own drop-down items after its own.
TEST_F(GridEvents, IndicatorTitleMenuAtEachLevel) {
    G->PopupMenuParams()->SetUseIndicatorMenu(true);
    TPopupMenu* own = New<TPopupMenu>(Form);
    TMenuItem* item = New<TMenuItem>(own);
    item->SetCaption(u"Печать"_S);
    int printed = 0;
    item->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, item);
        ++printed;
    };
    own->Items()->Add(item);
    G->IndicatorTitle()->SetDropdownMenu(own);
    const TGridCoord data{G->DataColToGridCol(1), G->DataRowToGridRow(0)};
    auto captions = [&]() {
        std::vector<String> s;
        TCustomPopupMenu* m = G->GetCellPopupMenu(data, G->Columns()->Items(1), nullptr);
        for (int i = 0; m && i < m->Items()->Count(); ++i) s.push_back(m->Items()->Items(i)->Caption());
        return s;
    };
    std::vector<String> s = captions();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[s.size() - 2], u"-"_S);
    EXPECT_EQ(s.back(), u"Печать"_S);
    TCustomPopupMenu* m = G->GetCellPopupMenu(data, G->Columns()->Items(1), nullptr);
    m->Items()->Items(m->Items()->Count() - 1)->Click();
    EXPECT_EQ(printed, 1);

    // Without the global items only the copies remain.
    G->IndicatorTitle()->SetUseGlobalMenu(false);
    EXPECT_EQ(captions(), (std::vector<String>{u"Печать"_S}));
    G->IndicatorTitle()->SetUseGlobalMenu(true);

    TPopupMenu* mine = New<TPopupMenu>(Form);
    TMenuItem* only = New<TMenuItem>(mine);
    only->SetCaption(u"Центр"_S);
    mine->Items()->Add(only);
    DBGridVzCenter()->OnBuildIndicatorTitleMenu = [&](TCustomDBGridVz*, TPopupMenu*& Menu) { Menu = mine; };
    EXPECT_EQ(captions(), (std::vector<String>{u"Центр"_S}));
    G->OnBuildIndicatorTitleMenu = [&](TCustomDBGridVz* Grid, TPopupMenu*& Menu) {
        EXPECT_EQ(Grid, G);
        Menu = own;
    };
    EXPECT_EQ(captions(), (std::vector<String>{u"Печать"_S}));
}

// A click on a data cell reaches the centre's OnCellMouseClick with the cell and the point in it.
TEST_F(GridEvents, CellClickReachesTheCentre) {
    std::vector<TGridCoord> cells;
    TPoint in;
    DBGridVzCenter()->OnCellMouseClick = [&](TCustomDBGridVz* Grid, const TGridCoord& Cell, bool&, TMouseButton,
                                             TShiftState, int X, int Y) {
        EXPECT_EQ(Grid, G);
        cells.push_back(Cell);
        in = TPoint(X, Y);
    };
    const TRect r = G->CellRect(G->DataColToGridCol(3), G->DataRowToGridRow(2));
    ClickAt(r);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], (TGridCoord{G->DataColToGridCol(3), G->DataRowToGridRow(2)}));
    EXPECT_EQ(in, TPoint(r.Width() / 2, r.Height() / 2));
    // The grid's own OnCellMouseClick comes first and may keep the click from the centre.
    int gridClicks = 0;
    G->OnCellMouseClick = [&](TCustomGridVz*, const TGridCoord&, TMouseButton, TShiftState, int, int,
                              bool& Processed) {
        ++gridClicks;
        Processed = true;
    };
    ClickAt(r);
    EXPECT_EQ(gridClicks, 1);
    EXPECT_EQ(cells.size(), 1u);
}

// Group footer values: the column's handler first; the grid's only when the column's left the
// value; a processed aggregate replaces the sum record by record, a display text handler the text.
TEST_F(GroupsGridFixture, GroupFooterValueEventsColumnThenGrid) {
    TColumnVz* summa = G->Columns()->Items(2);
    int gridAggregates = 0;
    summa->OnDataGroupFooterAggregateValue = [](TCustomDBGridVz*, TColumnVz* Column, TGridDataGroupFooterVz* Footer,
                                                TGridDataGroupFooterColumnItemVz* Item, Variant& AValue,
                                                TGroupDataTreeNodeVz*, bool& Processed) {
        EXPECT_EQ(Item->Footer(), Footer);
        // Counts the records of the group instead of summing them.
        AValue = VarIsEmpty(AValue) ? Variant(1) : AValue + Variant(1);
        Processed = Column->FieldName() == u"SUMMA"_S;
    };
    G->OnDataGroupFooterAggregateValue = [&](TCustomDBGridVz*, TColumnVz* Column, TGridDataGroupFooterVz*,
                                             TGridDataGroupFooterColumnItemVz*, Variant&, TGroupDataTreeNodeVz*,
                                             bool&) { gridAggregates += Column == summa; };
    G->OnDataGroupFooterToDisplayText = [](TCustomDBGridVz*, TColumnVz* Column, TGridDataGroupFooterVz*,
                                           TGridDataGroupFooterColumnItemVz*, Variant& AValue, String& Text,
                                           bool& Processed) {
        if (Column->FieldName() != u"SUMMA"_S) return;
        Text = VarToStr(AValue) + u" шт."_S;
        Processed = true;
    };
    G->DataGrouping()->SetActive(false);
    G->DataGrouping()->SetActive(true);
    Tree()->Root()->Items(0)->SetExpanded(true);
    Tree()->Root()->Items(1)->SetExpanded(true);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|3 шт. / Номенкл. гр.: Втулки (2) / r / r / "
                      "ИТОГО:|2 шт.");
    EXPECT_EQ(gridAggregates, 0);
    // Without the column's handler the grid's is asked (here leaving the value: nothing summed).
    summa->OnDataGroupFooterAggregateValue = nullptr;
    G->OnDataGroupFooterToDisplayText = nullptr;
    G->DataGrouping()->SetActive(false);
    G->DataGrouping()->SetActive(true);
    EXPECT_GT(gridAggregates, 0);
}

}  // namespace
