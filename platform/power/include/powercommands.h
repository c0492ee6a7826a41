// Sleep, shut-down, restart, hibernation and log-off, by the desktop's
// standard commands ("systemctl suspend", "systemctl poweroff", ...,
// "loginctl terminate-session") run by argument vector. Every command goes
// through one runner, which tests replace so that nothing in a test can
// suspend, power off or log out the machine. The recorder and the setup
// program's core library share it. One thread at a time.
#pragma once

#include <QStringList>

#include <functional>

enum class PowerAction { Suspend, PowerOff, Reboot, Hibernate, LogOff };

// The argument vector of an action's command. LogOff ends this session
// ($XDG_SESSION_ID), or all of this user's sessions when that is not set.
QStringList powerCommand(PowerAction action);

// Runs an argument vector; wait: until the command has ended (a suspend
// returns after the wake-up), else started detached. True when the command
// ended with status 0, or, detached, when it started.
using PowerCommandRunner = std::function<bool(const QStringList &argv, bool wait)>;

// Replaces the runner; an empty one restores the real runner. The real runner
// refuses to run anything while CORRABEC_NO_POWER_COMMANDS is set (the test
// harness sets it), so a test that forgot the seam cannot reach the machine.
void setPowerCommandRunner(PowerCommandRunner runner);

// Suspend runs and is waited for; power-off is started detached. Failures are
// not reported.
void runPowerAction(PowerAction action);

// Runs the action's command and waits for it: true when the session's
// manager accepted the request (the command ended with status 0).
bool requestPowerAction(PowerAction action);
