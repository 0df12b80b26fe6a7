// What a change repaints: the region of a control's client area that the paint events following
// an action cover, and the pixels of two pictures that differ outside such a region (a change of
// look the repaint would leave stale on the screen).
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"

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

}  // namespace sdelka::test
