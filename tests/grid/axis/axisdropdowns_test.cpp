// The lists the axis grid's in-place editor takes from the layers above: the data list of a lookup
// bar (through the add-ons' factory), the calendar of a date bar and the calculator of a number bar
// (through the classes registered with the library manager). Small stand-ins play the popups, so the
// editor's side is shown: what it hands them, what it takes back and what reaches the field.
#include "testaxisgrid.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/specrowvz.h"
#include "grid/base/vizevmanagervz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/shortcuts.h"
#include "platform/rtl/dateutils.h"
#include "platform/testing/memdata.h"
#include "support/input.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

using namespace sdelka::test;

// The data list: a hidden form walking the list data set with the arrows.
class TFakeDataList : public IAxisGridDataListVz {
public:
    // A bar's list has no owner and owns its form.
    explicit TFakeDataList(TComponent* Owner) : FForm(New<TForm>(Owner)), FOwnsForm(!Owner) {
        FForm->SetBorderStyle(bsNone);
    }
    ~TFakeDataList() override {
        if (FOwnsForm) FForm->Free();
    }
    TWinControl* ListControl() override { return FForm; }
    void Prepare(const TAxisGridDataListSetupVz& S) override {
        Setup = S;
        ++Prepared;
        SetKeyValue(S.KeyValue);
    }
    void Release() override { Setup.ListDataSet = nullptr; }
    Variant KeyValue() override { return FKey; }
    void SetKeyValue(const Variant& Value) override {
        FKey = Value;
        FFound = !VarIsNull(Value) && Setup.ListDataSet->Active() && Setup.ListDataSet->Locate(Setup.KeyFieldNames, Value, {});
        FSpecRowSelected = !FFound && !NoneRowText.isEmpty() && VarIsNull(Value);
    }
    String SelectedItem() override {
        if (FSpecRowSelected) return NoneRowText;
        return FFound && Setup.ListDataSet->Active() ? Setup.ListDataSet->FieldByName(Setup.ListFieldNames.section(u';', 0, 0))->AsString() : String();
    }
    // As the lookup grid answers it: a located key, or its special row.
    bool KeySelected() override { return FFound || FSpecRowSelected; }
    void ListKeyDown(Word& Key, TShiftState) override {
        if (Key != VK_DOWN || !Setup.ListDataSet->Active()) return;
        if (!FFound) Setup.ListDataSet->First();
        else Setup.ListDataSet->Next();
        FFound = true;
        FKey = Setup.ListDataSet->FieldByName(Setup.KeyFieldNames)->Value();
    }
    bool Resized(int&, int&) override { return false; }

    TAxisGridDataListSetupVz Setup;
    int Prepared = 0;
    // The text of a special row standing for the empty key, which the list then shows selected.
    String NoneRowText;

private:
    TForm* FForm;
    bool FOwnsForm;
    Variant FKey;
    bool FFound = false;
    bool FSpecRowSelected = false;
};

TFakeDataList* LastDataList = nullptr;

// The calendar: remembers how it was opened; the test closes it as the user would.
class TFakePickerVz : public TForm, public IPopupDateTimePickerVz {
    SDELKA_CLASS(TFakePickerVz, TForm)
protected:
    explicit TFakePickerVz(TComponent* AOwner) : TForm(AOwner) { SetBorderStyle(bsNone); }
    ~TFakePickerVz() override = default;

public:
    TDateTime GetDateTime() override { return Value; }
    TCalendarDateTimeUnitsVz GetTimeUnits() override { return Units; }
    bool IsDropDownPicker() override { return true; }
    bool GetWantFocus() override { return true; }
    void ClosePicker() override { Finish(false); }
    void SetTimeUnits(TCalendarDateTimeUnitsVz U) override { Units = U; }
    void SetPickerFont(TFont*) override {}
    void ShowPicker(const TPoint&, TPopupDateTimePickerCloseProcVz Close, TObject* Data, TDateTime D) override {
        Value = D;
        FClose = std::move(Close);
        FData = Data;
        Show();
    }
    void UpdatePickerSize() override {}
    void Finish(bool Accept) {
        if (!FClose) return;
        TPopupDateTimePickerCloseProcVz close = std::move(FClose);
        FClose = nullptr;
        SetVisible(false);
        close(this, Accept, FData);
    }

    TDateTime Value = 0;
    TCalendarDateTimeUnitsVz Units;

private:
    TPopupDateTimePickerCloseProcVz FClose;
    TObject* FData = nullptr;
};

class TFakeCalculatorVz : public TForm, public IPopupCalculatorVz {
    SDELKA_CLASS(TFakeCalculatorVz, TForm)
protected:
    explicit TFakeCalculatorVz(TComponent* AOwner) : TForm(AOwner) { SetBorderStyle(bsNone); }
    ~TFakeCalculatorVz() override = default;

public:
    bool GetEnterCanClose() override { return true; }
    bool GetFlat() override { return false; }
    Variant GetValue() override { return Value; }
    bool WantFocus() override { return true; }
    void SetFlat(bool) override {}
    void SetValue(const Variant& V) override { Value = Started = V; }
    void SetCurTextHeight(const Variant&) override {}
    void Show(const TPoint&, std::function<void(TObject*, bool)> Close) override {
        FClose = std::move(Close);
        TForm::Show();
    }
    void Hide() override { Finish(false); }
    void Finish(bool Accept) {
        if (!FClose) return;
        auto close = std::move(FClose);
        FClose = nullptr;
        SetVisible(false);
        close(this, Accept);
    }

    Variant Value, Started;

private:
    std::function<void(TObject*, bool)> FClose;
};

class AxisDropDowns : public ::testing::Test {
protected:
    void SetUp() override {
        AxisGridDataListFactory() = [](TComponent* Owner) -> std::unique_ptr<IAxisGridDataListVz> {
            auto l = std::make_unique<TFakeDataList>(Owner);
            LastDataList = l.get();
            return l;
        };
        // As the add-ons answer it: the in-memory table filters with its own wildcard.
        DataSetLikeWildcardRoutine() = [](TDataSet* D) -> String {
            auto* m = dynamic_cast<IMemTableVz*>(D);
            return m ? m->GetLikeWildcardAnyChars() : String();
        };
        GetViZevManager()->SetPopupDateTimePickerClass(TFakePickerVz::StaticClass());
        GetViZevManager()->SetPopupCalculatorClass(TFakeCalculatorVz::StaticClass());
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 760, 300);
        Depts = New<TMemTableVz>(Form);
        Depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
        Depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        Depts->CreateDataSet();
        for (const char16_t* s : {u"Резка", u"Сварка", u"Сборка", u"Покраска"})
            Depts->AppendRecord({Variant(QString::number(Depts->RecordCount() + 1)), Variant(String::fromUtf16(s))});
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Dept"_S, ftString, 5);
        T->FieldDefs()->Add(u"Due"_S, ftDate);
        T->FieldDefs()->Add(u"Qty"_S, ftFloat);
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
        T->AppendRecord({Variant(1), Variant(u"1"_S), VarFromDateTime(EncodeDate(2026, 3, 16)), Variant(2.5)});
        T->AppendRecord({Variant(2), Variant(u"2"_S), Variant::Null(), Variant::Null()});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = ShowTestAxisGrid(Form, Src, 760, 300);
    }
    void TearDown() override {
        if (T->State() != dsBrowse) T->Cancel();
        FreeAndNil(Form);
        Application->ProcessMessages();
        GetViZevManager()->SetPopupDateTimePickerClass(nullptr);
        GetViZevManager()->SetPopupCalculatorClass(nullptr);
        LastDataList = nullptr;
    }
    TAxisBarVz* Bar(const char16_t* Field) { return G->FindFieldColumn(String::fromUtf16(Field)); }
    TDBAxisGridInplaceEdit* Edit() { return dynamic_cast<TDBAxisGridInplaceEdit*>(G->InplaceEditor()); }
    QWidget* Enter(TAxisBarVz* B) {
        G->SetCol(B->Index() + 1);
        Application->ProcessMessages();
        EXPECT_TRUE(Edit() && Edit()->Visible());
        return Edit()->EditCoreControl()->Handle();
    }
    static void Type(QWidget* W, const String& Text) {
        for (QChar c : Text) SendKey(W, Qt::Key_unknown, Qt::NoModifier, QString(c));
    }

    TForm* Form = nullptr;
    TMemTableVz* Depts = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TTestAxisGridVz* G = nullptr;
};

// Alt+Down drops the list down on the cell's key; typing keeps it open and moves it to the
// completed name; Enter writes that row's key into the key field.
TEST_F(AxisDropDowns, ALookupBarDropsItsDataListAndEnterWritesTheChosenKey) {
    QWidget* w = Enter(Bar(u"DeptTitle"));
    EXPECT_EQ(Edit()->EditStyle(), esLookupDataList);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(LastDataList);
    EXPECT_TRUE(Edit()->ListVisible());
    EXPECT_TRUE(LastDataList->ListControl()->Visible());
    EXPECT_EQ(LastDataList->Setup.ListDataSet, Depts);
    EXPECT_EQ(LastDataList->Setup.KeyFieldNames, u"Code"_S);
    EXPECT_EQ(LastDataList->Setup.ListFieldNames, u"Title"_S);
    EXPECT_EQ(LastDataList->Setup.Rows, 4);  // fewer records than the bar's drop-down rows
    EXPECT_EQ(VarToStr(LastDataList->Setup.KeyValue), u"1"_S);

    Type(w, u"по"_S);
    EXPECT_TRUE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"Покраска"_S);
    EXPECT_EQ(VarToStr(LastDataList->KeyValue()), u"4"_S);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_FALSE(LastDataList->ListControl()->Visible());
    EXPECT_EQ(LastDataList->Setup.ListDataSet, nullptr);  // released
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"4"_S);
    EXPECT_EQ(T->FieldByName(u"DeptTitle"_S)->AsString(), u"Покраска"_S);
}

// The special row's short-cut pressed while the list is open moves the list to the row's value:
// Enter then writes that value, not the key the list showed before.
TEST_F(AxisDropDowns, TheSpecialRowsShortCutInAnOpenListIsWhatEnterWrites) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    TSpecRowVz* spec = dept->DropDownSpecRow();
    spec->SetCellsText(u"(третий)"_S);
    spec->SetValue(Variant(u"3"_S));
    spec->SetShortCut(ShortCut(Word('N'), TShiftState{ssCtrl}));
    spec->SetVisible(true);
    QWidget* w = Enter(dept);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(LastDataList);
    ASSERT_TRUE(Edit()->ListVisible());
    ASSERT_EQ(VarToStr(LastDataList->KeyValue()), u"1"_S);
    SendKey(w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"(третий)"_S);
    EXPECT_EQ(VarToStr(LastDataList->KeyValue()), u"3"_S);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"3"_S);
}

// Pasted or typed with the list open, the text moves the list to the key it names, and to no key
// for a text it lacks: Enter takes the list's key, never the one it showed before.
TEST_F(AxisDropDowns, TextPastedOrTypedIntoAnOpenListMovesItsKey) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    dept->SetLimitTextToListValues(false);
    QWidget* w = Enter(dept);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(LastDataList);
    ASSERT_EQ(VarToStr(LastDataList->KeyValue()), u"1"_S);
    Clipboard()->SetAsText(u"Сва"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit()->Text(), u"Сварка"_S);
    EXPECT_EQ(VarToStr(LastDataList->KeyValue()), u"2"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"Ж"_S);
    EXPECT_EQ(Edit()->Text(), u"Ж"_S);
    EXPECT_TRUE(VarIsNull(LastDataList->KeyValue()));
    Clipboard()->SetAsText(u"Сбо"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(VarToStr(LastDataList->KeyValue()), u"3"_S);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"3"_S);
}

// A lookup bar's own display fields are the columns of its list; the completed text still comes
// from the first of them.
TEST_F(AxisDropDowns, ALookupBarsDisplayFieldsAreTheColumnsOfItsList) {
    TAxisBarVz* b = Bar(u"DeptTitle");
    b->SetLookupDisplayFields(u"Title;Code"_S);
    QWidget* w = Enter(b);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(LastDataList);
    EXPECT_EQ(LastDataList->Setup.KeyFieldNames, u"Code"_S);
    EXPECT_EQ(LastDataList->Setup.ListFieldNames, u"Title;Code"_S);
    Type(w, u"св"_S);
    EXPECT_EQ(Edit()->Text(), u"Сварка"_S);
    SendKey(w, Qt::Key_Escape);
}

// The key column's five characters were the limit of the text control when the editor came over
// from it, and the looked-up name lost its last letters.
// A data-list bar whose drop-down box filters its list: while the list is open, typing narrows the
// list to the rows that begin with the text before the caret; closing the list shows it whole again.
TEST_F(AxisDropDowns, AnOpenDataListIsFilteredByTheTypedTextUntilItCloses) {
    TAxisBarVz* dept = Bar(u"Dept");
    TDataSource* listSrc = New<TDataSource>(Form);
    listSrc->SetDataSet(Depts);
    dept->DropDownBox()->SetListSource(listSrc);
    dept->DropDownBox()->SetListFieldNames(u"Code"_S);
    dept->DropDownBox()->SetListSourceAutoFilter(true);
    QWidget* w = Enter(dept);
    EXPECT_EQ(Edit()->EditStyle(), esDataList);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    EXPECT_EQ(LastDataList->Setup.KeyFieldNames, u"Code"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    // The open list hears the outcome of the typed character, not its steps (the filter cleared,
    // the match looked for, the filter set again): once, and once more as the lookup cache over
    // the same table reads the narrowed list again.
    struct TCountingLink : TDataLink {
        int Changes = 0, Scrolls = 0;
        void DataSetChanged() override { ++Changes; }
        void DataSetScrolled(int) override { ++Scrolls; }
    } watcher;
    watcher.SetDataSource(listSrc);
    Type(w, u"3"_S);
    EXPECT_EQ(watcher.Changes, 2);
    EXPECT_EQ(watcher.Scrolls, 0);
    watcher.SetDataSource(nullptr);
    EXPECT_EQ(Edit()->Text(), u"3"_S);
    EXPECT_EQ(Depts->Filter(), u"[Code] like '3%'"_S);
    EXPECT_EQ(Depts->RecordCount(), 1);
    SendKey(w, Qt::Key_Escape);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_TRUE(Depts->Filter().isEmpty());
    EXPECT_EQ(Depts->RecordCount(), 4);
    // The list opens on the typed "3"; the next row taken with Enter: its list field's text goes
    // into the field.
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    EXPECT_EQ(LastDataList->KeyValue().AsString(), u"3"_S);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"4"_S);
}

// The list the typed text narrowed gets its rows back when the list closes, also when the box's
// filtering, its source's data set or the bar itself went while the list was open.
TEST_F(AxisDropDowns, AListNarrowedByTypedTextIsUnfilteredWhateverChangedWhileItWasOpen) {
    struct Case {
        const char* Name;
        std::function<void(TAxisBarVz*, TDataSource*)> Change;
    } Cases[] = {
        {"the filtering turned off", [](TAxisBarVz* B, TDataSource*) { B->DropDownBox()->SetListSourceAutoFilter(false); }},
        {"the source on another data set",
         [&](TAxisBarVz*, TDataSource* S) {
             auto* other = New<TMemTableVz>(Form);
             other->FieldDefs()->Add(u"Code"_S, ftString, 5);
             other->CreateDataSet();
             S->SetDataSet(other);
         }},
        {"the bar freed", [](TAxisBarVz* B, TDataSource*) { B->Free(); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TAxisBarVz* dept = Bar(u"Dept");
        TDataSource* listSrc = New<TDataSource>(Form);
        listSrc->SetDataSet(Depts);
        dept->DropDownBox()->SetListSource(listSrc);
        dept->DropDownBox()->SetListFieldNames(u"Code"_S);
        dept->DropDownBox()->SetListSourceAutoFilter(true);
        QWidget* w = Enter(dept);
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"3"_S);
        ASSERT_EQ(Depts->RecordCount(), 1);
        C.Change(dept, listSrc);
        Application->ProcessMessages();
        if (Edit() && Edit()->ListVisible()) SendKey(Edit()->EditCoreControl()->Handle(), Qt::Key_Escape);
        Application->ProcessMessages();
        EXPECT_FALSE(Edit() && Edit()->ListVisible());
        EXPECT_TRUE(Depts->Filter().isEmpty());
        EXPECT_EQ(Depts->RecordCount(), 4);
    }
}

// A list data set of the framework's own kind (no in-memory table, no handler) filters with "*": typed
// text narrows the open list through the data set's filter, at the start or anywhere in the text.
TEST_F(AxisDropDowns, AFrameworkListDataSetIsFilteredWithTheStarWildcard) {
    auto* list = New<TTestTableDataSet>(Form);
    list->FieldDefs()->Add(u"Code"_S, ftString, 5);
    list->CreateDataSet();
    for (const char16_t* s : {u"13", u"23", u"31", u"4"}) list->AppendRecord({Variant(String::fromUtf16(s))});
    TAxisBarVz* dept = Bar(u"Dept");
    TDataSource* listSrc = New<TDataSource>(Form);
    listSrc->SetDataSet(list);
    dept->DropDownBox()->SetListSource(listSrc);
    dept->DropDownBox()->SetListFieldNames(u"Code"_S);
    dept->DropDownBox()->SetListSourceAutoFilter(true);
    EXPECT_EQ(dept->DropDownBox()->GetLikeWildcardForSeveralCharacters(), u"*"_S);
    struct Case { TListSearchFilterTypeVz Type; const char16_t* Filter; int Rows; };
    for (const Case& c : {Case{lsftBeginsWithVz, u"[Code] like '3*'", 1}, Case{lsftContainsVz, u"[Code] like '*3*'", 3}}) {
        dept->DropDownBox()->SetListSourceAutoFilterType(c.Type);
        QWidget* w = Enter(dept);
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        Type(w, u"3"_S);
        EXPECT_EQ(list->Filter(), String::fromUtf16(c.Filter));
        EXPECT_EQ(list->RecordCount(), c.Rows) << c.Type;
        SendKey(w, Qt::Key_Escape);
        EXPECT_EQ(list->RecordCount(), 4);
        SendKey(w, Qt::Key_Escape);
    }
}

// Delete over the whole text of a lookup cell with its list open clears the key in the list too:
// Enter then takes the empty value instead of bringing back the row the text named.
TEST_F(AxisDropDowns, DeleteWithTheListOpenClearsTheListsKeySoEnterKeepsTheCellEmpty) {
    QWidget* w = Enter(Bar(u"DeptTitle"));
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    EXPECT_EQ(VarToStr(LastDataList->KeyValue()), u"1"_S);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    SendKey(w, Qt::Key_Delete);
    EXPECT_EQ(Edit()->Text(), u""_S);
    EXPECT_TRUE(VarIsNull(LastDataList->KeyValue()));
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u""_S);
    T->Post();
    EXPECT_TRUE(T->FieldByName(u"Dept"_S)->IsNull());
}

TEST_F(AxisDropDowns, AnEditorComingFromANarrowColumnKeepsTheWholeTextOfTheNext) {
    T->Edit();
    T->FieldByName(u"Dept"_S)->SetAsString(u"4"_S);
    T->Post();
    Enter(Bar(u"Dept"));
    EXPECT_EQ(Edit()->MaxLength(), 5);
    Enter(Bar(u"DeptTitle"));
    EXPECT_EQ(Edit()->Text(), u"Покраска"_S);
    EXPECT_EQ(Edit()->MaxLength(), 20);
}

TEST_F(AxisDropDowns, TheArrowsWalkTheOpenDataListAndEscapeLeavesTheKeyAlone) {
    QWidget* w = Enter(Bar(u"DeptTitle"));
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(Edit()->Text(), u"Сборка"_S);  // the editor's text follows the list
    SendKey(w, Qt::Key_Escape);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"Резка"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"1"_S);

    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    SendKey(w, Qt::Key_Down);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);  // Alt+Down again closes, taking the row
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"2"_S);
}

TEST_F(AxisDropDowns, WithoutTheAddOnsALookupBarDropsNothingDown) {
    AxisGridDataListFactory() = nullptr;
    QWidget* w = Enter(Bar(u"DeptTitle"));
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->DataList(), nullptr);
}

// The calendar opens on the field's date (today for a null field) with the bar's date elements;
// accepting writes the chosen date, closing without accepting leaves the field.
TEST_F(AxisDropDowns, ADateBarOpensTheCalendarOnItsDateAndAcceptingWritesTheChosenDate) {
    QWidget* w = Enter(Bar(u"Due"));
    EXPECT_EQ(Edit()->EditStyle(), esDateCalendar);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    auto* picker = dynamic_cast<TFakePickerVz*>(Edit()->PopupMonthCalendar());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(Edit()->ListVisible());
    EXPECT_EQ(picker->Value, EncodeDate(2026, 3, 16));
    EXPECT_EQ(picker->Units, (TCalendarDateTimeUnitsVz{cdtuYearVz, cdtuMonthVz, cdtuDayVz}));
    picker->Value = EncodeDate(2026, 3, 17);
    picker->Finish(true);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), T->FieldByName(u"Due"_S)->Text());
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Due"_S)->AsDateTime(), EncodeDate(2026, 3, 17));

    T->Next();
    Application->ProcessMessages();
    SendKey(Edit()->EditCoreControl()->Handle(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(picker->Value, Date());
    picker->Finish(false);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_TRUE(T->FieldByName(u"Due"_S)->IsNull());
    EXPECT_EQ(T->State(), dsBrowse);
}

// The editor closing its calendar (Alt+Down again) tells the calendar once and takes its date.
TEST_F(AxisDropDowns, ClosingTheCalendarFromTheEditorClosesItOnce) {
    QWidget* w = Enter(Bar(u"Due"));
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    auto* picker = dynamic_cast<TFakePickerVz*>(Edit()->PopupMonthCalendar());
    ASSERT_TRUE(picker);
    Edit()->CloseUp(false);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_FALSE(picker->Visible());
    Edit()->DropDown();
    EXPECT_TRUE(Edit()->ListVisible());  // it opens again after closing
    picker->Finish(false);
}

// The calculator starts from the editor's text, 0 while the text is not yet a number, and hands an
// accepted number back into the field; its error state hands nothing back.
TEST_F(AxisDropDowns, ANumberBarWithADropDownButtonOpensTheCalculator) {
    TAxisBarVz* qty = Bar(u"Qty");
    qty->SetButtonStyle(cbsDropDown);
    QWidget* w = Enter(qty);
    EXPECT_EQ(Edit()->EditStyle(), esDropDown);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    auto* calc = dynamic_cast<TFakeCalculatorVz*>(Edit()->GetPopupCalculator());
    ASSERT_TRUE(calc);
    EXPECT_TRUE(Edit()->ListVisible());
    EXPECT_DOUBLE_EQ(calc->Started.AsDouble(), 2.5);
    calc->Value = Variant(7.0);
    calc->Finish(true);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"7"_S);
    T->Post();
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Qty"_S)->AsFloat(), 7.0);

    for (const char16_t* text : {u"-", u""}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        Edit()->SetText(String::fromUtf16(text));
        Edit()->DropDown();
        EXPECT_DOUBLE_EQ(calc->Started.AsDouble(), 0.0);
        calc->Value = Variant::Null();  // "Error" on the display
        calc->Finish(true);
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Qty"_S)->AsFloat(), 7.0);
        EXPECT_FALSE(Edit()->ListVisible());
    }
}

}  // namespace

namespace {

// Each list of a bar deleted while it is open closes with it and hands nothing back: the data
// list (the bar's own, freed with it), the calendar and the calculator.
TEST_F(AxisDropDowns, EveryListOfABarDeletedWhileOpenClosesAndWritesNothing) {
    struct Case {
        const char16_t* Field;
        std::function<TWinControl*()> List;
    } Cases[] = {
        {u"DeptTitle", [&]() -> TWinControl* { return nullptr; }},
        {u"Due", [&]() -> TWinControl* { return Edit()->PopupMonthCalendar(); }},
        {u"Qty", [&]() -> TWinControl* { return dynamic_cast<TWinControl*>(Edit()->GetPopupCalculator()); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(QString::fromUtf16(C.Field).toStdString());
        TearDown();
        SetUp();
        Bar(u"Qty")->SetButtonStyle(cbsDropDown);
        QWidget* w = Enter(Bar(C.Field));
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        TWinControl* list = C.List();
        Bar(C.Field)->Free();
        Application->ProcessMessages();
        EXPECT_FALSE(Edit()->ListVisible());
        if (list) {
            EXPECT_FALSE(list->Visible());
        }
        if (auto* picker = dynamic_cast<TFakePickerVz*>(list)) picker->Finish(true);
        if (auto* calc = dynamic_cast<TFakeCalculatorVz*>(list)) calc->Finish(true);
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Return);
        Application->ProcessMessages();
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"1"_S);
        EXPECT_EQ(T->FieldByName(u"Due"_S)->AsDateTime(), EncodeDate(2026, 3, 16));
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Qty"_S)->AsFloat(), 2.5);
    }
}

}  // namespace

// A chosen key that the data set refuses: the user is told, the list is closed and the editor shows
// what the field still holds rather than the item that was not written.
TEST_F(AxisDropDowns, AChosenKeyTheDataSetRefusesLeavesTheEditorShowingTheFieldsText) {
    T->FieldByName(u"Dept"_S)->OnValidate = [](TField* F) {
        if (F->AsString() == u"4"_S) throw EDatabaseError(u"Цех закрыт"_S);
    };
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    QWidget* w = Enter(Bar(u"DeptTitle"));
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    Type(w, u"по"_S);
    ASSERT_EQ(Edit()->Text(), u"Покраска"_S);
    SendKey(w, Qt::Key_Return);
    ASSERT_EQ(resp.CallCount(), 1);
    EXPECT_TRUE(resp.LastCall().Text.contains(u"Цех закрыт"_S));
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"1"_S);
    EXPECT_EQ(Edit()->Text().trimmed(), u"Резка"_S);
}

namespace {

// Over a filtered grid data set: the chosen key takes the record out of the filter; the grid and
// the editor follow whatever record is current then.
TEST_F(AxisDropDowns, AKeyChosenOverAFilteredSetThatTakesTheRecordOutIsWritten) {
    T->SetFilter(u"Dept = '1' or Dept = '2'"_S);
    T->SetFiltered(true);
    ASSERT_EQ(T->RecordCount(), 2);
    QWidget* w = Enter(Bar(u"DeptTitle"));
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    Type(w, u"по"_S);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    T->Post();
    G->Repaint();
    Application->ProcessMessages();
    EXPECT_EQ(T->RecordCount(), 1);
    T->SetFiltered(false);
    ASSERT_TRUE(T->Locate(u"ID"_S, Variant(1), {}));
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"4"_S);
}

}  // namespace

namespace {

// Each list of a bar open while the grid's data set closes: the list goes, the chosen value has
// nowhere to go and the grid paints on; opened again the data set holds what it held.
TEST_F(AxisDropDowns, EveryListOpenWhenTheGridsDataSetClosesWritesNothing) {
    for (const char16_t* field : {u"DeptTitle", u"Due", u"Qty"}) {
        SCOPED_TRACE(QString::fromUtf16(field).toStdString());
        TearDown();
        SetUp();
        TScriptedResponder resp;
        TResponderScope scope(&resp);
        Bar(u"Qty")->SetButtonStyle(cbsDropDown);
        QWidget* w = Enter(Bar(field));
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        TWinControl* calendar = Edit()->PopupMonthCalendar();
        TWinControl* calculator = dynamic_cast<TWinControl*>(Edit()->GetPopupCalculator());
        T->Close();
        Application->ProcessMessages();
        if (auto* picker = dynamic_cast<TFakePickerVz*>(calendar)) picker->Finish(true);
        if (auto* calc = dynamic_cast<TFakeCalculatorVz*>(calculator)) calc->Finish(true);
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Return);
        Application->ProcessMessages();
        G->Repaint();
        EXPECT_FALSE(Edit() && Edit()->ListVisible() && Edit()->Visible());
        for (const auto& c : resp.Calls()) ADD_FAILURE() << c.Text.toStdString();
    }
}

// A list stays open while its record is edited, and closes without choosing when the data set
// moves to another record under it: a date, number, list row or pick-list item chosen afterwards
// would land in a record the list was never opened for.
TEST_F(AxisDropDowns, AnOpenListClosesWhenAnotherRecordBecomesCurrent) {
    for (const char16_t* field : {u"DeptTitle", u"Due", u"Qty", u"ID"}) {
        SCOPED_TRACE(QString::fromUtf16(field).toStdString());
        TearDown();
        SetUp();
        Bar(u"Qty")->SetButtonStyle(cbsDropDown);
        Bar(u"ID")->PickList()->Add(u"7"_S);
        Enter(Bar(u"Dept"));  // the editor takes the ID column's new pick list when it comes there
        QWidget* w = Enter(Bar(field));
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        auto* picker = dynamic_cast<TFakePickerVz*>(Edit()->PopupMonthCalendar());
        auto* calc = dynamic_cast<TFakeCalculatorVz*>(Edit()->GetPopupCalculator());

        T->Edit();  // another field of the same record written: the list stays
        if (String::fromUtf16(field) == u"Qty"_S) T->FieldByName(u"ID"_S)->SetAsInteger(5);
        else T->FieldByName(u"Qty"_S)->SetAsFloat(3);
        Application->ProcessMessages();
        EXPECT_TRUE(Edit()->ListVisible());
        T->Post();
        Application->ProcessMessages();
        EXPECT_TRUE(Edit()->ListVisible());

        T->Next();
        Application->ProcessMessages();
        EXPECT_FALSE(Edit()->ListVisible());
        if (picker) {
            EXPECT_FALSE(picker->Visible());
            picker->Value = EncodeDate(2026, 5, 5);
            picker->Finish(true);
        }
        if (calc) {
            EXPECT_FALSE(calc->Visible());
            calc->Value = Variant(77.0);
            calc->Finish(true);
        }
        if (QWidget* f = QApplication::focusWidget()) SendKey(f, Qt::Key_Return);
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(T->RecNo(), 2);
        EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 2);
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"2"_S);
        EXPECT_TRUE(T->FieldByName(u"Due"_S)->IsNull());
        EXPECT_TRUE(T->FieldByName(u"Qty"_S)->IsNull());
    }
}

}  // namespace

// Enter in an open data list writes the chosen key: a handler the record's edit or the write
// reaches may close the grid's window, and the key ends there.
TEST_F(AxisDropDowns, AHandlerThatFreesTheGridAsAChosenKeyIsWrittenEndsTheKeyThere) {
    for (const bool onEdit : {true, false}) {
        SCOPED_TRACE(onEdit ? "the record's edit handler" : "the key field's change handler");
        if (!G) G = ShowTestAxisGrid(Form, Src, 760, 300);
        QWidget* w = Enter(Bar(u"DeptTitle"));
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        SendKey(w, Qt::Key_Down);
        const TWeakRef<TTestAxisGridVz> alive(G);
        int calls = 0;
        auto free = [&] {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        if (onEdit) T->BeforeEdit = [&](TDataSet*) { free(); };
        else T->FieldByName(u"Dept"_S)->OnChange = [&](TField*) { free(); };
        SendKey(w, Qt::Key_Return);
        Application->ProcessMessages();
        T->BeforeEdit = nullptr;
        T->FieldByName(u"Dept"_S)->OnChange = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"1"_S);
    }
}

// A date taken from the calendar or a number from the calculator is written as the popup closes:
// a handler the record's edit or the write reaches may close the grid's window, freeing the grid
// and its editor with the popup. The popup's close ends there.
TEST_F(AxisDropDowns, AHandlerThatFreesTheGridAsThePopupsValueIsWrittenEndsTheCloseThere) {
    struct Case {
        const char* Name;
        bool Calendar;
        bool OnEdit;
    } cases[] = {
        {"the calendar, the record's edit handler", true, true},
        {"the calendar, the field's change handler", true, false},
        {"the calculator, the record's edit handler", false, true},
        {"the calculator, the field's change handler", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        TAxisBarVz* bar = Bar(c.Calendar ? u"Due" : u"Qty");
        if (!c.Calendar) bar->SetButtonStyle(cbsDropDown);
        QWidget* w = Enter(bar);
        SendKey(w, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Edit()->ListVisible());
        auto* picker = dynamic_cast<TFakePickerVz*>(Edit()->PopupMonthCalendar());
        auto* calc = c.Calendar ? nullptr : dynamic_cast<TFakeCalculatorVz*>(Edit()->GetPopupCalculator());
        ASSERT_TRUE(c.Calendar ? picker != nullptr : calc != nullptr);
        const TWeakRef<TTestAxisGridVz> alive(G);
        TField* field = T->FieldByName(c.Calendar ? u"Due"_S : u"Qty"_S);
        const Variant before = field->AsVariant();
        int calls = 0;
        auto free = [&] {
            if (!G) return;
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        if (c.OnEdit) T->BeforeEdit = [&](TDataSet*) { free(); };
        else field->OnChange = [&](TField*) { free(); };
        if (c.Calendar) {
            picker->Value = EncodeDate(2026, 4, 1);
            picker->Finish(true);
        } else {
            calc->Value = Variant(7.0);
            calc->Finish(true);
        }
        Application->ProcessMessages();
        T->BeforeEdit = nullptr;
        field->OnChange = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_TRUE(VarEqualsVz(field->AsVariant(), before));
    }
}

namespace {

// A name typed into an open lookup list that the list lacks, taken with Enter, goes to the bar's
// not-in-list handler, even when the list's "none" row stands for the empty key the typed text
// left it on: Enter closes the list and leaves the typed name to be written as the cell is left.
TEST_F(AxisDropDowns, EnterOnANameTheOpenListLacksLeavesItToTheNotInListHandler) {
    TAxisBarVz* dept = Bar(u"DeptTitle");
    dept->SetLimitTextToListValues(false);
    TSpecRowVz* spec = dept->DropDownSpecRow();
    spec->SetCellsText(u"(нет)"_S);
    spec->SetValue(Null());
    spec->SetVisible(true);
    int fired = 0;
    dept->OnNotInList = [&](TObject*, const String& Text, bool& Recheck) {
        ++fired;
        Depts->AppendRecord({Variant(u"9"_S), Variant(Text)});
        Recheck = true;
    };
    QWidget* w = Enter(dept);
    SendKey(w, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(LastDataList);
    ASSERT_TRUE(Edit()->ListVisible());
    LastDataList->NoneRowText = u"(нет)"_S;
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"Шлифовка"_S);
    EXPECT_EQ(Edit()->Text(), u"Шлифовка"_S);
    ASSERT_TRUE(LastDataList->KeySelected());  // the list stands on its "none" row
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    EXPECT_EQ(Edit()->Text(), u"Шлифовка"_S);
    EXPECT_EQ(fired, 0);
    SendKey(w, Qt::Key_Down);  // leaving the cell writes the name
    EXPECT_EQ(fired, 1);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"9"_S);
    EXPECT_EQ(T->FieldByName(u"DeptTitle"_S)->AsString(), u"Шлифовка"_S);

    // A name the list has is taken from it as before.
    Enter(dept);
    SendKey(w = Edit()->EditCoreControl()->Handle(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Edit()->ListVisible());
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    Type(w, u"сб"_S);
    SendKey(w, Qt::Key_Return);
    EXPECT_FALSE(Edit()->ListVisible());
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Dept"_S)->AsString(), u"3"_S);
    EXPECT_EQ(fired, 1);
}

}  // namespace
