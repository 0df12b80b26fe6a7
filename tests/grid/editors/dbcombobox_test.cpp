// The data-aware combo box: incremental search in a list-only combo (case-sensitive match first,
// Backspace that never deletes), completion in a free combo, stepping with the arrows and the
// wheel, keys that store other values than the texts shown, the drop-down list and its keys.
#include "grid/base/listboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "paintcopy.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

namespace {

using namespace sdelka::test;

class DBComboBox : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 320, 160);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftString, 30);
        T->FieldDefs()->Add(u"Dept"_S, ftInteger);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Иванов"_S), Variant(20)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Cb = New<TPaintCopyVz<TDBComboBoxVz>>(Form);
        Cb->SetParent(Form);
        Cb->SetBounds(10, 10, 200, 24);
        Other = New<TDBComboBoxVz>(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 60, 200, 24);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void SetItems(std::initializer_list<const char16_t*> Texts) {
        Cb->Items()->Clear();
        for (const char16_t* s : Texts) Cb->Items()->Add(String::fromUtf16(s));
    }
    void Focus() {
        Cb->SetFocus();
        Application->ProcessMessages();
    }
    void Type(const String& S) {
        for (QChar c : S) SendKeyToWindow(Cb->Handle(), 0, Qt::NoModifier, QString(c));
    }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) { SendKeyToWindow(Cb->Handle(), K, M); }
    String Selected() const { return qobject_cast<QLineEdit*>(Cb->Handle())->selectedText(); }
    int Caret() const { return qobject_cast<QLineEdit*>(Cb->Handle())->cursorPosition(); }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBComboBoxVz* Cb = nullptr;
    TDBComboBoxVz* Other = nullptr;
};

TEST_F(DBComboBox, ListOnlySearchPrefersTheExactCaseAndNeverTakesOtherText) {
    SetItems({u"Apple", u"apricot", u"Banana"});
    Cb->SetLimitTextToListValues(true);
    Focus();
    Type(u"a"_S);  // the case-sensitive match wins although Apple comes first
    EXPECT_EQ(Cb->Text(), u"apricot"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    EXPECT_EQ(Selected(), u"pricot"_S);
    EXPECT_EQ(Caret(), 1);  // behind the typed part
    Type(u"x"_S);  // no item: text and selection stay
    EXPECT_EQ(Cb->Text(), u"apricot"_S);
    EXPECT_EQ(Selected(), u"pricot"_S);
    Key(Qt::Key_Backspace);  // widens the selected tail instead of deleting
    EXPECT_EQ(Cb->Text(), u"apricot"_S);
    EXPECT_EQ(Selected(), u"apricot"_S);
    Type(u"b"_S);  // no exact-case match: the case-insensitive retry finds Banana
    EXPECT_EQ(Cb->Text(), u"Banana"_S);
    EXPECT_EQ(Selected(), u"anana"_S);
    EXPECT_EQ(Cb->Value(), Variant(u"Banana"_S));
    Cb->SetCaseInsensitiveTextSearch(false);
    Cb->SelectAll();
    Type(u"b"_S);  // without the retry nothing is found
    EXPECT_EQ(Cb->Text(), u"Banana"_S);
    // A paste selects the item its text completes to, and nothing when there is none.
    Cb->SelectAll();
    QApplication::clipboard()->setText(u"App"_S);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Cb->Text(), u"Apple"_S);
    Cb->SelectAll();
    QApplication::clipboard()->setText(u"Груша"_S);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Cb->Text(), u"Apple"_S);
}

// A search that takes an item (a letter typed or a text pasted into a list-only combo, a letter that
// completes the text of a free one), or Delete emptying a list-only combo, fires the combo's
// OnChange, whose handler frees the combo: the key ends there instead of completing, selecting or
// marking the change in the freed combo.
TEST_F(DBComboBox, AComboFreedByItsOnChangeAsTheSearchTakesAnItemEndsThere) {
    enum TTrigger { TypedListOnly, PastedListOnly, TypedFree, DeleteListOnly };
    for (const TTrigger trigger : {TypedListOnly, PastedListOnly, TypedFree, DeleteListOnly}) {
        SCOPED_TRACE(trigger == TypedListOnly    ? "typed, list only"
                     : trigger == PastedListOnly ? "pasted"
                     : trigger == TypedFree      ? "typed, free"
                                                 : "Delete");
        TearDown();
        SetUp();
        SetItems({u"Иванов", u"Петров"});
        Cb->SetDataSource(Src);
        Cb->SetDataField(u"Name"_S);
        Cb->SetLimitTextToListValues(trigger != TypedFree);
        Focus();
        Cb->SelectAll();
        TWeakRef<TDBComboBoxVz> alive(Cb);
        int changes = 0;
        TDBComboBoxVz* c = Cb;
        // The letter typed into a free combo changes its text first; the item taken changes it next.
        const int freeAt = trigger == TypedFree ? 2 : 1;
        Cb->OnChange = [&changes, c, freeAt](TObject*) {
            if (++changes == freeAt) c->Free();
        };
        QWidget* edit = Cb->Handle();
        if (trigger == PastedListOnly) {
            QApplication::clipboard()->setText(u"Пет"_S);
            SendKeyToWindow(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (trigger == DeleteListOnly) {
            SendKeyToWindow(edit, Qt::Key_Delete);
        } else {
            SendKeyToWindow(edit, 0, Qt::NoModifier, u"П"_S);
        }
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(changes, freeAt);
        Cb = nullptr;
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl(), Other);
    }
}

TEST_F(DBComboBox, ArrowsAndWheelStepThroughTheUsableItems) {
    SetItems({u"один", u"два", u"три"});
    Focus();
    EXPECT_EQ(Cb->ItemIndex(), -1);
    Key(Qt::Key_Up);  // from nothing, Up goes to the last item
    EXPECT_EQ(Cb->Text(), u"три"_S);
    Key(Qt::Key_Down);  // on the last item Down stays
    EXPECT_EQ(Cb->ItemIndex(), 2);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);  // and on the first Up stays
    EXPECT_EQ(Cb->Text(), u"один"_S);
    Cb->SetText(String());
    Key(Qt::Key_Down);  // from nothing, Down goes to the first
    EXPECT_EQ(Cb->ItemIndex(), 0);
    Wheel(Cb, QPointF(20, 10), -1);  // a turn down steps forward
    EXPECT_EQ(Cb->Text(), u"два"_S);
    WheelSideways(Cb, QPointF(20, 10), 1);  // a turn sideways steps nowhere
    WheelSideways(Cb, QPointF(20, 10), -1);
    EXPECT_EQ(Cb->Text(), u"два"_S);
    Cb->SetReadOnly(true);
    Wheel(Cb, QPointF(20, 10), -1);  // a read-only combo keeps its value
    EXPECT_EQ(Cb->Text(), u"два"_S);
}

// A word-wrapped combo moves between its lines with Up and Down; only a fully selected text steps.
TEST_F(DBComboBox, AWordWrappedComboStepsOnlyWhenTheWholeTextIsSelected) {
    SetItems({u"один", u"два", u"три"});
    Cb->SetAutoSize(false);
    Cb->SetBounds(10, 10, 200, 60);
    Cb->SetWordWrap(true);
    Focus();
    Cb->SetText(u"два"_S);
    ASSERT_EQ(Cb->ItemIndex(), 1);
    Cb->SetSelStart(1);
    Cb->SetSelLength(0);
    Key(Qt::Key_Down);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    EXPECT_EQ(Cb->Text(), u"два"_S);
    Cb->SelectAll();
    Key(Qt::Key_Down);
    EXPECT_EQ(Cb->Text(), u"три"_S);
}

TEST_F(DBComboBox, FreeComboCompletesTheTypedPrefixAndKeepsOtherText) {
    SetItems({u"Иванов", u"Петров", u"Петрова"});
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Name"_S);
    EXPECT_FALSE(Cb->LimitTextToListValues());
    Focus();
    Cb->SelectAll();
    Type(u"П"_S);
    EXPECT_EQ(Cb->Text(), u"Петров"_S);
    EXPECT_EQ(Selected(), u"етров"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    Type(u"етрова"_S);
    EXPECT_EQ(Cb->Text(), u"Петрова"_S);
    Type(u"я"_S);  // a text outside the list stays as typed
    EXPECT_EQ(Cb->Text(), u"Петровая"_S);
    EXPECT_EQ(Cb->ItemIndex(), -1);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Cb->Text(), u"Петрова"_S);
    EXPECT_EQ(Cb->ItemIndex(), 2);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Петрова"_S);
}

using TPaintCopyComboVz = TPaintCopyVz<TDBComboBoxVz>;

// Upper case: an item's text shows in it and still finds its item and key; the typed prefix
// completes to an item in it; a paint copy is in it too.
TEST_F(DBComboBox, CharCaseShowsItemsAndTypedTextInItsCase) {
    SetItems({u"Цех 1", u"Цех 2"});
    for (const char* k : {"10", "20"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->SetCharCase(ecUpperCase);
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    EXPECT_EQ(Cb->Text(), u"ЦЕХ 2"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    EXPECT_EQ(static_cast<TPaintCopyComboVz*>(Cb)->PaintCopyText(), u"ЦЕХ 2"_S);
    Focus();
    Key(Qt::Key_Up);
    EXPECT_EQ(Cb->Text(), u"ЦЕХ 1"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsInteger(), 10);

    Cb->KeyItems()->Clear();
    SetItems({u"Иванов", u"Петров"});
    Cb->SetCharCase(ecLowerCase);
    Cb->SetDataField(u"Name"_S);
    EXPECT_EQ(Cb->Text(), u"иванов"_S);
    EXPECT_EQ(static_cast<TPaintCopyComboVz*>(Cb)->PaintCopyText(), u"иванов"_S);
    Cb->SelectAll();
    Type(u"П"_S);
    EXPECT_EQ(Cb->Text(), u"петров"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"петров"_S);
}

TEST_F(DBComboBox, KeysAreStoredAndTextsShown) {
    SetItems({u"Цех 1", u"Цех 2"});
    for (const char* k : {"10", "20", "30"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    EXPECT_TRUE(Cb->KeyBased());
    EXPECT_EQ(Cb->ItemsCount(), 2);  // the third key has no text and is never selectable
    EXPECT_TRUE(Cb->LimitTextToListValues());
    EXPECT_EQ(Cb->Text(), u"Цех 2"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    T->Edit();
    T->FieldByName(u"Dept"_S)->SetAsInteger(30);
    T->Post();
    EXPECT_EQ(Cb->Text(), String());  // a key without a text shows nothing
    EXPECT_EQ(Cb->ItemIndex(), 2);

    Focus();
    Cb->SetItemIndex(0);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsInteger(), 10);
    Cb->SetText(u"нет такого"_S);  // not an item: nothing changes
    EXPECT_EQ(Cb->ItemIndex(), 0);
    EXPECT_EQ(Cb->Value(), Variant(u"10"_S));
    Key(Qt::Key_Down);
    EXPECT_EQ(Cb->Text(), u"Цех 2"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsInteger(), 20);
    Key(Qt::Key_Delete);  // clears the value of a list-only combo
    EXPECT_TRUE(VarIsNull(Cb->Value()));
    EXPECT_EQ(Cb->Text(), String());

    Cb->OnNotInList = [](TObject*, const String&, bool&) {};
    EXPECT_FALSE(Cb->LimitTextToListValues());  // a handler for other texts frees the combo
    Cb->SetLimitTextToListValues(true);
    EXPECT_TRUE(Cb->LimitTextToListValuesStored());
    Cb->SetLimitTextToListValuesStored(false);
    EXPECT_FALSE(Cb->LimitTextToListValues());
}

// A stored key beyond the texts (the list has fewer texts than keys) shows nothing; stepping back
// from it takes the last key that has a text, however far beyond the texts it lies, and never
// clears the stored key. Stepping on from it leaves it as it is.
TEST_F(DBComboBox, SteppingBackFromAKeyWithoutATextTakesTheLastItem) {
    SetItems({u"Цех 1", u"Цех 2"});
    for (const char* k : {"10", "20", "30", "40"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    Focus();
    for (const int stored : {30, 40}) {
        for (const char* how : {"Up", "wheel up", "Down"}) {
            SCOPED_TRACE(std::to_string(stored) + ", " + how);
            const std::string h(how);
            T->Edit();
            T->FieldByName(u"Dept"_S)->SetAsInteger(stored);
            T->Post();
            ASSERT_EQ(Cb->Text(), String());
            if (h == "Up")
                Key(Qt::Key_Up);
            else if (h == "Down")
                Key(Qt::Key_Down);
            else
                Wheel(Cb, QPointF(20, 10), 1);
            Key(Qt::Key_Return);
            if (h == "Down") {
                EXPECT_EQ(Cb->Text(), String());
                EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsInteger(), stored);
            } else {
                EXPECT_EQ(Cb->Text(), u"Цех 2"_S);
                EXPECT_EQ(Cb->Value(), Variant(u"20"_S));
                EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsInteger(), 20);
            }
        }
    }
}

// A list-only combo whose OnMouseDown frees it (its form closed from there): the press opens no list
// and the freed combo is not touched.
TEST_F(DBComboBox, AListOnlyComboFreedByItsOnMouseDownOpensNothing) {
    SetItems({u"один", u"два"});
    Cb->SetLimitTextToListValues(true);
    Focus();
    TWeakRef<TDBComboBoxVz> alive(Cb);
    Cb->OnMouseDown = [&alive](TObject*, TMouseButton, TShiftState, int, int) {
        if (alive) alive->Free();
    };
    Click(Cb->Handle(), QPointF(20, 10));
    Application->ProcessMessages();
    EXPECT_FALSE(alive);
    Cb = nullptr;
}

// A key-based combo with more texts than keys shows every text in its open list; a text without a
// key taken there is no value to store: the stored key stays instead of being cleared.
TEST_F(DBComboBox, ATextWithoutAKeyTakenInTheListLeavesTheStoredKey) {
    SetItems({u"Цех 1", u"Цех 2", u"Цех 3"});
    for (const char* k : {"10", "20"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    Focus();
    ASSERT_EQ(Cb->Text(), u"Цех 2"_S);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    Key(Qt::Key_Down);  // onto the third text, which has no key
    ASSERT_EQ(Cb->PopupListGrid()->ItemIndex(), 2);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(Cb->Text(), u"Цех 2"_S);
    EXPECT_EQ(Cb->Value(), Variant(u"20"_S));
    Key(Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsInteger(), 20);
}

// The texts of a key-based combo may come after its value: filled by OnGetItemsList when the list
// first opens, or renamed later. The value keeps its key and shows the text at the key's position.
TEST_F(DBComboBox, AKeyedValueShowsTheTextsThatComeOrChangeAfterIt) {
    for (const char* k : {"10", "20"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->OnGetItemsList = [this](TObject*) {
        Cb->Items()->Add(u"Цех 1"_S);
        Cb->Items()->Add(u"Цех 2"_S);
    };
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    EXPECT_EQ(Cb->Text(), String());  // no texts yet
    Focus();
    Cb->DropDown();
    ASSERT_TRUE(Cb->ListVisible());
    EXPECT_EQ(Cb->Text(), u"Цех 2"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    EXPECT_EQ(Cb->PopupListbox()->ListGrid()->ItemIndex(), 1);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Cb->ListVisible());

    Cb->Items()->Clear();
    EXPECT_EQ(Cb->Text(), String());
    EXPECT_EQ(Cb->Value(), Variant(u"20"_S));
    Cb->Items()->Add(u"Участок 1"_S);
    Cb->Items()->Add(u"Участок 2"_S);
    EXPECT_EQ(Cb->Text(), u"Участок 2"_S);
    EXPECT_EQ(Cb->ItemIndex(), 1);
    EXPECT_EQ(Cb->Value(), Variant(u"20"_S));
    EXPECT_FALSE(Cb->Modified());
    EXPECT_EQ(T->State(), dsBrowse);
}

// Delete empties a list-only combo as a change of the user's: the empty value is written when the
// combo is left, as any other choice; a required field keeps its value.
TEST_F(DBComboBox, DeleteEmptiesAListOnlyComboAndLeavingWritesIt) {
    SetItems({u"Цех 1", u"Цех 2"});
    for (const char* k : {"10", "20"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "required field" : "optional field");
        T->FieldByName(u"Dept"_S)->SetRequired(required);
        Focus();
        ASSERT_EQ(Cb->Text(), u"Цех 2"_S);
        Key(Qt::Key_Delete);
        EXPECT_EQ(Cb->Text(), required ? u"Цех 2"_S : String());
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->IsNull(), !required);
        T->Cancel();
    }
}

// The button that dropped the list down may go while the list is open: the list still closes,
// and the buttons left are released.
TEST_F(DBComboBox, TheListClosesAfterTheButtonThatOpenedItIsRemoved) {
    SetItems({u"Цех 1", u"Цех 2"});
    TEditButtonVz* extra = Cb->EditButtons()->Add();
    Application->ProcessMessages();
    Focus();
    Cb->DropDown(extra);
    ASSERT_TRUE(Cb->ListVisible());
    ASSERT_NE(Cb->GetEditButtonControlByEditButton(extra), nullptr);
    EXPECT_TRUE(Cb->GetEditButtonControlByEditButton(extra)->AlwaysDown());
    extra->Free();
    Application->ProcessMessages();
    EXPECT_EQ(Cb->DroppedDownButton(), nullptr);
    Cb->CloseUp(false);
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_FALSE(Cb->DroppedDown());
    EXPECT_FALSE(Cb->GetEditButtonControlByEditButton(Cb->EditButton())->AlwaysDown());
}

TEST_F(DBComboBox, DropDownListOpensPicksAndCloses) {
    SetItems({u"январь", u"февраль", u"март"});
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Name"_S);
    Focus();
    bool droppedDown = false;
    std::vector<bool> closed;
    Cb->OnDropDown = [&](TObject*) { droppedDown = true; };
    Cb->OnCloseUp = [&](TObject*, bool Accept) { closed.push_back(Accept); };
    Key(Qt::Key_Down, Qt::AltModifier);  // the main button's short cut
    ASSERT_TRUE(Cb->ListVisible());
    EXPECT_TRUE(droppedDown);
    TPopupListboxFormVz* list = Cb->PopupListbox();
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(list->RowCount(), 3);  // fewer items than rows
    EXPECT_GE(list->Width(), Cb->Width());
    EXPECT_EQ(list->Top(), Cb->ClientToScreen(TPoint(0, Cb->Height())).Y);
    EXPECT_TRUE(Cb->GetEditButtonControlByEditButton(Cb->EditButton())->AlwaysDown());
    Key(Qt::Key_Down);  // the arrows move in the list, the value stays
    Key(Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(Cb->Text(), u"Иванов"_S);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_FALSE(Cb->GetEditButtonControlByEditButton(Cb->EditButton())->AlwaysDown());
    EXPECT_EQ(Cb->Text(), u"февраль"_S);
    EXPECT_EQ(closed, std::vector<bool>{true});

    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    Key(Qt::Key_Up);
    Key(Qt::Key_Escape);  // closes without taking
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(Cb->Text(), u"февраль"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"февраль"_S);

    Cb->DropDown();
    Other->SetFocus();  // leaving closes without taking
    Application->ProcessMessages();
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(closed, (std::vector<bool>{true, false, false}));
}

// Items changed while the list is open: the open list shows as many rows as there are items now,
// more or fewer, and marks the current text's item.
TEST_F(DBComboBox, TheOpenListFollowsItemsChangedMeanwhile) {
    SetItems({u"январь", u"февраль", u"март"});
    Focus();
    Cb->DropDown();
    ASSERT_TRUE(Cb->ListVisible());
    TCustomPopupListboxVz* list = Cb->PopupListGrid();
    EXPECT_EQ(list->Count(), 3);
    SetItems({u"январь", u"февраль", u"март", u"апрель", u"май"});
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->GetItemText(4), u"май"_S);
    Cb->SetText(u"апрель"_S);
    SetItems({u"апрель"});
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->ItemIndex(), 0);
    Cb->Items()->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
    Cb->CloseUp(false);
}

// The open list's height follows the items changed meanwhile, within the drop-down's rows, and it
// stays placed under the edit; a change of the keys while it is open keeps the value's key with
// its text: the list marks the item that now goes with the value.
TEST_F(DBComboBox, TheOpenListsHeightAndSelectionFollowItemsAndKeysChangedMeanwhile) {
    SetItems({u"январь", u"февраль"});
    Cb->DropDownBox()->SetRows(4);
    Focus();
    Cb->DropDown();
    ASSERT_TRUE(Cb->ListVisible());
    TPopupListboxFormVz* form = Cb->PopupListbox();
    ASSERT_NE(form, nullptr);
    const int under = Cb->ClientToScreen(TPoint(0, Cb->Height())).Y;
    const int twoRows = form->Height();
    struct Case {
        std::initializer_list<const char16_t*> items;
        int rows;
    };
    for (const Case& c : {Case{{u"а", u"б", u"в"}, 3}, Case{{u"а", u"б", u"в", u"г", u"д", u"е"}, 4},
                          Case{{u"а"}, 1}, Case{{}, 1}, Case{{u"а", u"б"}, 2}}) {
        SCOPED_TRACE(c.items.size());
        SetItems(c.items);
        EXPECT_EQ(form->RowCount(), c.rows);
        EXPECT_EQ(form->Top(), under);
    }
    EXPECT_EQ(form->Height(), twoRows);
    Cb->CloseUp(false);

    SetItems({u"Цех 1", u"Цех 2", u"Цех 3"});
    for (const char* k : {"10", "20", "30"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    Cb->SetDataSource(Src);
    Cb->SetDataField(u"Dept"_S);
    ASSERT_EQ(Cb->Text(), u"Цех 2"_S);
    Cb->DropDown();
    TCustomPopupListboxVz* list = Cb->PopupListGrid();
    EXPECT_EQ(list->ItemIndex(), 1);
    Cb->KeyItems()->Clear();
    for (const char* k : {"20", "10", "30"}) Cb->KeyItems()->Add(String::fromLatin1(k));
    EXPECT_EQ(Cb->ItemIndex(), 0);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(Cb->Text(), u"Цех 1"_S);
    Key(Qt::Key_Return);  // taking the marked item keeps the value
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(Cb->Value(), Variant(u"20"_S));
}

TEST_F(DBComboBox, ListOnlyComboOpensOnAClickAndPicksWithTheMouse) {
    SetItems({u"первый", u"второй"});
    Cb->SetLimitTextToListValues(true);
    Click(Cb, QPointF(20, 10));
    ASSERT_TRUE(Cb->ListVisible());  // the click that opened it does not close it
    EXPECT_EQ(Cb->Cursor(), crArrow);
    TPopupListboxFormVz* list = Cb->PopupListbox();
    const int h = list->ItemHeight();
    Click(list->ListGrid()->Handle(), QPointF(10, h + h / 2));
    Application->ProcessMessages();
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(Cb->Text(), u"второй"_S);
    // Width -1 fits the widest text.
    Cb->DropDownBox()->SetWidth(-1);
    Cb->Items()->Add(u"очень длинный пункт списка, шире самого поля со списком"_S);
    Cb->DropDown();
    EXPECT_GT(Cb->PopupListbox()->Width(), Cb->Width());
    Cb->CloseUp(false);
}

// A press on the drop-down button opens the list; with the button still held the pointer goes
// into the list, where the release picks the item under it.
TEST_F(DBComboBox, ADragFromTheButtonIntoTheOpenListPicksTheItemWhereItIsReleased) {
    SetItems({u"январь", u"февраль", u"март"});
    Focus();
    TControl* button = Cb->GetEditButtonControlByEditButton(Cb->EditButton());
    QWidget* box = Cb->ButtonsBox()->Handle();
    const QPointF press(button->Left() + button->Width() / 2.0, button->Top() + button->Height() / 2.0);
    SendMouse(box, QEvent::MouseButtonPress, press);
    ASSERT_TRUE(Cb->ListVisible());
    TPopupListboxFormVz* list = Cb->PopupListbox();
    const int h = list->ItemHeight();
    QWidget* grid = list->ListGrid()->Handle();
    const QPoint third = grid->mapToGlobal(QPoint(10, 2 * h + h / 2));
    SendHeldMove(box, grid->mapToGlobal(QPoint(10, h / 2)));
    SendHeldMove(box, third);
    EXPECT_EQ(list->ItemIndex(), 2);  // the list follows the pointer
    SendMouse(box, QEvent::MouseButtonRelease, box->mapFromGlobal(QPointF(third)));
    Application->ProcessMessages();
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(Cb->Text(), u"март"_S);

    // A release back on the button leaves the list open, as a plain click does.
    SendMouse(box, QEvent::MouseButtonPress, press);
    ASSERT_TRUE(Cb->ListVisible());
    SendMouse(box, QEvent::MouseButtonRelease, press);
    Application->ProcessMessages();
    EXPECT_TRUE(Cb->ListVisible());
    Cb->CloseUp(false);
}

TEST_F(DBComboBox, TheListShowsItsSizeGripOnlyWhenSizable) {
    SetItems({u"январь", u"февраль"});
    for (bool sizable : {false, true}) {
        SCOPED_TRACE(sizable);
        Cb->DropDownBox()->SetSizable(sizable);
        Cb->DropDown();
        TPopupListboxGridVz* grid = Cb->PopupListbox()->ListGrid();
        EXPECT_EQ(grid->CornerScrollBarPanelControl()->Width() > 0, sizable);
        Cb->CloseUp(false);
    }
}


// A list the user sized with its grip gives its rows and width to the next opening; a list left as
// it opened leaves the settings alone.
TEST_F(DBComboBox, AListSizedByTheUserOpensNextTimeAtThatSize) {
    SetItems({u"январь", u"февраль", u"март", u"апрель", u"май", u"июнь", u"июль", u"август", u"сентябрь",
              u"октябрь"});
    Cb->DropDownBox()->SetSizable(true);
    Focus();
    Cb->DropDown();
    TPopupListboxFormVz* list = Cb->PopupListbox();
    EXPECT_EQ(list->RowCount(), 7);
    Cb->CloseUp(false);
    EXPECT_EQ(Cb->DropDownBox()->Rows(), 7);
    EXPECT_EQ(Cb->DropDownBox()->Width(), 0);

    Cb->DropDown();
    const int h = list->ItemHeight();
    list->SetBounds(list->Left(), list->Top(), Cb->Width() + 60, list->Height() + 2 * h);  // the grip's drag
    EXPECT_EQ(list->RowCount(), 9);
    Cb->CloseUp(false);
    EXPECT_EQ(Cb->DropDownBox()->Rows(), 9);
    EXPECT_EQ(Cb->DropDownBox()->Width(), Cb->Width() + 60);
    Cb->DropDown();
    EXPECT_EQ(list->RowCount(), 9);
    EXPECT_EQ(list->Width(), Cb->Width() + 60);
    Cb->CloseUp(false);
}

// A data set whose edit handler frees the box as an item of its list is taken, or as a program
// sets its item: the take ends there and the field keeps its value.
TEST_F(DBComboBox, ABoxFreedAsItsPickPutsTheRecordInEditEndsThere) {
    for (const bool byCode : {false, true}) {
        SCOPED_TRACE(byCode ? "item set by code" : "item picked from the list");
        auto* cb = New<TDBComboBoxVz>(Form);
        cb->SetParent(Form);
        cb->SetBounds(10, 100, 200, 24);
        for (const char16_t* s : {u"Иванов", u"Петров"}) cb->Items()->Add(String::fromUtf16(s));
        cb->SetDataSource(Src);
        cb->SetDataField(u"Name"_S);
        cb->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(T->State(), dsBrowse);
        TWeakRef<TCustomDBComboBoxVz> alive(cb);
        int closeUps = 0;
        cb->OnCloseUp = [&](TObject*, bool) { ++closeUps; };
        if (!byCode) {
            cb->DropDown();
            ASSERT_TRUE(cb->ListVisible());
            cb->PopupListGrid()->SetItemIndex(1);
        }
        T->AfterEdit = [&](TDataSet*) {
            if (alive) alive->Free();
        };
        if (byCode)
            cb->SetItemIndex(1);
        else
            SendKeyToWindow(cb->Handle(), Qt::Key_Return);
        Application->ProcessMessages();
        T->AfterEdit = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_EQ(closeUps, 0);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        T->Cancel();
    }
}

}  // namespace

// A list class of one's own, as an application gives it.
class TTestComboListVz : public TPopupListboxFormVz {
    SDELKA_CLASS(TTestComboListVz, TPopupListboxFormVz)
protected:
    explicit TTestComboListVz(TComponent* AOwner) : TPopupListboxFormVz(AOwner) {}
    ~TTestComboListVz() override = default;
};

// A bare popup list box of one's own.
class TTestBareComboListVz : public TPopupListboxVz {
    SDELKA_CLASS(TTestBareComboListVz, TPopupListboxVz)
protected:
    explicit TTestBareComboListVz(TComponent* AOwner) : TPopupListboxVz(AOwner) {}
    ~TTestBareComboListVz() override = default;
};

namespace {

TEST_F(DBComboBox, PopupListboxClassMakesTheListOfThatClass) {
    SetItems({u"январь", u"февраль"});
    Cb->DropDown();
    EXPECT_EQ(Cb->PopupListbox()->ClassType(), TPopupListboxFormVz::StaticClass());
    Cb->CloseUp(false);
    Cb->SetPopupListboxClass(TTestComboListVz::StaticClass());
    Focus();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    EXPECT_EQ(Cb->PopupListbox()->ClassType(), TTestComboListVz::StaticClass());
    EXPECT_TRUE(Cb->PopupListbox()->Visible());
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(Cb->Text(), u"январь"_S);
    EXPECT_THROW(Cb->SetPopupListboxClass(TForm::StaticClass()), EInvalidOperation);
}

// An OnClosingUp that switches the list class lets the closed list go at once: the item chosen in
// it is still the one taken, and the next opening shows a list of the class set.
TEST_F(DBComboBox, AListClassSwitchedAsTheListClosesStillTakesTheChosenItem) {
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "to a bare list" : "back to the list form");
        TearDown();
        SetUp();
        SetItems({u"январь", u"февраль", u"март"});
        if (!bare) Cb->SetPopupListboxClass(TTestBareComboListVz::StaticClass());
        const TClass next = bare ? TTestBareComboListVz::StaticClass() : nullptr;
        Cb->OnClosingUp = [&](TObject*, bool&) { Cb->SetPopupListboxClass(next); };
        Focus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Cb->ListVisible());
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        ASSERT_EQ(Cb->PopupListGrid()->ItemIndex(), 1);
        Key(Qt::Key_Return);
        EXPECT_FALSE(Cb->ListVisible());
        EXPECT_EQ(Cb->Text(), u"февраль"_S);
        Cb->OnClosingUp = nullptr;
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Cb->ListVisible());
        EXPECT_EQ(Cb->PopupListControl()->ClassType(),
                  bare ? TTestBareComboListVz::StaticClass() : TPopupListboxFormVz::StaticClass());
        Key(Qt::Key_Escape);
    }
}

// An OnGetItemsList that switches the list class as it fills the items: the list of the class set
// opens with those items.
TEST_F(DBComboBox, AListClassSwitchedAsTheItemsAreAskedForOpensThatList) {
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "to a bare list" : "back to the list form");
        TearDown();
        SetUp();
        if (!bare) Cb->SetPopupListboxClass(TTestBareComboListVz::StaticClass());
        Cb->OnGetItemsList = [&](TObject*) {
            Cb->SetPopupListboxClass(bare ? TTestBareComboListVz::StaticClass() : nullptr);
            SetItems({u"январь", u"февраль"});
        };
        // A list made before, closed, is the one the switch lets go.
        Cb->PopupListControl();
        Focus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Cb->ListVisible());
        EXPECT_EQ(Cb->PopupListControl()->ClassType(),
                  bare ? TTestBareComboListVz::StaticClass() : TPopupListboxFormVz::StaticClass());
        EXPECT_TRUE(Cb->PopupListControl()->Visible());
        EXPECT_EQ(Cb->PopupListGrid()->Count(), 2);
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        EXPECT_EQ(Cb->Text(), u"январь"_S);
    }
}

// A bare popup list box class: the list drops down under the combo, the keys move in it, Enter
// and a click take its item, and a resize by its grip is kept for the next opening.
TEST_F(DBComboBox, ABarePopupListBoxClassServesAsTheList) {
    SetItems({u"январь", u"февраль", u"март", u"апрель"});
    Cb->SetPopupListboxClass(TTestBareComboListVz::StaticClass());
    Focus();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    TWinControl* list = Cb->PopupListControl();
    EXPECT_EQ(list->ClassType(), TTestBareComboListVz::StaticClass());
    EXPECT_EQ(Cb->PopupListbox(), nullptr);
    EXPECT_EQ(Cb->PopupListGrid(), list);
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(Cb->PopupListGrid()->RowCount(), 4);
    EXPECT_GE(list->Width(), Cb->Width());
    EXPECT_EQ(list->Top(), Cb->ClientToScreen(TPoint(0, Cb->Height())).Y);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(Cb->PopupListGrid()->ItemIndex(), 1);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(Cb->Text(), u"февраль"_S);

    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    const TRect item = Cb->PopupListGrid()->ItemRect(3);
    Click(list->Handle(), QPointF((item.Left + item.Right) / 2.0, (item.Top + item.Bottom) / 2.0));
    EXPECT_FALSE(Cb->ListVisible());
    EXPECT_EQ(Cb->Text(), u"апрель"_S);

    // The class switched back while the list is open: that list stays until it closes, and the
    // next opening shows a list of the class set.
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    Cb->SetPopupListboxClass(nullptr);
    EXPECT_EQ(Cb->PopupListControl(), list);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Cb->ListVisible());
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Cb->ListVisible());
    ASSERT_NE(Cb->PopupListbox(), nullptr);
    EXPECT_TRUE(Cb->PopupListbox()->Visible());
    EXPECT_EQ(Cb->PopupListGrid()->ItemIndex(), 3);
    EXPECT_TRUE(Cb->Focused());
    Cb->CloseUp(false);
    EXPECT_FALSE(Cb->PopupListbox()->Visible());
}

}  // namespace

namespace {

TEST_F(DBComboBox, ItemImagesShowInTheListAndTheEdit) {
    SetItems({u"ок", u"брак", u"в работе"});
    TImageList* images = New<TImageList>(Form);
    images->SetWidth(16);
    images->SetHeight(16);
    Cb->SetImages(images);
    Cb->OnGetItemImageIndex = [](TObject*, int Item, int& Image) { Image = Item >= 0 ? 10 + Item : -1; };
    Focus();
    Cb->SetItemIndex(1);
    EXPECT_EQ(Cb->EditImage()->ImageIndex(), 11);  // the edit shows the chosen item's image
    Cb->SetItemIndex(-1);
    EXPECT_EQ(Cb->EditImage()->ImageIndex(), -1);
    Cb->DropDownBox()->SetWidth(-1);
    Cb->Items()->Add(u"очень длинный пункт списка, шире самого поля со списком"_S);
    Cb->DropDown();
    TPopupListboxFormVz* list = Cb->PopupListbox();
    EXPECT_EQ(list->ListGrid()->ImageList(), images);
    const QFontMetrics fm(Cb->Handle()->font());
    const int widest = fm.horizontalAdvance(Cb->Items()->Strings(3));
    // the widest text and its image, inside the list's frame
    EXPECT_EQ(list->ListGrid()->ClientWidth(), widest + 16 + 9 + list->GetBorderSize());
    Cb->CloseUp(false);
}

}  // namespace

namespace {

// A handler of the list's opening or closing that frees the combo (its window closed from there)
// ends the opening or the closing: nothing of the combo or its list is read afterwards, and the
// record keeps its value.
TEST_F(DBComboBox, AHandlerOfTheListThatFreesTheComboEndsTheOpeningOrClosing) {
    enum TTrigger { AltDown, ButtonPress, AutoDropKey, LimitedClick, EnterInList, EscInList, ClickInList, UpStep };
    struct Case {
        const char* Name;
        TTrigger Trigger;
        bool OnDropDown, OnClosingUp, OnCloseUp, OnChange = false;
    } Cases[] = {
        {"OnDropDown, the short cut", AltDown, true, false, false},
        {"OnDropDown, the button", ButtonPress, true, false, false},
        {"OnDropDown, a typed key with AutoDrop", AutoDropKey, true, false, false},
        {"OnDropDown, a click into a list-only combo", LimitedClick, true, false, false},
        {"OnClosingUp, Enter", EnterInList, false, true, false},
        {"OnClosingUp, Esc", EscInList, false, true, false},
        {"OnClosingUp, a click in the list", ClickInList, false, true, false},
        {"OnCloseUp, Enter", EnterInList, false, false, true},
        {"OnCloseUp, a click in the list", ClickInList, false, false, true},
        {"OnChange, Enter", EnterInList, false, false, false, true},
        {"OnChange, a click in the list", ClickInList, false, false, false, true},
        {"OnChange, a step with Up", UpStep, false, false, false, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        SetItems({u"январь", u"февраль", u"март"});
        Cb->SetDataSource(Src);
        Cb->SetDataField(u"Name"_S);
        if (C.Trigger == LimitedClick) Cb->SetLimitTextToListValues(true);
        if (C.Trigger == AutoDropKey) Cb->DropDownBox()->SetAutoDrop(true);
        Focus();
        auto freeIt = [this] { FreeAndNil(Cb); };
        if (C.OnDropDown) Cb->OnDropDown = [&](TObject*) { freeIt(); };
        if (C.OnClosingUp) Cb->OnClosingUp = [&](TObject*, bool&) { freeIt(); };
        if (C.OnCloseUp) Cb->OnCloseUp = [&](TObject*, bool) { freeIt(); };
        if (C.OnChange) Cb->OnChange = [&](TObject*) { freeIt(); };
        QWidget* edit = Cb->Handle();
        QWidget* list = nullptr;
        if (!C.OnDropDown && C.Trigger != UpStep) {
            Cb->DropDown();
            ASSERT_TRUE(Cb->ListVisible());
            list = Cb->PopupListbox()->ListGrid()->Handle();
            SendKeyToWindow(edit, Qt::Key_Down);
        }
        switch (C.Trigger) {
        case AltDown: SendKeyToWindow(edit, Qt::Key_Down, Qt::AltModifier); break;
        case ButtonPress: {
            TControl* b = Cb->GetEditButtonControlByEditButton(Cb->EditButton());
            Click(Cb->ButtonsBox()->Handle(), QPointF(b->Left() + b->Width() / 2.0, b->Top() + b->Height() / 2.0));
            break;
        }
        case AutoDropKey: SendKeyToWindow(edit, 0, Qt::NoModifier, u"м"_S); break;
        case LimitedClick: Click(edit, QPointF(20, 10)); break;
        case EnterInList: SendKeyToWindow(edit, Qt::Key_Return); break;
        case EscInList: SendKeyToWindow(edit, Qt::Key_Escape); break;
        case ClickInList: Click(list, QPointF(10, 5)); break;
        case UpStep: SendKeyToWindow(edit, Qt::Key_Up); break;
        }
        Application->ProcessMessages();
        EXPECT_EQ(Cb, nullptr);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    }
}

// A second choice made in the list with Enter lands as the first did, also while the first is not
// written yet: Enter in the open list takes the item marked there (a bound combo writes it with
// the next Enter or when left).
TEST_F(DBComboBox, EnterInTheOpenListTakesTheItemMarkedThereEachTime) {
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "unbound");
        TearDown();
        SetUp();
        SetItems({u"январь", u"февраль", u"март", u"апрель"});
        if (bound) {
            Cb->SetDataSource(Src);
            Cb->SetDataField(u"Name"_S);
        }
        Focus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Cb->ListVisible());
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        EXPECT_FALSE(Cb->ListVisible());
        EXPECT_EQ(Cb->Text(), u"февраль"_S);
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Cb->ListVisible());
        EXPECT_EQ(Cb->PopupListGrid()->ItemIndex(), 1);
        Key(Qt::Key_Up);
        Key(Qt::Key_Return);
        EXPECT_FALSE(Cb->ListVisible());
        EXPECT_EQ(Cb->Text(), u"январь"_S);
        Key(Qt::Key_Return);  // written now
        if (bound)
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"январь"_S);
        else
            EXPECT_EQ(Cb->DataLink()->DataIndependentValue, Variant(u"январь"_S));
    }
}

}  // namespace

// A not-in-list handler that frees the combo (the typed text opens a window of its own, and the
// combo's form closes): the write ends there, whichever way it was asked for, and the record keeps
// what it had.
TEST_F(DBComboBox, ANotInListHandlerThatFreesTheComboEndsTheWrite) {
    enum TTrigger { Leave, Enter, PostByCode };
    struct Case {
        const char* Name;
        TTrigger Trigger;
    } Cases[] = {
        {"leaving the combo", Leave},
        {"Enter", Enter},
        {"the record posted by code", PostByCode},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        SetItems({u"январь", u"февраль", u"март"});
        Cb->SetDataSource(Src);
        Cb->SetDataField(u"Name"_S);
        Focus();
        Cb->SelectAll();
        Type(u"апрель"_S);
        ASSERT_EQ(T->State(), dsEdit);
        int asked = 0;
        Cb->OnNotInList = [&](TObject*, const String& Text, bool&) {
            ++asked;
            EXPECT_EQ(Text, u"апрель"_S);
            FreeAndNil(Cb);
        };
        switch (C.Trigger) {
        case Leave: Other->SetFocus(); break;
        case Enter: SendKeyToWindow(Cb->Handle(), Qt::Key_Return); break;
        case PostByCode: T->Post(); break;
        }
        Application->ProcessMessages();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Cb, nullptr);
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        // The form goes on working.
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl(), Other);
    }
}
