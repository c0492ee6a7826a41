// Shortcuts as desktop entries (.desktop files), the taskbar questions and
// the shell's error texts. Any thread; two writers of one shortcut: the last
// one wins.
#pragma once

#include <string>

namespace tq {

// Writes a desktop entry that starts target in workDir, named after the
// shortcut file, with description as its comment and iconFile as its icon
// (desktop entries name one icon file, so iconIndex has no use). A path
// ending in ".lnk" gets ".desktop" instead. Prints the result code in
// hexadecimal on the standard output ("0" once the entry could be formed),
// then "ERRO 1" for a text that no entry can hold (a line end or another
// control character) or "ERRO 2" when the file cannot be written. True when
// written (mode 0755, as desktops want of launchers).
bool CreateShortcutFile(const std::wstring &target, const std::wstring &workDir, const std::wstring &description,
                        const std::wstring &iconFile, int iconIndex, const std::wstring &shortcutPath);

// The application menu's folder folderName in the user's applications
// folder, made when missing, with "<folderName>.desktop" for the program and
// "卸载<folderName>.desktop" for its uninstaller, each with its own file as
// icon. Menus watch that folder, so nothing else needs telling. False for a
// folder name that is empty, "." or "..", or holds a "/", and when either
// entry cannot be written.
bool CreateStartMenuShortcuts(const std::wstring &program, const std::wstring &uninstaller, const std::wstring &workDir,
                              const std::wstring &folderName, const std::wstring &description);

// Linux desktops offer programs no way to pin or unpin a taskbar entry:
// each writes its failure message on the standard error and returns false.
bool PinToTaskbar(const std::wstring &program, const std::wstring &workDir, const std::wstring &description,
                  const std::wstring &name, const std::wstring &ignored, int iconIndex);
bool UnpinFromTaskbar(const std::wstring &name);
bool TaskbarPinVerb(const std::wstring &file);
bool TaskbarUnpinVerb(const std::wstring &file);

// A code above 32 is returned at once; a lower one has its text logged
// (LogFormat) and is returned.
long ShellExecuteErrorText(long code);

} // namespace tq
