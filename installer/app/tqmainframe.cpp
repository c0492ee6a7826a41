#include "tqmainframe.h"

#include "deployment.h"
#include "downloader.h"
#include "installsettings.h"
#include "store/settingsstore.h"
#include "tqmsgbox.h"

#include <QProcess>
#include <QUuid>

#include <deque>
#include <mutex>

using namespace DuiLib;

// Carries the downloader's events from its thread to the frame's queue.
struct DownloadEventLink
{
    struct Event
    {
        int code;
        double value;
        QString text;
    };
    std::mutex mutex;
    TqMainFrame *frame = nullptr; // null once the frame goes
    std::deque<Event> events;
};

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
    m_downloadLink = std::make_shared<DownloadEventLink>();
    m_downloadLink->frame = this;
}

TqMainFrame::~TqMainFrame()
{
    {
        std::lock_guard<std::mutex> lock(m_downloadLink->mutex);
        m_downloadLink->frame = nullptr;
    }
    // A run still going is cancelled and joined; it has no one to tell.
    m_downloader.reset();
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
    else if (msg == WM_DOWNLOAD_EVENT) {
        // One message per queued event, so they are taken in order.
        DownloadEventLink::Event event{0, 0, QString()};
        {
            std::lock_guard<std::mutex> lock(m_downloadLink->mutex);
            if (m_downloadLink->events.empty())
                return 0;
            event = std::move(m_downloadLink->events.front());
            m_downloadLink->events.pop_front();
        }
        OnDownloadEvent(event.code, event.value, event.text);
    }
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

QStringList TqMainFrame::PackageArguments(const QString &installDir, bool desktopShortcut)
{
    return {QStringLiteral("-instdir=") + installDir,
            QStringLiteral("-dsc=") + (desktopShortcut ? QStringLiteral("true") : QStringLiteral("false"))};
}

QString TqMainFrame::MakePackagePath() const
{
    const QString hex = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
    return appDataPath() + QLatin1Char('/') + hex + QStringLiteral(".run");
}

bool TqMainFrame::StartPackage(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

void TqMainFrame::StartInstall()
{
    m_progress = 0;
    m_page2.SetProgress(0);
    if (m_packagePath.isEmpty())
        m_packagePath = MakePackagePath();
    // The recorder's own APP.ini, through its own store (the folder is made
    // when missing).
    if (readIniOr(QStringLiteral("Install/channel"), QStringLiteral("error")) == QLatin1String("error"))
        writeIni(QStringLiteral("Install"), QStringLiteral("channel"), QStringLiteral("merquon"));
    writeIni(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("0"));
    if (!m_downloader) {
        const std::weak_ptr<DownloadEventLink> weakLink = m_downloadLink;
        auto callback = [weakLink](int event, double value, const QString &text) {
            const std::shared_ptr<DownloadEventLink> link = weakLink.lock();
            if (!link)
                return;
            std::lock_guard<std::mutex> lock(link->mutex);
            if (!link->frame)
                return;
            link->events.push_back({event, value, text});
            link->frame->PostMessage(WM_DOWNLOAD_EVENT, 0, 0);
        };
        m_downloader = std::make_unique<CWinDownloader>(callback, setupDownloadUrl(), m_packagePath);
    }
    m_downloader->Start();
}

void TqMainFrame::OnDownloadEvent(int event, double, const QString &)
{
    switch (event) {
    case DL_PROGRESS:
        // One percent per notice, up to 70; the fraction itself is not shown.
        if (m_progress < 70)
            m_progress += 1;
        m_page2.SetProgress(m_progress);
        break;
    case DL_SUCCEEDED: {
        m_progress = 70;
        m_page2.SetProgress(70);
        const InstallSettings &settings = InstallSettings::Instance();
        StartPackage(m_packagePath, PackageArguments(settings.installDir, settings.desktopShortcut));
        SetTimer(TIMER_POLL_ACTIVE, 108);
        break;
    }
    case DL_FAILED: {
        m_progress = 0;
        m_page2.SetProgress(0);
        int result = CTqMsgBox::ResultClosed;
        {
            CTqDimOverlay dim(m_pm);
            result = ShowMessageBox(m_pm.GetPaintWindow(), QStringLiteral("Velmora"), QStringLiteral("下载失败！"),
                                    QStringLiteral("请检查网络"), QStringLiteral("确定"), QStringLiteral("取消"),
                                    QString(), 0x10CC0000, 0x100, true);
        }
        if (result == CTqMsgBox::ResultOk && m_tabInstall)
            m_tabInstall->SelectItem(0);
        break;
    }
    case DL_RESTART:
        if (m_downloader)
            m_downloader->Start();
        break;
    default: break; // DL_STARTED shows nothing
    }
}

void TqMainFrame::OnPollActiveTimer()
{
    if (readIniOr(QStringLiteral("Install/active"), QStringLiteral("error")) == QLatin1String("1")) {
        m_page2.SetProgress(100);
        KillTimer(TIMER_POLL_ACTIVE);
        if (Owner())
            Owner()->OnPageCommand(CMD_SHOW_PAGE, 3, 0);
        else
            OnPageCommand(CMD_SHOW_PAGE, 3, 0);
        SetTimer(TIMER_AUTO_CLOSE, 3000);
        return;
    }
    // From 70 one step per tick up to 99, where the bar stays.
    if (m_progress < 100) {
        m_page2.SetProgress(m_progress);
        m_progress += 1;
    }
}

void TqMainFrame::OnAutoCloseTimer()
{
    KillTimer(TIMER_AUTO_CLOSE);
    PostMessage(WM_CLOSE, 0, 0);
}
