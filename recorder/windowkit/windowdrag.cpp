/*
 * Turns a handle's mouse events into moves of its window. The press stores the offset from the
 * window to the pointer, and each move places the window at the pointer minus that offset.
 */
#include "windowkit/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

bool WindowDrag::handle(QWidget *window, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_offset = mouse->globalPos() - window->pos();
        mouse->accept();
        m_dragging = true;
        return true;
    }
    // A release of any button ends the drag and is consumed.
    case QEvent::MouseButtonRelease: m_dragging = false; return true;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // No button held: it was released outside the window.
        if (!m_dragging || mouse->buttons() == Qt::NoButton)
            return false;
        window->move(mouse->globalPos() - m_offset);
        mouse->accept();
        return true;
    }
    default: return false;
    }
}
