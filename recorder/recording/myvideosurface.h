#pragma once

// The webcam window's viewfinder: turns each camera frame into an image.
// Qt Multimedia calls present() on the GUI thread (the camera object lives
// there); the image handed out is only valid while the signal runs.

#include <QAbstractVideoSurface>
#include <QImage>

class MyVideoSurface : public QAbstractVideoSurface
{
    Q_OBJECT
public:
    explicit MyVideoSurface(QObject *parent = nullptr);

    QList<QVideoFrame::PixelFormat>
    supportedPixelFormats(QAbstractVideoBuffer::HandleType handleType = QAbstractVideoBuffer::NoHandle) const override;
    bool present(const QVideoFrame &frame) override;

signals:
    // The frame as delivered, top row first; receivers that keep it copy it.
    void videoChanged(QImage image);
};
