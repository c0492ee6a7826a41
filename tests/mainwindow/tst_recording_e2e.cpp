// One recording end to end with the real engine on a real X display and a
// PulseAudio null sink: a real click on start, the countdown, a few seconds of
// recording, the stop from the floating bar, then the file, its row in the
// list and the report the web service received.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "app/store/settingsstore.h"
#include "fakewebservice.h"
#include "recording/recfloatwnd.h"

#include <QtTest>
#include <QtWidgets>

#include <cmath>
#include <memory>

namespace {

// A real pointer click through the X server (XTEST).

double ffprobeDuration(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000))
        return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

class TestRecordingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void recordFromClickToReport()
    {
        FakeWebService service;
        QVERIFY(service.start());
        service.applyToThisProcess();
        QTemporaryDir saveRoot;
        QVERIFY(saveRoot.isValid());
        const QString saveFolder = saveRoot.filePath("Recordings");
        writeIni("rec", "recDir", saveFolder);
        QDir().mkpath(saveFolder);
        writeIni("rec", "recVideoFrameRate", "24");
        writeIni("control", "hideMainWnd", "0"); // keep the window to read its list afterwards

        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->height(), 310); // collapsed after its first show
        QTest::qWait(300);

        auto *start = window->findChild<QPushButton *>("btn_start");
        auto *pages = window->findChild<QStackedWidget *>("stackedWidget_record");
        QVERIFY(start && pages);
        QElapsedTimer clock;
        clock.start();
        // The click runs the modal countdown inside the start; xdotool is
        // another process, so it is started and the loop keeps running.
        QProcess click;
        const QPoint at = start->mapToGlobal(start->rect().center());
        click.start("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QVERIFY(click.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pages->currentIndex() == 1, 20000);
        QVERIFY2(clock.elapsed() >= 2500, "the countdown ran before the recording"); // 70 pictures of 42 ms
        click.waitForFinished();

        QTest::qWait(4000);
        auto *secondLabel = window->findChild<QLabel *>("label_second");
        QVERIFY(secondLabel->text().toInt() >= 2);

        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        auto *stop = bar->findChild<QPushButton *>("btn_stop");
        QVERIFY(stop);
        const int shownSeconds = window->elapsedSeconds();
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 0, 20000);

        const QFileInfoList files = QDir(saveFolder).entryInfoList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QFileInfo file = files.first();
        QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}\\.mp4$").match(file.fileName()).hasMatch(),
                 qPrintable(file.fileName()));
        QVERIFY(file.size() > 1000);
        const double duration = ffprobeDuration(file.absoluteFilePath());
        QVERIFY2(duration >= 2.0 && duration <= 8.0, qPrintable(QString::number(duration)));

        // Its row tops the list, with the duration the reader found.
        auto *list = window->findChild<QListWidget *>("listWidget");
        QVERIFY(list && list->count() >= 1);
        QWidget *row = list->itemWidget(list->item(0));
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel *>("label_name")->toolTip(), file.fileName());
        auto *timeLabel = row->findChild<QLabel *>("label_time");
        QTRY_VERIFY_WITH_TIMEOUT(timeLabel->text() != "00:00:00", 15000);
        const QStringList hms = timeLabel->text().split(':');
        QCOMPARE(hms.size(), 3);
        const int listed = (hms[0].toInt() * 60 + hms[1].toInt()) * 60 + hms[2].toInt();
        QVERIFY2(std::abs(listed - duration) < 1.0, qPrintable(timeLabel->text()));

        // The report carries the length the time labels showed.
        QVERIFY(service.waitForRequests(1, 15000));
        const auto reports = service.requests();
        QCOMPARE(reports.last().path, QString("/v1/report/recording"));
        QCOMPARE(reports.last().query, QString("duration=%1").arg(shownSeconds));
        QVERIFY(std::abs(shownSeconds - duration) <= 2.0);
        qInfo("recorded %s: %.2f s by ffprobe, %lld bytes, listed as %s, reported %s", qPrintable(file.fileName()),
              duration, file.size(), qPrintable(timeLabel->text()), qPrintable(reports.last().query));
        window.reset();
    }
};

QTEST_MAIN(TestRecordingEndToEnd)
#include "tst_recording_e2e.moc"
