// The webcam window with a picture, and the main window's sound, quality,
// frame-rate and camera menus as they open (scripted engine, no camera).
#include "shots.h"

#include "recording/camerawindow.h"
#include "recording/mainwindow.h"
#include "recording/myvideosurface.h"
#include "store/settingsstore.h"
#include "windowkit/popmenuwidgetbase.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>
#include <QVideoFrame>

namespace {

// A sky over a meadow, so the picture's top and bottom differ.
QImage scene()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor("#4A90D9"));
    sky.setColorAt(1, QColor("#BFE0F7"));
    p.fillRect(0, 0, 640, 300, sky);
    p.fillRect(0, 300, 640, 180, QColor("#4E9A3A"));
    p.setBrush(QColor("#F5D547"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(120, 90), 45, 45);
    return image;
}

// The main window's menu at index (camera, sound, quality, frame rate), taken
// out of its window; the window goes with it.
QWidget *mainWindowMenu(int index)
{
    writeIni("rec", "recDir", QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/render-empty");
    auto *window = new MainWindow;
    auto *menu = window->findChildren<PopMenuWidgetBase *>(QString(), Qt::FindDirectChildrenOnly).at(index);
    menu->setParent(nullptr, menu->windowFlags());
    QObject::connect(menu, &QObject::destroyed, window, &QObject::deleteLater);
    return menu;
}

} // namespace

CORRABEC_SHOT("camerawindow", [] {
    auto *window = new CameraWindow;
    window->show();
    window->videoSurface()->present(QVideoFrame(scene()));
    window->hide();
    return window;
});
CORRABEC_SHOT("menu_camera", [] { return mainWindowMenu(0); });
CORRABEC_SHOT("menu_sound", [] { return mainWindowMenu(1); });
CORRABEC_SHOT("menu_quality", [] { return mainWindowMenu(2); });
CORRABEC_SHOT("menu_framerate", [] { return mainWindowMenu(3); });
