// A full-screen recording of the left of two 1280x800 monitors side by side
// (Xvnc split into RandR monitors) under openbox, with the real engine: 5 s
// in, the floating bar docks at the left monitor's right edge, the seam, and
// slides away, 28 px staying on the recorded monitor and the rest lying on
// the neighbour. The real pointer (xdotool) comes onto it there, or onto its
// 28 px, and its pause and stop buttons take real clicks: the recording
// pauses, then ends with its file.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "recording/recfloatwnd.h"
#include "serverwindows.h"
#include "store/settingsstore.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

using namespace ServerWindows;

class TestTwoMonitors : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch;
    std::unique_ptr<MainWindow> window;

    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }

    int page() { return w<QStackedWidget>("stackedWidget_record")->currentIndex(); }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), QRect(1280, 0, 1280, 800));
        QCOMPARE(qEnvironmentVariable("CORRABEC_WM"), QStringLiteral("openbox"));
    }

    void init()
    {
        QFile::remove(appIniPath());
        writeIni("rec", "recDir", scratch.filePath(QTest::currentDataTag()));
        writeIni("rec", "recFileFormat", ".mp4");
        writeIni("rec", "recScreenMode", "全屏录制");
        writeIni("rec", "fullscreenName", "显示器1");
        writeIni("control", "showCountDown", "0");
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
    }

    void barDockedAtTheSeamTakesPauseAndStop_data()
    {
        QTest::addColumn<int>("pointerX"); // where the pointer comes onto the slid-away bar
        QTest::addColumn<int>("shownX");   // where the bar then is
        QTest::newRow("onto its part on the neighbour") << 1280 + 200 << 1280 - 28;
        QTest::newRow("onto its 28 px on the recorded monitor") << 1280 - 10 << 1280 - 416;
    }

    void barDockedAtTheSeamTakesPauseAndStop()
    {
        QFETCH(int, pointerX);
        QFETCH(int, shownX);
        QVERIFY(XPointer::moveTo(QPoint(640, 100)));
        window.reset(new MainWindow());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        auto *slide = bar->findChild<QPropertyAnimation *>();
        QVERIFY(slide);

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(bar->isVisible());
        const int y = 799 - 199;
        QCOMPARE(bar->pos(), QPoint(1280 - 416, y));
        // Docked 5 s into the recording, and slid away.
        QTRY_COMPARE_WITH_TIMEOUT(bar->dockState(), int(recFloatWnd::DockedRight), 20000);
        QTRY_COMPARE(serverGeometry(bar), QRect(1280 - 28, y, 416, 60));
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);

        const QPoint onto(pointerX, y + 30);
        QVERIFY(XPointer::moveTo(onto));
        QTRY_VERIFY(bar->underMouse());
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(serverGeometry(bar), QRect(shownX, y, 416, 60));

        QVERIFY(clickOn(bar, "btn_rec"));
        QTRY_COMPARE(w<QStackedWidget>("stackedWidget_pause")->currentIndex(), 1);
        QCOMPARE(page(), 1);
        QCOMPARE(serverGeometry(bar), QRect(shownX, y, 416, 60));

        QVERIFY(clickOn(bar, "btn_stop"));
        QTRY_COMPARE(page(), 0);
        QVERIFY(!bar->isVisible());
        const QFileInfoList files =
            QDir(readIni("rec/recDir")).entryInfoList({"*.mp4"}, QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(files.size(), 1);
        QProcess probe;
        probe.start(
            "ffprobe",
            {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", files.first().absoluteFilePath()});
        QVERIFY(probe.waitForFinished(30000));
        const double seconds = probe.readAllStandardOutput().trimmed().toDouble();
        QVERIFY2(seconds >= 4.0, qPrintable(QString::number(seconds)));
    }
};

QTEST_MAIN(TestTwoMonitors)
#include "tst_twomonitors_e2e.moc"
