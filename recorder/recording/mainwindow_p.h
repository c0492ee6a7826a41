#pragma once

// What the files of MainWindow share: the capture-mode names, the menu ticks
// and the few settings helpers more than one concern calls.
// Included by recording/mainwindow*.cpp only.

#include "recording/screenrect.h"
#include "store/settingsstore.h"

#include <QString>

namespace mainwindow {

inline const QString kFullScreen = QStringLiteral("全屏录制");
inline const QString kRegion = QStringLiteral("区域录制");
inline const QString kGame = QStringLiteral("游戏录制");
inline const QString kSelectIcon = QStringLiteral(":/Resources/menuwidget/icon_public_select.png");
inline const QString kClearIcon = QStringLiteral(":/Resources/logo/touming.png");

inline int iniInt(const QString &key)
{
    return readIni(key).toInt(); // empty or unreadable: 0
}

// The monitor named by the monitor label ("显示器N": the Nth screen when it
// exists, else the first); the floating bar and the webcam window go there.
inline ScreenGeometry monitorNamed(const QString &label)
{
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    const int n = monitorNumber(label);
    if (screens.isEmpty())
        return ScreenGeometry();
    return (n >= 1 && n <= screens.size()) ? screens.at(n - 1) : screens.first();
}

inline void writeRegion(const ScreenRect &r)
{
    storeRecRegion(r.left, r.top, r.right, r.bottom);
}

// The style sheet of a bottom button: picture and text colour per state.
inline QString bottomButtonStyle(const QString &button, const QString &normal, const QString &hover,
                                 const QString &press)
{
    return QStringLiteral("#%1{border-image: url(%2);color: #FFFFFF;font: 75 14px \"微软雅黑\";}"
                          "#%1:hover{border-image: url(%3);color: #389BFD;}"
                          "#%1:pressed{border-image: url(%4);color: #2C7CCA;}")
        .arg(button, normal, hover, press);
}

} // namespace mainwindow
