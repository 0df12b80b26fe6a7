// The axis grid's in-place editor driven by keys as the user gives them: the pick list opened,
// walked, closed with Escape and with Enter, completion from a lookup list and from a pick list,
// Delete and Backspace in list columns, the clipboard, the edit buttons and the MRU list.
#include "testaxisgrid.h"

#include "grid/axis/columndropdownboxvz.h"
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/base/listboxvz.h"
#include "grid/base/mrulistvz.h"
#include "grid/base/specrowvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/qthost.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "platform/gui/shortcuts.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <string_view>
#include <utility>

namespace {

using namespace sdelka::test;

class AxisInplace : public ::testing::Test {
protected:
    void SetUp() override {
        Scope = std::make_unique<TResponderScope>(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 640, 300);
        Depts = New<TMemTableVz>(Form);
        Depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
        Depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        Depts->CreateDataSet();
        Depts->AppendRecord({Variant(u"1"_S), Variant(u"Резка"_S)});
        Depts->AppendRecord({Variant(u"2"_S), Variant(u"Сварка"_S)});
        Depts->AppendRecord({Variant(u"3"_S), Variant(u"Сборка"_S)});
        Depts->AppendRecord({Variant(u"4"_S), Variant(u"Abacus"_S)});
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
        T->FieldDefs()->Add(u"Kind"_S, ftString, 5);
        T->FieldDefs()->Add(u"Dept"_S, ftString, 5);
        for (int i = 0; i < T->FieldDefs()->Count(); ++i) T->FieldDefs()->Items(i)->CreateField(T);
        TField* look = New<TWideStringField>(T);
        look->SetFieldName(u"DeptTitle"_S);
        look->SetFieldKind(fkLookup);
        look->SetSize(20);
        look->SetKeyFields(u"Dept"_S);
        look->SetLookupDataSet(Depts);
        look->SetLookupKeyFields(u"Code"_S);
        look->SetLookupResultField(u"Title"_S);
        look->SetDataSet(T);
        T->CreateDataSet();
        T->FieldByName(u"Dept"_S)->SetVisible(false);
        T->AppendRecord({Variant(1), Variant(u"Болт"_S), Variant(1.0), Variant(u"1"_S), Variant(u"1"_S)});
        T->AppendRecord({Variant(2), Variant(u"Гайка"_S), Variant(2.0), Variant(u"2"_S), Variant(u"2"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = ShowTestAxisGrid(Form, Src, 640, 300);
    }
    void TearDown() override {
        if (T->State() != dsBrowse) T->Cancel();
        FreeAndNil(Form);
        Application->ProcessMessages();
        // Every error the editor raised would have reached the user as a message box.
        for (const TScriptedResponder::TCall& c : Resp.Calls()) ADD_FAILURE() << c.Text.toStdString();
        Scope.reset();
    }
    TAxisBarVz* Bar(const char16_t* Field) { return G->FindFieldColumn(String::fromUtf16(Field)); }
    TDBAxisGridInplaceEdit* Edit() { return dynamic_cast<TDBAxisGridInplaceEdit*>(G->InplaceEditor()); }
    // Selects the bar's column and answers the editor's text window.
    QWidget* Enter(TAxisBarVz* B) {
        G->SetCol(B->Index() + 1);
        Application->ProcessMessages();
        QWidget* w = QApplication::focusWidget();
        EXPECT_TRUE(Edit() && Edit()->Visible());
        EXPECT_EQ(w, Edit()->EditCoreControl()->Handle());
        return w;
    }
    static void Type(QWidget* W, const String& Text) {
        for (QChar c : Text) SendKey(W, Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    String Selected() { return Edit()->SelText(); }

    TScriptedResponder Resp;
    std::unique_ptr<TResponderScope> Scope;
    TForm* Form = nullptr;
    TMemTableVz* Depts = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TTestAxisGridVz* G = nullptr;
};

// Ten pick-list items and four keys: the list shows four. Escape gives back the text the cell had,
// Enter writes the chosen item's key through the data link.
TEST_F(AxisInplace, APickListWalkedWithArrowsClosesWithEscapeUnchangedAndWithEnterIntoTheField) {
    TAxisBarVz* kind = Bar(u"Kind");
    for (const char16_t* s : {u"Сталь", u"Медь", u"Латунь", u"Бронза", u"Олово", u"Цинк", u"Никель", u"Хром",
                              u"Титан", u"Свинец"})
        kind->PickList()->Add(String::fromUtf16(s));
    for (const char16_t* s : {u"1", u"2", u"3", u"4"}) kind->KeyList()->Add(String::fromUtf16(s));
    QWidget* w = Enter(kind);
    EXPECT_EQ(Edit()->EditStyle(), esPickList);
    EXPECT_EQ(Edit()->Text(), u"Сталь"_S);
    ASSERT_GE(Edit()->ButtonCount(), 1);
    EXPECT_TRUE(Edit()->ButtonControl(0)->Visible());
    EXPECT_GT(Edit()->ButtonsWidth(), 0);

    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    TPopupListboxFormVz* list = Edit()->PickList();
    EXPECT_EQ(list->Items()->Count(), 4);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_TRUE(Edit()->ButtonControl(0)->AlwaysDown());
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(Edit()->Text(), u"Латунь"_S);
    SendKey(w, Qt::Key_Escape);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_FALSE(list->Visible());
    EXPECT_FALSE(Edit()->ButtonControl(0)->AlwaysDown());
    EXPECT_EQ(Edit()->Text(), u"Сталь"_S);
    EXPECT_EQ(G->EditText(), u"Сталь"_S);
    EXPECT_EQ(T->State(), dsBrowse);

    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"Бронза"_S);
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"4"_S);
    EXPECT_EQ(Edit()->Text(), u"Бронза"_S);
}

// With the pick list open, a paste selects the item it names and Delete selects none: Enter then
// takes what the editor shows, not the item the list had selected before.
TEST_F(AxisInplace, APasteOrDeleteInAnOpenPickListIsWhatEnterTakes) {
    TAxisBarVz* kind = Bar(u"Kind");
    kind->PickList()->Add(u"Да"_S);
    kind->PickList()->Add(u"Нет"_S);
    kind->KeyList()->Add(u"1"_S);
    kind->KeyList()->Add(u"2"_S);
    QWidget* w = Enter(kind);
    ASSERT_EQ(Edit()->Text(), u"Да"_S);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    TPopupListboxFormVz* list = Edit()->PickList();
    ASSERT_EQ(list->ItemIndex(), 0);
    Clipboard()->SetAsText(u"не"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"Нет"_S);
    EXPECT_EQ(list->ItemIndex(), 1);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"Нет"_S);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);

    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_Delete);
    EXPECT_EQ(Edit()->Text(), String());
    EXPECT_EQ(list->ItemIndex(), -1);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), String());
    EXPECT_TRUE(VarIsNull(G->EditKeyValue()));
    T->Cancel();
}

TEST_F(AxisInplace, APickListResizedByItsGripKeepsItsWholeRowsAndWidthOnTheBar) {
    TAxisBarVz* name = Bar(u"Name");
    for (int i = 0; i < 12; ++i) name->PickList()->Add(QStringLiteral("Деталь %1").arg(i));
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    TPopupListboxFormVz* list = Edit()->PickList();
    ASSERT_TRUE(list->Visible());
    EXPECT_EQ(list->ClientHeight() / list->ItemHeight(), 7);
    // The user's grip: 7.6 rows tall.
    list->SetSizeGripResized(true);
    list->TPopupInactiveFormVz::SetBounds(list->Left(), list->Top(), 240,
                                          list->ItemHeight() * 76 / 10 + list->GetBorderSize());
    SendKey(w, Qt::Key_Escape);
    EXPECT_EQ(name->DropDownRows(), 7u);
    EXPECT_EQ(name->DropDownWidth(), 240);
}

// A short pick list has no scroll bars and so no grip to size it by, unless the bar asks for one.
TEST_F(AxisInplace, APickListShowsItsSizeGripOnlyWhenTheBarAsksForIt) {
    TAxisBarVz* name = Bar(u"Name");
    name->PickList()->Add(u"Болт"_S);
    name->PickList()->Add(u"Гайка"_S);
    QWidget* w = Enter(name);
    for (const bool sizing : {true, false}) {
        name->SetDropDownSizing(sizing);
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        TPopupListboxFormVz* list = Edit()->PickList();
        ASSERT_TRUE(list && list->Visible());
        Application->ProcessMessages();
        TSizeGripPanelVz* corner = list->ListGrid()->CornerScrollBarPanelControl();
        ASSERT_TRUE(corner);
        EXPECT_EQ(corner->Width() > 0, sizing) << sizing;
        SendKey(w, Qt::Key_Escape);
    }
}

// The open pick list stands in a sunken frame of two pixels around whole rows.
TEST_F(AxisInplace, APickListDrawsItsFrameAroundWholeRows) {
    TAxisBarVz* name = Bar(u"Name");
    name->PickList()->Add(u"Болт"_S);
    name->PickList()->Add(u"Гайка"_S);
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    TPopupListboxFormVz* list = Edit()->PickList();
    ASSERT_TRUE(list && list->Visible());
    Application->ProcessMessages();
    TPopupListboxGridVz* grid = list->ListGrid();
    ASSERT_EQ(list->GetBorderSize(), 4);
    EXPECT_EQ(grid->Height(), 2 * list->ItemHeight() + 4);
    const QImage img = sdelka::test::GrabClient(grid);
    auto rgb = [](TColor C) { return ColorToQColor(C).rgb(); };
    const int midY = img.height() / 2, midX = img.width() / 2;
    EXPECT_EQ(img.pixel(0, midY), rgb(clBtnShadow));
    EXPECT_EQ(img.pixel(midX, 0), rgb(clBtnShadow));
    EXPECT_EQ(img.pixel(img.width() - 1, midY), rgb(clBtnHighlight));
    EXPECT_EQ(img.pixel(midX, img.height() - 1), rgb(clBtnHighlight));
    SendKey(w, Qt::Key_Escape);
}

// Typed letters complete the name from the lookup list; the completion is selected and the key of
// the found row is the grid's edit key, written when the user moves off the record.
TEST_F(AxisInplace, TypingInALookupColumnCompletesACyrillicNameAndWritesItsKey) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    ASSERT_NE(dept, nullptr);
    QWidget* w = Enter(dept);
    EXPECT_EQ(Edit()->EditStyle(), esLookupDataList);
    EXPECT_EQ(Edit()->Text(), u"Резка"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"с"_S);
    EXPECT_EQ(Edit()->Text(), u"Сварка"_S);
    EXPECT_EQ(Selected(), u"варка"_S);
    EXPECT_EQ(G->EditKeyValue().AsString(), u"2"_S);
    Type(w, u"б"_S);
    EXPECT_EQ(Edit()->Text(), u"Сборка"_S);
    EXPECT_EQ(Selected(), u"орка"_S);
    EXPECT_EQ(G->EditKeyValue().AsString(), u"3"_S);
    // A letter that no name continues with changes nothing in a column limited to its list.
    Type(w, u"ж"_S);
    EXPECT_EQ(Edit()->Text(), u"Сборка"_S);
    EXPECT_EQ(G->EditKeyValue().AsString(), u"3"_S);
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(T->RecNo(), 2);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"3"_S);
    EXPECT_EQ(T->FieldByName(u"DeptTitle"_S)->AsString(), u"Сборка"_S);
}

// A list source on the drop-down box makes a data-list column: typing completes from the list
// field (the box's own, else the list's field of the bar's name, else its first field) and the
// completed text is what the field takes. The list source going away makes it a plain column.
TEST_F(AxisInplace, ADropDownBoxListSourceMakesADataListColumnThatCompletesFromTheList) {
    TAxisBarVz* name = Bar(u"Name");
    TDataSource* listSrc = New<TDataSource>(Form);
    listSrc->SetDataSet(Depts);
    name->DropDownBox()->SetListSource(listSrc);
    EXPECT_EQ(name->GetBarType(), ctDataList);
    EXPECT_EQ(name->ListDataSet(), Depts);
    EXPECT_EQ(name->GetDropDownBoxListField(), u"Code"_S);  // no "Name" in the list: its first field
    name->DropDownBox()->SetListFieldNames(u"Title;Code"_S);
    EXPECT_EQ(name->GetDropDownBoxListField(), u"Title"_S);
    EXPECT_TRUE(name->EditButton()->Visible());

    QWidget* w = Enter(name);
    EXPECT_EQ(Edit()->EditStyle(), esDataList);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"сб"_S);
    EXPECT_EQ(Edit()->Text(), u"Сборка"_S);
    EXPECT_EQ(Selected(), u"орка"_S);
    SendKey(w, Qt::Key_Down);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сборка"_S);

    listSrc->Free();
    EXPECT_EQ(name->DropDownBox()->ListSource(), nullptr);
    EXPECT_EQ(name->GetBarType(), ctCommon);
}

TEST_F(AxisInplace, CompletionFindsOtherCaseOnlyWhenTheBarSearchesCaseInsensitively) {
    struct Case {
        bool Insensitive, Limit;
        const char16_t* Text;
        const char16_t* Selection;
        bool KeyNull;
    };
    const Case cases[] = {
        {true, true, u"Abacus", u"acus", false},
        {false, true, u"", u"", true},
        {false, false, u"ab", u"", true},
    };
    TAxisBarVz* dept = Bar(u"DeptTitle");
    for (const Case& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Text).toStdString());
        dept->SetCaseInsensitiveTextSearch(c.Insensitive);
        dept->SetLimitTextToListValues(c.Limit);
        QWidget* w = Enter(dept);
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        SendKey(w, Qt::Key_Delete);
        EXPECT_EQ(Edit()->Text(), u""_S);
        Type(w, u"ab"_S);
        EXPECT_EQ(Edit()->Text(), String::fromUtf16(c.Text));
        EXPECT_EQ(Selected(), String::fromUtf16(c.Selection));
        EXPECT_EQ(VarIsNull(G->EditKeyValue()), c.KeyNull);
        T->Cancel();
        G->SetCol(1);
    }
}

TEST_F(AxisInplace, DeleteAndBackspaceKeepAListColumnInsideItsList) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    QWidget* w = Enter(dept);
    // Delete with the whole text selected clears both the text and the key.
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_Delete);
    EXPECT_EQ(Edit()->Text(), u""_S);
    EXPECT_TRUE(VarIsNull(G->EditKeyValue()));
    EXPECT_EQ(T->State(), dsEdit);
    T->Cancel();

    // Backspace in a limited pick list only moves the caret.
    TAxisBarVz* name = Bar(u"Name");
    name->PickList()->Add(u"Болт"_S);
    name->PickList()->Add(u"Гайка"_S);
    name->SetLimitTextToListValues(true);
    w = Enter(name);
    Edit()->SetSel(4, 0);
    SendKey(w, Qt::Key_Backspace);
    EXPECT_EQ(Edit()->Text(), u"Болт"_S);
    EXPECT_EQ(Edit()->SelStart(), 3);
    // Delete of a part of the text is refused without a not-in-list handler.
    Edit()->SetSel(1, 2);
    SendKey(w, Qt::Key_Delete);
    EXPECT_EQ(Edit()->Text(), u"Болт"_S);
    // Typing completes from the pick list.
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"г"_S);
    EXPECT_EQ(Edit()->Text(), u"Гайка"_S);
    EXPECT_EQ(Selected(), u"айка"_S);
}

TEST_F(AxisInplace, PasteCompletesInListColumnsAndCopyTakesTheCellText) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    QWidget* w = Enter(dept);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->AsText(), u"Резка"_S);

    Clipboard()->SetAsText(u"Сва"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"Сварка"_S);
    EXPECT_EQ(Selected(), u"рка"_S);
    EXPECT_EQ(G->EditKeyValue().AsString(), u"2"_S);
    // A text that names no row is not pasted into a limited lookup column.
    Clipboard()->SetAsText(u"Покраска"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"Сварка"_S);
    T->Cancel();

    // A key pick list that does not limit its text takes the pasted text and keeps its key.
    TAxisBarVz* kind = Bar(u"Kind");
    kind->PickList()->Add(u"Да"_S);
    kind->PickList()->Add(u"Нет"_S);
    kind->KeyList()->Add(u"1"_S);
    kind->KeyList()->Add(u"2"_S);
    kind->SetLimitTextToListValues(false);
    w = Enter(kind);
    EXPECT_EQ(Edit()->Text(), u"Да"_S);
    const Variant key = G->EditKeyValue();
    Clipboard()->SetAsText(u"Может быть"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"Может быть"_S);
    EXPECT_TRUE(VarEqualsVz(G->EditKeyValue(), key));
    Clipboard()->SetAsText(u"не"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"Нет"_S);
    EXPECT_EQ(G->EditKeyValue().AsString(), u"2"_S);
    T->Cancel();

    // An ordinary column pastes within its length.
    w = Enter(Bar(u"Name"));
    Clipboard()->SetAsText(u"Шайба"_S);
    Edit()->SetSel(4, 0);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"БолтШайба"_S);
    EXPECT_EQ(G->EditText(), u"БолтШайба"_S);
}

TEST_F(AxisInplace, AnUpDownButtonStepsByTheIncrementAndOnlyTheFirstFreeButtonCarriesTheDefault) {
    TAxisBarVz* price = Bar(u"Price");
    price->SetButtonStyle(cbsUpDown);
    price->SetIncrement(0.5);
    price->EditButtons()->Add();
    price->EditButtons()->Add();
    Enter(price);
    EXPECT_EQ(Edit()->EditStyle(), esUpDown);
    ASSERT_EQ(Edit()->ButtonCount(), 3);
    EXPECT_TRUE(price->EditButton()->ParentDefinedDefaultAction());
    EXPECT_FALSE(price->EditButtons()->Items(0)->ParentDefinedDefaultAction());
    EXPECT_FALSE(price->EditButtons()->Items(1)->ParentDefinedDefaultAction());
    bool autoRepeat = false, handled = false;
    Edit()->EditButtonDown(Edit()->ButtonControl(0), true, autoRepeat, handled);
    EXPECT_TRUE(handled);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
    Edit()->EditButtonDown(Edit()->ButtonControl(0), false, autoRepeat, handled);
    Edit()->EditButtonDown(Edit()->ButtonControl(0), false, autoRepeat, handled);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 0.5);
    // A handler on the main button passes the default to the first additional button.
    price->EditButton()->OnEditButtonClick = [](TObject*, bool&) {};
    Edit()->UpdateEditButtonsState();
    EXPECT_FALSE(price->EditButton()->ParentDefinedDefaultAction());
    EXPECT_TRUE(price->EditButtons()->Items(0)->ParentDefinedDefaultAction());
    EXPECT_FALSE(price->EditButtons()->Items(1)->ParentDefinedDefaultAction());
}

// A name typed into a lookup column with up/down buttons is written before the spin steps: the
// spin goes on from the typed name's record, not from the one the cell showed before typing. Each
// step shows the name it reached in the editor, and the next spin goes on from there.
TEST_F(AxisInplace, ASpinInALookupColumnStepsOnFromTheNameTypedOrShown) {
    struct Case {
        const char* Name;
        const char16_t* Typed;
        bool Down;
        const char16_t* Keys[2];
        const char16_t* Shown[2];
    } Cases[] = {
        {"a typed name, the lower half", u"Сборка", true, {u"4", u"1"}, {u"Abacus", u"Резка"}},
        {"a typed name, the upper half", u"Сборка", false, {u"2", u"1"}, {u"Сварка", u"Резка"}},
        {"the name shown, the lower half", nullptr, true, {u"2", u"3"}, {u"Сварка", u"Сборка"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* dept = Bar(u"DeptTitle");
        dept->SetButtonStyle(cbsUpDown);
        QWidget* w = Enter(dept);
        ASSERT_EQ(Edit()->EditStyle(), esUpDown);
        if (C.Typed) {
            SendKey(w, Qt::Key_A, Qt::ControlModifier);
            Type(w, String::fromUtf16(C.Typed));
            ASSERT_EQ(Edit()->Text(), String::fromUtf16(C.Typed));
        }
        for (int i = 0; i < 2; ++i) {
            Edit()->SpinValue(C.Down);
            EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), String::fromUtf16(C.Keys[i])) << "spin " << i + 1;
            EXPECT_EQ(Edit()->Text(), String::fromUtf16(C.Shown[i])) << "spin " << i + 1;
        }
        T->Post();
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), String::fromUtf16(C.Keys[1]));
    }
}

// A bar's edit button is pressed only through the editor that edits the bar: another bar answers
// false and ignores the write.
TEST_F(AxisInplace, ABarsEditButtonIsPressedOnlyWhileTheEditorEditsIt) {
    TAxisBarVz* price = Bar(u"Price");
    TAxisBarVz* name = Bar(u"Name");
    price->SetButtonStyle(cbsUpDown);
    Enter(price);
    ASSERT_GE(Edit()->ButtonCount(), 1);
    EXPECT_FALSE(price->EditButtonPressed());
    price->SetEditButtonPressed(true);
    EXPECT_TRUE(price->EditButtonPressed());
    EXPECT_TRUE(Edit()->ButtonControl(0)->AlwaysDown());
    name->SetEditButtonPressed(true);
    EXPECT_FALSE(name->EditButtonPressed());
    price->SetEditButtonPressed(false);
    EXPECT_FALSE(Edit()->ButtonControl(0)->AlwaysDown());
}

TEST_F(AxisInplace, ThePressThatOpensTheListIsNotUndoneByItsClickAndTheNextClickClosesIt) {
    TAxisBarVz* name = Bar(u"Name");
    name->PickList()->Add(u"Болт"_S);
    name->PickList()->Add(u"Гайка"_S);
    Enter(name);
    TEditButtonControlVz* main = Edit()->ButtonControl(0);
    bool autoRepeat = false, handled = false;
    Edit()->EditButtonDown(main, true, autoRepeat, handled);
    EXPECT_TRUE(handled);
    Edit()->EditButtonClick(main);
    EXPECT_TRUE(Edit()->ListVisible());
    Edit()->EditButtonClick(main);
    EXPECT_FALSE(Edit()->ListVisible());
    // A drop-down of the editor that has just closed keeps the press from opening it again.
    PostMessage(Edit()->Handle(), WM_USER, reinterpret_cast<WPARAM>(Edit()->Handle()),
                reinterpret_cast<LPARAM>(static_cast<TObject*>(name->EditButton())));
    EXPECT_TRUE(Edit()->CloseUpMessagePending(nullptr, name->EditButton()));
    main->SetAlwaysDown(true);
    EXPECT_FALSE(Edit()->CloseUpMessagePending(main, name->EditButton()));
    main->SetAlwaysDown(false);
    PurgeMessages(WM_USER);
}

TEST_F(AxisInplace, TheMRUListDropsDownWithTheTypedPrefixAndEnterTakesItsItem) {
    TAxisBarVz* name = Bar(u"Name");
    name->MRUList()->SetActive(true);
    name->MRUList()->Items()->Add(u"Винт М6"_S);
    name->MRUList()->Items()->Add(u"Винт М8"_S);
    name->MRUList()->Items()->Add(u"Шпилька"_S);
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"вин"_S);
    ASSERT_TRUE(name->MRUList()->DroppedDown());
    TMRUListboxVz* mru = Edit()->GetMRUListControl();
    EXPECT_TRUE(mru->Visible());
    EXPECT_EQ(mru->Items()->Count(), 2);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(name->MRUList()->DroppedDown());
    EXPECT_FALSE(mru->Visible());
    EXPECT_EQ(Edit()->Text(), u"Винт М8"_S);
    EXPECT_EQ(G->EditText(), u"Винт М8"_S);
}

// An item taken from the MRU list of a column that writes a key writes that item's key.
TEST_F(AxisInplace, AnMRUItemTakenInAKeyColumnWritesItsKey) {
    Depts->AppendRecord({Variant(u"5"_S), Variant(u"Сварка-2"_S)});
    TAxisBarVz* dept = Bar(u"DeptTitle");
    dept->MRUList()->SetActive(true);
    dept->MRUList()->Items()->Add(u"Сварка-2"_S);
    TAxisBarVz* kind = Bar(u"Kind");
    kind->PickList()->Add(u"Да"_S);
    kind->PickList()->Add(u"Да, но"_S);
    kind->KeyList()->Add(u"1"_S);
    kind->KeyList()->Add(u"2"_S);
    kind->MRUList()->SetActive(true);
    kind->MRUList()->Items()->Add(u"Да, но"_S);
    struct Case {
        TAxisBarVz* Bar;
        const char16_t* Typed;
        const char16_t* Field;
        const char16_t* Key;
    };
    for (const Case& c : {Case{dept, u"Сва", u"Dept", u"5"}, Case{kind, u"Да", u"Kind", u"2"}}) {
        SCOPED_TRACE(c.Bar->FieldName().toStdString());
        QWidget* w = Enter(c.Bar);
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, String::fromUtf16(c.Typed));
        if (!c.Bar->MRUList()->DroppedDown()) Edit()->DropDownMRUList();
        ASSERT_TRUE(c.Bar->MRUList()->DroppedDown());
        ASSERT_EQ(Edit()->GetMRUListControl()->Items()->Count(), 1);
        SendKey(w, Qt::Key_Down);
        SendKey(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        EXPECT_FALSE(c.Bar->MRUList()->DroppedDown());
        EXPECT_EQ(VarToStr(G->EditKeyValue()), String::fromUtf16(c.Key));
        G->UpdateData();
        EXPECT_EQ(T->FieldByName(String::fromUtf16(c.Field))->AsString(), String::fromUtf16(c.Key));
        T->Cancel();
    }
}

// The list's own filter handler hears of every item in the bar's name, and may turn an item away.
TEST_F(AxisInplace, TheMRUListFilterHandlerHearsOfItemsInTheBarsName) {
    TAxisBarVz* name = Bar(u"Name");
    name->MRUList()->SetActive(true);
    for (const String& s : {u"Винт М6"_S, u"Винт М8"_S, u"Шпилька"_S}) name->MRUList()->Items()->Add(s);
    std::vector<TObject*> senders;
    name->MRUList()->OnFilterItem = [&](TObject* Sender, bool& Accept) {
        senders.push_back(Sender);
        // Each pass asks for the three items in turn: the second is turned away.
        if ((senders.size() - 1) % 3 == 1) Accept = false;
    };
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"вин"_S);
    ASSERT_TRUE(name->MRUList()->DroppedDown());
    ASSERT_FALSE(senders.empty());
    for (TObject* s : senders) EXPECT_EQ(s, static_cast<TObject*>(name));
    TMRUListboxVz* mru = Edit()->GetMRUListControl();
    ASSERT_EQ(mru->Items()->Count(), 1);
    EXPECT_EQ(mru->Items()->Strings(0), u"Винт М6"_S);
    name->MRUList()->OnFilterItem = nullptr;
}

// A handler of the bar's MRU list that frees the grid while the typed text drops the list down
// (filling the generated items, filtering an item, or hearing that nothing is left to show) ends
// the drop-down there: neither the list nor the editor is read after the grid went.
TEST_F(AxisInplace, AnMRUListHandlerThatFreesTheGridEndsTheDropDownThere) {
    enum TWhere { FillItems, FilterItem, CloseUpEmpty };
    struct Case {
        const char* Name;
        TWhere Where;
        const char16_t* Typed;
    } Cases[] = {
        {"filling the generated items", FillItems, u"в"},
        {"filtering an item", FilterItem, u"в"},
        {"closing up with nothing to show", CloseUpEmpty, u"ж"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* name = Bar(u"Name");
        TMRUListVz* mru = name->MRUList();
        mru->SetActive(true);
        for (const String& s : {u"Винт М6"_S, u"Винт М8"_S, u"Шпилька"_S}) mru->Items()->Add(s);
        QWidget* w = Enter(name);
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        const TWeakRef<TTestAxisGridVz> alive(G);
        int calls = 0;
        auto freeGrid = [&] {
            if (!G) return;
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        switch (C.Where) {
        case FillItems:
            mru->SetListSourceKind(lskDataSetFieldValuesVz);
            mru->OnFillAutogenItems = [&](TMRUListVz*, TStrings* Items) {
                Items->Add(u"Винт М6"_S);
                freeGrid();
            };
            break;
        case FilterItem: mru->OnFilterItem = [&](TObject*, bool&) { freeGrid(); }; break;
        case CloseUpEmpty: mru->OnSetCloseUp = [&](TObject*, bool) { freeGrid(); }; break;
        }
        Type(w, String::fromUtf16(C.Typed));
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

// The grid's bars are cleared, or its own bars make way for those of another data source, while
// the editor is over one of them (with its MRU list open): the editor lets go of the list that went
// with its bar instead of reading it after it was freed.
TEST_F(AxisInplace, TheEditorLetsGoOfTheMRUListOfABarThatIsGone) {
    G->AxisBars()->SetState(csDefault);
    TAxisBarVz* name = Bar(u"Name");
    name->MRUList()->SetActive(true);
    name->MRUList()->Items()->Add(u"Винт М6"_S);
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"вин"_S);
    ASSERT_TRUE(name->MRUList()->DroppedDown());
    TMRUListboxVz* mru = Edit()->GetMRUListControl();
    TDataSource* depts = New<TDataSource>(Form);
    depts->SetDataSet(Depts);
    G->SetDataSource(depts);
    Application->ProcessMessages();
    EXPECT_EQ(Edit()->MRUList(), nullptr);
    EXPECT_FALSE(mru->Visible());
}

// A bar that wraps its text, in a row tall enough for two lines, edits in a multi-line text
// control laid out over the cell: Up and Down move between the text's lines and leave the row
// only from its first or last line; Ctrl+Enter breaks a line, which goes into the field, and Enter
// does not. A bar that does not wrap has a one-line control, where Ctrl+Enter adds nothing.
TEST_F(AxisInplace, AWrappedCellEditsOnSeveralLinesWhereCtrlEnterBreaksALine) {
    const String longName = u"Болт с головкой под ключ"_S;
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(longName);
    T->Post();
    TAxisBarVz* name = Bar(u"Name");
    name->SetWordWrap(true);
    for (int r = 1; r < G->RowCount(); ++r) G->SetRowHeights(r, 60);
    QWidget* w = Enter(name);
    ASSERT_TRUE(Edit()->WordWrap());
    ASSERT_TRUE(qobject_cast<QPlainTextEdit*>(w));
    GridsVz::TInplaceEditCoreControl* core = Edit()->EditCoreControl();
    ASSERT_GT(core->LineCount(), 1);
    EXPECT_LE(w->width(), G->ColWidths(G->Col()));
    // The text breaks where the cell breaks it: the third word stays on the first line when the
    // cell's text area holds the words up to it.
    TCanvas* measure = G->AxisGridCanvas();
    measure->Font()->Assign(name->Font());
    const int area = G->ColWidths(G->Col()) - 1 - name->GetDataCellHorzOffset();
    const bool fits = measure->TextWidth(longName.left(19)) <= area;
    Edit()->SetSel(17, 0);
    EXPECT_EQ(core->CaretLine(), fits ? 0 : 1);
    Edit()->SetSel(0, 0);
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(G->Row(), 1);
    EXPECT_EQ(core->CaretLine(), 1);
    SendKey(w, Qt::Key_Up);
    SendKey(w, Qt::Key_Up);  // from the first line the key is the grid's: no row above
    EXPECT_EQ(G->Row(), 1);
    EXPECT_EQ(core->CaretLine(), 0);
    Edit()->SetSel(4, 0);
    SendKey(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(Edit()->Text(), longName);
    Edit()->SetSel(4, 0);
    SendKey(w, Qt::Key_Return, Qt::ControlModifier);
    const String broken = longName.left(4) + u"\r\n"_S + longName.mid(4);
    EXPECT_EQ(Edit()->Text(), broken);
    EXPECT_EQ(G->EditText(), broken);
    // From the last line Down leaves the row, which writes the text.
    Edit()->SetSel(Edit()->GetTextLen(), 0);
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(G->Row(), 2);
    ASSERT_TRUE(T->Locate(u"ID"_S, Variant(1), TLocateOptions()));
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), broken);

    // A text bar that does not wrap: one line, and Ctrl+Enter adds no break.
    TAxisBarVz* kindBar = Bar(u"Kind");
    kindBar->SetWordWrap(false);
    w = Enter(kindBar);
    EXPECT_FALSE(Edit()->WordWrap());
    ASSERT_TRUE(qobject_cast<QLineEdit*>(w));
    const String kind = Edit()->Text();
    SendKey(w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), kind);
    // Back to the wrapping bar: the multi-line control again, with the focus.
    w = Enter(name);
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(w));
}

// A press on the main button opens the pick list; moving on with the button held into the list
// and letting go on an item chooses it, as a click on the item would.
TEST_F(AxisInplace, ADragFromTheMainButtonIntoTheOpenListChoosesTheItemWhereItEnds) {
    TAxisBarVz* kind = Bar(u"Kind");
    for (const char16_t* s : {u"1", u"2", u"3", u"4"}) kind->PickList()->Add(String::fromUtf16(s));
    Enter(kind);
    QWidget* host = Edit()->Handle();
    TEditButtonControlVz* main = Edit()->ButtonControl(0);
    const QPointF onButton(main->Left() + main->Width() / 2.0, main->Top() + main->Height() / 2.0);
    SendMouse(host, QEvent::MouseButtonPress, onButton);
    ASSERT_TRUE(Edit()->ListVisible());
    TPopupListboxFormVz* list = Edit()->PickList();
    EXPECT_EQ(list->ItemIndex(), 0);
    // The pointer, still held, over the third item, as the editor's window sees it while it has
    // the mouse.
    auto heldMove = [&](const TPoint& Screen) { SendHeldMove(host, QPoint(Screen.X, Screen.Y)); };
    TControl* rows = list->ListGrid();
    const int h = list->ItemHeight();
    heldMove(rows->ClientToScreen(TPoint(10, h / 2)));
    heldMove(rows->ClientToScreen(TPoint(10, 2 * h + h / 2)));
    EXPECT_TRUE(Edit()->ListVisible());
    const TPoint release = rows->ClientToScreen(TPoint(10, 2 * h + h / 2));
    SendMouse(host, QEvent::MouseButtonRelease, host->mapFromGlobal(QPoint(release.X, release.Y)));
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_FALSE(main->AlwaysDown());
    EXPECT_EQ(Edit()->Text(), u"3"_S);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"3"_S);

    // Let go outside the list (back on the button) after the drag: nothing is chosen.
    SendMouse(host, QEvent::MouseButtonPress, onButton);
    ASSERT_TRUE(Edit()->ListVisible());
    heldMove(rows->ClientToScreen(TPoint(10, h + h / 2)));
    SendMouse(host, QEvent::MouseButtonRelease, onButton);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"3"_S);
}

// A grid or a bar made read-only while a cell is edited keeps what was typed before (the
// record holds it and the post writes it) and takes no more keys: neither a further character nor
// Enter changes it.
TEST_F(AxisInplace, TypedTextSurvivesANewLayoutAndAGridOrBarMadeReadOnly) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
        bool ReadOnlyNow;
        bool StoredBars = false;
        // A stored bar made writable again leaves its field as it is.
        bool FieldStaysReadOnly = false;
    } Cases[] = {
        {"a new layout", [&] { T->FieldByName(u"Kind"_S)->SetVisible(false); }, false},
        {"grid made read-only", [&] { G->SetReadOnly(true); }, true},
        {"bar made read-only", [&] { Bar(u"Name")->SetReadOnly(true); }, true},
        {"stored bar made read-only", [&] { Bar(u"Name")->SetReadOnly(true); }, true, true},
        {"field made read-only", [&] { T->FieldByName(u"Name"_S)->SetReadOnly(true); }, true},
        {"field of a stored bar made read-only", [&] { T->FieldByName(u"Name"_S)->SetReadOnly(true); }, true, true, true},
    };
    for (const Case& C : Cases) {
        G->AxisBars()->SetState(C.StoredBars ? csCustomized : csDefault);
        T->First();
        QWidget* w = Enter(Bar(u"Name"));
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"Шайба"_S);
        ASSERT_EQ(T->State(), dsEdit) << C.Name;
        C.Meanwhile();
        if (C.ReadOnlyNow) {
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Шайба"_S) << C.Name;
            if (QWidget* now = QApplication::focusWidget()) {
                Type(now, u"X"_S);
                SendKey(now, Qt::Key_Return);
            }
            EXPECT_EQ(G->InplaceEditorText().contains(u'X'), false) << C.Name;
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Шайба"_S) << C.Name;
        }
        if (T->State() == dsEdit) T->Post();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Шайба"_S) << C.Name;
        G->SetReadOnly(false);
        Bar(u"Name")->SetReadOnly(false);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->ReadOnly(), C.FieldStaysReadOnly) << C.Name;
        T->FieldByName(u"Name"_S)->SetReadOnly(false);
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(u"Болт"_S);
        T->Post();
        T->FieldByName(u"Kind"_S)->SetVisible(true);
    }
    G->AxisBars()->SetState(csDefault);
    Application->ProcessMessages();
    Enter(Bar(u"Name"));
    // Writable again, the open editor takes keys at once.
    QWidget* w = QApplication::focusWidget();
    ASSERT_TRUE(w && Edit() && w == Edit()->EditCoreControl()->Handle());
    Type(w, u"Z"_S);
    EXPECT_TRUE(Edit()->Text().contains(u'Z'));
    EXPECT_EQ(T->State(), dsEdit);
}

}  // namespace

namespace {

// Text typed before the grid, a bar or the field turns read-only is written first: a field handler
// that frees the grid during that write leaves the switch with nothing of the grid to touch.
TEST_F(AxisInplace, AHandlerThatFreesTheGridWhileTypedTextIsWrittenBeforeAReadOnlySwitchEndsTheSwitch) {
    struct Case {
        const char* Name;
        std::function<void(TAxisBarVz*)> Switch;
        bool StoredBars = false;
    } Cases[] = {
        {"grid made read-only", [&](TAxisBarVz*) { G->SetReadOnly(true); }},
        {"bar made read-only", [&](TAxisBarVz* B) { B->SetReadOnly(true); }},
        {"stored bar made read-only", [&](TAxisBarVz* B) { B->SetReadOnly(true); }, true},
        {"field made read-only", [&](TAxisBarVz*) { T->FieldByName(u"Name"_S)->SetReadOnly(true); }},
    };
    TField* name = T->FieldByName(u"Name"_S);
    for (const Case& C : Cases) {
        if (!G) G = ShowTestAxisGrid(Form, Src, 640, 300);
        G->AxisBars()->SetState(C.StoredBars ? csCustomized : csDefault);
        T->First();
        QWidget* w = Enter(Bar(u"Name"));
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"Шайба"_S);
        ASSERT_EQ(T->State(), dsEdit) << C.Name;
        name->OnChange = [&](TField*) {
            if (G) G->Free();
            G = nullptr;
        };
        C.Switch(Bar(u"Name"));
        EXPECT_EQ(G, nullptr) << C.Name;
        name->OnChange = nullptr;
        EXPECT_EQ(name->AsString(), u"Шайба"_S) << C.Name;
        T->Post();
        name->SetReadOnly(false);
        T->Edit();
        name->SetAsString(u"Болт"_S);
        T->Post();
        Application->ProcessMessages();
    }
}

// A double click in the editor of a bar that steps its values on a double click takes the next
// pick-list item, with Shift the previous one, wrapping round at either end.
TEST_F(AxisInplace, ADoubleClickInTheEditorStepsToTheNextValueAndWithShiftToThePrevious) {
    TAxisBarVz* name = Bar(u"Name");
    for (const char16_t* s : {u"Болт", u"Гайка", u"Шайба"}) name->PickList()->Add(String::fromUtf16(s));
    name->SetDblClickNextVal(true);
    QWidget* w = Enter(name);
    ASSERT_EQ(Edit()->Text(), u"Болт"_S);
    struct Step {
        Qt::KeyboardModifiers Mods;
        const char16_t* Shown;
    } Steps[] = {
        {Qt::NoModifier, u"Гайка"},
        {Qt::NoModifier, u"Шайба"},
        {Qt::NoModifier, u"Болт"},
        {Qt::ShiftModifier, u"Шайба"},
        {Qt::ShiftModifier, u"Гайка"},
    };
    for (const Step& S : Steps) {
        Click(w, QPointF(-1, -1), true, S.Mods);
        EXPECT_EQ(Edit()->Text(), String::fromUtf16(S.Shown));
    }
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Гайка"_S);

    // Without the setting a double click changes nothing.
    name->SetDblClickNextVal(false);
    w = Enter(name);
    Click(w, QPointF(-1, -1), true);
    EXPECT_EQ(Edit()->Text(), u"Гайка"_S);
    EXPECT_EQ(T->State(), dsBrowse);
}

}  // namespace

namespace {

// A write handler that frees the grid (its window closed) as the user takes an item from the pick
// list, or spins a typed number: the choice or the step ends there.
TEST_F(AxisInplace, AnUpdateHandlerThatFreesTheGridEndsAPickListChoiceOrASpinThere) {
    struct Case {
        const char* Name;
        const char16_t* Field;
        std::function<void(TDBAxisGridInplaceEdit*, QWidget*)> Act;
    } Cases[] = {
        {"a pick list item taken", u"Kind",
         [](TDBAxisGridInplaceEdit* E, QWidget* W) {
             SendKey(W, Qt::Key_Down, Qt::AltModifier);
             ASSERT_TRUE(E->ListVisible());
             E->PickList()->SetItemIndex(1);
             E->CloseUp(true);
         }},
        {"a typed number spun", u"Price",
         [](TDBAxisGridInplaceEdit* E, QWidget* W) {
             SendKey(W, Qt::Key_A, Qt::ControlModifier);
             Type(W, u"7"_S);
             E->SpinValue(false);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* bar = Bar(C.Field);
        if (C.Field == std::u16string_view(u"Kind"))
            for (const char16_t* s : {u"Сталь", u"Медь"}) bar->PickList()->Add(String::fromUtf16(s));
        // (The handler goes with its bar: it reads nothing of its own after the grid is freed.)
        bar->OnUpdateData = [&](TObject*, String&, Variant&, bool&, bool&) { std::exchange(G, nullptr)->Free(); };
        QWidget* w = Enter(bar);
        C.Act(Edit(), w);
        EXPECT_EQ(G, nullptr);
        Application->ProcessMessages();
    }
}

// The first letter typed into a list column puts the record in edit; an edit handler that frees
// the grid then (a window closed by it) ends the letter there: neither the completion nor the
// editor's own key handling goes on with the freed grid.
TEST_F(AxisInplace, AnEditHandlerThatFreesTheGridAsALetterIsTypedEndsTheLetterThere) {
    struct Case {
        const char* Name;
        const char16_t* Field;
        const char16_t* Letter;
    } Cases[] = {
        {"a lookup column", u"DeptTitle", u"с"},
        {"a pick list column", u"Kind", u"М"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* bar = Bar(C.Field);
        if (C.Field == std::u16string_view(u"Kind"))
            for (const char16_t* s : {u"Сталь", u"Медь"}) bar->PickList()->Add(String::fromUtf16(s));
        QWidget* w = Enter(bar);
        ASSERT_EQ(T->State(), dsBrowse);
        const TWeakRef<TTestAxisGridVz> alive(G);
        int calls = 0;
        T->BeforeEdit = [&](TDataSet*) {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        Type(w, String::fromUtf16(C.Letter));
        Application->ProcessMessages();
        T->BeforeEdit = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

// A letter typed into a number column is refused with a beep before anything else: the record is
// not put in edit for it (it would be written back unchanged as the user moved on), also where the
// column offers a pick list; a digit typed then is taken as before.
TEST_F(AxisInplace, ALetterInANumberColumnPutsTheRecordInNoEdit) {
    for (bool pickList : {false, true}) {
        SCOPED_TRACE(pickList ? "with a pick list" : "plain");
        TearDown();
        SetUp();
        TAxisBarVz* price = Bar(u"Price");
        if (pickList)
            for (const char16_t* s : {u"1,5", u"2,5"}) price->PickList()->Add(String::fromUtf16(s));
        QWidget* w = Enter(price);
        ASSERT_EQ(T->State(), dsBrowse);
        int edits = 0;
        T->BeforeEdit = [&](TDataSet*) { ++edits; };
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"q"_S);
        Application->ProcessMessages();
        EXPECT_EQ(edits, 0);
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.0);
        Type(w, u"7"_S);
        EXPECT_EQ(edits, 1);
        EXPECT_EQ(T->State(), dsEdit);
        T->BeforeEdit = nullptr;
        T->Cancel();
    }
}

// The open pick list outlives none of what it stands on: its bar deleted, the data set closed or
// its data source freed, the list goes and later keys reach no freed bar.
TEST_F(AxisInplace, AnOpenPickListGoesWithItsBarItsDataSetOrItsSource) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    } Cases[] = {
        {"the bar deleted", [&] { Bar(u"Kind")->Free(); }},
        {"the data set closed", [&] { T->Close(); }},
        {"the source freed", [&] { FreeAndNil(Src); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* kind = Bar(u"Kind");
        for (const char16_t* s : {u"Сталь", u"Медь"}) kind->PickList()->Add(String::fromUtf16(s));
        QWidget* w = Enter(kind);
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        TPopupListboxFormVz* list = Edit()->PickList();
        C.Meanwhile();
        Application->ProcessMessages();
        EXPECT_FALSE(list->Visible());
        EXPECT_FALSE(Edit() && Edit()->ListVisible() && Edit()->Visible());
        if (QWidget* f = QApplication::focusWidget()) {
            SendKey(f, Qt::Key_Down);
            SendKey(f, Qt::Key_Return);
            SendKey(f, Qt::Key_Escape);
        }
        Application->ProcessMessages();
        if (T->Active()) {
            EXPECT_NE(T->FieldByName(u"Kind"_S)->AsString(), u"Медь"_S);
        }
    }
}

}  // namespace

// Text typed for one field is not written into another that the bar is switched to meanwhile: the
// editor reloads from the new field.
TEST_F(AxisInplace, TextTypedForAFieldIsNotWrittenIntoTheFieldItsBarIsSwitchedTo) {
    TAxisBarVz* b = Bar(u"Name");
    QWidget* w = Enter(b);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"Винт"_S);
    ASSERT_EQ(T->State(), dsEdit);
    b->SetFieldName(u"Kind"_S);
    Application->ProcessMessages();
    EXPECT_EQ(Edit()->Text(), u"1"_S);
    T->Post();
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
}

// The list of a lookup field closed, and then freed, under a grid that shows the field: the bar has
// no display field to format with and answers the field's own text; the grid paints on.
TEST_F(AxisInplace, ALookupFieldsBarPaintsOnWhenItsListIsClosedOrFreed) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    ASSERT_EQ(dept->DisplayText(), u"Резка"_S);
    Depts->Close();
    EXPECT_EQ(dept->DisplayText(), T->FieldByName(u"DeptTitle"_S)->Text());
    G->Repaint();
    FreeAndNil(Depts);
    EXPECT_EQ(dept->DisplayText(), T->FieldByName(u"DeptTitle"_S)->Text());
    G->Repaint();
    T->Next();
    EXPECT_EQ(dept->DisplayText(), T->FieldByName(u"DeptTitle"_S)->Text());
}

// A lookup bar over a short key field takes a display name longer than its keys; a not-in-list
// handler that adds the typed name to the list and asks for a second look gets its new key written.
TEST_F(AxisInplace, ALookupBarTakesALongNameAndANotInListHandlerThatAddsItGetsItsKey) {
    TAxisBarVz* kind = Bar(u"Kind");
    kind->LookupParams()->SetKeyFieldNames(u"Kind"_S);
    kind->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    kind->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    kind->LookupParams()->SetLookupDataSet(Depts);
    int fired = 0;
    kind->OnNotInList = [&](TObject*, const String& Text, bool& Recheck) {
        ++fired;
        Depts->AppendRecord({Variant(u"9"_S), Variant(Text)});
        Recheck = true;
    };
    QWidget* w = Enter(kind);
    EXPECT_EQ(Edit()->Text(), u"Резка"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"Покраска"_S);
    EXPECT_EQ(Edit()->Text(), u"Покраска"_S);
    EXPECT_TRUE(VarIsNull(G->EditKeyValue()));
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(T->State(), dsBrowse);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"9"_S);
    EXPECT_EQ(kind->DisplayText(), u"Покраска"_S);
    T->Next();
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);
}

namespace {

// The lookup's special row: the cell of a record without a key shows its text, and its short-cut
// in the editor takes its value, which moving off the record writes to the key field.
TEST_F(AxisInplace, TheSpecialRowShowsForAnEmptyKeyAndItsShortCutWritesItsValue) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    TSpecRowVz* spec = dept->DropDownSpecRow();
    spec->SetCellsText(u"(нет)"_S);
    spec->SetValue(Null());
    spec->SetShortCut(ShortCut(Word('N'), TShiftState{ssCtrl}));
    spec->SetVisible(true);
    T->Last();
    T->Edit();
    T->FieldByName(u"Dept"_S)->Clear();
    T->Post();
    EXPECT_EQ(dept->DisplayText(), u"(нет)"_S);
    T->First();
    EXPECT_EQ(dept->DisplayText(), u"Резка"_S);

    QWidget* w = Enter(dept);
    EXPECT_EQ(Edit()->Text(), u"Резка"_S);
    SendKey(w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"(нет)"_S);
    EXPECT_EQ(Selected(), u"(нет)"_S);
    EXPECT_TRUE(VarIsNull(G->EditKeyValue()));
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(T->RecNo(), 2);
    T->First();
    EXPECT_TRUE(T->FieldByName(u"Dept"_S)->IsNull());
}

// An additional button's short-cut presses and clicks it from the editor; the key goes no further.
TEST_F(AxisInplace, AnAdditionalButtonsShortCutClicksItOnce) {
    TAxisBarVz* name = Bar(u"Name");
    TEditButtonVz* extra = name->EditButtons()->Add();
    extra->SetShortCut(ShortCut(Word('E'), TShiftState{ssCtrl}));
    int clicks = 0;
    extra->OnClick = [&](TObject*, bool& Handled) {
        ++clicks;
        Handled = true;
    };
    QWidget* w = Enter(name);
    const String before = Edit()->Text();
    SendKey(w, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Edit()->Text(), before);
    EXPECT_EQ(T->State(), dsBrowse);
}

// A hidden or disabled additional button is no button to press: its short-cut (Alt+Down by
// default) runs neither its handlers nor its action, and the key goes on as any other.
TEST_F(AxisInplace, AHiddenOrDisabledButtonsShortCutPressesNothing) {
    TAxisBarVz* name = Bar(u"Name");
    TEditButtonVz* extra = name->EditButtons()->Add();
    extra->SetShortCut(ShortCut(Word('E'), TShiftState{ssCtrl}));
    int presses = 0;
    extra->OnDown = [&](TObject*, bool, bool&, bool&) { ++presses; };
    extra->OnClick = [&](TObject*, bool& Handled) {
        ++presses;
        Handled = true;
    };
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "disabled");
        extra->SetVisible(!hidden);
        extra->SetEnabled(hidden);
        QWidget* w = Enter(name);
        SendKey(w, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
        EXPECT_EQ(presses, 0);
        G->SetCol(1);
    }
}

}  // namespace

// Over a sorted data set the edited record moves when it is written: the text reaches the record
// it was typed for, the other record keeps its own and the editor shows the record now current.
TEST_F(AxisInplace, TextWrittenOverASortedSetReachesItsRecordWhereverItMoves) {
    T->SetSortOrder(u"Name"_S);
    struct Case {
        Qt::Key Key;
        const char16_t* Text;
    } Cases[] = {{Qt::Key_Return, u"Шуруп"}, {Qt::Key_Up, u"Анкер"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(QString::fromUtf16(C.Text).toStdString());
        ASSERT_TRUE(T->Locate(u"ID"_S, Variant(1), {}));
        Application->ProcessMessages();
        QWidget* w = Enter(Bar(u"Name"));
        ASSERT_EQ(Edit()->Text(), T->FieldByName(u"Name"_S)->AsString());
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, String::fromUtf16(C.Text));
        SendKey(w, C.Key);
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(Edit()->Text(), T->FieldByName(u"Name"_S)->AsString());
        ASSERT_TRUE(T->Locate(u"ID"_S, Variant(2), {}));
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Гайка"_S);
        ASSERT_TRUE(T->Locate(u"ID"_S, Variant(1), {}));
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), String::fromUtf16(C.Text));
        EXPECT_EQ(T->RecordCount(), 2);
    }
}

// Over a data set sorted by the lookup's key, a key chosen by completion, by a paste or cleared with
// Delete moves the record when it is written: the key reaches the record it was chosen for and the
// other record keeps its own.
TEST_F(AxisInplace, AKeyChosenInALookupColumnOverASortedSetReachesItsRecord) {
    T->SetSortOrder(u"Dept"_S);
    struct Case {
        const char* Name;
        std::function<void(QWidget*)> Choose;
        Qt::Key Leave;
        Variant Dept;
    } Cases[] = {
        {"completion, Enter", [&](QWidget* w) { Type(w, u"сб"_S); }, Qt::Key_Return, Variant(u"3"_S)},
        {"completion, Down", [&](QWidget* w) { Type(w, u"ab"_S); }, Qt::Key_Down, Variant(u"4"_S)},
        {"paste, Enter",
         [&](QWidget* w) {
             Clipboard()->SetAsText(u"Сбо"_S);
             SendKey(w, Qt::Key_V, Qt::ControlModifier);
         },
         Qt::Key_Return, Variant(u"3"_S)},
        {"delete, Up", [&](QWidget* w) { SendKey(w, Qt::Key_Delete); }, Qt::Key_Up, Variant::Null()},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(T->Locate(u"ID"_S, Variant(1), {}));
        Application->ProcessMessages();
        QWidget* w = Enter(Bar(u"DeptTitle"));
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        C.Choose(w);
        SendKey(w, C.Leave);
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(T->RecordCount(), 2);
        EXPECT_EQ(Edit()->Text(), T->FieldByName(u"DeptTitle"_S)->AsString());
        ASSERT_TRUE(T->Locate(u"ID"_S, Variant(2), {}));
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"2"_S);
        ASSERT_TRUE(T->Locate(u"ID"_S, Variant(1), {}));
        EXPECT_TRUE(VarEqualsVz(T->FieldByName(u"Dept"_S)->Value(), C.Dept))
            << T->FieldByName(u"Dept"_S)->AsString().toStdString();
        T->Edit();
        T->FieldByName(u"Dept"_S)->SetAsString(u"1"_S);
        T->Post();
    }
}

// The field of the cell being edited freed while text typed for it is pending: nothing is written
// into another field, and the grid and the editor go on.
TEST_F(AxisInplace, AFieldFreedWhileItsCellIsEditedTakesItsPendingTextWithIt) {
    QWidget* w = Enter(Bar(u"Name"));
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"Винт"_S);
    ASSERT_EQ(T->State(), dsEdit);
    T->FieldByName(u"Name"_S)->Free();
    Application->ProcessMessages();
    if (QWidget* f = QApplication::focusWidget()) {
        SendKey(f, Qt::Key_Return);
        SendKey(f, Qt::Key_Down);
    }
    Application->ProcessMessages();
    G->Repaint();
    if (T->State() != dsBrowse) T->Post();
    T->First();
    EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.0);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
}

// The grid's source switched to another data set while text typed for a record is pending: the
// text goes nowhere, neither into the old record nor into the new data set's.
TEST_F(AxisInplace, TextPendingWhenTheSourceSwitchesDataSetsIsWrittenNowhere) {
    auto* other = New<TMemTableVz>(Form);
    other->FieldDefs()->Add(u"ID"_S, ftInteger);
    other->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    other->CreateDataSet();
    other->AppendRecord({Variant(9), Variant(u"Шайба"_S)});
    other->First();
    QWidget* w = Enter(Bar(u"Name"));
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"Винт"_S);
    ASSERT_EQ(T->State(), dsEdit);
    Src->SetDataSet(other);
    Application->ProcessMessages();
    if (QWidget* f = QApplication::focusWidget()) {
        SendKey(f, Qt::Key_Down);
        SendKey(f, Qt::Key_Up);
    }
    Application->ProcessMessages();
    if (other->State() != dsBrowse) other->Post();
    other->First();
    EXPECT_EQ(other->FieldByName(u"Name"_S)->AsString(), u"Шайба"_S);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
}

namespace {

// A drop-down form that hands back a fixed text when the test closes it.
class TPickNameFormVz : public TForm, public IDropDownFormVz {
    SDELKA_CLASS(TPickNameFormVz, TForm)
protected:
    explicit TPickNameFormVz(TComponent* AOwner) : TForm(AOwner) { SetBorderStyle(bsNone); }
    ~TPickNameFormVz() override = default;

public:
    bool GetReadOnly() override { return false; }
    void SetReadOnly(bool) override {}
    void ExecuteNomodal(const TRect&, TControl*, TDropDownAlign, TDynVarsVz* D, TDropDownFormSysParams* S,
                        TDropDownFormCallbackProcVz Callback) override {
        FDyn = D;
        FSys = S;
        FCallback = std::move(Callback);
        Show();
    }
    void Close() override { Finish(false); }
    void Finish(bool Accept) {
        if (!FCallback) return;
        auto callback = std::move(FCallback);
        FCallback = nullptr;
        SetVisible(false);
        if (Accept && FDyn && FDyn->Count() > 0) FDyn->GetItem(0)->SetValue(Variant(u"Шплинт"_S));
        callback(this, Accept, FDyn, FSys);
    }

private:
    TDynVarsVz* FDyn = nullptr;
    TDropDownFormSysParams* FSys = nullptr;
    TDropDownFormCallbackProcVz FCallback;
};

// A bar's additional button deleted while the form it opened is down: closing the form afterwards
// reads nothing of the button and writes nothing.
TEST_F(AxisInplace, ABarButtonDeletedWhileItsFormIsOpenLeavesTheFormNothingToWrite) {
    TAxisBarVz* name = Bar(u"Name");
    auto* pick = New<TPickNameFormVz>(Form);
    TEditButtonVz* extra = name->EditButtons()->Add();
    extra->SetShortCut(ShortCut(Word('E'), TShiftState{ssCtrl}));
    extra->DropDownFormParams()->SetDropDownForm(pick);
    extra->DropDownFormParams()->SetPassParams(pspFieldValueVz);
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
    ASSERT_TRUE(pick->Visible());
    name->EditButtons()->Clear();
    Application->ProcessMessages();
    pick->Finish(true);
    Application->ProcessMessages();
    if (T->State() != dsBrowse) T->Post();
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
}

// An additional button's form goes through the bar as the main button's does: the bar hears of the
// opening and the closing, the form gets the bar, the accepted text reaches the field, and the
// button is up again once the form is gone.
TEST_F(AxisInplace, AnAdditionalButtonsFormGoesThroughTheBar) {
    TAxisBarVz* name = Bar(u"Name");
    auto* pick = New<TPickNameFormVz>(Form);
    TEditButtonVz* extra = name->EditButtons()->Add();
    extra->SetShortCut(ShortCut(Word('E'), TShiftState{ssCtrl}));
    extra->DropDownFormParams()->SetDropDownForm(pick);
    extra->DropDownFormParams()->SetPassParams(pspFieldValueVz);
    int opened = 0, closed = 0;
    name->OnOpenDropDownForm = [&](TComponent* Grid, TAxisBarVz* B, TEditButtonVz* Button, TCustomForm*& F, TDynVarsVz*) {
        EXPECT_EQ(Grid, G);
        EXPECT_EQ(B, name);
        EXPECT_EQ(Button, extra);
        EXPECT_EQ(F, pick);
        ++opened;
    };
    name->OnCloseDropDownForm = [&](TComponent*, TAxisBarVz* B, TEditButtonVz* Button, bool Accept, TCustomForm*,
                                    TDynVarsVz*) {
        EXPECT_EQ(B, name);
        EXPECT_EQ(Button, extra);
        EXPECT_TRUE(Accept);
        ++closed;
    };
    QWidget* w = Enter(name);
    SendKey(w, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
    ASSERT_TRUE(pick->Visible());
    EXPECT_EQ(opened, 1);
    auto* params = dynamic_cast<TAxisBarDropDownFormCallParamsVz*>(extra->DropDownFormParams());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->AxisBar(), name);
    pick->Finish(true);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Edit()->Text(), u"Шплинт"_S);
    EXPECT_FALSE(Edit()->ButtonControl(1)->AlwaysDown());
    Application->ProcessMessages();
    if (T->State() != dsBrowse) T->Post();
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Шплинт"_S);
    name->OnOpenDropDownForm = nullptr;
    name->OnCloseDropDownForm = nullptr;
}

// A button whose own press or click takes the bar's buttons away, and a grid whose button handler
// takes the bar away: what follows the handler reads nothing of what went.
TEST_F(AxisInplace, AButtonsHandlerMayRemoveItsButtonOrItsBar) {
    struct Case {
        const char* Name;
        bool Down;  // the press removes, else the click
        bool WholeBar;
    } Cases[] = {{"click removes the buttons", false, false},
                 {"press removes the buttons", true, false},
                 {"click removes the bar", false, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TAxisBarVz* name = Bar(u"Name");
        ASSERT_TRUE(name);
        TEditButtonVz* extra = name->EditButtons()->Add();
        extra->SetShortCut(ShortCut(Word('E'), TShiftState{ssCtrl}));
        const auto drop = [this, &C, name] {
            if (C.WholeBar) G->AxisBars()->Delete(name->Index());
            else name->EditButtons()->Clear();
        };
        if (C.Down) extra->OnDown = [&](TObject*, bool, bool&, bool&) { drop(); };
        else extra->OnClick = [&](TObject*, bool&) { drop(); };
        QWidget* w = Enter(name);
        SendKey(w, Qt::Key_E, Qt::ControlModifier, QStringLiteral("\x05"));
        Application->ProcessMessages();
        G->Repaint();
        if (C.WholeBar) EXPECT_EQ(Bar(u"Name"), nullptr);
        else EXPECT_EQ(name->EditButtons()->Count(), 0);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
        if (T->State() != dsBrowse) T->Cancel();
        if (C.WholeBar) {
            G->AxisBars()->RebuildBars();
            Application->ProcessMessages();
        }
    }
}


// An up-down button held in the editor repeats the step of the half it is held on: each step
// reloads the editor, which leaves the button as the mouse holds it.
TEST_F(AxisInplace, AHeldUpDownButtonRepeatsTheStepOfTheHalfItIsHeldOn) {
    TAxisBarVz* price = Bar(u"Price");
    price->SetButtonStyle(cbsUpDown);
    Enter(price);
    TEditButtonControlVz* b = Edit()->ButtonControl(0);
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper half" : "lower half");
        const double start = T->FieldByName(u"Price"_S)->AsFloat();
        const int y = upper ? 2 : b->Height() - 2;
        b->DoMouseDown(mbLeft, {}, 3, y);
        ASSERT_TRUE(b->RepeatTimer() && b->RepeatTimer()->Enabled());
        b->RepeatTimer()->OnTimer(b->RepeatTimer());
        b->RepeatTimer()->OnTimer(b->RepeatTimer());
        b->DoMouseUp(mbLeft, {}, 3, y);
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), start + (upper ? 3.0 : -3.0));
        EXPECT_EQ(Edit()->Text(), T->FieldByName(u"Price"_S)->Text());
    }
    T->Cancel();
}

// An up-down button held in the editor steps the record it was pressed on; when the data set
// moves to another record meanwhile the button lets go: its repeat stops and its release clicks
// nothing, so the record now current keeps its value.
TEST_F(AxisInplace, AHeldUpDownButtonLetsGoWhenAnotherRecordBecomesCurrent) {
    TAxisBarVz* price = Bar(u"Price");
    price->SetButtonStyle(cbsUpDown);
    Enter(price);
    TEditButtonControlVz* b = Edit()->ButtonControl(0);
    b->DoMouseDown(mbLeft, {}, 3, 2);  // the upper half
    ASSERT_TRUE(b->RepeatTimer() && b->RepeatTimer()->Enabled());
    b->RepeatTimer()->OnTimer(b->RepeatTimer());
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 3.0);
    T->Post();  // the same record, posted: the button stays held
    EXPECT_TRUE(b->IsPressed());
    EXPECT_TRUE(b->RepeatTimer()->Enabled());

    T->Next();
    Application->ProcessMessages();
    EXPECT_FALSE(b->IsPressed());
    EXPECT_FALSE(b->RepeatTimer()->Enabled());
    b->RepeatTimer()->OnTimer(b->RepeatTimer());  // a tick already on its way
    b->DoMouseUp(mbLeft, {}, 3, 2);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 2.0);
    T->First();
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 3.0);
}

}  // namespace

// A name typed in a lookup column whose lookup is dropped or pointed at other keys before the
// name is written: the name is no value of the key field and is written nowhere; the editor shows
// the field's own value again and the other record keeps its key.
TEST_F(AxisInplace, ANameTypedUnderALookupIsNotWrittenAsTheKeyOnceTheLookupIsDropped) {
    struct Case {
        const char* Name;
        std::function<void(TDBLookupDataVz*)> Meanwhile;
    } Cases[] = {
        {"the list unset", [](TDBLookupDataVz* L) { L->SetLookupDataSet(nullptr); }},
        {"the list freed", [&](TDBLookupDataVz*) { FreeAndNil(Depts); }},
        {"the key fields cleared", [](TDBLookupDataVz* L) { L->SetKeyFieldNames(String()); }},
        {"the list keys switched", [](TDBLookupDataVz* L) { L->SetLookupKeyFieldNames(u"Title"_S); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* kind = Bar(u"Kind");
        kind->LookupParams()->SetKeyFieldNames(u"Kind"_S);
        kind->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
        kind->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
        kind->LookupParams()->SetLookupDataSet(Depts);
        QWidget* w = Enter(kind);
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"Сб"_S);
        ASSERT_EQ(Edit()->Text(), u"Сборка"_S);
        C.Meanwhile(kind->LookupParams());
        Application->ProcessMessages();
        G->Repaint();
        EXPECT_NE(Edit()->Text(), u"Сборка"_S);
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Down);
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        T->First();
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
        T->Next();
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);
        if (!Depts) Depts = New<TMemTableVz>(Form);
    }
}

namespace {

// The grid scaled, its font or a bar's font changed while a cell is edited: the editor goes on
// in the font of the cell's bar (a bar with a font of its own keeps it) and with the typed text,
// which moving off writes.
TEST_F(AxisInplace, TheEditorTakesItsBarsFontWhenTheGridIsScaledOrAFontChangesAndKeepsTheText) {
    struct Case {
        const char* Name;
        const char16_t* Bar;
        std::function<void()> Meanwhile;
        int Size;
    } Cases[] = {
        {"scaled, the grid's font", u"Name", [&] { G->ChangeScale(2, 1); }, 16},
        {"scaled, a font of its own", u"Price", [&] { G->ChangeScale(2, 1); }, 24},
        {"the grid's font, a font of its own", u"Price", [&] { G->Font()->SetSize(14); }, 12},
        {"the bar's font", u"Price", [&] { Bar(u"Price")->Font()->SetSize(20); }, 20},
        {"the bar's font, once the grid's", u"Name", [&] { Bar(u"Name")->Font()->SetSize(20); }, 20},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        ASSERT_EQ(G->Font()->Size(), 8);
        Bar(u"Price")->Font()->SetSize(12);
        QWidget* w = Enter(Bar(C.Bar));
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"77"_S);
        C.Meanwhile();
        Application->ProcessMessages();
        G->Repaint();
        ASSERT_TRUE(Edit() && Edit()->Visible());
        EXPECT_EQ(Bar(C.Bar)->Font()->Size(), C.Size);
        EXPECT_EQ(Edit()->Font()->Size(), C.Size);
        EXPECT_EQ(Edit()->Text(), u"77"_S);
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Down);
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        T->First();
        EXPECT_EQ(T->FieldByName(String::fromUtf16(C.Bar))->AsString(), u"77"_S);
    }
}

}  // namespace

namespace {

// A key pick list open in the editor while the bar's pick or key list changes: Enter takes an
// item only where it still stands for the same key, and never writes a pick text into the key
// field; the other record keeps its key.
TEST_F(AxisInplace, AnOpenKeyPickListWhoseListsChangeWritesOnlyAKeyItStillStandsFor) {
    struct Case {
        const char* Name;
        std::function<void(TAxisBarVz*)> Meanwhile;
        const char16_t* Kind;
    } Cases[] = {
        {"the pick list cleared", [](TAxisBarVz* B) { B->PickList()->Clear(); }, u"1"},
        {"the key list cleared", [](TAxisBarVz* B) { B->KeyList()->Clear(); }, u"1"},
        {"the items reordered",
         [](TAxisBarVz* B) {
             B->PickList()->Exchange(0, 1);
             B->KeyList()->Exchange(0, 1);
         },
         u"1"},
        {"the last item deleted",
         [](TAxisBarVz* B) {
             B->PickList()->Delete(2);
             B->KeyList()->Delete(2);
         },
         u"2"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* kind = Bar(u"Kind");
        for (const char16_t* s : {u"Сталь", u"Медь", u"Латунь"}) kind->PickList()->Add(String::fromUtf16(s));
        for (const char16_t* s : {u"1", u"2", u"3"}) kind->KeyList()->Add(String::fromUtf16(s));
        QWidget* w = Enter(kind);
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        SendKey(w, Qt::Key_Down);
        ASSERT_EQ(Edit()->Text(), u"Медь"_S);
        C.Meanwhile(kind);
        Application->ProcessMessages();
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        Application->ProcessMessages();
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Down);
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        T->First();
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), String::fromUtf16(C.Kind));
        T->Next();
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);
    }
}

}  // namespace

// A handler of the editor's button (the grid's, the main button's, an additional one's) or the
// memo routine's modal window may close the grid's window and free the grid with its editor: the
// press or the click ends there, touching nothing of the editor that went.
TEST_F(AxisInplace, AButtonsHandlerOrRoutineThatFreesTheGridEndsThePressOrClickThere) {
    struct Case {
        const char* Name;
        bool Press;   // the press, else the click
        bool Extra;   // on an additional button, else on the main one
        std::function<void(TAxisBarVz*, std::function<void()>)> Arm;
    };
    const Case cases[] = {
        {"the memo routine", false, false,
         [](TAxisBarVz*, std::function<void()> Free) {
             EditMemoRoutine() = [Free](String& Text, const TRect&, bool) {
                 Free();
                 Text = u"Болт М8"_S;
                 return true;
             };
         }},
        {"the grid's button handler", false, false,
         [this](TAxisBarVz*, std::function<void()> Free) { G->OnEditButtonClick = [Free](TObject*) { Free(); }; }},
        {"the main button's press handler", true, false,
         [](TAxisBarVz* B, std::function<void()> Free) {
             B->EditButton()->OnEditButtonDown = [Free](TObject*, bool, bool&, bool&) { Free(); };
         }},
        {"an additional button's click", false, true,
         [](TAxisBarVz* B, std::function<void()> Free) {
             B->EditButtons()->Items(0)->OnClick = [Free](TObject*, bool&) { Free(); };
         }},
        {"an additional button's press", true, true,
         [](TAxisBarVz* B, std::function<void()> Free) {
             B->EditButtons()->Items(0)->OnDown = [Free](TObject*, bool, bool&, bool&) { Free(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) G = ShowTestAxisGrid(Form, Src, 640, 300);
        TAxisBarVz* name = Bar(u"Name");
        name->SetButtonStyle(cbsEllipsis);
        name->EditButtons()->Add()->SetVisible(true);
        c.Arm(name, [this] { FreeAndNil(G); });
        Enter(name);
        TDBAxisGridInplaceEdit* e = Edit();
        TEditButtonControlVz* control = e->ButtonControl(c.Extra ? 1 : 0);
        {
            // As from the window system: a window freed meanwhile goes after the event.
            THostDepthScope depth;
            if (c.Press) {
                bool autoRepeat = false, handled = false;
                e->EditButtonDown(control, true, autoRepeat, handled);
            } else e->EditButtonClick(control);
        }
        EditMemoRoutine() = nullptr;
        Application->ProcessMessages();
        EXPECT_EQ(G, nullptr);
        if (T->State() != dsBrowse) T->Cancel();
        T->First();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    }
}

// The editor's keys reach button handlers too: Ctrl+Enter the grid's button handler, an additional
// button's short-cut its press and its click. A handler that closes the grid's window ends the
// key there.
TEST_F(AxisInplace, AKeysButtonHandlerThatFreesTheGridEndsTheKeyThere) {
    struct Case {
        const char* Name;
        Qt::Key Key;
        std::function<void(TAxisBarVz*, std::function<void()>)> Arm;
    };
    const Case cases[] = {
        {"Ctrl+Enter, the grid's button handler", Qt::Key_Return,
         [this](TAxisBarVz*, std::function<void()> Free) { G->OnEditButtonClick = [Free](TObject*) { Free(); }; }},
        {"a short-cut, the button's press", Qt::Key_E,
         [](TAxisBarVz* B, std::function<void()> Free) {
             B->EditButtons()->Items(0)->OnDown = [Free](TObject*, bool, bool&, bool&) { Free(); };
         }},
        {"a short-cut, the button's click", Qt::Key_E,
         [](TAxisBarVz* B, std::function<void()> Free) {
             B->EditButtons()->Items(0)->OnClick = [Free](TObject*, bool&) { Free(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) G = ShowTestAxisGrid(Form, Src, 640, 300);
        TAxisBarVz* name = Bar(u"Name");
        name->SetButtonStyle(cbsEllipsis);
        TEditButtonVz* extra = name->EditButtons()->Add();
        extra->SetVisible(true);
        extra->SetShortCut(ShortCut(Word('E'), TShiftState{ssCtrl}));
        c.Arm(name, [this] { FreeAndNil(G); });
        QWidget* w = Enter(name);
        SendKey(w, c.Key, Qt::ControlModifier, c.Key == Qt::Key_E ? QStringLiteral("\x05") : QString());
        Application->ProcessMessages();
        EXPECT_EQ(G, nullptr);
        T->First();
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    }
}

// The keys that write a column's text without a letter typed (a paste, a cut, Delete, Backspace)
// put the record into edit too: an edit handler that closes the grid's window ends the key there.
TEST_F(AxisInplace, AnEditHandlerThatFreesTheGridAsACellsTextIsPastedCutOrDeletedEndsThere) {
    struct Case {
        const char* Name;
        const char16_t* Field;
        bool Keyed;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
    } Cases[] = {
        {"a paste into a lookup column", u"DeptTitle", false, Qt::Key_V, Qt::ControlModifier},
        {"a paste into a pick list column", u"Kind", false, Qt::Key_V, Qt::ControlModifier},
        {"a paste into a key pick list column", u"Kind", true, Qt::Key_V, Qt::ControlModifier},
        {"Delete in a lookup column", u"DeptTitle", false, Qt::Key_Delete, Qt::NoModifier},
        {"Backspace in a lookup column", u"DeptTitle", false, Qt::Key_Backspace, Qt::NoModifier},
        {"Backspace in a key pick list column", u"Kind", true, Qt::Key_Backspace, Qt::NoModifier},
        {"a paste into a text column", u"Name", false, Qt::Key_V, Qt::ControlModifier},
        {"a cut in a text column", u"Name", false, Qt::Key_X, Qt::ControlModifier},
        {"Delete in a text column", u"Name", false, Qt::Key_Delete, Qt::NoModifier},
        {"Backspace in a text column", u"Name", false, Qt::Key_Backspace, Qt::NoModifier},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* bar = Bar(C.Field);
        if (C.Field == std::u16string_view(u"Kind")) {
            for (const char16_t* s : {u"Сталь", u"Медь"}) bar->PickList()->Add(String::fromUtf16(s));
            if (C.Keyed)
                for (const char16_t* s : {u"1", u"2"}) bar->KeyList()->Add(String::fromUtf16(s));
            bar->SetLimitTextToListValues(false);
        } else bar->SetLimitTextToListValues(false);
        QWidget* w = Enter(bar);
        ASSERT_EQ(T->State(), dsBrowse);
        Clipboard()->SetAsText(u"Покраска"_S);
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        if (C.Key == Qt::Key_Backspace) Edit()->SetSel(Edit()->GetTextLen(), 0);
        const TWeakRef<TTestAxisGridVz> alive(G);
        int calls = 0;
        T->BeforeEdit = [&](TDataSet*) {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        SendKey(w, C.Key, C.Mods, C.Key == Qt::Key_Backspace ? QStringLiteral("\b") : QString());
        Application->ProcessMessages();
        T->BeforeEdit = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        T->First();
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"1"_S);
    }
}

// The editor, always shown, stands over a cell while the focus is in another control. A program
// drops its list down, or the user presses its button: either brings the focus to the editor,
// and the grid's OnEnter handler may close the window and free the grid with its editor. The
// drop-down or the press ends there.
TEST_F(AxisInplace, AnEnterHandlerThatFreesTheGridAsTheEditorTakesTheFocusEndsTheDropDownOrPressThere) {
    for (const bool press : {false, true}) {
        SCOPED_TRACE(press ? "the button pressed" : "the list dropped down by the program");
        TearDown();
        SetUp();
        TAxisBarVz* kind = Bar(u"Kind");
        for (const char16_t* s : {u"Сталь", u"Медь"}) kind->PickList()->Add(String::fromUtf16(s));
        auto* other = New<TEdit>(Form);
        other->SetBounds(0, 270, 100, 24);
        other->SetParent(Form);
        other->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(Form->ActiveControl(), other);
        // The editor always shown comes to the cell the program selects, the focus staying away.
        G->SetCol(kind->Index() + 1);
        Application->ProcessMessages();
        TDBAxisGridInplaceEdit* e = Edit();
        ASSERT_TRUE(e && e->Visible());
        ASSERT_EQ(Form->ActiveControl(), other);
        ASSERT_GE(e->ButtonCount(), 1);
        const TWeakRef<TTestAxisGridVz> alive(G);
        int enters = 0;
        G->OnEnter = [&](TObject*) {
            ++enters;
            std::exchange(G, nullptr)->Free();
        };
        if (press) {
            bool autoRepeat = false, handled = false;
            e->EditButtonDown(e->ButtonControl(0), true, autoRepeat, handled);
            EXPECT_TRUE(handled);
        } else e->DropDown();
        Application->ProcessMessages();
        EXPECT_EQ(enters, 1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
    }
}

// The drag from the main button into the open list ends on an item, which is written: a write
// handler that frees the grid (its window closed) ends the release there.
TEST_F(AxisInplace, AnUpdateHandlerThatFreesTheGridAsADragIntoTheListEndsOnAnItemEndsTheReleaseThere) {
    TAxisBarVz* kind = Bar(u"Kind");
    for (const char16_t* s : {u"1", u"2", u"3", u"4"}) kind->PickList()->Add(String::fromUtf16(s));
    Enter(kind);
    QWidget* host = Edit()->Handle();
    TEditButtonControlVz* main = Edit()->ButtonControl(0);
    const QPointF onButton(main->Left() + main->Width() / 2.0, main->Top() + main->Height() / 2.0);
    SendMouse(host, QEvent::MouseButtonPress, onButton);
    ASSERT_TRUE(Edit()->ListVisible());
    TPopupListboxFormVz* list = Edit()->PickList();
    TControl* rows = list->ListGrid();
    const int h = list->ItemHeight();
    SendHeldMove(host, [&] {
        const TPoint p = rows->ClientToScreen(TPoint(10, 2 * h + h / 2));
        return QPoint(p.X, p.Y);
    }());
    ASSERT_TRUE(Edit()->ListVisible());
    const TWeakRef<TTestAxisGridVz> alive(G);
    int writes = 0;
    kind->OnUpdateData = [&](TObject*, String&, Variant&, bool&, bool&) {
        ++writes;
        std::exchange(G, nullptr)->Free();
    };
    const TPoint release = rows->ClientToScreen(TPoint(10, 2 * h + h / 2));
    SendMouse(host, QEvent::MouseButtonRelease, host->mapFromGlobal(QPoint(release.X, release.Y)));
    Application->ProcessMessages();
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(alive);
    if (T->State() != dsBrowse) T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
}

// The press that opened the editor and a second one on the editor make a double click of the
// grid: its OnDblClick handler may close the window and free the grid with its editor, for a bar
// that steps its value on a double click or not. The press ends there.
TEST_F(AxisInplace, ADoubleClickHandlerThatFreesTheGridEndsThePressOnTheEditorThere) {
    for (const bool steps : {false, true}) {
        SCOPED_TRACE(steps ? "a bar that steps on a double click" : "a plain bar");
        TearDown();
        SetUp();
        TAxisBarVz* name = Bar(u"Name");
        for (const char16_t* s : {u"Болт", u"Гайка"}) name->PickList()->Add(String::fromUtf16(s));
        name->SetDblClickNextVal(steps);
        QWidget* w = Enter(name);
        const TWeakRef<TTestAxisGridVz> alive(G);
        int clicks = 0;
        G->OnDblClick = [&](TObject*) {
            ++clicks;
            std::exchange(G, nullptr)->Free();
        };
        // As the grid's press that opened the editor notes it.
        Edit()->SetClickTime(static_cast<unsigned>(GetTickCountVz()));
        SendMouse(w, QEvent::MouseButtonPress, QPointF(3, 3));
        Application->ProcessMessages();
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(alive);
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    }
}

// A key let go in a cell's editor reaches the grid's OnKeyUp handler, which may close the window
// and free the grid with its editor: the release ends there.
TEST_F(AxisInplace, AKeyUpHandlerThatFreesTheGridEndsTheReleaseInTheEditorThere) {
    QWidget* w = Enter(Bar(u"Name"));
    const TWeakRef<TTestAxisGridVz> alive(G);
    int releases = 0;
    G->OnKeyUp = [&](TObject*, Word&, TShiftState) {
        ++releases;
        std::exchange(G, nullptr)->Free();
    };
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    Application->ProcessMessages();
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(alive);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
}

namespace {

// A number column turns a typed point into the decimal comma; a column that shows a list's names
// for its number field takes the point as typed: the text is a name, not a number.
TEST_F(AxisInplace, APointTypedIsADecimalSeparatorOnlyWhereTheTextIsANumber) {
    TMemTableVz* sites = New<TMemTableVz>(Form);
    sites->FieldDefs()->Add(u"Code"_S, ftInteger);
    sites->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    sites->CreateDataSet();
    sites->AppendRecord({Variant(1), Variant(u"Цех 1"_S)});
    sites->AppendRecord({Variant(2), Variant(u"уч. 2"_S)});
    sites->AppendRecord({Variant(3), Variant(u"уч.3"_S)});

    TAxisBarVz* price = Bar(u"Price");
    QWidget* w = Enter(price);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"2.5"_S);
    EXPECT_EQ(Edit()->Text(), u"2,5"_S);
    T->Cancel();

    TAxisBarVz* id = Bar(u"ID");
    id->LookupParams()->SetKeyFieldNames(u"ID"_S);
    id->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    id->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    id->LookupParams()->SetLookupDataSet(sites);
    ASSERT_TRUE(id->LookupParams()->Active());
    id->SetLimitTextToListValues(false);
    w = Enter(id);
    EXPECT_EQ(Edit()->Text(), u"Цех 1"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"уч.3"_S);
    EXPECT_EQ(Edit()->Text(), u"уч.3"_S);
    EXPECT_EQ(VarToStr(G->EditKeyValue()), u"3"_S);
    T->Cancel();
}

}  // namespace

namespace {

// Delete from a lookup column's menu clears the key the column shows a name for: a lookup field
// has no value of its own to clear.
TEST_F(AxisInplace, ClearingALookupColumnClearsItsKey) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    EXPECT_EQ(dept->DisplayText(), u"Резка"_S);
    dept->ClearValue();
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_TRUE(T->FieldByName(u"Dept"_S)->IsNull());
    EXPECT_EQ(dept->DisplayText(), String());
    T->Post();
    EXPECT_TRUE(T->FieldByName(u"Dept"_S)->IsNull());
    // A plain column clears its own field, as before.
    TAxisBarVz* name = Bar(u"Name");
    name->ClearValue();
    EXPECT_TRUE(T->FieldByName(u"Name"_S)->IsNull());
    T->Cancel();
}

}  // namespace
