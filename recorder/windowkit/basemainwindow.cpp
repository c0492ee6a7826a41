// The main window's base: frame, shadow band, dragging and dropping. GUI
// thread only.
#include "windowkit/basemainwindow.h"

#include "windowkit/appfonts.h"
#include "windowkit/cwndshadow.h"
#include "windowkit/taskbarpolicy.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "xwindow.h"

namespace {

// Rings of one colour, fainter outwards, around the content's rounded
// rectangle; their overlap makes the shadow darkest at the content's edge.
QImage shadowPicture(const QSize &size, int band, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor ring(QStringLiteral("#444444"));
    ring.setAlphaF(0.07);
    painter.setBrush(ring);
    const QRectF content = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(band, band, -band, -band);
    for (int i = band; i >= 1; --i)
        painter.drawRoundedRect(content.adjusted(-i, -i, i, i), 8 + i, 8 + i);
    return image;
}

} // namespace

BaseMainWindow::BaseMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    AppFonts::install();
    TaskbarPolicy::install();
    // Qt's own tooltips are light yellow; on these dark windows they take the
    // windows' colours.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(0x28, 0x28, 0x2B));
    tips.setColor(QPalette::ToolTipText, Qt::white);
    QToolTip::setPalette(tips);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The band is see-through only where a compositing manager runs; without
    // one it would show black, so the window's shape then leaves it out.
    m_shadowed = CWndShadow::registerWindowClass();
    watchCompositor(this, [this](bool running) {
        m_shadowed = running;
        applyShadowLook();
    });
}

void BaseMainWindow::applyShadowLook()
{
    update(); // the band's shadow follows m_shadowed
    if (m_shadowed || m_band == 0)
        clearMask();
    else
        setMask(QRegion(rect().adjusted(m_band, m_band, -m_band, -m_band)));
}

void BaseMainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyShadowLook();
    // A window that grows (the recorded-video list) stays on its monitor.
    if (isVisible() && !isMaximized() && !isFullScreen()) {
        // The frame, so a manager's decoration counts too; move() places it.
        // Qt learns the frame's size from the manager later than the
        // window's: until then the frame reads smaller than the window, and
        // the window's own size at the frame's place stands for it.
        QRect outer = frameGeometry();
        if (!outer.contains(geometry()))
            outer = QRect(pos(), geometry().size());
        const QRect monitor = monitorHolding(outer);
        if (!monitor.isNull()) {
            const QPoint fitted = positionOnMonitor(outer, monitor);
            if (fitted != pos())
                move(fitted);
        }
    }
}

QRect BaseMainWindow::monitorHolding(const QRect &window)
{
    QRect best;
    qint64 most = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(window);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            best = screen->availableGeometry();
        }
    }
    return best;
}

QPoint BaseMainWindow::positionOnMonitor(const QRect &window, const QRect &monitor)
{
    // Up and left by as little as needed; a window larger than the monitor
    // keeps its top-left corner (title row and drag handle) on it.
    const int x = qMax(monitor.left(), qMin(window.left(), monitor.right() + 1 - window.width()));
    const int y = qMax(monitor.top(), qMin(window.top(), monitor.bottom() + 1 - window.height()));
    return QPoint(x, y);
}

QPoint BaseMainWindow::centredPosition(const QRect &screenGeometry, const QSize &windowSize)
{
    return screenGeometry.topLeft()
        + QPoint((screenGeometry.width() - windowSize.width()) / 2,
                 (screenGeometry.height() - windowSize.height()) / 2);
}

void BaseMainWindow::setShadowBand(int margin)
{
    m_band = margin;
    m_shadowImages.clear();
    if (centralWidget() && centralWidget()->layout())
        centralWidget()->layout()->setContentsMargins(margin, margin, margin, margin);
    applyShadowLook();
}

void BaseMainWindow::paintEvent(QPaintEvent *event)
{
    if (m_band <= 0 || !m_shadowed)
        return;
    const qreal ratio = devicePixelRatioF();
    const QImage *picture = nullptr;
    for (const QImage &image : qAsConst(m_shadowImages)) {
        if (image.size() == size() * ratio && image.devicePixelRatio() == ratio) {
            picture = &image;
            break;
        }
    }
    if (!picture) {
        m_shadowImages.prepend(shadowPicture(size(), m_band, ratio));
        m_shadowImages.resize(qMin(m_shadowImages.size(), 2));
        picture = &m_shadowImages.constFirst();
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, *picture);
}

void BaseMainWindow::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        m_firstShow = false;
        const int grow = 2 * ShadowMargin;
        resize(width() + grow, height() + grow);
        setMinimumSize(minimumWidth() + grow, minimumHeight() + grow);
        setShadowBand(ShadowMargin);
        m_dragHandle = dragWidget();
        if (m_dragHandle)
            m_dragHandle->installEventFilter(this);
        m_dropTarget = dropWidget();
        if (m_dropTarget) {
            m_dropTarget->installEventFilter(this);
            m_dropTarget->setAcceptDrops(true);
        }
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(centredPosition(screen->geometry(), size()));
    }
    QMainWindow::showEvent(event);
}

bool BaseMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dragHandle && watched == m_dragHandle) {
        if (event->type() == QEvent::MouseMove && m_drag.dragging() && isMaximized()) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() != Qt::NoButton) {
                // Leave the maximised state, keeping the pointer's relative place.
                const double fx = double(mouse->pos().x()) / qMax(1, width());
                emit exitMaximized();
                restoreWindow();
                m_drag.setOffset(QPoint(int(fx * width()), mouse->pos().y()));
            }
        }
        if (m_drag.handle(this, event))
            return true;
        if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            emit exitMaximized();
        return QObject::eventFilter(watched, event);
    }
    if (m_dropTarget && watched == m_dropTarget) {
        if (event->type() == QEvent::DragEnter) {
            auto *enter = static_cast<QDragEnterEvent *>(event);
            if (enter->mimeData()->hasFormat(QStringLiteral("*")))
                enter->acceptProposedAction();
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            for (const QUrl &url : drop->mimeData()->urls())
                m_droppedTexts << url.toString().mid(8);
        }
    }
    return QObject::eventFilter(watched, event);
}

void BaseMainWindow::maximizeWindow()
{
    setShadowBand(0);
    showMaximized();
}

void BaseMainWindow::restoreWindow()
{
    setShadowBand(ShadowMargin);
    showNormal();
}
