#pragma once

#include <QPixmap>
#include <QWidget>

class QScreen;
class ZoneGrab;

// The dimming cover of one monitor: the monitor as it looked when the picker
// opened, dimmed except for the part of the selection that lies on it, with
// the selection's size.
class ZoneOverlay : public QWidget
{
    Q_OBJECT
public:
    // picture: the monitor taken before any cover was mapped.
    ZoneOverlay(ZoneGrab *grab, QScreen *screen, const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZoneGrab *grab;
    QPixmap picture;
};
