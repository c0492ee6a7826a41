/*
 * Builds the process-wide map from monitor names to capture rectangles, working from each screen's
 * logical geometry and pixel ratio. The geometry comes either from the live screens or from a set
 * laid down by overrideScreenGeometries. Name helpers turn a 1-based position into a name and
 * back. chosenScreenRect resolves a stored name, falling back to the first monitor.
 * centeredWindowPos goes from a physical size back to a logical position. storeRecRegion writes a
 * rectangle to the settings file.
 */
#include "recording/screenrect.h"

#include "store/settingsstore.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

ScreenRectMap screenRectMap;

namespace {
const QString kMonitorPrefix = QStringLiteral("显示器");
// While this is set, currentScreenGeometries returns overriddenGeometries and never asks the
// system; clearScreenGeometriesOverride resets both.
bool geometriesOverridden = false;
QVector<ScreenGeometry> overriddenGeometries;
} // namespace

QString monitorName(int index)
{
    return kMonitorPrefix + QString::number(index);
}

// Removes every occurrence of the prefix and parses what is left as a decimal number. The prefix
// alone, trailing text that is not a number, zero or a negative number all give 0.
int monitorNumber(const QString &name)
{
    QString digits = name;
    digits.remove(kMonitorPrefix);
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    return ok && n > 0 ? n : 0;
}

ScreenRect screenRectFor(const QString &name, const ScreenGeometry &screen)
{
    ScreenRect r;
    r.name = name;
    r.left = screen.logical.x();
    r.top = screen.logical.y();
    // The engine captures physical pixels starting at the logical corner.
    const int physicalWidth = static_cast<int>(screen.logical.width() * screen.devicePixelRatio);
    const int physicalHeight = static_cast<int>(screen.logical.height() * screen.devicePixelRatio);
    r.right = r.left + physicalWidth - 1;
    r.bottom = r.top + physicalHeight - 1;
    return r;
}

ScreenRectMap buildScreenRectMap(const QVector<ScreenGeometry> &screens)
{
    ScreenRectMap map;
    for (int i = 0; i < screens.size(); ++i) {
        // Names follow the position in the vector, so each name is unique and no insert overwrites
        // another.
        const QString name = monitorName(i + 1);
        map.insert(name, screenRectFor(name, screens.at(i)));
    }
    return map;
}

void overrideScreenGeometries(const QVector<ScreenGeometry> &screens)
{
    geometriesOverridden = true;
    overriddenGeometries = screens;
}

void clearScreenGeometriesOverride()
{
    geometriesOverridden = false;
    overriddenGeometries.clear();
}

QVector<ScreenGeometry> currentScreenGeometries()
{
    if (geometriesOverridden)
        return overriddenGeometries;
    QVector<ScreenGeometry> result;
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        result.append({screen->geometry(), screen->devicePixelRatio()});
    return result;
}

QPoint centeredWindowPos(const ScreenRect &rect, qreal devicePixelRatio, const QSize &window)
{
    // A zero or negative ratio counts as 1, so the division below never divides by zero or flips
    // the position.
    if (devicePixelRatio <= 0)
        devicePixelRatio = 1.0;
    // The half width is converted to logical pixels before the logical left is added. For example,
    // left 0, right 3839, ratio 2 and a window 800 wide give 3840 / 4 + 0 - 400 = 560.
    // window.width() / 2 is integer division, and trunc rounds toward zero.
    const double x = (rect.right - rect.left + 1) / (2 * devicePixelRatio) + rect.left - (window.width() / 2);
    const double y = (rect.bottom - rect.top + 1) / (2 * devicePixelRatio) + rect.top - (window.height() / 2);
    return QPoint(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
}

ScreenRect chosenScreenRect(const ScreenRectMap &map, const QString &name)
{
    const auto it = map.constFind(name);
    if (it != map.constEnd())
        return it.value();
    // No stored or no present monitor: the first one, never an empty region.
    const auto first = map.constFind(monitorName(1));
    if (first != map.constEnd())
        return first.value();
    // Without a monitor named with 1, the first key in text order is used.
    return map.isEmpty() ? ScreenRect() : map.first();
}

void storeRecRegion(int left, int top, int right, int bottom)
{
    // All four keys go to the recRegion group in one call, so no reader sees a half-written
    // rectangle.
    writeIniFile(appIniPath(), QStringLiteral("recRegion"),
                 {{QStringLiteral("left"), QString::number(left)},
                  {QStringLiteral("right"), QString::number(right)},
                  {QStringLiteral("top"), QString::number(top)},
                  {QStringLiteral("bottom"), QString::number(bottom)}});
}
