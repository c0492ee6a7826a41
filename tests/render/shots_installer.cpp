// The setup program's windows: the welcome page at 100 % and at 200 %, and
// the question box over the dimmed main window.
#include "shots.h"

#include "skinresource.h"
#include "tqmainframe.h"
#include "tqmsgbox.h"

#include <QTimer>

namespace {

// The process DPI is read when a window is made and when it is drawn, so each
// shot sets its own before its window exists.
QWidget *welcome(int dpi)
{
    SetGlobalDpi(dpi);
    static const bool loaded = LoadSkinResource();
    Q_UNUSED(loaded)
    auto *frame = new TqMainFrame; // deletes itself with its window
    frame->Create(nullptr, QStringLiteral("Velmora"));
    return frame->GetHWND();
}

} // namespace

CORRABEC_SHOT("installer_welcome_100", [] { return welcome(96); });
CORRABEC_SHOT("installer_welcome_200", [] { return welcome(192); });
