// The setup program's main window: the four pages in the tab layout
// "tabInstall", the page commands the pages send, the installation (the
// package download and its signature check, the package's start, the wait
// for the recorder's first start in the shared APP.ini, the failure box when
// the package fails or never starts the recorder, and the close after the
// done page), and the idle install thread that lives as long as the window
// object. The downloaded package is deleted once the installation is done,
// has failed or was refused.
//
// Threads: everything runs on the UI thread. The downloader calls back on its
// own thread; that callback only queues the event and posts WM_DOWNLOAD_EVENT,
// through a link the frame's destructor cuts before it cancels and joins the
// download, so no event reaches a destroyed frame.
#pragma once

#include "tqinstallpages.h"
#include "tqobjectwnd.h"
#include "tqthread.h"

#include <QElapsedTimer>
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
    // Starts the package by argument vector as a child the frame watches;
    // its process id, or 0 when it could not start (tests record it instead).
    virtual qint64 StartPackage(const QString &program, const QStringList &arguments);
    // Whether the started package has ended, and then its exit status (a
    // signal counts as -1). Never blocks.
    virtual bool PackageEnded(qint64 pid, int &status);
    // The question box over the dimmed frame ("确定" and "取消"); its result.
    virtual int AskUser(const QString &headline, const QString &message);
    // The installation failed: the progress stops at 0 and the user is told;
    // OK goes back to the welcome page.
    void InstallFailed();
    void DeletePackage();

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
    qint64 m_packagePid = 0;         // the running package; 0 when none runs
    QElapsedTimer m_sincePackageEnd; // valid once the package ended with 0
    // How long after the package's end the recorder may take to start.
    int m_firstStartWaitMs = 60000;
};
