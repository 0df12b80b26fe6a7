// What a change repaints: the region of a control's client area that the paint events following
// an action cover, and the pixels of two pictures that differ outside such a region (a change of
// look the repaint would leave stale on the screen).
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>

#include <functional>
#include <optional>

namespace sdelka::test {

// The client area's region repainted by the events Act leaves to process (those pending before
// Act are processed first and not counted).
inline QRegion ClientRepaintedBy(TWinControl* C, const std::function<void()>& Act) {
    struct TWatch : QObject {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* E) override {
            if (E->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(E)->region();
            return false;
        }
    } watch;
    Application->ProcessMessages();
    QWidget* w = C->Handle();
    w->installEventFilter(&watch);
    Act();
    Application->ProcessMessages();
    w->removeEventFilter(&watch);
    const TPoint o = C->ClientOffset();
    return watch.Painted.translated(-o.X, -o.Y);
}

// The first pixel (row by row) that differs between Before and After outside Repainted.
inline std::optional<QPoint> ChangeOutside(const QImage& Before, const QImage& After, const QRegion& Repainted) {
    for (int y = 0; y < Before.height() && y < After.height(); ++y)
        for (int x = 0; x < Before.width() && x < After.width(); ++x)
            if ((Before.pixel(x, y) & 0xFFFFFF) != (After.pixel(x, y) & 0xFFFFFF) && !Repainted.contains(QPoint(x, y)))
                return QPoint(x, y);
    return std::nullopt;
}

// The focus taken from Grid by Leave and given back by Enter: each repaint covers every pixel the
// change alters (a failure says which), the focus changes the look, and it comes back as it was.
// The regions repainted, leaving and entering.
struct TFocusRepaints {
    QRegion Leaving, Entering;
};
inline TFocusRepaints CheckFocusRepaints(TWinControl* Grid, const std::function<QImage()>& Grab,
                                         const std::function<void()>& Leave, const std::function<void()>& Enter) {
    TFocusRepaints r;
    const QImage focused = Grab();
    r.Leaving = ClientRepaintedBy(Grid, Leave);
    const QImage unfocused = Grab();
    EXPECT_NE(focused, unfocused) << "the focus changes nothing in this case";
    if (auto p = ChangeOutside(focused, unfocused, r.Leaving))
        ADD_FAILURE() << "leaving: the pixel at " << p->x() << "," << p->y() << " changed but was not repainted";
    r.Entering = ClientRepaintedBy(Grid, Enter);
    const QImage back = Grab();
    EXPECT_EQ(back, focused);
    if (auto p = ChangeOutside(unfocused, back, r.Entering))
        ADD_FAILURE() << "entering: the pixel at " << p->x() << "," << p->y() << " changed but was not repainted";
    return r;
}

}  // namespace sdelka::test
