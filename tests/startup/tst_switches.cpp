// The command-line switches, through the real program.

#include "startup/commandline.h"

#include <QRegularExpression>
#include <QtTest>

// Xlib's macros last, after every Qt header.
#include "recorderprocess.h"

// Checks the command-line switch parsing alone and then the real recorder run with those switches
// against a fake web service that lives for the whole suite. The parsing rows feed argument lists
// straight to startSwitch. The other cases run the program to its end and check the requests the
// service got during that run and what the settings file holds afterwards. init removes the
// settings file before each case.
Q_DECLARE_METATYPE(StartSwitch)

class TestSwitches : public QObject
{
    Q_OBJECT

private:
    FakeWebService m_service;

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void init() { QFile::remove(appIniPath()); }

    void parsing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<StartSwitch>("expected");
        QTest::newRow("none") << QStringList{"Corrabec"} << StartSwitch::Normal;
        // The rows show the rules: argument 0 is never read, a match ignores case, the switch may
        // sit inside a longer word after a dash, and a word without a dash matches nothing.
        QTest::newRow("program name ignored") << QStringList{"-install"} << StartSwitch::Normal;
        QTest::newRow("upper case") << QStringList{"Corrabec", "-INSTALL"} << StartSwitch::Install;
        QTest::newRow("double dash") << QStringList{"Corrabec", "--install"} << StartSwitch::Install;
        QTest::newRow("mixed case uninstall") << QStringList{"Corrabec", "-Uninstall"} << StartSwitch::Uninstall;
        QTest::newRow("inside a word") << QStringList{"Corrabec", "x-uninstall"} << StartSwitch::Uninstall;
        QTest::newRow("both in one") << QStringList{"Corrabec", "-uninstall-install"} << StartSwitch::Uninstall;
        // The earliest argument that matches decides, so "-install" before "-uninstall" gives
        // Install.
        QTest::newRow("first one decides")
            << QStringList{"Corrabec", "foo", "-install", "-uninstall"} << StartSwitch::Install;
        QTest::newRow("no dash") << QStringList{"Corrabec", "install"} << StartSwitch::Normal;
    }
    void parsing()
    {
        QFETCH(QStringList, args);
        QFETCH(StartSwitch, expected);
        QCOMPARE(startSwitch(args), expected);
    }

    void installSendsOneActivation_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("no settings file") << QByteArray();
        QTest::newRow("setup program waiting") << QByteArray("[Install]\nchannel=merquon\nactive=0\n");
    }
    void installSendsOneActivation()
    {
        QFETCH(QByteArray, before);
        if (!before.isEmpty()) {
            QFile file(appIniPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        // The service keeps every request of the suite, so only those after this count belong to
        // this run.
        const int already = m_service.requests().size();
        QCOMPARE(runRecorder(m_service, {"-install"}), 0);

        const QList<FakeRequest> sent = m_service.requests().mid(already);
        QCOMPARE(reportPaths(sent), QStringList{"/v1/report/activateV2"});
        const FakeRequest &r = sent.first();
        QCOMPARE(r.method, QString("GET"));
        QCOMPARE(r.ownHeaderNames(), (QList<QByteArray>{"Content-Type", "app_id", "channel", "device_id", "version"}));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
        QCOMPARE(r.header("app_id"), QByteArray("10002"));
        // The channel header comes from Install/channel in the settings file, or "default" when
        // there is no file.
        QCOMPARE(r.header("channel"), before.isEmpty() ? QByteArray("default") : QByteArray("merquon"));
        QCOMPARE(r.header("version"), QByteArray("12.5.0.0"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString(r.header("device_id"))).hasMatch());

        // The first-start flag is the setup program's business here.
        QCOMPARE(readIni("Install/active"), before.isEmpty() ? QString() : QString("0"));
    }

    void installWithFailingServiceStillEnds()
    {
        // The status 500 is put back to 200 afterwards because m_service is shared by the cases
        // that follow.
        m_service.setReply("/v1/report/activateV2", 500, "oops");
        QCOMPARE(runRecorder(m_service, {"-install"}), 0);
        m_service.setReply("/v1/report/activateV2", 200, "{\"code\":0}");
    }

    void uninstallSendsNothing()
    {
        const int already = m_service.requests().size();
        // "-Uninstall" is the earliest matching argument, so it wins over "-install": no request
        // is sent and no settings are written.
        QCOMPARE(runRecorder(m_service, {"foo", "-Uninstall", "-install"}), 0);
        QCOMPARE(m_service.requests().size(), already);
        QVERIFY(iniText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSwitches)
#include "tst_switches.moc"
