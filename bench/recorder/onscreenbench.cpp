// Times how soon the main window's changes of a recording reach the screen,
// read from the window's own pixels as tests/mainwindow's on-screen test
// reads them: the recording page after a start (the window collapses) and
// the idle page after a stop (the window grows to show the list). Runs
// start-stop cycles with the scripted engine and prints each time and the
// minimum, median and maximum of each change.
// Usage: onscreenbench [cycles]   (on an X display, best under a window
// manager with a compositor, as the CMake target runs it)
#include "formchild.h"
#include "onscreen.h"
#include "recording/mainwindow.h"
#include "scnlibdouble.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void printFigures(const char *what, QVector<qint64> times)
{
    if (times.isEmpty())
        return;
    std::sort(times.begin(), times.end());
    const qint64 median = times.size() % 2 ? times.at(times.size() / 2)
                                           : (times.at(times.size() / 2 - 1) + times.at(times.size() / 2)) / 2;
    std::printf("%-28s min %4lld  median %4lld  max %4lld ms  (%d runs)\n", what, times.first(), median, times.last(),
                int(times.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    ScnLibDouble::reset();
    ScnLibDouble::setCreateFileOnStart(true);
    QFile::remove(appIniPath());
    writeIni("rec", "recDir", folder.path());
    writeIni("control", "hideMainWnd", "0");
    writeIni("control", "showFloatWnd", "0");
    writeIni("control", "showCountDown", "0");

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // It collapses just after the first show.
    if (!QTest::qWaitFor([&] { return window.height() == 310; }, 5000))
        return 1;
    auto *pages = formChild<QStackedWidget>(&window, "stackedWidget_record");
    const auto showing = [&](int page) { return [&, page] { return pages->currentIndex() == page; }; };

    QVector<qint64> starts, stops;
    for (int i = 0; i < cycles; ++i) {
        const qint64 start =
            timeToScreen([&] { window.on_btn_start_clicked(); }, [&] { return QList<QWidget *>{pages}; }, showing(1));
        const qint64 stop =
            timeToScreen([&] { window.on_btn_stop_clicked(); }, [&] { return QList<QWidget *>{pages}; }, showing(0));
        if (start < 0 || stop < 0) {
            std::fprintf(stderr, "cycle %d: the change did not reach the screen within 10 s\n", i + 1);
            return 1;
        }
        std::printf("cycle %2d: recording page %4lld ms, idle page after the stop %4lld ms\n", i + 1, start, stop);
        std::fflush(stdout);
        starts.append(start);
        stops.append(stop);
        // Every cycle stops with the same list: one recording.
        const QFileInfoList made = QDir(folder.path()).entryInfoList(QDir::Files);
        for (int j = 1; j < made.size(); ++j)
            QFile::remove(made.at(j).absoluteFilePath());
    }
    printFigures("recording page after start", starts);
    printFigures("idle page after the stop", stops);
    return 0;
}
