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
#include "grid/axis/inplaceeditholdervz.h"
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
// DataSet serves the key rounds only; the mouse rounds list just the first two. The data set is
// the one victim that the editor outlives, so there the editor must carry on with its source
// emptied under it.
enum class TVictim { Editor, Form, DataSet };

// Make creates the editor with the form as owner and binds it to the source; giving it a parent,
// bounds and focus is left to Build, so a new kind needs only its own setup here.
struct TEditorKind {
    const char* Name;
    std::function<TWinControl*(TForm*, TDataSource*)> Make;
};
// GoogleTest finds this overload through the argument's type and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TEditorKind& K, std::ostream* Os) { *Os << K.Name; }

// The handlers of any control are reached through its TWinControl members; the editors keep them
// public, the base under the name of each.
template <typename C>
void Hook(C* Ctl, TKeyEventKind Kind, std::function<void()> Free) {
    // Free is captured by value, so the handler keeps its own copy after Hook returns. The
    // handlers leave the key or character as it came: nothing marks it as handled, so it is the
    // freeing itself that must make the editor stop.
    switch (Kind) {
    case TKeyEventKind::Down: Ctl->OnKeyDown = [Free](TObject*, Word&, TShiftState) { Free(); }; break;
    case TKeyEventKind::Press: Ctl->OnKeyPress = [Free](TObject*, Char&) { Free(); }; break;
    case TKeyEventKind::Up: Ctl->OnKeyUp = [Free](TObject*, Word&, TShiftState) { Free(); }; break;
    }
}

// One keystroke as the Qt event carries it: key code, modifiers and the text it produces. Name
// goes only into the failure trace.
struct TKeyCase {
    int Key;
    Qt::KeyboardModifiers Mods;
    // Empty for keys that produce no character. It is converted with fromLatin1, which maps each
    // byte to the code point of the same number, so "\x1b" arrives as the single character U+001B.
    const char* Text;
    const char* Name;
};

// Mixes keys with and without text, because only some of them can reach OnKeyPress. Down stands
// here twice, plain and with Alt, as a modifier may lead an editor down another path.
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

// Build is an ordinary method and not SetUp, because one test body needs a new form for each
// combination: 3 victims by 3 handlers by 12 keys makes 108 forms for one editor kind.
class EditorFreedByItsKey : public ::testing::TestWithParam<TEditorKind> {
protected:
    // The form owns the table, the source and the editor, so freeing the form takes them all with
    // it, and freeing it is all the cleanup a round needs. No handler is hooked yet, so the focus
    // and paint events of the setup cannot set off the freeing.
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
        // The field definitions have to be complete by now, as the data set is created from them.
        T->CreateDataSet();
        // Values follow the order of the definitions. "12345" fills the five places of the masked
        // editor and is also an item of the combo box, so both start from a value they can show;
        // Made and Pic start empty.
        T->AppendRecord({Variant(u"12345"_S), Variant(5.0), Variant(), Variant(true), Variant(), Variant(u"x"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ctl = GetParam().Make(Form, Src);
        Ctl->SetParent(Form);
        Ctl->SetBounds(10, 10, 200, 60);
        Form->Show();
        Ctl->SetFocus();
        // Lets the showing and the focus change finish, so that the events the test sends next
        // meet an editor that is already settled.
        Application->ProcessMessages();
    }
    // Runs by hand at the end of each round and once more by GoogleTest after the test. The weak
    // reference makes the repeat harmless: with the form already gone, only the pending events are
    // processed.
    void TearDown() override {
        if (Form) Form->Free();
        Application->ProcessMessages();
    }
    // Weak references read as null once their object is freed. The tests rely on this both to see
    // whether the victim is gone and to avoid freeing it twice.
    TWeakRef<TForm> Form;
    TWeakRef<TMemTableVz> T;
    // A plain pointer, valid only while the form lives. Build sets it and hands it on; nothing
    // reads it after that.
    TDataSource* Src = nullptr;
    TWeakRef<TWinControl> Ctl;
};

// Goes through victims, handlers and keys, with a new form for each combination. Touching a freed
// object would show as a crash or a memory checker's report; the comparison at the end of the
// round shows whether the freeing took place as the flag says.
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
                // The victim is copied into a variable of the closure's own, since before C++20 a
                // structured binding cannot be captured by name. The flag is captured by
                // reference: it lives in the test's frame and so survives whatever is freed.
                auto freeIt = [this, victim = victim, &ran] {
                    // Set before anything is freed, because the freeing may destroy the handler
                    // that holds this closure; nothing captured is read afterwards.
                    ran = true;
                    switch (victim) {
                    case TVictim::Editor:
                        if (Ctl) Ctl->Free();
                        break;
                    case TVictim::Form:
                        if (Form) Form->Free();
                        break;
                    case TVictim::DataSet:
                        // The editor lives on without its data set, so its handler may run again
                        // for the same keystroke; the check turns the second call into a no-op.
                        if (T) T->Free();
                        break;
                    }
                };
                // The cast also turns the weak reference into a plain pointer; Hook could not
                // deduce its control type from the reference itself.
                Hook(static_cast<TWinControl*>(Ctl), kind, freeIt);
                // From here on the window may be gone together with the editor, so the rest of the
                // round looks only at the weak references.
                SendKeyToWindow(window, k.Key, k.Mods, QString::fromLatin1(k.Text));
                Application->ProcessMessages();
                // A key whose handler never runs (no character, or taken before it) frees nothing.
                switch (victim) {
                // Checks both directions: a handler that ran must have removed the editor, and one
                // that did not run must have left it. For a key without a character and
                // OnKeyPress, for instance, no run and a living editor give false on both sides.
                case TVictim::Editor: EXPECT_EQ(!Ctl, ran); break;
                case TVictim::Form: EXPECT_EQ(!Form, ran); break;
                case TVictim::DataSet: EXPECT_EQ(!T, ran); break;
                }
                // The old form must go before the next Build, which overwrites the only reference
                // to it.
                TearDown();
            }
}

// Creates an editor of class E owned by the form and ties it to one field. It returns the base
// pointer that Make expects; a caller that needs members of E casts back to the same class it
// asked for.
template <typename E>
TWinControl* Bound(TForm* F, TDataSource* S, const char16_t* Field) {
    auto* e = New<E>(F);
    e->SetDataSource(S);
    e->SetDataField(String::fromUtf16(Field));
    return e;
}

// Pairs the editors with fields of a type they can show. The calculator takes no source, so with
// the data set as victim it only has to survive the freeing of a table it is not tied to. The
// names become part of the test names, where GoogleTest does not allow spaces.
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
                        // The record's value is the first item, which leaves one more item after
                        // it for keys that move through the list.
                        e->Items()->Add(u"12345"_S);
                        e->Items()->Add(u"67890"_S);
                        return static_cast<TWinControl*>(e);
                    }},
        TEditorKind{"CheckBox", [](TForm* F, TDataSource* S) { return Bound<TDBCheckBoxVz>(F, S, u"Done"); }},
        TEditorKind{"Image", [](TForm* F, TDataSource* S) { return Bound<TDBImageVz>(F, S, u"Pic"); }},
        TEditorKind{"RichEdit", [](TForm* F, TDataSource* S) { return Bound<TDBRichEditVz>(F, S, u"Note"); }},
        TEditorKind{"Calculator", [](TForm* F, TDataSource*) -> TWinControl* { return New<TCalculatorVz>(F); }}),
    [](const ::testing::TestParamInfo<TEditorKind>& I) { return std::string(I.param.Name); });

// ---- freed by a mouse handler

enum class TMouseEventKind { Down, Move, Up, Click, DblClick };

// Editors whose own mouse handler (OnMouseDown, OnMouseMove, OnMouseUp, OnClick, OnDblClick) frees
// the editor or its form as the user clicks, double-clicks or drags in it: the press, move or click
// ends there and nothing freed is touched.
class EditorFreedByItsMouse : public EditorFreedByItsKey {};

// Uses the same fixture with 2 victims and 5 handlers, so 10 forms for one editor kind. The
// handler is set on a plain pointer, while everything after the input goes through the weak
// references.
TEST_P(EditorFreedByItsMouse, EndsThePressThere) {
    const std::pair<TVictim, const char*> victims[] = {{TVictim::Editor, "the editor"}, {TVictim::Form, "the form"}};
    const std::pair<TMouseEventKind, const char*> kinds[] = {{TMouseEventKind::Down, "OnMouseDown"},
                                                             {TMouseEventKind::Move, "OnMouseMove"},
                                                             {TMouseEventKind::Up, "OnMouseUp"},
                                                             {TMouseEventKind::Click, "OnClick"},
                                                             {TMouseEventKind::DblClick, "OnDblClick"}};
    for (const auto& [victim, victimName] : victims)
        for (const auto& [kind, kindName] : kinds) {
            SCOPED_TRACE(std::string(kindName) + " frees " + victimName);
            Build();
            QWidget* window = Ctl->Handle();
            bool ran = false;
            auto freeIt = [this, victim = victim, &ran] {
                // A double click or a drag can raise the same event several times; only the first
                // one frees, and later calls return at once.
                if (ran) return;
                ran = true;
                if (victim == TVictim::Editor) {
                    if (Ctl) Ctl->Free();
                } else if (Form) {
                    Form->Free();
                }
            };
            TWinControl* c = Ctl;
            switch (kind) {
            case TMouseEventKind::Down: c->OnMouseDown = [freeIt](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); }; break;
            case TMouseEventKind::Move: c->OnMouseMove = [freeIt](TObject*, TShiftState, int, int) { freeIt(); }; break;
            case TMouseEventKind::Up: c->OnMouseUp = [freeIt](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); }; break;
            case TMouseEventKind::Click: c->OnClick = [freeIt](TObject*) { freeIt(); }; break;
            case TMouseEventKind::DblClick: c->OnDblClick = [freeIt](TObject*) { freeIt(); }; break;
            }
            // Into the text or picture, clear of the edit buttons at the right.
            const QPointF at(20, 12);
            // OnMouseMove is tested with a drag: press at (20, 12), move with the button held to
            // (35, 17), release there. The other handlers need only a click or a double click.
            if (kind == TMouseEventKind::Move) {
                SendMouse(window, QEvent::MouseButtonPress, at);
                // The window belongs to the editor, so each further step is sent only while the
                // editor exists; this covers the form as victim too, since the form takes the
                // editor with it. The held move wants its position in screen coordinates.
                if (Ctl) SendHeldMove(window, window->mapToGlobal((at + QPointF(15, 5)).toPoint()));
                if (Ctl) SendMouse(window, QEvent::MouseButtonRelease, at + QPointF(15, 5));
            } else {
                Click(window, at, kind == TMouseEventKind::DblClick);
            }
            Application->ProcessMessages();
            // A handler the control never runs (no double clicks on a check box) frees nothing.
            if (victim == TVictim::Editor) EXPECT_EQ(!Ctl, ran);
            else EXPECT_EQ(!Form, ran);
            TearDown();
        }
}

// GoogleTest binds parameters to one suite, so the derived fixture needs a list of its own
// although it inherits the parameter type. A kind added to one list is not tested in the other.
INSTANTIATE_TEST_SUITE_P(
    Editors, EditorFreedByItsMouse,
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

// ---- hosted by a grid, and left or entered

// A grid stand-in that frees what FreeIt frees from the one of its hooks named by Hook: the key is
// left as it came (the grid gave it no answer), the message unanswered.
enum class THolderHook { KeyDown, KeyPress, KeyUp, Exit, Enter };

class TFreeingHolder : public TCustomControl, public IInplaceEditHolderVz {
    SDELKA_CLASS(TFreeingHolder, TCustomControl)
protected:
    explicit TFreeingHolder(TComponent* AOwner) : TCustomControl(AOwner) {}
    ~TFreeingHolder() override = default;

public:
    THolderHook Hook = THolderHook::KeyDown;
    // Off while the round is being set up, so that the focus changes of building and placing fire
    // nothing. The test arms it right before the step it examines, and the first matching hook
    // disarms it.
    bool Armed = false;
    std::function<void()> FreeIt;

    // Lets the hosted editor change its data, so that typed keys are treated as input.
    bool CheckEditorCanModify(TWinControl*) override { return true; }
    // Hands out a zero point and time: this holder has no press of its own to pair with a press in
    // the editor.
    void TakeMouseDownPoint(TPoint& Pos, unsigned& Time) override {
        Pos = TPoint();
        Time = 0;
    }
    // Entering and leaving arrive through this one method, so the message is matched against Hook;
    // the three key hooks have methods of their own.
    void HandleEditorMessage(TWinControl*, TMessage& Message) override {
        if ((Message.Msg == CM_EXIT && Hook == THolderHook::Exit) || (Message.Msg == CM_ENTER && Hook == THolderHook::Enter))
            Fire();
    }
    void HandleEditorKeyDown(TWinControl*, Word&, TShiftState) override {
        if (Hook == THolderHook::KeyDown) Fire();
    }
    void HandleEditorKeyPress(TWinControl*, Char&) override {
        if (Hook == THolderHook::KeyPress) Fire();
    }
    void HandleEditorKeyUp(TWinControl*, Word&, TShiftState) override {
        if (Hook == THolderHook::KeyUp) Fire();
    }

private:
    void Fire() {
        if (!Armed) return;
        // Cleared before the call for two reasons: freeing the focused editor can send another
        // leave message back into this holder, which must not fire again, and freeing the form
        // destroys this holder, so no member may be touched after FreeIt.
        Armed = false;
        FreeIt();
    }
};

// Unlike TEditorKind, this keeps the field name apart from Make, because Build binds the editor
// itself once it has its parent.
struct THostedKind {
    const char* Name;
    std::function<TCustomDBEditVz*(TForm*)> Make;
    const char16_t* Field;
};
void PrintTo(const THostedKind& K, std::ostream* Os) { *Os << K.Name; }

class HostedEditorFreed : public ::testing::TestWithParam<THostedKind> {
protected:
    // Creates everything but leaves the editor without a position or focus; Place does that, so
    // the test can set a handler between the two. The holder exists even when the editor is not
    // hosted, since the test fills in its members in either case.
    void Build(bool Hosted) {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 300);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftFloat);
        T->FieldDefs()->Add(u"Made"_S, ftDateTime);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"12345"_S), Variant(5.0), Variant()});
        T->First();
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(T);
        Holder = New<TFreeingHolder>(Form);
        Holder->SetParent(Form);
        Holder->SetBounds(0, 0, 400, 200);
        // A second control for the focus to move to, which is what makes the editor under test
        // lose it.
        Next = New<TDBEditVz>(Form);
        Next->SetParent(Form);
        Next->SetBounds(0, 220, 100, 22);
        Ed = GetParam().Make(Form);
        Ed->SetParent(Hosted ? static_cast<TWinControl*>(Holder) : Form);
        Ed->SetDataSource(src);
        Ed->SetDataField(String::fromUtf16(GetParam().Field));
        if (Hosted) Ed->SetInplaceEditHolder(Holder);
        Form->Show();
        Application->ProcessMessages();
    }
    // Brings the editor to its place and focuses it. Both branches give the same area: the
    // rectangle from (20, 30) to (200, 52) is 180 wide and 22 high, as in the bounds set for the
    // editor on its own.
    void Place(bool Hosted) {
        if (Hosted) {
            // The holder takes the focus first, as a grid has it before it shows its editor; Move
            // then places the editor and passes the focus on.
            Holder->SetFocus();
            Application->ProcessMessages();
            if (Ed) Ed->Move(TRect(20, 30, 200, 52));  // the focus leaving it may have freed it
        } else {
            Ed->SetBounds(20, 30, 180, 22);
            Ed->SetFocus();
        }
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (Form) Form->Free();
        Application->ProcessMessages();
    }
    TWeakRef<TForm> Form;
    // Plain pointers into the form, to be used only while the form lives. A living editor proves
    // that too, as the form owns it.
    TMemTableVz* T = nullptr;
    TFreeingHolder* Holder = nullptr;
    TDBEditVz* Next = nullptr;
    TWeakRef<TCustomDBEditVz> Ed;
};

// The grid frees its editor, or the form, from its key handling, or as the editor is left or
// entered; the editor's own OnExit and OnEnter do the same: the editor stops there.
TEST_P(HostedEditorFreed, StopsThere) {
    // One route to the freeing: where the closure is planted and what makes the editor reach it.
    // Only the last two rows of the table set ByHide; the others take its default.
    struct TWay {
        const char* Name;
        bool Hosted;
        THolderHook Hook;
        bool ByOwnEvent;  // OnExit / OnEnter of the editor instead of the grid
        bool ByHide = false;  // left as the grid hides it, not by the focus moving on
    };
    // Three routes go through a key and seven through the focus. With 9 keys that gives 3 * 9 + 7
    // = 34 rounds with the editor as victim and 3 * 9 = 27 with the form, 61 in all for one editor
    // kind.
    const TWay ways[] = {
        {"the grid's key down", true, THolderHook::KeyDown, false},
        {"the grid's key press", true, THolderHook::KeyPress, false},
        {"the grid's key up", true, THolderHook::KeyUp, false},
        {"the grid as it is left", true, THolderHook::Exit, false},
        {"the grid as it is entered", true, THolderHook::Enter, false},
        {"its OnExit", false, THolderHook::Exit, true},
        {"its OnEnter", false, THolderHook::Enter, true},
        {"its OnExit, hosted", true, THolderHook::Exit, true},
        {"the grid as it hides it", true, THolderHook::Exit, false, true},
        {"its OnExit as the grid hides it", true, THolderHook::Exit, true, true},
    };
    const TKeyCase keys[] = {
        {Qt::Key_A, Qt::NoModifier, "a", "a letter"},
        {Qt::Key_5, Qt::NoModifier, "5", "a digit"},
        {Qt::Key_Delete, Qt::NoModifier, "", "Delete"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Esc"},
        {Qt::Key_Up, Qt::NoModifier, "", "Up"},
        {Qt::Key_Down, Qt::AltModifier, "", "Alt+Down"},
        {Qt::Key_X, Qt::ControlModifier, "\x18", "Ctrl+X"},
    };
    for (const bool freeForm : {false, true})
        for (const TWay& w : ways) {
            const bool keyWay = w.Hook == THolderHook::KeyDown || w.Hook == THolderHook::KeyPress ||
                                w.Hook == THolderHook::KeyUp;
            // The form freed as the focus moves within it is the form's own affair, not the editor's.
            if (freeForm && !keyWay) continue;
            for (const TKeyCase& k : keys) {
                // k refers into the array, so comparing addresses tells whether it is the first
                // element; a focus route therefore runs once and not once per key.
                if (!keyWay && &k != &keys[0]) break;  // leaving and entering take no key
                SCOPED_TRACE(std::string(freeForm ? "the form" : "the editor") + " freed by " + w.Name +
                             (keyWay ? std::string(" on ") + k.Name : std::string()));
                Build(w.Hosted);
                bool ran = false;
                auto freeIt = [this, freeForm, &ran] {
                    ran = true;
                    if (freeForm) {
                        if (Form) Form->Free();
                    } else if (Ed) {
                        Ed->Free();
                    }
                };
                Holder->FreeIt = freeIt;
                Holder->Hook = w.Hook;
                // For the entering routes the placing is itself the step under test, so it waits
                // until the handler is in place.
                if (w.Hook != THolderHook::Enter) Place(w.Hosted);
                // Set only after the editor has been placed, so for OnExit the focus changes of
                // the setup are over.
                if (w.ByOwnEvent) {
                    if (w.Hook == THolderHook::Exit) Ed->OnExit = [freeIt](TObject*) { freeIt(); };
                    else Ed->OnEnter = [freeIt](TObject*) { freeIt(); };
                }
                // Either the holder or the editor's own event does the freeing, not both, so a
                // failure points to one route.
                Holder->Armed = !w.ByOwnEvent;
                if (keyWay) {
                    Ed->SetFocus();
                    Application->ProcessMessages();
                    SendKeyToWindow(Ed->Handle(), k.Key, k.Mods, QString::fromLatin1(k.Text));
                } else if (w.Hook == THolderHook::Exit) {
                    Ed->SetFocus();
                    // The typed digit suits all five editor kinds and leaves a value pending, so
                    // the editor is freed while leaving it still has something to write.
                    SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, u"1"_S);  // something typed to write
                    // An empty rectangle hides the editor the way a grid does. Both branches test
                    // the reference first, since the typing came before them; it also vouches for
                    // Next, which lives as long as the form.
                    if (Ed && w.ByHide) Ed->Move(TRect());
                    else if (Ed) Next->SetFocus();
                } else {
                    Place(w.Hosted);
                }
                Application->ProcessMessages();
                // Without this check a focus route that never fired would pass the comparison
                // below, with no run and a living victim being false on both sides.
                if (!keyWay) {
                    EXPECT_TRUE(ran);  // a key may reach no handler (no character)
                }
                if (freeForm) EXPECT_EQ(!Form, ran);
                else EXPECT_EQ(!Ed, ran);
                // Freeing the editor while it is being hidden must not lose the focus. The form is
                // tested first because it owns the holder.
                if (w.ByHide && Form) {
                    EXPECT_TRUE(Holder->TWinControl::Focused());  // the grid takes the focus back
                }
                TearDown();
            }
        }
}

// Only editors derived from TCustomDBEditVz can stand here, as Build needs SetInplaceEditHolder
// and the test needs Move.
INSTANTIATE_TEST_SUITE_P(
    Editors, HostedEditorFreed,
    ::testing::Values(THostedKind{"Edit", [](TForm* F) -> TCustomDBEditVz* { return New<TDBEditVz>(F); }, u"Name"},
                      THostedKind{"MaskedEdit",
                                  [](TForm* F) -> TCustomDBEditVz* {
                                      auto* e = New<TDBEditVz>(F);
                                      e->SetEditMask(u"99999;1;_"_S);
                                      return e;
                                  },
                                  u"Name"},
                      THostedKind{"NumberEdit", [](TForm* F) -> TCustomDBEditVz* { return New<TDBNumberEditVz>(F); }, u"Qty"},
                      THostedKind{"DateEdit", [](TForm* F) -> TCustomDBEditVz* { return New<TDBDateTimeEditVz>(F); },
                                  u"Made"},
                      THostedKind{"ComboBox",
                                  [](TForm* F) -> TCustomDBEditVz* {
                                      auto* e = New<TDBComboBoxVz>(F);
                                      e->Items()->Add(u"12345"_S);
                                      e->Items()->Add(u"67890"_S);
                                      return e;
                                  },
                                  u"Name"}),
    [](const ::testing::TestParamInfo<THostedKind>& I) { return std::string(I.param.Name); });

}  // namespace
