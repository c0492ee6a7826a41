// The region picker's state: the covers, the drag and the stored result.
// GUI thread only.
#include "zonegrab.h"

#include "zoneoverlay.h"

#include "store/leastregion.h"
#include "store/settingsstore.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

ZoneGrab::ZoneGrab(const QString &iniPath, QObject *parent)
    : QObject(parent)
    , iniPath(iniPath)
{ }

ZoneGrab::~ZoneGrab()
{
    qDeleteAll(overlays);
}

void ZoneGrab::start()
{
    // Every monitor is taken before the first cover maps, so no picture
    // holds a cover.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QPixmap> pictures;
    for (QScreen *screen : screens)
        pictures << screen->grabWindow(0);
    for (int i = 0; i < screens.size(); ++i) {
        auto *overlay = new ZoneOverlay(this, screens[i], pictures[i]);
        overlays << overlay;
        overlay->show();
    }
    if (!overlays.isEmpty())
        grabKeyboardSoon(40);
}

// Without a window manager nobody hands the overlay the focus; a keyboard
// grab makes sure Escape arrives. The window has to be viewable first.
void ZoneGrab::grabKeyboardSoon(int attemptsLeft)
{
    ZoneOverlay *first = overlays.first();
    first->activateWindow();
    if (first->windowHandle() && first->isVisible() && first->windowHandle()->setKeyboardGrabEnabled(true))
        return;
    if (attemptsLeft > 0)
        QTimer::singleShot(50, this, [this, attemptsLeft] { grabKeyboardSoon(attemptsLeft - 1); });
}

QRect ZoneGrab::pickedRect(const QPoint &from, const QPoint &to, const QRect &bounds)
{
    const QRect dragged = QRect(from, to).normalized();
    return from == to ? dragged : grownToLeastRegion(dragged, from, bounds);
}

void ZoneGrab::press(const QPoint &global)
{
    selecting = true;
    from = to = global;
    const QScreen *screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    bounds = screen ? screen->geometry() : QRect(global, QSize(kLeastRegionSide, kLeastRegionSide));
    repaintOverlays();
}

void ZoneGrab::drag(const QPoint &global)
{
    if (!selecting)
        return;
    to = global;
    repaintOverlays();
}

void ZoneGrab::release(const QPoint &global)
{
    if (!selecting)
        return;
    to = global;
    // A click without a drag picks nothing; the user can drag again.
    if (from == to) {
        selecting = false;
        repaintOverlays();
        return;
    }
    const QRect r = selection();
    const bool stored = writeIniFile(iniPath, QStringLiteral("recRegion"),
                                     {{QStringLiteral("left"), QString::number(r.left())},
                                      {QStringLiteral("top"), QString::number(r.top())},
                                      {QStringLiteral("right"), QString::number(r.right())},
                                      {QStringLiteral("bottom"), QString::number(r.bottom())}});
    if (!stored)
        QTextStream(stderr) << "Zonegrab: cannot store the region in " << iniPath << "\n";
    emit finished(stored ? Stored : NotStored);
}

void ZoneGrab::cancel()
{
    emit finished(Cancelled);
}

void ZoneGrab::repaintOverlays()
{
    for (ZoneOverlay *overlay : qAsConst(overlays))
        overlay->update();
}
