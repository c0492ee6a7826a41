// The folders and files of the setup program's core library, from the XDG
// base and user folders. Each result is an absolute path without a trailing
// "/"; none of these creates a folder (MakeDirectories does). Any thread.
#pragma once

#include <string>

namespace tq {

// The special folders, by what they hold. On Linux:
//   RoamingAppData  $XDG_CONFIG_HOME (~/.config)
//   LocalAppData    $XDG_DATA_HOME (~/.local/share)
//   Desktop         XDG_DESKTOP_DIR of user-dirs.dirs (~/Desktop)
//   ProgramFiles    ~/.local/opt, the user's own program folder
//   Programs        $XDG_DATA_HOME/applications, the application menu's entries
//   CommonPrograms  the same: a user's setup writes no system-wide menu
//   Temp            $TMPDIR (/tmp)
// An XDG variable that is empty or not absolute counts as unset.
enum class TqFolder { RoamingAppData, LocalAppData, Desktop, ProgramFiles, Programs, CommonPrograms, Temp };

std::wstring SpecialFolderPath(TqFolder folder);

std::wstring LocalAppDataDir();
std::wstring DesktopDir();
std::wstring DataDir();         // LocalAppDataDir + "/tq/data"
std::wstring ImagesDir();       // DataDir + "/images"
std::wstring LogsDir();         // DataDir + "/logs"
std::wstring TqDataDir();       // DataDir + "/tq"
std::wstring LogDir();          // DataDir + "/tqlog"
std::wstring ConfigIniPath();   // TqDataDir + "/tq.ini"
std::wstring PaintingIniPath(); // TqDataDir + "/tqpainting.ini"
std::wstring RoamingDataDir();  // RoamingAppData + "/Roaming/data/tq/data"
std::wstring UserIniPath();     // RoamingDataDir + "/user.ini"

// Creates folder and every missing folder above it ("/" and "\" both
// separate). Existing folders are left alone; failures are not reported.
// Returns 0.
int MakeDirectories(const std::wstring &folder);

// A file-system path as bytes (UTF-8, as Linux file names are) and back.
std::string NativePath(const std::wstring &path);
std::wstring WidePath(const std::string &path);

} // namespace tq
