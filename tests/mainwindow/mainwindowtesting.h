// Shared pieces of the main-window suites.
#pragma once

#include "formchild.h"
#include "recording/mainwindow.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QFile>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

template <typename T>
T *topLevel()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

// Points the main window at a stand-in region picker that writes the path it
// was given (the settings file) into marker, so a test sees that it ran.
inline bool installFakeRegionPicker(const QString &scriptPath, const QString &marker)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(QString("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    MainWindow::setRegionPickerProgram(scriptPath);
    return true;
}

// Stores the recorded region as the settings hold it: inclusive edges.
inline void storeRegionKeys(const QRect &region)
{
    writeIni("recRegion", "left", QString::number(region.left()));
    writeIni("recRegion", "top", QString::number(region.top()));
    writeIni("recRegion", "right", QString::number(region.right()));
    writeIni("recRegion", "bottom", QString::number(region.bottom()));
}

// The region frame and the floating bar live for the process; each test
// starts without the ones an earlier window made.
inline void deleteLeftoverWindows()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets)
        if (widget->inherits("regionWnd") || widget->inherits("recFloatWnd"))
            delete widget;
}

// Runs act on owner's first visible child dialog of type D once it shows
// (inside the modal loop that runs it).
template <typename D>
void whenShown(QWidget *owner, std::function<void(D *)> act)
{
    auto *poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [owner, poll, act] {
        const auto dialogs = owner->findChildren<D *>();
        for (D *dialog : dialogs) {
            if (dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(dialog);
                return;
            }
        }
    });
    poll->start(20);
}
