// The grouping panel above the titles: its height with and without levels, a column title dragged
// into it, its boxes pressed, dragged along it and dragged out of it.
#include "grid/base/graphutilsvz.h"
#include "groupsgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/base/toolsvz.h"
#include "support/input.h"
#include "support/testutil.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <utility>

namespace {

using sdelka::test::SendMouse;

class GroupPanelFixture : public GroupsGridFixture {
protected:
    void SetUp() override {
        GroupsGridFixture::SetUp();
        G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
        G->DataGrouping()->SetGroupPanelVisible(true);
        Application->ProcessMessages();
        W = G->Handle();
    }
    TDBGridVzDataGroupsVz* DG() { return G->DataGrouping(); }
    // The middle of a panel box (its position among the active levels), in client pixels.
    QPoint Box(int I) {
        const TRect r = DG()->ActiveGroupLevels(I)->GroupPanelRect();
        return QPoint((r.Left + r.Right) / 2, DG()->Top() + (r.Top + r.Bottom) / 2);
    }
    QPoint Title(int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), 0);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void Press(QPoint P) { SendMouse(G, QEvent::MouseButtonPress, P); }
    void Release(QPoint P) { SendMouse(G, QEvent::MouseButtonRelease, P); }
    void DragTo(QPoint P) {
        sdelka::test::SendHeldMove(G, P, Qt::LeftButton, Qt::NoModifier);
    }
    // Drags a column's title from the grid and lets it go at P.
    void DragTitleTo(int DataCol, QPoint P) {
        const QPoint from = Title(DataCol);
        Press(from);
        DragTo(QPoint(from.x() + 10, from.y()));
        DragTo(P);
        Release(P);
    }
    // The captions of the active levels' columns, as "NG,NAME".
    std::string Levels() {
        std::string s;
        for (int i = 0; i < DG()->ActiveGroupLevelsCount(); ++i)
            s += (i ? "," : "") + static_cast<TColumnVz*>(DG()->ActiveGroupLevels(i)->Column())->FieldName().toStdString();
        return s;
    }
    QWidget* W = nullptr;
};

// The panel takes the top margin: a box per level laid out from (w, s), the titles below the last
// box; without levels the prompt's height; hidden, no margin at all.
TEST_F(GroupPanelFixture, TakesTheTopMarginAndShowsItsBoxesOrThePrompt) {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(G->Font());
    const int w = c->TextWidth(u"o"_S), s = w * 2 / 3;
    const TRect box = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    EXPECT_EQ(box.Left, w);
    EXPECT_EQ(box.Top, s);
    EXPECT_GT(box.Width(), c->TextWidth(u"Номенкл. гр."_S));
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), box.Bottom + 5);
    EXPECT_EQ(G->CellRect(0, 0).Top, box.Bottom + 5);

    // The panel's pixels: its colour (half way from the fixed cells' colour to the bright grid
    // lines) around the box, the box framed, the titles below.
    QImage shot = sdelka::test::GrabClient(G);
    const TColor panel = BlendColorsVz(G->FixedColor(), G->GridLineColors()->GetBrightColor(), 128);
    ASSERT_NE(ColorToRGB(panel), ColorToRGB(clBtnFace));
    const QColor face = QColor::fromRgb(ColorToRGB(panel) & 0xFF, (ColorToRGB(panel) >> 8) & 0xFF,
                                        (ColorToRGB(panel) >> 16) & 0xFF);
    EXPECT_EQ(shot.pixelColor(box.Right + 3, box.Top + 1), face);
    EXPECT_NE(shot.pixelColor(box.Left, box.Top + 3), face);

    DG()->GroupLevels()->Items(0)->SetColumn(nullptr);
    Application->ProcessMessages();
    c->Font()->Assign(G->Font());
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), s + c->TextHeight(u"Wg"_S) + G->Interlinear() + 8);
    shot = sdelka::test::GrabClient(G);
    // The prompt is written in the panel: some pixels of its first line are not the panel's colour.
    int inked = 0;
    for (int x = 0; x < 200; ++x)
        if (shot.pixelColor(x, G->OutBoundaryData()->TopIndent() / 2) != face) ++inked;
    EXPECT_GT(inked, 5);

    DG()->SetGroupPanelVisible(false);
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), 0);
}

// A title dragged from the grid into the panel groups by its column at the place it is dropped;
// the column hides, the rows regroup and the application hears of it. Dropping the title of a
// column already grouped moves its level instead.
TEST_F(GroupPanelFixture, ATitleDroppedInThePanelGroupsByItsColumn) {
    int told = 0;
    G->OnActiveGroupingStructChanged = [&told](TObject*) { ++told; };
    const TRect first = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    DragTitleTo(1, QPoint(first.Right + 20, DG()->Top() + first.Top + 2));
    EXPECT_EQ(Levels(), "NG,NAME");
    EXPECT_GE(told, 1);
    EXPECT_FALSE(G->Columns()->Items(1)->Visible());
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->GridState(), gsNormalVz);
    Tree()->Root()->Items(0)->SetExpanded(true);
    EXPECT_EQ(Rows().substr(0, Rows().find(" / Номенкл. гр.: Втулки")),
              "Номенкл. гр.: Валы (3) / NAME: Вал 40 (1) / NAME: Вал 60 (1) / NAME: Вал 80 (1) / ИТОГО:|275");
    // Two boxes now, the second half a box lower, the titles under it.
    const TRect second = DG()->ActiveGroupLevels(1)->GroupPanelRect();
    EXPECT_GT(second.Left, first.Right);
    EXPECT_EQ(second.Top, first.Top + first.Height() / 2);
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), second.Bottom + 5);

    // The summed column dropped before the first box becomes the outermost level.
    DragTitleTo(2, QPoint(2, DG()->Top() + first.Top + 2));
    EXPECT_EQ(Levels(), "SUMMA,NG,NAME");
}

// A box pressed and released on itself reverses its level's order; a box dragged along the panel
// moves its level; dragged down into the grid it becomes a column move that ungroups the level.
TEST_F(GroupPanelFixture, BoxesArePressedAndDragged) {
    G->Columns()->Items(0)->Title()->SetTitleButton(true);
    Press(Box(0));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleDown);
    Release(Box(0));
    EXPECT_EQ(DG()->ActiveGroupLevels(0)->SortOrder(), soDescVz);
    EXPECT_EQ(Rows(), "Номенкл. гр.: Втулки (2) / Номенкл. гр.: Валы (3)");
    // Released off the box it is no click.
    Press(Box(0));
    Release(QPoint(Box(0).x(), G->CellRect(0, 0).Top + 3));
    EXPECT_EQ(DG()->ActiveGroupLevels(0)->SortOrder(), soDescVz);

    DragTitleTo(1, QPoint(Box(0).x() + 200, Box(0).y()));
    ASSERT_EQ(Levels(), "NG,NAME");
    // The second box dragged before the first.
    const QPoint from = Box(1);
    Press(from);
    DragTo(QPoint(from.x() - 10, from.y()));
    DragTo(QPoint(2, from.y()));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleMoving);
    Release(QPoint(2, from.y()));
    EXPECT_EQ(Levels(), "NAME,NG");

    // Dragged out below the panel: a column move in the grid; let go there, the level goes and
    // its column shows again where it was let go, the rows grouped by what is left.
    const QPoint box = Box(0);
    const QPoint below(G->CellRect(G->DataColToGridCol(2), 0).Left + 2, G->CellRect(0, 1).Top + 3);
    Press(box);
    DragTo(QPoint(box.x() + 10, box.y()));
    DragTo(below);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->GridState(), gsColMovingVz);
    Release(below);
    EXPECT_EQ(G->GridState(), gsNormalVz);
    EXPECT_EQ(Levels(), "NG");
    ASSERT_EQ(G->Columns()->Count(), 3);
    EXPECT_TRUE(G->Columns()->Items(1)->Visible());
    EXPECT_EQ(G->Columns()->Items(1)->FieldName(), u"NAME"_S) << "let go before the summed column";
    EXPECT_EQ(Rows(), "Номенкл. гр.: Втулки (2) / Номенкл. гр.: Валы (3)");

    // A level box let go where it came from in the panel stays.
    Press(Box(0));
    DragTo(QPoint(Box(0).x() + 10, Box(0).y()));
    Release(QPoint(Box(0).x() + 10, Box(0).y()));
    EXPECT_EQ(Levels(), "NG");
}

// The only box dragged out onto the grid ungroups too, whether or not the grid lets its columns be
// moved: its column shows again and the grid shows plain records.
TEST_F(GroupPanelFixture, TheOnlyBoxDraggedOntoTheGridUngroups) {
    for (const bool columnMove : {true, false}) {
        SCOPED_TRACE(columnMove ? "columns move" : "columns do not move");
        TColumnVz* ng = nullptr;
        for (int i = 0; i < G->Columns()->Count(); ++i)
            if (G->Columns()->Items(i)->FieldName() == u"NG"_S) ng = G->Columns()->Items(i);
        ASSERT_TRUE(ng);
        if (!columnMove) {
            // Grouped again, by the column the last drop put back among the others.
            G->SetOptionsVz(G->OptionsVz() - dghColumnMove);
            ng->SetVisible(false);
            DG()->GroupLevels()->Add()->SetColumn(ng);
            Application->ProcessMessages();
        }
        ASSERT_EQ(Levels(), "NG");
        ASSERT_FALSE(ng->Visible());
        const QPoint box = Box(0);
        const QPoint below(G->CellRect(G->DataColToGridCol(2), 0).Left + 2, G->CellRect(0, 3).Top + 3);
        Press(box);
        DragTo(QPoint(box.x() + 10, box.y()));
        DragTo(below);
        Release(below);
        EXPECT_EQ(G->GridState(), gsNormalVz);
        EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
        EXPECT_EQ(Levels(), "");
        EXPECT_FALSE(G->GroupingWorks());
        int shown = 0;
        for (int i = 0; i < G->Columns()->Count(); ++i) shown += G->Columns()->Items(i)->Visible() ? 1 : 0;
        EXPECT_EQ(shown, 3);
        EXPECT_EQ(G->RowCount() - G->TopDataOffset(), 5);
    }
}

}  // namespace

namespace {

// A title of a column whose values cannot be compared (a picture) dropped into the panel is
// refused with the message, and no level is added; the grouping stays as it was.
TEST_F(GroupPanelFixture, AColumnThatCannotBeComparedIsRefused) {
    T->Close();
    T->FieldDefs()->Add(u"PIC"_S, ftBlob);
    T->CreateDataSet();
    Add(u"Валы", u"Вал 40", 250);
    G->Columns()->Add()->SetFieldName(u"PIC"_S);
    ASSERT_NE(G->Columns()->Items(3)->Field(), nullptr);
    ASSERT_EQ(Levels(), "NG");
    String seen;
    Application->OnException = [&seen](TObject*, const Exception& E) { seen = E.Message(); };
    const TRect first = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    DragTitleTo(3, QPoint(first.Right + 20, DG()->Top() + first.Top + 2));
    Application->OnException = nullptr;
    EXPECT_EQ(seen, u"Группировка по этому полю невозможна"_S);
    EXPECT_EQ(Levels(), "NG");
    EXPECT_EQ(DG()->GroupLevels()->Count(), 1);
    EXPECT_TRUE(G->Columns()->Items(3)->Visible());
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    // A column that can be compared is still taken.
    DragTitleTo(1, QPoint(first.Right + 20, DG()->Top() + first.Top + 2));
    EXPECT_EQ(Levels(), "NG,NAME");
}

// The box under the mouse is lit and goes back when the mouse moves off it or leaves the grid.
TEST_F(GroupPanelFixture, TheBoxUnderTheMouseIsHot) {
    auto move = [this](QPoint P) {
        sdelka::test::SendMouse(G, QEvent::MouseMove, P, Qt::NoButton, Qt::NoModifier);
    };
    const TRect box = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    // A point of the box's face clear of its caption and marker.
    const QPoint face(box.Left + 3, DG()->Top() + box.Bottom - 3);
    auto faceColor = [&] {
        G->Invalidate();
        return sdelka::test::GrabClient(G).pixelColor(face);
    };
    const QColor cold = faceColor();
    move(Box(0));
    EXPECT_EQ(G->GroupPanel()->HotIndex(), 0);
    const QColor hot = faceColor();
    EXPECT_NE(hot, cold);
    move(QPoint(box.Right + 40, DG()->Top() + box.Top));
    EXPECT_EQ(G->GroupPanel()->HotIndex(), -1);
    EXPECT_EQ(faceColor(), cold);
    move(Box(0));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(W, &leave);
    Application->ProcessMessages();
    EXPECT_EQ(G->GroupPanel()->HotIndex(), -1);
}

// With the filter row in the titles a box keeps room for its column's filter button, shows it
// under the mouse (or always, or while the column filters) and a press on it opens the column's
// filter list for that box instead of pressing the box.
TEST_F(GroupPanelFixture, ABoxOffersItsColumnsFilterButton) {
    const int plain = DG()->ActiveGroupLevels(0)->GroupPanelRect().Width();
    G->STFilter()->SetVisible(true);
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotVz);
    G->UpdateGroupPanel();
    const TRect box = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    EXPECT_GT(box.Width(), plain);
    TRect button;
    EXPECT_FALSE(G->GroupPanel()->FilterButtonRect(0, button)) << "only under the mouse";
    sdelka::test::SendMouse(G, QEvent::MouseMove, Box(0), Qt::NoButton, Qt::NoModifier);
    ASSERT_TRUE(G->GroupPanel()->FilterButtonRect(0, button));
    // At the box's right edge, inside its frame.
    EXPECT_GE(button.Right, box.Right - 2);
    EXPECT_LE(button.Right, box.Right - 1);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-dbgrid"));
    QDir().mkpath(dir);
    img.save(dir + QStringLiteral("/grouppanel-filter.png"));
    const TSortOrderVz order = DG()->ActiveGroupLevels(0)->SortOrder();
    const QPoint on((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
    Press(on);
    Release(on);
    EXPECT_EQ(G->FilterRow()->TitleListGroupLevel(), DG()->ActiveGroupLevels(0));
    EXPECT_EQ(DG()->ActiveGroupLevels(0)->SortOrder(), order) << "the box itself was not pressed";
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    // Shown always by the settings.
    G->STFilter()->SetFilterButtonDrawTime(fbdtAlwaysVz);
    sdelka::test::SendMouse(G, QEvent::MouseMove, Box(0), Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(G->GroupPanel()->FilterButtonRect(0, button));
}

// A box's click regroups in the other order and the current row follows its node: a record stays
// current where it now stands, and a collapsed group's row stays current as its group moves.
// Read right to left the boxes stand mirrored, and a box is pressed where it shows.
TEST_F(GroupPanelFixture, RightToLeftABoxIsPressedWhereItShows) {
    G->Columns()->Items(0)->Title()->SetTitleButton(true);
    const TRect r = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    const int y = DG()->Top() + (r.Top + r.Bottom) / 2;
    G->Invalidate();
    const QImage ltr = sdelka::test::GrabClient(G);
    G->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    G->Invalidate();
    const QImage rtl = sdelka::test::GrabClient(G);
    const int w = G->ClientWidth();
    ASSERT_EQ(rtl.pixel(w - 1 - r.Left, y), ltr.pixel(r.Left, y)) << "the box's frame, mirrored";
    const QPoint mirrored(w - 1 - Box(0).x(), Box(0).y());
    Press(mirrored);
    Release(mirrored);
    EXPECT_EQ(DG()->ActiveGroupLevels(0)->SortOrder(), soDescVz);
}

TEST_F(GroupPanelFixture, ABoxClickKeepsTheCurrentNodeCurrent) {
    G->Columns()->Items(0)->Title()->SetTitleButton(true);
    // Валы first (ascending): its group row, then Вал 40, Вал 60, Вал 80.
    Tree()->Root()->Items(0)->SetExpanded(true);
    Tree()->Root()->Items(1)->SetExpanded(true);
    ASSERT_TRUE(T->Locate(u"NAME"_S, Variant(u"Вал 60"_S), {}));
    Application->ProcessMessages();
    TGroupDataTreeNodeVz* node = G->DataGrouping()->CurDataNode();
    ASSERT_TRUE(node && node->NodeType() == dntDataSetRecordVz);
    Press(Box(0));
    Release(Box(0));
    ASSERT_EQ(DG()->ActiveGroupLevels(0)->SortOrder(), soDescVz);
    EXPECT_EQ(T->FieldByName(u"NAME"_S)->AsString(), u"Вал 60"_S);
    node = G->DataGrouping()->CurDataNode();
    ASSERT_TRUE(node && node->NodeType() == dntDataSetRecordVz);
    EXPECT_EQ(G->DataGrouping()->CurDataNode(), G->GroupDataNodeOfRow(G->Row() - G->TopDataOffset()));
    // The record's row: after Втулки's group of two with its footer and Валы's group row.
    EXPECT_EQ(G->Row() - G->TopDataOffset(), 6);

    // A collapsed group's row stays current as the groups swap again.
    Tree()->Root()->Items(0)->SetExpanded(false);
    Tree()->Root()->Items(1)->SetExpanded(false);
    Application->ProcessMessages();
    G->MoveBy(-100);
    node = G->DataGrouping()->CurDataNode();
    ASSERT_TRUE(node && node->NodeType() == dntDataGroupVz);
    const std::string caption = node->DataGroupLevel()->GetGroupRowText(node).toStdString();
    Press(Box(0));
    Release(Box(0));
    ASSERT_EQ(DG()->ActiveGroupLevels(0)->SortOrder(), soAscVz);
    node = G->DataGrouping()->CurDataNode();
    ASSERT_TRUE(node && node->NodeType() == dntDataGroupVz);
    EXPECT_EQ(node->DataGroupLevel()->GetGroupRowText(node).toStdString(), caption);
}

}  // namespace
namespace {

// The boxes follow the grid's font, the title font and their columns' captions: each box keeps
// its caption whole and the titles stand under the panel.
TEST_F(GroupPanelFixture, BoxesFollowTheFontsAndTheirCaptions) {
    auto fits = [&] {
        const TRect box = DG()->ActiveGroupLevels(0)->GroupPanelRect();
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(G->Font());
        EXPECT_GT(box.Width(), c->TextWidth(G->Columns()->Items(0)->Title()->Caption()) + 16);
        EXPECT_EQ(G->OutBoundaryData()->TopIndent(), box.Bottom + 5);
        EXPECT_EQ(G->CellRect(0, 0).Top, box.Bottom + 5);
        return box;
    };
    const TRect plain = fits();
    G->Font()->SetSize(G->Font()->Size() + 6);
    Application->ProcessMessages();
    const TRect big = fits();
    EXPECT_GT(big.Width(), plain.Width());
    G->TitleFont()->SetSize(G->TitleFont()->Size() + 6);
    Application->ProcessMessages();
    EXPECT_GT(fits().Height(), big.Height());
    G->Columns()->Items(0)->Title()->SetCaption(u"Очень длинный заголовок группы"_S);
    Application->ProcessMessages();
    EXPECT_GT(fits().Width(), big.Width());
}

}  // namespace

namespace {

// A level whose column's title shows an image shows it in its box too, the box that much wider:
// beside the caption, or alone as on the title.
TEST_F(GroupPanelFixture, ABoxShowsItsTitlesImage) {
    auto* images = New<TImageList>(Form);
    images->SetWidth(12);
    images->SetHeight(12);
    QImage red(12, 12, QImage::Format_RGB32);
    red.fill(Qt::red);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetImage(red);
    ASSERT_EQ(images->Add(b.get(), nullptr), 0);
    G->SetTitleImages(images);
    const int plain = DG()->ActiveGroupLevels(0)->GroupPanelRect().Width();
    TColumnTitleVz* title = G->Columns()->Items(0)->Title();
    title->SetImageIndex(0);
    Application->ProcessMessages();
    TRect box = DG()->ActiveGroupLevels(0)->GroupPanelRect();
    EXPECT_EQ(box.Width(), plain + title->ImageAreaWidth());
    box.Top += DG()->Top();
    box.Bottom += DG()->Top();
    auto reds = [&](const QImage& Img, int Left, int Right) {
        int n = 0;
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int x = Left; x < Right; ++x) n += (Img.pixel(x, y) & 0xFFFFFF) == 0xFF0000 ? 1 : 0;
        return n;
    };
    const int middle = (box.Left + box.Right) / 2;
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "beside the caption" : "alone");
        title->SetShowImageAndText(beside);
        G->Invalidate();
        const QImage shot = sdelka::test::GrabClient(G);
        if (beside) {
            // At the box's left, the caption after it.
            EXPECT_EQ(reds(shot, box.Left, box.Left + 20), 144);
            EXPECT_EQ(reds(shot, box.Left + 20, box.Right), 0);
        } else {
            EXPECT_EQ(reds(shot, middle - 24, middle + 16), 144);
        }
    }
}

}  // namespace

namespace {

// The handlers run by a drop into the panel or a box clicked may free the grid, regroup it or take
// the column away (a window closed, the grouping or the columns set anew): the mouse's work ends
// there.
TEST_F(GroupPanelFixture, AHandlerThatFreesTheGridOrRegroupsItEndsTheDropOrTheClick) {
    enum What { wTitleDropped, wBoxClicked, wBoxChecked, wBoxDraggedOut, wBoxDraggedIntoPanels };
    enum Does { dFreesGrid, dUngroups, dFreesColumn };
    struct Case {
        const char* Name;
        What Action;
        Does Handler;
    } cases[] = {
        {"a title dropped, its column freed", wTitleDropped, dFreesColumn},
        {"a title dropped, the grid freed", wTitleDropped, dFreesGrid},
        {"a box dragged out, the grid freed", wBoxDraggedOut, dFreesGrid},
        {"a box dragged into the record panels, the grid freed", wBoxDraggedIntoPanels, dFreesGrid},
        {"a box clicked, the grid freed", wBoxClicked, dFreesGrid},
        {"a box pressed, the grid freed as its button is checked", wBoxChecked, dFreesGrid},
        {"a box pressed, its column freed as its button is checked", wBoxChecked, dFreesColumn},
        {"a box clicked, the grouping dropped", wBoxClicked, dUngroups},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        auto act = [&] {
            ++calls;
            if (c.Handler == dFreesGrid) {
                TDBGridVz* g = G;
                G = nullptr;
                g->Free();
            } else if (c.Handler == dUngroups) {
                DG()->GroupLevels()->Clear();
            } else {
                // The columns set anew: the one dropped goes, another takes its field.
                DG()->GroupLevels()->Clear();
                G->Columns()->Items(1)->Free();
                G->Columns()->Add()->SetFieldName(u"NAME"_S);
            }
        };
        const QPoint box = Box(0);
        if (c.Action == wBoxClicked || c.Action == wBoxChecked) {
            G->Columns()->Items(0)->Title()->SetTitleButton(true);
            if (c.Action == wBoxChecked) G->OnCheckButton = [&](TObject*, int, TColumnVz*, bool&) { act(); };
            else G->OnTitleBtnClick = [&](TObject*, int, TColumnVz*) { act(); };
            Press(box);
            if (G) Release(box);
        } else if (c.Action == wBoxDraggedOut || c.Action == wBoxDraggedIntoPanels) {
            if (c.Action == wBoxDraggedIntoPanels) {
                G->RowPanel()->SetActive(true);
                Application->ProcessMessages();
            }
            // The panels change the titles' height: the box is where it shows now.
            const QPoint from = Box(0);
            G->OnActiveGroupingStructChanged = [&](TObject*) {
                if (calls == 0) act();
            };
            const QPoint below(G->CellRect(G->DataColToGridCol(2), 0).Left + 2, G->CellRect(0, 3).Top + 3);
            Press(from);
            DragTo(QPoint(from.x() + 10, from.y()));
            DragTo(below);
            Release(below);
        } else {
            G->OnActiveGroupingStructChanged = [&](TObject*) {
                if (calls == 0) act();
            };
            const TRect r = DG()->ActiveGroupLevels(0)->GroupPanelRect();
            DragTitleTo(1, QPoint(r.Right + 20, DG()->Top() + r.Top + 2));
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(bool(alive), c.Handler != dFreesGrid);
        if (alive) {
            EXPECT_EQ(Levels(), "");
            EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
        }
    }
}

}  // namespace

namespace {

// A group box dragged along the panel or out of it, or a title dropped into it, closes the open
// detail panel first: a hide handler that frees the grid (a window closed by it) or regroups it
// ends the drop there, with nothing left half done.
TEST_F(GroupPanelFixture, ADetailPanelHideHandlerThatFreesOrRegroupsTheGridEndsTheDrop) {
    enum What { wBoxDraggedOut, wBoxMovedAlong, wTitleDropped };
    const struct {
        const char* Name;
        What Action;
        bool FreesGrid;
        const char* Levels;  // what the grouping holds afterwards
    } cases[] = {
        {"a box dragged out, the grid freed", wBoxDraggedOut, true, ""},
        {"a box dragged out, the grouping dropped", wBoxDraggedOut, false, ""},
        {"a box moved along the panel, the grid freed", wBoxMovedAlong, true, ""},
        {"a box moved along the panel, the grouping dropped", wBoxMovedAlong, false, ""},
        {"a title dropped, the grid freed", wTitleDropped, true, ""},
        // The title's column is still there: the drop groups by it alone.
        {"a title dropped, the grouping dropped", wTitleDropped, false, "NAME"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        if (c.Action == wBoxMovedAlong) {
            DG()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(1));
            Application->ProcessMessages();
            ASSERT_EQ(Levels(), "NG,NAME");
        }
        // The detail panel open under a record.
        G->RowDetailPanel()->SetActive(true);
        int depth = 0;
        for (TGroupDataTreeNodeVz* n = Tree()->Root()->Items(0); n->NodeType() == dntDataGroupVz; n = n->Items(0), ++depth)
            n->SetExpanded(true);
        Application->ProcessMessages();
        G->SetRow(G->TopDataOffset() + depth);
        G->RowDetailPanel()->SetVisible(true);
        Application->ProcessMessages();
        ASSERT_TRUE(G->RowDetailPanel()->Visible());
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnRowDetailPanelHide = [&](TCustomDBGridVz*, bool&) {
            ++calls;
            if (c.FreesGrid) std::exchange(G, nullptr)->Free();
            else DG()->GroupLevels()->Clear();
        };
        if (c.Action == wBoxDraggedOut) {
            const QPoint from = Box(0);
            const QPoint below(G->CellRect(G->DataColToGridCol(2), 0).Left + 2, G->ClientHeight() - 3);
            Press(from);
            DragTo(QPoint(from.x() + 10, from.y()));
            DragTo(below);
            Release(below);
        } else if (c.Action == wBoxMovedAlong) {
            const QPoint from = Box(1);
            Press(from);
            DragTo(QPoint(from.x() - 10, from.y()));
            DragTo(QPoint(2, from.y()));
            Release(QPoint(2, from.y()));
        } else {
            const TRect r = DG()->ActiveGroupLevels(0)->GroupPanelRect();
            DragTitleTo(1, QPoint(r.Right + 20, DG()->Top() + r.Top + 2));
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(bool(alive), !c.FreesGrid);
        if (alive) {
            EXPECT_EQ(Levels(), c.Levels);
            EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
            EXPECT_EQ(G->GridState(), gsNormalVz);
        }
    }
}

}  // namespace
