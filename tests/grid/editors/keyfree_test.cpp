// Editors whose own key handler (OnKeyDown, OnKeyPress or OnKeyUp) frees the editor, the form that
// owns it or the data set it shows: the key ends there, nothing freed is touched and nothing is
// written to a record that is gone.
#include "grid/editors/calculatorvz.h"
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace sdelka::test;

enum class TKeyEventKind { Down, Press, Up };
enum class TVictim { Editor, Form, DataSet };

struct TEditorKind {
    const char* Name;
    std::function<TWinControl*(TForm*, TDataSource*)> Make;
};
void PrintTo(const TEditorKind& K, std::ostream* Os) { *Os << K.Name; }

// The handlers of any control are reached through its TWinControl members; the editors keep them
// public, the base under the name of each.
template <typename C>
void Hook(C* Ctl, TKeyEventKind Kind, std::function<void()> Free) {
    switch (Kind) {
    case TKeyEventKind::Down: Ctl->OnKeyDown = [Free](TObject*, Word&, TShiftState) { Free(); }; break;
    case TKeyEventKind::Press: Ctl->OnKeyPress = [Free](TObject*, Char&) { Free(); }; break;
    case TKeyEventKind::Up: Ctl->OnKeyUp = [Free](TObject*, Word&, TShiftState) { Free(); }; break;
    }
}

struct TKeyCase {
    int Key;
    Qt::KeyboardModifiers Mods;
    const char* Text;
    const char* Name;
};

const TKeyCase Keys[] = {
    {Qt::Key_A, Qt::NoModifier, "a", "a letter"},
    {Qt::Key_5, Qt::NoModifier, "5", "a digit"},
    {Qt::Key_Space, Qt::NoModifier, " ", "Space"},
    {Qt::Key_Delete, Qt::NoModifier, "", "Delete"},
    {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
    {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
    {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Esc"},
    {Qt::Key_Down, Qt::NoModifier, "", "Down"},
    {Qt::Key_Down, Qt::AltModifier, "", "Alt+Down"},
    {Qt::Key_F4, Qt::NoModifier, "", "F4"},
    {Qt::Key_X, Qt::ControlModifier, "\x18", "Ctrl+X"},
    {Qt::Key_Plus, Qt::NoModifier, "+", "+"},
};

class EditorFreedByItsKey : public ::testing::TestWithParam<TEditorKind> {
protected:
    void Build() {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 300);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftFloat);
        T->FieldDefs()->Add(u"Made"_S, ftDateTime);
        T->FieldDefs()->Add(u"Done"_S, ftBoolean);
        T->FieldDefs()->Add(u"Pic"_S, ftBlob);
        T->FieldDefs()->Add(u"Note"_S, ftWideMemo);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"12345"_S), Variant(5.0), Variant(), Variant(true), Variant(), Variant(u"x"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ctl = GetParam().Make(Form, Src);
        Ctl->SetParent(Form);
        Ctl->SetBounds(10, 10, 200, 60);
        Form->Show();
        Ctl->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (Form) Form->Free();
        Application->ProcessMessages();
    }
    TWeakRef<TForm> Form;
    TWeakRef<TMemTableVz> T;
    TDataSource* Src = nullptr;
    TWeakRef<TWinControl> Ctl;
};

TEST_P(EditorFreedByItsKey, EndsTheKeyThere) {
    const std::pair<TVictim, const char*> victims[] = {
        {TVictim::Editor, "the editor"}, {TVictim::Form, "the form"}, {TVictim::DataSet, "the data set"}};
    const std::pair<TKeyEventKind, const char*> kinds[] = {
        {TKeyEventKind::Down, "OnKeyDown"}, {TKeyEventKind::Press, "OnKeyPress"}, {TKeyEventKind::Up, "OnKeyUp"}};
    for (const auto& [victim, victimName] : victims)
        for (const auto& [kind, kindName] : kinds)
            for (const TKeyCase& k : Keys) {
                SCOPED_TRACE(std::string(kindName) + " frees " + victimName + " on " + k.Name);
                Build();
                QWidget* window = Ctl->Handle();
                bool ran = false;
                auto freeIt = [this, victim = victim, &ran] {
                    ran = true;
                    switch (victim) {
                    case TVictim::Editor:
                        if (Ctl) Ctl->Free();
                        break;
                    case TVictim::Form:
                        if (Form) Form->Free();
                        break;
                    case TVictim::DataSet:
                        if (T) T->Free();
                        break;
                    }
                };
                Hook(static_cast<TWinControl*>(Ctl), kind, freeIt);
                SendKeyToWindow(window, k.Key, k.Mods, QString::fromLatin1(k.Text));
                Application->ProcessMessages();
                // A key whose handler never runs (no character, or taken before it) frees nothing.
                switch (victim) {
                case TVictim::Editor: EXPECT_EQ(!Ctl, ran); break;
                case TVictim::Form: EXPECT_EQ(!Form, ran); break;
                case TVictim::DataSet: EXPECT_EQ(!T, ran); break;
                }
                TearDown();
            }
}

template <typename E>
TWinControl* Bound(TForm* F, TDataSource* S, const char16_t* Field) {
    auto* e = New<E>(F);
    e->SetDataSource(S);
    e->SetDataField(String::fromUtf16(Field));
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorFreedByItsKey,
    ::testing::Values(
        TEditorKind{"Edit", [](TForm* F, TDataSource* S) { return Bound<TDBEditVz>(F, S, u"Name"); }},
        TEditorKind{"MaskedEdit",
                    [](TForm* F, TDataSource* S) {
                        auto* e = static_cast<TDBEditVz*>(Bound<TDBEditVz>(F, S, u"Name"));
                        e->SetEditMask(u"99999;1;_"_S);
                        return static_cast<TWinControl*>(e);
                    }},
        TEditorKind{"NumberEdit", [](TForm* F, TDataSource* S) { return Bound<TDBNumberEditVz>(F, S, u"Qty"); }},
        TEditorKind{"DateEdit", [](TForm* F, TDataSource* S) { return Bound<TDBDateTimeEditVz>(F, S, u"Made"); }},
        TEditorKind{"ComboBox",
                    [](TForm* F, TDataSource* S) {
                        auto* e = static_cast<TDBComboBoxVz*>(Bound<TDBComboBoxVz>(F, S, u"Name"));
                        e->Items()->Add(u"12345"_S);
                        e->Items()->Add(u"67890"_S);
                        return static_cast<TWinControl*>(e);
                    }},
        TEditorKind{"CheckBox", [](TForm* F, TDataSource* S) { return Bound<TDBCheckBoxVz>(F, S, u"Done"); }},
        TEditorKind{"Image", [](TForm* F, TDataSource* S) { return Bound<TDBImageVz>(F, S, u"Pic"); }},
        TEditorKind{"RichEdit", [](TForm* F, TDataSource* S) { return Bound<TDBRichEditVz>(F, S, u"Note"); }},
        TEditorKind{"Calculator", [](TForm* F, TDataSource*) -> TWinControl* { return New<TCalculatorVz>(F); }}),
    [](const ::testing::TestParamInfo<TEditorKind>& I) { return std::string(I.param.Name); });

}  // namespace
