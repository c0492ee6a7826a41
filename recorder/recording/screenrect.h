#pragma once

#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// A monitor's capture rectangle: its logical top-left corner and its size in
// physical pixels; right and bottom are inclusive.
struct ScreenRect
{
    QString name;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const ScreenRect &o) const
    {
        return name == o.name && left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// What the monitor map needs to know about one screen.
struct ScreenGeometry
{
    QRect logical;
    qreal devicePixelRatio = 1.0;
};

// Monitor name to capture rectangle; iterates in text order of the names, so
// "显示器10" comes before "显示器2".
using ScreenRectMap = QMap<QString, ScreenRect>;

// The process-wide monitor map, filled by the main window at start-up.
extern ScreenRectMap screenRectMap;

// "显示器" followed by the 1-based position of the screen.
QString monitorName(int index);
// The 1-based monitor number in a name ("显示器3" -> 3); 0 when there is none.
int monitorNumber(const QString &name);

ScreenRect screenRectFor(const QString &name, const ScreenGeometry &screen);
ScreenRectMap buildScreenRectMap(const QVector<ScreenGeometry> &screens);
// The screens of the running application, in the system's order, or the
// ones set by overrideScreenGeometries (tests lay out monitors they lack).
QVector<ScreenGeometry> currentScreenGeometries();
void overrideScreenGeometries(const QVector<ScreenGeometry> &screens);
void clearScreenGeometriesOverride();

// The top-left corner that centres a window of the given logical size on a
// monitor whose capture rectangle is in physical pixels.
QPoint centeredWindowPos(const ScreenRect &rect, qreal devicePixelRatio, const QSize &window);

// The monitor a stored choice means: the named one when it is present, else
// the first monitor of the map; an empty rectangle only for an empty map.
ScreenRect chosenScreenRect(const ScreenRectMap &map, const QString &name);

// Stores a capture rectangle (physical pixels, right and bottom inclusive) in
// the recRegion keys of the settings file, in one write.
void storeRecRegion(int left, int top, int right, int bottom);
