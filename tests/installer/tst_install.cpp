// The installation road inside the main window, with the real skin, the
// recorder's settings store and the fake web service on 127.0.0.1: what the
// start writes into APP.ini; progress notices and the poll's steps; which
// "active" values count as the recorder's first start; the done page and the
// close 3 s later; the package's argument vector from the custom page's
// choices; a package that fails, is killed, cannot start or never starts the
// recorder: the failure box, back to the welcome page, the package deleted
// (as after the done page and a failed download); the welcome page's
// agreement option and link; the folder chooser, with a typed folder whose
// name holds quotes, blanks and Chinese.
#include "downloader.h"
#include "fakewebservice.h"
#include "installsettings.h"
#include "skinresource.h"
#include "store/settingsstore.h"
#include "tqmainframe.h"
#include "tqmsgbox.h"
#include "tqutils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

class TestFrame : public TqMainFrame
{
public:
    ~TestFrame() override
    {
        if (destroyed)
            *destroyed = true;
    }
    bool *destroyed = nullptr;
    QList<QStringList> started; // program, then its arguments
    bool startInstalls = true;
    qint64 pid = 4242;  // what StartPackage answers
    bool ended = false; // what PackageEnded answers
    int status = 0;
    QStringList asked; // headline, message of each box
    int answer = CTqMsgBox::ResultOk;

    DuiLib::CControlUI *control(const char *name) { return m_pm.FindControl(QLatin1String(name)); }
    int page() { return dynamic_cast<DuiLib::CTabLayoutUI *>(control("tabInstall"))->GetCurSel(); }
    QString caption() { return control("installproglab")->GetText(); }
    int bar() { return dynamic_cast<DuiLib::CProgressUI *>(control("installPrg"))->GetValue(); }
    void click(const char *name) { m_pm.SendNotify(control(name), DUI_MSGTYPE_CLICK); }
    void select(const char *name, bool on) { dynamic_cast<DuiLib::COptionUI *>(control(name))->Selected(on, true); }
    void poll() { OnPollActiveTimer(); }
    QString packagePath() const { return m_packagePath; }
    void setPackagePath(const QString &path) { m_packagePath = path; }
    void setFirstStartWait(int ms) { m_firstStartWaitMs = ms; }

protected:
    void StartInstall() override
    {
        if (startInstalls)
            TqMainFrame::StartInstall();
    }
    qint64 StartPackage(const QString &program, const QStringList &arguments) override
    {
        started << (QStringList{program} + arguments);
        return pid;
    }
    bool PackageEnded(qint64 which, int &exitStatus) override
    {
        if (which != pid || !ended)
            return false;
        exitStatus = status;
        return true;
    }
    int AskUser(const QString &headline, const QString &message) override
    {
        asked << headline << message;
        return answer;
    }
};

void writeIniText(const QByteArray &text)
{
    QFile f(appIniPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startWritesTheInstallSection_data();
    void startWritesTheInstallSection();
    void progressNoticesStopAt70();
    void setProgressTruncates();
    void onlyActiveOneCounts_data();
    void onlyActiveOneCounts();
    void doneAndAutoClose();
    void doneButtonClosesAtOnce();
    void packageArgumentsFollowTheChoices();
    void packageEnds_data();
    void packageEnds();
    void packageThatCannotStart();
    void failedDownloadLeavesNoPackage_data();
    void failedDownloadLeavesNoPackage();
    void agreementOptionAndLink();
    void folderChooser();
    void typedFolderIsTakenWhole_data();
    void typedFolderIsTakenWhole();

private:
    std::unique_ptr<FakeWebService> m_service;
    TestFrame *m_frame = nullptr;
    bool m_destroyed = false;
};

void TestInstall::initTestCase()
{
    SetGlobalDpi(96);
    QVERIFY(LoadSkinResource());
}

void TestInstall::init()
{
    // Each frame stands for a run of the program, which starts with the
    // default folder there (an earlier frame's end took away the unused one).
    QVERIFY(QDir().mkpath(DefaultInstallDir()));
    m_service = std::make_unique<FakeWebService>();
    QVERIFY(m_service->start());
    qputenv("CORRABEC_SETUP_DOWNLOAD_URL",
            (m_service->baseUrl() + QStringLiteral("/openapi/download?ch=10009&app=10002")).toUtf8());
    QFile::remove(appIniPath());
    m_destroyed = false;
    m_frame = new TestFrame;
    m_frame->destroyed = &m_destroyed;
    m_frame->Create(nullptr, QStringLiteral("Velmora"));
}

void TestInstall::cleanup()
{
    if (!m_destroyed) {
        m_frame->Close();
        QTRY_VERIFY(m_destroyed);
    }
    m_frame = nullptr;
    m_service.reset();
}

void TestInstall::startWritesTheInstallSection_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("channel");
    QTest::newRow("no file") << QByteArray() << "merquon";
    QTest::newRow("no Install section") << QByteArray("[user]\nuuid=abc\n") << "merquon";
    QTest::newRow("channel xyz kept") << QByteArray("[Install]\nchannel=xyz\nactive=1\n") << "xyz";
    QTest::newRow("empty channel kept") << QByteArray("[Install]\nchannel=\n") << "";
}

void TestInstall::startWritesTheInstallSection()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, channel);
    if (!before.isEmpty())
        writeIniText(before);
    m_service->setReply(QStringLiteral("/openapi/download"), 500, "");
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    QCOMPARE(m_frame->page(), 2);
    QCOMPARE(readIniOr(QStringLiteral("Install/channel"), QStringLiteral("absent")), channel);
    // "active" is "0" at every start, even after an earlier "1".
    QCOMPARE(readIni(QStringLiteral("Install/active")), QStringLiteral("0"));
    if (before.contains("uuid"))
        QCOMPARE(readIni(QStringLiteral("user/uuid")), QStringLiteral("abc"));
    // The download began; the package path is private and in the settings folder.
    QVERIFY(m_service->waitForRequests(1));
    QCOMPARE(m_service->requests().first().query, QStringLiteral("ch=10009&app=10002"));
    QVERIFY(QRegularExpression(QStringLiteral("^%1/[0-9A-F]{32}\\.run$").arg(QRegularExpression::escape(appDataPath())))
                .match(m_frame->packagePath())
                .hasMatch());
}

void TestInstall::progressNoticesStopAt70()
{
    m_frame->startInstalls = false;
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    for (int i = 0; i < 80; ++i)
        m_frame->OnDownloadEvent(DL_PROGRESS, i == 79 ? 1.0 : 0.01, QString());
    QCOMPARE(m_frame->caption(), QStringLiteral("正在安装，请不要关闭 70%"));
    QCOMPARE(m_frame->bar(), 70);
    QVERIFY(m_frame->started.isEmpty());
    // The package starts at 70; then the poll climbs one step per tick and stays at 99.
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QStringLiteral("URLDownloadToFile"));
    QCOMPARE(m_frame->started.size(), 1);
    QCOMPARE(m_frame->bar(), 70);
    QList<int> shown;
    for (int i = 0; i < 40; ++i) {
        m_frame->poll();
        shown << m_frame->bar();
    }
    QCOMPARE(shown.first(), 70);
    QCOMPARE(shown.at(29), 99);
    QCOMPARE(shown.last(), 99);
    for (int i = 1; i < 30; ++i)
        QCOMPARE(shown.at(i), shown.at(i - 1) + 1);
    QCOMPARE(m_frame->page(), 2);
}

void TestInstall::setProgressTruncates()
{
    m_frame->startInstalls = false;
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    QCOMPARE(m_frame->caption(), QStringLiteral("正在安装，请不要关闭 0%"));
    // Ten notices, then one more: 11 %; the notice's fraction plays no part.
    for (int i = 0; i < 11; ++i)
        m_frame->OnDownloadEvent(DL_PROGRESS, 0.999, QString());
    QCOMPARE(m_frame->caption(), QStringLiteral("正在安装，请不要关闭 11%"));
    QCOMPARE(m_frame->bar(), 11);
}

void TestInstall::onlyActiveOneCounts_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("counts");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("01") << "01" << false;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("1 ") << "\"1 \"" << false;
    QTest::newRow("1") << "1" << true;
}

void TestInstall::onlyActiveOneCounts()
{
    QFETCH(QString, active);
    QFETCH(bool, counts);
    m_frame->startInstalls = false;
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    writeIniText("[Install]\nchannel=merquon\nactive=" + active.toUtf8() + "\n");
    for (int i = 0; i < 5; ++i)
        m_frame->poll();
    QCOMPARE(m_frame->page(), counts ? 3 : 2);
    QCOMPARE(m_frame->bar(), counts ? 100 : 74);
}

void TestInstall::doneAndAutoClose()
{
    m_frame->startInstalls = false;
    m_frame->ShowWindow(true, false);
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    // The real poll timer (108 ms) finds the recorder's "1".
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->bar() >= 72, 3000);
    QCOMPARE(m_frame->page(), 2);
    writeIni(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->page(), 3, 2000);
    QElapsedTimer sinceDone;
    sinceDone.start();
    QCOMPARE(m_frame->bar(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(m_destroyed, 6000);
    QVERIFY2(sinceDone.elapsed() > 2700 && sinceDone.elapsed() < 4500,
             qPrintable(QString::number(sinceDone.elapsed())));
}

void TestInstall::doneButtonClosesAtOnce()
{
    m_frame->startInstalls = false;
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    writeIni(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("1"));
    m_frame->poll();
    QCOMPARE(m_frame->page(), 3);
    QElapsedTimer timer;
    timer.start();
    m_frame->click("completeBtn");
    QTRY_VERIFY_WITH_TIMEOUT(m_destroyed, 2000);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void TestInstall::packageArgumentsFollowTheChoices()
{
    m_frame->startInstalls = false;
    InstallSettings &settings = InstallSettings::Instance();
    QCOMPARE(settings.installDir, QDir::homePath() + QStringLiteral("/.local/opt/Corrabec"));
    // The default folder and the desktop option left on.
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    QCOMPARE(m_frame->started.last().mid(1),
             QStringList({QStringLiteral("-instdir=") + settings.installDir, QStringLiteral("-dsc=true")}));
    QCOMPARE(m_frame->started.last().first(), m_frame->packagePath());
    // "创建桌面快捷方式" off on the custom page: -dsc=false; the flag stays off
    // when the user goes back and installs from the welcome page.
    m_frame->click("customBtn");
    QCOMPARE(m_frame->page(), 1);
    m_frame->select("desktopShortCutOpt", false);
    QVERIFY(!settings.desktopShortcut);
    m_frame->click("gobackbtn");
    QCOMPARE(m_frame->page(), 0);
    m_frame->click("installBtn");
    QCOMPARE(m_frame->page(), 2);
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    QCOMPARE(m_frame->started.last().last(), QStringLiteral("-dsc=false"));
    m_frame->select("desktopShortCutOpt", true);
    QVERIFY(settings.desktopShortcut);
    // The arguments travel as a vector: blanks and quotes stay inside one.
    QCOMPARE(
        TqMainFrame::PackageArguments(QStringLiteral("/home/u/My \"Apps\"; rm -rf ~/Corrabec"), true),
        QStringList({QStringLiteral("-instdir=/home/u/My \"Apps\"; rm -rf ~/Corrabec"), QStringLiteral("-dsc=true")}));
}

void TestInstall::packageEnds_data()
{
    QTest::addColumn<int>("status");    // the package's exit status; -1 a signal
    QTest::addColumn<bool>("recorder"); // the recorder writes its first start
    QTest::addColumn<int>("answer");    // the box's button
    QTest::addColumn<bool>("box");
    QTest::newRow("exit 1") << 1 << false << int(CTqMsgBox::ResultOk) << true;
    QTest::newRow("exit 1, recorder started anyway") << 1 << true << int(CTqMsgBox::ResultOk) << true;
    QTest::newRow("killed by a signal") << -1 << false << int(CTqMsgBox::ResultOk) << true;
    QTest::newRow("exit 0, no recorder start") << 0 << false << int(CTqMsgBox::ResultOk) << true;
    QTest::newRow("exit 0, no recorder start, cancel") << 0 << false << int(CTqMsgBox::ResultCancel) << true;
    QTest::newRow("exit 0, recorder started") << 0 << true << int(CTqMsgBox::ResultOk) << false;
}

void TestInstall::packageEnds()
{
    QFETCH(int, status);
    QFETCH(bool, recorder);
    QFETCH(int, answer);
    QFETCH(bool, box);
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("0123456789ABCDEF0123456789ABCDEF.run"));
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    m_frame->startInstalls = false;
    m_frame->answer = answer;
    m_frame->setFirstStartWait(600);
    m_frame->setPackagePath(package);
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    for (int i = 0; i < 3; ++i)
        m_frame->poll();
    QCOMPARE(m_frame->bar(), 72);
    m_frame->ended = true;
    m_frame->status = status;
    if (recorder && status == 0) {
        // It has a while after the package's end to start.
        QTest::qWait(300);
        m_frame->poll();
        QVERIFY(m_frame->asked.isEmpty());
        writeIni(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("1"));
    } else if (recorder) {
        writeIni(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("1"));
    }
    m_frame->poll();
    if (status == 0 && !recorder) {
        // The wait for the recorder runs from the package's end.
        QVERIFY(m_frame->asked.isEmpty());
        QCOMPARE(m_frame->page(), 2);
        QTest::qWait(700);
        m_frame->poll();
    }
    if (!box) {
        QVERIFY(m_frame->asked.isEmpty());
        QCOMPARE(m_frame->page(), 3);
        QCOMPARE(m_frame->bar(), 100);
        QVERIFY(!QFile::exists(package));
        return;
    }
    QCOMPARE(m_frame->asked, QStringList({QStringLiteral("安装失败！"), QStringLiteral("请重新安装")}));
    QCOMPARE(m_frame->bar(), 0);
    QCOMPARE(m_frame->page(), answer == CTqMsgBox::ResultOk ? 0 : 2);
    QVERIFY(!QFile::exists(package));
    // The poll has stopped: nothing more is asked, the bar stays.
    QTest::qWait(400);
    QCOMPARE(m_frame->asked.size(), 2);
    QCOMPARE(m_frame->bar(), 0);
}

void TestInstall::packageThatCannotStart()
{
    m_frame->startInstalls = false;
    m_frame->pid = 0;
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    QCOMPARE(m_frame->asked.value(0), QStringLiteral("安装失败！"));
    QCOMPARE(m_frame->page(), 0);
    QCOMPARE(m_frame->bar(), 0);
}

void TestInstall::failedDownloadLeavesNoPackage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("a package that is not signed")
        << 200 << QByteArray("#!/bin/sh\necho unsigned\n")
        << QStringList({QStringLiteral("安装包校验失败！"), QStringLiteral("请重新安装")});
    QTest::newRow("a service that fails")
        << 503 << QByteArray("busy") << QStringList({QStringLiteral("下载失败！"), QStringLiteral("请检查网络")});
}

void TestInstall::failedDownloadLeavesNoPackage()
{
    // A refused package fails the download with a box of its own; nothing is left.
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, told);
    m_service->setReply(QStringLiteral("/openapi/download"), status, body);
    m_frame->answer = CTqMsgBox::ResultOk;
    m_frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->asked.size(), 2, 20000);
    QCOMPARE(m_frame->asked, told);
    QVERIFY(m_frame->started.isEmpty());
    QCOMPARE(m_frame->page(), 0);
    QCOMPARE(m_service->requests(QStringLiteral("/openapi/download")).size(), 3);
    const QStringList left = QDir(appDataPath()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{QStringLiteral("APP.ini")});
}

void TestInstall::agreementOptionAndLink()
{
    m_frame->startInstalls = false;
    qputenv("CORRABEC_SETUP_AGREEMENT_URL", "https://www.corrabec.example/agreement.html");
    QStringList opened;
    SetShellOpenHandler([&opened](const QString &target) {
        opened << target;
        return true;
    });
    QVERIFY(m_frame->control("installBtn")->IsEnabled());
    QVERIFY(m_frame->control("customBtn")->IsEnabled());
    m_frame->select("protocalOpt", false);
    QVERIFY(!m_frame->control("installBtn")->IsEnabled());
    QVERIFY(!m_frame->control("customBtn")->IsEnabled());
    m_frame->select("protocalOpt", true);
    QVERIFY(m_frame->control("installBtn")->IsEnabled());
    QVERIFY(m_frame->control("customBtn")->IsEnabled());
    m_frame->click("tq_btn_protocal");
    QCOMPARE(opened, QStringList{QStringLiteral("https://www.corrabec.example/agreement.html")});
    QCOMPARE(m_frame->page(), 0);
    SetShellOpenHandler(nullptr);
    qunsetenv("CORRABEC_SETUP_AGREEMENT_URL");
}

void TestInstall::folderChooser()
{
    m_frame->startInstalls = false;
    InstallSettings &settings = InstallSettings::Instance();
    const QString before = settings.installDir;
    m_frame->click("customBtn");
    QCOMPARE(m_frame->control("pathLab")->GetText(), before);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("My Programs"));
    QVERIFY(QDir().mkpath(chosen));
    // Answers the chooser once it is up: cancel first, then the folder.
    const auto answer = [](const QString &folder) {
        QTimer::singleShot(100, [folder]() {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("请选择文件路径"));
            if (folder.isEmpty()) {
                dialog->reject();
            } else {
                dialog->setDirectory(folder);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
    };
    answer(QString());
    m_frame->click("modifyBtn");
    QCOMPARE(m_frame->control("pathLab")->GetText(), before);
    QCOMPARE(settings.installDir, before);
    answer(chosen);
    m_frame->click("modifyBtn");
    QCOMPARE(settings.installDir, chosen + QStringLiteral("/Corrabec"));
    QCOMPARE(m_frame->control("pathLab")->GetText(), settings.installDir);
    QVERIFY(!QFileInfo::exists(settings.installDir)); // made by the package, not here
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    QCOMPARE(m_frame->started.last().at(1), QStringLiteral("-instdir=") + chosen + QStringLiteral("/Corrabec"));
    settings.installDir = before;
}

void TestInstall::typedFolderIsTakenWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("quotes, absolute") << "My \"q\" Programs" << true;
    QTest::newRow("quotes, blanks and Chinese, absolute") << "我的 \"程序\" 文件夹" << true;
    QTest::newRow("quotes, blanks and Chinese, relative") << "我的 \"程序\" 文件夹" << false;
    QTest::newRow("quote first and last") << "\"a\" \"b\"" << false;
}

void TestInstall::typedFolderIsTakenWhole()
{
    QFETCH(QString, name);
    QFETCH(bool, absolute);
    m_frame->startInstalls = false;
    InstallSettings &settings = InstallSettings::Instance();
    const QString before = settings.installDir;
    QTemporaryDir dir;
    const QString chosen = dir.filePath(name);
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a")))); // what the names would split into
    m_frame->click("customBtn");
    // Types the folder into the chooser's name field, as a user would, and presses Return.
    QTimer::singleShot(100, [&]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // The field has the focus, as when the user types into it (Qt then
        // leaves the text alone when it selects the names it reads in it).
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setText(absolute ? chosen : name);
        QCOMPARE(edit->text(), absolute ? chosen : name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    m_frame->click("modifyBtn");
    QCOMPARE(settings.installDir, chosen + QStringLiteral("/Corrabec"));
    m_frame->OnDownloadEvent(DL_SUCCEEDED, 0, QString());
    QCOMPARE(m_frame->started.last().at(1), QStringLiteral("-instdir=") + chosen + QStringLiteral("/Corrabec"));
    settings.installDir = before;
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
