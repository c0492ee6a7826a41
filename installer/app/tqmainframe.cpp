#include "tqmainframe.h"

using namespace DuiLib;

TqMainFrame::TqMainFrame()
    : m_page0(&m_pm)
    , m_page1(&m_pm)
    , m_page2(&m_pm)
    , m_page3(&m_pm)
{
    m_skinFile = QStringLiteral("TqMainFrame.xml");
    m_className = QStringLiteral("tqmainframe");
    CTqInstallPageBase *pages[] = {&m_page0, &m_page1, &m_page2, &m_page3};
    for (int n = 0; n < 4; ++n) {
        AddVirtualWnd(QStringLiteral("install%1").arg(n), pages[n]);
        pages[n]->SetOwner(this);
    }
}

TqMainFrame::~TqMainFrame()
{
    for (int n = 0; n < 4; ++n)
        RemoveVirtualWnd(QStringLiteral("install%1").arg(n));
    m_verRoot = nullptr;
    m_tabInstall = nullptr;
    // The pages, then the install thread (stopped and joined), go with the
    // members in reverse order.
}

void TqMainFrame::InitControls()
{
    m_pm.SetLayered(true);
    m_verRoot = m_pm.FindControl(QStringLiteral("verRoot"));
    m_tabInstall = dynamic_cast<CTabLayoutUI *>(m_pm.FindControl(QStringLiteral("tabInstall")));
    m_page0.InitPage();
    m_page1.InitPage();
    m_page2.InitPage();
    m_page3.InitPage();
    if (m_tabInstall)
        m_tabInstall->SelectItem(0);
}

qintptr TqMainFrame::OnCustomMessage(unsigned msg, quintptr wParam, qintptr lParam, bool &handled)
{
    handled = false;
    if (msg == WM_TIMER)
        OnTimer(msg, wParam, lParam, handled);
    else if (msg == WM_PAGE_COMMAND)
        OnPageCommand(int(wParam), 0, 0);
    return 0;
}

qintptr TqMainFrame::OnTimer(unsigned, quintptr timerId, qintptr, bool &)
{
    if (timerId == TIMER_POLL_ACTIVE)
        OnPollActiveTimer();
    else if (timerId == TIMER_AUTO_CLOSE)
        OnAutoCloseTimer();
    return 0;
}

void TqMainFrame::OnPageCommand(int command, int a, int)
{
    switch (command) {
    case CMD_POST: PostMessage(WM_PAGE_COMMAND, quintptr(a), 0); break;
    case CMD_SHOW_PAGE:
        if (m_tabInstall)
            m_tabInstall->SelectItem(a);
        if (a == 2)
            OnPageCommand(CMD_START_INSTALL, 0, 0);
        break;
    case CMD_START_INSTALL: StartInstall(); break;
    default: break;
    }
}

// The installation road comes with the package download; until then the
// progress page only shows.
void TqMainFrame::StartInstall() { }
void TqMainFrame::OnPollActiveTimer() { }
void TqMainFrame::OnAutoCloseTimer() { }
