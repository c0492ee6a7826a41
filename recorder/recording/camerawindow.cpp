// The webcam window (see camerawindow.h). GUI thread only.

#include "recording/camerawindow.h"
#include "ui_camerawindow.h"

#include "ScnLib.h"
#include "recording/myvideosurface.h"
#include "recording/regionwnd.h"
#include "xwindow.h"

#include <QCamera>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Off: the normal, hover and pressed pictures; on: the hover picture also as the normal one.
QString toggleStyle(const QString &button, const QString &normal, const QString &hover, const QString &press, bool on)
{
    return QStringLiteral("#%1{border-image: url(%2);}#%1:hover{border-image: url(%3);}"
                          "#%1:pressed{border-image: url(%4);}")
        .arg(button, on ? hover : normal, hover, press);
}

QString horStyle(bool on)
{
    return toggleStyle("btn_hor", ":/Resources/camera/btn_flip_horizontally.png",
                       ":/Resources/camera/btn_flip_horizontally_hover.png",
                       ":/Resources/camera/btn_flip_horizontally_press.png", on);
}

QString verStyle(bool on)
{
    return toggleStyle("btn_ver", ":/Resources/camera/btn_vertical_flip.png",
                       ":/Resources/camera/btn_vertical_flip_hover.png",
                       ":/Resources/camera/btn_vertical_flip_press.png", on);
}

QString pinStyle(bool on)
{
    return toggleStyle("btn_pin", on ? ":/Resources/camera/btn_top_nail_up.png" : ":/Resources/camera/btn_top.png",
                       ":/Resources/camera/btn_top_hover.png", ":/Resources/camera/btn_top_press.png", false);
}

} // namespace

CameraWindow::CameraWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::CameraWindow)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Closing the main window ends the program even while the webcam shows.
    setAttribute(Qt::WA_QuitOnClose, false);

    pinned = false;
    flipVertical = false;
    flipHorizontal = false;
    on_btn_pin_clicked(); // a new window is pinned

    ui->btn_hor->setToolTip(QStringLiteral("左右翻转"));
    ui->btn_ver->setToolTip(QStringLiteral("上下翻转"));
    ui->btn_min->setToolTip(QStringLiteral("最小化"));
    ui->btn_close->setToolTip(QStringLiteral("关闭"));
    ui->btn_hor->setStyleSheet(horStyle(false));
    ui->btn_ver->setStyleSheet(verStyle(false));
    setMouseTracking(true);

    // No camera object until one is opened: making one loads the camera back
    // end, which takes seconds, and the main window makes this window at its
    // start. The surface is ready for the first camera.
    newSurface();
    setMinimumSize(250, 90);
}

CameraWindow::~CameraWindow()
{
    delete camera;
    delete ui;
}

void CameraWindow::newSurface()
{
    delete surface;
    surface = new MyVideoSurface(this);
    connect(surface, &MyVideoSurface::videoChanged, this, &CameraWindow::videoChangedslot);
}

// The camera object is owned here; a new surface is its viewfinder.
void CameraWindow::useCamera(QCamera *newCamera)
{
    delete camera;
    camera = newCamera;
    camera->setParent(nullptr);
    newSurface();
    camera->setCaptureMode(QCamera::CaptureStillImage);
    camera->setViewfinder(surface);
}

void CameraWindow::openCamera(const QCameraInfo &info)
{
    // Such a device is not a webcam that shows a picture.
    if (info.description().toUpper().contains(QStringLiteral("NVIDIA"))) {
        ui->label->hide();
        return;
    }
    ui->label->show();
    useCamera(new QCamera(info));
    camera->start();
}

void CameraWindow::stopCamera()
{
    if (camera)
        camera->stop();
    hide();
}

void CameraWindow::on_btn_pin_clicked()
{
    pinned = !pinned;
    ui->btn_pin->setToolTip(pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
    ui->btn_pin->setStyleSheet(pinStyle(pinned));
    applyPin();
}

// The window manager's "above" state, switched on the live window without
// hiding, moving or resizing it. Qt's own flag follows, so that a later map
// (hide and show) writes the same state.
void CameraWindow::applyPin()
{
    if (QWindow *native = windowHandle()) {
        native->setFlag(Qt::WindowStaysOnTopHint, pinned);
        setWindowAbove(native->winId(), pinned);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, pinned); // no native window yet: nothing to hide
    }
}

void CameraWindow::on_btn_hor_clicked()
{
    flipHorizontal = !flipHorizontal;
    ui->btn_hor->setStyleSheet(horStyle(flipHorizontal));
    ScnLib_SetWebcamDirection(flipHorizontal ? 1 : 0, flipVertical ? 1 : 0);
}

void CameraWindow::on_btn_ver_clicked()
{
    flipVertical = !flipVertical;
    ui->btn_ver->setStyleSheet(verStyle(flipVertical));
    ScnLib_SetWebcamDirection(flipHorizontal ? 1 : 0, flipVertical ? 1 : 0);
}

void CameraWindow::on_btn_min_clicked()
{
    showMinimized();
}

void CameraWindow::on_btn_close_clicked()
{
    if (camera)
        camera->stop();
    emit closeCameraSignal(); // the main window hides this window
}

void CameraWindow::coverFrame()
{
    ui->widget_camera->setGeometry(ui->frame->geometry());
    ui->label->setGeometry(ui->frame->geometry());
}

// Frames arrive top row first (the surface turns bottom-up ones upright), so
// with both flips off the picture is shown as delivered.
void CameraWindow::videoChangedslot(QImage curFrame)
{
    coverFrame();
    const QImage shown = curFrame.mirrored(flipHorizontal, flipVertical);
    ui->label->setPixmap(
        QPixmap::fromImage(shown).scaled(ui->label->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}

void CameraWindow::enterEvent(QEvent *event)
{
    ui->widget->show();
    QMainWindow::enterEvent(event);
}

void CameraWindow::leaveEvent(QEvent *event)
{
    ui->widget->hide();
    QMainWindow::leaveEvent(event);
}

void CameraWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    coverFrame();
}

void CameraWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        pressed = true;
        startPos = pos();
        pressGlobalPos = event->globalPos();
        dragZone = regionWnd::zoneAt(event->pos(), size());
    }
    QMainWindow::mousePressEvent(event);
}

void CameraWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (isMaximized())
        return;
    setCursor(regionWnd::cursorForZone(regionWnd::zoneAt(event->pos(), size())));
    if (event->buttons() == Qt::LeftButton && pressed) {
        const QPoint d = event->globalPos() - pressGlobalPos;
        if (dragZone == 22) {
            setCursor(Qt::ArrowCursor);
            move(startPos + d);
        } else {
            setGeometry(regionWnd::resizedByZone(geometry(), dragZone, d));
            coverFrame();
            pressGlobalPos = event->globalPos();
        }
    }
    QMainWindow::mouseMoveEvent(event);
}

// Compiled here rather than in the library-wide moc unit, so programs and
// tests that never use the webcam window do not need an engine to link.
#include "moc_camerawindow.cpp"
