#pragma once

// The webcam window: a frameless window floating above the others that shows
// the chosen camera's live picture, moved by its middle and resized at its
// edges, with a button row to pin, flip, minimise and close. The camera, its
// surface and the window all live on the GUI thread.

#include <QCameraInfo>
#include <QImage>
#include <QMainWindow>
#include <QPoint>

class QCamera;
class MyVideoSurface;

namespace Ui {
class CameraWindow;
}

class CameraWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit CameraWindow(QWidget *parent = nullptr);
    ~CameraWindow() override;

    void openCamera(const QCameraInfo &info);
    void stopCamera();

    // For tests: the camera object (none before the first openCamera) and
    // the surface frames arrive through.
    QCamera *currentCamera() const { return camera; }
    MyVideoSurface *videoSurface() const { return surface; }
    bool isPinned() const { return pinned; }

signals:
    void closeCameraSignal();

public slots:
    void on_btn_pin_clicked();
    void on_btn_hor_clicked();
    void on_btn_ver_clicked();
    void on_btn_min_clicked();
    void on_btn_close_clicked();
    void videoChangedslot(QImage curFrame);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void newSurface();
    void useCamera(QCamera *newCamera);
    void applyPin();
    void coverFrame();

    Ui::CameraWindow *ui = nullptr;
    bool pinned = false;
    bool flipVertical = false;
    bool flipHorizontal = false;
    QPoint startPos;
    QPoint pressGlobalPos;
    bool pressed = false;
    int dragZone = 22;
    QCamera *camera = nullptr;
    MyVideoSurface *surface = nullptr;
};
