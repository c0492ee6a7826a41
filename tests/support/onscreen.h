#pragma once

// What a window shows on its screen, read from the window system: the
// backing store on the offscreen platform, the X server's picture of the
// window under X (a change Qt holds but never painted is still missing there).

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <functional>

// part's area in its window as the window system holds it.
inline QImage shownPixels(QWidget *part)
{
    QWidget *top = part->window();
    const QRect area(part->mapTo(top, QPoint(0, 0)), part->size());
    return top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(area);
}

// Whether part's pixels on the screen equal a fresh rendering of the window
// now: a label whose new text was never painted still shows its old text.
inline bool paintedAsShown(QWidget *part)
{
    QWidget *top = part->window();
    const QRect area(part->mapTo(top, QPoint(0, 0)), part->size());
    const QImage fresh = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !fresh.isNull() && shownPixels(part) == fresh.copy(area);
}

// One look at the screen for parts of one window: the window system's
// picture of the parts' bounding area is read first, then that area of the
// window is rendered afresh. Only that area is read and rendered, so a look
// costs in proportion to what it checks: a look holds the window's own
// thread, and a look at the whole of a large window (reading and converting
// megabytes) would itself delay the painting it waits for.
// A change found on the screen was there by readAt (the clock's reading once
// the picture was back), whatever the rendering and comparing cost after it.
struct ScreenLook
{
    qint64 readAt = -1;
    bool painted = false; // every part visible and its area as rendered
    QRect area;           // what was read, in the window's coordinates
    QImage shown;         // that area as the window system holds it
    QImage rendered;      // that area as the window renders it now

    // part's place in area.
    QRect inArea(QWidget *part) const
    {
        return QRect(part->mapTo(part->window(), QPoint(0, 0)) - area.topLeft(), part->size());
    }
    QImage partOf(QWidget *part) const { return shown.copy(inArea(part)); }
};

inline ScreenLook lookAtScreen(const QList<QWidget *> &parts, const QElapsedTimer &clock)
{
    ScreenLook look;
    if (parts.isEmpty())
        return look;
    QWidget *top = parts.first()->window();
    for (QWidget *part : parts)
        look.area |= QRect(part->mapTo(top, QPoint(0, 0)), part->size());
    look.area &= top->rect();
    if (look.area.isEmpty())
        return look;
    look.shown = top->screen()
                     ->grabWindow(top->winId(), look.area.x(), look.area.y(), look.area.width(), look.area.height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32);
    look.readAt = clock.elapsed();
    // Rendered with a margin: a text clipped at the rendering's edge is
    // drawn a shade differently from the same text in a whole rendering.
    const QRect rendered = look.area.adjusted(-16, -16, 16, 16) & top->rect();
    look.rendered = top->grab(rendered)
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32)
                        .copy(QRect(look.area.topLeft() - rendered.topLeft(), look.area.size()));
    look.painted =
        !look.rendered.isNull() && look.shown.size() == look.area.size() && look.rendered.size() == look.area.size();
    for (QWidget *part : parts)
        look.painted = look.painted && part->window() == top && part->isVisible()
            && look.partOf(part) == look.rendered.copy(look.inArea(part));
    return look;
}

// Runs change (a modal loop inside it, such as a countdown's, counts as part
// of the change), then looks at the screen every 5 ms until shown() holds and
// every part's pixels equal a fresh rendering. Returns the milliseconds from
// change's return to the screen's reading that showed them, or -1 when they
// did not within timeoutMs. parts is asked at each look, so it may name
// widgets the change makes (rows of a list).
inline qint64 timeToScreen(const std::function<void()> &change, const std::function<QList<QWidget *>()> &parts,
                           const std::function<bool()> &shown, int timeoutMs = 10000)
{
    change();
    QElapsedTimer clock;
    clock.start();
    bool everShown = false;
    ScreenLook last;
    QList<QWidget *> lastParts;
    while (clock.elapsed() < timeoutMs) {
        if (shown()) {
            everShown = true;
            lastParts = parts();
            last = lookAtScreen(lastParts, clock);
            if (last.painted)
                return last.readAt;
        }
        QTest::qWait(5);
    }
    // What was still missing, so that a failure on a loaded machine says
    // whether the state or only its pixels were late.
    if (!everShown) {
        qWarning("timeToScreen: the state never held within %d ms", timeoutMs);
    } else {
        QWidget *top = lastParts.isEmpty() ? nullptr : lastParts.first()->window();
        qWarning("timeToScreen: the state held; last look read %dx%d at (%d,%d) of a %dx%d window at (%d,%d), "
                 "state 0x%x, active %d",
                 last.shown.width(), last.shown.height(), last.area.x(), last.area.y(), top ? top->width() : 0,
                 top ? top->height() : 0, top ? top->x() : 0, top ? top->y() : 0, top ? int(top->windowState()) : 0,
                 top ? int(top->isActiveWindow()) : 0);
        for (QWidget *part : lastParts) {
            const QImage fresh = last.rendered.copy(last.inArea(part));
            const QImage seen = last.partOf(part);
            int differing = 0;
            for (int y = 0; y < qMin(fresh.height(), seen.height()); ++y)
                for (int x = 0; x < qMin(fresh.width(), seen.width()); ++x)
                    differing += fresh.pixel(x, y) != seen.pixel(x, y);
            qWarning("  %s %s: visible %d, %d of %dx%d pixels differ from a fresh rendering",
                     part->metaObject()->className(), qPrintable(part->objectName()), int(part->isVisible()), differing,
                     part->width(), part->height());
        }
    }
    return -1;
}
