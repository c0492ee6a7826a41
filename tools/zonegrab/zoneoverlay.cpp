// One monitor's cover of the region picker: the monitor's picture, dimmed
// outside the selection. GUI thread only.
#include "zoneoverlay.h"

#include "zonegrab.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

ZoneOverlay::ZoneOverlay(ZoneGrab *grab, QScreen *screen, const QPixmap &picture)
    : grab(grab)
    , picture(picture)
{
    setWindowTitle(QStringLiteral("Zonegrab"));
    // Bypasses the window manager so the cover also lies over panels and docks.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::X11BypassWindowManagerHint);
    // Opaque: a translucent window shows black without a compositing manager.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // The cover takes the screen's whole geometry in global coordinates, so geometry().topLeft()
    // is this monitor's offset, used below to turn the global selection into local coordinates.
    setGeometry(screen->geometry());
}

void ZoneOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The monitor picture is stretched to the full cover, so the cover shows the monitor as it
    // looked before.
    painter.drawPixmap(rect(), picture);
    const QColor dim(0, 0, 0, 110);
    // Before any press, the whole monitor is dimmed and only the hint text is drawn.
    if (!grab->hasSelection()) {
        painter.fillRect(rect(), dim);
        painter.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(18);
        painter.setFont(f);
        painter.drawText(rect().adjusted(0, 40, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("拖动鼠标选择录制区域，按 Esc 取消"));
        return;
    }
    const QRect global = grab->selection();
    // Example: on a monitor at (1920,0), a selection at global (2000,100) lands at local (80,100);
    // any part off this monitor is clipped by the painter.
    const QRect local(global.topLeft() - geometry().topLeft(), global.size());
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath hole;
    hole.addRect(local);
    // Dimming the monitor minus the hole leaves the selection at full brightness.
    painter.fillPath(outside.subtracted(hole), dim);
    painter.setPen(QPen(QColor(0x38, 0x9B, 0xFD), 2));
    painter.drawRect(local.adjusted(-1, -1, 0, 0));

    const QString size = QStringLiteral("%1 × %2").arg(global.width()).arg(global.height());
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    painter.setFont(f);
    const QRect textBox = painter.fontMetrics().boundingRect(size).adjusted(-6, -3, 6, 3);
    QPoint at = local.topLeft() + QPoint(0, -textBox.height() - 4);
    // The size label sits above the selection; if that would pass the monitor's top edge, it moves
    // 4 pixels inside the selection's corner instead.
    if (at.y() < 0)
        at = local.topLeft() + QPoint(4, 4);
    const QRect box(at, textBox.size());
    painter.fillRect(box, QColor(0x1C, 0x1C, 0x1E, 220));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, size);
}

void ZoneOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        grab->press(event->globalPos());
}

void ZoneOverlay::mouseMoveEvent(QMouseEvent *event)
{
    // On a move, button() reports no button, so the held buttons() mask decides whether a drag is
    // under way.
    if (event->buttons() & Qt::LeftButton)
        grab->drag(event->globalPos());
}

void ZoneOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        grab->release(event->globalPos());
}

void ZoneOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        grab->cancel();
}
