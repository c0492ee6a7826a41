// The tool program of the program folder, started and ended as the recorder
// starts and ends it, and its pen's strokes found on the screen, for the
// suites that drive it on a real X server.
#pragma once

#include "store/settingsstore.h"
#include "toolprogram.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTest>

namespace RunningTool {

inline const QString &name()
{
    static const QString tool = QStringLiteral("CorrabecTool");
    return tool;
}

inline QString path()
{
    return qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/tool/" + name();
}

// Starts the tool and waits for the window it stores; 0 when it never does.
inline quint32 start()
{
    writeIni("wnd", "vshwnd", "");
    if (!openProgram(path()) || !QTest::qWaitFor([] { return !readIni("wnd/vshwnd").isEmpty(); }, 10000))
        return 0;
    return readIni("wnd/vshwnd").toUInt();
}

// Ends every tool of this display; false when one is still running after 5 s.
inline bool end()
{
    killProcess(name());
    return QTest::qWaitFor([] { return !isProcessRunning(name()); }, 5000);
}

// Whether the pen's red lies within 4 px of a point of a screen picture.
inline bool penNear(const QImage &screen, const QPoint &at)
{
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QColor c = screen.pixelColor(at + QPoint(dx, dy));
            if (c.red() > 200 && c.green() < 120 && c.blue() < 120)
                return true;
        }
    return false;
}

} // namespace RunningTool
