// The setup program from end to end on a real X server with the fake web
// service on 127.0.0.1 serving the real installation package: a custom
// installation into a folder with a blank (picked in the folder chooser by
// typing, through xdotool), the progress bar moving, the package installing
// and starting the recorder, whose first start writes "1", the done page and
// the close 3 s later; then the recorder started from its launcher through
// GIO. A service that always fails: three attempts a second apart, the
// failure box, OK back to the welcome page and a new install from 0 %.
// Closing the window while a download hangs ends the program cleanly.
#include "fakewebservice.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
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

// The installation package as the build made it.
QString packageFile()
{
    return QDir(qEnvironmentVariable("CORRABEC_PROGRAM_DIR"))
        .absoluteFilePath(QStringLiteral("../package/corrabec-setup.run"));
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
    void closingDuringDownload();

private:
    void startSetup();
    QRect m_main;
    std::unique_ptr<FakeWebService> m_service;
    QString m_recorder; // the installed recorder, ended after each test
    QProcess m_setup;
};

void TestSetupEndToEnd::init()
{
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
    QTest::qWait(800);
    QVERIFY(m_setup.state() == QProcess::Running);
    QVERIFY2(grab(doneButton).pixel(0, 0) != onProgressPage, "the done page shows");
    QVERIFY(m_setup.waitForFinished(10000));
    QVERIFY2(sinceActive.elapsed() > 2500 && sinceActive.elapsed() < 5000,
             qPrintable(QString::number(sinceActive.elapsed())));
    QCOMPARE(m_setup.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_setup.exitCode(), 0);

    // The package's file is private and kept where it was fetched to.
    const QDir store(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + QStringLiteral("/Corrabec/Roaming/Corrabec"));
    const QStringList packages = store.entryList({QStringLiteral("*.run")}, QDir::Files);
    QCOMPARE(packages.size(), 1);
    QCOMPARE(int(QFileInfo(store.filePath(packages.first())).permissions() & 0x7077), 0x7000); // owner only: rwx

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
    const QRect box = questionBox();
    QVERIFY(box.isValid());
    QTest::qWait(300);
    QVERIFY(XPointer::clickAt(box.topLeft() + QPoint(243, 163))); // "确定"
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

void TestSetupEndToEnd::closingDuringDownload()
{
    m_service->setRoute(QStringLiteral("/openapi/download"), QJsonObject{{"hang", true}});
    startSetup();
    const QPoint at = m_main.topLeft();
    QVERIFY(XPointer::clickAt(at + QPoint(350, 286)));
    QVERIFY(m_service->waitForRequests(1));
    QVERIFY(XPointer::clickAt(at + QPoint(679, 21)));
    QTRY_COMPARE_WITH_TIMEOUT(setupWindows().size(), 2, 5000);
    const QRect box = questionBox();
    QVERIFY(box.isValid());
    QTest::qWait(300);
    QElapsedTimer timer;
    QVERIFY(XPointer::clickAt(box.topLeft() + QPoint(243, 163)));
    timer.start();
    QVERIFY(m_setup.waitForFinished(10000));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_setup.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_setup.exitCode(), 0);
    QCOMPARE(m_service->requests(QStringLiteral("/openapi/download")).size(), 1);
}

QTEST_MAIN(TestSetupEndToEnd)
#include "tst_setup_e2e.moc"
