#pragma once

#include <QPoint>

class QEvent;
class QWidget;

// Moves a top-level window by the mouse events of its drag handle: a left
// press starts a drag, a release of any button ends it, a move with a button
// held drags. Shared by the window bases.
class WindowDrag
{
public:
    // True when the event was consumed.
    bool handle(QWidget *window, QEvent *event);

    bool dragging() const { return m_dragging; }
    // Pointer position minus window position at the start of the drag.
    QPoint offset() const { return m_offset; }
    void setOffset(const QPoint &offset) { m_offset = offset; }

private:
    bool m_dragging = false;
    QPoint m_offset;
};
