// MainWindow, timed end and exit: the timer that ends a recording after the
// time set in the settings, and (next) what happens at its end and when the
// program exits.

#include "recording/mainwindow.h"

#include "app/store/settingsstore.h"

#include <QTimer>

#include <climits>

// Started with each recording when the timed end is on; a time of 900 ms or
// less means off.
void MainWindow::armTimedEnd()
{
    if (readIni("control/recEndTimerEnable") == "1") {
        // Each part held to a billion, so the sum cannot overflow; the timer
        // takes at most INT_MAX ms anyway.
        auto part = [](const char *key) {
            return qBound<qint64>(0, readIni(QString::fromLatin1(key)).toLongLong(), 1000000000);
        };
        const qint64 total =
            ((part("control/recEndTimer_h") * 60 + part("control/recEndTimer_m")) * 60 + part("control/recEndTimer_s"))
            * 1000;
        timedEndTimer->stop();
        if (total > 900)
            timedEndTimer->start(int(qMin<qint64>(total, INT_MAX)));
    }
}

// A timed end set for this recording only is switched off when it stops.
void MainWindow::dropOneTimeTimedEnd()
{
    if (readIni("control/recEndTimer_thisTime") == "1") {
        writeIni("control", "recEndTimerEnable", "0");
        timedEndTimer->stop();
    }
}
