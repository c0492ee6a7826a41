// What the X screen shows, read back from the server (the root window, as a
// recording captures it), for suites that check pixels of real windows.
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace ScreenPixels {

// The pixel at a point of the whole desktop (global coordinates).
inline QRgb at(const QPoint &global)
{
    QScreen *screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint local = global - screen->geometry().topLeft();
    return screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage().pixel(0, 0);
}

// Equal within the rounding of a blend.
inline bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QString text(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

using Expected = QList<QPair<QPoint, QRgb>>;

// Waits until every point shows its colour. Empty when they do, else names
// the first point that does not.
inline QString waitFor(const Expected &expected, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    QString miss;
    do {
        miss.clear();
        for (const auto &e : expected) {
            const QRgb seen = at(e.first);
            if (!near(seen, e.second)) {
                miss = QStringLiteral("(%1,%2) is %3, not %4")
                           .arg(e.first.x())
                           .arg(e.first.y())
                           .arg(text(seen), text(e.second));
                break;
            }
        }
        if (miss.isEmpty())
            return miss;
        QTest::qWait(50);
    } while (t.elapsed() < ms);
    return miss;
}

// The first frame of a one-second recording by the real engine
// (scnlib-record in the program folder) of the whole screen, or of region
// (inclusive edges), decoded by ffmpeg; a null image when that fails.
inline QImage recordedFrame(const QRect &region = QRect())
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("edges.mp4"));
    const QString frame = dir.filePath(QStringLiteral("frame.png"));
    QStringList args = {"--out", video, "--seconds", "1", "--fps", "10", "--audio", "none", "--cursor", "0"};
    if (!region.isNull())
        args << "--region"
             << QStringLiteral("%1,%2,%3,%4")
                    .arg(region.left())
                    .arg(region.top())
                    .arg(region.right())
                    .arg(region.bottom());
    if (QProcess::execute(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/scnlib-record"), args) != 0)
        return QImage();
    if (QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-frames:v", "1", frame}) != 0)
        return QImage();
    return QImage(frame);
}

// Points of a picture that are not their colour (within the tolerance of a
// lossy codec), one line each; empty when all are.
inline QString mismatches(const QImage &picture, const Expected &expected, int tolerance = 4)
{
    QString miss;
    for (const auto &e : expected) {
        const QRgb seen = picture.pixel(e.first);
        if (!near(seen, e.second, tolerance))
            miss += QStringLiteral("(%1,%2) is %3, not %4\n")
                        .arg(e.first.x())
                        .arg(e.first.y())
                        .arg(text(seen), text(e.second));
    }
    return miss;
}

// A desktop of one colour below every window, painted by the X server itself
// wherever a window goes (xdesktop, in the test programs' folder: the suite
// adds it to its dependencies). Unlike a window of this process, it needs no
// repaint by a GUI thread that may be busy; unlike the root's colour, a
// compositing manager shows it.
class OneColourDesktop
{
public:
    ~OneColourDesktop()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Started and mapped; false when it could not be.
    bool start(QRgb colour)
    {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/xdesktop"),
                        {QStringLiteral("%1").arg(colour & 0xffffff, 6, 16, QLatin1Char('0'))});
        if (!m_process.waitForStarted())
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(20000))
                return false;
        return m_process.readLine().trimmed() == "ready";
    }

private:
    QProcess m_process;
};

// A window standing in for the desktop: a rectangle painted in two known
// colours (left and right half), under no window manager's control.
class Backdrop : public QWidget
{
public:
    Backdrop(const QRect &area, QRgb left, QRgb right)
        : m_left(left)
        , m_right(right)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(area);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(m_left));
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(m_right));
    }

private:
    QRgb m_left;
    QRgb m_right;
};

} // namespace ScreenPixels
