// The widgets of a fixed form found by their object names, for the suites
// that drive real windows.
#pragma once

#include <QWidget>

// The child of that name; the forms are fixed, so a missing one ends the run.
template <typename T = QWidget>
T *formChild(QWidget *parent, const char *name)
{
    T *child = parent->findChild<T *>(name);
    if (!child)
        qFatal("no widget %s", name);
    return child;
}
