#include "recording/recfloatwnd.h"
#include "ui_recfloatwnd.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
const int dockZone = 25; // pointer closer than this to the left edge docks left
const int dockZoneRight = 24;
const int visibleStrip = 28; // what stays on screen when slid away
const int slideMs = 250;

const char toolbarLook[] = "#frame{border-image: url(:/Resources/float/table_recording_toolbar.png);}";
const char slidAwayLook[] = "#frame{border-image: url(:/Resources/float/table_recording_toolbar_hide.png);}";
} // namespace

recFloatWnd::recFloatWnd(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::recFloatWnd)
{
    ui->setupUi(this);
    refreshScreenSize();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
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

void recFloatWnd::refreshScreenSize()
{
    QScreen *holder = QGuiApplication::screenAt(geometry().center());
    if (!holder)
        holder = screen() ? screen() : QGuiApplication::primaryScreen();
    if (holder) {
        screenWidth = holder->geometry().width();
        screenLeft = holder->geometry().left();
    }
    // Resizing to another size and back makes the bar lay out and paint afresh.
    setFixedSize(418, 62);
    resize(418, 62);
    setFixedSize(416, 60);
    resize(416, 60);
}

void recFloatWnd::dockRightAndHide()
{
    dockSide = DockedRight;
    hideToEdge();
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
        const int x = g.x() - screenLeft;
        if (x < dockZone) {
            dockSide = DockedLeft;
            move(g.x(), g.y() - dragOffset.y());
        } else if (x < screenWidth - dockZoneRight) {
            dockSide = NotDocked;
            move(g - dragOffset);
        } else {
            dockSide = DockedRight;
            move(g.x() - width(), g.y() - dragOffset.y());
        }
    }
    QWidget::mouseMoveEvent(event);
}

void recFloatWnd::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void recFloatWnd::enterEvent(QEvent *event)
{
    if (dockSide != NotDocked)
        showFromEdge();
    QWidget::enterEvent(event);
}

void recFloatWnd::leaveEvent(QEvent *event)
{
    if (dockSide != NotDocked)
        hideToEdge();
    QWidget::leaveEvent(event);
}
