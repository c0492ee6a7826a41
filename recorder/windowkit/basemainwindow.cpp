#include "windowkit/basemainwindow.h"

#include "windowkit/appfonts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>

BaseMainWindow::BaseMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    AppFonts::install();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setOffset(0, 0);
    effect->setColor(QColor(QStringLiteral("#444444")));
    effect->setBlurRadius(10);
    setGraphicsEffect(effect);
}

QPoint BaseMainWindow::centredPosition(const QRect &screenGeometry, const QSize &windowSize)
{
    return screenGeometry.topLeft()
        + QPoint((screenGeometry.width() - windowSize.width()) / 2,
                 (screenGeometry.height() - windowSize.height()) / 2);
}

void BaseMainWindow::setShadowBand(int margin)
{
    if (centralWidget() && centralWidget()->layout())
        centralWidget()->layout()->setContentsMargins(margin, margin, margin, margin);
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
