// Build tool: renders one SVG drawing to a PNG of the drawing's own size, or
// of SIZE x SIZE pixels (the recorder's icon at the icon theme's sizes).
//   corrabec_svgrender INPUT.svg OUTPUT.png [SIZE]
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    // Only our own messages matter in build logs.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Text in the drawings needs fonts, hence an application, but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int size = args.size() == 4 ? args.at(3).toInt() : 0;
    if ((args.size() != 3 && args.size() != 4) || (args.size() == 4 && (size < 1 || size > 4096))) {
        std::fprintf(stderr, "usage: corrabec_svgrender INPUT.svg OUTPUT.png [SIZE]\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        std::fprintf(stderr, "%s: not a drawable SVG\n", qPrintable(args.at(1)));
        return 1;
    }
    QImage image(size > 0 ? QSize(size, size) : renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter);
    }
    QDir().mkpath(QFileInfo(args.at(2)).absolutePath());
    if (!image.save(args.at(2), "PNG")) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
