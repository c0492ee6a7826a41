#include "tqmainframe.h"

#include "deployment.h"
#include "downloader.h"
#include "installsettings.h"
#include "packagesignature.h"
#include "store/settingsstore.h"
#include "tqmsgbox.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <deque>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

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
    // A package still running reads itself and fills the installation
    // folder; it is left to finish. Otherwise a default folder nothing was
    // installed into goes with the package.
    int status = 0;
    if (!m_packagePid || PackageEnded(m_packagePid, status)) {
        DeletePackage();
        InstallSettings::Instance().RemoveUnusedFolders();
    }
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

qint64 TqMainFrame::StartPackage(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // The child starts with default signal handling and no blocked signals,
    // whatever the toolkit set up in this process.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv.front(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? qint64(pid) : 0;
}

bool TqMainFrame::PackageEnded(qint64 pid, int &status)
{
    int raw = 0;
    pid_t got;
    do
        got = ::waitpid(pid_t(pid), &raw, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    // Collected (or, when it cannot be, lost): either way it is over.
    status = got == pid_t(pid) && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

int TqMainFrame::AskUser(const QString &headline, const QString &message)
{
    CTqDimOverlay dim(m_pm);
    return ShowMessageBox(m_pm.GetPaintWindow(), QStringLiteral("Velmora"), headline, message, QStringLiteral("确定"),
                          QStringLiteral("取消"), QString(), 0x10CC0000, 0x100, true);
}

void TqMainFrame::DeletePackage()
{
    if (!m_packagePath.isEmpty())
        QFile::remove(m_packagePath);
}

void TqMainFrame::InstallFailed()
{
    KillTimer(TIMER_POLL_ACTIVE);
    m_packagePid = 0;
    m_sincePackageEnd.invalidate();
    DeletePackage();
    m_progress = 0;
    m_page2.SetProgress(0);
    if (AskUser(QStringLiteral("安装失败！"), QStringLiteral("请重新安装")) == CTqMsgBox::ResultOk && m_tabInstall)
        m_tabInstall->SelectItem(0);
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
        CWinDownloader::Options options;
        // Only a package signed with the deployment's key is ever made executable.
        options.accept = [key = setupPackageKey()](const QString &path) {
            return CheckSignedPackage(path, key) == PackageCheck::Genuine;
        };
        m_downloader = std::make_unique<CWinDownloader>(callback, setupDownloadUrl(), m_packagePath, options);
    }
    m_downloader->Start();
}

void TqMainFrame::OnDownloadEvent(int event, double value, const QString &)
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
        m_sincePackageEnd.invalidate();
        m_packagePid = StartPackage(m_packagePath, PackageArguments(settings.installDir, settings.desktopShortcut));
        if (!m_packagePid) {
            InstallFailed();
            break;
        }
        SetTimer(TIMER_POLL_ACTIVE, 108);
        break;
    }
    case DL_FAILED: {
        // Also a refused package (the last attempt's result): the downloader
        // has deleted it already.
        m_progress = 0;
        m_page2.SetProgress(0);
        DeletePackage();
        const bool refused = int(value) == CWinDownloader::ResultRefusedFile;
        const int answer = refused ? AskUser(QStringLiteral("安装包校验失败！"), QStringLiteral("请重新安装"))
                                   : AskUser(QStringLiteral("下载失败！"), QStringLiteral("请检查网络"));
        if (answer == CTqMsgBox::ResultOk && m_tabInstall)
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
    // The package's end first: one that failed has failed, whatever it started.
    int status = 0;
    if (m_packagePid && !m_sincePackageEnd.isValid() && PackageEnded(m_packagePid, status)) {
        if (status != 0) {
            InstallFailed();
            return;
        }
        m_sincePackageEnd.start();
    }
    if (readIniOr(QStringLiteral("Install/active"), QStringLiteral("error")) == QLatin1String("1")) {
        m_page2.SetProgress(100);
        KillTimer(TIMER_POLL_ACTIVE);
        if (Owner())
            Owner()->OnPageCommand(CMD_SHOW_PAGE, 3, 0);
        else
            OnPageCommand(CMD_SHOW_PAGE, 3, 0);
        SetTimer(TIMER_AUTO_CLOSE, 3000);
        // The package has done its work (a shell still reading it keeps it open).
        DeletePackage();
        m_packagePid = 0;
        return;
    }
    // A package that ended well gives the recorder a while to start.
    if (m_sincePackageEnd.isValid() && m_sincePackageEnd.elapsed() >= m_firstStartWaitMs) {
        InstallFailed();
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
