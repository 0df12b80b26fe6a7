// Controls: alignment and anchors, parent font and colour, ownership, windows on demand, input
// routing (keys, mouse, focus) as the framework delivers it.
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <thread>

namespace {

using sdelka::test::ClickWindow;
using sdelka::test::SendKey;
using sdelka::test::SendKeyToWindow;
using sdelka::test::SendMouse;

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    template <class T>
    T* Add(TWinControl* Parent, int L, int T_, int W, int H) {
        T* c = New<T>(Form);
        c->SetBounds(L, T_, W, H);
        c->SetParent(Parent);
        return c;
    }
    TForm* Form = nullptr;
};

TEST_F(ControlsTest, AlignPlacesTopBottomLeftRightThenClient) {
    auto* p = Add<TPanel>(Form, 0, 0, 200, 100);
    p->SetBevelOuter(bvNone);
    auto* top = Add<TPanel>(p, 5, 5, 10, 20);
    auto* bottom = Add<TPanel>(p, 5, 5, 10, 10);
    auto* left = Add<TPanel>(p, 5, 5, 30, 10);
    auto* right = Add<TPanel>(p, 5, 5, 40, 10);
    auto* client = Add<TPanel>(p, 0, 0, 1, 1);
    client->SetAlign(alClient);
    right->SetAlign(alRight);
    left->SetAlign(alLeft);
    bottom->SetAlign(alBottom);
    top->SetAlign(alTop);

    EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 200, 20));
    EXPECT_EQ(bottom->BoundsRect(), TRect(0, 90, 200, 100));
    EXPECT_EQ(left->BoundsRect(), TRect(0, 20, 30, 90));
    EXPECT_EQ(right->BoundsRect(), TRect(160, 20, 200, 90));
    EXPECT_EQ(client->BoundsRect(), TRect(30, 20, 160, 90));

    // Two top-aligned controls stack in the order of their Top; resizing the parent re-aligns.
    auto* top2 = Add<TPanel>(p, 0, 50, 10, 15);
    top2->SetAlign(alTop);
    EXPECT_EQ(top2->BoundsRect(), TRect(0, 20, 200, 35));
    p->SetBounds(0, 0, 300, 120);
    EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 20));
    EXPECT_EQ(client->BoundsRect(), TRect(30, 35, 260, 110));

    // Bevels and borders narrow the area children align in.
    p->SetBevelOuter(bvRaised);
    p->SetBorderWidth(2);
    EXPECT_EQ(top->BoundsRect(), TRect(3, 3, 297, 23));
}

TEST_F(ControlsTest, AnchorsKeepDistancesToAnchoredEdges) {
    auto* p = Add<TPanel>(Form, 0, 0, 200, 100);
    p->SetBevelOuter(bvNone);
    auto* ok = Add<TButton>(p, 110, 70, 75, 25);
    ok->SetAnchors({akRight, akBottom});
    auto* edit = Add<TEdit>(p, 10, 10, 180, 21);
    edit->SetAnchors({akLeft, akTop, akRight});
    auto* fixed = Add<TEdit>(p, 10, 40, 50, 21);

    p->SetBounds(0, 0, 260, 150);
    EXPECT_EQ(ok->BoundsRect(), Bounds(170, 120, 75, 25));
    EXPECT_EQ(edit->BoundsRect(), Bounds(10, 10, 240, 21));
    EXPECT_EQ(fixed->BoundsRect(), Bounds(10, 40, 50, 21));

    // Moving a control by code sets its new distances.
    ok->SetLeft(100);
    p->SetBounds(0, 0, 300, 150);
    EXPECT_EQ(ok->Left(), 140);
}

TEST_F(ControlsTest, ParentFontAndColourReachChildrenThatInheritThem) {
    auto* p = Add<TPanel>(Form, 0, 0, 100, 50);
    auto* inherits = Add<TLabel>(p, 0, 0, 10, 10);
    auto* own = Add<TLabel>(p, 0, 20, 10, 10);
    own->Font()->SetName(u"Courier New"_S);
    EXPECT_FALSE(own->ParentFont());

    p->Font()->SetName(u"Arial"_S);
    p->Font()->SetStyle({fsBold});
    EXPECT_EQ(inherits->Font()->Name(), u"Arial"_S);
    EXPECT_TRUE(inherits->Font()->Style().Contains(fsBold));
    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(own->Font()->Name(), u"Courier New"_S);

    p->SetColor(clYellow);
    EXPECT_EQ(inherits->Color(), clYellow);
    own->SetColor(clRed);
    p->SetColor(clAqua);
    EXPECT_EQ(inherits->Color(), clAqua);
    EXPECT_EQ(own->Color(), clRed);
    own->SetParentColor(true);
    EXPECT_EQ(own->Color(), clAqua);
}

TEST_F(ControlsTest, OwnerFreesParentDoesNot) {
    TComponent* holder = New<TComponent>(nullptr);
    auto* p = New<TPanel>(Form);
    p->SetParent(Form);
    auto* child = New<TButton>(holder);
    child->SetParent(p);
    p->HandleNeeded();
    EXPECT_TRUE(child->HandleAllocated());

    p->Free();  // the child belongs to holder: it survives, orphaned and without a window
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_FALSE(child->HandleAllocated());
    EXPECT_EQ(Form->ControlCount(), 0);

    child->SetParent(Form);
    EXPECT_EQ(Form->ControlCount(), 1);
    holder->Free();  // freeing the owner frees the child, which leaves its parent
    EXPECT_EQ(Form->ControlCount(), 0);
}

TEST_F(ControlsTest, WindowIsCreatedOnDemandWithItsParents) {
    auto* p = Add<TPanel>(Form, 0, 0, 100, 50);
    auto* e = Add<TEdit>(p, 5, 5, 50, 20);
    EXPECT_FALSE(Form->HandleAllocated());
    EXPECT_FALSE(e->HandleAllocated());
    QWidget* w = e->Handle();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Form->HandleAllocated());
    EXPECT_TRUE(p->HandleAllocated());
    EXPECT_EQ(w->parentWidget(), p->Handle());
    EXPECT_EQ(w->geometry(), QRect(5, 5, 50, 20));
    EXPECT_EQ(FindControl(w), e);
    e->SetText(u"abc"_S);
    e->RecreateWnd();
    EXPECT_NE(e->Handle(), nullptr);
    EXPECT_EQ(e->Text(), u"abc"_S);
}

// A custom control that logs its input.
class TLogControl : public TCustomControl {
    SDELKA_CLASS(TLogControl, TCustomControl)
protected:
    explicit TLogControl(TComponent* AOwner) : TCustomControl(AOwner) { FTabStop = true; }
    ~TLogControl() override = default;

public:
    QStringList Log;
    LRESULT DlgCode = 0;

protected:
    void Dispatch(TMessage& M) override {
        if (M.Msg == WM_GETDLGCODE) {
            M.Result = DlgCode;
            return;
        }
        TCustomControl::Dispatch(M);
    }
};

class InputTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        SetResponder(&Resp);
    }
    void TearDown() override {
        ControlsTest::TearDown();
        SetResponder(nullptr);
    }
    TScriptedResponder Resp;
};

TEST_F(InputTest, KeyDownThenKeyPressAndConsumption) {
    auto* e = Add<TEdit>(Form, 10, 10, 100, 21);
    QStringList log;
    e->OnKeyDown = [&](TObject*, Word& Key, TShiftState Shift) {
        log << QStringLiteral("down %1%2").arg(Key).arg(Shift.Contains(ssShift) ? "+shift" : "");
    };
    e->OnKeyPress = [&](TObject*, Char& Key) {
        log << QStringLiteral("press %1").arg(Key.unicode());
        if (Key == u',') Key = u'.';     // replaced: the edit gets the new character
        if (Key == u'x') Key = Char();   // swallowed
    };
    e->OnKeyUp = [&](TObject*, Word& Key, TShiftState) { log << QStringLiteral("up %1").arg(Key); };
    Form->Show();
    QWidget* w = e->Handle();

    SendKey(w, Qt::Key_A, Qt::ShiftModifier, u"A"_S);
    SendKey(w, Qt::Key_Comma, Qt::NoModifier, u","_S);
    SendKey(w, Qt::Key_X, Qt::NoModifier, u"x"_S);
    EXPECT_EQ(e->Text(), u"A."_S);
    EXPECT_EQ(log, QStringList({"down 65+shift", "press 65", "up 65", "down 188", "press 44", "up 188", "down 88",
                                "press 120", "up 88"}));

    // A KeyDown handler that zeroes the key keeps it from the widget.
    e->OnKeyDown = [](TObject*, Word& Key, TShiftState) {
        if (Key == VK_BACK) Key = 0;
    };
    SendKey(w, Qt::Key_Backspace, Qt::NoModifier, u"\b"_S);
    EXPECT_EQ(e->Text(), u"A."_S);
}

TEST_F(InputTest, KeyPreviewLetsTheFormSeeKeysFirst) {
    auto* e = Add<TEdit>(Form, 10, 10, 100, 21);
    QStringList log;
    Form->OnKeyPress = [&](TObject*, Char& Key) {
        log << "form";
        if (Key == u'q') Key = Char();
    };
    e->OnKeyPress = [&](TObject*, Char&) { log << "edit"; };
    Form->Show();
    SendKey(e->Handle(), Qt::Key_Q, Qt::NoModifier, u"q"_S);
    EXPECT_EQ(log, QStringList({"edit"}));
    log.clear();
    Form->SetKeyPreview(true);
    SendKey(e->Handle(), Qt::Key_Q, Qt::NoModifier, u"q"_S);
    SendKey(e->Handle(), Qt::Key_W, Qt::NoModifier, u"w"_S);
    EXPECT_EQ(log, QStringList({"form", "form", "edit"}));
    EXPECT_EQ(e->Text(), u"qw"_S);
}

TEST_F(InputTest, TabMovesFocusInTabOrderUnlessTheControlWantsIt) {
    auto* a = Add<TEdit>(Form, 0, 0, 50, 20);
    auto* b = Add<TEdit>(Form, 0, 30, 50, 20);
    auto* c = Add<TLogControl>(Form, 0, 60, 50, 20);
    c->SetTabOrder(0);  // c, a, b
    c->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { c->Log << QString::number(Key); };
    Form->Show();
    EXPECT_EQ(Form->ActiveControl(), c);  // the first in tab order gets the focus when shown

    SendKey(c->Handle(), Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), a);
    EXPECT_TRUE(a->Focused());
    SendKey(a->Handle(), Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), b);
    SendKey(b->Handle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Form->ActiveControl(), a);
    EXPECT_TRUE(c->Log.isEmpty());

    c->SetFocus();
    c->DlgCode = DLGC_WANTTAB | DLGC_WANTARROWS;
    SendKey(c->Handle(), Qt::Key_Tab);
    SendKey(c->Handle(), Qt::Key_Down);
    EXPECT_EQ(Form->ActiveControl(), c);
    EXPECT_EQ(c->Log, QStringList({QString::number(VK_TAB), QString::number(VK_DOWN)}));
}

// A form shown again can come back without the keyboard on its active control: naming the control
// active again gives it the keyboard.
TEST_F(InputTest, NamingTheActiveControlAgainGivesItTheKeyboardBack) {
    auto* a = Add<TEdit>(Form, 0, 0, 50, 20);
    Form->Show();
    Form->SetActiveControl(a);
    ASSERT_TRUE(a->Focused());
    QWidget* window = a->Handle()->window();
    a->Handle()->clearFocus();
    ASSERT_NE(window->focusWidget(), a->Handle());
    ASSERT_EQ(Form->ActiveControl(), a);
    Form->SetActiveControl(a);
    EXPECT_EQ(window->focusWidget(), a->Handle());
}

TEST_F(InputTest, TabbingIntoAnEditSelectsItsTextSoTypingReplacesIt) {
    auto* a = Add<TEdit>(Form, 0, 0, 80, 21);
    auto* b = Add<TEdit>(Form, 0, 30, 80, 21);
    auto* c = Add<TEdit>(Form, 0, 60, 80, 21);
    b->SetText(u"12"_S);
    c->SetText(u"12"_S);
    c->SetAutoSelect(false);
    Form->Show();
    Form->SetFocus();
    a->SetFocus();
    SendKeyToWindow(Form->Handle(), Qt::Key_Tab);
    ASSERT_EQ(Form->ActiveControl(), b);
    EXPECT_EQ(b->SelLength(), 2);
    SendKeyToWindow(Form->Handle(), Qt::Key_2, Qt::NoModifier, u"2"_S);
    SendKeyToWindow(Form->Handle(), Qt::Key_0, Qt::NoModifier, u"0"_S);
    EXPECT_EQ(b->Text(), u"20"_S);  // not "1220"
    // Without AutoSelect the caret stays where it was and typing adds.
    SendKeyToWindow(Form->Handle(), Qt::Key_Tab);
    ASSERT_EQ(Form->ActiveControl(), c);
    SendKeyToWindow(Form->Handle(), Qt::Key_0, Qt::NoModifier, u"0"_S);
    EXPECT_EQ(c->Text(), u"120"_S);
    // The edit part of a combo box alike.
    auto* d = Add<TComboBox>(Form, 0, 90, 80, 21);
    d->SetText(u"12"_S);
    c->SetFocus();
    SendKeyToWindow(Form->Handle(), Qt::Key_Tab);
    ASSERT_EQ(Form->ActiveControl(), d);
    SendKeyToWindow(Form->Handle(), Qt::Key_7, Qt::NoModifier, u"7"_S);
    EXPECT_EQ(d->Text(), u"7"_S);
}

TEST_F(InputTest, EnterRunsTheDefaultButtonOnceEvenWhenItsClickRaises) {
    auto* p = Add<TPanel>(Form, 0, 0, 200, 100);
    auto* inner = Add<TPanel>(p, 5, 5, 150, 60);
    auto* e = Add<TEdit>(inner, 5, 5, 80, 21);
    auto* ok = Add<TButton>(Form, 10, 150, 75, 25);
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject*) {
        ++clicks;
        throw Exception(u"Ошибка сохранения"_S);
    };
    Form->Show();
    Form->SetFocus();
    e->SetFocus();
    SendKeyToWindow(Form->Handle(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Resp.MessageCount(), 1);  // the error shown once
    // A click that does not raise runs once too.
    ok->OnClick = [&](TObject*) { ++clicks; };
    SendKeyToWindow(Form->Handle(), Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

TEST_F(InputTest, DisabledButtonsWriteTheirCaptionInTheGreyTextColour) {
    auto* on = Add<TButton>(Form, 0, 0, 90, 30);
    auto* off = Add<TButton>(Form, 100, 0, 90, 30);
    on->SetCaption(u"Удалить"_S);
    off->SetCaption(u"Удалить"_S);
    off->SetEnabled(false);
    Form->Show();
    // The darkest pixel of each face is the caption's colour.
    auto darkest = [](TWinControl* C) {
        const QImage img = C->Handle()->grab().toImage();
        int best = 255 * 3;
        QRgb found = 0;
        for (int y = 4; y < img.height() - 4; ++y)
            for (int x = 4; x < img.width() - 4; ++x) {
                const QRgb px = img.pixel(x, y);
                const int sum = qRed(px) + qGreen(px) + qBlue(px);
                if (sum < best) {
                    best = sum;
                    found = px;
                }
            }
        return found;
    };
    // Black for the enabled caption, the classic table's grey (128, 128, 128) for the disabled one,
    // give or take the smoothing of the glyphs' edges.
    auto near = [](QRgb Px, int Level) {
        return std::abs(qRed(Px) - Level) <= 8 && std::abs(qGreen(Px) - Level) <= 8 && std::abs(qBlue(Px) - Level) <= 8;
    };
    const QRgb enabled = darkest(on), disabled = darkest(off);
    EXPECT_TRUE(near(enabled, 0)) << std::hex << enabled;
    EXPECT_TRUE(near(disabled, 128)) << std::hex << disabled;
}

TEST_F(InputTest, EnterAndExitInOrderAndAnExitHandlerMayRefuse) {
    auto* a = Add<TEdit>(Form, 0, 0, 50, 20);
    auto* p = Add<TPanel>(Form, 0, 30, 100, 50);
    auto* b = Add<TEdit>(p, 5, 5, 50, 20);
    QStringList log;
    auto track = [&](TWinControl* c, const char* name) {
        c->OnEnter = [&log, name](TObject*) { log << QStringLiteral("enter %1").arg(name); };
        c->OnExit = [&log, name](TObject*) { log << QStringLiteral("exit %1").arg(name); };
    };
    track(a, "a");
    track(p, "p");
    track(b, "b");
    Form->Show();
    EXPECT_EQ(log, QStringList({"enter a"}));
    log.clear();
    b->SetFocus();
    EXPECT_EQ(log, QStringList({"exit a", "enter p", "enter b"}));
    log.clear();

    bool refuse = true;
    b->OnExit = [&](TObject*) {
        log << "exit b";
        if (refuse) throw Exception(u"Заполните поле"_S);
    };
    // The user clicks into a: Qt moves its focus, the framework asks b, which refuses.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(a->Handle(), &in);
    EXPECT_EQ(Form->ActiveControl(), b);
    EXPECT_EQ(log, QStringList({"exit b"}));
    ASSERT_EQ(Resp.MessageCount(), 1);
    EXPECT_EQ(Resp.LastCall().Text, u"Заполните поле."_S);

    // Abort refuses silently.
    log.clear();
    b->OnExit = [&](TObject*) { Abort(); };
    EXPECT_THROW(a->SetFocus(), EAbort);
    EXPECT_EQ(Form->ActiveControl(), b);
    EXPECT_EQ(Resp.MessageCount(), 1);

    b->OnExit = nullptr;
    a->SetFocus();
    EXPECT_EQ(Form->ActiveControl(), a);
    EXPECT_EQ(log, QStringList({"exit p", "enter a"}));
}

// A graphic control that logs its mouse input.
class TMouseLog : public TGraphicControl {
    SDELKA_CLASS(TMouseLog, TGraphicControl)
protected:
    ~TMouseLog() override = default;

private:
public:
    using TGraphicControl::TGraphicControl;
};

TEST_F(InputTest, ParentRoutesMouseToGraphicControlsWithCaptureClickAndDoubleClick) {
    auto* p = Add<TPanel>(Form, 0, 0, 200, 100);
    auto* g = Add<TMouseLog>(p, 50, 20, 40, 30);
    QStringList log;
    g->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
        log << QStringLiteral("down %1 %2,%3%4").arg(int(B)).arg(X).arg(Y).arg(S.Contains(ssDouble) ? " dbl" : "");
    };
    g->OnMouseMove = [&](TObject*, TShiftState, int X, int Y) { log << QStringLiteral("move %1,%2").arg(X).arg(Y); };
    g->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int X, int Y) { log << QStringLiteral("up %1,%2").arg(X).arg(Y); };
    g->OnClick = [&](TObject*) { log << "click"; };
    g->OnDblClick = [&](TObject*) { log << "dblclick"; };
    g->OnMouseEnter = [&](TObject*) { log << "enter"; };
    g->OnMouseLeave = [&](TObject*) { log << "leave"; };
    int panelClicks = 0;
    p->OnClick = [&](TObject*) { ++panelClicks; };
    Form->Show();
    QWidget* w = p->Handle();

    SendMouse(w, QEvent::MouseMove, QPoint(60, 30));
    SendMouse(w, QEvent::MouseButtonPress, QPoint(60, 30));
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(61, 31));
    SendMouse(w, QEvent::MouseButtonDblClick, QPoint(61, 31));
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(61, 31));
    // Captured: the move and release outside still go to g, and a release outside is no click.
    SendMouse(w, QEvent::MouseButtonPress, QPoint(60, 30));
    SendMouse(w, QEvent::MouseMove, QPoint(150, 90));
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(150, 90));
    SendMouse(w, QEvent::MouseMove, QPoint(150, 90));
    EXPECT_EQ(log, QStringList({"enter", "move 10,10", "down 0 10,10", "click", "up 11,11", "dblclick",
                                "down 0 11,11 dbl", "up 11,11", "down 0 10,10", "move 100,70", "up 100,70",
                                "leave"}));
    EXPECT_EQ(panelClicks, 0);
    SendMouse(w, QEvent::MouseButtonPress, QPoint(10, 10));
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(panelClicks, 1);
}

// A handler that frees its control (a window closed from it) ends the input there: neither the
// mouse's release that clicked nor a key's release reads the control afterwards.
TEST_F(InputTest, AControlFreedByItsClickOrKeyUpIsNotReadAfterwards) {
    Form->Show();
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "a key released" : "the mouse released");
        auto* c = Add<TLogControl>(Form, 10, 10, 50, 50);
        int calls = 0;
        if (byKey)
            c->OnKeyUp = [&](TObject*, Word&, TShiftState) {
                ++calls;
                c->Free();
            };
        else
            c->OnClick = [&](TObject*) {
                ++calls;
                c->Free();
            };
        QWidget* w = c->Handle();
        if (byKey) {
            c->SetFocus();
            SendKeyToWindow(w, Qt::Key_Space, Qt::NoModifier, u" "_S);
        } else {
            SendMouse(w, QEvent::MouseButtonPress, QPoint(10, 10));
            SendMouse(w, QEvent::MouseButtonRelease, QPoint(10, 10));
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Form->ControlCount(), 0);
    }
}

TEST_F(InputTest, WheelGoesUpTheParentsUntilHandled) {
    auto* p = Add<TPanel>(Form, 0, 0, 200, 100);
    auto* c = Add<TLogControl>(p, 10, 10, 50, 50);
    int seen = 0, turns = 0;
    p->OnMouseWheel = [&](TObject*, TShiftState, int Delta, TPoint, bool& Handled) {
        seen = Delta;
        ++turns;
        Handled = true;
    };
    Form->Show();
    QWheelEvent e(QPointF(5, 5), QPointF(15, 15), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(c->Handle(), &e);
    EXPECT_EQ(seen, -120);
    // A turn sideways alone (a tilt wheel, a touchpad) is no turn of the wheel the controls take.
    QWheelEvent sideways(QPointF(5, 5), QPointF(15, 15), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(c->Handle(), &sideways);
    EXPECT_EQ(turns, 1);
}

// Off the UI thread a control's widget is not changed: a debug build refuses, and a control tree
// whose widgets the UI thread holds changes only its controls until the release brings every
// widget to its control.
TEST_F(ControlsTest, AWidgetChangeOffTheUIThreadIsRefusedUnlessTheWidgetsAreHeld) {
    auto* P = Add<TPanel>(Form, 10, 10, 50, 40);
    Form->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(P->HandleAllocated());
    bool Refused = false;
    std::thread Other([&] {
        try {
            P->SetBounds(20, 20, 60, 50);
        } catch (const EInvalidOperation&) {
            Refused = true;
        }
    });
    Other.join();
#ifndef NDEBUG
    EXPECT_TRUE(Refused);
#endif
    EXPECT_EQ(P->Handle()->geometry(), QRect(10, 10, 50, 40));
    Form->HoldWidgets();
    EXPECT_TRUE(P->WidgetsHeld());
    Refused = false;
    std::thread Held([&] {
        try {
            P->SetBounds(30, 25, 70, 45);
            P->Invalidate();
            P->SetVisible(false);
        } catch (const EInvalidOperation&) {
            Refused = true;
        }
    });
    Held.join();
    EXPECT_FALSE(Refused);
    EXPECT_EQ(P->Handle()->geometry(), QRect(10, 10, 50, 40));
    EXPECT_FALSE(Form->Handle()->updatesEnabled());
    Form->ReleaseWidgets();
    EXPECT_FALSE(P->WidgetsHeld());
    EXPECT_TRUE(Form->Handle()->updatesEnabled());
    EXPECT_EQ(P->Handle()->geometry(), QRect(30, 25, 70, 45));
    EXPECT_FALSE(P->Handle()->isVisibleTo(Form->Handle()));
    Form->Hide();
}

// A panel that logs each CM_SHOWINGCHANGED it gets, with its showing state then.
class TShowingLogPanel : public TPanel {
    SDELKA_CLASS(TShowingLogPanel, TPanel)
protected:
    explicit TShowingLogPanel(TComponent* AOwner) : TPanel(AOwner) {}
    ~TShowingLogPanel() override = default;

public:
    QStringList* Log = nullptr;

protected:
    void Dispatch(TMessage& M) override {
        if (M.Msg == CM_SHOWINGCHANGED && Log) *Log << Name() + (Showing() ? u"+"_S : u"-"_S);
        TPanel::Dispatch(M);
    }
};

// A windowed control hears when its showing state changes, whether through its own visibility,
// a parent's, a new parent or its form being shown or hidden, and only then.
TEST_F(ControlsTest, ShowingChangesReachTheWindowedControlsWhoseStateChanged) {
    QStringList log;
    auto add = [&](TWinControl* Parent, const char* Name) {
        auto* c = Add<TShowingLogPanel>(Parent, 0, 0, 50, 40);
        c->SetName(QString::fromLatin1(Name));
        c->Log = &log;
        return c;
    };
    auto* outer = add(Form, "outer");
    auto* inner = add(outer, "inner");
    auto* other = add(Form, "other");
    other->Hide();
    EXPECT_TRUE(log.isEmpty());  // nothing shows while the form is hidden

    Form->Show();
    Application->ProcessMessages();
    EXPECT_EQ(log, QStringList({u"outer+"_S, u"inner+"_S}));
    log.clear();

    outer->Hide();  // the child goes with its parent
    EXPECT_EQ(log, QStringList({u"outer-"_S, u"inner-"_S}));
    log.clear();
    inner->Hide();  // hidden already: no change
    inner->Show();
    EXPECT_TRUE(log.isEmpty());
    inner->SetParent(Form);  // onto a shown parent
    EXPECT_EQ(log, QStringList({u"inner+"_S}));
    log.clear();
    inner->SetParent(other);  // onto a hidden one
    other->Show();
    EXPECT_EQ(log, QStringList({u"inner-"_S, u"other+"_S, u"inner+"_S}));
    log.clear();
    outer->Show();
    EXPECT_EQ(log, QStringList({u"outer+"_S}));
    log.clear();

    Form->Hide();
    Application->ProcessMessages();
    log.sort();
    EXPECT_EQ(log, QStringList({u"inner-"_S, u"other-"_S, u"outer-"_S}));
    log.clear();
    inner->SetParent(nullptr);  // off a hidden form: it was not showing, and is not now
    EXPECT_TRUE(log.isEmpty());
    inner->Free();  // a control being freed hears nothing
    other->Free();
    EXPECT_TRUE(log.isEmpty());
}

// Logs each CM_BIDIMODECHANGED a control gets: its name, then the name of the control the
// message names ("-" for none).
void LogBiDiChange(QStringList* Log, TControl* Self, const TMessage& M) {
    if (M.Msg != CM_BIDIMODECHANGED || !Log) return;
    auto* c = reinterpret_cast<TControl*>(M.LParam);
    *Log << Self->Name() + u" "_S + (c ? c->Name() : u"-"_S);
}

class TBiDiLogPanel : public TPanel {
    SDELKA_CLASS(TBiDiLogPanel, TPanel)
protected:
    explicit TBiDiLogPanel(TComponent* AOwner) : TPanel(AOwner) {}
    ~TBiDiLogPanel() override = default;

public:
    QStringList* Log = nullptr;

protected:
    void Dispatch(TMessage& M) override {
        LogBiDiChange(Log, this, M);
        TPanel::Dispatch(M);
    }
};

class TBiDiLogMark : public TGraphicControl {
    SDELKA_CLASS(TBiDiLogMark, TGraphicControl)
protected:
    ~TBiDiLogMark() override = default;

public:
    using TGraphicControl::TGraphicControl;
    QStringList* Log = nullptr;

protected:
    void Dispatch(TMessage& M) override {
        LogBiDiChange(Log, this, M);
        TGraphicControl::Dispatch(M);
    }
};

// A control switched to another reading hears of it, then its children and theirs, each told
// which control changed; setting the mode it already has tells no one.
TEST_F(ControlsTest, BiDiModeChangesReachTheControlAndItsChildren) {
    QStringList log;
    auto* outer = Add<TBiDiLogPanel>(Form, 0, 0, 200, 100);
    auto* inner = Add<TBiDiLogPanel>(outer, 0, 0, 100, 50);
    auto* mark = Add<TBiDiLogMark>(inner, 0, 0, 10, 10);
    auto* side = Add<TBiDiLogMark>(outer, 150, 0, 10, 10);
    outer->SetName(u"outer"_S);
    inner->SetName(u"inner"_S);
    mark->SetName(u"mark"_S);
    side->SetName(u"side"_S);
    outer->Log = inner->Log = mark->Log = side->Log = &log;

    outer->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(log, QStringList({u"outer -"_S, u"inner outer"_S, u"mark outer"_S, u"side outer"_S}));
    EXPECT_EQ(inner->BiDiMode(), bdLeftToRight) << "a child keeps its own mode";
    log.clear();
    outer->SetBiDiMode(bdRightToLeft);
    EXPECT_TRUE(log.isEmpty());
    inner->SetBiDiMode(bdRightToLeftNoAlign);
    EXPECT_EQ(log, QStringList({u"inner -"_S, u"mark inner"_S}));
    log.clear();
    mark->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(log, QStringList({u"mark -"_S}));
}

// A windowed and a graphic control whose painting runs an application's code.
class TPaintHookControl : public TCustomControl {
    SDELKA_CLASS(TPaintHookControl, TCustomControl)
protected:
    ~TPaintHookControl() override = default;

public:
    using TCustomControl::TCustomControl;
    std::function<void()> OnPainted;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
        if (OnPainted) OnPainted();
    }
};

class TPaintHookGraphic : public TGraphicControl {
    SDELKA_CLASS(TPaintHookGraphic, TGraphicControl)
protected:
    ~TPaintHookGraphic() override = default;

public:
    using TGraphicControl::TGraphicControl;
    std::function<void()> OnPainted;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
        if (OnPainted) OnPainted();
    }
};

// Code run by a control's painting may free the control, its owner (the window it is painted in)
// or a neighbour painted after it: the window's paint ends there, touching nothing that went, and
// the rest of the application goes on.
TEST_F(ControlsTest, APaintThatFreesTheControlItsOwnerOrANeighbourEndsThere) {
    struct Case {
        const char* What;
        bool Graphic;
        enum { self, owner, neighbour } Frees;
    };
    const Case cases[] = {
        {"a windowed control frees itself", false, Case::self},
        {"a windowed control frees its owner", false, Case::owner},
        {"a graphic control frees itself", true, Case::self},
        {"a graphic control frees its owner", true, Case::owner},
        {"a graphic control frees the one painted after it", true, Case::neighbour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TForm* owner = New<TForm>(nullptr);
        owner->SetBorderStyle(bsNone);
        owner->SetBounds(0, 0, 200, 100);
        const TWeakRef<TForm> ownerAlive(owner);
        TControl* painted = nullptr;
        TControl* next = nullptr;
        std::function<void()>* hook = nullptr;
        if (c.Graphic) {
            auto* g = New<TPaintHookGraphic>(owner);
            g->SetBounds(10, 10, 40, 40);
            g->SetParent(owner);
            auto* n = New<TPaintHookGraphic>(owner);
            n->SetBounds(60, 10, 40, 40);
            n->SetParent(owner);
            painted = g;
            next = n;
            hook = &g->OnPainted;
        } else {
            auto* w = New<TPaintHookControl>(owner);
            w->SetBounds(10, 10, 40, 40);
            w->SetParent(owner);
            painted = w;
            hook = &w->OnPainted;
        }
        const TWeakRef<TControl> paintedAlive(painted);
        const TWeakRef<TControl> nextAlive(next);
        owner->Show();
        Application->ProcessMessages();
        int runs = 0;
        *hook = [&] {
            if (runs++) return;
            if (c.Frees == Case::self) painted->Free();
            else if (c.Frees == Case::owner) owner->Free();
            else next->Free();
        };
        QWidget* w = c.Graphic ? owner->Handle() : static_cast<TWinControl*>(painted)->Handle();
        w->repaint();
        Application->ProcessMessages();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(paintedAlive && c.Frees != Case::neighbour);
        if (c.Frees == Case::neighbour) EXPECT_FALSE(nextAlive);
        if (ownerAlive) {
            // What stayed paints on.
            owner->Handle()->repaint();
            Application->ProcessMessages();
            owner->Free();
        }
        Application->ProcessMessages();
    }
}

}  // namespace
