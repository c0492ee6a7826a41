#pragma once

#include <QWidget>

class QScreen;
class ZoneGrab;

// The dimming cover of one monitor; shows the part of the selection that lies
// on its monitor, with the selection's size.
class ZoneOverlay : public QWidget
{
    Q_OBJECT
public:
    ZoneOverlay(ZoneGrab *grab, QScreen *screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZoneGrab *grab;
};
