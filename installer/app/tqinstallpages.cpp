/*
 * Implements the main window's install pages: welcome with an agreement box, folder and shortcut
 * choices, progress, and done. Each page binds click and selection notices when it is built, looks
 * up its controls by name in InitPage, and leaves a missing control null, which every use checks.
 * Page changes and posted commands travel up the owner link to the main window. The folder page
 * reads and writes the shared InstallSettings record. Closing goes through a confirmation box
 * followed by a posted WM_CLOSE.
 */
#include "tqinstallpages.h"

#include "deployment.h"
#include "installsettings.h"
#include "tqmainframe.h"
#include "tqmsgbox.h"
#include "tqutils.h"

#include <cmath>

using namespace DuiLib;

CTqInstallPageBase::CTqInstallPageBase(CPaintManagerUI *pm, int index)
    : m_pm(pm)
    , m_index(index)
{
    BindNotify(DUI_MSGTYPE_CLICK, [this](TNotifyUI &msg) { OnClick(msg); });
    BindNotify(DUI_MSGTYPE_SELECTCHANGED, [this](TNotifyUI &msg) { OnSelectChanged(msg); });
}

CControlUI *CTqInstallPageBase::Find(const QString &name) const
{
    // A page without a paint manager finds nothing, so all of its controls stay null.
    return m_pm ? m_pm->FindControl(name) : nullptr;
}

void CTqInstallPageBase::InitPage()
{
    // Page 0's buttons carry no number; the others end in the page's.
    const QString suffix = m_index ? QString::number(m_index) : QString();
    // For example, page 2 looks up verroot2, minbtn2 and closebtn2, while page 0 looks up
    // verroot0, minbtn and closebtn.
    m_root = Find(QStringLiteral("verroot%1").arg(m_index));
    m_minBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("minbtn") + suffix));
    m_closeBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("closebtn") + suffix));
}

void CTqInstallPageBase::OnPageCommand(int command, int a, int b)
{
    // Only CMD_POST goes up to the owner; any other command stops here.
    if (command == TqMainFrame::CMD_POST && Owner())
        Owner()->OnPageCommand(command, a, b);
}

void CTqInstallPageBase::ShowPage(int page)
{
    // Through the owner link; a page without an owner keeps the command.
    if (Owner())
        Owner()->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, page, 0);
    else
        OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, page, 0);
}

void CTqInstallPageBase::OnClick(TNotifyUI &msg)
{
    // The window is needed both to minimize and to post the close.
    if (!msg.pSender || !m_pm || !m_pm->GetWindow())
        return;
    if (msg.pSender == m_minBtn)
        m_pm->GetWindow()->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (msg.pSender == m_closeBtn)
        AskClose();
}

void CTqInstallPageBase::AskClose()
{
    // This weak copy is taken before the modal box runs its own loop. If the page is destroyed
    // meanwhile, the copy expires and no member is touched afterwards.
    const std::weak_ptr<int> alive = m_alive;
    int result = CTqMsgBox::ResultClosed;
    {
        // The dimming lasts only while the box is open and is gone before the answer is acted on.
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

// ---------------------------------------------------------------- welcome

void CTqInstallPage0::InitPage()
{
    CTqInstallPageBase::InitPage();
    m_protocalOpt = dynamic_cast<COptionUI *>(Find(QStringLiteral("protocalOpt")));
    m_installBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("installBtn")));
    m_protocalBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("tq_btn_protocal")));
    m_customBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("customBtn")));
}

void CTqInstallPage0::OnClick(TNotifyUI &msg)
{
    if (!msg.pSender)
        return;
    // Install goes straight to the progress page and skips the folder page, while custom goes to
    // the folder page.
    if (msg.pSender == m_installBtn)
        ShowPage(2);
    else if (msg.pSender == m_customBtn)
        ShowPage(1);
    else if (msg.pSender == m_protocalBtn)
        ShellOpen(setupAgreementUrl());
    else
        CTqInstallPageBase::OnClick(msg);
}

void CTqInstallPage0::OnSelectChanged(TNotifyUI &msg)
{
    if (!msg.pSender || msg.pSender != m_protocalOpt)
        return;
    // Both buttons follow the agreement box, so clearing it disables installing.
    const bool agreed = m_protocalOpt->IsSelected();
    if (m_customBtn)
        m_customBtn->SetEnabled(agreed);
    if (m_installBtn)
        m_installBtn->SetEnabled(agreed);
}

// ---------------------------------------------------------------- installation folder

void CTqInstallPage1::InitPage()
{
    CTqInstallPageBase::InitPage();
    m_goBackBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("gobackbtn")));
    m_installBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("installBtn1")));
    m_desktopShortCutOpt = dynamic_cast<COptionUI *>(Find(QStringLiteral("desktopShortCutOpt")));
    m_addTaskbarOpt = dynamic_cast<COptionUI *>(Find(QStringLiteral("addtaskbarOpt")));
    m_pathLab = dynamic_cast<CLabelUI *>(Find(QStringLiteral("pathLab")));
    m_modifyBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("modifyBtn")));
    m_desktopShortCutLab = Find(QStringLiteral("rz_desktop_short_cut"));
    m_quickStartLab = Find(QStringLiteral("rz_quick_start_up_lab"));
    m_installPathLab = Find(QStringLiteral("rz_install_path"));
    m_pathRoot = Find(QStringLiteral("rz_hor_path_root"));

    InstallSettings &settings = InstallSettings::Instance();
    if (m_pathLab)
        m_pathLab->SetText(settings.installDir);
    // Read both flags first: each change notice writes its flag back.
    const bool desktop = settings.desktopShortcut;
    const bool quickLaunch = settings.quickLaunch;
    if (m_desktopShortCutOpt)
        m_desktopShortCutOpt->Selected(desktop, true);
    if (m_addTaskbarOpt)
        m_addTaskbarOpt->Selected(quickLaunch, true);
}

void CTqInstallPage1::OnClick(TNotifyUI &msg)
{
    if (!msg.pSender)
        return;
    if (msg.pSender == m_installBtn) {
        ShowPage(2);
    } else if (msg.pSender == m_goBackBtn) {
        ShowPage(0);
    } else if (msg.pSender == m_modifyBtn) {
        InstallSettings &settings = InstallSettings::Instance();
        // An empty result means the chooser was cancelled, and the setting stays as it was.
        const QString chosen = BrowseForFolder(m_pm ? m_pm->GetPaintWindow() : nullptr, settings.installDir);
        if (chosen.isEmpty())
            return;
        // The folder is made by the package, not here.
        settings.installDir =
            chosen + (chosen.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QStringLiteral("Corrabec");
        if (m_pathLab)
            m_pathLab->SetText(settings.installDir);
    } else {
        CTqInstallPageBase::OnClick(msg);
    }
}

void CTqInstallPage1::OnSelectChanged(TNotifyUI &msg)
{
    if (!msg.pSender)
        return;
    // Each box writes its flag straight into the shared record, where the download thread reads
    // it.
    if (msg.pSender == m_desktopShortCutOpt)
        InstallSettings::Instance().desktopShortcut = m_desktopShortCutOpt->IsSelected();
    else if (msg.pSender == m_addTaskbarOpt)
        InstallSettings::Instance().quickLaunch = m_addTaskbarOpt->IsSelected();
}

// ---------------------------------------------------------------- progress

void CTqInstallPage2::InitPage()
{
    CTqInstallPageBase::InitPage();
    m_installPrg = dynamic_cast<CProgressUI *>(Find(QStringLiteral("installPrg")));
    m_installProgLab = dynamic_cast<CLabelUI *>(Find(QStringLiteral("installproglab")));
    // The bar and label start at 0 each time the page is set up.
    SetProgress(0);
}

void CTqInstallPage2::SetProgress(double value)
{
    // Truncates toward zero, so 57.9 shows 57 % and sets the bar to 57.
    const int whole = int(std::trunc(value));
    if (m_installProgLab)
        m_installProgLab->SetText(QStringLiteral("%1 %2%").arg(QStringLiteral("正在安装，请不要关闭")).arg(whole));
    if (m_installPrg)
        m_installPrg->SetValue(whole);
}

// ---------------------------------------------------------------- done

void CTqInstallPage3::InitPage()
{
    CTqInstallPageBase::InitPage();
    m_completeBtn = dynamic_cast<CButtonUI *>(Find(QStringLiteral("completeBtn")));
}

void CTqInstallPage3::OnClick(TNotifyUI &msg)
{
    // Other clicks, the minimize and close buttons among them, go to the base handler.
    if (msg.pSender && msg.pSender == m_completeBtn && m_pm && m_pm->GetWindow())
        m_pm->GetWindow()->PostMessage(WM_CLOSE, 0, 0);
    else
        CTqInstallPageBase::OnClick(msg);
}
