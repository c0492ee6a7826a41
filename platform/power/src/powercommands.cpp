// The power commands and their replaceable runner. GUI thread.
#include "powercommands.h"

#include <QProcess>
#include <QtDebug>

namespace {

void runForReal(const QStringList &argv, bool wait)
{
    if (argv.isEmpty())
        return;
    if (qEnvironmentVariableIsSet("CORRABEC_NO_POWER_COMMANDS")) {
        qWarning("power command not run (CORRABEC_NO_POWER_COMMANDS is set): %s", qPrintable(argv.join(' ')));
        return;
    }
    if (wait)
        QProcess::execute(argv.first(), argv.mid(1));
    else
        QProcess::startDetached(argv.first(), argv.mid(1));
}

PowerCommandRunner &runner()
{
    static PowerCommandRunner current;
    return current;
}

} // namespace

QStringList powerCommand(PowerAction action)
{
    switch (action) {
    case PowerAction::Suspend: return {QStringLiteral("systemctl"), QStringLiteral("suspend")};
    case PowerAction::PowerOff: return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
    }
    return {};
}

void setPowerCommandRunner(PowerCommandRunner replacement)
{
    runner() = std::move(replacement);
}

void runPowerAction(PowerAction action)
{
    const bool wait = action == PowerAction::Suspend;
    if (runner())
        runner()(powerCommand(action), wait);
    else
        runForReal(powerCommand(action), wait);
}
