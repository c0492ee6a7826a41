// The power seam: the commands an end action runs, whether it waits for
// them, and that the real runner stays idle under the test harness.
#include "powercommands.h"

#include <QtTest>

class TestPowerCommands : public QObject
{
    Q_OBJECT

private slots:
    void actionsRunTheDesktopCommands()
    {
        QList<QPair<QStringList, bool>> ran;
        setPowerCommandRunner([&ran](const QStringList &argv, bool wait) {
            ran.append({argv, wait});
            return true;
        });
        runPowerAction(PowerAction::Suspend);
        runPowerAction(PowerAction::PowerOff);
        setPowerCommandRunner({});
        QCOMPARE(ran.size(), 2);
        QCOMPARE(ran.at(0).first, QStringList({"systemctl", "suspend"}));
        QVERIFY(ran.at(0).second); // the suspend returns after the wake-up
        QCOMPARE(ran.at(1).first, QStringList({"systemctl", "poweroff"}));
        QVERIFY(!ran.at(1).second);
    }

    // isolated-run.sh sets CORRABEC_NO_POWER_COMMANDS: a test that forgot the
    // seam only gets a warning.
    void harnessKeepsTheRealRunnerIdle()
    {
        QVERIFY(qEnvironmentVariableIsSet("CORRABEC_NO_POWER_COMMANDS"));
        QTest::ignoreMessage(QtWarningMsg,
                             "power command not run (CORRABEC_NO_POWER_COMMANDS is set): systemctl poweroff");
        runPowerAction(PowerAction::PowerOff);
    }
};

QTEST_MAIN(TestPowerCommands)
#include "tst_powercommands.moc"
