// The setup program's utilities: program and special folders, folder
// creation, the default installation folder, the screen DPI, the shell's
// open, the folder chooser, UTF-8 and URL encoding, and splitting text.
// UI thread for ShellOpen and BrowseForFolder; the rest from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

enum class SpecialFolder {
    ProgramFiles,   // ~/.local/opt: per-user programs, no root needed
    RoamingAppData, // the user's data folder ($XDG_DATA_HOME)
    LocalAppData,   // the user's cache folder ($XDG_CACHE_HOME)
};

QString ExeDirectory();
// Creates every missing folder along the path ("\" or "/" separators).
int MakeDirectories(const QString &folder);
// ~/.local/opt/Corrabec
QString DefaultInstallDir();
QString SpecialFolderPath(SpecialFolder folder);

// The mean of the horizontal and vertical logical DPI, truncated.
int GetScreenDpi();
int ScreenDpiFrom(double dpiX, double dpiY);

// Hands a file or address to the desktop's default handler.
bool ShellOpen(const QString &target);
// The chosen folder, or empty when the chooser was cancelled.
QString BrowseForFolder(QWidget *owner, const QString &initialFolder);

QString Utf8ToWide(const QByteArray &utf8);
QStringList SplitString(const QString &text, QChar separator);
// Bytes 0x21..0x7E stay, a blank becomes "+", every other byte "%XX".
QByteArray UrlEncode(const QByteArray &bytes);
QString UrlEncodeUtf8(const QString &text);
bool StartsWith(const QString &text, const QString &prefix);
