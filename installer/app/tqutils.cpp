#include "tqutils.h"

#include "tqpaths.h"
#include "tqtext.h"

#include "DuiLib.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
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

namespace {

// Qt's folder dialog reads the typed text as a list of names, quoted ones
// apart, so a folder name holding double quotes became two names. A typed
// text that names an existing folder (absolute, or inside the folder shown)
// is taken whole.
class FolderChooser : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    QString chosen() const { return m_chosen.isEmpty() ? selectedFiles().value(0) : m_chosen; }

    void accept() override
    {
        if (const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text();
            if (!typed.isEmpty()) {
                const QString path = QDir::cleanPath(directory().absoluteFilePath(typed));
                if (QFileInfo(path).isDir()) {
                    m_chosen = path;
                    done(QDialog::Accepted);
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_chosen;
};

} // namespace

QSize FolderChooserSize(QSize unscaled, int dpi, QRect available)
{
    const QSize scaled(unscaled.width() * dpi / 96, unscaled.height() * dpi / 96);
    return available.isEmpty() ? scaled : scaled.boundedTo(available.size());
}

QString BrowseForFolder(QWidget *owner, const QString &initialFolder)
{
    FolderChooser chooser(owner, QStringLiteral("请选择文件路径"), initialFolder);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Qt's own scaling is off in this program; the chooser grows with the
    // screen's DPI as the wizard does (its texts come in at that DPI already).
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    chooser.resize(FolderChooserSize(chooser.sizeHint(), DuiLib::CPaintManagerUI::GetGlobalDPI(),
                                     screen ? screen->availableGeometry() : QRect()));
    if (chooser.exec() != QDialog::Accepted)
        return QString();
    return chooser.chosen();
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
