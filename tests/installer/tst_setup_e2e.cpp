// The setup program from end to end on a real X server with the fake web
// service on 127.0.0.1 serving the real installation package: a custom
// installation into a folder with a blank (picked in the folder chooser by
// typing, through xdotool), the progress bar moving, the package installing
// and starting the recorder, whose first start writes "1", the done page and
// the close 3 s later; then the recorder started from its launcher through
// GIO; nothing of the package is left, the launchers carry the icon the
// package put into the icon theme, and the program ends with its window. A
// service that always fails: three attempts a second apart, the failure box,
// OK back to the welcome page and a new install from 0 %. Packages that are
// not genuine (one byte changed, unsigned) are never run and nothing is left,
// not even the empty default folder once the program is closed; a package that exits 1 gets the failure box at once. The README's commands
// install the recorder. Closing the window while a download hangs ends the
// program cleanly.
#include "fakewebservice.h"
#include "readmecommands.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QList<QRect> setupWindows()
{
    QList<QRect> rects;
    for (const QString &id : XKeyboard::visibleWindowsNamed(QStringLiteral("Velmora")))
        rects << XKeyboard::windowGeometry(id);
    return rects;
}

// The question box (417 x 212) among the setup program's windows; an invalid
// rectangle when it is not up.
QRect questionBox()
{
    QRect box;
    for (const QRect &r : setupWindows())
        if (r.size() == QSize(417, 212))
            box = r;
    return box;
}

QImage grab(const QRect &r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Clicks the question box's "确定" once the box is up and drawn: its ground
// (#1C1C1E) beside the icon and, on the button, something else. Until it is
// drawn the box shows what lay below it, and a click may go nowhere.
bool confirmQuestionBox(int timeoutMs)
{
    const QPoint ground(20, 150), ok(243, 163);
    const QRgb groundColour = qRgb(0x1c, 0x1c, 0x1e);
    QRect box;
    const auto drawn = [&] {
        box = questionBox();
        if (!box.isValid())
            return false;
        const QImage look = grab(box);
        return look.pixel(ground) == groundColour && look.pixel(ok) != groundColour;
    };
    return QTest::qWaitFor(drawn, timeoutMs) && XPointer::clickAt(box.topLeft() + ok);
}

// The recorder processes running from a folder, by their program file.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && !wanted.isEmpty() && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            pids << pid;
    }
    return pids;
}

void endProcesses(const QString &program)
{
    for (const qint64 pid : processesOf(program))
        ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(processesOf(program).isEmpty(), 10000);
}

QString activeValue()
{
    const QString ini = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corrabec/Roaming/Corrabec/APP.ini");
    return QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Install/active")).toString();
}

QString InstallDirDefault()
{
    return QDir::homePath() + QStringLiteral("/.local/opt/Corrabec");
}

// The installation package as the build made it.
QString packageFile()
{
    return QDir(qEnvironmentVariable("CORRABEC_PROGRAM_DIR"))
        .absoluteFilePath(QStringLiteral("../package/corrabec-setup.run"));
}

QString storeDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corrabec/Roaming/Corrabec");
}

// Packages (and their partial downloads) in the settings folder; the
// recorder's own files there do not count.
QStringList leftInStore()
{
    return QDir(storeDir()).entryList({QStringLiteral("*.run*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Signs a package with the build's key through the build's own script.
bool signPackage(const QString &payload, const QString &out)
{
    QProcess sign;
    sign.setProcessChannelMode(QProcess::ForwardedChannels);
    sign.start(QStringLiteral(CORRABEC_SIGN_SCRIPT), {QStringLiteral(CORRABEC_PACKAGE_KEY_FILE), payload, out});
    return sign.waitForFinished(30000) && sign.exitStatus() == QProcess::NormalExit && sign.exitCode() == 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Whether a process has ended or ends within ms. waitForFinished alone says
// false for a process whose end the event loop has already taken in.
bool endedOrEnds(QProcess &process, int ms)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSetupEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void customInstallStartsTheRecorder();
    void failingServiceThenNewInstall();
    void packagesNotGenuineAreNotRun_data();
    void packagesNotGenuineAreNotRun();
    void packageExitingOneIsTold();
    void readmeCommandsInstallTheRecorder();
    void closingDuringDownload();

private:
    void startSetup();
    void waitForFailureBoxAndConfirm();
    QRect m_main;
    std::unique_ptr<FakeWebService> m_service;
    QString m_recorder; // the installed recorder, ended after each test
    QProcess m_setup;
};

void TestSetupEndToEnd::init()
{
    // A setup program killed by an earlier test's cleanup leaves its partial download.
    for (const QString &left : leftInStore())
        QFile::remove(storeDir() + QLatin1Char('/') + left);
    m_service = std::make_unique<FakeWebService>();
    QVERIFY(m_service->start());
}

void TestSetupEndToEnd::cleanup()
{
    if (m_setup.state() != QProcess::NotRunning) {
        m_setup.kill();
        m_setup.waitForFinished(5000);
    }
    if (!m_recorder.isEmpty())
        endProcesses(m_recorder);
    m_service.reset();
}

void TestSetupEndToEnd::startSetup()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    m_service->applyTo(env);                                         // the installed recorder's requests stay here too
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96")); // 100 %
    env.insert(QStringLiteral("CORRABEC_SETUP_DOWNLOAD_URL"),
               m_service->baseUrl() + QStringLiteral("/openapi/download?ch=10009&app=10002"));
    m_setup.setProcessEnvironment(env);
    m_setup.setProcessChannelMode(QProcess::ForwardedChannels);
    m_setup.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/installer"), QStringList());
    QVERIFY(m_setup.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 1, 20000);
    m_main = setupWindows().first();
    QCOMPARE(m_main.size(), QSize(700, 420));
    QTest::qWait(500);
}

void TestSetupEndToEnd::customInstallStartsTheRecorder()
{
    QVERIFY(QFileInfo::exists(packageFile()));
    // Slow enough to watch: the first bytes after 1.5 s, then 128 KiB every 40 ms.
    QJsonObject route{{"status", 200},
                      {"body_file", packageFile()},
                      {"chunk_size", 128 * 1024},
                      {"chunk_delay_ms", 40},
                      {"delay_ms", 1500}};
    m_service->setRoute(QStringLiteral("/openapi/download"), route);
    const QString parent = QDir::homePath() + QStringLiteral("/My Programs");
    QVERIFY(QDir().mkpath(parent));
    const QString instdir = parent + QStringLiteral("/Corrabec");
    m_recorder = instdir + QStringLiteral("/Corrabec");
    startSetup();
    const QPoint at = m_main.topLeft();

    // Custom installation; "修改" opens the folder chooser; the folder is typed in.
    const auto choosers = [] { return XKeyboard::visibleWindowsNamed(QStringLiteral("请选择文件路径")); };
    QVERIFY(XPointer::clickAt(at + QPoint(629, 386)));
    QTest::qWait(400);
    QVERIFY(XPointer::clickAt(at + QPoint(617, 98)));
    QTRY_COMPARE_WITH_TIMEOUT(choosers().size(), 1, 10000);
    const QString chooser = choosers().first();
    QTest::qWait(700);
    // No window manager: focus the chooser directly; keys go through XTEST.
    XPointer::xdotool({QStringLiteral("windowfocus"), chooser});
    QTest::qWait(200);
    QVERIFY(XPointer::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
    QVERIFY(XPointer::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), parent}));
    QTest::qWait(500);
    // The completer may take the first Return.
    for (int i = 0; i < 3 && !choosers().isEmpty(); ++i) {
        XPointer::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTest::qWait(700);
    }
    QTRY_VERIFY_WITH_TIMEOUT(choosers().isEmpty(), 5000);
    QTest::qWait(300);

    // Install with the desktop option left on: the progress page at 0 %.
    QVERIFY(XPointer::clickAt(at + QPoint(350, 220)));
    QTRY_COMPARE_WITH_TIMEOUT(activeValue(), QStringLiteral("0"), 5000);
    QTest::qWait(300);
    const QRect bar(at + QPoint(55, 342), QSize(594, 14));
    const QImage empty = grab(bar);
    const QRect doneButton(at + QPoint(350, 224), QSize(1, 1));
    const QRgb onProgressPage = grab(doneButton).pixel(0, 0);
    // The bar fills to 70 % with the download, then climbs while the recorder starts.
    const auto filledTo = [&](const QImage &now) {
        int x = 0;
        for (int i = 0; i < now.width(); ++i)
            if (now.pixel(i, 7) != empty.pixel(i, 7))
                x = i;
        return x * 100 / now.width();
    };
    int widest = 0;
    QElapsedTimer timer;
    timer.start();
    while (activeValue() != QLatin1String("1") && timer.elapsed() < 60000) {
        widest = qMax(widest, filledTo(grab(bar)));
        QTest::qWait(50);
    }
    QCOMPARE(activeValue(), QStringLiteral("1")); // the recorder's first start
    QVERIFY2(widest >= 60, qPrintable(QString::number(widest)));

    // The package put the recorder into the chosen folder and started it.
    QVERIFY(QFileInfo(instdir + QStringLiteral("/Corrabec")).isExecutable());
    QVERIFY(!processesOf(instdir + QStringLiteral("/Corrabec")).isEmpty());
    const QList<FakeRequest> downloads = m_service->requests(QStringLiteral("/openapi/download"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().query, QStringLiteral("ch=10009&app=10002"));

    // The done page, then the close about 3 s later.
    QElapsedTimer sinceActive;
    sinceActive.start();
    // When the program ended, as the event loop learns it: often before its
    // window is seen gone, since every look for the window runs xdotool.
    qint64 endedAt = -1;
    const QMetaObject::Connection ended =
        connect(&m_setup, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [&endedAt, &sinceActive] { endedAt = sinceActive.elapsed(); });
    const auto disconnectEnded = qScopeGuard([ended] { QObject::disconnect(ended); });
    QTest::qWait(800);
    QVERIFY(m_setup.state() == QProcess::Running);
    QVERIFY2(grab(doneButton).pixel(0, 0) != onProgressPage, "the done page shows");
    // The process ends with its window.
    // Each look runs xdotool twice: on a busy machine a look takes seconds.
    // A program that has ended has no window left (the X server destroys
    // it with the connection), so once the end is known no look is needed.
    QTRY_VERIFY_WITH_TIMEOUT(endedAt >= 0 || setupWindows().isEmpty(), 30000);
    const qint64 windowGoneAt = sinceActive.elapsed();
    QVERIFY2(endedOrEnds(m_setup, 10000), "the setup program outlived its window by more than 10 s");
    QVERIFY(endedAt >= 0);
    // Negative when it ended before its window was seen gone.
    QVERIFY2(endedAt - windowGoneAt < 700, qPrintable(QString::number(endedAt - windowGoneAt)));
    // About 3 s after the done page; a busy machine delays the timer.
    QVERIFY2(endedAt > 2500 && endedAt < 10000, qPrintable(QString::number(endedAt)));
    QCOMPARE(m_setup.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_setup.exitCode(), 0);

    // Nothing of the package is left in the settings folder.
    QVERIFY2(leftInStore().isEmpty(), qPrintable(leftInStore().join(QLatin1Char(' '))));

    // The recorder's icon in the user's icon theme, at the sizes it lists.
    const QString icons =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icons/hicolor");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(icons + QStringLiteral("/%1x%1/apps/corrabec.png").arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    QVERIFY(QFileInfo::exists(icons + QStringLiteral("/scalable/apps/corrabec.svg")));
    QVERIFY(!QFileInfo::exists(instdir + QStringLiteral("/icons")));

    // Launchers: on the desktop and in the application menu, both valid.
    const QString desktopEntry = QDir::homePath() + QStringLiteral("/Desktop/Corrabec.desktop");
    const QString menuEntry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/applications/corrabec.desktop");
    for (const QString &entry : {desktopEntry, menuEntry}) {
        QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished(10000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
        QVERIFY2(readFile(entry).contains("\nIcon=corrabec\n"), qPrintable(entry));
        // The desktop shows the launcher's comment as the recorder speaks: Chinese.
        QVERIFY2(readFile(entry).contains(QStringLiteral("\nComment=录制屏幕，可同时录下系统声音和麦克风\n").toUtf8()),
                 qPrintable(entry));
    }

    // The recorder started from its launcher's command line (GIO reads it).
    endProcesses(instdir + QStringLiteral("/Corrabec"));
    QProcess launch;
    launch.setProcessChannelMode(QProcess::ForwardedChannels);
    launch.start(QStringLiteral("gio"), {QStringLiteral("launch"), desktopEntry});
    QVERIFY(launch.waitForFinished(15000));
    QCOMPARE(launch.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processesOf(instdir + QStringLiteral("/Corrabec")).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!XKeyboard::visibleWindowsNamed(QStringLiteral("Corrabec")).isEmpty(), 20000);
    endProcesses(instdir + QStringLiteral("/Corrabec"));
}

void TestSetupEndToEnd::failingServiceThenNewInstall()
{
    m_service->setReply(QStringLiteral("/openapi/download"), 503, "busy");
    startSetup();
    const QPoint at = m_main.topLeft();
    const QRect bar(at + QPoint(55, 342), QSize(594, 14));
    const QPoint probe = at + QPoint(350, 150); // a spot that differs between the pages
    const QRgb welcome = grab(QRect(probe, QSize(1, 1))).pixel(0, 0);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(XPointer::clickAt(at + QPoint(350, 286)));
    QTest::qWait(300);
    const QImage atZero = grab(bar);
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 2, 15000);
    QVERIFY2(timer.elapsed() > 2800, qPrintable(QString::number(timer.elapsed())));
    const QList<FakeRequest> attempts = m_service->requests(QStringLiteral("/openapi/download"));
    QCOMPARE(attempts.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const double gap = attempts[i].time - attempts[i - 1].time;
        QVERIFY2(gap > 0.9 && gap < 2.5, qPrintable(QString::number(gap)));
    }
    QVERIFY(questionBox().isValid());
    QVERIFY(confirmQuestionBox(5000));
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(grab(QRect(probe, QSize(1, 1))).pixel(0, 0), welcome, 3000);

    // A new install: a new run begins, the bar from 0 %.
    m_service->setRoute(QStringLiteral("/openapi/download"), QJsonObject{{"hang", true}});
    QVERIFY(XPointer::clickAt(at + QPoint(350, 286)));
    QVERIFY(m_service->waitForRequests(4));
    QTest::qWait(300);
    QCOMPARE(grab(bar), atZero);
    QCOMPARE(m_setup.state(), QProcess::Running);
}

void TestSetupEndToEnd::waitForFailureBoxAndConfirm()
{
    QVERIFY(confirmQuestionBox(20000));
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 1, 5000);
}

void TestSetupEndToEnd::packagesNotGenuineAreNotRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("the real package, one byte changed") << "package";
    QTest::newRow("a signed script, one byte changed") << "script";
    QTest::newRow("an unsigned script") << "unsigned";
}

void TestSetupEndToEnd::packagesNotGenuineAreNotRun()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString marker = QDir::homePath() + QStringLiteral("/package-ran");
    const QByteArray script = "#!/bin/sh\n# installs nothing\ntouch \"" + QFile::encodeName(marker) + "\"\nexit 0\n";
    const QString served = dir.filePath(QStringLiteral("served.run"));
    QByteArray bytes;
    if (kind == QLatin1String("package")) {
        bytes = readFile(packageFile());
        QVERIFY(bytes.size() > 100000);
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
    } else if (kind == QLatin1String("script")) {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("script")), script));
        QVERIFY(signPackage(dir.filePath(QStringLiteral("script")), served));
        bytes = readFile(served);
        const int at = bytes.indexOf("nothing");
        bytes[at] = 'N';
    } else {
        bytes = script;
    }
    QVERIFY(writeFile(served, bytes));
    m_service->setRoute(QStringLiteral("/openapi/download"), QJsonObject{{"status", 200}, {"body_file", served}});
    // No default installation folder before (an earlier case may have left its
    // own empty one, or installed into it).
    QDir().rmdir(InstallDirDefault());
    QVERIFY(!QFileInfo::exists(InstallDirDefault()));
    startSetup();
    const QPoint at = m_main.topLeft();
    const QPoint probe = at + QPoint(350, 150);
    const QRgb welcome = grab(QRect(probe, QSize(1, 1))).pixel(0, 0);
    QVERIFY(XPointer::clickAt(at + QPoint(350, 286)));
    waitForFailureBoxAndConfirm();
    QTRY_COMPARE_WITH_TIMEOUT(grab(QRect(probe, QSize(1, 1))).pixel(0, 0), welcome, 3000);
    QCOMPARE(m_service->requests(QStringLiteral("/openapi/download")).size(), 3);
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(QDir(InstallDirDefault()).isEmpty()); // made empty at the start, filled by no package
    QVERIFY2(leftInStore().isEmpty(), qPrintable(leftInStore().join(QLatin1Char(' '))));
    QCOMPARE(m_setup.state(), QProcess::Running);

    // Closed by the user: the empty folder made for this run goes with the program.
    QVERIFY(XPointer::clickAt(at + QPoint(679, 21)));
    QVERIFY(confirmQuestionBox(5000));
    QVERIFY(endedOrEnds(m_setup, 10000));
    QCOMPARE(m_setup.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(InstallDirDefault()));
}

void TestSetupEndToEnd::packageExitingOneIsTold()
{
    QTemporaryDir dir;
    const QString ended = QDir::homePath() + QStringLiteral("/package-ended");
    const QByteArray script = "#!/bin/sh\nsleep 1\ndate +%s%N > \"" + QFile::encodeName(ended) + "\"\nexit 1\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("script")), script));
    const QString served = dir.filePath(QStringLiteral("served.run"));
    QVERIFY(signPackage(dir.filePath(QStringLiteral("script")), served));
    m_service->setRoute(QStringLiteral("/openapi/download"), QJsonObject{{"status", 200}, {"body_file", served}});
    startSetup();
    const QPoint at = m_main.topLeft();
    QVERIFY(XPointer::clickAt(at + QPoint(350, 286)));
    QTRY_VERIFY_WITH_TIMEOUT(questionBox().isValid(), 20000);
    const qint64 seen = QDateTime::currentMSecsSinceEpoch();
    const qint64 end = readFile(ended).trimmed().toLongLong() / 1000000;
    QVERIFY(end > 0);
    QVERIFY2(seen - end < 2000, qPrintable(QString::number(seen - end)));
    waitForFailureBoxAndConfirm();
    QVERIFY2(leftInStore().isEmpty(), qPrintable(leftInStore().join(QLatin1Char(' '))));
    QCOMPARE(activeValue(), QStringLiteral("0"));
}

void TestSetupEndToEnd::readmeCommandsInstallTheRecorder()
{
    // The block after "To install the recorder you just built", as written,
    // with this build's folder and a free port.
    const ReadmeCommands commands =
        readmeCommands(QStringLiteral("^To install the recorder you just built.*"), QStringLiteral("8766"));
    QVERIFY2(commands.block.contains(QLatin1String("/bin/installer")), qPrintable(commands.block));
    const QString source = qEnvironmentVariable("CORRABEC_SOURCE_DIR");
    m_setup.setProcessChannelMode(QProcess::ForwardedChannels);
    m_setup.setWorkingDirectory(source);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    m_setup.setProcessEnvironment(env);
    m_setup.start(QStringLiteral("bash"), {QStringLiteral("-c"), commands.script()});
    QVERIFY(m_setup.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 1, 20000);
    m_main = setupWindows().first();
    QTest::qWait(500);
    m_recorder = InstallDirDefault() + QStringLiteral("/Corrabec");
    QVERIFY(XPointer::clickAt(m_main.topLeft() + QPoint(350, 286)));
    QTRY_COMPARE_WITH_TIMEOUT(activeValue(), QStringLiteral("1"), 60000);
    QVERIFY(QFileInfo(m_recorder).isExecutable());
    QVERIFY(endedOrEnds(m_setup, 15000));
    QCOMPARE(m_setup.exitCode(), 0);
    QVERIFY2(leftInStore().isEmpty(), qPrintable(leftInStore().join(QLatin1Char(' '))));
}

void TestSetupEndToEnd::closingDuringDownload()
{
    m_service->setRoute(QStringLiteral("/openapi/download"), QJsonObject{{"hang", true}});
    startSetup();
    const QPoint at = m_main.topLeft();
    QVERIFY(XPointer::clickAt(at + QPoint(350, 286)));
    QVERIFY(m_service->waitForRequests(1));
    QVERIFY(XPointer::clickAt(at + QPoint(679, 21)));
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 2, 5000);
    QVERIFY(questionBox().isValid());
    QVERIFY(confirmQuestionBox(5000));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(endedOrEnds(m_setup, 10000));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_setup.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_setup.exitCode(), 0);
    QCOMPARE(m_service->requests(QStringLiteral("/openapi/download")).size(), 1);
}

QTEST_MAIN(TestSetupEndToEnd)
#include "tst_setup_e2e.moc"
