#include "tqutils.h"

#include "tqpaths.h"
#include "tqtext.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <cstdio>

QString ExeDirectory()
{
    return QCoreApplication::applicationDirPath();
}

int MakeDirectories(const QString &folder)
{
    return tq::MakeDirectories(folder.toStdWString());
}

QString DefaultInstallDir()
{
    return QString::fromStdWString(tq::SpecialFolderPath(tq::TqFolder::ProgramFiles)) + QStringLiteral("/Corrabec");
}

// Added and halved in single precision, then truncated toward zero.
int ScreenDpiFrom(double dpiX, double dpiY)
{
    return int((float(dpiX) + float(dpiY)) / 2.0f);
}

int GetScreenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return ScreenDpiFrom(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

namespace {
std::function<bool(const QString &)> &shellOpenHandler()
{
    static std::function<bool(const QString &)> handler;
    return handler;
}
} // namespace

void SetShellOpenHandler(std::function<bool(const QString &)> handler)
{
    shellOpenHandler() = std::move(handler);
}

bool ShellOpen(const QString &target)
{
    if (shellOpenHandler())
        return shellOpenHandler()(target);
    const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

QString BrowseForFolder(QWidget *owner, const QString &initialFolder)
{
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("请选择文件路径"), initialFolder,
                                             QFileDialog::ShowDirsOnly);
}

QString Utf8ToWide(const QByteArray &utf8)
{
    // Up to the first NUL, as a C string would end.
    const int end = utf8.indexOf('\0');
    const QByteArray bytes = end < 0 ? utf8 : utf8.left(end);
    if (bytes.isEmpty()) {
        std::fputs("str_in is empty\n", stdout);
        return QString();
    }
    return QString::fromUtf8(bytes);
}

QStringList SplitString(const QString &text, QChar separator)
{
    QStringList parts = text.split(separator, Qt::KeepEmptyParts);
    // A separator at the end (or an empty text) gives no empty last piece.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QByteArray UrlEncode(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x21 && b <= 0x7E) {
            out.append(char(b));
        } else if (b == 0x20) {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xF]);
        }
    }
    return out;
}

QString UrlEncodeUtf8(const QString &text)
{
    return QString::fromUtf8(UrlEncode(text.toUtf8()));
}

bool StartsWith(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseSensitive);
}
