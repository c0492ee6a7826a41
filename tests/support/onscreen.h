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
#include <QWidget>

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
// picture of the window is read first, then the window is rendered afresh.
// A change found on the screen was there by readAt (the clock's reading once
// the picture was back), whatever the rendering and comparing cost after it.
struct ScreenLook
{
    qint64 readAt = -1;
    bool painted = false; // every part visible and its area as rendered
    QImage shown;         // the window as the window system holds it

    QImage partOf(QWidget *part) const
    {
        return shown.copy(QRect(part->mapTo(part->window(), QPoint(0, 0)), part->size()));
    }
};

inline ScreenLook lookAtScreen(const QList<QWidget *> &parts, const QElapsedTimer &clock)
{
    ScreenLook look;
    if (parts.isEmpty())
        return look;
    QWidget *top = parts.first()->window();
    look.shown = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    look.readAt = clock.elapsed();
    const QImage fresh = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    look.painted = !fresh.isNull() && !look.shown.isNull();
    for (QWidget *part : parts) {
        const QRect area(part->mapTo(top, QPoint(0, 0)), part->size());
        look.painted =
            look.painted && part->window() == top && part->isVisible() && look.shown.copy(area) == fresh.copy(area);
    }
    return look;
}
