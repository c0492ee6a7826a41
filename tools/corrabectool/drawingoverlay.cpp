// The drawing covers and their session. GUI thread.
#include "drawingoverlay.h"

#include "store/settingsstore.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QX11Info>

namespace {

const QColor kPen(0xF5, 0x4F, 0x42);

QString iniOr(const QString &key, const QString &fallback)
{
    const QString value = readIni(key);
    return value.isEmpty() ? fallback : value;
}

// The recorder's drawing hotkey; while the covers hold the keyboard it
// reaches them instead of the recorder, so they close on it themselves.
QKeySequence drawingHotkey()
{
    return QKeySequence(iniOr("control/shortcut_Paint", "Ctrl") + "+" + iniOr("control/shortcut_PaintAnd", "G"),
                        QKeySequence::NativeText);
}

} // namespace

DrawingOverlay::DrawingOverlay(QScreen *screen, const QKeySequence &closeKey)
    : m_closeKey(closeKey)
{
    setWindowTitle(QStringLiteral("CorrabecTool 画笔"));
    // Bypasses the window manager so the cover also lies over panels and docks.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::X11BypassWindowManagerHint);
    if (QX11Info::isCompositingManagerRunning())
        setAttribute(Qt::WA_TranslucentBackground);
    else
        m_backdrop = screen->grabWindow(0); // the whole of this monitor: the grab adds its offset itself
    setCursor(Qt::CrossCursor);
    setGeometry(screen->geometry());
}

void DrawingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);
    else
        painter.fillRect(rect(), QColor(0, 0, 0, 1)); // takes the pointer everywhere, looks clear

    QFont f = font();
    f.setPixelSize(14);
    painter.setFont(f);
    const QString hint = QStringLiteral("按住鼠标左键绘制，按 Esc 或单击右键退出");
    const QRect box = painter.fontMetrics().boundingRect(hint).adjusted(-10, -5, 10, 5);
    const QRect at(QPoint((width() - box.width()) / 2, 24), box.size());
    painter.fillRect(at, QColor(0x1C, 0x1C, 0x1E, 200));
    painter.setPen(Qt::white);
    painter.drawText(at, Qt::AlignCenter, hint);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kPen, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygon &stroke : qAsConst(m_strokes)) {
        if (stroke.size() == 1)
            painter.drawPoint(stroke.first());
        else
            painter.drawPolyline(stroke);
    }
}

void DrawingOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit closeRequested();
    } else if (event->button() == Qt::LeftButton) {
        m_strokes.append(QPolygon(QVector<QPoint>{event->pos()}));
        update();
    }
}

void DrawingOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_strokes.isEmpty()) {
        m_strokes.last().append(event->pos());
        update();
    }
}

void DrawingOverlay::keyPressEvent(QKeyEvent *event)
{
    const QKeySequence pressed(int(event->modifiers() & ~Qt::KeypadModifier) | event->key());
    if (event->key() == Qt::Key_Escape || (!m_closeKey.isEmpty() && pressed == m_closeKey))
        emit closeRequested();
}

DrawingSession::DrawingSession(QObject *parent)
    : QObject(parent)
{ }

DrawingSession::~DrawingSession()
{
    close();
}

void DrawingSession::open()
{
    if (isOpen()) {
        for (DrawingOverlay *overlay : qAsConst(m_overlays))
            overlay->raise();
        return;
    }
    const QKeySequence closeKey = drawingHotkey();
    for (QScreen *screen : QGuiApplication::screens()) {
        auto *overlay = new DrawingOverlay(screen, closeKey);
        // Queued: the cover that asks is still inside its own event handler.
        connect(overlay, &DrawingOverlay::closeRequested, this, &DrawingSession::close, Qt::QueuedConnection);
        m_overlays << overlay;
        overlay->show();
    }
    if (!m_overlays.isEmpty())
        grabKeyboardSoon(40);
}

void DrawingSession::close()
{
    qDeleteAll(m_overlays);
    m_overlays.clear();
}

// Without a window manager nobody hands the cover the focus; a keyboard grab
// makes sure Escape arrives. The window has to be viewable first.
void DrawingSession::grabKeyboardSoon(int attemptsLeft)
{
    if (m_overlays.isEmpty())
        return;
    DrawingOverlay *first = m_overlays.first();
    first->activateWindow();
    if (first->windowHandle() && first->isVisible() && first->windowHandle()->setKeyboardGrabEnabled(true))
        return;
    if (attemptsLeft > 0)
        QTimer::singleShot(50, this, [this, attemptsLeft] { grabKeyboardSoon(attemptsLeft - 1); });
}
