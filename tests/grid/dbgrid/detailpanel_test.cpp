// The row detail panel: opened under the current record (or refused), placed past the expand sign,
// cut to the room above the footer rows, closed when the record changes unless a handler refuses.
#include "dbgridfixture.h"

#include "platform/gui/stdctrls.h"
#include "platform/rtl/filer.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "support/input.h"
#include "platform/gui/menus.h"

#include <QContextMenuEvent>

namespace {

class DetailPanelTest : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        G->RowDetailPanel()->SetActive(true);
        Show();
    }
    TRowDetailPanelVz* Panel() { return G->RowDetailPanel(); }
    TRowDetailPanelControlVz* Control() { return G->RowDetailPanelControl(); }
};

TEST_F(DetailPanelTest, OpensUnderTheCurrentRecordPastItsSign) {
    T->SetRecNo(2);
    Application->ProcessMessages();
    Panel()->SetVisible(true);
    ASSERT_TRUE(Panel()->Visible());
    ASSERT_TRUE(Control()->Visible());
    const int row = G->Row();
    const TRect first = G->CellRect(G->DataColToGridCol(0), row);
    EXPECT_EQ(G->RowHeights(row), G->StdDataRowHeight() + 120);
    EXPECT_EQ(Control()->Top(), first.Top + G->StdDataRowHeight());
    EXPECT_EQ(Control()->Left(), first.Left + 18);
    EXPECT_EQ(Control()->Height(), 120);
    EXPECT_GT(Control()->Width(), 400);  // to the end of the scrolling cells
    EXPECT_EQ(Control()->Name().toStdString(), "RowDetailData");

    auto* edit = New<TEdit>(Form);
    edit->SetParent(Control());
    edit->SetBounds(8, 8, 160, 22);
    edit->SetText(u"Деталь записи 20"_S);
    Application->ProcessMessages();
    const QImage img = Form->Handle()->grab().toImage();
    Save(img, "detailpanel.png");

    // Another record closes it; the enlarged row gets its height back.
    T->Next();
    Application->ProcessMessages();
    EXPECT_FALSE(Panel()->Visible());
    EXPECT_FALSE(Control()->Visible());
    EXPECT_EQ(G->RowHeights(row), G->StdDataRowHeight());
}

// The open panel goes with its record's row when the view scrolls by pixels, down and sideways.
TEST_F(DetailPanelTest, TheOpenPanelFollowsItsRowWhenTheViewScrolls) {
    for (int r = 5; r < 40; ++r) {
        T->Append();
        for (int i = 0; i < 10; ++i) T->Fields()->Fields(i)->SetAsInteger(r * 10 + i);
        T->Post();
    }
    T->SetRecNo(3);
    Application->ProcessMessages();
    Panel()->SetVisible(true);
    ASSERT_TRUE(Control()->Visible());
    const int row = G->Row();
    auto expectUnderItsRow = [&] {
        const TRect first = G->CellRect(G->DataColToGridCol(0), row);
        EXPECT_EQ(Control()->Top(), first.Top + G->StdDataRowHeight());
        EXPECT_EQ(Control()->Left(), first.Left + 18);
    };
    expectUnderItsRow();
    // Opening it scrolled the view so that the panel shows whole; a few pixels either way.
    const Int64 at = G->VertRolStartVisPos();
    for (const int by : {-12, 7}) {
        SCOPED_TRACE(by);
        G->SetVertRolStartVisPos(at + by);
        Application->ProcessMessages();
        ASSERT_EQ(G->VertRolStartVisPos(), at + by);
        ASSERT_TRUE(Panel()->Visible());
        expectUnderItsRow();
    }
}

// Read right to left, the sign sits at the first cell's right end and the panel opens mirrored:
// its right edge where the sign ends, reaching to the left.
TEST_F(DetailPanelTest, RightToLeftReadingMirrorsTheSignAndThePanel) {
    G->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    const int row = G->DataRowToGridRow(2);
    const TRect first = G->CellRect(G->DataColToGridCol(0), row);
    const int y = first.Top + 5;
    EXPECT_TRUE(G->RowDetailPanelSignAtPos(first.Right - 9, y));
    EXPECT_FALSE(G->RowDetailPanelSignAtPos(first.Left + 9, y));
    sdelka::test::Click(G, QPointF(first.Right - 9, y));
    Application->ProcessMessages();
    ASSERT_TRUE(Panel()->Visible());
    EXPECT_EQ(T->RecNo(), 3);
    EXPECT_EQ(Control()->Left() + Control()->Width(), first.Right - 18);
    EXPECT_GT(Control()->Width(), 400);
    Save(Grab(G), "detailpanel_rtl.png");
}

// A highlighted row's sign stands on the row's highlight: the strip beside the sign has the colour
// of the cell's own background; another row's strip keeps the grid's colour.
TEST_F(DetailPanelTest, TheSignOfAHighlightedRowStandsOnItsHighlight) {
    G->SetOptions(G->Options() + dgRowSelect + dgAlwaysShowSelection);
    T->SetRecNo(2);
    Application->ProcessMessages();
    const QImage img = Grab(G);
    Save(img, "detailpanel_signhighlight.png");
    const int current = G->Row();
    const TRect cell = G->CellRect(G->DataColToGridCol(0), current);
    const QRgb rowBack = img.pixel((cell.Left + cell.Right) / 2, cell.Top + 1);
    ASSERT_NE(rowBack, Rgb(G->Color())) << "the current row is highlighted";
    EXPECT_EQ(img.pixel(cell.Left + 1, cell.Top + 1), rowBack);
    const TRect other = G->CellRect(G->DataColToGridCol(0), current + 1);
    EXPECT_EQ(img.pixel(other.Left + 1, other.Top + 1), Rgb(G->Color()));
}

TEST_F(DetailPanelTest, HandlersAndEmptyDataDecide) {
    bool arrived = true;
    G->OnRowDetailPanelShow = [&](TCustomDBGridVz*, bool& CanShow) { arrived = CanShow; };
    bool canHide = false;
    G->OnRowDetailPanelHide = [&](TCustomDBGridVz*, bool& CanHide) { CanHide = canHide; };
    T->EmptyTable();
    Panel()->SetVisible(true);
    EXPECT_FALSE(arrived);
    EXPECT_FALSE(Panel()->Visible());

    T->AppendRecord({Variant(1)});
    Panel()->SetVisible(true);
    EXPECT_TRUE(Panel()->Visible());
    Panel()->SetVisible(false);  // refused
    EXPECT_TRUE(Panel()->Visible());
    canHide = true;
    Panel()->SetVisible(false);
    EXPECT_FALSE(Panel()->Visible());
}

// A show handler that closes or empties the data set leaves no record to open the panel under: the
// panel stays closed, whatever the handler answers.
TEST_F(DetailPanelTest, AShowHandlerThatTakesTheRecordAwayOpensNothing) {
    enum { closes, empties };
    for (const int step : {closes, empties}) {
        SCOPED_TRACE(step);
        if (!T->Active()) T->Open();
        while (T->RecordCount() < 3) T->AppendRecord({Variant(T->RecordCount())});
        T->SetRecNo(2);
        Application->ProcessMessages();
        G->OnRowDetailPanelShow = [&](TCustomDBGridVz*, bool& CanShow) {
            if (step == closes) T->Close();
            else T->EmptyTable();
            CanShow = true;
        };
        Panel()->SetVisible(true);
        G->OnRowDetailPanelShow = nullptr;
        Application->ProcessMessages();
        EXPECT_FALSE(Panel()->Visible());
        EXPECT_FALSE(Control()->Visible());
    }
}

// A move over the records closes an open panel first; a handler that keeps the panel open keeps
// the record under it too, whether the move is the grid's MoveBy or a key that pages.
TEST_F(DetailPanelTest, AMoveClosesThePanelFirstAndARefusalMovesNothing) {
    using sdelka::test::SendKey;
    bool canHide = true;
    int asked = 0;
    G->OnRowDetailPanelHide = [&](TCustomDBGridVz*, bool& CanHide) {
        ++asked;
        CanHide = canHide;
    };
    G->SetFocus();
    T->SetRecNo(2);
    Application->ProcessMessages();
    Panel()->SetVisible(true);
    ASSERT_TRUE(Panel()->Visible());
    EXPECT_EQ(G->MoveBy(1), 1);
    EXPECT_EQ(asked, 1) << "asked before the record changed";
    EXPECT_FALSE(Panel()->Visible());
    EXPECT_EQ(T->RecNo(), 3);

    Panel()->SetVisible(true);
    canHide = false;
    asked = 0;
    EXPECT_EQ(G->MoveBy(1), 0);
    EXPECT_EQ(G->MoveBy(-2), 0);
    EXPECT_EQ(asked, 2);
    SendKey(G->Handle(), Qt::Key_PageDown);
    SendKey(G->Handle(), Qt::Key_PageUp);
    Application->ProcessMessages();
    EXPECT_EQ(T->RecNo(), 3) << "the record under the open panel stays";
    EXPECT_TRUE(Panel()->Visible());
    EXPECT_TRUE(Control()->Visible());
    EXPECT_EQ(G->MoveBy(0), 0);
    EXPECT_EQ(asked, 4) << "a move of nothing leaves the panel alone";
}

// An edit that moves the record to another row of a sorted table leaves it the record under the
// panel: the panel stays open and goes with it to its new row.
TEST_F(DetailPanelTest, TheRecordMovedByItsOwnEditKeepsItsPanel) {
    T->SetSortOrder(u"C0"_S);
    T->SetRecNo(2);  // C0 = 10
    Application->ProcessMessages();
    Panel()->SetVisible(true);
    ASSERT_TRUE(Panel()->Visible());
    T->Edit();
    T->Fields()->Fields(0)->SetAsInteger(35);
    T->Post();
    Application->ProcessMessages();
    ASSERT_EQ(T->RecNo(), 4);
    EXPECT_TRUE(Panel()->Visible());
    EXPECT_TRUE(Control()->Visible());
    const int row = G->Row();
    EXPECT_EQ(G->RowHeights(row), G->StdDataRowHeight() + 120);
    EXPECT_EQ(Control()->Top(), G->CellRect(G->DataColToGridCol(0), row).Top + G->StdDataRowHeight());
    // Another record still closes it.
    T->Next();
    Application->ProcessMessages();
    EXPECT_FALSE(Panel()->Visible());
}

TEST_F(DetailPanelTest, HeightKeepsItsBoundsAndTheRoomAboveTheFooters) {
    Panel()->SetMinHeight(30);
    Panel()->SetHeight(10);
    EXPECT_EQ(Panel()->Height(), 30);
    Panel()->SetMaxHeight(200);
    Panel()->SetHeight(500);
    EXPECT_EQ(Panel()->Height(), 200);

    G->SetFooterRowCount(1);
    Panel()->SetMaxHeight(0);
    Panel()->SetHeight(1000);
    T->First();
    Panel()->SetVisible(true);
    ASSERT_TRUE(Control()->Visible());
    const TRect footer = G->CellRect(G->DataColToGridCol(0), G->FullRowCount() - 1);
    EXPECT_LE(Control()->Top() + Control()->Height(), footer.Top);
    EXPECT_GT(Control()->Height(), 50);
}

TEST_F(DetailPanelTest, KeysOpenAndCloseThePanelAndGoInAndOut) {
    using sdelka::test::SendKey;
    QWidget* w = G->Handle();
    G->SetFocus();
    Application->ProcessMessages();
    auto* first = New<TEdit>(Form);
    first->SetParent(Control());
    first->SetBounds(8, 8, 100, 22);
    auto* second = New<TEdit>(Form);
    second->SetParent(Control());
    second->SetBounds(120, 8, 100, 22);

    // The numeric pad: + shows, - hides, * toggles; the signs never open the editor.
    SendKey(w, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    EXPECT_TRUE(Panel()->Visible());
    EXPECT_FALSE(G->IsEditorVisible());
    SendKey(w, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
    EXPECT_FALSE(Panel()->Visible());
    SendKey(w, Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"));
    EXPECT_TRUE(Panel()->Visible());
    SendKey(w, Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"));
    EXPECT_FALSE(Panel()->Visible());
    EXPECT_FALSE(G->IsEditorVisible());

    // Ctrl+Down opens it and goes to its first control; Ctrl+Up there comes back, Up alone does not.
    SendKey(w, Qt::Key_Down, Qt::ControlModifier);
    Application->ProcessMessages();
    ASSERT_TRUE(Panel()->Visible());
    EXPECT_TRUE(first->Focused());
    EXPECT_EQ(T->RecNo(), 1) << "the record stays";
    SendKey(first->Handle(), Qt::Key_Up);
    Application->ProcessMessages();
    EXPECT_FALSE(G->Focused()) << "Up alone stays among the panel's controls";
    SendKey(first->Handle(), Qt::Key_Up, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_TRUE(G->Focused());
    // Down on the record of an open panel goes into it, to its ActiveControl when set.
    Panel()->SetActiveControl(second);
    SendKey(w, Qt::Key_Down);
    Application->ProcessMessages();
    EXPECT_TRUE(second->Focused());
    EXPECT_EQ(T->RecNo(), 1);
}

TEST_F(DetailPanelTest, TheSizingBarAtTheBottomSizesThePanelWithinItsBounds) {
    using sdelka::test::SendMouse;
    Panel()->SetMaxHeight(160);
    Panel()->SetVertSizing(true);
    Panel()->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_TRUE(Control()->Visible());
    ASSERT_TRUE(Control()->VertSizing());
    const int h = Control()->Height();
    EXPECT_LE(Control()->ClientRect().Bottom, h - 8) << "the bar lies below the client area";
    EXPECT_FALSE(Control()->InSizingBar(20, h - 9));
    ASSERT_TRUE(Control()->InSizingBar(20, h - 4));

    QWidget* w = Control()->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPoint(20, h - 4));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, h - 4 - 30), QPointF(w->mapToGlobal(QPoint(20, h - 34))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(20, h - 34));
    EXPECT_EQ(Panel()->Height(), h - 30);
    Application->ProcessMessages();
    EXPECT_EQ(Control()->Height(), h - 30);
    EXPECT_EQ(G->RowHeights(G->Row()), G->StdDataRowHeight() + h - 30) << "the row follows the panel";
    Save(Form->Handle()->grab().toImage(), "detailpanel-sizing.png");

    // Dragged far down the panel stops at MaxHeight.
    const int h2 = Control()->Height();
    SendMouse(w, QEvent::MouseButtonPress, QPoint(20, h2 - 4));
    QMouseEvent far(QEvent::MouseMove, QPointF(20, h2 + 200), QPointF(w->mapToGlobal(QPoint(20, h2 + 200))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &far);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(20, h2 + 200));
    EXPECT_EQ(Panel()->Height(), 160);
}

// A grid's stream holds its detail panel control; reading it back fills the reading grid's own
// control (a second control named "RowDetailData" could not even be made) and leaves the reader's
// hooks as they were.
TEST_F(DetailPanelTest, ReadingAGridStreamReusesTheGridsOwnDetailControl) {
    Control()->SetTag(7);
    TMemoryStream stream;
    WriteComponentToStream(&stream, G);
    EXPECT_TRUE(ComponentToText(G).contains(u"object RowDetailData: TRowDetailPanelControlVz"_S));

    G->SetName(u"Written"_S);  // the stream names its grid Grid1
    TDBGridVz* other = MakeGrid(u"Grid2"_S);
    TRowDetailPanelControlVz* own = other->RowDetailPanelControl();
    int asked = 0;
    stream.SetPosition(0);
    TReader reader(&stream);
    reader.OnCreateComponent = [&](TReader*, TClass, TComponent*&) { ++asked; };
    reader.ReadRootComponent(other);
    EXPECT_EQ(other->RowDetailPanelControl(), own);
    EXPECT_EQ(own->Tag(), 7);
    int controls = 0;
    for (int i = 0; i < other->ComponentCount(); ++i)
        if (other->Components(i)->InheritsFrom(TRowDetailPanelControlVz::StaticClass())) ++controls;
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(asked, 0) << "the grid answers for its own control";
    TComponent* made = nullptr;
    reader.OnCreateComponent(&reader, TButton::StaticClass(), made);
    EXPECT_EQ(asked, 1) << "the reader's own hook is back";
}

// A right click on the open panel shows the grid's menu unless the panel is told not to take its
// parent's menu; a menu of the panel's own shows either way.
TEST_F(DetailPanelTest, ARightClickOnThePanelTakesTheGridsMenuOnlyWithParentPopupMenu) {
    Panel()->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_TRUE(Control()->Visible());
    auto* gridMenu = New<TPopupMenu>(Form);
    auto* ownMenu = New<TPopupMenu>(Form);
    G->SetPopupMenu(gridMenu);
    std::vector<TCustomPopupMenu*> shown;
    TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* M, int, int) -> TMenuItem* {
        shown.push_back(M);
        return nullptr;
    });
    auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), Control()->Handle()->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(Control()->Handle(), &e);
    };
    EXPECT_TRUE(Panel()->ParentPopupMenu());
    rightClick();
    Panel()->SetParentPopupMenu(false);
    EXPECT_FALSE(Control()->ParentPopupMenu());
    rightClick();
    Control()->SetPopupMenu(ownMenu);
    rightClick();
    TCustomPopupMenu::SetPopupHook(nullptr);
    EXPECT_EQ(shown, (std::vector<TCustomPopupMenu*>{gridMenu, ownMenu}));
}

// The editor of the first column starts after the sign and stays over the record's own cells,
// never over its open panel.
TEST_F(DetailPanelTest, TheEditorLeavesTheSignAndThePanelFree) {
    G->SetOptions(G->Options() + dgEditing);
    G->SetSelectedIndex(0);
    Panel()->SetVisible(true);
    Application->ProcessMessages();
    G->ShowEditor();
    ASSERT_TRUE(G->IsEditorVisible());
    const TRect cell = G->CellRect(G->DataColToGridCol(0), G->Row());
    const TRect ed = G->InplaceEditor()->BoundsRect();
    EXPECT_EQ(ed.Left, cell.Left + 18);
    EXPECT_EQ(ed.Top, cell.Top);
    EXPECT_LE(ed.Bottom, cell.Top + G->DefaultRowHeight());
    EXPECT_LE(ed.Bottom, Control()->Top());
    // Another column: the whole width, the same height.
    G->SetSelectedIndex(1);
    G->ShowEditor();
    const TRect cell1 = G->CellRect(G->DataColToGridCol(1), G->Row());
    EXPECT_EQ(G->InplaceEditor()->BoundsRect().Left, cell1.Left);
    EXPECT_LE(G->InplaceEditor()->BoundsRect().Bottom, Control()->Top());
}

// Grouped, the first column's editor starts after the group indent too.
TEST_F(DetailPanelTest, TheEditorStartsAfterTheGroupIndent) {
    G->SetOptions(G->Options() + dgEditing);
    G->DataGrouping()->SetActive(true);
    G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(4));
    Application->ProcessMessages();
    G->DataGrouping()->GroupDataTree()->Root()->Items(0)->SetExpanded(true);
    G->MoveBy(1);  // the first group's record
    G->SetSelectedIndex(0);
    G->ShowEditor();
    ASSERT_TRUE(G->IsEditorVisible());
    ASSERT_GT(G->ExtraFirstColumnWidth(), 0);
    const TRect cell = G->CellRect(G->Col(), G->Row());
    EXPECT_EQ(G->InplaceEditor()->BoundsRect().Left, cell.Left + G->ExtraFirstColumnWidth() + 18);
}

}  // namespace

namespace {

// Grouped, a group row shows no record: the panel of a record whose group is shut closes as its
// row goes, and the program cannot open one under a group row.
TEST_F(DetailPanelTest, AGroupRowHasNoPanel) {
    G->DataGrouping()->SetActive(true);
    G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(4));
    Application->ProcessMessages();
    TGroupDataTreeNodeVz* group = G->DataGrouping()->GroupDataTree()->Root()->Items(0);
    group->SetExpanded(true);
    G->MoveBy(1);  // the first group's record
    Application->ProcessMessages();
    ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
    Panel()->SetVisible(true);
    ASSERT_TRUE(Panel()->Visible());
    group->SetExpanded(false);
    Application->ProcessMessages();
    ASSERT_EQ(G->DataGrouping()->CurDataNode(), group);
    EXPECT_FALSE(Panel()->Visible());
    EXPECT_FALSE(Control()->Visible());
    EXPECT_EQ(G->RowHeights(G->Row()), G->RowHeights(G->Row() + 1)) << "the group row keeps its own height";
    Panel()->SetVisible(true);
    EXPECT_FALSE(Panel()->Visible());
    EXPECT_FALSE(Control()->Visible());
}

}  // namespace

namespace {

// Laid out as row panels and back, the columns give the open panel its place under its row again.
TEST_F(DetailPanelTest, ThePanelFollowsTheRowPanelSwitch) {
    for (int i = 6; i < 10; ++i) G->Columns()->Items(i)->SetVisible(false);
    T->SetRecNo(3);
    Application->ProcessMessages();
    Panel()->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_TRUE(Control()->Visible());
    const TRect flat = Control()->BoundsRect();
    const TRect first = G->CellRect(G->DataColToGridCol(0), G->Row());
    ASSERT_EQ(flat.Top, first.Top + G->StdDataRowHeight());
    G->RowPanel()->SetActive(true);
    Application->ProcessMessages();
    ASSERT_TRUE(Control()->Visible());
    EXPECT_NE(Control()->BoundsRect(), flat) << "under the taller panel row";
    G->RowPanel()->SetActive(false);
    Application->ProcessMessages();
    EXPECT_TRUE(Control()->Visible());
    EXPECT_EQ(Control()->BoundsRect(), flat);
}


// A show or hide handler that frees the grid (a window closed by it), whether the panel opens or
// closes by code, by a move, by a key or by a click on its sign: the step ends there.
TEST_F(DetailPanelTest, AShowOrHideHandlerThatFreesTheGridEndsTheStepThere) {
    using sdelka::test::SendKey;
    using sdelka::test::SendMouse;
    const struct {
        const char* Name;
        bool Hide;
        std::function<void(TDBGridVz*)> Step;
    } cases[] = {
        {"shown by code", false, [](TDBGridVz* g) { g->RowDetailPanel()->SetVisible(true); }},
        {"hidden by code", true, [](TDBGridVz* g) { g->RowDetailPanel()->SetVisible(false); }},
        {"hidden by a move", true, [](TDBGridVz* g) { g->MoveBy(1); }},
        {"hidden by Down", true, [](TDBGridVz* g) { SendKey(g->Handle(), Qt::Key_PageDown); }},
        {"shown by Ctrl+Down", false, [](TDBGridVz* g) { SendKey(g->Handle(), Qt::Key_Down, Qt::ControlModifier); }},
        {"shown by the pad", false, [](TDBGridVz* g) { SendKey(g->Handle(), Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+")); }},
        {"shown by the sign", false, [](TDBGridVz* g) {
             const TRect r = g->CellRect(g->DataColToGridCol(0), g->Row());
             SendMouse(g, QEvent::MouseButtonPress, QPoint(r.Left + 9, (r.Top + r.Bottom) / 2));
         }},
        // Last: the table stays closed.
        {"hidden by the table closing", true, [](TDBGridVz* g) { g->DataSource()->DataSet()->Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = MakeGrid(u"Again"_S);
            Customise(G);
            G->RowDetailPanel()->SetActive(true);
            Application->ProcessMessages();
        }
        G->SetFocus();
        T->SetRecNo(2);
        Application->ProcessMessages();
        if (c.Hide) {
            Panel()->SetVisible(true);
            ASSERT_TRUE(Panel()->Visible());
        }
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        auto freeGrid = [&] {
            ++calls;
            if (G) std::exchange(G, nullptr)->Free();
        };
        if (c.Hide) G->OnRowDetailPanelHide = [&](TCustomDBGridVz*, bool&) { freeGrid(); };
        else G->OnRowDetailPanelShow = [&](TCustomDBGridVz*, bool&) { freeGrid(); };
        c.Step(G);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

// Whether a row has a panel is the application's answer, asked as the signs are painted and as a
// press lands on a sign; its handler may free the grid (a window closed by it), and the paint or
// the press ends there.
TEST_F(DetailPanelTest, AHasAPanelHandlerThatFreesTheGridEndsThePaintOrThePressThere) {
    using sdelka::test::SendMouse;
    const struct {
        const char* Name;
        std::function<void(TDBGridVz*)> Step;
    } cases[] = {
        {"a press on a sign",
         [](TDBGridVz* g) {
             const TRect r = g->CellRect(g->DataColToGridCol(0), g->Row() + 1);
             SendMouse(g, QEvent::MouseButtonPress, QPoint(r.Left + 9, (r.Top + r.Bottom) / 2));
         }},
        {"the signs painted",
         [](TDBGridVz* g) {
             g->Invalidate();
             g->Handle()->repaint();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = MakeGrid(u"Again"_S);
            Customise(G);
            G->RowDetailPanel()->SetActive(true);
            Application->ProcessMessages();
        }
        G->SetFocus();
        T->SetRecNo(2);
        Application->ProcessMessages();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnCheckRowHaveDetailPanel = [&](TCustomDBGridVz*, bool&) {
            ++calls;
            if (G) std::exchange(G, nullptr)->Free();
        };
        c.Step(G);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        EXPECT_FALSE(T->InstantReadMode()) << "no read left over";
    }
}

}  // namespace

// The panel control's size handler that frees the grid (a window closed by it), whether the panel
// is opened, sized by its setting or by its bar, or follows the grid's own size or scrolling: the
// grid lays nothing out after it.
TEST_F(DetailPanelTest, APanelSizeHandlerThatFreesTheGridEndsTheLayoutThere) {
    using sdelka::test::SendMouse;
    // A panel taller than the room above the footers is cut to that room: the grid's size and the
    // view's scrolling size it then.
    const int tall = 1000;
    const struct {
        const char* Name;
        bool Open;
        int Height;
        std::function<void(TDBGridVz*)> Step;
    } cases[] = {
        {"opened by code", false, 120, [](TDBGridVz* g) { g->RowDetailPanel()->SetVisible(true); }},
        {"its height set", true, 120, [](TDBGridVz* g) { g->RowDetailPanel()->SetHeight(60); }},
        {"its width set", true, 120, [](TDBGridVz* g) { g->RowDetailPanel()->SetWidth(200); }},
        {"switched off", true, 120, [](TDBGridVz* g) { g->RowDetailPanel()->SetActive(false); }},
        {"the grid sized", true, tall, [](TDBGridVz* g) { g->SetHeight(g->Height() - 40); }},
        {"the view scrolled", true, tall, [](TDBGridVz* g) { g->SetVertRolStartVisPos(g->VertRolStartVisPos() + 7); }},
        {"the first column widened", true, 120, [](TDBGridVz* g) {
             TColumnVz* first = g->Columns()->Items(0);
             first->SetWidth(first->Width() + 30);
         }},
        {"sized by its bar", true, 120, [](TDBGridVz* g) {
             QWidget* w = g->RowDetailPanelControl()->Handle();
             const int h = g->RowDetailPanelControl()->Height();
             SendMouse(w, QEvent::MouseButtonPress, QPoint(20, h - 4));
             QMouseEvent move(QEvent::MouseMove, QPointF(20, h - 34), QPointF(w->mapToGlobal(QPoint(20, h - 34))),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(w, &move);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = MakeGrid(u"Again"_S);
            Customise(G);
            G->RowDetailPanel()->SetActive(true);
            Application->ProcessMessages();
        }
        for (int r = 0; r < 30 && T->RecordCount() < 30; ++r) {
            T->Append();
            T->Fields()->Fields(0)->SetAsInteger(100 + r);
            T->Post();
        }
        T->SetRecNo(2);
        G->SetFooterRowCount(1);
        Panel()->SetVertSizing(true);
        Panel()->SetHeight(c.Height);
        Application->ProcessMessages();
        if (c.Open) {
            Panel()->SetVisible(true);
            Application->ProcessMessages();
            ASSERT_TRUE(Control()->Visible());
        }
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        Control()->OnResize = [&](TObject*) {
            ++calls;
            if (G) std::exchange(G, nullptr)->Free();
        };
        c.Step(G);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}
