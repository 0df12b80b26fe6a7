// Forms and data modules in component streams: the controls a form holds, on the controls they
// were placed on, with their place, size, caption, look and handlers; the components outside any
// parent; read back into another form with their owner and parents kept.
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "support/componentstream.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// A form whose code declares its handlers.
class TTimesheetForm : public TForm {
    SDELKA_CLASS(TTimesheetForm, TForm)
protected:
    explicit TTimesheetForm(TComponent* AOwner) : TForm(AOwner) {
        DeclareMethod(u"SaveClick"_S, &TTimesheetForm::SaveClick);
        DeclareMethod(u"Timer1Timer"_S, &TTimesheetForm::Timer1Timer);
    }
    ~TTimesheetForm() override = default;

public:
    void SaveClick(TObject*) {}
    void Timer1Timer(TObject*) {}
};

std::vector<String> TabOrderNames(TWinControl* Parent) {
    std::vector<TWinControl*> list;
    Parent->GetTabOrderList(list);
    std::vector<String> names;
    for (TWinControl* c : list)
        if (c->Parent() == Parent) names.push_back(c->Name());
    return names;
}

template <class T>
T* Place(TComponent* Owner, TWinControl* Parent, const char* Name) {
    T* c = New<T>(Owner);
    c->SetName(String::fromLatin1(Name));
    if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(Parent);
    return c;
}

String Body(TComponent* Root) {
    const String text = ComponentToText(Root);
    return text.mid(text.indexOf(u'\n'));
}

TEST(ControlStream, AFormWritesWhatItHoldsAndReadsItBackOnTheSameParents) {
    RegisterClass(TTimesheetForm::StaticClass());
    TOwned<TTimesheetForm> form = NewOwned<TTimesheetForm>(nullptr);
    TTimesheetForm* f = form.get();
    f->SetName(u"TimesheetForm"_S);
    f->SetCaption(u"Табель"_S);
    f->SetBounds(10, 20, 400, 300);
    auto* panel = Place<TPanel>(f, f, "Top");
    panel->SetAlign(alTop);
    panel->SetHeight(40);
    panel->SetColor(clRed);
    panel->Font()->SetStyle(TFontStyles{fsBold});
    auto* save = Place<TButton>(f, panel, "Save");
    save->SetBounds(300, 8, 75, 25);
    save->SetCaption(u"Запись"_S);
    save->SetAnchors(TAnchors{akTop, akRight});
    save->SetEnabled(false);
    save->OnClick = TNotifyEvent(f, &TTimesheetForm::SaveClick);
    auto* shift = Place<TLabel>(f, f, "Shift");
    shift->SetCaption(u"Смена"_S);
    shift->SetLeft(12);
    shift->SetTop(60);
    shift->SetVisible(false);
    auto* timer = Place<TTimer>(f, nullptr, "Timer1");
    timer->SetInterval(30000);
    timer->OnTimer = TNotifyEvent(f, &TTimesheetForm::Timer1Timer);
    // A control the panel itself owns belongs to the panel's code: the form does not write it.
    Place<TLabel>(panel, panel, "Inner");

    const String written = Body(f);
    for (const char16_t* line : {u"Caption = ", u"object Top: TPanel", u"Align = alTop", u"Color = clRed",
                                 u"Font.Style = [fsBold]", u"object Save: TButton", u"Anchors = [akTop, akRight]",
                                 u"Enabled = False", u"OnClick = SaveClick", u"object Shift: TLabel", u"Visible = False",
                                 u"object Timer1: TTimer", u"Interval = 30000", u"OnTimer = Timer1Timer"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    EXPECT_FALSE(written.contains(u"Inner"_S)) << written.toStdString();
    // The button goes under the panel it is placed on.
    EXPECT_LT(written.indexOf(u"object Top"_S), written.indexOf(u"object Save"_S));
    EXPECT_LT(written.indexOf(u"object Save"_S), written.indexOf(u"object Shift"_S));

    TOwned<TTimesheetForm> copy = NewOwned<TTimesheetForm>(nullptr);
    TTimesheetForm* c = copy.get();
    TextToComponent(u"object TimesheetForm: TTimesheetForm"_S + written, c);
    EXPECT_EQ(Body(c).toStdString(), written.toStdString());
    EXPECT_EQ(c->Caption(), u"Табель"_S);
    EXPECT_EQ(c->BoundsRect(), f->BoundsRect());
    auto* panel2 = dynamic_cast<TPanel*>(c->FindComponent(u"Top"_S));
    auto* save2 = dynamic_cast<TButton*>(c->FindComponent(u"Save"_S));
    auto* shift2 = dynamic_cast<TLabel*>(c->FindComponent(u"Shift"_S));
    auto* timer2 = dynamic_cast<TTimer*>(c->FindComponent(u"Timer1"_S));
    ASSERT_TRUE(panel2 && save2 && shift2 && timer2);
    EXPECT_EQ(panel2->Parent(), c);
    EXPECT_EQ(save2->Parent(), panel2);
    EXPECT_EQ(shift2->Parent(), c);
    EXPECT_EQ(panel2->Align(), alTop);
    EXPECT_EQ(panel2->Height(), 40);
    EXPECT_EQ(panel2->Color(), clRed);
    EXPECT_FALSE(panel2->ParentColor());
    EXPECT_TRUE(panel2->Font()->Style().Contains(fsBold));
    EXPECT_EQ(save2->BoundsRect(), save->BoundsRect());
    EXPECT_EQ(save2->Caption(), u"Запись"_S);
    EXPECT_EQ(save2->Anchors(), (TAnchors{akTop, akRight}));
    EXPECT_FALSE(save2->Enabled());
    EXPECT_TRUE(save2->OnClick == TNotifyEvent(c, &TTimesheetForm::SaveClick));
    EXPECT_FALSE(shift2->Visible());
    EXPECT_EQ(shift2->Caption(), u"Смена"_S);
    EXPECT_EQ(timer2->Interval(), 30000u);
    EXPECT_TRUE(timer2->OnTimer == TNotifyEvent(c, &TTimesheetForm::Timer1Timer));
    UnRegisterClass(TTimesheetForm::StaticClass());
}

// The tab order and tab stops of the controls, their cursors and popup menu (with its items, found
// again by name), and a control the form owns that is placed on no control, which comes back
// placed on none.
TEST(ControlStream, TabOrderCursorPopupMenuAndAControlPlacedOnNoneReadBack) {
    RegisterClass(TTimesheetForm::StaticClass());
    TOwned<TTimesheetForm> form = NewOwned<TTimesheetForm>(nullptr);
    TTimesheetForm* f = form.get();
    f->SetName(u"TimesheetForm"_S);
    std::vector<TEdit*> edits;
    for (const char* name : {"E1", "E2", "E3", "E4"}) edits.push_back(Place<TEdit>(f, f, name));
    // an order that the siblings' tab orders, applied one by one as read, would not give back
    edits[3]->SetTabOrder(0);
    edits[2]->SetTabOrder(1);
    ASSERT_EQ(TabOrderNames(f), (std::vector<String>{u"E4"_S, u"E3"_S, u"E1"_S, u"E2"_S}));
    edits[1]->SetTabStop(false);
    auto* panel = Place<TPanel>(f, f, "Tools");
    panel->SetTabStop(true);
    panel->SetCursor(crHandPoint);
    edits[0]->SetCursor(crSQLWait);
    edits[2]->SetCursor(5);  // a cursor of the program's own, by number
    auto* menu = Place<TPopupMenu>(f, nullptr, "EditMenu");
    auto* copyItem = Place<TMenuItem>(f, nullptr, "CopyItem");
    copyItem->SetCaption(u"Копировать"_S);
    copyItem->SetShortCut(ShortCut(u'C', TShiftState{ssCtrl}));
    copyItem->OnClick = TNotifyEvent(f, &TTimesheetForm::SaveClick);
    auto* moreItem = Place<TMenuItem>(f, nullptr, "MoreItem");
    moreItem->SetCaption(u"Ещё"_S);
    auto* wrapItem = Place<TMenuItem>(f, nullptr, "WrapItem");
    wrapItem->SetCaption(u"Перенос"_S);
    wrapItem->SetChecked(true);
    menu->Items()->Add({copyItem, moreItem});
    moreItem->Add(wrapItem);
    edits[0]->SetPopupMenu(menu);
    panel->SetPopupMenu(menu);
    auto* unplaced = Place<TPanel>(f, nullptr, "Unplaced");
    unplaced->SetCaption(u"Сводка"_S);
    unplaced->SetBounds(0, 0, 120, 80);

    const String written = Body(f);
    for (const char16_t* line : {u"TabOrder = 2", u"TabStop = False", u"TabStop = True", u"Cursor = crHandPoint",
                                 u"Cursor = crSQLWait", u"Cursor = 5", u"PopupMenu = EditMenu",
                                 u"object EditMenu: TPopupMenu", u"object WrapItem: TMenuItem", u"HasParent = False"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    // the items go under their menu, the submenu's under its item
    EXPECT_LT(written.indexOf(u"object EditMenu"_S), written.indexOf(u"object MoreItem"_S));
    EXPECT_LT(written.indexOf(u"object MoreItem"_S), written.indexOf(u"object WrapItem"_S));
    EXPECT_EQ(written.count(u"TabStop = "_S), 2) << written.toStdString();

    TOwned<TTimesheetForm> copy = NewOwned<TTimesheetForm>(nullptr);
    TTimesheetForm* c = copy.get();
    TextToComponent(u"object TimesheetForm: TTimesheetForm"_S + written, c);
    EXPECT_EQ(Body(c).toStdString(), written.toStdString());
    EXPECT_EQ(TabOrderNames(c), (std::vector<String>{u"E4"_S, u"E3"_S, u"E1"_S, u"E2"_S, u"Tools"_S}));
    auto* e1 = dynamic_cast<TEdit*>(c->FindComponent(u"E1"_S));
    auto* e2 = dynamic_cast<TEdit*>(c->FindComponent(u"E2"_S));
    auto* e3 = dynamic_cast<TEdit*>(c->FindComponent(u"E3"_S));
    auto* panel2 = dynamic_cast<TPanel*>(c->FindComponent(u"Tools"_S));
    auto* menu2 = dynamic_cast<TPopupMenu*>(c->FindComponent(u"EditMenu"_S));
    auto* unplaced2 = dynamic_cast<TPanel*>(c->FindComponent(u"Unplaced"_S));
    ASSERT_TRUE(e1 && e2 && e3 && panel2 && menu2 && unplaced2);
    EXPECT_TRUE(e1->TabStop());
    EXPECT_FALSE(e2->TabStop());
    EXPECT_TRUE(panel2->TabStop());
    EXPECT_EQ(panel2->Cursor(), crHandPoint);
    EXPECT_EQ(e1->Cursor(), crSQLWait);
    EXPECT_EQ(e3->Cursor(), 5);
    EXPECT_EQ(e1->PopupMenu(), menu2);
    EXPECT_EQ(panel2->PopupMenu(), menu2);
    EXPECT_EQ(e2->PopupMenu(), nullptr);
    ASSERT_EQ(menu2->Items()->Count(), 2);
    TMenuItem* copy2 = menu2->Items()->Items(0);
    EXPECT_EQ(copy2->Name(), u"CopyItem"_S);
    EXPECT_EQ(copy2->Caption(), u"Копировать"_S);
    EXPECT_EQ(copy2->ShortCut(), ShortCut(u'C', TShiftState{ssCtrl}));
    EXPECT_TRUE(copy2->OnClick == TNotifyEvent(c, &TTimesheetForm::SaveClick));
    ASSERT_EQ(menu2->Items()->Items(1)->Count(), 1);
    EXPECT_TRUE(menu2->Items()->Items(1)->Items(0)->Checked());
    EXPECT_EQ(unplaced2->Owner(), c);
    EXPECT_EQ(unplaced2->Parent(), nullptr);
    EXPECT_EQ(unplaced2->Caption(), u"Сводка"_S);
    EXPECT_EQ(unplaced2->BoundsRect(), unplaced->BoundsRect());
    UnRegisterClass(TTimesheetForm::StaticClass());
}

// A form stream that fails (a class nobody registered) after a popup menu with an item: the reader
// frees what it made once, in the text and in the binary form, whether it reads into a form of the
// caller's (which keeps what was read before the failure) or makes the form itself. The items are
// the form's components but their menu frees them: none is touched once its menu freed it.
TEST(ControlStream, AStreamThatFailsAfterAMenuWithAnItemFreesWhatItMadeOnce) {
    RegisterClasses({TForm::StaticClass(), TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
    const String menu = u"  object M: TPopupMenu\n    object I: TMenuItem\n      Caption = 'x'\n"_S;
    const String bad = u"object Bad: TNoSuchClassInStreams\nend\n"_S;
    struct Case {
        const char* what;
        String text;
    };
    const Case cases[] = {
        {"in the menu after its item", u"object F: TForm\n"_S + menu + u"    end\n"_S + bad + u"  end\nend\n"_S},
        {"in the item after a sub-item",
         u"object F: TForm\n"_S + menu + u"      object J: TMenuItem\n      end\n"_S + bad + u"    end\n  end\nend\n"_S},
        {"on the form after the menu", u"object F: TForm\n"_S + menu + u"    end\n  end\n"_S + bad + u"end\n"_S},
    };
    for (const Case& c : cases) {
        for (const bool binary : {false, true}) {
            for (const bool intoOwn : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (binary ? ", binary" : ", text") + (intoOwn ? ", into a form" : ", new form"));
                TOwned<TForm> own = intoOwn ? NewOwned<TForm>(nullptr) : TOwned<TForm>();
                EXPECT_THROW(sdelka::test::ReadStreamText(c.text, own.get(), binary), Exception);
                if (!own) continue;
                // What the form still holds is whole: its menu, and each item in it.
                for (int i = 0; i < own->ComponentCount(); ++i) {
                    TComponent* k = own->Components(i);
                    EXPECT_FALSE(k->ComponentState().Contains(csLoading)) << k->Name().toStdString();
                    if (auto* m = dynamic_cast<TPopupMenu*>(k)) {
                        EXPECT_LE(m->Items()->Count(), 1);
                    }
                }
            }
        }
    }
}

// Colour and ParentColor are written only where they differ from what the control was made with:
// an edit is made with a colour of its own, a label with its parent's.
TEST(ControlStream, ColourIsWrittenWhereItDiffersFromTheControlsOwnDefault) {
    struct Case {
        const char* Name;
        bool Edit;
        std::function<void(TControl*)> Set;
        const char16_t* Color;        // the line expected, or nullptr for none
        const char16_t* ParentColor;  // likewise
    };
    const Case cases[] = {
        {"edit as made", true, [](TControl*) {}, nullptr, nullptr},
        {"edit in its own colour again", true, [](TControl* c) { c->SetColor(clWindow); }, nullptr, nullptr},
        {"edit in another colour", true, [](TControl* c) { c->SetColor(clYellow); }, u"Color = clYellow", nullptr},
        {"edit in its parent's colour", true, [](TControl* c) { c->SetParentColor(true); }, nullptr,
         u"ParentColor = True"},
        {"label as made", false, [](TControl*) {}, nullptr, nullptr},
        {"label in a colour", false, [](TControl* c) { c->SetColor(clRed); }, u"Color = clRed",
         u"ParentColor = False"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TOwned<TForm> form = NewOwned<TForm>(nullptr);
        form->SetName(u"ColourForm"_S);
        form->SetColor(clMoneyGreen);
        TControl* c = k.Edit ? static_cast<TControl*>(Place<TEdit>(form.get(), form.get(), "Probe"))
                             : Place<TLabel>(form.get(), form.get(), "Probe");
        k.Set(c);
        const String written = Body(form.get());
        const String probe = written.mid(written.indexOf(u"object Probe"_S));
        for (auto [line, key] : {std::pair{k.Color, u" Color = "}, std::pair{k.ParentColor, u"ParentColor = "}}) {
            if (line) {
                EXPECT_TRUE(probe.contains(String::fromUtf16(line))) << probe.toStdString();
            } else {
                EXPECT_FALSE(probe.contains(String::fromUtf16(key))) << probe.toStdString();
            }
        }
        TOwned<TForm> copy = NewOwned<TForm>(nullptr);
        TextToComponent(u"object ColourForm: TForm"_S + written, copy.get());
        auto* c2 = dynamic_cast<TControl*>(copy->FindComponent(u"Probe"_S));
        ASSERT_NE(c2, nullptr);
        EXPECT_EQ(c2->ParentColor(), c->ParentColor());
        EXPECT_EQ(c2->Color(), c->Color());
    }
}

TEST(ControlStream, ADataModuleWritesTheComponentsItHolds) {
    TOwned<TDataModule> dm = NewOwned<TDataModule>(nullptr);
    dm->SetName(u"DataModule6"_S);
    Place<TTimer>(dm.get(), nullptr, "Stamp")->SetInterval(30000);
    Place<TTimer>(dm.get(), nullptr, "Quit")->SetEnabled(false);
    const String written = Body(dm.get());
    TOwned<TDataModule> copy = NewOwned<TDataModule>(nullptr);
    TextToComponent(u"object DataModule6: TDataModule"_S + written, copy.get());
    ASSERT_EQ(copy->ComponentCount(), 2) << written.toStdString();
    auto* stamp = dynamic_cast<TTimer*>(copy->Components(0));
    auto* quit = dynamic_cast<TTimer*>(copy->Components(1));
    ASSERT_TRUE(stamp && quit);
    EXPECT_EQ(stamp->Name(), u"Stamp"_S);
    EXPECT_EQ(stamp->Interval(), 30000u);
    EXPECT_TRUE(stamp->Enabled());
    EXPECT_FALSE(quit->Enabled());
    EXPECT_EQ(Body(copy.get()).toStdString(), written.toStdString());
}

}  // namespace
