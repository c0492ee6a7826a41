// Renders every registered window (see shots.h) to OUTDIR/<name>.png under the
// current X display, and fails when a picture holds pure black pixels: our
// artwork uses none, so black means a translucent window shown without
// compositing, or a missing background.
//
//   corrabec_render OUTDIR [--no-black-check] [NAME...]
//   corrabec_render OUTDIR -functions
//
// -functions lists the windows' names as a Qt Test program lists its
// functions, so the test harness can run the list in parts side by side.
#include "shots.h"

#include "windowkit/appfonts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace {

// A light chequered backdrop over the whole screen, so translucency shows.
class Backdrop : public QWidget
{
public:
    Backdrop()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xC8, 0xCC, 0xD4));
        for (int y = 0; y < height(); y += 16)
            for (int x = (y / 16) % 2 * 16; x < width(); x += 32)
                p.fillRect(x, y, 16, 16, QColor(0xE4, 0xE7, 0xEC));
    }
};

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

int blackPixels(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0)
                ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppFonts::install();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: corrabec_render OUTDIR [--no-black-check] [NAME...]\n");
        return 2;
    }
    const QString outDir = args.takeFirst();
    const bool blackCheck = !args.removeAll(QStringLiteral("--no-black-check"));
    if (args.contains(QStringLiteral("-functions"))) {
        for (const Shot &shot : ShotRegistry::all())
            std::printf("%s()\n", qPrintable(shot.name));
        return 0;
    }
    QDir().mkpath(outDir);

    QScreen *screen = QGuiApplication::primaryScreen();
    Backdrop backdrop;
    backdrop.setGeometry(screen->geometry());
    backdrop.show();
    settle(300);

    int failures = 0;
    for (const Shot &shot : ShotRegistry::all()) {
        if (!args.isEmpty() && !args.contains(shot.name))
            continue;
        QWidget *window = shot.make();
        if (!window->isWindow() && !window->parentWidget()) {
            std::fprintf(stderr, "%s: not a window\n", qPrintable(shot.name));
            ++failures;
            delete window;
            continue;
        }
        QWidget *top = window->window();
        top->move(screen->geometry().topLeft() + QPoint(120, 120));
        top->show();
        window->show();
        settle(600);
        const QRect area = top->frameGeometry().adjusted(-24, -24, 24, 24);
        const QImage picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        const QString file = outDir + QLatin1Char('/') + shot.name + QStringLiteral(".png");
        if (!picture.save(file)) {
            std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(shot.name), qPrintable(file));
            ++failures;
        }
        const int black = blackPixels(picture);
        std::printf("%-28s %4dx%-4d %s%s\n", qPrintable(shot.name), picture.width(), picture.height(), qPrintable(file),
                    black ? qPrintable(QStringLiteral("  (%1 black pixels)").arg(black)) : "");
        if (blackCheck && black)
            ++failures;
        delete top;
        settle(100);
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}
