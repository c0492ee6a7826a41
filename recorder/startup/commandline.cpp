/*
 * Turns the command line into one start switch by a case-insensitive substring scan of each
 * argument.
 */
#include "startup/commandline.h"

StartSwitch startSwitch(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i).toLower();
        // Checked first, because "-uninstall" contains "-install" and would otherwise count as
        // Install.
        if (arg.contains(QLatin1String("-uninstall")))
            return StartSwitch::Uninstall;
        if (arg.contains(QLatin1String("-install")))
            return StartSwitch::Install;
    }
    return StartSwitch::Normal;
}
