// The light question box of the setup program, at 100 % and at 200 %.
#include "shots.h"

#include "skinresource.h"
#include "tqwhitemsgbox.h"

namespace {

QWidget *whiteQuestion(int dpi)
{
    SetGlobalDpi(dpi);
    static const bool loaded = LoadSkinResource();
    Q_UNUSED(loaded)
    // The box's own skin lies in the program folder's skin/.
    DuiLib::CPaintManagerUI::SetResourcePath(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/skin"));
    auto *box = new CTqWhiteMsgBox; // deletes itself with its window
    box->Create(nullptr, QStringLiteral("Velmora"));
    DuiLib::CPaintManagerUI &pm = box->PaintManager();
    pm.FindControl(QStringLiteral("tq_txt_title"))->SetText(QStringLiteral("确定删除这个录像吗？"));
    pm.FindControl(QStringLiteral("tq_txt_msg"))->SetText(QStringLiteral("本地文件也会同步删除"));
    return box->GetHWND();
}

} // namespace

CORRABEC_SHOT("installer_white_question_100", [] { return whiteQuestion(96); });
CORRABEC_SHOT("installer_white_question_200", [] { return whiteQuestion(192); });
