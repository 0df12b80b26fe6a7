// The axis grid editor's drop-down data list as the add-ons make it: the bar's drop-down box gives
// the open list its grid options and titles, and with local sort a click on a title orders an
// in-memory list by the title's sort marker.
#include "grid/addons/lookupgridvz.h"
#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/base/buttonsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/testing/scriptedresponder.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/datasethandlersvz.h"
#include "platform/testing/memdata.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <vector>

namespace {

using namespace sdelka::test;

struct AxisDataList : ::testing::Test {
    TForm* Form = nullptr;
    TMemTableVz* Depts = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* DeptSrc = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;

    void SetUp() override {
        RegisterAxisGridDataListVz();
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 500, 300);
        Depts = New<TMemTableVz>(Form);
        Depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
        Depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        Depts->CreateDataSet();
        for (const char16_t* s : {u"Резка", u"Сварка", u"Абразив", u"Покраска"})
            Depts->AppendRecord({Variant(QString::number(Depts->RecordCount() + 1)), Variant(String::fromUtf16(s))});
        DeptSrc = New<TDataSource>(Form);
        DeptSrc->SetDataSet(Depts);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Dept"_S, ftWideString, 20);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(u"Резка"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 500, 300);
        G->SetParent(Form);
        G->SetOptions(G->Options() + dgEditing + dgAlwaysShowEditor);
        G->SetDataSource(Src);
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (T->State() != dsBrowse) T->Cancel();
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    TDBAxisGridInplaceEdit* Edit() { return dynamic_cast<TDBAxisGridInplaceEdit*>(G->InplaceEditor()); }
    // The Dept column offers the departments' titles in a list with titles; answers its box.
    TColumnDropDownBoxVz* DeptList() {
        TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
        dept->DropDownBox()->SetListSource(DeptSrc);
        dept->DropDownBox()->SetListFieldNames(u"Title"_S);
        dept->SetDropDownShowTitles(true);
        return dept->DropDownBox();
    }
    // Opens the Dept column's list; answers its inner grid.
    TPopupInnerDataGridVz* Open() {
        TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
        G->SetSelectedIndex(dept->Index());
        Application->ProcessMessages();
        SendKey(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        auto* box = dynamic_cast<TPopupDataGridBoxVz*>(Edit() ? Edit()->ActiveList() : nullptr);
        EXPECT_TRUE(box && Edit()->ListVisible());
        return box ? box->InnerDataGrid() : nullptr;
    }
    void ClickTitle(TPopupInnerDataGridVz* List) {
        const TRect r = List->CellRect(List->DataColToGridCol(0), 0);
        Click(List, QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0));
        Application->ProcessMessages();
    }
    String FirstTitle() {
        Depts->First();
        return Depts->FieldByName(u"Title"_S)->AsString();
    }
};

TEST_F(AxisDataList, TheOpenListTakesTheBoxOptionsAndSortsAnInMemoryListByItsTitleOnlyWhenSortLocal) {
    TColumnDropDownBoxVz* box = DeptList();
    const TDBLookupGridVzOptions options{dlgColLinesVz, dlgRowLinesVz, dlgAutoSortMarkingVz};
    box->SetOptions(options);

    // Without local sort the marker shows, the list keeps its order.
    TPopupInnerDataGridVz* list = Open();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Options(), options);
    ClickTitle(list);
    EXPECT_EQ(Depts->SortOrder(), String());
    EXPECT_EQ(FirstTitle(), u"Резка"_S);
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);

    box->SetSortLocal(true);
    list = Open();
    ASSERT_TRUE(list);
    ClickTitle(list);
    ASSERT_FALSE(Depts->SortOrder().isEmpty());
    const bool descending = Depts->SortOrder().contains(u"DESC"_S);
    EXPECT_EQ(FirstTitle(), descending ? u"Сварка"_S : u"Абразив"_S) << Depts->SortOrder().toStdString();
    ClickTitle(list);  // the other way round
    EXPECT_EQ(FirstTitle(), descending ? u"Абразив"_S : u"Сварка"_S) << Depts->SortOrder().toStdString();
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);

    // Titles clicked with Ctrl held are sorted by once Ctrl is let go in the editor, which keeps
    // the focus while the list is open.
    list = Open();
    ASSERT_TRUE(list);
    const String before = Depts->SortOrder();
    const TRect r = list->CellRect(list->DataColToGridCol(0), 0);
    Click(list, QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0), false, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_EQ(Depts->SortOrder(), before);
    SendKey(QApplication::focusWidget(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_NE(Depts->SortOrder(), before);
    EXPECT_EQ(FirstTitle(), descending ? u"Сварка"_S : u"Абразив"_S) << Depts->SortOrder().toStdString();
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);

    // The list's own options go back to the lookup defaults for a bar that sets none.
    box->SetOptions(TDBLookupGridVzOptions{dlgColLinesVz});
    list = Open();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Options(), TDBLookupGridVzOptions{dlgColLinesVz});
}

// A bar reaches its open data list: the box it owns (named "DropDownBox") is the one the editor
// drops down, its list grid is the lookup grid, options set through the bar are the list's, and
// the list grid's events set through the bar fire while the list is open (the list's own local
// sort still runs before the sort-marking event). A bar deleted with its list box leaves the
// editor without a list, and nothing of the box is used afterwards.
TEST_F(AxisDataList, ABarReachesItsOpenDataListItsEventsAndOptions) {
    DeptList();
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    IAxisGridDataListVz* owned = dept->DataListBox();
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(dept->DataListBox(), owned);
    EXPECT_EQ(owned->ListControl()->Name(), u"DropDownBox"_S);
    auto* inner = dynamic_cast<TPopupInnerDataGridVz*>(dept->GetLookupGrid());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->AxisBars()->BarOwner(), dept->DropDownBox());
    const TDBLookupGridVzOptions options{dlgColLinesVz, dlgRowLinesVz, dlgAutoSortMarkingVz};
    dept->SetLookupGridOptions(options);
    EXPECT_EQ(dept->GetLookupGridOptions(), options);
    EXPECT_EQ(dept->DropDownBox()->Options(), options);
    dept->DropDownBox()->SetSortLocal(true);

    int drawn = 0, sortMarked = 0, checked = 0;
    String sortWhenMarked;
    dept->OnDropDownBoxGetCellParams() = [](TObject*, TColumnVz*, TFont*, TColor&, TGridDrawState) {};
    dept->OnDropDownBoxDrawColumnCell() = [&](TObject*, const TRect&, int, TColumnVz*, TGridDrawState) { ++drawn; };
    dept->OnDropDownBoxCheckButton() = [&](TObject*, int, TColumnVz*, bool&) { ++checked; };
    dept->OnDropDownBoxSortMarkingChanged() = [&](TObject*) {
        ++sortMarked;
        sortWhenMarked = Depts->SortOrder();
    };
    // Each of them is the list grid's own.
    EXPECT_TRUE(inner->OnGetCellParams && inner->OnDrawColumnCell && inner->OnCheckButton);
    TPopupInnerDataGridVz* list = Open();
    ASSERT_EQ(list, inner);
    EXPECT_EQ(Edit()->DataList(), owned);
    EXPECT_EQ(list->Options(), options);
    list->Repaint();
    Application->ProcessMessages();
    EXPECT_GT(drawn, 0);
    ClickTitle(list);
    EXPECT_EQ(sortMarked, 1);
    EXPECT_FALSE(sortWhenMarked.isEmpty());  // sorted before the program heard of it
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Edit()->ListVisible());

    // Another column and back: the editor takes each bar's own box.
    G->SetSelectedIndex(G->FindFieldColumn(u"ID"_S)->Index());
    Application->ProcessMessages();
    G->Columns()->Delete(dept->Index());
    Application->ProcessMessages();
    EXPECT_EQ(Edit() ? Edit()->DataList() : nullptr, nullptr);
}

// The data list takes a drag from the editor's main button like the pick list: the press opens the
// list, the held pointer moves onto a row and letting go there chooses it; the titles do not take
// the drag.
TEST_F(AxisDataList, ADragFromTheMainButtonOntoARowOfTheOpenDataListChoosesIt) {
    DeptList();
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    G->SetSelectedIndex(dept->Index());
    Application->ProcessMessages();
    ASSERT_TRUE(Edit() && Edit()->ButtonCount() > 0);
    QWidget* host = Edit()->Handle();
    TEditButtonControlVz* main = Edit()->ButtonControl(0);
    const QPointF onButton(main->Left() + main->Width() / 2.0, main->Top() + main->Height() / 2.0);
    SendMouse(host, QEvent::MouseButtonPress, onButton);
    auto* box = dynamic_cast<TPopupDataGridBoxVz*>(Edit()->ActiveList());
    ASSERT_TRUE(box && Edit()->ListVisible());
    TPopupInnerDataGridVz* list = box->InnerDataGrid();
    auto heldMove = [&](const TPoint& Screen) { SendHeldMove(host, QPoint(Screen.X, Screen.Y)); };
    const TRect title = list->CellRect(list->DataColToGridCol(0), 0);
    heldMove(list->ClientToScreen(TPoint(title.Left + 5, (title.Top + title.Bottom) / 2)));
    EXPECT_TRUE(Edit()->ListVisible());
    const TRect third = list->CellRect(list->DataColToGridCol(0), list->DataRowToGridRow(2));
    const TPoint at = list->ClientToScreen(TPoint(third.Left + 5, (third.Top + third.Bottom) / 2));
    heldMove(at);
    SendMouse(host, QEvent::MouseButtonRelease, host->mapFromGlobal(QPoint(at.X, at.Y)));
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"Абразив"_S);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"Абразив"_S);
}

// A choice from the open list that the field refuses shows the field's text again and leaves
// nothing pending: the record stays unedited, and an edit the user began posts the user's value,
// not the refused choice.
TEST_F(AxisDataList, AChoiceTheFieldRefusesLeavesTheRecordAndTheLinkAsTheyWere) {
    DeptList();
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    TField* f = T->FieldByName(u"Dept"_S);
    for (const bool userEdit : {false, true}) {
        SCOPED_TRACE(userEdit ? "in the user's edit" : "while browsing");
        if (userEdit) {
            T->Edit();
            f->SetAsString(u"Покраска"_S);
            G->DataLink()->ResetModified();
        }
        const String before = f->AsString();
        ASSERT_TRUE(Open());
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        const size_t shown = errors.size();
        f->OnValidate = [](TField*) { throw EDatabaseError(u"Участок не принят"_S); };
        SendKey(QApplication::focusWidget(), Qt::Key_Return);
        Application->ProcessMessages();
        f->OnValidate = nullptr;
        EXPECT_EQ(errors.size(), shown + 1) << "the refusal is told";
        EXPECT_FALSE(Edit()->ListVisible());
        EXPECT_EQ(Edit()->Text().trimmed(), before);
        EXPECT_EQ(T->State(), userEdit ? dsEdit : dsBrowse);
        EXPECT_FALSE(G->DataLink()->Modified()) << "nothing is left for the record's post to write";
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(f->AsString(), before);
    }
    Application->OnException = nullptr;
}

// The bar's drop-down width: 0 the editor's, a width of its own when wider, -1 as wide as the
// list's columns need; never narrower than the editor.
TEST_F(AxisDataList, TheOpenListIsAsWideAsTheBarSaysAndNeverNarrowerThanTheEditor) {
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    dept->DropDownBox()->SetListSource(DeptSrc);
    dept->DropDownBox()->SetListFieldNames(u"Code;Title"_S);
    G->Columns()->Items(dept->Index())->SetWidth(60);
    const struct {
        int DropDownWidth;
        bool Fits;  // as wide as the columns
        int Width;  // else this wide (0: the editor's)
    } cases[] = {{0, false, 0}, {40, false, 0}, {300, false, 300}, {-1, true, 0}};
    for (const auto& c : cases) {
        dept->SetDropDownWidth(c.DropDownWidth);
        TPopupInnerDataGridVz* list = Open();
        ASSERT_TRUE(list) << c.DropDownWidth;
        auto* box = static_cast<TPopupDataGridBoxVz*>(Edit()->ActiveList());
        const int editor = Edit()->Width();
        if (c.Fits) {
            EXPECT_GT(box->ClientWidth(), editor);
            EXPECT_GE(box->ClientWidth(), box->GetColumnsWidthToFit()) << c.DropDownWidth;
        } else EXPECT_EQ(box->ClientWidth(), c.Width ? c.Width : editor) << c.DropDownWidth;
        SendKey(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

// A list short enough for no scroll bars shows the grip that sizes it only when the bar asks for
// sizing.
TEST_F(AxisDataList, TheOpenListShowsItsSizeGripOnlyWhenTheBarAsksForSizing) {
    DeptList();
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    for (const bool sizing : {true, false}) {
        dept->SetDropDownSizing(sizing);
        TPopupInnerDataGridVz* list = Open();
        ASSERT_TRUE(list) << sizing;
        Application->ProcessMessages();
        TSizeGripPanelVz* corner = list->CornerScrollBarPanelControl();
        ASSERT_TRUE(corner);
        EXPECT_EQ(corner->Visible() && corner->Width() > 0, sizing) << sizing;
        SendKey(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

// Typing into the open list puts the record into editing, which reloads the editor while the list
// stays open: Escape and Enter still close it afterwards, Escape giving the text and the whole
// list back, Enter taking the row the typed text found.
TEST_F(AxisDataList, TheOpenListStillClosesByKeyAfterTheTypedTextReloadedTheEditor) {
    DeptList()->SetListSourceAutoFilter(true);
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        ASSERT_TRUE(Open()) << key;
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        SendKey(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, u"С"_S);
        ASSERT_EQ(Depts->RecordCount(), 1) << key;
        ASSERT_EQ(T->State(), dsEdit) << key;
        SendKey(QApplication::focusWidget(), key);
        EXPECT_FALSE(Edit()->ListVisible()) << key;
        EXPECT_EQ(Depts->Filter(), String()) << key;
        EXPECT_EQ(Depts->RecordCount(), 4) << key;
        EXPECT_EQ(Edit()->Text(), u"Сварка"_S) << key;
        // The main button's next press opens the list again.
        EXPECT_FALSE(Edit()->DroppedDown()) << key;
    }
}

// The open list's columns share its whole client width: a scroll bar takes its strip at the right
// only while the list holds more records than rows, and a list narrowed while open keeps its
// columns to the edge. The selected row's highlight reaches the edge on the screen too.
TEST_F(AxisDataList, TheOpenListsColumnsReachItsRightEdgeUnlessAScrollBarStandsThere) {
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    dept->DropDownBox()->SetListSource(DeptSrc);
    dept->DropDownBox()->SetListFieldNames(u"Title;Code"_S);
    dept->DropDownBox()->SetListSourceAutoFilter(true);
    const QRgb highlight = [] {
        const TColor c = ColorToRGB(clHighlight);
        return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }();
    const struct {
        int Rows;
        bool Sizing, Titles, ScrollBar;
    } cases[] = {{7, false, false, false}, {7, true, true, false}, {2, false, false, true}, {2, true, true, true}};
    for (const auto& c : cases) {
        dept->SetDropDownRows(c.Rows);
        dept->SetDropDownSizing(c.Sizing);
        dept->SetDropDownShowTitles(c.Titles);
        TPopupInnerDataGridVz* list = Open();
        ASSERT_TRUE(list) << c.Rows;
        Application->ProcessMessages();
        const auto where = ::testing::Message() << "rows " << c.Rows << " sizing " << c.Sizing;
        EXPECT_EQ(list->VertScrollBar()->IsScrollBarShowing(), c.ScrollBar) << where;
        const int edge = list->ClientWidth() - (c.ScrollBar ? list->VertScrollBar()->ActualSize() : 0);
        const int last = list->DataColToGridCol(list->Columns()->Count() - 1);
        const TRect cell = list->CellRect(last, list->DataRowToGridRow(0));
        EXPECT_GE(cell.Right, edge - list->GridLineWidth()) << where;
        EXPECT_LE(cell.Right, edge) << where;
        // The row chosen with Down is highlighted up to the edge (inside the focus frame along it).
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        Application->ProcessMessages();
        const TRect chosen = list->CellRect(last, list->Row());
        ASSERT_FALSE(VarIsNull(list->KeyValue())) << where;
        EXPECT_EQ(GrabClient(list).pixel(edge - 4, (chosen.Top + chosen.Bottom) / 2), highlight) << where;
        // Narrowed to one record while open, the list still fills its width.
        SendKey(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, u"Р"_S);
        Application->ProcessMessages();
        ASSERT_EQ(Depts->RecordCount(), 1) << where;
        EXPECT_FALSE(list->VertScrollBar()->IsScrollBarShowing()) << where;
        EXPECT_EQ(list->CellRect(last, list->DataRowToGridRow(0)).Right,
                  cell.Right + (c.ScrollBar ? list->VertScrollBar()->ActualSize() : 0))
            << where;
        SendKey(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

// The special row's cells stand under their columns: a column the user moves in the open list takes
// its cell with it, and the bar keeps the new order for the next time the list opens.
TEST_F(AxisDataList, AColumnMovedInTheOpenListTakesItsSpecialRowCellAlongOnTheBar) {
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    dept->DropDownBox()->SetListSource(DeptSrc);
    dept->DropDownBox()->SetListFieldNames(u"Code;Title"_S);
    dept->DropDownSpecRow()->SetCellsText(u"0;Нет участка"_S);
    dept->DropDownSpecRow()->SetVisible(true);
    // Closed without a move, the bar's row stays as it was.
    ASSERT_TRUE(Open());
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(dept->DropDownSpecRow()->CellsText(), u"0;Нет участка"_S);

    TPopupInnerDataGridVz* list = Open();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Columns()->Count(), 2);
    list->Columns()->Items(1)->SetIndex(0);
    EXPECT_EQ(list->SpecRow()->GetCellText(0), u"Нет участка"_S);
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(dept->DropDownSpecRow()->GetCellText(0), u"Нет участка"_S);
    EXPECT_EQ(dept->DropDownSpecRow()->GetCellText(1), u"0"_S);
}

// Two columns the application set up in a bar's drop-down box: the open list shows them, in their
// order, with their titles and the values of the fields they name; Assign and a stream keep them.
void AddBoxColumns(TColumnDropDownBoxVz* Box) {
    TGridAxisBarsVz* cols = Box->Columns();
    ASSERT_TRUE(cols);
    TAxisBarVz* a = cols->Add();
    a->SetFieldName(u"Title"_S);
    a->Title()->SetCaption(u"Участок"_S);
    static_cast<TBaseColumnVz*>(a)->SetWidth(140);
    TAxisBarVz* b = cols->Add();
    b->SetFieldName(u"Code"_S);
    b->Title()->SetCaption(u"Код"_S);
    Box->ColumnDefValues()->SetToolTips(true);
}

void ExpectBoxColumns(TColumnDropDownBoxVz* Box) {
    ASSERT_TRUE(Box->IsColumnsStored());
    TGridAxisBarsVz* cols = Box->Columns();
    ASSERT_EQ(cols->Count(), 2);
    EXPECT_EQ(cols->AxisBar(0)->FieldName(), u"Title"_S);
    EXPECT_EQ(cols->AxisBar(0)->Title()->Caption(), u"Участок"_S);
    EXPECT_EQ(static_cast<TBaseColumnVz*>(cols->AxisBar(0))->GetWidth(), 140);
    EXPECT_EQ(cols->AxisBar(1)->FieldName(), u"Code"_S);
    EXPECT_EQ(cols->AxisBar(1)->Title()->Caption(), u"Код"_S);
}

TEST_F(AxisDataList, TheOpenListShowsTheColumnsTheBarsDropDownBoxSetsUp) {
    TColumnDropDownBoxVz* box = DeptList();
    EXPECT_FALSE(box->IsColumnsStored());
    AddBoxColumns(box);

    TPopupInnerDataGridVz* list = Open();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Columns()->Count(), 2);
    const struct {
        const char16_t* Caption;
        const char16_t* Value;  // on the chosen row, "Резка"
    } cases[] = {{u"Участок", u"Резка"}, {u"Код", u"1"}};
    for (int i = 0; i < 2; ++i) {
        TColumnVz* c = list->Columns()->Items(i);
        EXPECT_EQ(c->Title()->Caption(), String::fromUtf16(cases[i].Caption)) << i;
        ASSERT_TRUE(c->Field()) << i;
        EXPECT_EQ(c->Field()->AsString(), String::fromUtf16(cases[i].Value)) << i;
    }
    EXPECT_TRUE(list->ColumnDefValues()->ToolTips());
    // The chosen text still comes from the list field.
    SendKey(QApplication::focusWidget(), Qt::Key_Down);
    SendKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"Сварка"_S);

    // Without columns of its own the list goes back to one column per list field.
    box->Columns()->Clear();
    list = Open();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Columns()->Count(), 1);
    ASSERT_TRUE(list->Columns()->Items(0)->Field());
    EXPECT_EQ(list->Columns()->Items(0)->Field()->FieldName(), u"Title"_S);
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);
}

TEST_F(AxisDataList, TheDropDownBoxColumnsSurviveAssignAndAStreamAndNeedAnOwningBar) {
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    TAxisBarVz* id = G->FindFieldColumn(u"ID"_S);
    AddBoxColumns(dept->DropDownBox());

    // Assign copies customised columns and clears the own ones otherwise.
    id->DropDownBox()->Assign(dept->DropDownBox());
    ExpectBoxColumns(id->DropDownBox());
    EXPECT_TRUE(id->DropDownBox()->ColumnDefValues()->ToolTips());
    dept->DropDownBox()->Columns()->Clear();
    id->DropDownBox()->Assign(dept->DropDownBox());
    EXPECT_FALSE(id->DropDownBox()->IsColumnsStored());
    EXPECT_EQ(id->DropDownBox()->Columns()->Count(), 0);

    // A stream of the grid's columns carries them; a box that has none writes none.
    AddBoxColumns(dept->DropDownBox());
    TMemoryStream s;
    G->Columns()->SaveToStream(&s);
    TDBGridVz* other = New<TDBGridVz>(Form);
    other->SetDataSource(Src);
    s.SetPosition(0);
    other->Columns()->LoadFromStream(&s);
    TAxisBarVz* loaded = other->FindFieldColumn(u"Dept"_S);
    ASSERT_TRUE(loaded);
    ExpectBoxColumns(loaded->DropDownBox());
    EXPECT_FALSE(other->FindFieldColumn(u"ID"_S)->DropDownBox()->IsColumnsStored());

    // A box without an owning bar has no columns to give and takes none.
    TOwned<TColumnDropDownBoxVz> lone(New<TColumnDropDownBoxVz>(nullptr));
    EXPECT_EQ(lone->Columns(), nullptr);
    EXPECT_EQ(lone->ColumnDefValues(), nullptr);
    EXPECT_FALSE(lone->IsColumnsStored());
    lone->SetColumns(dept->DropDownBox()->Columns());
    lone->Assign(dept->DropDownBox());
    EXPECT_EQ(lone->Columns(), nullptr);
}

// The column defaults of a bar's drop-down box are of the list grid's own class, go into a stream of
// the bars beside its columns (only once changed) and reach the list the read bar opens.
TEST_F(AxisDataList, TheDropDownBoxColumnDefaultsSurviveAStreamAndReachTheOpenList) {
    TColumnDropDownBoxVz* box = DeptList();
    auto* defs = dynamic_cast<TDBLookupGridColumnDefValuesVz*>(box->ColumnDefValues());
    ASSERT_TRUE(defs) << "the list grid's defaults class";
    auto text = [&] {
        TMemoryStream bin, txt;
        G->Columns()->SaveToStream(&bin);
        bin.SetPosition(0);
        ObjectBinaryToText(&bin, &txt);
        return String::fromUtf8(static_cast<const char*>(txt.Memory()), static_cast<int>(txt.Size()));
    };
    EXPECT_FALSE(text().contains(u"ColumnDefValues"_S)) << "unchanged defaults are not written";

    defs->Title()->SetColor(clYellow);
    defs->ColumnTitle()->SetShowImageAndText(true);
    defs->SetToolTips(true);
    defs->Footer()->SetToolTips(true);
    EXPECT_TRUE(text().contains(u"DropDownBox.ColumnDefValues.Title.Color = clYellow"_S)) << text().toStdString();
    TMemoryStream s;
    G->Columns()->SaveToStream(&s);
    defs->SetToolTips(false);  // the bars read back hold it again
    s.SetPosition(0);
    G->Columns()->LoadFromStream(&s);
    TAxisBarVz* dept = G->FindFieldColumn(u"Dept"_S);
    EXPECT_TRUE(dept->DropDownBox()->ColumnDefValues()->ToolTips());
    // A stream of the bars alone finds no list source by name: it is given again.
    dept->DropDownBox()->SetListSource(DeptSrc);

    TPopupInnerDataGridVz* list = Open();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Columns()->Count(), 1);
    TColumnVz* c = list->Columns()->Items(0);
    EXPECT_EQ(c->Title()->Color(), clYellow);
    EXPECT_TRUE(c->Title()->ShowImageAndText());
    EXPECT_TRUE(c->ToolTips());
    EXPECT_TRUE(c->Footer()->ToolTips());
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);
}

// The list's filter takes the wildcard of its data set's kind: the in-memory table's "%", a handler's
// own for the classes it serves, "*" for any other data set (the framework's filter reads it).
class TQuestionMarkHandler : public TDataSetHandlerVz {
    SDELKA_CLASS(TQuestionMarkHandler, TDataSetHandlerVz)
protected:
    TQuestionMarkHandler() : TDataSetHandlerVz(TTestTableDataSet::StaticClass()) {}

public:
    String GetLikeWildcardForSeveralCharacters() override { return u"?"_S; }
};

TEST_F(AxisDataList, TheOpenListFiltersWithTheWildcardOfItsDataSetsKind) {
    auto* plain = New<TTestTableDataSet>(Form);
    plain->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    plain->CreateDataSet();
    for (const char16_t* s : {u"Резка", u"Сварка", u"Абразив"}) plain->AppendRecord({Variant(String::fromUtf16(s))});
    TColumnDropDownBoxVz* box = DeptList();
    box->SetListSourceAutoFilter(true);
    EXPECT_EQ(box->GetLikeWildcardForSeveralCharacters(), u"%"_S);
    ASSERT_TRUE(Open());
    SendKey(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, u"С"_S);
    EXPECT_EQ(Depts->Filter(), u"[Title] like 'С%'"_S);
    EXPECT_EQ(Depts->RecordCount(), 1);
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);

    DeptSrc->SetDataSet(plain);
    EXPECT_EQ(box->GetLikeWildcardForSeveralCharacters(), u"*"_S);
    ASSERT_TRUE(Open());
    SendKey(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, u"С"_S);
    EXPECT_EQ(plain->Filter(), u"[Title] like 'С*'"_S);
    EXPECT_EQ(plain->RecordCount(), 1);
    SendKey(QApplication::focusWidget(), Qt::Key_Escape);

    auto* handler = New<TQuestionMarkHandler>();
    RegisterDataSetHandler(handler);
    EXPECT_EQ(box->GetLikeWildcardForSeveralCharacters(), u"?"_S);
    UnregisterDataSetHandler(handler);
}

}  // namespace
namespace {

// The open list's data set closed or freed, or the list source freed meanwhile: the list closes
// without choosing, the keys that follow reach the editor without an error, and a closed list does
// not open again.
TEST_F(AxisDataList, AnOpenListWhoseDataGoesClosesWithoutChoosing) {
    TScriptedResponder Resp;
    TResponderScope Scope(&Resp);
    struct Case {
        const char* What;
        std::function<void()> Meanwhile;
    } Cases[] = {
        {"the list table closed", [&] { Depts->Close(); }},
        {"the list table freed", [&] { FreeAndNil(Depts); }},
    };
    for (const Case& C : Cases) {
        TearDown();
        SetUp();
        Resp.Clear();
        DeptList()->SetListSourceAutoFilter(true);
        ASSERT_TRUE(Open()) << C.What;
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        C.Meanwhile();
        Application->ProcessMessages();
        EXPECT_FALSE(Edit()->ListVisible()) << C.What;
        EXPECT_EQ(Edit()->Text(), u"Резка"_S) << C.What;
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << C.What;
        SendKey(f, Qt::Key_Down, Qt::AltModifier);
        EXPECT_FALSE(Edit()->ListVisible()) << C.What << ": no list to open";
        SendKey(f, Qt::Key_Return);
        SendKey(f, Qt::Key_Escape);
        Application->ProcessMessages();
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"Резка"_S) << C.What;
        for (const TScriptedResponder::TCall& Call : Resp.Calls()) ADD_FAILURE() << C.What << ": " << Call.Text.toStdString();
    }
}

}  // namespace
