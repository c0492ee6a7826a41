// The setup program with its skin archive missing, truncated or with its main
// skin file corrupted: a clear message on standard error and exit status 1,
// never a crash.
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class TestBadSkin : public QObject
{
    Q_OBJECT
private slots:
    void endsWithAMessage_data();
    void endsWithAMessage();
};

void TestBadSkin::endsWithAMessage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "installer_noskin"
                             << "installer: the skin archive is missing from the program";
    QTest::newRow("truncated") << "installer_truncatedskin"
                               << "installer: the skin archive is damaged: ";
    QTest::newRow("corrupted") << "installer_corruptedskin"
                               << "TqMainFrame.xml is missing or cannot be read";
}

void TestBadSkin::endsWithAMessage()
{
    QFETCH(QString, program);
    QFETCH(QString, reason);
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, {QStringLiteral("/S")});
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("Duilib: 加载资源文件失败：TqMainFrame.xml")), qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestBadSkin)
#include "tst_badskin.moc"
