// Processes from /proc, network addresses from sysfs, the X server's DPI,
// power requests and the answers to Windows-only questions.

#include "tqsystem.h"

#include "powercommands.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tq {

namespace {

// Answers process, network, display and power questions from Linux sources: /proc for processes,
// sysfs for network interfaces, the X resource database for DPI and the power-command seam for
// power requests. Process lookups keep the numeric /proc entries owned by this process's user and
// compare each one's executable file name, taken from its exe link or else from its 15-byte
// command name. Kills and stops open a pid file descriptor, repeat the checks and signal through
// it. Nothing is kept between calls.
std::string readLink(const std::string &path)
{
    char buffer[4096];
    // readlink does not terminate the buffer, and a result that fills it may be cut short, so that
    // case is treated like an error and gives the empty string.
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 && static_cast<std::size_t>(n) < sizeof buffer ? std::string(buffer, static_cast<std::size_t>(n))
                                                                : std::string();
}

std::string firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool ownedByUser(pid_t pid)
{
    struct stat st;
    const std::string dir = "/proc/" + std::to_string(pid);
    return ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

// The file name of the program a process runs; the kernel's 15-byte command
// name when the link cannot be read.
std::string executableName(pid_t pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    std::string exe = readLink(base + "/exe");
    if (!exe.empty()) {
        static const char kDeleted[] = " (deleted)";
        // The kernel appends " (deleted)" to the link of a program file removed after the process
        // started; it is cut so the name still matches, e.g. "/opt/app/setup (deleted)" gives
        // "setup".
        if (exe.size() > sizeof kDeleted - 1
            && exe.compare(exe.size() - (sizeof kDeleted - 1), std::string::npos, kDeleted) == 0)
            exe.resize(exe.size() - (sizeof kDeleted - 1));
        // A link without '/' gives npos, and npos + 1 wraps to 0, so the whole text is kept.
        return exe.substr(exe.rfind('/') + 1);
    }
    return firstLine(base + "/comm");
}

bool nameMatches(pid_t pid, const std::string &name)
{
    const std::string exe = executableName(pid);
    // For the name "InstallerHelper1" (16 bytes) and an unreadable exe link, the command name is
    // "InstallerHelper", whose 15 bytes equal the name's first 15, so the process counts as a
    // match.
    if (exe == name)
        return true;
    // Only the command name was readable: it holds the first 15 bytes.
    return readLink("/proc/" + std::to_string(pid) + "/exe").empty() && name.size() > 15 && exe.size() == 15
        && name.compare(0, 15, exe) == 0;
}

// The user's own processes, this one included; false when /proc cannot be read.
bool ownProcesses(std::vector<pid_t> &pids)
{
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && end && *end == '\0' && ownedByUser(static_cast<pid_t>(pid)))
            pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
    return true;
}

// Sends sig to pid when it is still the user's process of that name (when a
// name is given); through a pid file descriptor, so a process id that was
// reused after the check is never hit.
bool signalChecked(pid_t pid, int sig, const std::string *name)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false;
    // The checks run after the descriptor is taken, and the signal goes through the descriptor,
    // never through the pid number.
    bool ok = ownedByUser(pid) && (!name || nameMatches(pid, *name));
    if (ok)
        ok = ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0;
    ::close(fd);
    return ok;
}

std::string macText(const std::string &address)
{
    // sysfs gives "aa:bb:cc:dd:ee:ff".
    if (address.size() != 17 || address == "00:00:00:00:00:00")
        return std::string();
    // An all-zero address counts as none. Example: "0a:1b:2c:3d:4e:5f" becomes
    // "0A-1B-2C-3D-4E-5F".
    std::string out = address;
    for (char &c : out) {
        if (c == ':')
            c = '-';
        else if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool ProcessExists(const std::string &executableName)
{
    std::vector<pid_t> pids;
    if (executableName.empty() || !ownProcesses(pids))
        return false;
    return std::any_of(pids.begin(), pids.end(), [&](pid_t pid) { return nameMatches(pid, executableName); });
}

bool KillProcessByName(const std::string &executableName)
{
    std::vector<pid_t> pids;
    if (!ownProcesses(pids))
        return false;
    for (const pid_t pid : pids) {
        // A kill that fails is ignored, so the result only says whether /proc could be read; the
        // name is checked again inside signalChecked once the descriptor is held.
        if (!executableName.empty() && nameMatches(pid, executableName))
            signalChecked(pid, SIGKILL, &executableName);
    }
    return true;
}

bool SuspendProcessThreads(pid_t pid, bool suspend)
{
    if (pid <= 0)
        return false;
    return signalChecked(pid, suspend ? SIGSTOP : SIGCONT, nullptr);
}

bool GetMacAddresses(std::string &ethernet, std::string &wireless, std::string &bluetooth)
{
    ethernet.clear();
    wireless.clear();
    bluetooth.clear();
    const std::string root = "/sys/class/net";
    DIR *dir = ::opendir(root.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no defined order; sorting makes "first of each kind" the lowest name, e.g.
    // eth0 before eth1.
    std::sort(names.begin(), names.end());

    bool found = false;
    for (const std::string &name : names) {
        const std::string base = root + "/" + name;
        if (firstLine(base + "/type") != "1") // ARPHRD_ETHER: Ethernet and Wi-Fi alike
            continue;
        const std::string mac = macText(firstLine(base + "/address"));
        if (mac.empty())
            continue;
        bool isBluetooth = false;
        std::ifstream uevent(base + "/uevent");
        for (std::string line; std::getline(uevent, line);)
            isBluetooth = isBluetooth || line == "DEVTYPE=bluetooth";
        const bool isWireless = exists(base + "/wireless") || exists(base + "/phy80211");
        // Bluetooth is tested before wireless, so an interface marked as both fills only the
        // Bluetooth slot.
        std::string &slot = isBluetooth ? bluetooth : isWireless ? wireless : ethernet;
        if (slot.empty())
            slot = mac;
        found = true;
    }
    return found;
}

int ScreenDpi()
{
    // 96 stays when there is no display, no resource string, no Xft.dpi entry, or a value outside
    // 1 to 9999.
    int dpi = 96;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return dpi;
    if (const char *resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char *type = nullptr;
            XrmValue value;
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                // atof reads the leading number, so "144.7" gives 144 after the cast; text that is
                // no number gives 0 and leaves 96.
                const double d = std::atof(value.addr);
                if (d >= 1 && d < 10000)
                    dpi = static_cast<int>(d);
            }
            XrmDestroyDatabase(db);
        }
    }
    XCloseDisplay(display);
    return dpi;
}

double DpiScaleFactorFor(int dpi)
{
    // The division is integer and truncates toward zero, so each full 24 DPI above 96 adds 0.25:
    // 120 and 143 give 1.25, 144 gives 1.5, and 72 gives 0.75, which the floor below raises to
    // 1.0.
    const double factor = 1.0 + 0.25 * ((dpi - 96) / 24);
    return factor < 1.0 ? 1.0 : factor;
}

double DpiScaleFactor()
{
    return DpiScaleFactorFor(ScreenDpi());
}

bool EnableShutdownPrivilege()
{
    return true;
}

bool ForceLogOff()
{
    EnableShutdownPrivilege();
    return requestPowerAction(PowerAction::LogOff);
}

bool ForcePowerOff()
{
    EnableShutdownPrivilege();
    return requestPowerAction(PowerAction::PowerOff);
}

bool ForceReboot()
{
    EnableShutdownPrivilege();
    return requestPowerAction(PowerAction::Reboot);
}

bool HibernateSystem()
{
    EnableShutdownPrivilege();
    return requestPowerAction(PowerAction::Hibernate);
}

bool Is64BitWindows()
{
    struct utsname u;
    if (::uname(&u) != 0)
        return false;
    return std::strcmp(u.machine, "x86_64") == 0 || std::strcmp(u.machine, "ia64") == 0;
}

bool IsRunningUnderWow64()
{
    return false;
}

bool IsWindowsVersion(int, int)
{
    return false;
}

bool IsWindows10()
{
    return IsWindowsVersion(10, 0);
}

} // namespace tq
