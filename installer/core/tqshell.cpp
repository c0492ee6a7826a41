// Desktop entries, the taskbar answers and the shell's error texts.

#include "tqshell.h"

#include "tqlog.h"
#include "tqpaths.h"
#include "tqtext.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace tq {

namespace {

bool hasControl(const std::wstring &text)
{
    // Refuses C0 control characters and DEL; a newline, for example, would end the value and start
    // a new entry line.
    for (const wchar_t c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// A value of the string types: "\" doubled (the only escape a text without
// control characters needs).
std::wstring escapeValue(const std::wstring &text)
{
    return ReplaceAll(text, L"\\", L"\\\\");
}

// One argument of an Exec line, in double quotes with the characters that
// are special inside them escaped, "%" doubled for the field codes, then the
// whole as a string value.
std::wstring execArgument(const std::wstring &argument)
{
    // Example: the argument a "b" 5% becomes "a \"b\" 5%%" after quoting. escapeValue then doubles
    // each backslash, giving "a \\"b\\" 5%%".
    std::wstring quoted = L"\"";
    for (const wchar_t c : argument) {
        if (c == L'"' || c == L'`' || c == L'$' || c == L'\\')
            quoted.push_back(L'\\');
        if (c == L'%')
            quoted.push_back(L'%');
        quoted.push_back(c);
    }
    quoted.push_back(L'"');
    return escapeValue(quoted);
}

std::wstring baseName(const std::wstring &path)
{
    // With no '/', rfind returns npos, and npos + 1 wraps to 0, so the whole path is taken. A
    // leading dot is kept: ".hidden" stays as it is, while "App.desktop" becomes "App".
    std::wstring name = path.substr(path.rfind(L'/') + 1);
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

void printLine(FILE *stream, const std::string &line)
{
    // Flushes at once, so each status line reaches its reader in order with the others.
    std::fputs((line + "\n").c_str(), stream);
    std::fflush(stream);
}

} // namespace

// The int argument is ignored, and a .lnk path is written as a .desktop file. "0" is printed
// before the write is tried, so a failed write prints both "0" and "ERRO 2". Invalid input prints
// only "ERRO 1".
bool CreateShortcutFile(const std::wstring &target, const std::wstring &workDir, const std::wstring &description,
                        const std::wstring &iconFile, int, const std::wstring &shortcutPath)
{
    std::wstring path = shortcutPath;
    if (EndsWith(path, L".lnk"))
        path = path.substr(0, path.size() - 4) + L".desktop";
    const std::wstring name = baseName(path);
    if (target.empty() || name.empty() || hasControl(target) || hasControl(workDir) || hasControl(description)
        || hasControl(iconFile) || hasControl(name)) {
        printLine(stdout, "ERRO 1");
        return false;
    }
    printLine(stdout, "0");

    std::wstring entry = L"[Desktop Entry]\nType=Application\nName=" + escapeValue(name) + L"\n";
    if (!description.empty())
        entry += L"Comment=" + escapeValue(description) + L"\n";
    entry += L"Exec=" + execArgument(target) + L"\n";
    if (!workDir.empty())
        entry += L"Path=" + escapeValue(workDir) + L"\n";
    if (!iconFile.empty())
        entry += L"Icon=" + escapeValue(iconFile) + L"\n";
    entry += L"Terminal=false\n";

    const QByteArray bytes = QString::fromStdWString(entry).toUtf8();
    QSaveFile file(QString::fromStdWString(path));
    // The entry is given mode 0755 before commit, and the target file is replaced only if every
    // step succeeds.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
        && file.commit();
    if (!saved)
        printLine(stdout, "ERRO 2");
    return saved;
}

bool CreateStartMenuShortcuts(const std::wstring &program, const std::wstring &uninstaller, const std::wstring &workDir,
                              const std::wstring &folderName, const std::wstring &description)
{
    // These checks keep the folder exactly one level below the programs folder.
    if (folderName.empty() || folderName == L"." || folderName == L".." || ContainsText(folderName, L"/"))
        return false;
    const std::wstring folder = SpecialFolderPath(TqFolder::CommonPrograms) + L"/" + folderName;
    MakeDirectories(folder);
    // Both shortcuts are attempted even when the first fails; the result is true only when both
    // are written. The second file name carries a fixed prefix before folderName.
    const bool first =
        CreateShortcutFile(program, workDir, description, program, 0, folder + L"/" + folderName + L".desktop");
    const bool second = CreateShortcutFile(uninstaller, workDir, description, uninstaller, 0,
                                           folder + L"/卸载" + folderName + L".desktop");
    return first && second;
}

// Always fails, and prints its message to stderr in the system code page.
bool PinToTaskbar(const std::wstring &, const std::wstring &, const std::wstring &, const std::wstring &,
                  const std::wstring &, int)
{
    printLine(stderr, WideToAnsi(L"无法将快捷方式固定到任务栏！"));
    return false;
}

bool UnpinFromTaskbar(const std::wstring &)
{
    printLine(stderr, WideToAnsi(L"无法删除指定的图标！"));
    return false;
}

// Both verb queries always report false.
bool TaskbarPinVerb(const std::wstring &)
{
    return false;
}

bool TaskbarUnpinVerb(const std::wstring &)
{
    return false;
}

long ShellExecuteErrorText(long code)
{
    // Codes above 32 are returned without logging. Lower codes are logged with their text, or as
    // unknown, and every code is returned unchanged. Example: 2 logs the file-not-found text and
    // returns 2, while 33 returns 33 with no log line.
    if (code > 32)
        return code;
    const wchar_t *text = nullptr;
    switch (code) {
    case 0: text = L"The operating system is out of memory or resources."; break;
    case 2: text = L"The specified file was not found."; break;
    case 3: text = L"The specified path was not found."; break;
    case 5: text = L"The operating system denied access to the specified file."; break;
    case 8: text = L"There was not enough memory to complete the operation."; break;
    case 11: text = L"The .exe file is invalid (non-Win32? .exe or error in .exe image)."; break;
    case 26: text = L"A sharing violation occurred."; break;
    case 27: text = L"The file name association is incomplete or invalid."; break;
    case 28: text = L"The DDE transaction could not be completed because the request timed out."; break;
    case 29: text = L"The DDE transaction failed."; break;
    case 30:
        text = L"The DDE transaction could not be completed because other DDE transactions were being processed.";
        break;
    case 31: text = L"There is no application associated with the given file name extension."; break;
    case 32: text = L"The specified dynamic-link library was not found."; break;
    default: break;
    }
    if (text)
        LogFormat(L"%ls", text);
    else
        LogFormat(L"Unknow error %ld", code);
    return code;
}

} // namespace tq
