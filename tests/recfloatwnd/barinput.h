// Pointer events for the floating bar, sent to it directly with the global
// positions a drag would have.
#pragma once

#include "recording/recfloatwnd.h"

#include <QApplication>
#include <QMouseEvent>

namespace BarInput {

inline void mouse(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses in the bar's middle and drags the pointer to a global position.
inline void dragTo(recFloatWnd &bar, const QPoint &target, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint start = bar.mapToGlobal(QPoint(200, 30));
    mouse(&bar, QEvent::MouseButtonPress, start, button, button);
    mouse(&bar, QEvent::MouseMove, (start + target) / 2, Qt::NoButton, button);
    mouse(&bar, QEvent::MouseMove, target, Qt::NoButton, button);
    mouse(&bar, QEvent::MouseButtonRelease, target, button, Qt::NoButton);
}

inline void enter(QWidget *w)
{
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(w, &e);
}

inline void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace BarInput
