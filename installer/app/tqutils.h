// The setup program's utilities: the program folder, folder creation, the
// default installation folder, the screen DPI, the shell's open, the folder
// chooser, UTF-8 and URL encoding, and splitting text. Folders and code pages
// come from the in-house library (TqCore). UI thread for ShellOpen and
// BrowseForFolder; the rest from any thread.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

QString ExeDirectory();
// Creates every missing folder along the path ("\" or "/" separators).
int MakeDirectories(const QString &folder);
// The user's program folder ~/.local/opt, then "Corrabec": no root needed.
QString DefaultInstallDir();

// The mean of the horizontal and vertical logical DPI, truncated.
int GetScreenDpi();
int ScreenDpiFrom(double dpiX, double dpiY);

// Hands a file or address to the desktop's default handler (the browser for
// a web address), or to the handler tests put in its place (null restores
// the desktop's).
bool ShellOpen(const QString &target);
void SetShellOpenHandler(std::function<bool(const QString &)> handler);
// The chosen folder, or empty when the chooser was cancelled. A typed folder
// name is taken whole, quotes and blanks included.
QString BrowseForFolder(QWidget *owner, const QString &initialFolder);
// The chooser's size: its unscaled size at the wizard's DPI, within the
// screen's available area (when known).
QSize FolderChooserSize(QSize unscaled, int dpi, QRect available);

QString Utf8ToWide(const QByteArray &utf8);
QStringList SplitString(const QString &text, QChar separator);
// Bytes 0x21..0x7E stay, a blank becomes "+", every other byte "%XX".
QByteArray UrlEncode(const QByteArray &bytes);
QString UrlEncodeUtf8(const QString &text);
bool StartsWith(const QString &text, const QString &prefix);
