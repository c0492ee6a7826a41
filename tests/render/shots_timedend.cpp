// The timed-recording dialog and the monitor pop-up menu widget.
#include "rendersupport.h"
#include "shots.h"

#include "recording/screenpopmenuwidget.h"
#include "recording/screenrect.h"

namespace {

// Builds the given number of 1920×1080 monitors at ratio 1, side by side at x = 1920·i, installs
// their map globally, then makes the menu in the given mode.
ScreenPopMenuWidget *screenPopMenu(int monitors, int mode)
{
    QVector<ScreenGeometry> screens;
    for (int i = 0; i < monitors; ++i)
        screens.append({QRect(1920 * i, 0, 1920, 1080), 1.0});
    // The global map is replaced before the menu is created, so each shot starts from exactly
    // these monitors and not from those of an earlier shot.
    screenRectMap = buildScreenRectMap(screens);
    auto *menu = new ScreenPopMenuWidget;
    menu->setMode(mode);
    return menu;
}

} // namespace

CORRABEC_SHOT("timerdialog_off", [] { return timerDialog(false, 0); });
CORRABEC_SHOT("timerdialog_on", [] { return timerDialog(true, 0); });
CORRABEC_SHOT("screenpopmenu_one_monitor", [] { return screenPopMenu(1, 1); });
CORRABEC_SHOT("screenpopmenu_two_monitors", [] { return screenPopMenu(2, 0); });
