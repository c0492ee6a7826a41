// Qt's colour, file and folder dialogs in the library's calling forms.

#include "tqdialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tq {

namespace {

// A null owner falls back to the application's active window, which can itself be null, and then
// the dialog has no owner.
QWidget *ownerOr(QWidget *owner)
{
    return owner ? owner : QApplication::activeWindow();
}

// Qt's widget dialogs need a QApplication. With only a QCoreApplication, or no application at all,
// the cast gives null and each dialog returns its cancel answer.
bool haveApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QString filterOr(const std::wstring &filter)
{
    return filter.empty() ? QStringLiteral("所有文件 (*)") : QString::fromStdWString(filter);
}

QString titleOr(const std::wstring &title)
{
    return title.empty() ? QStringLiteral("请选择一个文件") : QString::fromStdWString(title);
}

// Without a folder the name alone is used. Without a name the folder is used. With both they are
// joined, e.g. folder "/a" and name "b.aep" give "/a/b.aep".
QString start(const std::wstring &folder, const std::wstring &name)
{
    const QString f = QString::fromStdWString(folder), n = QString::fromStdWString(name);
    if (f.isEmpty())
        return n;
    return n.isEmpty() ? f : QDir(f).filePath(n);
}

// This is relative to the process's current folder at the time of the call. For example, current
// "/home/u" and name "m1" give "/home/u/Missions/m1".
QString missionsStart(const std::wstring &initialName)
{
    return QDir::current().filePath(QStringLiteral("Missions/") + QString::fromStdWString(initialName));
}

} // namespace

std::uint32_t PickColor(QWidget *owner, std::uint32_t initial)
{
    if (!haveApplication())
        return initial;
    // initial is read as 0x00BBGGRR, so 0x0000FF starts the dialog on pure red.
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    // QColorDialog keeps its custom colours for the whole process.
    const QColor chosen = QColorDialog::getColor(start, ownerOr(owner));
    // rgb() is 0xAARRGGBB. The low 24 bits are kept and alpha is forced to FF, so red comes back
    // as 0xFFFF0000, in a byte order unlike initial's. An invalid colour means the dialog was
    // cancelled.
    return chosen.isValid() ? (0xFF000000u | (chosen.rgb() & 0xFFFFFFu)) : initial;
}

std::wstring OpenFileDialog(const std::wstring &filter, const std::wstring &title, const std::wstring &initialFolder)
{
    if (!haveApplication())
        return std::wstring();
    return QFileDialog::getOpenFileName(ownerOr(nullptr), titleOr(title), start(initialFolder, std::wstring()),
                                        filterOr(filter))
        .toStdWString();
}

std::wstring SaveFileDialog(const std::wstring &initialName, const std::wstring &filter, const std::wstring &title,
                            const std::wstring &initialFolder)
{
    if (!haveApplication())
        return std::wstring();
    // The dialog is built as an object so that a default suffix can be set. AnyFile lets the user
    // name a file that does not exist yet.
    QFileDialog dialog(ownerOr(nullptr), titleOr(title), start(initialFolder, initialName), filterOr(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("aep"));
    // A cancel, or an accept with nothing selected, both give an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::wstring();
    return dialog.selectedFiles().first().toStdWString();
}

std::wstring OpenMissionFile(QWidget *owner, const std::wstring &initialName, const std::wstring &filter)
{
    if (!haveApplication())
        return std::wstring();
    return QFileDialog::getOpenFileName(ownerOr(owner), QString(), missionsStart(initialName), filterOr(filter))
        .toStdWString();
}

std::vector<std::wstring> OpenMissionFiles(QWidget *owner, const std::wstring &initialName, const std::wstring &filter)
{
    std::vector<std::wstring> parts;
    if (!haveApplication())
        return parts;
    const QStringList files =
        QFileDialog::getOpenFileNames(ownerOr(owner), QString(), missionsStart(initialName), filterOr(filter));
    // Several files come back as the first file's folder, then bare names. For example, "/m/a.x"
    // and "/m/b.x" give "/m", "a.x", "b.x".
    if (files.size() == 1) {
        parts.push_back(files.first().toStdWString());
    } else if (files.size() > 1) {
        parts.push_back(QFileInfo(files.first()).absolutePath().toStdWString());
        for (const QString &f : files)
            parts.push_back(QFileInfo(f).fileName().toStdWString());
    }
    return parts;
}

bool BrowseForFolderTitled(std::wstring &path)
{
    if (!haveApplication())
        return false;
    // path gives the starting folder. An empty result means the chooser was cancelled, and path is
    // left as it was.
    const QString chosen = QFileDialog::getExistingDirectory(ownerOr(nullptr), QStringLiteral("从下面选文件夹目录:"),
                                                             QString::fromStdWString(path));
    if (chosen.isEmpty())
        return false;
    path = chosen.toStdWString();
    return true;
}

} // namespace tq
