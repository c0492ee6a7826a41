// The floating recording bar: buttons, dragging, docking and the slide, and
// where it goes beside a region. GUI thread only.
#include "recording/recfloatwnd.h"
#include "ui_recfloatwnd.h"

#include "recording/bareplace.h"

#include "xwindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
const int dockZone = 25; // pointer closer than this to the left edge docks left
const int dockZoneRight = 24;
const int visibleStrip = 28; // what stays on screen when slid away
const int slideMs = 250;

QVector<QRect> screenRects()
{
    QVector<QRect> rects;
    const auto screens = QGuiApplication::screens();
    for (QScreen *s : screens)
        rects << s->geometry();
    return rects;
}

// Squared distance from p to the rectangle (0 inside).
qint64 distance2(const QPoint &p, const QRect &r)
{
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    return dx * dx + dy * dy;
}

QRect nearestScreen(const QPoint &p, const QVector<QRect> &screens)
{
    QRect best;
    qint64 bestDistance = -1;
    for (const QRect &s : screens) {
        const qint64 d = distance2(p, s);
        if (bestDistance < 0 || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

const char toolbarLook[] = "#frame{border-image: url(:/Resources/float/table_recording_toolbar.png);}";
const char slidAwayLook[] = "#frame{border-image: url(:/Resources/float/table_recording_toolbar_hide.png);}";
} // namespace

recFloatWnd::recFloatWnd(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::recFloatWnd)
{
    ui->setupUi(this);
    refreshScreenSize();
    // Kept out of the window manager: a manager keeps part of a managed window
    // on the screen (openbox left 41 px of a bar slid away) and lists it in
    // taskbars. The bar raises itself whenever it slides.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setRecordingLook();
    slideAnimation = new QPropertyAnimation(this, "geometry", this);
    ui->verticalSlider->setValue(0);
}

recFloatWnd::~recFloatWnd()
{
    delete ui;
}

void recFloatWnd::setTimeLabels(const QString &hours, const QString &minutes, const QString &seconds)
{
    ui->label_hour->setText(hours);
    ui->label_minute->setText(minutes);
    ui->label_second->setText(seconds);
}

void recFloatWnd::resetTimeLabels()
{
    setTimeLabels(QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00"));
    refreshScreenSize();
}

QSlider *recFloatWnd::volumeSlider() const
{
    return ui->verticalSlider;
}

void recFloatWnd::setRecordingLook()
{
    recording = true;
    ui->btn_rec->setStyleSheet(
        QStringLiteral("#btn_rec{border-image: url(:/Resources/float/btn_suspend.png);}"
                       "#btn_rec:hover{border-image: url(:/Resources/float/btn_suspend_hover.png);}"
                       "#btn_rec:pressed{border-image: url(:/Resources/float/btn_suspend_press.png);}"));
    ui->frame->setStyleSheet(QLatin1String(toolbarLook));
    ui->frame->repaint();
    ui->frame->update();
    refreshScreenSize();
}

void recFloatWnd::setPausedLook()
{
    recording = false;
    ui->btn_rec->setStyleSheet(
        QStringLiteral("#btn_rec{border-image: url(:/Resources/float/btn_play.png);}"
                       "#btn_rec:hover{border-image: url(:/Resources/float/btn_play_hover.png);}"
                       "#btn_rec:pressed{border-image: url(:/Resources/float/btn_play_press.png);}"));
}

QRect recFloatWnd::holdingScreen(const QRect &bar, int side, const QVector<QRect> &screens)
{
    const int y = bar.center().y();
    const QPoint probe = side == DockedRight ? QPoint(bar.left(), y)
        : side == DockedLeft                 ? QPoint(bar.right(), y)
                                             : bar.center();
    return nearestScreen(probe, screens);
}

bool recFloatWnd::isOuterEdge(const QRect &screen, int side, int y, const QVector<QRect> &screens)
{
    if (screen.isNull() || side == NotDocked)
        return false;
    const QPoint beyond(side == DockedLeft ? screen.left() - 1 : screen.right() + 1, y);
    for (const QRect &s : screens)
        if (s.contains(beyond))
            return false;
    return true;
}

QRect recFloatWnd::mostlyOn(const QRect &area, const QVector<QRect> &screens)
{
    QRect target;
    qint64 most = 0;
    for (const QRect &s : screens) {
        const QRect common = s.intersected(area);
        const qint64 size = qint64(common.width()) * common.height();
        if (size > most) {
            most = size;
            target = s;
        }
    }
    return target.isNull() ? nearestScreen(area.center(), screens) : target;
}

QRect recFloatWnd::onScreen(const QRect &bar, const QVector<QRect> &screens)
{
    const QRect target = mostlyOn(bar, screens);
    if (target.isNull())
        return bar;
    QRect placed = bar;
    placed.moveLeft(qBound(target.left(), bar.left(), qMax(target.left(), target.right() - bar.width() + 1)));
    placed.moveTop(qBound(target.top(), bar.top(), qMax(target.top(), target.bottom() - bar.height() + 1)));
    return placed;
}

QRect recFloatWnd::besideRegion(const QSize &bar, const QRect &region, const QVector<QRect> &monitors)
{
    const QRect monitor = mostlyOn(region, monitors);
    const int w = bar.width();
    const int h = bar.height();
    // On the region's monitor: below its last row and at its right end
    // first, as the user knows it; then above it; then beside it, level with
    // its bottom.
    const QVector<QPoint> tried{
        {region.right() - w, region.bottom() + 1},
        {region.right() - w, region.top() - h},
        {region.right() + 1, region.bottom() + 1 - h},
        {region.left() - w, region.bottom() + 1 - h},
    };
    for (const QPoint &corner : tried) {
        const QRect placed = onScreen(QRect(corner, bar), {monitor});
        if (isBarePlace(placed, {region}, {monitor}))
            return placed;
    }
    // A region that leaves its monitor no room: the nearest place clear of
    // it on any monitor.
    return nearestBarePlace(QRect(tried.first(), bar), {region}, monitors);
}

void recFloatWnd::refreshScreenSize()
{
    const QRect holder = holdingScreen(geometry(), dockSide, screenRects());
    if (!holder.isNull()) {
        screenWidth = holder.width();
        screenLeft = holder.left();
    }
    // Resizing to another size and back makes the bar lay out and paint afresh.
    setFixedSize(418, 62);
    resize(418, 62);
    setFixedSize(416, 60);
    resize(416, 60);
}

void recFloatWnd::dockRightAndHide()
{
    // The edge of the monitor that holds the bar's left edge, the one the
    // slide measures; at a seam too, where the rest of the bar then lies on
    // the neighbour.
    dockSide = DockedRight;
    hideToEdge();
}

void recFloatWnd::undock()
{
    // Run to its end rather than stopped: a slide stopped short would refuse
    // every later one.
    if (slideAnimation->state() == QAbstractAnimation::Running)
        slideAnimation->setCurrentTime(slideAnimation->totalDuration());
    dockSide = NotDocked;
}

void recFloatWnd::hideToEdge()
{
    slideTo(true);
}

void recFloatWnd::showFromEdge()
{
    slideTo(false);
}

void recFloatWnd::slideTo(bool away)
{
    if (slideAnimation->currentValue() != slideAnimation->endValue())
        return;
    ui->frame->setStyleSheet(QLatin1String(away ? slidAwayLook : toolbarLook));
    ui->frame->update();
    refreshScreenSize();
    const int w = width();
    const int h = height();
    if (w < 10 || h < 10)
        return;
    QRect end = geometry();
    if (dockSide == DockedLeft)
        end.moveLeft(away ? screenLeft + visibleStrip - w : screenLeft);
    else if (dockSide == DockedRight)
        end.moveLeft(away ? screenLeft + screenWidth - visibleStrip : screenLeft + screenWidth - w);
    raise();
    slideAnimation->setDuration(slideMs);
    slideAnimation->setStartValue(geometry());
    slideAnimation->setEndValue(end);
    slideAnimation->start();
}

void recFloatWnd::on_btn_rec_clicked()
{
    if (recording) {
        setPausedLook();
        emit pauseRec();
    } else {
        setRecordingLook();
        emit resumeRec();
    }
}

void recFloatWnd::on_btn_stop_clicked()
{
    resetTimeLabels();
    emit stopRec();
}

void recFloatWnd::on_btn_paint_clicked()
{
    emit showPaint();
}

void recFloatWnd::on_btn_showwin_clicked()
{
    emit showMainWnd();
}

void recFloatWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        dragOffset = event->globalPos() - pos();
    }
    QWidget::mousePressEvent(event);
}

void recFloatWnd::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging) {
        const QPoint g = event->globalPos();
        // The monitor under the pointer decides; only an edge of the whole
        // desktop docks, never one with a monitor beyond it.
        const QVector<QRect> screens = screenRects();
        const QRect under = nearestScreen(g, screens);
        if (!under.isNull()) {
            screenLeft = under.left();
            screenWidth = under.width();
        }
        const int x = g.x() - screenLeft;
        if (x < dockZone && isOuterEdge(under, DockedLeft, g.y(), screens)) {
            dockSide = DockedLeft;
            move(g.x(), g.y() - dragOffset.y());
        } else if (x >= screenWidth - dockZoneRight && isOuterEdge(under, DockedRight, g.y(), screens)) {
            dockSide = DockedRight;
            move(g.x() - width(), g.y() - dragOffset.y());
        } else {
            dockSide = NotDocked;
            move(g - dragOffset);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void recFloatWnd::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

bool recFloatWnd::pointerBeyondDockedEdge() const
{
    const int x = QCursor::pos().x();
    return (dockSide == DockedRight && x >= screenLeft + screenWidth) || (dockSide == DockedLeft && x < screenLeft);
}

void recFloatWnd::enterEvent(QEvent *event)
{
    // Docked at a seam, the bar slid away lies on the neighbour: there it
    // already shows under the pointer, and sliding out would take it from
    // under it.
    if (dockSide != NotDocked && !pointerBeyondDockedEdge())
        showFromEdge();
    QWidget::enterEvent(event);
}

void recFloatWnd::setVisible(bool visible)
{
    // An X window shows what lay below it from its map to its first paint,
    // which waits for the event loop (at a recording's start, for the
    // engine's first pictures): the bar maps with its look as its window's
    // background. Only the map paints with it: later, the new edge of a
    // resize (refreshScreenSize's relayout) would show it tiled.
    const bool maps = visible && isHidden() && isX11Platform();
    if (maps) {
        const qreal ratio = devicePixelRatioF();
        QImage look(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        look.setDevicePixelRatio(ratio);
        look.fill(Qt::transparent);
        render(&look);
        setMapBackground(winId(), look);
    }
    QWidget::setVisible(visible);
    if (maps)
        setMapBackground(winId(), QImage());
}

void recFloatWnd::leaveEvent(QEvent *event)
{
    if (dockSide != NotDocked)
        hideToEdge();
    QWidget::leaveEvent(event);
}
