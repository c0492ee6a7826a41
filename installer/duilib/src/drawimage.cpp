// Nine-grid image drawing: a descriptor's corners stay their size in the
// destination and are cut from the source at that size divided by the ratio
// between the UI scale and the scale of the image picked (its factor), so a
// twin drawn at its own scale is cut exactly and a plain image is cut with
// proportionally smaller corners. UI thread only.
#include "DuiLib.h"

#include <QPainter>

#include <cmath>

namespace DuiLib {

namespace {

// Corners are whole pixels; the ratio is not always exact in binary.
constexpr double kEps = 1e-9;

void blit(QPainter &p, const QRect &paint, const QRect &dst, const QImage &img, const QRect &src)
{
    // Skips empty pieces and pieces outside the widget's paint rect.
    if (dst.width() <= 0 || dst.height() <= 0 || src.width() <= 0 || src.height() <= 0)
        return;
    if (!dst.intersects(paint))
        return;
    p.drawImage(dst, img, src);
}

} // namespace

QMargins SourceCorners(const QMargins &c, double uiScale, double factor)
{
    // q is the UI scale per image scale, with a factor of 0 or less counting as 1. At UI scale
    // 1.5, a corner of 7 from a plain image (factor 1) gives 4.67, so left and top floor to 4 and
    // right and bottom ceil to 5. kEps stops an exact quotient computed a hair off from rounding
    // wrongly.
    const double q = uiScale / (factor > 0 ? factor : 1.0);
    return QMargins(int(std::floor(c.left() / q + kEps)), int(std::floor(c.top() / q + kEps)),
                    int(std::ceil(c.right() / q - kEps)), int(std::ceil(c.bottom() / q - kEps)));
}

void BlitImageScaled(QPainter &p, const QImage &image, const QRect &rc, const QRect &paintRect, const QRect &source,
                     const QMargins &c, double uiScale, double factor, int fade, bool hole, bool tiledX, bool tiledY)
{
    if (image.isNull())
        return;
    // Destination corners use c as given, while source corners use s.
    const QMargins s = SourceCorners(c, uiScale, factor);
    const int L = s.left(), T = s.top(), R = s.right(), B = s.bottom();
    const int W = source.width(), H = source.height();
    const int w = rc.width(), h = rc.height();
    const int sl = source.left(), st = source.top(), sr = source.left() + W, sb = source.top() + H;
    const int dl = rc.left(), dt = rc.top(), dr = rc.left() + w, db = rc.top() + h;

    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // fade 255 keeps the current opacity, and 128 roughly halves it.
    p.setOpacity(p.opacity() * fade / 255.0);

    // hole leaves the centre undrawn, so only the frame is painted.
    if (!hole) {
        const QRect midDst(dl + c.left(), dt + c.top(), w - c.left() - c.right(), h - c.top() - c.bottom());
        const QRect midSrc(sl + L, st + T, W - L - R, H - T - B);
        if (!tiledX && !tiledY) {
            blit(p, paintRect, midDst, image, midSrc);
        } else if (midDst.width() > 0 && midDst.height() > 0) {
            // Tiles keep their source size in a tiled direction and stretch
            // in the other.
            const int tileW = tiledX ? W - c.left() - c.right() : midDst.width();
            const int tileH = tiledY ? H - c.top() - c.bottom() : midDst.height();
            if (tileW > 0 && tileH > 0) {
                for (int y = 0; y < midDst.height(); y += tileH) {
                    // The last tile is cut short, and its source is cut the same way in a tiled
                    // direction so it is not stretched. For example, a 100-px centre with 30-px
                    // tiles gives tiles at 0, 30, 60 and 90, the last 10 wide.
                    const int th = std::min(tileH, midDst.height() - y);
                    for (int x = 0; x < midDst.width(); x += tileW) {
                        const int tw = std::min(tileW, midDst.width() - x);
                        const int srcW = tiledX ? tw : midSrc.width();
                        const int srcH = tiledY ? th : midSrc.height();
                        blit(p, paintRect, QRect(midDst.left() + x, midDst.top() + y, tw, th), image,
                             QRect(midSrc.left(), midSrc.top(), srcW, srcH));
                    }
                }
            }
        }
    }
    // The eight border pieces follow. Corners are drawn only when both of their sides are
    // non-zero, and edges stretch along their length.
    if (c.left() > 0 && c.top() > 0)
        blit(p, paintRect, QRect(dl, dt, c.left(), c.top()), image, QRect(sl, st, L, T));
    if (c.top() > 0)
        blit(p, paintRect, QRect(dl + c.left(), dt, w - c.left() - c.right(), c.top()), image,
             QRect(sl + L, st, W - L - R, T));
    if (c.right() > 0 && c.top() > 0)
        blit(p, paintRect, QRect(dr - c.right(), dt, c.right(), c.top()), image, QRect(sr - R, st, R, T));
    if (c.left() > 0)
        blit(p, paintRect, QRect(dl, dt + c.top(), c.left(), h - c.top() - c.bottom()), image,
             QRect(sl, st + T, L, H - T - B));
    if (c.right() > 0)
        blit(p, paintRect, QRect(dr - c.right(), dt + c.top(), c.right(), h - c.top() - c.bottom()), image,
             QRect(sr - R, st + T, R, H - T - B));
    if (c.left() > 0 && c.bottom() > 0)
        blit(p, paintRect, QRect(dl, db - c.bottom(), c.left(), c.bottom()), image, QRect(sl, sb - B, L, B));
    if (c.bottom() > 0)
        blit(p, paintRect, QRect(dl + c.left(), db - c.bottom(), w - c.left() - c.right(), c.bottom()), image,
             QRect(sl + L, sb - B, W - L - R, B));
    if (c.right() > 0 && c.bottom() > 0)
        blit(p, paintRect, QRect(dr - c.right(), db - c.bottom(), c.right(), c.bottom()), image,
             QRect(sr - R, sb - B, R, B));
    p.restore();
}

bool CControlUI::DrawImage(QPainter &painter, const QString &descriptor, const QRect &itemRect)
{
    // Returns false when nothing could be resolved, so CButtonUI and COptionUI fall back to the
    // next image. Once resolved, it returns true even if the image is clipped out.
    if (!m_manager || descriptor.isEmpty())
        return false;
    // A null itemRect means the whole widget.
    const QRect item = itemRect.isNull() ? rect() : itemRect;
    const TDrawInfo &info = m_manager->GetDrawInfo(descriptor);
    QRect dest = item;
    // A non-empty dest in the descriptor is relative to the item's top-left.
    if (!info.rcDest.isNull()
        && !(info.rcDest.x() == 0 && info.rcDest.y() == 0 && info.rcDest.width() == 0 && info.rcDest.height() == 0))
        dest = info.rcDest.translated(item.topLeft());
    if (info.sImageName.isEmpty())
        return false;
    const TImageInfo *image = m_manager->GetImageEx(info.sImageName, info.sResType, info.dwMask);
    if (!image)
        return false;
    QRect source = info.rcSource;
    if (source.width() <= 0 || source.height() <= 0) {
        source = image->image.rect();
    } else {
        // right() and bottom() are inclusive, so the source is clipped to the last pixel, width−1.
        source.setRight(std::min(source.right(), image->image.width() - 1));
        source.setBottom(std::min(source.bottom(), image->image.height() - 1));
    }
    const QRect paint = rect();
    // Nothing to draw counts as drawn, so callers do not fall through.
    if (!dest.intersects(item) || !dest.intersects(paint))
        return true;
    BlitImageScaled(painter, image->image, dest, paint, source, info.rcCorner, CPaintManagerUI::GetUIScale(),
                    info.factor, info.uFade, info.bHole, info.bTiledX, info.bTiledY);
    return true;
}

} // namespace DuiLib
