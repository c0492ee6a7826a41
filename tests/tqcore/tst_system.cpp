// The core library's system side: the user's own processes found, killed,
// stopped and continued (another user's left alone), power requests through
// the seam, network addresses against Qt's own list, the DPI factor, the
// Windows-only answers, desktop entries checked by desktop-file-validate and
// started by GIO, the taskbar answers and the shell's error texts.

#include "powercommands.h"
#include "tqlog.h"
#include "tqpaths.h"
#include "tqshell.h"
#include "tqsystem.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "tqtestutil.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;

namespace {

// The process's state letter from /proc/<pid>/stat ("S" sleeping, "T" stopped).
char processState(qint64 pid)
{
    // The command name sits in parentheses and may itself hold blanks or ")", so the last ")"
    // marks its end and the state letter follows after one blank; in "812 (tq-sleeper-5) S 1 ..."
    // the letter after ") " is 'S'. No ")" or nothing after it gives '?'.
    const QByteArray stat = readAll(QString("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? '?' : stat.at(close + 2);
}

// Polls up to 200 times with 10 ms between reads, about two seconds, because a stop or continue
// signal does not change the state in /proc at once.
bool waitForState(qint64 pid, char state)
{
    for (int i = 0; i < 200; ++i) {
        if (processState(pid) == state)
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Runs "desktop-file-validate file"; its complaints, empty when valid.
QString validate(const QString &file)
{
    // Valid only when the tool exits with 0 and prints nothing on either stream, so warnings count
    // as complaints too; a complaint text ends with the exit code.
    QProcess p;
    p.start("desktop-file-validate", {file});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode() == 0 && out.trimmed().isEmpty() ? QString() : out + QString(" (exit %1)").arg(p.exitCode());
}

} // namespace

class TstSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ownProcesses();
    void anotherUsersProcess();
    void powerRequestsGoThroughTheSeam();
    void macAddresses();
    void dpiScaleFactor_data();
    void dpiScaleFactor();
    void windowsOnlyAnswers();
    void shortcutIsAValidLauncher_data();
    void shortcutIsAValidLauncher();
    void shortcutRefusals();
    void startMenuEntries();
    void taskbarIsNotSupported();
    void shellErrorTexts();

private:
    // Each run gets a fresh folder from the XXXXXX template, and all files the tests write live
    // under it.
    QTemporaryDir m_tmp{"/tmp/tqcore-system-XXXXXX"};
    QString m_sleeper; // a copy of sleep under a name no other process has
};

void TstSystem::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Others get read and search on the folder so that the unprivileged user in
    // anotherUsersProcess can reach the copied program.
    QVERIFY(QFile::setPermissions(
        m_tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // The test's own pid in the name keeps it unlike any other process, including those of a
    // parallel run.
    m_sleeper = m_tmp.path() + QString("/tq-sleeper-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(QFile::copy("/bin/sleep", m_sleeper));
    // Execute for others lets the program run under user 65534 as well as under the owner.
    QVERIFY(QFile::setPermissions(m_sleeper, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
}

void TstSystem::ownProcesses()
{
    // The bare file name, without the folder, is what the name lookups are given.
    const std::string name = QFileInfo(m_sleeper).fileName().toStdString();
    // Checked before starting so that a match later can only come from the two copies started
    // here.
    QVERIFY(!ProcessExists(name));
    QProcess a, b;
    a.start(m_sleeper, {"60"});
    b.start(m_sleeper, {"60"});
    QVERIFY(a.waitForStarted() && b.waitForStarted());
    QVERIFY(ProcessExists(name));
    QVERIFY(!ProcessExists(name.substr(0, name.size() - 1)));                      // exactly that name
    QVERIFY(!ProcessExists(QString::fromStdString(name).toUpper().toStdString())); // with case
    // An empty name matches no process.
    QVERIFY(!ProcessExists(""));
    // The test binary's own name is found, so processes of the running user count.
    QVERIFY(ProcessExists(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()));

    // Stopping puts the copy in state 'T'; continuing returns it to 'S' because sleep is still
    // waiting.
    QVERIFY(SuspendProcessThreads(static_cast<pid_t>(a.processId()), true));
    QVERIFY(waitForState(a.processId(), 'T'));
    QVERIFY(SuspendProcessThreads(static_cast<pid_t>(a.processId()), false));
    QVERIFY(waitForState(a.processId(), 'S'));
    // For kill() a pid of 0, -1 or a negative group id would reach a whole group or every process,
    // so each must be refused rather than passed on.
    for (const pid_t pid : {0, -1, -static_cast<int>(::getpgrp())})
        QVERIFY(!SuspendProcessThreads(pid, true));

    // One call ends both copies, since both run under the same name.
    QVERIFY(KillProcessByName(name));
    QVERIFY(a.waitForFinished(5000) && b.waitForFinished(5000));
    QCOMPARE(a.exitStatus(), QProcess::CrashExit); // killed, not ended
    QVERIFY(!ProcessExists(name));
    QVERIFY(KillProcessByName(name)); // nothing to kill: the list was still read
}

void TstSystem::anotherUsersProcess()
{
    // Changing to another user id with setpriv needs root; without it the test is skipped.
    if (::geteuid() != 0)
        QSKIP("starting another user's process needs root");
    const std::string name = QFileInfo(m_sleeper).fileName().toStdString();
    QProcess other;
    // setpriv drops to uid and gid 65534 with no extra groups and then runs the sleeper in its
    // place.
    other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", m_sleeper, "60"});
    QVERIFY(other.waitForStarted());
    // Until setpriv has replaced itself, /proc still shows setpriv, so the checks below would test
    // the wrong program; the comm name is matched by its start because the kernel cuts comm to 15
    // bytes.
    QTRY_VERIFY(QFileInfo(QString("/proc/%1/exe").arg(other.processId())).symLinkTarget() == m_sleeper
                || readAll(QString("/proc/%1/comm").arg(other.processId())).startsWith("tq-sleeper"));
    // Only the running user's own processes count, so the one owned by 65534 is not found.
    QVERIFY(!ProcessExists(name));
    // The kill still reports success: the list was read even though no own process matched.
    QVERIFY(KillProcessByName(name));
    QVERIFY(!SuspendProcessThreads(static_cast<pid_t>(other.processId()), true));
    // After a short wait the process must still run and still sleep, showing that neither the kill
    // nor the stop reached it.
    QThread::msleep(100);
    QCOMPARE(other.state(), QProcess::Running);
    QCOMPARE(processState(other.processId()), 'S');
    other.kill();
    other.waitForFinished();
}

void TstSystem::powerRequestsGoThroughTheSeam()
{
    QList<QStringList> ran;
    bool accept = true;
    // The seam records every command line; a request succeeds only when the library asked to wait
    // for the command and accept is set.
    setPowerCommandRunner([&](const QStringList &argv, bool wait) {
        ran << argv;
        return wait && accept;
    });
    // Enabling the privilege runs no command, as the expected list shows.
    QVERIFY(EnableShutdownPrivilege());
    // With a session id set, log-off ends that session; without it, it ends all of the user's
    // sessions by uid.
    qputenv("XDG_SESSION_ID", "c7");
    QVERIFY(ForceLogOff());
    qunsetenv("XDG_SESSION_ID");
    QVERIFY(ForceLogOff());
    QVERIFY(ForcePowerOff());
    QVERIFY(ForceReboot());
    QVERIFY(HibernateSystem());
    accept = false;
    QVERIFY(!HibernateSystem()); // a refused request is no success
    QVERIFY(!ForcePowerOff());
    // An empty function puts the real runner back.
    setPowerCommandRunner({});
    // Refused requests are recorded too, so the last two entries repeat hibernate and poweroff.
    const QList<QStringList> expected = {{"loginctl", "terminate-session", "c7"},
                                         {"loginctl", "terminate-user", QString::number(::getuid())},
                                         {"systemctl", "poweroff"},
                                         {"systemctl", "reboot"},
                                         {"systemctl", "hibernate"},
                                         {"systemctl", "hibernate"},
                                         {"systemctl", "poweroff"}};
    QCOMPARE(ran, expected);
    // Under the test harness the real runner refuses.
    QVERIFY(qEnvironmentVariableIsSet("CORRABEC_NO_POWER_COMMANDS"));
    // ignoreMessage also fails the test when this exact warning is not printed.
    QTest::ignoreMessage(QtWarningMsg, "power command not run (CORRABEC_NO_POWER_COMMANDS is set): systemctl reboot");
    QVERIFY(!ForceReboot());
}

void TstSystem::macAddresses()
{
    // The "old" seeds show whether each output is overwritten; the bluetooth one must be, even if
    // left empty.
    std::string ethernet = "old", wireless = "old", bluetooth = "old";
    const bool found = GetMacAddresses(ethernet, wireless, bluetooth);
    // Qt's own interface list, in name order.
    QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    // Sorting by name makes "first" below mean the first interface in name order.
    std::sort(all.begin(), all.end(),
              [](const QNetworkInterface &a, const QNetworkInterface &b) { return a.name() < b.name(); });
    QString firstEthernet, firstWifi;
    for (const QNetworkInterface &i : all) {
        // Qt gives colon-separated hex; dashes and upper case give the "AA-BB-CC-DD-EE-FF" form of
        // 17 characters the library returns.
        const QString mac = i.hardwareAddress().replace(':', '-').toUpper();
        // Interfaces without a six-byte address or with an all-zero one are skipped.
        if (mac.size() != 17 || mac == "00-00-00-00-00-00")
            continue;
        if (i.type() == QNetworkInterface::Ethernet && firstEthernet.isEmpty())
            firstEthernet = mac;
        if (i.type() == QNetworkInterface::Wifi && firstWifi.isEmpty())
            firstWifi = mac;
    }
    QCOMPARE(QString::fromStdString(ethernet), firstEthernet);
    QCOMPARE(QString::fromStdString(wireless), firstWifi);
    // Success means at least one of the three addresses was found.
    QCOMPARE(found, !ethernet.empty() || !wireless.empty() || !bluetooth.empty());
    QVERIFY(bluetooth != "old");
}

void TstSystem::dpiScaleFactor_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("factor");
    // The factor is dpi / 96 rounded down to a quarter and never below 1: 143 / 96 is about 1.49,
    // giving 1.25; 168 / 96 is exactly 1.75; 72 and 0 give 1.
    QTest::newRow("96") << 96 << 1.0;
    QTest::newRow("119") << 119 << 1.0;
    QTest::newRow("120") << 120 << 1.25;
    QTest::newRow("143") << 143 << 1.25;
    QTest::newRow("144") << 144 << 1.5;
    QTest::newRow("168") << 168 << 1.75;
    QTest::newRow("192") << 192 << 2.0;
    QTest::newRow("288") << 288 << 3.0;
    QTest::newRow("72, at least 1") << 72 << 1.0;
    QTest::newRow("0") << 0 << 1.0;
}

void TstSystem::dpiScaleFactor()
{
    QFETCH(int, dpi);
    QFETCH(double, factor);
    QCOMPARE(DpiScaleFactorFor(dpi), factor);
}

void TstSystem::windowsOnlyAnswers()
{
    // On this platform the Windows version and WOW64 checks always answer false.
    QVERIFY(!IsRunningUnderWow64());
    QVERIFY(!IsWindowsVersion(10, 0));
    QVERIFY(!IsWindowsVersion(6, 1));
    QVERIFY(!IsWindows10());
    // The 64-bit answer follows the CPU architecture Qt reports.
    QCOMPARE(Is64BitWindows(), QSysInfo::currentCpuArchitecture() == "x86_64");
    QCOMPARE(ScreenDpi(), 96); // no display here
    QCOMPARE(DpiScaleFactor(), 1.0);
}

void TstSystem::shortcutIsAValidLauncher_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("launch");
    QTest::newRow("plain") << QString("Velmora") << QString("录屏软件") << true;
    QTest::newRow("blanks and quotes") << QString("my \"best\" app's") << QString() << true;
    // The program name becomes a file name and so appears in the Exec line; none of these
    // characters may be expanded by a shell.
    QTest::newRow("shell characters") << QString("a$HOME`id`;b|c&d*e?") << QString("a \\ b") << true;
    QTest::newRow("backslash") << QString("a \\ b") << QString() << true;
    // GIO looks for the program before it turns "%%" into "%", so it finds no
    // program with a "%" in its name; the entry itself is valid.
    QTest::newRow("percent") << QString("100% done") << QString("50%") << false;
    QTest::newRow("chinese") << QString("录屏 工具") << QString("说明") << true;
}

void TstSystem::shortcutIsAValidLauncher()
{
    QFETCH(QString, programName);
    QFETCH(QString, description);
    QFETCH(bool, launch);
    // The program writes its own path and folder where the test can see them.
    const QString dir = m_tmp.path() + "/prog dir";
    const QString program = dir + "/" + programName;
    const QString marker = m_tmp.path() + "/started.txt";
    QFile::remove(marker);
    // The script writes the path it was started by ($0) and its working folder into the marker,
    // which lets the test see what the launcher really ran.
    QVERIFY(writeFile(program, "#!/bin/sh\nprintf '%s\\n%s' \"$0\" \"$PWD\" > '" + marker.toUtf8() + "'\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString icon = dir + "/icon.png";
    // The link is named with ".lnk"; the library writes a ".desktop" file with the same base name
    // beside it and none under the given name.
    const QString link = m_tmp.path() + "/launchers/Velmora 12.lnk";
    QVERIFY(QDir().mkpath(m_tmp.path() + "/launchers"));

    QVERIFY(CreateShortcutFile(w(program), w(dir), w(description), w(icon), 3, w(link)));
    const QString desktop = m_tmp.path() + "/launchers/Velmora 12.desktop";
    QVERIFY(!QFileInfo::exists(link));
    // The entry must be executable as well as valid.
    QVERIFY(QFileInfo(desktop).isExecutable());
    const QString complaints = validate(desktop);
    // On failure both the complaints and the file's content are printed.
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints + "\n" + readAll(desktop)));
    const QByteArray entry = readAll(desktop);
    QVERIFY(entry.contains("\nName=Velmora 12\n"));
    QVERIFY(entry.contains(("\nIcon=" + icon + "\n").toUtf8()));

    if (!launch)
        return;
    // GIO, as the desktop would, starts exactly that program in that folder.
    QProcess gio;
    gio.start("gio", {"launch", desktop});
    QVERIFY(gio.waitForFinished(30000));
    QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
    // gio may return before the started script has written the marker, so both checks retry.
    QTRY_VERIFY(QFileInfo(marker).size() > 0);
    QTRY_COMPARE(QString::fromUtf8(readAll(marker)), program + "\n" + dir);
}

void TstSystem::shortcutRefusals()
{
    const QString link = m_tmp.path() + "/bad.desktop";
    const struct
    {
        QString target, workDir, description;
    } cases[] = {{"", "/tmp", ""},
                 {"/bin/true\nX-Evil=1", "/tmp", ""},
                 {"/bin/true", "/tmp\r", ""},
                 {"/bin/true", "/tmp", "two\nlines"}};
    for (const auto &c : cases) {
        QVERIFY(!CreateShortcutFile(w(c.target), w(c.workDir), w(c.description), L"", 0, w(link)));
        // A refused request leaves no file behind.
        QVERIFY(!QFileInfo::exists(link));
    }
    // A folder that does not exist cannot take the file.
    QVERIFY(!CreateShortcutFile(L"/bin/true", L"", L"", L"", 0, w(m_tmp.path() + "/missing/x.desktop")));
}

void TstSystem::startMenuEntries()
{
    const QString dir = QDir::homePath() + "/.local/opt/Velmora";
    QVERIFY(CreateStartMenuShortcuts(w(dir + "/Velmora"), w(dir + "/uninstall"), w(dir), L"Velmora", L"录屏"));
    // The entries land in a folder named after the program under XDG_DATA_HOME/applications, which
    // the test relies on being set.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/Velmora";
    // Two entries: the program's and the uninstaller's; entryList sorts them by name.
    const QStringList expected = {"Velmora.desktop", "卸载Velmora.desktop"};
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    for (const QString &file : expected) {
        const QString complaints = validate(folder + "/" + file);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    }
    // The uninstaller's Exec path is quoted, while its Icon holds the same path unquoted.
    QVERIFY(readAll(folder + "/卸载Velmora.desktop").contains(("Exec=\"" + dir + "/uninstall\"\n").toUtf8()));
    QVERIFY(readAll(folder + "/卸载Velmora.desktop").contains(("Icon=" + dir + "/uninstall\n").toUtf8()));
    // Folder names that are empty, "." or "..", or that climb out through "..", are refused.
    for (const wchar_t *bad : {L"", L".", L"..", L"a/../../x"})
        QVERIFY(!CreateStartMenuShortcuts(L"/bin/true", L"/bin/true", L"", bad, L""));
}

void TstSystem::taskbarIsNotSupported()
{
    // On this platform every taskbar call answers false.
    QVERIFY(!PinToTaskbar(L"/bin/true", L"/", L"", L"Velmora", L"", 0));
    QVERIFY(!UnpinFromTaskbar(L"Velmora"));
    QVERIFY(!TaskbarPinVerb(L"/bin/true"));
    QVERIFY(!TaskbarUnpinVerb(L"/bin/true"));
}

void TstSystem::shellErrorTexts()
{
    // The log is removed first, so what it holds afterwards comes only from this test.
    const QString log = q(LogFilePath());
    QFile::remove(log);
    // The code is returned unchanged; codes above 32 write nothing to the log.
    QCOMPARE(ShellExecuteErrorText(42), 42L);
    QCOMPARE(ShellExecuteErrorText(33), 33L);
    QCOMPARE(readAll(log), QByteArray()); // above 32: nothing logged
    const struct
    {
        long code;
        const char *text;
    } cases[] = {{0, "The operating system is out of memory or resources."},
                 {2, "The specified file was not found."},
                 {31, "There is no application associated with the given file name extension."},
                 {32, "The specified dynamic-link library was not found."},
                 {7, "Unknow error 7"},
                 {-5, "Unknow error -5"}};
    for (const auto &c : cases) {
        QCOMPARE(ShellExecuteErrorText(c.code), c.code);
        // Each code of 32 or below, and each unknown one, adds a log line ending in " - " and its
        // text; the check reads the last line written.
        QVERIFY2(readAll(log).endsWith(QByteArray(" - ") + c.text + "\n"), c.text);
    }
}

// A QCoreApplication is needed for the application pid and file path used above, but no GUI.
QTEST_GUILESS_MAIN(TstSystem)
#include "tst_system.moc"
