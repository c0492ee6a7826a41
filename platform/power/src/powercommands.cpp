// The power commands and their replaceable runner. GUI thread.
#include "powercommands.h"

#include <QProcess>
#include <QtDebug>

#include <unistd.h>

namespace {

// Fails without running anything on an empty vector or while CORRABEC_NO_POWER_COMMANDS is set.
// When waiting, QProcess::execute returns the exit code, and a negative value if the program could
// not start or crashed, so only a clean exit 0 counts as success.
bool runForReal(const QStringList &argv, bool wait)
{
    if (argv.isEmpty())
        return false;
    if (qEnvironmentVariableIsSet("CORRABEC_NO_POWER_COMMANDS")) {
        qWarning("power command not run (CORRABEC_NO_POWER_COMMANDS is set): %s", qPrintable(argv.join(' ')));
        return false;
    }
    if (wait)
        return QProcess::execute(argv.first(), argv.mid(1)) == 0;
    return QProcess::startDetached(argv.first(), argv.mid(1));
}

// Function-local static, empty until setPowerCommandRunner stores one; empty means the real runner
// is used.
PowerCommandRunner &runner()
{
    static PowerCommandRunner current;
    return current;
}

bool run(PowerAction action, bool wait)
{
    const QStringList argv = powerCommand(action);
    // A replacement runner takes over completely, so the environment check in runForReal does not
    // apply to it.
    return runner() ? runner()(argv, wait) : runForReal(argv, wait);
}

} // namespace

QStringList powerCommand(PowerAction action)
{
    switch (action) {
    case PowerAction::Suspend: return {QStringLiteral("systemctl"), QStringLiteral("suspend")};
    case PowerAction::PowerOff: return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
    case PowerAction::Reboot: return {QStringLiteral("systemctl"), QStringLiteral("reboot")};
    case PowerAction::Hibernate: return {QStringLiteral("systemctl"), QStringLiteral("hibernate")};
    case PowerAction::LogOff: {
        const QString session = qEnvironmentVariable("XDG_SESSION_ID");
        if (!session.isEmpty())
            return {QStringLiteral("loginctl"), QStringLiteral("terminate-session"), session};
        // With XDG_SESSION_ID unset or empty, ends every session of this user by numeric uid, for
        // example "loginctl terminate-user 1000".
        return {QStringLiteral("loginctl"), QStringLiteral("terminate-user"), QString::number(::getuid())};
    }
    }
    // Reached only for a value outside the enum; the empty vector then makes runForReal return
    // false.
    return {};
}

void setPowerCommandRunner(PowerCommandRunner replacement)
{
    runner() = std::move(replacement);
}

void runPowerAction(PowerAction action)
{
    // Only Suspend waits, so it returns after the wake-up; every other action is started detached.
    run(action, action == PowerAction::Suspend);
}

bool requestPowerAction(PowerAction action)
{
    return run(action, true);
}
