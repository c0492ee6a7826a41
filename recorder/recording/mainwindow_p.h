#pragma once

// What the files of MainWindow share: the capture-mode names, the menu ticks
// and the few settings helpers more than one concern calls.
// Included by recording/mainwindow*.cpp only.

#include "recording/screenrect.h"
#include "store/settingsstore.h"

#include <QString>
#include <QStyle>
#include <QWidget>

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

// Sets a flag the window's style sheet selects on ("#name[flag=\"true\"]")
// and restyles that one widget. A style sheet of the widget's own would
// restyle its whole subtree against the window's sheet on every change.
inline void setStyleFlag(QWidget *widget, const char *flag, bool on)
{
    if (widget->property(flag).toBool() == on)
        return;
    widget->setProperty(flag, on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace mainwindow
