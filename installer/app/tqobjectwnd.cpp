/*
 * Works out where a window goes: centred between its owner's left and right edges and on the
 * primary monitor's vertical middle, or within a clamp rectangle. FromScreens turns the toolkit's
 * screens into a monitor table and hands their rectangles to the core library; CenteredPosition
 * does the arithmetic; CenterOnOwner gathers the host, owner and screens and moves the host. Timer
 * messages go to the OnTimer hook before the base handler sees every message.
 */
#include "tqobjectwnd.h"

#include "tqscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TqMonitorTable TqMonitorTable::FromScreens()
{
    TqMonitorTable table;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens()) {
        // At most kMaxRecords screens are kept; the rest are ignored.
        if (int(table.records.size()) >= kMaxRecords)
            break;
        TqMonitor m;
        m.handle = screen;
        m.deviceName = screen->name();
        m.enumRect = screen->geometry();
        m.monitorRect = screen->geometry();
        m.workRect = screen->availableGeometry();
        m.primary = screen == primary;
        m.label = QStringLiteral("显示器 %1").arg(table.records.size() + 1);
        // Only the first primary screen found sets primaryIndex.
        if (m.primary && table.primaryIndex < 0)
            table.primaryIndex = int(table.records.size());
        table.records.push_back(m);
    }
    // The core library keeps the first table for its monitor union.
    std::vector<tq::TqRect> rects;
    for (const TqMonitor &m : table.records)
        rects.push_back({m.enumRect.x(), m.enumRect.y(), m.enumRect.x() + m.enumRect.width(),
                         m.enumRect.y() + m.enumRect.height()});
    tq::KeepMonitorTable(rects);
    return table;
}

QPoint CenteredPosition(const QSize &size, const TqMonitorTable &monitors, const QRect *ownerRect, const QRect &clamp,
                        const QPoint &offset)
{
    // Edges as left, top, right, bottom with right and bottom exclusive.
    struct Edges
    {
        int l = 0, t = 0, r = 0, b = 0;
    };
    const auto edges = [](const QRect &rc) { return Edges{rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height()}; };
    const int w = size.width(), h = size.height();
    // A clamp with zero or negative width or height, such as the default QRect, counts as unset.
    const bool clampSet = clamp.width() > 0 && clamp.height() > 0;
    const TqMonitor *primary = monitors.Primary();

    Edges target;
    // Clamp first, then owner, then primary monitor; with none the target stays all zero and the
    // window is centred on the origin.
    if (clampSet) {
        target = edges(clamp);
    } else if (ownerRect) {
        const Edges owner = edges(*ownerRect);
        // Without a primary monitor the owner's own top and bottom serve.
        const Edges vertical = primary ? edges(primary->enumRect) : owner;
        target = Edges{owner.l, vertical.t, owner.r, vertical.b};
    } else if (primary) {
        target = edges(primary->enumRect);
    }
    // Owner edges 100 and 900 with width 400 give x = 500 - 200 = 300; the division truncates.
    int x = (target.l + target.r) / 2 + offset.x() - w / 2;
    int y = (target.t + target.b) / 2 + offset.y() - h / 2;
    if (clampSet) {
        const Edges c = edges(clamp);
        if (x < c.l)
            x = c.l;
        else if (x + w > c.r)
            x = c.r - w;
        if (y < c.t)
            y = c.t;
        else if (y + h > c.b)
            y = c.b - h;
    }
    return QPoint(x, y);
}

void CTqObjectWnd::PlaceCentered()
{
    CenterOnOwner(QRect(), QPoint(0, 0));
}

void CTqObjectWnd::CenterOnOwner(const QRect &clamp, const QPoint &offset)
{
    QWidget *host = GetHWND();
    if (!host)
        return;
    // The owner in the window system's sense: the window this one stays over.
    const QWidget *owner = host->parentWidget() ? host->parentWidget()->window() : nullptr;
    // A hidden or minimised owner is ignored, so the window centres on the primary monitor
    // instead.
    const bool ownerShown = owner && owner->isVisible() && !owner->isMinimized();
    const QRect ownerRect = ownerShown ? owner->frameGeometry() : QRect();
    const QPoint pos =
        CenteredPosition(host->size(), TqMonitorTable::FromScreens(), ownerShown ? &ownerRect : nullptr, clamp, offset);
    host->move(pos);
}

qintptr CTqObjectWnd::OnCustomMessage(unsigned msg, quintptr wParam, qintptr lParam, bool &handled)
{
    if (msg == DuiLib::WM_TIMER)
        OnTimer(msg, wParam, lParam, handled);
    // Timers still go on to the base handler, with handled as OnTimer left it.
    return DuiLib::WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

qintptr CTqObjectWnd::OnTimer(unsigned, quintptr, qintptr, bool &)
{
    // No timers by default; the main frame overrides this.
    return 0;
}
