// The settings dialog end to end with the real engine on a real X display:
// choices clicked in the dialog opened from the main window's settings
// button reach the engine and the next recording. The acceleration switch
// reaches the engine at once; flv with the countdown off gives an flv file
// that plays and no countdown; the pointer highlight with a picked
// colour shows in the decoded picture around the parked pointer, and not
// when it is off.
#include "recording/mainwindow.h"

#include "ScnLib.h"
#include "enginetestutil.h"
#include "recording/countdowndialog.h"
#include "settings/settingsdialog.h"
#include "settingstesting.h"
#include "store/settingsstore.h"
#include "xpointer.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

namespace {

// A real click through the X server on a point of the widget (its middle by
// default), waiting until the program has handled it.
void clickOn(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = widget->rect().center();
    QVERIFY(XPointer::clickAt(widget->mapToGlobal(at)));
    QTest::qWait(250);
}

// Counts every countdown window that is shown.
class CountdownWatch : public QObject
{
public:
    int shown = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<CountDownDialog *>(watched))
            ++shown;
        return false;
    }
};

// A plain grey square to park the pointer over.
class GreyPatch : public QWidget
{
public:
    GreyPatch()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(p);
    }
};

// Mean colour of a square of the picture.
QColor meanColour(const QImage &image, const QRect &area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            r += qRed(px);
            g += qGreen(px);
            b += qBlue(px);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// One picture from the middle of a recording, decoded by ffmpeg.
QImage decodedFrame(const QString &video, const QString &png)
{
    QProcess ff;
    ff.start("ffmpeg", {"-v", "error", "-y", "-ss", "1.5", "-i", video, "-frames:v", "1", png});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
        return QImage();
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

QString formatName(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput().trimmed());
}

} // namespace

class TestSettingsEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    QTemporaryDir saveRoot;
    QString saveFolder;

    // Opens the settings dialog with a real click on the main window's
    // settings button, runs steps inside its modal run, and waits until the
    // dialog was closed by its close button.
    void inSettingsDialog(std::function<void(SettingsDialog *)> steps)
    {
        bool closed = false;
        auto watch = whenModal<SettingsDialog>([&](SettingsDialog *dialog) {
            QTest::qWait(300);
            steps(dialog);
            clickOn(formChild(dialog, "btn_close"));
            closed = !dialog->isVisible();
        });
        // The click starts a modal run inside this process's event loop, so
        // xdotool runs beside it rather than waited for.
        QWidget *button = formChild(window.get(), "btn_settings");
        const QPoint at = button->mapToGlobal(button->rect().center());
        QProcess click;
        click.start("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QVERIFY(click.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
        click.waitForFinished();
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Records about three seconds from a click on the start button; file
    // becomes the one new recording.
    void recordOnce(QFileInfo *file, int *countdowns = nullptr)
    {
        *file = QFileInfo();
        const QStringList beforeList = QDir(saveFolder).entryList(QDir::Files);
        const QSet<QString> before(beforeList.begin(), beforeList.end());
        CountdownWatch watch;
        qApp->installEventFilter(&watch);
        auto *pages = formChild<QStackedWidget>(window.get(), "stackedWidget_record");
        QWidget *start = formChild(window.get(), "btn_start");
        const QPoint at = start->mapToGlobal(start->rect().center());
        QProcess click;
        click.start("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        click.waitForStarted();
        QTRY_VERIFY_WITH_TIMEOUT(pages->currentIndex() == 1, 20000);
        click.waitForFinished();
        if (parkAt.x() >= 0)
            XPointer::moveTo(parkAt);
        QTest::qWait(3000);
        window->on_btn_stop_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 0, 20000);
        qApp->removeEventFilter(&watch);
        if (countdowns)
            *countdowns = watch.shown;
        QStringList added;
        for (const QString &name : QDir(saveFolder).entryList(QDir::Files))
            if (!before.contains(name))
                added << name;
        QCOMPARE(added.size(), 1);
        *file = QFileInfo(QDir(saveFolder).filePath(added.first()));
    }

    QPoint parkAt{-1, -1};

private slots:
    void initTestCase()
    {
        QVERIFY(saveRoot.isValid());
        saveFolder = saveRoot.filePath("Recordings");
        QDir().mkpath(saveFolder);
        writeIni("rec", "recDir", saveFolder);
        writeIni("rec", "recVideoFrameRate", "24");
        writeIni("control", "hideMainWnd",
                 "0"); // the window stays for the next start

        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->height(), 310); // collapsed after its first show
        QTest::qWait(300);
    }

    void cleanupTestCase() { window.reset(); }

    void flvWithoutCountdown()
    {
        inSettingsDialog([](SettingsDialog *dialog) {
            clickOn(formChild(dialog, "btn_videoFormat"));
            auto *flv = formChild<QRadioButton>(dialog, "radio_flv");
            clickOn(flv, QPoint(8, flv->height() / 2));
            QVERIFY(flv->isChecked());
            clickOn(formChild(dialog, "btn_rec"));
            auto *countDown = formChild<QCheckBox>(dialog, "checkBox_countDown");
            QVERIFY(countDown->isChecked());
            clickOn(countDown, QPoint(8, countDown->height() / 2));
            QVERIFY(!countDown->isChecked());

            // Acceleration: the recorder started with it off (no key yet);
            // the first opening switched it on, and each click reaches the
            // engine at once.
            auto *speed = formChild<QCheckBox>(dialog, "checkBox_autoSpeed");
            QVERIFY(speed->isChecked());
            QCOMPARE(ScnLib_IsGPUAccelerationEnabled(), 1);
            clickOn(speed, QPoint(8, speed->height() / 2));
            QCOMPARE(ScnLib_IsGPUAccelerationEnabled(), 0);
            clickOn(speed, QPoint(8, speed->height() / 2));
            QCOMPARE(ScnLib_IsGPUAccelerationEnabled(), 1);
        });
        QCOMPARE(readIni("rec/recFileFormat"), QString(".flv"));
        QCOMPARE(readIni("control/showCountDown"), QString("0"));

        int countdowns = -1;
        QFileInfo file;
        recordOnce(&file, &countdowns);
        QCOMPARE(countdowns, 0);
        QVERIFY2(file.exists(), "one new recording");
        QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}\\.flv$").match(file.fileName()).hasMatch(),
                 qPrintable(file.fileName()));
        QCOMPARE(formatName(file.absoluteFilePath()), QString("flv"));
        const Probe probe = probeFile(file.absoluteFilePath());
        QVERIFY2(probe.ok, "every frame decodes");
        QVERIFY2(probe.duration >= 2.0 && probe.duration <= 6.0, qPrintable(QString::number(probe.duration)));
        qInfo("%s: %d frames, %.2f s, no countdown", qPrintable(file.fileName()), probe.videoFrames, probe.duration);
    }

    void pointerHighlight()
    {
        // A grey patch away from the main window and the floating bar; the
        // pointer is parked in its middle while recording.
        GreyPatch patch;
        patch.setGeometry(60, 60, 240, 240);
        patch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&patch));
        parkAt = QPoint(180, 180);

        const QColor magenta(255, 0, 255);
        // Stored off: the click below turns pointer capture on.
        writeIni("control", "showMouse", "0");
        inSettingsDialog([&](SettingsDialog *dialog) {
            clickOn(formChild(dialog, "btn_mouse"));
            auto *pointer = formChild<QCheckBox>(dialog, "checkBox_showMouse");
            clickOn(pointer, QPoint(8, pointer->height() / 2));
            QVERIFY(pointer->isChecked());
            auto *highlight = formChild<QCheckBox>(dialog, "checkBox_showMouseHighLight");
            clickOn(highlight, QPoint(8, highlight->height() / 2));
            QVERIFY(highlight->isChecked());
            bool picked = false;
            auto colourWatch = whenModal<QColorDialog>([&](QColorDialog *colours) {
                colours->setCurrentColor(magenta);
                colours->accept();
                picked = true;
            });
            clickOn(formChild(formChild(dialog, "widget_mouseHighLight"), "labelColorShow"));
            QTRY_VERIFY(picked);
        });
        QCOMPARE(readIni("rec/mouseHighLightColor"), QString("#ff00ff"));
        QCOMPARE(readIni("rec/mouseHighLightEnable"), QString("1"));

        QFileInfo lit;
        recordOnce(&lit);
        QVERIFY(lit.exists());
        const QImage litFrame = decodedFrame(lit.absoluteFilePath(), saveRoot.filePath("lit.png"));
        QVERIFY(!litFrame.isNull());

        inSettingsDialog([](SettingsDialog *dialog) {
            clickOn(formChild(dialog, "btn_mouse"));
            auto *highlight = formChild<QCheckBox>(dialog, "checkBox_showMouseHighLight");
            clickOn(highlight, QPoint(8, highlight->height() / 2));
            QVERIFY(!highlight->isChecked());
        });
        QCOMPARE(readIni("rec/mouseHighLightEnable"), QString("0"));
        QFileInfo plain;
        recordOnce(&plain);
        QVERIFY(plain.exists());
        const QImage plainFrame = decodedFrame(plain.absoluteFilePath(), saveRoot.filePath("plain.png"));
        QVERIFY(!plainFrame.isNull());

        // Up and left of the hot spot, inside the highlight's disc and clear
        // of the arrow, which hangs down and right from it.
        const QRect probeArea(parkAt.x() - 14, parkAt.y() - 14, 8, 8);
        const QColor withHighlight = meanColour(litFrame, probeArea);
        const QColor without = meanColour(plainFrame, probeArea);
        qInfo("around the pointer: with highlight %s, without %s", qPrintable(withHighlight.name()),
              qPrintable(without.name()));
        // Magenta over grey: red and blue well above green.
        QVERIFY2(withHighlight.red() - withHighlight.green() > 40 && withHighlight.blue() - withHighlight.green() > 40,
                 qPrintable(withHighlight.name()));
        QVERIFY2(qAbs(without.red() - without.green()) < 12 && qAbs(without.blue() - without.green()) < 12,
                 qPrintable(without.name()));
        parkAt = QPoint(-1, -1);
    }
};

QTEST_MAIN(TestSettingsEndToEnd)
#include "tst_settings_e2e.moc"
