// Forms and data modules in component streams: the controls a form holds, on the controls they
// were placed on, with their place, size, caption, look and handlers; the components outside any
// parent; read back into another form with their owner and parents kept.
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/filer.h"

#include <gtest/gtest.h>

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
