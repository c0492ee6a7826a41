// The recRegion keys of the settings file as a rectangle (inclusive edges),
// for the suites that place the region frame on a real X server.
#pragma once

#include "store/settingsstore.h"

#include <QRect>

namespace RegionKeys {

inline void store(const QRect &r)
{
    writeIni(QStringLiteral("recRegion"), QStringLiteral("left"), QString::number(r.left()));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("top"), QString::number(r.top()));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("right"), QString::number(r.right()));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("bottom"), QString::number(r.bottom()));
}

inline QRect stored()
{
    return QRect(
        QPoint(readIni(QStringLiteral("recRegion/left")).toInt(), readIni(QStringLiteral("recRegion/top")).toInt()),
        QPoint(readIni(QStringLiteral("recRegion/right")).toInt(),
               readIni(QStringLiteral("recRegion/bottom")).toInt()));
}

} // namespace RegionKeys
