// The timed-recording dialog and the monitor pop-up menu widget.
#include "shots.h"

#include "recording/screenpopmenuwidget.h"
#include "recording/screenrect.h"
#include "recording/timerdialog.h"
#include "store/settingsstore.h"

namespace {

TimerDialog *timerDialog(bool on)
{
    writeIni("control", "recEndTimerEnable", on ? "1" : "0");
    writeIni("control", "recEndTimer_h", "0");
    writeIni("control", "recEndTimer_m", "30");
    writeIni("control", "recEndTimer_s", "15");
    writeIni("control", "recEndTimer_endId", on ? "3" : "0");
    writeIni("control", "recEndTimer_thisTime", on ? "0" : "1");
    return new TimerDialog;
}

ScreenPopMenuWidget *screenPopMenu(int monitors, int mode)
{
    QVector<ScreenGeometry> screens;
    for (int i = 0; i < monitors; ++i)
        screens.append({QRect(1920 * i, 0, 1920, 1080), 1.0});
    screenRectMap = buildScreenRectMap(screens);
    auto *menu = new ScreenPopMenuWidget;
    menu->setMode(mode);
    return menu;
}

} // namespace

CORRABEC_SHOT("timerdialog_off", [] { return timerDialog(false); });
CORRABEC_SHOT("timerdialog_on", [] { return timerDialog(true); });
CORRABEC_SHOT("screenpopmenu_one_monitor", [] { return screenPopMenu(1, 1); });
CORRABEC_SHOT("screenpopmenu_two_monitors", [] { return screenPopMenu(2, 0); });
