// Windows that both render programs (render_windows and render_textroom)
// build with the same stored settings.
#pragma once

#include "recording/timerdialog.h"
#include "store/settingsstore.h"

#include <QString>

// The timed-recording dialog ending after hour:30:15, on (the last end
// action, every time) or off (this time only).
inline TimerDialog *timerDialog(bool on, int hour)
{
    writeIni("control", "recEndTimerEnable", on ? "1" : "0");
    writeIni("control", "recEndTimer_h", QString::number(hour));
    writeIni("control", "recEndTimer_m", "30");
    writeIni("control", "recEndTimer_s", "15");
    writeIni("control", "recEndTimer_endId", on ? "3" : "0");
    writeIni("control", "recEndTimer_thisTime", on ? "0" : "1");
    return new TimerDialog;
}
