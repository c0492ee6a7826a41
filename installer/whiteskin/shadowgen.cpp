// Build tool: draws the light question box's shadow frame,
// tq_appended/shadow/shadows_white.png, at 100 % and as its scale twins
// "@1.25x" to "@2x", into the given skin folder. The image is drawn for
// nine-grid use with 16-pixel corners: a white block with rounded corners
// inside a soft shadow that fades out over the 16 pixels around it.
//   installer_shadowgen SKINFOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

QImage shadow(double scale)
{
    const int size = int(std::ceil(48 * scale - 1e-9));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    // Rings from the outer edge inwards, each a little darker.
    for (int i = 0; i < 16; ++i) {
        const double inset = i;
        const int alpha = int(2 + 26 * std::pow(i / 15.0, 2.2));
        QPainterPath ring;
        ring.addRoundedRect(QRectF(inset, inset + 2, 48 - 2 * inset, 48 - 2 * inset - 2), 9 + 16 - i, 9 + 16 - i);
        p.setBrush(QColor(0x1F, 0x23, 0x29, alpha / 4));
        p.drawPath(ring);
    }
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(16, 16, 16, 16), 4, 4);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: installer_shadowgen SKINFOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/tq_appended/shadow");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot create\n", qPrintable(folder));
        return 1;
    }
    const struct
    {
        const char *suffix;
        double scale;
    } twins[] = {{"", 1.0}, {"@1.25x", 1.25}, {"@1.5x", 1.5}, {"@1.75x", 1.75}, {"@2x", 2.0}};
    for (const auto &t : twins) {
        const QString path = folder + QStringLiteral("/shadows_white%1.png").arg(QLatin1String(t.suffix));
        if (!shadow(t.scale).save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
