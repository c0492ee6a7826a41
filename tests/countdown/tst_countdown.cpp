// The countdown dialog and its ticker thread.

#include "recording/countdowndialog.h"
#include "recording/countdownthread.h"
#include "store/settingsstore.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// The current countdown picture is found as a resource path inside the style sheet of the child
// named "widgeMain"; tests search that text for a frame file name.
QString picture(CountDownDialog &d)
{
    return d.findChild<QWidget *>(QStringLiteral("widgeMain"))->styleSheet();
}

// Reads the text of the dialog's child label with the given object name.
QString label(CountDownDialog &d, const char *name)
{
    return d.findChild<QLabel *>(QLatin1String(name))->text();
}

} // namespace

class CountDownTest : public QObject
{
    Q_OBJECT

private slots:
    void hintsShowTheHotkeys_data()
    {
        QTest::addColumn<QStringList>("stored"); // start modifier, key, pause modifier, key
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("pause");
        // With nothing stored, the hints fall back to Ctrl+E and Ctrl+F. The "key only" row shows
        // that each part falls back separately: an empty start modifier becomes Ctrl and an empty
        // pause key becomes F.
        QTest::newRow("nothing stored") << QStringList{"", "", "", ""} << "开始 / 结束录制： Ctrl+E"
                                        << "暂停 / 继续录制： Ctrl+F";
        QTest::newRow("stored") << QStringList{"Alt", "R", "Shift", "7"} << "开始 / 结束录制： Alt+R"
                                << "暂停 / 继续录制： Shift+7";
        QTest::newRow("key only") << QStringList{"", "Q", "Alt", ""} << "开始 / 结束录制： Ctrl+Q"
                                  << "暂停 / 继续录制： Alt+F";
    }
    void hintsShowTheHotkeys()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, start);
        QFETCH(QString, pause);
        // The key order matches the stored column: start modifier, start key, pause modifier,
        // pause key.
        const char *keys[] = {"shortcut_RecStart", "shortcut_RecStartAnd", "shortcut_RecEnd", "shortcut_EndRecAnd"};
        for (int i = 0; i < 4; ++i)
            writeIni(QStringLiteral("control"), QLatin1String(keys[i]), stored.at(i));
        // The dialog is built after the settings are written, so its hints are expected to reflect
        // them from construction.
        CountDownDialog d;
        QCOMPARE(label(d, "label_start"), start);
        QCOMPARE(label(d, "label_pause"), pause);
    }

    void everyPictureIsThere()
    {
        // Frames are numbered 1 to frameCount, each a 300x300 resource image. framePath pads the
        // number to four digits, for example 7 to 0007.
        for (int i = 1; i <= CountDownDialog::frameCount; ++i) {
            const QImage image(CountDownDialog::framePath(i));
            QVERIFY2(!image.isNull(), qPrintable(CountDownDialog::framePath(i)));
            QCOMPARE(image.size(), QSize(300, 300));
        }
        QCOMPARE(CountDownDialog::framePath(7),
                 QStringLiteral(":/Resources/table_count_down/table_count_down0007.png"));
    }

    void ticksShowPicturesAndTheSeventyFirstCloses()
    {
        CountDownDialog d;
        d.show();
        // Ticks by hand, before the ticker's queued ones get a chance.
        for (int tick = 1; tick <= 7; ++tick)
            d.CloseMe();
        // One tick per picture: after seven ticks the seventh picture shows.
        QVERIFY(picture(d).contains("table_count_down0007.png"));
        for (int tick = 8; tick <= 70; ++tick)
            d.CloseMe();
        QVERIFY(picture(d).contains("table_count_down0070.png"));
        // After 70 ticks the last picture shows, the dialog stays open and the ticker still
        // exists.
        QVERIFY(d.isVisible());
        QVERIFY(d.tickerThread());

        // The QPointer becomes null when the thread object is deleted, which is how the test sees
        // the ticker freed.
        QPointer<CountDownThread> ticker = d.tickerThread();
        // The 71st tick closes the dialog, clears tickerThread() and deletes the thread object.
        d.CloseMe();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.tickerThread());
        QVERIFY(ticker.isNull());
        // A tick still queued only closes again.
        d.CloseMe();
        QVERIFY(!d.isVisible());
    }

    void aFullRunEndsByItself()
    {
        CountDownDialog d;
        QElapsedTimer clock;
        clock.start();
        // exec() blocks until the dialog closes on its own after its last tick.
        d.exec();
        // 71 ticks of at least 42 ms each.
        QVERIFY2(clock.elapsed() >= 71 * 42 - 5, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(picture(d).contains("table_count_down0070.png"));
        QVERIFY(!d.tickerThread());
    }

    void escapeEndsItEarlyAndStopsTheTicker()
    {
        // The dialog is on the heap so that deleting it can be observed to free the ticker.
        auto *d = new CountDownDialog;
        // Escape arrives after 300 ms, long before the roughly 3 s that 71 ticks take, so the last
        // picture is never reached.
        QTimer::singleShot(300, d, [d] { QTest::keyClick(d, Qt::Key_Escape); });
        d->exec();
        QVERIFY(!picture(*d).contains("table_count_down0070.png"));
        // Escape leaves the ticker alive and running; only deleting the dialog stops and frees it.
        QPointer<CountDownThread> ticker = d->tickerThread();
        QVERIFY(ticker);
        QVERIFY(ticker->isRunning());
        delete d;
        QVERIFY(ticker.isNull());
    }

    void tickerStoppedBeforeItsStartEmitsNothing()
    {
        CountDownThread t;
        QSignalSpy ticks(&t, &CountDownThread::countDownTimes);
        t.setInterval(5);
        // The stop request comes before start(), so the run must see it at once and emit nothing.
        t.requestStop();
        t.start();
        // wait() returns true when the thread finishes within 5 s.
        QVERIFY(t.wait(5000));
        QCOMPARE(ticks.size(), 0);
    }

    void tickerSignalsUntilStopped()
    {
        CountDownThread t;
        QSignalSpy ticks(&t, &CountDownThread::countDownTimes);
        t.setInterval(5);
        t.start();
        // With a 5 ms interval, QTRY_VERIFY keeps the event loop running until at least three
        // ticks have been recorded.
        QTRY_VERIFY(ticks.size() >= 3);
        // The thread is stopped and joined before t goes out of scope, since destroying a running
        // QThread aborts the program.
        t.requestStop();
        QVERIFY(t.wait(5000));
    }
};

QTEST_MAIN(CountDownTest)
#include "tst_countdown.moc"
