// The main window: idle and collapsed, logged in, with the recorded-video
// list open, while recording (scripted engine), and with its capture-mode
// menus open.
#include "shots.h"

#include "recording/mainwindow.h"
#include "recording/screenrect.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace {

void prepareSettings(bool withRecordings)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        + (withRecordings ? "/render-recordings" : "/render-empty");
    QDir().mkpath(folder);
    if (withRecordings) {
        for (const char *name : {"20240611_093015.mp4", "20240610_201144.mp4", "20240602_150102.flv"}) {
            QFile file(folder + "/" + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(1536 * 1024, '\0'));
        }
    }
    writeIni("rec", "recDir", folder);
    writeIni("control", "showCountDown", "0");
    writeIni("control", "hideMainWnd", "0");
    writeIni("user", "token", "");
}

} // namespace

CORRABEC_SHOT("mainwindow", [] {
    prepareSettings(false);
    return new MainWindow;
});
// Logged in: a stored token gives the portrait and the nickname instead of
// the login link once the configuration request has ended.
CORRABEC_SHOT("mainwindow_loggedin", [] {
    prepareSettings(false);
    writeIni("user", "token", "render-token");
    return new MainWindow;
});
CORRABEC_SHOT("mainwindow_list", [] {
    prepareSettings(true);
    auto *window = new MainWindow;
    QTimer::singleShot(150, window, [window] { window->showRecordList(true); });
    return window;
});
CORRABEC_SHOT("mainwindow_recording", [] {
    prepareSettings(false);
    auto *window = new MainWindow;
    QTimer::singleShot(150, window, [window] {
        window->on_btn_start_clicked();
        window->setTimeLabels("00:12:34");
    });
    return window;
});
CORRABEC_SHOT("mainwindow_capturemenu", [] {
    prepareSettings(false);
    auto *window = new MainWindow;
    QTimer::singleShot(150, window, [window] { window->on_btn_rec_screen_clicked(); });
    return window;
});
// Two monitors (the second one made up, right of the real screen): the
// first-level menu with its sub-menu arrows and the full-screen sub-menu open.
CORRABEC_SHOT("mainwindow_capturemenu_monitors", [] {
    prepareSettings(false);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    overrideScreenGeometries({{screen, 1.0}, {QRect(screen.right() + 1, 0, 1280, 720), 1.0}});
    auto *window = new MainWindow;
    clearScreenGeometriesOverride();
    QTimer::singleShot(150, window, [window] {
        window->on_btn_rec_screen_clicked();
        auto *menu = window->findChild<QMenu *>(QStringLiteral("ScreenRectMenu"));
        auto *full = window->findChild<QMenu *>(QStringLiteral("FullScreenMenu"));
        menu->setActiveAction(full->menuAction());
        full->popup(menu->mapToGlobal(menu->actionGeometry(full->menuAction()).topRight()));
    });
    return window;
});
