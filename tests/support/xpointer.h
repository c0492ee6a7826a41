#pragma once

// The real X pointer, driven through xdotool (XTEST): events reach the
// program exactly as a user's would, grabs and pop-ups included. Each call
// returns whether xdotool succeeded.

#include <QPoint>
#include <QProcess>
#include <QStringList>

namespace XPointer {

inline bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

inline bool moveTo(const QPoint &p)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

inline bool press(int button = 1)
{
    return xdotool({QStringLiteral("mousedown"), QString::number(button)});
}

inline bool release(int button = 1)
{
    return xdotool({QStringLiteral("mouseup"), QString::number(button)});
}

inline bool clickAt(const QPoint &p, int button = 1)
{
    return moveTo(p) && xdotool({QStringLiteral("click"), QString::number(button)});
}

} // namespace XPointer
