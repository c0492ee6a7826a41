#include "tqinstallpages.h"

#include "tqmainframe.h"
#include "tqmsgbox.h"

using namespace DuiLib;

CTqInstallPageBase::CTqInstallPageBase(CPaintManagerUI *pm, int index)
    : m_pm(pm)
    , m_index(index)
{
    BindNotify(DUI_MSGTYPE_CLICK, [this](TNotifyUI &msg) { OnClick(msg); });
}

CControlUI *CTqInstallPageBase::Find(const QString &name) const
{
    return m_pm ? m_pm->FindControl(name) : nullptr;
}

void CTqInstallPageBase::InitPage()
{
    // Page 0's buttons carry no number; the others end in the page's.
    const QString suffix = m_index ? QString::number(m_index) : QString();
    m_root = Find(QStringLiteral("verroot%1").arg(m_index));
    m_minBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("minbtn") + suffix));
    m_closeBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("closebtn") + suffix));
}

void CTqInstallPageBase::OnPageCommand(int command, int a, int b)
{
    if (command == TqMainFrame::CMD_POST && Owner())
        Owner()->OnPageCommand(command, a, b);
}

void CTqInstallPageBase::OnClick(TNotifyUI &msg)
{
    if (!msg.pSender || !m_pm || !m_pm->GetWindow())
        return;
    if (msg.pSender == m_minBtn)
        m_pm->GetWindow()->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (msg.pSender == m_closeBtn)
        AskClose();
}

void CTqInstallPageBase::AskClose()
{
    const std::weak_ptr<int> alive = m_alive;
    int result = CTqMsgBox::ResultClosed;
    {
        CTqDimOverlay dim(*m_pm);
        result = ShowMessageBox(m_pm->GetPaintWindow(), QStringLiteral("Velmora"), QStringLiteral("确定关闭？"),
                                QStringLiteral("关闭后将中断安装流程"), QStringLiteral("确定"), QStringLiteral("取消"),
                                QString(), 0x10CC0000, 0x100, true);
    }
    // The main window may have closed itself while the box was open.
    if (alive.expired() || !m_pm->GetWindow())
        return;
    if (result == CTqMsgBox::ResultOk)
        m_pm->GetWindow()->PostMessage(WM_CLOSE, 0, 0);
}
