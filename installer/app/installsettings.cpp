#include "installsettings.h"

#include "tqutils.h"

#include <QFileInfo>

InstallSettings::InstallSettings()
    : installDir(DefaultInstallDir())
{
    // The default folder exists from the start, before anything is chosen.
    if (!QFileInfo(installDir).isDir())
        MakeDirectories(installDir);
}

InstallSettings &InstallSettings::Instance()
{
    // Concurrent first calls make one record (a function-local static).
    static InstallSettings settings;
    return settings;
}
