// Zonegrab: the recorder's region picker. Started with the path of the
// recorder's APP.ini as its only argument; stores the dragged rectangle in
// the recRegion keys and exits 0, exits 1 on Escape without writing, and 3
// when the rectangle could not be stored.

#include "zonegrab.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // The rectangle is wanted in the screen's own pixels: no scaling at all,
    // so a pointer position is a physical position.
    for (const char *var : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                            "QT_ENABLE_HIGHDPI_SCALING", "QT_DEVICE_PIXEL_RATIO"})
        qunsetenv(var);
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args.at(1).isEmpty()) {
        QTextStream(stderr) << "usage: Zonegrab <path of APP.ini>\n";
        return ZoneGrab::Usage;
    }
    ZoneGrab grab(args.at(1));
    QObject::connect(&grab, &ZoneGrab::finished, &app, &QCoreApplication::exit);
    grab.start();
    return app.exec();
}
