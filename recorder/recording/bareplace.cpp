// Bare places for the recorder's own windows beside what a recording takes.
// Pure functions, any thread.
#include "recording/bareplace.h"

namespace {

bool coversAny(const QRect &place, const QVector<QRect> &avoid)
{
    for (const QRect &a : avoid)
        if (place.intersects(a))
            return true;
    return false;
}

} // namespace

bool isBarePlace(const QRect &place, const QVector<QRect> &avoid, const QVector<QRect> &monitors)
{
    if (coversAny(place, avoid))
        return false;
    for (const QRect &m : monitors)
        if (m.contains(place))
            return true;
    return false;
}

QRect nearestBarePlace(const QRect &wanted, const QVector<QRect> &avoid, const QVector<QRect> &monitors)
{
    const int w = wanted.width();
    const int h = wanted.height();
    QRect best;
    qint64 bestDistance = -1;
    for (const QRect &m : monitors) {
        // The corners that leave the window on this monitor form a box, and
        // each rectangle to avoid cuts an open box out of it: the nearest
        // corner left keeps each of wanted's coordinates or lies against an
        // edge of the monitor or of a rectangle avoided.
        QVector<int> xs{wanted.left(), m.left(), m.right() + 1 - w};
        QVector<int> ys{wanted.top(), m.top(), m.bottom() + 1 - h};
        for (const QRect &a : avoid) {
            xs << a.left() - w << a.right() + 1;
            ys << a.top() - h << a.bottom() + 1;
        }
        for (int x : qAsConst(xs)) {
            for (int y : qAsConst(ys)) {
                const QRect place(QPoint(x, y), wanted.size());
                if (!m.contains(place) || coversAny(place, avoid))
                    continue;
                const qint64 dx = x - wanted.left();
                const qint64 dy = y - wanted.top();
                const qint64 distance = dx * dx + dy * dy;
                if (bestDistance < 0 || distance < bestDistance) {
                    best = place;
                    bestDistance = distance;
                }
            }
        }
    }
    return best;
}
