// The main window: idle and collapsed, with the recorded-video list open,
// and while recording (scripted engine).
#include "shots.h"

#include "app/store/settingsstore.h"
#include "recording/mainwindow.h"

#include <QDir>
#include <QFile>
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
}

} // namespace

CORRABEC_SHOT("mainwindow", [] {
    prepareSettings(false);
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
