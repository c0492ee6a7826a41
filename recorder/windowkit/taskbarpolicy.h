#pragma once

#include <QObject>

// Keeps every top-level window of the recorder but the main window out of
// taskbars and pagers: shadows, the floating bar, dialogs, pop-ups. One
// application-wide event filter, installed once by the main window's base.
class TaskbarPolicy : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the application (once; later calls do nothing).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
