// The setup program's main window: the four pages in the tab layout
// "tabInstall", the page commands the pages send, the installation (the
// package download, the package's start, the wait for the recorder's first
// start in the shared APP.ini and the close after the done page), and the idle
// install thread that lives as long as the window object.
//
// Threads: everything runs on the UI thread. The downloader calls back on its
// own thread; that callback only queues the event and posts WM_DOWNLOAD_EVENT,
// through a link the frame's destructor cuts before it cancels and joins the
// download, so no event reaches a destroyed frame.
#pragma once

#include "tqinstallpages.h"
#include "tqobjectwnd.h"
#include "tqthread.h"

#include <QStringList>

#include <memory>

class CWinDownloader;
struct DownloadEventLink;

class TqMainFrame : public CTqObjectWnd
{
public:
    enum : unsigned { WM_PAGE_COMMAND = 0x602, WM_DOWNLOAD_EVENT = 0x603 };
    enum : quintptr { TIMER_POLL_ACTIVE = 268, TIMER_AUTO_CLOSE = 286 };
    enum PageCommand { CMD_POST = 1, CMD_SHOW_PAGE = 64, CMD_START_INSTALL = 65 };

    TqMainFrame();
    ~TqMainFrame() override;

    void OnPageCommand(int command, int a, int b) override;
    // A downloader event, on the UI thread in the order the downloader sent them.
    void OnDownloadEvent(int event, double value, const QString &text);

    // "-instdir=<folder>" and "-dsc=true|false", each one argument.
    static QStringList PackageArguments(const QString &installDir, bool desktopShortcut);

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
    // The package's file: the settings folder, a new GUID's 32 upper-case
    // hexadecimal digits and ".run"; made once per process.
    QString MakePackagePath() const;
    // Starts the package by argument vector, detached (tests record it instead).
    virtual bool StartPackage(const QString &program, const QStringList &arguments);

    CTqInstallThread m_installThread;
    CTqInstallPage0 m_page0;
    CTqInstallPage1 m_page1;
    CTqInstallPage2 m_page2;
    CTqInstallPage3 m_page3;
    DuiLib::CControlUI *m_verRoot = nullptr;
    DuiLib::CTabLayoutUI *m_tabInstall = nullptr;
    std::unique_ptr<CWinDownloader> m_downloader;
    std::shared_ptr<DownloadEventLink> m_downloadLink;
    QString m_packagePath;
    double m_progress = 0;
};
