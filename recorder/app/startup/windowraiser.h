#pragma once

#include <QString>

// Finding and raising another process's top-level window on the X display
// of $DISPLAY. Works without an application object.

// The first top-level window whose title is exactly title: from the window
// manager's client list (_NET_CLIENT_LIST, _NET_WM_NAME), else by walking
// the window tree (no window manager). 0 when none, or without a display.
unsigned long findWindowByTitle(const QString &title);

// Finds the window as above, maps it (restoring it when iconified), raises
// it and gives it the focus: through the window manager's _NET_ACTIVE_WINDOW
// when one runs, directly otherwise. False when no window was found.
bool raiseWindowByTitle(const QString &title);
