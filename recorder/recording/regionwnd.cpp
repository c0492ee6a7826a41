#include "recording/regionwnd.h"
#include "ui_regionwnd.h"

#include "recording/screenrect.h"
#include "store/leastregion.h"
#include "store/settingsstore.h"
#include "windowkit/dialogstacking.h"
#include "windowkit/paintedregion.h"
#include "xwindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVector>

#include <cmath>
#include <vector>

namespace {

const int margin = 4;    // the edge lies this far (logical px) outside the rectangle
const int edgeNear = 10; // left/top edge zone: x < 10
const int edgeFar = 9;   // right/bottom edge zone: x >= W - 9

int truncated(double v)
{
    return static_cast<int>(std::trunc(v));
}

// A stored key's number; 0 (and *present false) when it is missing or unreadable.
int storedInt(const QString &key, bool *present)
{
    bool ok = false;
    const int v = readIni(key).toInt(&ok);
    *present = *present && ok;
    return ok ? v : 0;
}

QRect asRect(const regionWnd::Region &r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

// The whole window less its inside: a band of the given widths along the
// edges, plus the tool areas.
QRegion bandWithTools(const QSize &size, const QMargins &band, const QRegion &tools)
{
    const QRect all(QPoint(0, 0), size);
    const QRect inner = all.marginsRemoved(band);
    QRegion region(all);
    if (inner.isValid())
        region -= QRegion(inner);
    return region | (tools & QRegion(all));
}

} // namespace

regionWnd::regionWnd(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::regionWnd)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Not managed: a window manager's frame around it would take the clicks
    // its shaped inside lets through. It moves and sizes itself anyway, and
    // raises itself while recording (no manager keeps it on top).
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setMouseTracking(true);
    setMinimumSize(leastFrameSize(firstScreenPixelRatio()));
    applyLockLook();
    loadRegion();
    dashTimer = new QTimer(this);
    connect(dashTimer, &QTimer::timeout, this, &regionWnd::timeoutSlot);
    compositing = compositingManagerRunning();
    watchCompositor(this, [this](bool running) {
        compositing = running;
        updateShapes();
    });
    DialogStacking::keepUnder(this);
}

regionWnd::~regionWnd()
{
    delete ui;
}

double regionWnd::firstScreenPixelRatio()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? 1.0 : screens.first()->devicePixelRatio();
}

int regionWnd::zoneAt(const QPoint &pos, const QSize &size)
{
    int column = 2;
    if (pos.x() < edgeNear)
        column = 1;
    else if (pos.x() >= size.width() - edgeFar)
        column = 3;
    int row = 20;
    if (pos.y() < edgeNear)
        row = 10;
    else if (pos.y() >= size.height() - edgeFar)
        row = 30;
    return column + row;
}

bool regionWnd::frameForRegion(const Region &region, double ratio, QRect *frame)
{
    if (region.left < 0 || region.right < 0 || region.right - region.left + 1 < kLeastRegionSide
        || region.bottom - region.top + 1 < kLeastRegionSide)
        return false;
    // Right and bottom are inclusive (as the region picker writes them and the
    // engine takes them), so the rectangle is right - left + 1 pixels wide.
    // The frame's inner edges are the stored ones divided by the ratio; the
    // 4 px margin is logical, both ways.
    const int x = truncated(region.left / ratio) - margin;
    const int y = truncated(region.top / ratio) - margin;
    const int w = truncated((region.right - region.left + 1) / ratio) + 2 * margin;
    const int h = truncated((region.bottom - region.top + 1) / ratio) + 2 * margin;
    *frame = QRect(x, y, w, h);
    return true;
}

regionWnd::Region regionWnd::leastRegionFor(const Region &region, const QVector<QRect> &monitors)
{
    const QRect stored = asRect(region);
    if (region.left < 0 || region.top < 0 || !stored.isValid() || monitors.isEmpty())
        return region;
    QRect bounds = monitors.first();
    for (const QRect &monitor : monitors)
        if (monitor.contains(stored.topLeft())) {
            bounds = monitor;
            break;
        }
    const QRect grown = grownToLeastRegion(stored, stored.topLeft(), bounds);
    return Region{grown.left(), grown.top(), grown.right(), grown.bottom()};
}

QSize regionWnd::leastFrameSize(double ratio)
{
    QRect frame;
    frameForRegion(Region{0, 0, kLeastRegionSide - 1, kLeastRegionSide - 1}, ratio, &frame);
    return frame.size();
}

regionWnd::Region regionWnd::regionForFrame(const QRect &frame, double ratio)
{
    // Inverse of frameForRegion: the inner rectangle runs from the frame's
    // inclusive edges 4 logical px inwards, left + 4 to right - 4; its last
    // physical pixel is the one before where the next logical pixel starts
    // (at a ratio of 1: left + 4 and right - 4).
    Region r;
    r.left = truncated((frame.left() + margin) * ratio);
    r.top = truncated((frame.top() + margin) * ratio);
    r.right = truncated((frame.right() - margin + 1) * ratio) - 1;
    r.bottom = truncated((frame.bottom() - margin + 1) * ratio) - 1;
    return r;
}

QRegion regionWnd::inputRegion(const QSize &size, const QRegion &tools)
{
    return bandWithTools(size, QMargins(edgeNear, edgeNear, edgeFar, edgeFar), tools);
}

QRegion regionWnd::visibleRegion(const QSize &size, const QRegion &tools)
{
    return bandWithTools(size, QMargins(margin, margin, margin, margin), tools);
}

void regionWnd::loadRegion()
{
    Region region;
    bool present = true;
    region.left = storedInt(QStringLiteral("recRegion/left"), &present);
    region.right = storedInt(QStringLiteral("recRegion/right"), &present);
    region.top = storedInt(QStringLiteral("recRegion/top"), &present);
    region.bottom = storedInt(QStringLiteral("recRegion/bottom"), &present);
    if (present) {
        QVector<QRect> monitors;
        for (const ScreenGeometry &screen : currentScreenGeometries()) {
            const ScreenRect r = screenRectFor(QString(), screen);
            monitors << QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
        }
        const Region least = leastRegionFor(region, monitors);
        if (!(least == region)) {
            region = least;
            storeRecRegion(region.left, region.top, region.right, region.bottom);
        }
    }
    const double ratio = firstScreenPixelRatio();
    setMinimumSize(leastFrameSize(ratio));
    QRect frame;
    if (!frameForRegion(region, ratio, &frame))
        return;
    setGeometry(frame);
    ui->label->setText(QStringLiteral("%1✶%2").arg(region.right - region.left + 1).arg(region.bottom - region.top + 1));
    shownRegion = region;
    shownFrame = geometry();
    hasShownRegion = true;
}

void regionWnd::storeRegion()
{
    const QRect frame = geometry();
    Region region = shownRegion;
    if (!hasShownRegion || frame != shownFrame) {
        region = regionForFrame(frame, firstScreenPixelRatio());
        shownRegion = region;
        shownFrame = frame;
        hasShownRegion = true;
    }
    storeRecRegion(region.left, region.top, region.right, region.bottom);
}

void regionWnd::setRecording(bool recording)
{
    if (recording) {
        ui->widget->hide();
        dashTimer->stop();
        dashTimer->start(200);
    } else {
        ui->widget->show();
        dashTimer->stop();
    }
    dashLength = 2;
    updateShapes();
    update();
}

void regionWnd::on_btn_rec_clicked()
{
    emit startRecordSignal();
}

void regionWnd::on_btn_lock_clicked()
{
    locked = !locked;
    applyLockLook();
}

void regionWnd::on_btn_close_clicked()
{
    hide();
}

void regionWnd::timeoutSlot()
{
    dashLength = dashLength == 2 ? 3 : 2;
    DialogStacking::raise(this);
    update();
}

void regionWnd::applyLockLook()
{
    ui->btn_lock->setStyleSheet(
        locked ? QStringLiteral("#btn_lock{border-image: url(:/Resources/region/btn_locking.png);}"
                                "#btn_lock:hover{border-image: url(:/Resources/region/btn_locking_hover.png);}"
                                "#btn_lock:pressed{border-image: url(:/Resources/region/btn_locking_press.png);}")
               : QStringLiteral("#btn_lock{border-image: url(:/Resources/region/btn_unlocking.png);}"
                                "#btn_lock:hover{border-image: url(:/Resources/region/btn_unlocking_hover.png);}"
                                "#btn_lock:pressed{border-image: url(:/Resources/region/btn_unlocking_press.png);}"));
    ui->btn_lock->repaint();
    ui->btn_lock->update();
    ui->label_move->setVisible(!locked);
    updateShapes();
}

Qt::CursorShape regionWnd::cursorForZone(int zone)
{
    switch (zone) {
    case 11:
    case 33: return Qt::SizeFDiagCursor;
    case 13:
    case 31: return Qt::SizeBDiagCursor;
    case 12:
    case 32: return Qt::SizeVerCursor;
    case 21:
    case 23: return Qt::SizeHorCursor;
    default: return Qt::ArrowCursor;
    }
}

QRect regionWnd::resizedByZone(const QRect &g, int zone, const QPoint &d)
{
    int left = g.left(), top = g.top(), right = g.right(), bottom = g.bottom();
    const int column = zone % 10;
    const int row = zone - column;
    if (column == 1)
        left += d.x();
    else if (column == 3)
        right += d.x();
    if (row == 10)
        top += d.y();
    else if (row == 30)
        bottom += d.y();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void regionWnd::updateCursorShape(int zone)
{
    const Qt::CursorShape shape = cursorForZone(zone);
    setCursor(shape);
    if (band)
        band->setCursorShape(shape);
}

void regionWnd::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        QPen dashed(Qt::red, 3, Qt::DashLine);
        dashed.setDashPattern({qreal(dashLength), qreal(dashLength)});
        painter.setPen(dashed);
        painter.drawRect(0, 0, width(), height());

        painter.setPen(QPen(Qt::red, 4, Qt::SolidLine));
        const int r = width() - 1;
        const int b = height() - 1;
        painter.drawLine(0, 0, 0, 10);
        painter.drawLine(0, 0, 10, 0);
        painter.drawLine(r, 0, r, 10);
        painter.drawLine(r, 0, r - 10, 0);
        painter.drawLine(0, b, 0, b - 10);
        painter.drawLine(0, b, 10, b);
        painter.drawLine(r, b, r, b - 10);
        painter.drawLine(r, b, r - 10, b);
    }
    QWidget::paintEvent(event);
}

void regionWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton && !locked) {
        pressed = true;
        startPos = pos();
        pressGlobalPos = event->globalPos();
        dragZone = zoneAt(event->pos(), size());
    }
    QWidget::mousePressEvent(event);
}

void regionWnd::mouseMoveEvent(QMouseEvent *event)
{
    if (isMaximized())
        return;
    updateCursorShape(zoneAt(event->pos(), size()));
    if (event->buttons() == Qt::LeftButton && pressed && !locked) {
        const QPoint d = event->globalPos() - pressGlobalPos;
        if (dragZone == 22) {
            setCursor(Qt::ArrowCursor);
            move(startPos + d);
        } else {
            const QRect wanted = resizedByZone(geometry(), dragZone, d);
            setGeometry(wanted);
            // The read-out counts the rectangle that will be recorded, as
            // after a release, not the frame around it.
            const Region r = regionForFrame(geometry(), firstScreenPixelRatio());
            ui->label->setText(QStringLiteral("%1✶%2").arg(r.right - r.left + 1).arg(r.bottom - r.top + 1));
            pressGlobalPos = event->globalPos();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void regionWnd::mouseReleaseEvent(QMouseEvent *event)
{
    storeRegion();
    pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void regionWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShapes();
}

void regionWnd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    DialogStacking::raise(this);
    updateShapes();
}

void regionWnd::updateShapes()
{
    if (!isX11Platform() || !testAttribute(Qt::WA_WState_Created))
        return;
    // Layouts may not have run yet for a new size; the tool areas must be
    // where they will be painted.
    if (layout())
        layout()->activate();
    QRegion tools;
    QRegion painted; // what the tools paint, without a compositing manager
    if (ui->widget->isVisibleTo(this)) {
        for (QWidget *tool : {ui->widget_rect, static_cast<QWidget *>(ui->label_move)}) {
            if (!tool->isVisibleTo(this))
                continue;
            const QPoint at = tool->mapTo(this, QPoint(0, 0));
            tools |= QRect(at, tool->size());
            if (!compositing)
                painted |= paintedRegion(tool).translated(at);
        }
    }
    const QRegion input = inputRegion(size(), tools);
    setInputShape(winId(), input, devicePixelRatioF());
    if (!band)
        band.reset(new InputBand(winId()));
    // Without a compositing manager the translucent inside shows black, on
    // the screen and in every picture of the region: the window then leaves
    // it out of its shape, keeping the edge (outside the recorded rectangle)
    // and what the tools paint (their see-through parts would show black
    // too). The shape cuts the input there as well: the band takes the rest
    // of the input region, drawing nothing.
    if (compositing) {
        clearMask();
        band->setRegion(QRegion(), devicePixelRatioF());
    } else {
        const QRegion visible = visibleRegion(size(), painted);
        setMask(visible);
        band->setRegion(input - visible, devicePixelRatioF());
    }
}
