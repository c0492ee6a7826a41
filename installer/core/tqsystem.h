// Processes, power and system queries of the setup program's core library.
// Processes are looked up in /proc and only among the user's own (same real
// user id); power requests go through the TqPowerCommands seam. Any thread,
// except that TqPowerCommands::setInstance belongs to start-up and tests.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tq {

// True when one of the user's processes runs a program of exactly that file
// name (compared with case).
bool ProcessExists(const std::string &executableName);
// Kills (SIGKILL) each of the user's processes of exactly that name; true
// when the process list could be read.
bool KillProcessByName(const std::string &executableName);
// Stops (SIGSTOP) or continues (SIGCONT) every thread of the process. Only a
// process of the user's own: false for another user's, for pid <= 0 (which
// would name process groups) and when the signal fails.
bool SuspendProcessThreads(pid_t pid, bool suspend);

// The first hardware address of each kind of network interface, as
// "XX-XX-XX-XX-XX-XX": wired Ethernet (ARP type 1, neither wireless nor
// Bluetooth), wireless (a "wireless" or "phy80211" entry in sysfs) and
// Bluetooth (DEVTYPE=bluetooth). Interfaces are taken in name order. True
// when one address was found.
bool GetMacAddresses(std::string &ethernet, std::string &wireless, std::string &bluetooth);

// The X server's logical DPI: the Xft.dpi resource where set, else 96 (what
// the desktop scales by); 96 without a display.
int ScreenDpi();
// 1 + 0.25 * ((dpi - 96) / 24, in integers), at least 1.0.
double DpiScaleFactorFor(int dpi);
double DpiScaleFactor();

// The power requests of the desktop session (logind through systemctl and
// loginctl), by argument vector. Tests install their own instance, so no
// test can power off, restart, hibernate or log out the machine.
class TqPowerCommands
{
public:
    virtual ~TqPowerCommands();
    // Runs the command and waits; true when it exits with status 0.
    virtual bool run(const std::vector<std::string> &argv);

    static TqPowerCommands *instance();
    // Not owned; nullptr restores the real one.
    static void setInstance(TqPowerCommands *commands);
};

// A desktop session needs no privilege enabled in the process: logind and
// polkit decide on each request. True.
bool EnableShutdownPrivilege();
// loginctl terminate-session of this session ($XDG_SESSION_ID), else
// terminate-user of this user.
bool ForceLogOff();
bool ForcePowerOff();   // systemctl poweroff
bool ForceReboot();     // systemctl reboot
bool HibernateSystem(); // systemctl hibernate; true when the request was accepted

// True on a 64-bit x86 or Itanium kernel (uname's machine).
bool Is64BitWindows();
// Linux runs no Windows subsystem: false.
bool IsRunningUnderWow64();
// Linux is no Windows version: false.
bool IsWindowsVersion(int major, int minor);
bool IsWindows10();

} // namespace tq
