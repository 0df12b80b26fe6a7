// The edit-buttons box of a picture bar without text editing: it stands at the right of the
// current cell while that cell is the picture's, goes when the current cell moves to a text bar,
// follows the cell when the grid scrolls, and its buttons run the bar's handlers or the picture
// editor.
#include "testaxisgrid.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "platform/gui/hints.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/streams.h"
#include "support/input.h"

#include <functional>

#include <gtest/gtest.h>

namespace editbuttonsbox_test {

class EditButtonsBox : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Pic"_S, ftGraphic);
        T->CreateDataSet();
        TBitmap bmp;
        bmp.SetSize(6, 6);
        TMemoryStream bytes;
        bmp.SaveToStream(&bytes);
        const auto* p = static_cast<const Byte*>(bytes.Memory());
        for (int i = 0; i < 12; ++i) {
            T->Append();
            T->FieldByName(u"Name"_S)->SetAsString(u"n"_S + IntToStr(i));
            T->FieldByName(u"Pic"_S)->SetAsBytes(TBytes(p, p + bytes.Size()));
            T->Post();
        }
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TTestAxisGridVz>(Form);
        G->SetBounds(0, 0, 400, 200);
        G->SetParent(Form);
        G->SetDrawGraphicData(true);
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        Pic = G->FindFieldColumn(u"Pic"_S);
        Pic->EditButton()->SetVisible(true);
        Pic->EditButton()->SetStyle(ebsEllipsisVz);
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        EditPictureRoutine() = SavedRoutine;
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    // The box shows in the current cell, right-aligned, as high as the cell.
    void ExpectInCurrentCell() {
        ASSERT_TRUE(G->IsEditButtonsBoxVisible());
        const TRect cell = G->CellRect(G->Col(), G->Row());
        const TRect box = G->GetEditButtonsBox()->BoundsRect();
        EXPECT_EQ(box.Right, cell.Right);
        EXPECT_EQ(box.Top, cell.Top);
        EXPECT_EQ(box.Bottom, cell.Bottom);
        EXPECT_EQ(box.Width(), G->GetEditButtonsBox()->ButtonsWidth());
    }
    void Press(TEditButtonControlVz* C) {
        C->DoMouseDown(mbLeft, {ssLeft}, 2, 2);
        C->DoMouseUp(mbLeft, {}, 2, 2);
    }

    TEditPictureRoutineVz SavedRoutine = EditPictureRoutine();
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TTestAxisGridVz* G = nullptr;
    TAxisBarVz* Pic = nullptr;
};

TEST_F(EditButtonsBox, StandsInThePictureBarsCurrentCellOnlyAndFollowsIt) {
    ASSERT_TRUE(Pic->UseInCellEditButtons());
    EXPECT_FALSE(G->IsEditButtonsBoxVisible());  // the current cell is the name's
    G->SetCol(Pic->Index() + 1);
    ExpectInCurrentCell();
    ASSERT_EQ(G->GetEditButtonsBox()->ButtonsCount(), 1);
    // An additional button adds its control; a hidden main button leaves the other alone.
    Pic->EditButtons()->Add();
    G->SetRow(2);
    ExpectInCurrentCell();
    ASSERT_EQ(G->GetEditButtonsBox()->ButtonsCount(), 2);
    const int both = G->GetEditButtonsBox()->ButtonsWidth();
    Pic->EditButton()->SetVisible(false);
    G->SetRow(3);
    ExpectInCurrentCell();
    EXPECT_LT(G->GetEditButtonsBox()->ButtonsWidth(), both);
    // No visible button: no box.
    Pic->EditButtons()->Items(0)->SetVisible(false);
    G->SetRow(4);
    EXPECT_FALSE(G->IsEditButtonsBoxVisible());
    Pic->EditButton()->SetVisible(true);
    G->SetRow(5);
    ExpectInCurrentCell();
    // Scrolled, the box moves with its cell.
    G->SetRow(11);
    Application->ProcessMessages();
    ExpectInCurrentCell();
    // A text bar has no box.
    G->SetCol(G->FindFieldColumn(u"Name"_S)->Index() + 1);
    EXPECT_FALSE(G->IsEditButtonsBoxVisible());
}

// The current cell sized, or pushed along by a column or row before it: the box keeps to the
// cell's right edge and height.
TEST_F(EditButtonsBox, FollowsItsCellWhenAColumnOrRowIsSized) {
    G->SetCol(Pic->Index() + 1);
    G->SetRow(2);
    ExpectInCurrentCell();
    const std::function<void()> steps[] = {
        [&] { G->SetColWidths(Pic->Index() + 1, 160); },  // its own column
        [&] { G->SetColWidths(1, 40); },                  // a column before it
        [&] { G->SetRowHeights(2, 40); },                 // its own row
        [&] { G->SetRowHeights(1, 30); },                 // a row above it
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i]();
        Application->ProcessMessages();
        ExpectInCurrentCell();
    }
}

TEST_F(EditButtonsBox, ItsButtonRunsThePictureEditorUnlessTheBarsHandlerTakesThePress) {
    int edits = 0;
    EditPictureRoutine() = [&](TPicture* P) {
        ++edits;
        TBitmap big;
        big.SetSize(9, 9);
        P->Assign(&big);
        return true;
    };
    G->SetCol(Pic->Index() + 1);
    ASSERT_TRUE(G->IsEditButtonsBoxVisible());
    TEditButtonControlVz* c = G->GetEditButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Visible());
    Press(c);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(G->TWinControl::Focused());
    EXPECT_EQ(G->LoadPictureFromBlobField(Pic)->Width(), 9);  // the edited picture is the field's
    T->Post();
    // A click handler that handles the press keeps the default action away.
    int clicks = 0;
    Pic->EditButton()->OnEditButtonClick = [&](TObject*, bool& Handled) {
        ++clicks;
        Handled = true;
    };
    G->SetRow(2);
    c = G->GetEditButtonsBox()->Entry(0).EditButtonControl;
    Press(c);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edits, 1);
}

// An additional button with a menu of its own drops it below its control when pressed, and the
// press ends there: no default action after it.
TEST_F(EditButtonsBox, AnAdditionalButtonsMenuDropsDownBelowItsControl) {
    int edits = 0;
    EditPictureRoutine() = [&](TPicture*) {
        ++edits;
        return false;
    };
    TPopupMenu* menu = New<TPopupMenu>(Form);
    TEditButtonVz* b = Pic->EditButtons()->Add();
    b->SetStyle(ebsEllipsisVz);
    b->SetDefaultAction(true);
    b->SetDropdownMenu(menu);
    G->SetCol(Pic->Index() + 1);
    ASSERT_TRUE(G->IsEditButtonsBoxVisible());
    ASSERT_EQ(G->GetEditButtonsBox()->ButtonsCount(), 2);
    TEditButtonControlVz* c = G->GetEditButtonsBox()->Entry(1).EditButtonControl;
    ASSERT_NE(c, nullptr);
    std::vector<std::pair<TCustomPopupMenu*, TPoint>> shown;
    const TPopupMenuHook saved = TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* M, int X, int Y) {
        shown.emplace_back(M, TPoint(X, Y));
        return static_cast<TMenuItem*>(nullptr);
    });
    Press(c);
    TCustomPopupMenu::SetPopupHook(saved);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, menu);
    EXPECT_EQ(shown[0].second, c->ClientToScreen(TPoint(0, c->Height())));
    EXPECT_EQ(edits, 0);
    // Without its menu the same button runs the default action.
    b->SetDropdownMenu(nullptr);
    G->SetRow(2);
    Press(G->GetEditButtonsBox()->Entry(1).EditButtonControl);
    EXPECT_EQ(edits, 1);
}

// The hint over a cell's edit button is the button's, asked again once the pointer leaves the
// button, and it goes after the application's hint pause.
TEST_F(EditButtonsBox, AnInCellButtonsHintCoversTheButtonOnly) {
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    name->SetAlwaysShowEditButton(true);
    name->EditButton()->SetVisible(true);
    name->EditButton()->SetHint(u"Выбрать"_S);
    Application->ProcessMessages();
    const TGridCoord cell{name->Index() + 1, 2};
    const TRect r = G->CellRect(cell.X, cell.Y);
    const TPoint over(r.Right - 4, r.Top + 4);
    TDBAxisGridDataHintParamsVz p;
    G->DefaultFillDataHintShowInfo(over, cell, name, &p);
    EXPECT_EQ(p.HintStr, u"Выбрать"_S);
    EXPECT_TRUE(p.CursorRect.Contains(over));
    EXPECT_LE(p.CursorRect.Right, r.Right);  // at the cell's right, inside its frame
    EXPECT_GE(p.CursorRect.Right, r.Right - 2);
    EXPECT_GT(p.CursorRect.Left, r.Left + 10);  // the button, not the whole cell
    EXPECT_EQ(p.HideTimeout, HintHidePause());
    TDBAxisGridDataHintParamsVz text;
    G->DefaultFillDataHintShowInfo(TPoint(r.Left + 4, r.Top + 4), cell, name, &text);
    EXPECT_NE(text.HintStr, u"Выбрать"_S);
}

// A press on the edit button drawn in another record's cell makes the cell current, and the
// editor's own button takes the press: drawn pressed while the mouse holds it, clicked by the
// release.
TEST_F(EditButtonsBox, AnEditButtonDrawnInACellIsPressedWhileTheMouseHoldsIt) {
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    name->SetAlwaysShowEditButton(true);
    name->SetButtonStyle(cbsEllipsis);
    int clicks = 0;
    name->EditButton()->OnEditButtonClick = [&](TObject*, bool& Handled) {
        ++clicks;
        Handled = true;
    };
    Application->ProcessMessages();
    const TRect r = G->CellRect(name->Index() + 1, 3);
    const QPoint at(r.Right - 6, (r.Top + r.Bottom) / 2);
    const QRect button(at.x() - 4, r.Top + 1, 8, r.Height() - 2);
    sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonPress, at);
    Application->ProcessMessages();
    EXPECT_EQ(G->Row(), 3);
    ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
    EXPECT_NE(G->InCellPressTarget(), nullptr);
    EXPECT_EQ(clicks, 0);
    const QImage held = G->Handle()->grab().toImage().copy(button);
    sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonRelease, at);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(G->InCellPressTarget(), nullptr);
    const QImage up = G->Handle()->grab().toImage().copy(button);
    EXPECT_NE(held, up);  // the pressed face, then the raised one
}

// The box holds the buttons of one bar: when that bar goes (deleted, or a default bar dropped by
// the layout that follows closing the data set) the box is hidden and emptied, so no press on it
// reaches the bar that went; on the next picture cell it is filled again from its bar.
TEST_F(EditButtonsBox, GoesHiddenAndEmptyWithItsBar) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "default bars, data set closed" : "the bar deleted");
        if (close) {
            G->AxisBars()->Clear();
            G->LayoutChanged();
            Pic = G->FindFieldColumn(u"Pic"_S);
            ASSERT_NE(Pic, nullptr);
            ASSERT_FALSE(Pic->Stored());
            Pic->EditButton()->SetVisible(true);
            Pic->EditButton()->SetStyle(ebsEllipsisVz);
        }
        G->SetCol(Pic->Index() + 1);
        G->SetRow(1);
        G->SetCol(Pic->Index() + 1);
        ASSERT_TRUE(G->IsEditButtonsBoxVisible());
        int clicks = 0;
        Pic->EditButton()->OnEditButtonClick = [&](TObject*, bool& Handled) {
            ++clicks;
            Handled = true;
        };
        if (close) T->Close();
        else G->AxisBars()->Delete(Pic->Index());
        Pic = nullptr;
        TEditButtonsBoxVz* box = G->GetEditButtonsBox();
        EXPECT_FALSE(G->IsEditButtonsBoxVisible());
        for (int i = 0; i < box->ButtonsCount(); ++i) EXPECT_EQ(box->Entry(i).EditButton, nullptr) << i;
        // What a stale box would still offer to the mouse: each press must reach no bar.
        for (int i = 0; i < box->ButtonsCount(); ++i) Press(box->Entry(i).EditButtonControl);
        EXPECT_EQ(clicks, 0);
        if (close) {
            T->Open();
            Pic = G->FindFieldColumn(u"Pic"_S);
            ASSERT_NE(Pic, nullptr);
            EXPECT_FALSE(G->IsEditButtonsBoxVisible());
        } else {
            Pic = G->AxisBars()->Add();
            Pic->SetStored(true);
            Pic->SetFieldName(u"Pic"_S);
            Pic->EditButton()->SetVisible(true);
            Pic->EditButton()->SetStyle(ebsEllipsisVz);
            G->SetCol(1);
            G->SetCol(Pic->Index() + 1);
            ASSERT_TRUE(G->IsEditButtonsBoxVisible());
            EXPECT_EQ(box->ButtonsCount(), 1);
        }
    }
}

// A handler of a button in the box (the grid's own, the main button's or an additional button's,
// on the press or on the click) that takes the bar or the button away ends the press or the click
// there: nothing of the freed bar or button is read afterwards.
TEST_F(EditButtonsBox, AHandlerThatTakesItsBarOrButtonAwayEndsThePress) {
    int edits = 0;
    EditPictureRoutine() = [&](TPicture*) {
        ++edits;
        return false;
    };
    struct Case {
        const char* Name;
        int Entry;  // 0: the main button, 1: the additional one
        std::function<void(TAxisBarVz*, TEditButtonVz*, std::function<void()>)> Arrange;
        bool TakesButtonOnly;
    };
    const Case cases[] = {
        {"the grid's click handler deletes the bar", 0,
         [&](TAxisBarVz*, TEditButtonVz*, std::function<void()> Take) { G->OnEditButtonClick = [Take](TObject*) { Take(); }; },
         false},
        {"the main button's click handler deletes the bar", 0,
         [](TAxisBarVz* Bar, TEditButtonVz*, std::function<void()> Take) {
             Bar->EditButton()->OnEditButtonClick = [Take](TObject*, bool&) { Take(); };
         },
         false},
        {"the main button's down handler deletes the bar", 0,
         [](TAxisBarVz* Bar, TEditButtonVz*, std::function<void()> Take) {
             Bar->EditButton()->OnEditButtonDown = [Take](TObject*, bool, bool&, bool&) { Take(); };
         },
         false},
        {"an additional button's click handler deletes it", 1,
         [](TAxisBarVz*, TEditButtonVz* B, std::function<void()> Take) { B->OnClick = [Take](TObject*, bool&) { Take(); }; },
         true},
        {"an additional button's down handler deletes it", 1,
         [](TAxisBarVz*, TEditButtonVz* B, std::function<void()> Take) {
             B->OnDown = [Take](TObject*, bool, bool&, bool&) { Take(); };
         },
         true},
        {"an additional button's click handler deletes the bar", 1,
         [](TAxisBarVz*, TEditButtonVz* B, std::function<void()> Take) { B->OnClick = [Take](TObject*, bool&) { Take(); }; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        EditPictureRoutine() = [&](TPicture*) {
            ++edits;
            return false;
        };
        TEditButtonVz* extra = Pic->EditButtons()->Add();
        extra->SetStyle(ebsEllipsisVz);
        extra->SetVisible(true);
        extra->SetDefaultAction(true);
        Pic->EditButton()->SetDefaultAction(true);
        TAxisBarVz* bar = Pic;
        c.Arrange(bar, extra, [&, bar, extra, only = c.TakesButtonOnly] {
            if (only) extra->Free();
            else G->AxisBars()->Delete(bar->Index());
        });
        G->SetCol(Pic->Index() + 1);
        ASSERT_TRUE(G->IsEditButtonsBoxVisible());
        ASSERT_EQ(G->GetEditButtonsBox()->ButtonsCount(), 2);
        edits = 0;
        // The press may take the control away with its button: no release comes to it then.
        const TWeakRef<TEditButtonControlVz> control(G->GetEditButtonsBox()->Entry(c.Entry).EditButtonControl);
        control->DoMouseDown(mbLeft, {ssLeft}, 2, 2);
        if (control) control->DoMouseUp(mbLeft, {}, 2, 2);
        Application->ProcessMessages();
        EXPECT_EQ(edits, 0);
        G->OnEditButtonClick = nullptr;
        if (!c.TakesButtonOnly) Pic = nullptr;
    }
}

}  // namespace editbuttonsbox_test

