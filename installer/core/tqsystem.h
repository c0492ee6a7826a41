// Processes, power and system queries of the setup program's core library.
// Processes are looked up in /proc and only among the user's own; power
// requests go through the power-command seam (powercommands.h) that tests
// replace, so no test can power off, restart, hibernate or log out the
// machine. Any thread, but power requests from one thread at a time.
#pragma once

#include <string>
#include <sys/types.h>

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
