// Sleep and shut-down of the machine, by the desktop's standard commands
// ("systemctl suspend", "systemctl poweroff") run by argument vector. Every
// command goes through one runner, which tests replace so that nothing in a
// test can suspend or power off the machine. GUI thread.
#pragma once

#include <QStringList>

#include <functional>

enum class PowerAction { Suspend, PowerOff };

// The argument vector of an action's command.
QStringList powerCommand(PowerAction action);

// Runs an argument vector; wait: until the command has ended (a suspend
// returns after the wake-up), else started detached.
using PowerCommandRunner = std::function<void(const QStringList &argv, bool wait)>;

// Replaces the runner; an empty one restores the real runner. The real runner
// refuses to run anything while CORRABEC_NO_POWER_COMMANDS is set (the test
// harness sets it), so a test that forgot the seam cannot reach the machine.
void setPowerCommandRunner(PowerCommandRunner runner);

// Suspend runs and is waited for; power-off is started detached. Failures are
// not reported.
void runPowerAction(PowerAction action);
