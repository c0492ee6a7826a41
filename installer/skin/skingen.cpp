// Build tool: draws the setup program's skin images and packs them, with the
// skin files, into the skin archive. Most images are drawn at 100 % and as
// the twins "@1.25x", "@1.5x", "@1.75x" and "@2x", each from the same vector
// drawing, so every twin is sharp at its own scale.
// It also draws the program's window icon.
//   installer_skingen [--icon ICON.png] OUTPUT.zip SKINFILE.xml...
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <functional>
#include <list>
#include <zip.h>

namespace {

using Draw = std::function<void(QPainter &)>;

// One image to generate. Its drawing is written in 100 % coordinates, and render scales it for
// each size.
struct Art
{
    QString name; // archive path without ".png"
    QSize size;   // at 100 %
    // Whether the four scaled twins are made besides the 100 % image.
    bool twins;
    Draw draw;
};

// Accent and muted text colours shared by several images.
const QColor kAccent(0x2F, 0x7B, 0xFF);
const QColor kText(0xA0, 0xA3, 0xAA);

// The pixel size is the scaled size rounded up, minus a tiny epsilon so that a product meant to be
// whole but landing just above does not gain a pixel. 208 at 1.25 gives 260, and 15 at 1.25 gives
// 18.75, so 19. The painter is scaled, so the draw code keeps its 100 % coordinates.
QImage render(const Art &art, double scale)
{
    const QSize px(int(std::ceil(art.size.width() * scale - 1e-9)), int(std::ceil(art.size.height() * scale - 1e-9)));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    // The image starts fully transparent, so anything not drawn stays see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    art.draw(p);
    return image;
}

// An invalid border colour, which is the default, means no outline. With an outline the shape is
// inset by half a unit, so the 1-unit line falls on pixel centres and stays inside the rectangle.
void roundRect(QPainter &p, const QRectF &r, double radius, const QBrush &fill, const QColor &border = QColor())
{
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(border.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, radius, radius);
}

QLinearGradient vertical(const QRectF &r, const QColor &top, const QColor &bottom)
{
    // Runs from the rectangle's top edge to its bottom edge.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A filled button in three states: normal, lighter when hot, darker pressed.
void addButton(QVector<Art> &arts, const QString &name, QSize size, QColor top, QColor bottom, QColor border)
{
    // The shade is a percentage. 115 lightens through QColor::lighter(115), and 85 darkens through
    // darker(10000 / 85), which is 117 in integer arithmetic.
    const struct
    {
        const char *suffix;
        int shade;
    } states[] = {{"", 100}, {"_hover", 115}, {"_press", 85}};
    for (const auto &s : states) {
        const int shade = s.shade;
        // The lambda copies size, colours and shade, so each state keeps its own values after the
        // loop ends.
        arts.push_back({name + QLatin1String(s.suffix), size, true, [=](QPainter &p) {
                            const QRectF r(0, 0, size.width(), size.height());
                            const auto tone = [shade](const QColor &c) {
                                return shade >= 100 ? c.lighter(shade) : c.darker(100 * 100 / shade);
                            };
                            // An invalid border stays invalid through tone, so a borderless button
                            // has no outline in any state.
                            roundRect(p, r, 6, vertical(r, tone(top), tone(bottom)),
                                      border.isValid() ? tone(border) : QColor());
                        }});
    }
}

// The page backgrounds: one dark ground with a soft glow, a band for the
// bottom row, and each page's own figure.
void pageGround(QPainter &p, bool band)
{
    // The 700 by 420 page is clipped to corners of radius 5. The clip stays set on the painter, so
    // the caller's figures drawn afterwards are clipped too.
    const QRectF r(0, 0, 700, 420);
    QPainterPath clip;
    clip.addRoundedRect(r, 5, 5);
    p.setClipPath(clip);
    p.fillRect(r, vertical(r, QColor(0x24, 0x26, 0x2D), QColor(0x17, 0x18, 0x1C)));
    // A blue glow centred near the top right, fading from alpha 70 to 0.
    QRadialGradient glow(QPointF(560, 40), 360);
    glow.setColorAt(0, QColor(0x2F, 0x7B, 0xFF, 70));
    glow.setColorAt(1, QColor(0x2F, 0x7B, 0xFF, 0));
    p.fillRect(r, glow);
    // The band covers the last 68 rows, y 352 to 420.
    if (band)
        p.fillRect(QRectF(0, 352, 700, 68), QColor(0x1A, 0x1B, 0x20));
}

void recordMark(QPainter &p, const QPointF &c, double size)
{
    // Centred on c and size wide: a rounded square with a light disc and a smaller red disc on it.
    // Every radius is a fraction of size, so the whole mark scales with it.
    const QRectF body(c.x() - size / 2, c.y() - size / 2, size, size);
    roundRect(p, body, size * 0.22, vertical(body, QColor(0x4C, 0x93, 0xFF), QColor(0x25, 0x62, 0xE0)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xF6, 0xFA));
    p.drawEllipse(c, size * 0.26, size * 0.26);
    p.setBrush(QColor(0xFF, 0x4D, 0x4F));
    p.drawEllipse(c, size * 0.14, size * 0.14);
}

QVector<Art> artwork()
{
    QVector<Art> arts;
    // The folder that main also adds as a directory entry; names built with it land inside that
    // folder.
    const QString iu = QStringLiteral("Install uninstall/");

    addButton(arts, iu + QLatin1String("btn_Install_new_package"), QSize(208, 44), QColor(0x4A, 0x8D, 0xFF),
              QColor(0x27, 0x69, 0xEE), QColor());
    addButton(arts, iu + QLatin1String("btn_complete_the_uninstall"), QSize(92, 38), QColor(0x43, 0x45, 0x4C),
              QColor(0x36, 0x38, 0x3E), QColor(0x5A, 0x5C, 0x63));
    addButton(arts, iu + QLatin1String("btn_modify_path"), QSize(60, 32), QColor(0x33, 0x35, 0x3C),
              QColor(0x2B, 0x2D, 0x33), QColor(0x3F, 0x7F, 0xF0));

    // Each page background is a full 700 by 420 image and has twins.
    arts.push_back({iu + QLatin1String("table_bg_install_01"), QSize(700, 420), true, [](QPainter &p) {
                        pageGround(p, true);
                        QRadialGradient halo(QPointF(350, 150), 130);
                        halo.setColorAt(0, QColor(0x2F, 0x7B, 0xFF, 90));
                        halo.setColorAt(1, QColor(0x2F, 0x7B, 0xFF, 0));
                        // The halo is confined to the area above the band.
                        p.fillRect(QRectF(0, 0, 700, 352), halo);
                        recordMark(p, QPointF(350, 150), 96);
                    }});
    arts.push_back({iu + QLatin1String("table_bg_install_02"), QSize(700, 420), true, [](QPainter &p) {
                        pageGround(p, true);
                        p.setPen(QPen(QColor(0x33, 0x35, 0x3C), 1));
                        // The half-unit y puts the 1-unit line on pixel centres at 100 %.
                        p.drawLine(QPointF(50, 160.5), QPointF(650, 160.5));
                    }});
    arts.push_back({iu + QLatin1String("table_bg_install_03"), QSize(700, 420), true, [](QPainter &p) {
                        pageGround(p, false);
                        // A screen with the record mark on it.
                        const QRectF screen(420, 96, 230, 150);
                        roundRect(p, screen, 8, QColor(0x2A, 0x2C, 0x33), QColor(0x45, 0x48, 0x50));
                        roundRect(p, screen.adjusted(10, 10, -10, -10), 4,
                                  vertical(screen, QColor(0x30, 0x4E, 0x8A), QColor(0x22, 0x2F, 0x4E)));
                        p.fillRect(QRectF(520, 246, 30, 22), QColor(0x3A, 0x3C, 0x44));
                        roundRect(p, QRectF(480, 266, 110, 8), 4, QColor(0x3A, 0x3C, 0x44));
                        // The mark sits at the screen's centre and is 54 units wide.
                        recordMark(p, screen.center(), 54);
                    }});
    arts.push_back({iu + QLatin1String("table_bg_install_04"), QSize(700, 420), true, [](QPainter &p) {
                        pageGround(p, false);
                        QRadialGradient halo(QPointF(350, 124), 160);
                        halo.setColorAt(0, QColor(0x3C, 0xC8, 0x7A, 60));
                        halo.setColorAt(1, QColor(0x3C, 0xC8, 0x7A, 0));
                        p.fillRect(QRectF(0, 0, 700, 420), halo);
                    }});

    // Checkbox images, an empty box and a ticked one, both 16 by 16.
    arts.push_back({QStringLiteral("btn_multiple_choice"), QSize(16, 16), true, [](QPainter &p) {
                        roundRect(p, QRectF(1, 1, 14, 14), 3, QColor(0x2A, 0x2B, 0x30), QColor(0x8A, 0x8C, 0x93));
                    }});
    arts.push_back({QStringLiteral("btn_multiple_choice_select"), QSize(16, 16), true, [](QPainter &p) {
                        roundRect(p, QRectF(1, 1, 14, 14), 3, kAccent);
                        p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        p.setBrush(Qt::NoBrush);
                        p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.7), QPointF(11.6, 5.6)}));
                    }});

    const struct
    {
        const char *suffix;
        QColor color;
    } tones[] = {{"", kText}, {"_hover", QColor(0xFF, 0xFF, 0xFF)}, {"_press", QColor(0x7C, 0x7F, 0x86)}};
    // Three colourings of the same arrow, each drawn into a 100 by 24 image.
    for (const auto &t : tones) {
        const QColor c = t.color;
        arts.push_back({QStringLiteral("btn_return") + QLatin1String(t.suffix), QSize(100, 24), true, [c](QPainter &p) {
                            p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                            // The arrow occupies only the left end; the rest of the image stays
                            // transparent.
                            p.drawPolyline(QPolygonF({QPointF(12, 6.5), QPointF(6.5, 12), QPointF(12, 17.5)}));
                        }});
    }
    const struct
    {
        const char *suffix;
        QColor glyph;
        QColor ground;
    } closeTones[] = {{"", kText, QColor()},
                      {"_hover", QColor(0xFF, 0xFF, 0xFF), QColor(0xE5, 0x48, 0x4D)},
                      {"_press", QColor(0xF0, 0xF0, 0xF0), QColor(0xB8, 0x36, 0x3B)}};
    // The close glyph gets a red rounded ground only when hot or pressed; the normal state has no
    // ground.
    for (const auto &t : closeTones) {
        const QColor glyph = t.glyph, ground = t.ground;
        arts.push_back({QStringLiteral("icon_public_close") + QLatin1String(t.suffix), QSize(20, 20), true,
                        [glyph, ground](QPainter &p) {
                            if (ground.isValid())
                                roundRect(p, QRectF(0, 0, 20, 20), 4, ground);
                            p.setPen(QPen(glyph, 1.6, Qt::SolidLine, Qt::RoundCap));
                            p.drawLine(QPointF(6, 6), QPointF(14, 14));
                            p.drawLine(QPointF(14, 6), QPointF(6, 14));
                        }});
    }
    const struct
    {
        const char *suffix;
        QColor glyph;
        QColor ground;
    } hideTones[] = {{"", kText, QColor()},
                     {"_hover", QColor(0xFF, 0xFF, 0xFF), QColor(0x3A, 0x3C, 0x43)},
                     {"_press", QColor(0xF0, 0xF0, 0xF0), QColor(0x2C, 0x2D, 0x33)}};
    // The same pattern for the single-bar hide glyph, with a grey ground when hot or pressed.
    for (const auto &t : hideTones) {
        const QColor glyph = t.glyph, ground = t.ground;
        arts.push_back({QStringLiteral("icon_public_hide") + QLatin1String(t.suffix), QSize(20, 20), true,
                        [glyph, ground](QPainter &p) {
                            if (ground.isValid())
                                roundRect(p, QRectF(0, 0, 20, 20), 4, ground);
                            p.setPen(QPen(glyph, 1.6, Qt::SolidLine, Qt::RoundCap));
                            p.drawLine(QPointF(5.5, 10), QPointF(14.5, 10));
                        }});
    }
    // An orange disc with a white bar and a white dot.
    arts.push_back({QStringLiteral("icon_pupup_tips"), QSize(24, 24), true, [](QPainter &p) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(QColor(0xFF, 0xA9, 0x40));
                        p.drawEllipse(QRectF(1, 1, 22, 22));
                        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
                        p.drawRoundedRect(QRectF(10.8, 5.5, 2.4, 9), 1.2, 1.2);
                        p.drawEllipse(QPointF(12, 17.6), 1.5, 1.5);
                    }});

    // Single-size images.
    arts.push_back({QStringLiteral("icon_bg_pop_up_prompt"), QSize(417, 212), false, [](QPainter &p) {
                        roundRect(p, QRectF(0, 0, 417, 212), 4.5, QColor(0x1C, 0x1C, 0x1E), QColor(0x46, 0x47, 0x49));
                    }});
    arts.push_back({QStringLiteral("path_bkimage"), QSize(60, 40), false, [](QPainter &p) {
                        roundRect(p, QRectF(0, 0, 60, 40), 6, QColor(0x2A, 0x2B, 0x31), QColor(0x3E, 0x40, 0x47));
                    }});
    arts.push_back({QStringLiteral("table_bg_Installation_path"), QSize(520, 40), false, [](QPainter &p) {
                        roundRect(p, QRectF(0, 0, 520, 40), 6, QColor(0x2A, 0x2B, 0x31), QColor(0x3E, 0x40, 0x47));
                    }});
    arts.push_back({QStringLiteral("table_bg_progress_bar"), QSize(594, 14), false,
                    [](QPainter &p) { roundRect(p, QRectF(0, 0, 594, 14), 7, QColor(0x2E, 0x30, 0x37)); }});
    // The filled bar has the same shape as its track, with a left-to-right gradient.
    arts.push_back({QStringLiteral("table_progress_bar"), QSize(594, 14), false, [](QPainter &p) {
                        QLinearGradient g(0, 0, 594, 0);
                        g.setColorAt(0, QColor(0x3B, 0xA4, 0xFF));
                        g.setColorAt(1, QColor(0x2F, 0x6B, 0xFF));
                        roundRect(p, QRectF(0, 0, 594, 14), 7, g);
                    }});
    arts.push_back({QStringLiteral("table_popup_bg"), QSize(300, 200), false, [](QPainter &p) {
                        roundRect(p, QRectF(0, 0, 300, 200), 6, QColor(0x22, 0x23, 0x28), QColor(0x3A, 0x3C, 0x42));
                    }});
    arts.push_back({QStringLiteral("table_scroll_bar"), QSize(8, 40), false,
                    [](QPainter &p) { roundRect(p, QRectF(0, 0, 8, 40), 4, QColor(0x26, 0x27, 0x2C)); }});
    const struct
    {
        const char *suffix;
        QColor color;
    } slide[] = {{"", QColor(0x4A, 0x4C, 0x53)}, {"_hover", QColor(0x5E, 0x61, 0x69)}, {"_press", kAccent}};
    // Slider thumb in three states, made at a single size only.
    for (const auto &s : slide) {
        const QColor c = s.color;
        arts.push_back({QStringLiteral("table_slide_bar") + QLatin1String(s.suffix), QSize(6, 40), false,
                        [c](QPainter &p) { roundRect(p, QRectF(0, 0, 6, 40), 3, c); }});
    }
    return arts;
}

// Encodes in memory; if encoding fails, the returned bytes are empty.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The exit status is 2 for wrong arguments and 1 for any failure to read or write.
int main(int argc, char **argv)
{
    // Set before the application is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    QString iconPath;
    // --icon is recognised only as the first argument. Its two entries are removed, so what
    // remains is OUTPUT.zip followed by the skin files.
    if (args.size() > 2 && args.at(1) == QLatin1String("--icon")) {
        iconPath = args.at(2);
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: installer_skingen [--icon ICON.png] OUTPUT.zip SKINFILE.xml...\n");
        return 2;
    }
    if (!iconPath.isEmpty()) {
        // The icon is the record mark, 60 units wide on a 64 by 64 image, drawn at 100 % only.
        const Art icon{QStringLiteral("icon"), QSize(64, 64), false,
                       [](QPainter &p) { recordMark(p, QPointF(32, 32), 60); }};
        if (!render(icon, 1.0).save(iconPath, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(iconPath));
            return 1;
        }
    }
    const QString out = args.at(1);
    // Everything is written to OUTPUT.zip.part and renamed at the end, so a failed run never
    // leaves an incomplete archive under the final name. A stale .part file is removed first.
    const QString partial = out + QStringLiteral(".part");
    QFile::remove(partial);
    int err = 0;
    zip_t *zip = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) {
        std::fprintf(stderr, "%s: cannot create (libzip error %d)\n", qPrintable(partial), err);
        return 1;
    }
    // The bytes must live until zip_close writes them.
    std::list<QByteArray> keep;
    // One failed add marks the whole run as failed, but the remaining entries are still tried, so
    // every error is printed.
    bool ok = true;
    // A fixed time stamp, so the archive is the same from build to build.
    const time_t stamp = 1577836800;
    const auto add = [&](const QString &name, const QByteArray &bytes, bool deflate) {
        // Each entry's bytes are copied into keep, a list whose elements stay in place as more are
        // added. zip_source_buffer reads them only when zip_close writes the archive.
        keep.push_back(bytes);
        zip_source_t *src = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = src ? zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), zip_strerror(zip));
            // When zip_file_add fails, the source still belongs to this code and is freed here.
            if (src)
                zip_source_free(src);
            ok = false;
            return;
        }
        // Skin files are deflated. PNGs are stored as they are, since they are compressed already.
        zip_set_file_compression(zip, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        zip_file_set_mtime(zip, zip_uint64_t(index), stamp, 0);
    };

    for (int i = 2; i < args.size(); ++i) {
        QFile skin(args.at(i));
        if (!skin.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", qPrintable(args.at(i)));
            return 1;
        }
        // Skin files go into the archive root under their file name only, whatever folder they
        // were read from.
        add(QFileInfo(args.at(i)).fileName(), skin.readAll(), true);
    }
    // An explicit directory entry for the image folder, given the same fixed time stamp.
    const zip_int64_t dir = zip_dir_add(zip, "Install uninstall", ZIP_FL_ENC_UTF_8);
    if (dir < 0)
        ok = false;
    else
        zip_file_set_mtime(zip, zip_uint64_t(dir), stamp, 0);

    for (const Art &art : artwork()) {
        add(art.name + QStringLiteral(".png"), png(render(art, 1.0)), false);
        if (!art.twins)
            continue;
        for (const double scale : {1.25, 1.5, 1.75, 2.0})
            add(art.name + QStringLiteral("@%1x.png").arg(scale), png(render(art, scale)), false);
    }
    // zip_close is where the entries are actually compressed and written. If it or any add failed,
    // zip_discard releases the archive without writing it.
    if (!ok || zip_close(zip) != 0) {
        std::fprintf(stderr, "%s: cannot write the archive\n", qPrintable(partial));
        zip_discard(zip);
        return 1;
    }
    // The old output is removed first because QFile::rename does not replace an existing file.
    QFile::remove(out);
    if (!QFile::rename(partial, out)) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(out));
        return 1;
    }
    return 0;
}
