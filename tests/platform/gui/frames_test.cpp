// A control's non-client frame: the border it reserves on the sides it names shrinks its client
// area, moves its children and its painting inside, takes no presses, and is painted by the
// control itself.
#include "platform/gui/controls.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace {

using sdelka::test::SendMouse;

// A control with a border of its own widths, painted in red; its client area is painted blue
// everywhere (even where it is told to paint past its edges).
class TFramed : public TCustomControl {
    SDELKA_CLASS(TFramed, TCustomControl)
protected:
    explicit TFramed(TComponent* AOwner) : TCustomControl(AOwner) {}

public:
    TRect Border{0, 0, 0, 0};
    TPoint Pressed{-100, -100};
    TRect NonClientBorder() const override { return Border; }
    void SetBorder(const TRect& B) {
        Border = B;
        FrameChanged();
    }

protected:
    void PaintNonClient(HDC DC) override {
        TLogBrush b;
        b.lbColor = RGB(255, 0, 0);
        DC->FillRect(TRect(0, 0, Width(), Height()), b);
    }
    void Paint() override {
        Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(0, 0, 255)));
        Canvas()->FillRect(TRect(-10, -10, Width() + 10, Height() + 10));
    }
    void MouseDown(TMouseButton, TShiftState, int X, int Y) override { Pressed = TPoint(X, Y); }
};

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 300, 200);
        C = New<TFramed>(Form);
        C->SetBounds(10, 10, 100, 80);
        C->SetParent(Form);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    TForm* Form = nullptr;
    TFramed* C = nullptr;
};

TEST_F(FramesTest, TheClientAreaShrinksByTheBorderAndChildrenSitInsideIt) {
    EXPECT_EQ(C->ClientRect(), TRect(0, 0, 100, 80));
    int resized = 0;
    C->OnResize = [&](TObject*) { ++resized; };
    auto* child = New<TPanel>(Form);
    child->SetParent(C);
    child->SetAlign(alClient);
    C->SetBorder(TRect(3, 1, 2, 4));
    EXPECT_EQ(C->ClientRect(), TRect(0, 0, 95, 75));
    EXPECT_EQ(C->ClientWidth(), 95);
    EXPECT_EQ(C->ClientHeight(), 75);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(child->BoundsRect(), TRect(0, 0, 95, 75)) << "an aligned child fills the smaller client area";
    EXPECT_EQ(child->Handle()->geometry(), QRect(3, 1, 95, 75)) << "the child's window lies inside the frame";
    EXPECT_EQ(C->ClientToScreen(TPoint(0, 0)), TPoint::FromQPoint(C->Handle()->mapToGlobal(QPoint(3, 1))));
    // Back to no frame.
    C->SetBorder(TRect(0, 0, 0, 0));
    EXPECT_EQ(child->BoundsRect(), TRect(0, 0, 100, 80));
}

TEST_F(FramesTest, TheControlPaintsItsFrameAndItsClientPaintingStaysInside) {
    C->SetBorder(TRect(3, 1, 2, 4));
    const QImage img = C->Handle()->grab().toImage();
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    struct Probe {
        int X, Y;
        QRgb Color;
    } probes[] = {{0, 40, red}, {2, 40, red}, {3, 40, blue}, {50, 0, red}, {50, 1, blue},
                  {97, 40, blue}, {98, 40, red}, {50, 75, blue}, {50, 76, red}, {99, 79, red}};
    for (const Probe& p : probes) EXPECT_EQ(img.pixel(p.X, p.Y) & 0xFFFFFF, p.Color & 0xFFFFFF) << p.X << "," << p.Y;
}

TEST_F(FramesTest, PressesOnTheFrameAreNotTheClientAreas) {
    C->SetBorder(TRect(3, 1, 2, 4));
    QWidget* w = C->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(1, 30));
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(1, 30));
    EXPECT_EQ(C->Pressed, TPoint(-100, -100));
    SendMouse(w, QEvent::MouseButtonPress, QPointF(13, 11));
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(13, 11));
    EXPECT_EQ(C->Pressed, TPoint(10, 10)) << "client coordinates";
}

// A control of the client-edge style: blue inside, where it notes the presses it gets.
class TEdged : public TCustomControl {
    SDELKA_CLASS(TEdged, TCustomControl)
protected:
    explicit TEdged(TComponent* AOwner) : TCustomControl(AOwner) {}

public:
    TPoint Pressed{-100, -100};

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(0, 0, 255)));
        Canvas()->FillRect(TRect(-10, -10, Width() + 10, Height() + 10));
    }
    void MouseDown(TMouseButton, TShiftState, int X, int Y) override { Pressed = TPoint(X, Y); }
};

// The client-edge style keeps two pixels on every side: the client rectangle, its screen mapping,
// the mouse and the painting are the client area's, and the frame is the system's sunken edge
// (the shadow outside the dark shadow on the left and top, the highlight outside the light on the
// right and bottom).
TEST_F(FramesTest, TheClientEdgeIsASunkenEdgeTwoPixelsWideAroundTheClientArea) {
    auto* e = New<TEdged>(Form);
    e->SetBounds(120, 10, 100, 80);
    e->SetParent(Form);
    Application->ProcessMessages();
    EXPECT_EQ(e->ClientRect(), TRect(0, 0, 100, 80));
    e->SetClientEdge(true);
    EXPECT_EQ(e->ClientRect(), TRect(0, 0, 96, 76));
    EXPECT_EQ(e->ClientToScreen(TPoint(0, 0)), TPoint::FromQPoint(e->Handle()->mapToGlobal(QPoint(2, 2))));
    EXPECT_EQ(e->ScreenToClient(TPoint::FromQPoint(e->Handle()->mapToGlobal(QPoint(12, 7)))), TPoint(10, 5));

    SendMouse(e->Handle(), QEvent::MouseButtonPress, QPointF(12, 7));
    SendMouse(e->Handle(), QEvent::MouseButtonRelease, QPointF(12, 7));
    EXPECT_EQ(e->Pressed, TPoint(10, 5));
    e->Pressed = TPoint(-100, -100);
    SendMouse(e->Handle(), QEvent::MouseButtonPress, QPointF(1, 40));
    EXPECT_EQ(e->Pressed, TPoint(-100, -100)) << "the edge takes no presses";
    SendMouse(e->Handle(), QEvent::MouseButtonRelease, QPointF(1, 40));

    e->Invalidate();
    const QImage img = e->Handle()->grab().toImage();
    auto sys = [](int Index) { return QColor(ColorToQColor(static_cast<TColor>(GetSysColor(Index)))).rgb() & 0xFFFFFF; };
    const QRgb blue = qRgb(0, 0, 255) & 0xFFFFFF;
    struct Probe {
        int X, Y;
        QRgb Color;
    } probes[] = {
        {0, 40, sys(COLOR_BTNSHADOW)},     {1, 40, sys(COLOR_3DDKSHADOW)},    {2, 40, blue},
        {50, 0, sys(COLOR_BTNSHADOW)},     {50, 1, sys(COLOR_3DDKSHADOW)},    {50, 2, blue},
        {99, 40, sys(COLOR_BTNHIGHLIGHT)}, {98, 40, sys(COLOR_3DLIGHT)},      {97, 40, blue},
        {50, 79, sys(COLOR_BTNHIGHLIGHT)}, {50, 78, sys(COLOR_3DLIGHT)},      {50, 77, blue},
    };
    for (const Probe& p : probes) EXPECT_EQ(img.pixel(p.X, p.Y) & 0xFFFFFF, p.Color) << p.X << "," << p.Y;

    e->SetClientEdge(false);
    EXPECT_EQ(e->ClientRect(), TRect(0, 0, 100, 80));
    EXPECT_EQ(e->ClientToScreen(TPoint(0, 0)), TPoint::FromQPoint(e->Handle()->mapToGlobal(QPoint(0, 0))));
}

}  // namespace
