// "cmake --install" lays out the program folder, and the recorder runs from
// there through bin/corrabec, reading the deployment file beside it.

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Xlib's macros last, after every Qt header.
#include "recorderprocess.h"

// Installs the build into a temporary prefix once for all test functions. It then checks the
// installed layout, and checks that the program started through the bin link takes its service
// addresses from the installed service.ini.
class TestInstall : public QObject
{
    Q_OBJECT

private:
    FakeWebService m_service;
    QTemporaryDir m_prefix;
    // Set to lib/corrabec under the prefix in initTestCase; every later test depends on it.
    QString m_folder;

    // Points the installed deployment file at the fake service.
    void writeServiceFile(const QString &base)
    {
        QFile file(m_folder + "/service.ini");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This overwrites the shipped file. QtTest runs slots in declaration order, so layout,
        // which checks the shipped https bases, must stay ahead of runsFromThePrefix.
        file.write("[WebService]\nHttpBase=" + base.toUtf8() + "\nHttpsBase=" + base.toUtf8() + "\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The cmake program and the build folder both come from environment variables. The install
        // is allowed up to 120 s.
        install.start(qEnvironmentVariable("CORRABEC_CMAKE_COMMAND"),
                      {"--install", qEnvironmentVariable("CORRABEC_BUILD_DIR"), "--prefix", m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QCOMPARE(install.exitCode(), 0);
        m_folder = m_prefix.path() + "/lib/corrabec";
    }

    void layout()
    {
        for (const char *name : {"Corrabec", "service.ini", "translations/qt_zh_CN.qm", "translations/qtbase_zh_CN.qm"})
            QVERIFY2(QFileInfo(m_folder + "/" + name).isFile(), name);
        QVERIFY(QFileInfo(m_folder + "/Corrabec").isExecutable());
        const QFileInfo link(m_prefix.path() + "/bin/corrabec");
        QVERIFY(link.isSymLink());
        // Comparing canonical paths resolves the link, which proves that bin/corrabec leads to the
        // installed executable itself.
        QCOMPARE(link.canonicalFilePath(), QFileInfo(m_folder + "/Corrabec").canonicalFilePath());

        // The shipped file names https bases.
        QFile shipped(m_folder + "/service.ini");
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray text = shipped.readAll();
        QVERIFY(text.contains("\nHttpBase=https://"));
        QVERIFY(text.contains("\nHttpsBase=https://"));
    }

    void runsFromThePrefix()
    {
        writeServiceFile(m_service.baseUrl());
        // No overrides: the addresses come from the installed file.
        QProcessEnvironment env;
        env.insert("CORRABEC_HTTP_BASE", QString());
        env.insert("CORRABEC_HTTPS_BASE", QString());
        const QString program = m_prefix.path() + "/bin/corrabec";

        // Taking the request count before each run lets only that run's reports be compared. The
        // -install run sends activation alone, while a normal start sends activation and then
        // start.
        int already = m_service.requests().size();
        QProcess install;
        startRecorder(install, m_service, {"-install"}, env, program);
        QVERIFY(install.waitForFinished(30000));
        QCOMPARE(install.exitCode(), 0);
        QCOMPARE(reportPaths(m_service.requests().mid(already)), QStringList{"/v1/report/activateV2"});

        // Closed however the test ends.
        const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
        Display *dpy = display.get();
        QVERIFY(dpy);
        already = m_service.requests().size();
        QProcess normal;
        startRecorder(normal, m_service, {}, env, program);
        const Window w = waitForMainWindow();
        QVERIFY(w);
        QCOMPARE(reportPaths(m_service.requests().mid(already)),
                 (QStringList{"/v1/report/activateV2", "/v1/report/start"}));
        // The main window is closed through this X connection, and the recorder must then exit
        // with status 0.
        QCOMPARE(closeAndWait(dpy, &normal, w), 0);
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
