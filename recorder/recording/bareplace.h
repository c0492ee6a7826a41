#pragma once

// Where a window of a given size can lie wholly on one monitor without
// covering what it must keep clear of (a recorded rectangle, the floating
// bar): the floating bar beside a region, a notice told while a recording
// runs. Pure geometry in logical pixels, so it serves any layout of
// monitors.

#include <QRect>
#include <QVector>

// Whether place lies wholly on one of monitors and covers none of avoid.
bool isBarePlace(const QRect &place, const QVector<QRect> &avoid, const QVector<QRect> &monitors);

// Of the bare places of wanted's size, the one whose top-left corner lies
// nearest to wanted's (a tie goes to the earlier monitor): wanted itself when
// it is bare. A null rectangle when no monitor has room.
QRect nearestBarePlace(const QRect &wanted, const QVector<QRect> &avoid, const QVector<QRect> &monitors);
