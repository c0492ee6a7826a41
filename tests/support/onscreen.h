#pragma once

// What a window shows on its screen, read from the window system: the
// backing store on the offscreen platform, the X server's picture of the
// window under X (a change Qt holds but never painted is still missing there).

#include <QImage>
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
