// The user's installation choices for this run: the installation folder and
// the desktop-shortcut and quick-launch flags. One record per process, made
// on first use; the UI thread changes it, the download thread reads it.
#pragma once

#include <QString>
#include <QStringList>

class InstallSettings
{
public:
    static InstallSettings &Instance();

    // Removes the folders the record made for the default installation
    // folder while they are still empty (nothing was installed there),
    // deepest first. A folder that existed before is never touched. UI thread,
    // once no package runs.
    void RemoveUnusedFolders();

    QString installDir;
    bool desktopShortcut = true;
    bool quickLaunch = true;

private:
    InstallSettings();

    QStringList m_madeFolders; // deepest first
};
