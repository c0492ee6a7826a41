#pragma once

#include <QPoint>

// A rectangle picked by dragging: start and end point, the normalised
// rectangle they span, bounds for moving it and a free state for the owner.
class SelectionRect
{
public:
    SelectionRect() { reset(0, 0); }

    void reset(int maxX, int maxY);
    // Per axis, swaps the coordinates so that a is the top-left and b the
    // bottom-right corner.
    static void normalise(QPoint &a, QPoint &b);
    void setStartPoint(int x, int y);
    void setEndPoint(int x, int y);
    // Inside, the edges excluded.
    bool containsStrictly(int x, int y) const;
    // Moves the rectangle, clamping the near edge at 0 and the far edge at the
    // bounds (the size can change).
    void moveBy(int dx, int dy);

    QPoint topLeft() const { return {m_left, m_top}; }
    QPoint bottomRight() const { return {m_right, m_bottom}; }
    QPoint startPoint() const { return {m_startX, m_startY}; }
    QPoint endPoint() const { return {m_endX, m_endY}; }
    int maxX() const { return m_maxX; }
    int maxY() const { return m_maxY; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

private:
    int m_maxX = 0;
    int m_maxY = 0;
    int m_left = -1;
    int m_top = -1;
    int m_right = -1;
    int m_bottom = -1;
    int m_startX = -1;
    int m_startY = -1;
    int m_endX = -1;
    int m_endY = -1;
    int m_state = 0;
};
