// The data-aware editors hosted by the axis grid: each kind takes the grid as its holder, shows
// over a cell, is typed into through its own key handling and writes the field when it is left;
// the grid's press before the editor's makes a double click once.
#include "grid/axis/axisgridlinesvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/memoeditwinvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/memo.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <functional>
#include <vector>

namespace hosted_test {

using namespace sdelka::test;

// Flat lines for the host grid (the axis grid leaves the scheme to the grid deriving it).
class THostGridLineParams : public TDBAxisGridLineParamsVz {
    SDELKA_CLASS(THostGridLineParams, TDBAxisGridLineParamsVz)
protected:
    explicit THostGridLineParams(TCustomDBAxisGridVz* AGrid) : TDBAxisGridLineParamsVz(AGrid) {}
    ~THostGridLineParams() override = default;
public:
    TGridLinesColorSchemeVz GetActualColorScheme() override { return glcsFlatVz; }
};

// An axis grid that paints plain cells: the holder as the library gives it.
class THostGrid : public TCustomDBAxisGridVz {
    SDELKA_CLASS(THostGrid, TCustomDBAxisGridVz)
protected:
    explicit THostGrid(TComponent* AOwner) : TCustomDBAxisGridVz(AOwner) {}
    ~THostGrid() override = default;
    void DrawCellData(int, int, TGridDrawState, TRect ARect) override { Canvas()->FillRect(ARect); }
    TGridLineColorsVz* CreateGridLineColors() override { return New<THostGridLineParams>(this); }
public:
    void UpdatePlaceBoxListForCell(int ACol, int ARow, TInCellPlaceBoxVz* Box) override {
        FillCellPlaceBox(ACol, ARow, nullptr, Box);
    }
};

// A host grid on Form along its top, Width wide and 200 high.
THostGrid* NewHostGrid(TForm* Form, int Width) {
    THostGrid* grid = New<THostGrid>(Form);
    grid->SetParent(Form);
    grid->SetBounds(0, 0, Width, 200);
    return grid;
}

// Any message shown (an error) is recorded, not waited on.
class HostedEditors : public ::testing::Test {
protected:
    void SetUp() override { SetResponder(&Resp); }
    void TearDown() override {
        SetResponder(nullptr);
        for (const auto& c : Resp.Calls()) ADD_FAILURE() << c.Text.toStdString();
    }
    TScriptedResponder Resp;
};

struct Kind {
    const char* name;
    std::function<TCustomDBEditVz*(TComponent*)> make;
    const char* field;
    const char* typed;     // what the user types into the empty editor
    const char* expected;  // the field's text afterwards
};

TEST_F(HostedEditors, EachKindIsPlacedInACellTypedIntoAndWritesItsField) {
    const Kind kinds[] = {
        {"edit", [](TComponent* o) { return New<TDBEditVz>(o); }, "Name", "ab", "ab"},
        {"number", [](TComponent* o) { return New<TDBNumberEditVz>(o); }, "Sum", "12", "12"},
        {"combo", [](TComponent* o) { return New<TDBComboBoxVz>(o); }, "Name", "cd", "cd"},
        {"date", [](TComponent* o) { return New<TDBDateTimeEditVz>(o); }, "Day", "05032026", "05.03.2026"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 200);
        TMemTableVz* t = New<TMemTableVz>(form);
        t->FieldDefs()->Add(u"Name"_S, ftString, 10);
        t->FieldDefs()->Add(u"Sum"_S, ftFloat);
        t->FieldDefs()->Add(u"Day"_S, ftDate);
        t->CreateDataSet();
        t->Append();
        t->Post();
        TDataSource* src = New<TDataSource>(form);
        src->SetDataSet(t);
        THostGrid* grid = NewHostGrid(form, 400);
        TCustomDBEditVz* ed = k.make(form);
        ed->SetParent(grid);
        ed->SetDataSource(src);
        ed->SetDataField(String(k.field));
        ed->HandleNeeded();
        auto* line = qobject_cast<QLineEdit*>(ed->Handle());
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->isReadOnly());  // browsing, not hosted: read-only until the link edits

        ASSERT_NO_THROW(ed->SetInplaceEditHolder(grid));
        EXPECT_TRUE(ed->InplaceMode());
        EXPECT_FALSE(line->isReadOnly());  // the grid lets its editors change the data
        form->Show();
        grid->SetFocus();
        Application->ProcessMessages();
        ed->Move(TRect(20, 30, 160, 50));
        EXPECT_TRUE(ed->Visible());
        EXPECT_TRUE(ed->TWinControl::Focused());

        for (const char* c = k.typed; *c; ++c) SendKeyToWindow(ed->Handle(), 0, Qt::NoModifier, QString(QChar(*c)));
        EXPECT_EQ(t->State(), dsEdit);
        ed->Move(TRect());  // the grid hides it: the text is written and the focus comes back
        EXPECT_TRUE(grid->TWinControl::Focused());
        t->Post();
        EXPECT_EQ(t->FieldByName(String(k.field))->AsString().toStdString(), k.expected);
        FreeAndNil(form);
    }
}

TEST_F(HostedEditors, TheGridsPressMakesOneDoubleClickWithTheEditorsPress) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    THostGrid* grid = NewHostGrid(form, 300);
    TDBEditVz* ed = New<TDBEditVz>(form);
    ed->SetParent(grid);
    ed->SetInplaceEditHolder(grid);
    ed->SetText(u"два слова"_S);
    form->Show();
    Application->ProcessMessages();
    ed->Move(TRect(20, 30, 160, 50));
    auto* line = qobject_cast<QLineEdit*>(ed->Handle());
    // A press on the grid where the editor then lies, and the editor's own press there.
    grid->DoMouseDown(mbLeft, {ssLeft}, 30, 39);
    grid->DoMouseUp(mbLeft, {}, 30, 39);
    Click(ed, QPointF(10, 9));
    EXPECT_EQ(line->selectedText().trimmed(), u"два"_S);
    Click(ed, QPointF(10, 9));  // the grid's press was taken: an ordinary click
    EXPECT_FALSE(line->hasSelectedText());
    FreeAndNil(form);
}

// An axis grid that notes the keys its hosted editor hands it first.
class TKeyHostGrid : public THostGrid {
    SDELKA_CLASS(TKeyHostGrid, THostGrid)
protected:
    explicit TKeyHostGrid(TComponent* AOwner) : THostGrid(AOwner) {}
    ~TKeyHostGrid() override = default;
public:
    void HandleEditorKeyDown(TWinControl* Editor, Word& Key, TShiftState Shift) override {
        Keys.push_back(Key);
        THostGrid::HandleEditorKeyDown(Editor, Key, Shift);
    }
    std::vector<Word> Keys;
};

// In a grid that moves between its cells with Tab the hosted editor keeps Tab: the key goes to the
// grid's handler and the focus stays; in any other grid Tab moves the focus on to the next control.
TEST_F(HostedEditors, AHostedEditorKeepsTabOnlyInAGridThatTakesTab) {
    for (const bool tabs : {true, false}) {
        SCOPED_TRACE(tabs ? "goTabsVz" : "no goTabsVz");
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 240);
        TKeyHostGrid* grid = New<TKeyHostGrid>(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 200);
        TGridOptionsVz options = grid->Options() + goEditingVz;
        if (tabs) options.Include(goTabsVz);
        else options.Exclude(goTabsVz);
        grid->SetOptions(options);
        TEdit* next = New<TEdit>(form);
        next->SetParent(form);
        next->SetBounds(0, 210, 100, 20);
        TDBEditVz* ed = New<TDBEditVz>(form);
        ed->SetParent(grid);
        ed->SetInplaceEditHolder(grid);
        form->Show();
        grid->SetFocus();
        Application->ProcessMessages();
        ed->Move(TRect(20, 30, 160, 50));
        ASSERT_TRUE(ed->TWinControl::Focused());
        SendKey(ed->Handle(), Qt::Key_Tab);
        Application->ProcessMessages();
        EXPECT_EQ(ed->TWinControl::Focused(), tabs);
        EXPECT_EQ(std::count(grid->Keys.begin(), grid->Keys.end(), Word(VK_TAB)), tabs ? 1 : 0);
        EXPECT_EQ(ed->Text(), String());  // no tab typed: the editor itself does not want tabs
        FreeAndNil(form);
    }
}

// A value the field refuses while the grid hides its editor: the refusal is what the user hears,
// not a failed attempt to focus the hidden editor again.
TEST_F(HostedEditors, AValueRefusedAsTheGridHidesItsEditorReportsTheRefusal) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 240);
    TMemTableVz* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Name"_S, ftString, 10);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"a"_S)});
    t->FieldByName(u"Name"_S)->OnValidate = [](TField*) { throw Exception(u"Имя не годится"_S); };
    TDataSource* src = New<TDataSource>(form);
    src->SetDataSet(t);
    THostGrid* grid = NewHostGrid(form, 400);
    TDBEditVz* ed = New<TDBEditVz>(form);
    ed->SetParent(grid);
    ed->SetDataSource(src);
    ed->SetDataField(u"Name"_S);
    ed->SetInplaceEditHolder(grid);
    form->Show();
    grid->SetFocus();
    Application->ProcessMessages();
    ed->Move(TRect(20, 30, 160, 50));
    ASSERT_TRUE(ed->TWinControl::Focused());
    SendKeyToWindow(ed->Handle(), 0, Qt::NoModifier, QStringLiteral("b"));
    String thrown;
    try {
        ed->Move(TRect());
    } catch (const Exception& E) {
        thrown = E.Message();
    }
    Application->ProcessMessages();
    EXPECT_EQ(thrown, u"Имя не годится"_S);
    EXPECT_FALSE(ed->Visible());
    for (const auto& c : Resp.Calls()) EXPECT_TRUE(c.Text.startsWith(u"Имя не годится"_S)) << c.Text.toStdString();
    Resp.Clear();
    t->Cancel();
    FreeAndNil(form);
}

// Enter in a hosted editor is the grid's, not the dialog's default button; the same editor on
// its own leaves Enter to the dialog.
TEST_F(HostedEditors, AHostedEditorKeepsEnterFromTheDialogsDefaultButton) {
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted" : "on its own");
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 260);
        TKeyHostGrid* grid = New<TKeyHostGrid>(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 200);
        auto* ok = New<TButton>(form);
        ok->SetParent(form);
        ok->SetBounds(0, 210, 80, 24);
        ok->SetDefault(true);
        int oks = 0;
        ok->OnClick = [&](TObject*) { ++oks; };
        TDBEditVz* ed = New<TDBEditVz>(form);
        if (hosted) {
            ed->SetParent(grid);
            ed->SetInplaceEditHolder(grid);
        } else {
            ed->SetParent(form);
            ed->SetBounds(100, 210, 100, 22);
        }
        form->Show();
        if (hosted) {
            grid->SetFocus();
            Application->ProcessMessages();
            ed->Move(TRect(20, 30, 160, 50));
        } else ed->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(ed->TWinControl::Focused());
        SendKey(ed->Handle(), Qt::Key_Return);
        Application->ProcessMessages();
        EXPECT_EQ(oks, hosted ? 0 : 1);
        EXPECT_EQ(std::count(grid->Keys.begin(), grid->Keys.end(), Word(VK_RETURN)), hosted ? 1 : 0);
        FreeAndNil(form);
    }
}

// A drop-down button of a text bar that names no form opens the shared memo window with the
// cell's text, and the window's OK writes the text back; a picture bar offers no such form.
TEST_F(HostedEditors, ADropDownButtonOfATextBarOpensTheMemoWindow) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 200);
    TMemTableVz* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 40);
    t->FieldDefs()->Add(u"Pic"_S, ftGraphic);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"старый"_S), Null()});
    TDataSource* src = New<TDataSource>(form);
    src->SetDataSet(t);
    THostGrid* grid = NewHostGrid(form, 400);
    grid->SetDrawGraphicData(true);
    grid->SetDataSource(src);
    grid->AxisBars()->AddAllBars(true);
    form->Show();
    Application->ProcessMessages();
    TAxisBarVz* name = grid->FindFieldColumn(u"Name"_S);
    TAxisBarVz* pic = grid->FindFieldColumn(u"Pic"_S);
    ASSERT_TRUE(name && pic);
    TCustomForm* f = nullptr;
    bool freeOnClose = true;
    pic->GetDefaultDropDownForm(f, freeOnClose);
    EXPECT_EQ(f, nullptr);
    name->GetDefaultDropDownForm(f, freeOnClose);
    EXPECT_EQ(f, TMemoEditWinVz::Shared());
    EXPECT_FALSE(freeOnClose);

    name->EditButton()->SetVisible(true);
    name->EditButton()->SetStyle(ebsDropDownVz);
    bool handled = false;
    grid->EditButtonDefaultAction(name, name->EditButton(), nullptr, true, handled);
    ASSERT_TRUE(handled);
    TMemoEditWinVz* win = TMemoEditWinVz::Shared();
    EXPECT_TRUE(win->Visible());
    EXPECT_EQ(win->Memo1()->Text(), u"старый"_S);
    win->Memo1()->SetText(u"новый"_S);
    win->sbOk()->Click();
    EXPECT_FALSE(win->Visible());
    EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"новый"_S);
    FreeAndNil(form);
    Application->ProcessMessages();
}

// The application frees a grid while the editor it hosted stands on the form: the editor lets its
// holder go and takes the focus, keys and presses as an editor of its own.
TEST_F(HostedEditors, AnEditorLeftOnTheFormAfterItsGridIsFreedLetsTheGridGo) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 240);
    THostGrid* grid = NewHostGrid(form, 300);
    TDBEditVz* ed = New<TDBEditVz>(form);
    ed->SetParent(form);
    ed->SetBounds(0, 210, 100, 20);
    ed->SetInplaceEditHolder(grid);
    form->Show();
    grid->SetFocus();
    Application->ProcessMessages();
    ed->Move(TRect(20, 30, 160, 50));
    grid->DoMouseDown(mbLeft, {ssLeft}, 30, 39);
    grid->DoMouseUp(mbLeft, {}, 30, 39);
    grid->Free();
    Application->ProcessMessages();
    EXPECT_FALSE(ed->InplaceMode());
    ed->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(ed->TWinControl::Focused());
    SendKeyToWindow(ed->Handle(), 0, Qt::NoModifier, u"x"_S);
    SendKeyToWindow(ed->Handle(), Qt::Key_Tab);
    Click(ed, QPointF(5, 5));
    EXPECT_TRUE(ed->Text().endsWith(u"x"_S));
    FreeAndNil(form);
}

}  // namespace hosted_test

namespace hosted_test {

// The memo window a text column's button opened for one record: when the grid's record moves
// meanwhile, OK writes its text into no record (nor into the one now current).
TEST_F(HostedEditors, TheColumnsMemoWindowWritesNothingAfterTheRecordMoved) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 200);
    TMemTableVz* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 40);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"первый"_S)});
    t->AppendRecord({Variant(u"второй"_S)});
    TDataSource* src = New<TDataSource>(form);
    src->SetDataSet(t);
    THostGrid* grid = NewHostGrid(form, 400);
    grid->SetDataSource(src);
    grid->AxisBars()->AddAllBars(true);
    form->Show();
    Application->ProcessMessages();
    TAxisBarVz* name = grid->FindFieldColumn(u"Name"_S);
    ASSERT_NE(name, nullptr);
    name->EditButton()->SetVisible(true);
    name->EditButton()->SetStyle(ebsDropDownVz);
    TMemoEditWinVz* win = TMemoEditWinVz::Shared();
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "moved" : "stayed");
        t->First();
        bool handled = false;
        grid->EditButtonDefaultAction(name, name->EditButton(), nullptr, true, handled);
        ASSERT_TRUE(win->Visible());
        ASSERT_EQ(win->Memo1()->Text(), u"первый"_S);
        win->Memo1()->SetText(u"новый"_S);
        if (move) t->Next();
        win->sbOk()->Click();
        Application->ProcessMessages();
        EXPECT_FALSE(win->Visible());
        EXPECT_EQ(t->State(), dsBrowse);
        t->First();
        EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), move ? u"первый"_S : u"новый"_S);
        t->Next();
        EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"второй"_S);
    }
    FreeAndNil(form);
    Application->ProcessMessages();
}

}  // namespace hosted_test
