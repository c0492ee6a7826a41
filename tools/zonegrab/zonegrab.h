#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class ZoneOverlay;

// The region picker: a translucent overlay on every monitor, a rectangle
// dragged with the left button, and the rectangle stored as the recRegion
// keys (physical pixels, right and bottom inclusive) of the APP.ini it was
// given. A drag smaller than the least region (store/leastregion.h) picks the
// least region, grown away from where the drag began on that monitor, and
// shows so while dragging. Escape ends it without writing.
class ZoneGrab : public QObject
{
    Q_OBJECT
public:
    enum ExitCode { Stored = 0, Cancelled = 1, Usage = 2, NotStored = 3 };

    explicit ZoneGrab(const QString &iniPath, QObject *parent = nullptr);
    ~ZoneGrab() override;

    // Covers every screen with an overlay.
    void start();

    // The rectangle between two pointer positions, corners included, grown
    // to the least region within bounds (the monitor the drag began on)
    // unless the two are the same point.
    static QRect pickedRect(const QPoint &from, const QPoint &to, const QRect &bounds);

    // Pointer and key handling of the overlays (global coordinates).
    void press(const QPoint &global);
    void drag(const QPoint &global);
    void release(const QPoint &global);
    void cancel();

    bool hasSelection() const { return selecting; }
    QRect selection() const { return pickedRect(from, to, bounds); }

signals:
    void finished(int exitCode);

private:
    void grabKeyboardSoon(int attemptsLeft);
    void repaintOverlays();

    QString iniPath;
    QList<ZoneOverlay *> overlays;
    bool selecting = false;
    QPoint from;
    QPoint to;
    QRect bounds; // the monitor under from
};
