// Attribute values as the skins write them: colours "#AARRGGBB" (or
// "0xAARRGGBB"), rectangles and margins "l,t,r,b", sizes "w,h", switches
// "true"/"false".
#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace DuiLib {

inline quint32 parseColor(QString v)
{
    v = v.trimmed();
    if (v.startsWith(QLatin1Char('#')))
        v.remove(0, 1);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v.remove(0, 2);
    quint32 c = v.toUInt(nullptr, 16);
    if (v.size() <= 6)
        c |= 0xFF000000u; // no alpha given: opaque
    return c;
}

inline QVector<int> parseInts(const QString &v, int count)
{
    QVector<int> out;
    for (const QString &part : v.split(QLatin1Char(',')))
        out << part.trimmed().toInt();
    while (out.size() < count)
        out << 0;
    return out;
}

inline QMargins parseMargins(const QString &v)
{
    const QVector<int> i = parseInts(v, 4);
    return QMargins(i[0], i[1], i[2], i[3]);
}

inline QSize parseSize(const QString &v)
{
    const QVector<int> i = parseInts(v, 2);
    return QSize(i[0], i[1]);
}

inline bool parseBool(const QString &v)
{
    return v.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace DuiLib
