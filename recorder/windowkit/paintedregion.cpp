// What a translucent widget paints, as a region. GUI thread only.
#include "windowkit/paintedregion.h"

#include <QBitmap>
#include <QImage>
#include <QWidget>

QRegion paintedRegion(QWidget *widget)
{
    if (!widget || widget->size().isEmpty())
        return QRegion();
    QImage picture(widget->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Without the window's background: only what is painted on it counts;
    // and whole, not cut to the shape it may have already.
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
    // The alpha mask's threshold lies at half opacity.
    return QRegion(QBitmap::fromImage(picture.createAlphaMask()));
}
