// The user's installation choices for this run: the installation folder and
// the desktop-shortcut and quick-launch flags. One record per process, made
// on first use; the UI thread changes it, the download thread reads it.
#pragma once

#include <QString>

class InstallSettings
{
public:
    static InstallSettings &Instance();

    QString installDir;
    bool desktopShortcut = true;
    bool quickLaunch = true;

private:
    InstallSettings();
};
