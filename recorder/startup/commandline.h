#pragma once

#include <QStringList>

enum class StartSwitch { Normal, Install, Uninstall };

// The switch named by the arguments after the program's own: the first
// argument that contains "-uninstall" or "-install" (in any case) decides,
// "-uninstall" winning within one argument.
StartSwitch startSwitch(const QStringList &arguments);
