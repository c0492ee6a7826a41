// The setup program's windows: the welcome page at 100 % and at 200 %, and
// the close question.
#include "shots.h"

#include "skinresource.h"
#include "tqmainframe.h"
#include "tqmsgbox.h"

namespace {

// The process DPI is read when a window is made and when it is drawn, so each
// shot sets its own before its window exists.
template <typename Window>
Window *make(int dpi)
{
    SetGlobalDpi(dpi);
    static const bool loaded = LoadSkinResource();
    Q_UNUSED(loaded)
    auto *window = new Window; // deletes itself with its window
    window->Create(nullptr, QStringLiteral("Velmora"));
    return window;
}

QWidget *welcome(int dpi)
{
    return make<TqMainFrame>(dpi)->GetHWND();
}

QWidget *closeQuestion()
{
    CTqMsgBox *box = make<CTqMsgBox>(96);
    DuiLib::CPaintManagerUI &pm = box->PaintManager();
    pm.FindControl(QStringLiteral("tq_txt_title"))->SetText(QStringLiteral("确定关闭？"));
    pm.FindControl(QStringLiteral("tq_txt_msg"))->SetText(QStringLiteral("关闭后将中断安装流程"));
    return box->GetHWND();
}

} // namespace

CORRABEC_SHOT("installer_welcome_100", [] { return welcome(96); });
CORRABEC_SHOT("installer_welcome_200", [] { return welcome(192); });
CORRABEC_SHOT("installer_close_question", closeQuestion);
