/*
 * Keeps a dragged rectangle. setEndPoint rebuilds the normalised edges from the two drag points.
 * moveBy shifts the edges within 0 and the bounds, then rewrites the points as the corners.
 */
#include "windowkit/selectionrect.h"

void SelectionRect::reset(int maxX, int maxY)
{
    m_maxX = maxX;
    m_maxY = maxY;
    // -1 marks edges and points that are not yet set.
    m_left = m_top = m_right = m_bottom = -1;
    m_startX = m_startY = m_endX = m_endY = -1;
    m_state = 0;
}

void SelectionRect::normalise(QPoint &a, QPoint &b)
{
    if (b.x() < a.x()) {
        const int x = a.x();
        a.setX(b.x());
        b.setX(x);
    }
    if (b.y() < a.y()) {
        const int y = a.y();
        a.setY(b.y());
        b.setY(y);
    }
}

void SelectionRect::setStartPoint(int x, int y)
{
    m_startX = x;
    m_startY = y;
}

void SelectionRect::setEndPoint(int x, int y)
{
    m_endX = x;
    m_endY = y;
    QPoint a(m_startX, m_startY), b(m_endX, m_endY);
    normalise(a, b);
    m_left = a.x();
    m_top = a.y();
    m_right = b.x();
    m_bottom = b.y();
}

bool SelectionRect::containsStrictly(int x, int y) const
{
    return m_left < x && x < m_right && m_top < y && y < m_bottom;
}

namespace {

// One axis of a move: near edge not below 0, far edge not past the bound.
void moveAxis(int &nearEdge, int &farEdge, int delta, int bound)
{
    // Example with bound 100: left 10, right 50 and delta -20 give left 0, right 50. Left 10,
    // right 90 and delta 20 give right 110, which is clamped to 100, and left goes back to 10.
    const int moved = nearEdge + delta;
    if (moved < 0) {
        nearEdge = 0;
    } else {
        nearEdge = moved;
        farEdge += delta;
    }
    if (farEdge > bound) {
        farEdge = bound;
        nearEdge -= delta;
    }
}

} // namespace

void SelectionRect::moveBy(int dx, int dy)
{
    moveAxis(m_left, m_right, dx, m_maxX);
    moveAxis(m_top, m_bottom, dy, m_maxY);
    m_startX = m_left;
    m_startY = m_top;
    m_endX = m_right;
    m_endY = m_bottom;
}
