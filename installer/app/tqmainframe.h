// The setup program's main window: the four pages in the tab layout
// "tabInstall", the page commands the pages send, the installation's timers,
// and the idle install thread that lives as long as the window object.
// UI thread only.
#pragma once

#include "tqinstallpages.h"
#include "tqobjectwnd.h"
#include "tqthread.h"

class CWinDownloader;

class TqMainFrame : public CTqObjectWnd
{
public:
    enum : unsigned { WM_PAGE_COMMAND = 0x602 };
    enum : quintptr { TIMER_POLL_ACTIVE = 268, TIMER_AUTO_CLOSE = 286 };
    enum PageCommand { CMD_POST = 1, CMD_SHOW_PAGE = 64, CMD_START_INSTALL = 65 };

    TqMainFrame();
    ~TqMainFrame() override;

    void OnPageCommand(int command, int a, int b) override;

protected:
    void InitControls() override;
    void OnFinalMessage() override { delete this; }
    qintptr OnCustomMessage(unsigned msg, quintptr wParam, qintptr lParam, bool &handled) override;
    qintptr OnTimer(unsigned msg, quintptr timerId, qintptr lParam, bool &handled) override;

    // The installation road: the download, the package's start, the wait for
    // the recorder's first start and the close after the done page.
    virtual void StartInstall();
    virtual void OnPollActiveTimer();
    virtual void OnAutoCloseTimer();

    CTqInstallThread m_installThread;
    CTqInstallPage0 m_page0;
    CTqInstallPage1 m_page1;
    CTqInstallPage2 m_page2;
    CTqInstallPage3 m_page3;
    DuiLib::CControlUI *m_verRoot = nullptr;
    DuiLib::CTabLayoutUI *m_tabInstall = nullptr;
    CWinDownloader *m_downloader = nullptr;
    QString m_packagePath;
    double m_progress = 0;
};
