// A small region picked with the real region picker (driven by xdotool), or
// stored small by an older version: the frame and a recording of the stored
// region by the real engine show the same place. The frame starts where an
// earlier, larger region left it, as after a day's work; the desktop below is
// a gradient whose colour tells each pixel's place, so a recording of another
// place, or one holding the frame's red edge, shows.

#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "xwindow.h"

#include "regionkeys.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QSize screenSize(1920, 1080);
// The earlier region (inclusive edges) the frame shows at the start.
const QRect earlier(QPoint(300, 200), QPoint(901, 601));

// The desktop's colour at a point of the screen.
QRgb gradientAt(const QPoint &p)
{
    return qRgb(p.x() * 255 / (screenSize.width() - 1), p.y() * 255 / (screenSize.height() - 1), 96);
}

// The gradient, under every other window and no window manager's control.
// It is also the window's X background, so the server itself paints what a
// window uncovers there (the frame moving away, its tools hiding) while this
// process waits for a recording.
class GradientDesktop : public QWidget
{
public:
    GradientDesktop()
        : picture(screenSize, QImage::Format_RGB32)
    {
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = gradientAt(QPoint(x, y));
        }
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(QPoint(0, 0), screenSize));
        setMapBackground(winId(), picture);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, picture); }

private:
    QImage picture;
};

QString readout(regionWnd &frame)
{
    return frame.findChild<QLabel *>(QStringLiteral("label"))->text();
}

// Runs the region picker on the settings file and drags from one point to
// another with the real pointer; true when it stored a rectangle.
bool pickWithZonegrab(const QPoint &from, const QPoint &to)
{
    QProcess picker;
    picker.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/Zonegrab"), {appIniPath()});
    if (!picker.waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (XKeyboard::visibleWindowsNamed(QStringLiteral("Zonegrab")).isEmpty() && waited.elapsed() < 20000)
        QTest::qWait(50);
    QTest::qWait(300); // the keyboard grab follows the mapping
    const QPoint mid = (from + to) / 2;
    const auto at = [](const QPoint &p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    XPointer::xdotool(
        QStringList{"mousemove"} + at(from) + QStringList{"sleep", "0.1", "mousedown", "1", "sleep", "0.1", "mousemove"}
        + at(mid) + QStringList{"sleep", "0.1", "mousemove"} + at(to) + QStringList{"sleep", "0.1", "mouseup", "1"});
    return picker.waitForFinished(20000) && picker.exitStatus() == QProcess::NormalExit && picker.exitCode() == 0;
}

// Every frame of a recording of region by the real engine (scnlib-record),
// decoded by ffmpeg; none when that fails.
QList<QImage> recordedFrames(const QRect &region)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("picked.mp4"));
    const QString program = qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/scnlib-record");
    if (QProcess::execute(program,
                          {"--out", video, "--seconds", "1", "--fps", "30", "--audio", "none", "--cursor", "0",
                           "--region",
                           QStringLiteral("%1,%2,%3,%4")
                               .arg(region.left())
                               .arg(region.top())
                               .arg(region.right())
                               .arg(region.bottom())})
        != 0)
        return {};
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", video});
    if (!probe.waitForFinished(60000))
        return {};
    const QStringList size = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (width <= 0 || height <= 0 || !decode.waitForFinished(60000))
        return {};
    const QByteArray raw = decode.readAllStandardOutput();
    const int bytes = width * height * 3;
    QList<QImage> frames;
    for (int at = 0; at + bytes <= raw.size(); at += bytes)
        frames << QImage(reinterpret_cast<const uchar *>(raw.constData()) + at, width, height, width * 3,
                         QImage::Format_RGB888)
                      .copy();
    return frames;
}

QString colourText(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

} // namespace

class RegionWndPickedTest : public QObject
{
    Q_OBJECT

    GradientDesktop desktop;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), screenSize);
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        syncWithServer();
    }

    // from and to: the drag (the same point: stored so by hand instead).
    void frameAndRecordingShowTheSamePlace_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected"); // stored, framed and recorded
        QTest::newRow("20x20 far from the frame")
            << QPoint(1500, 800) << QPoint(1519, 819) << QRect(QPoint(1500, 800), QPoint(1549, 849));
        QTest::newRow("20x20 across the frame's edge")
            << QPoint(890, 590) << QPoint(909, 609) << QRect(QPoint(890, 590), QPoint(939, 639));
        QTest::newRow("20x20 dragged up and left")
            << QPoint(1519, 819) << QPoint(1500, 800) << QRect(QPoint(1470, 770), QPoint(1519, 819));
        QTest::newRow("10x10 at the screen's corner")
            << QPoint(1905, 1065) << QPoint(1914, 1074) << QRect(QPoint(1870, 1030), QPoint(1919, 1079));
        QTest::newRow("20x20 stored by an older version")
            << QPoint(1500, 800) << QPoint(1500, 800) << QRect(QPoint(1500, 800), QPoint(1549, 849));
    }

    void frameAndRecordingShowTheSamePlace()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        RegionKeys::store(earlier);
        regionWnd frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(readout(frame), QStringLiteral("602✶402"));

        // As the main window does after the picker: load, show, and the
        // recording look at the start.
        if (from == to)
            RegionKeys::store(QRect(from, QSize(20, 20)));
        else
            QVERIFY(pickWithZonegrab(from, to));
        frame.loadRegion();
        frame.show();
        frame.setRecording(true);
        frame.repaint();
        syncWithServer();
        const QRect stored = RegionKeys::stored();
        const QRect framed = frame.geometry().adjusted(4, 4, -4, -4);
        qInfo("stored %dx%d at %d,%d; the frame shows %s inside %dx%d at %d,%d", stored.width(), stored.height(),
              stored.left(), stored.top(), qPrintable(readout(frame)), framed.width(), framed.height(), framed.left(),
              framed.top());

        // What the engine records of the stored rectangle: the desktop at that
        // place in every frame, never the frame's red edge.
        const QList<QImage> frames = recordedFrames(stored);
        int withRed = 0;
        QString elsewhere;
        for (const QImage &picture : frames) {
            bool red = false;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb seen = picture.pixel(x, y);
                    const QRgb wanted = gradientAt(stored.topLeft() + QPoint(x, y));
                    red = red || isRed(seen);
                    if (elsewhere.isEmpty()
                        && (qAbs(qRed(seen) - qRed(wanted)) > 12 || qAbs(qGreen(seen) - qGreen(wanted)) > 12))
                        elsewhere = QStringLiteral("recorded (%1,%2) is %3, the desktop there %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(colourText(seen), colourText(wanted));
                }
            withRed += red ? 1 : 0;
        }
        qInfo("recorded %dx%d; %d of %d frames hold the frame's red edge", frames.value(0).width(),
              frames.value(0).height(), withRed, int(frames.size()));

        QCOMPARE(stored, expected);
        QCOMPARE(framed, expected);
        QCOMPARE(readout(frame), QStringLiteral("%1✶%2").arg(expected.width()).arg(expected.height()));
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.first().size(), expected.size());
        QCOMPARE(withRed, 0);
        QVERIFY2(elsewhere.isEmpty(), qPrintable(elsewhere));
    }
};

QTEST_MAIN(RegionWndPickedTest)
#include "tst_regionwnd_picked.moc"
