#include "installsettings.h"

#include "tqutils.h"

#include <QDir>
#include <QFileInfo>

InstallSettings::InstallSettings()
    : installDir(DefaultInstallDir())
{
    // The default folder exists from the start, before anything is chosen;
    // the folders made for it are noted, so an unused one goes again.
    QStringList missing;
    for (QString folder = installDir; !QFileInfo::exists(folder); folder = QFileInfo(folder).path())
        missing << folder;
    if (missing.isEmpty())
        return;
    MakeDirectories(installDir);
    for (const QString &folder : qAsConst(missing))
        if (QFileInfo(folder).isDir())
            m_madeFolders << folder;
}

InstallSettings &InstallSettings::Instance()
{
    // Concurrent first calls make one record (a function-local static).
    static InstallSettings settings;
    return settings;
}

void InstallSettings::RemoveUnusedFolders()
{
    // rmdir removes only an empty folder: one that holds anything stays,
    // and so do its parents.
    while (!m_madeFolders.isEmpty() && QDir().rmdir(m_madeFolders.first()))
        m_madeFolders.removeFirst();
}
