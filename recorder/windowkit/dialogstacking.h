#pragma once

#include <QObject>

class QWidget;

// Keeps the recorder's own dialogs, and the windows of one other program
// the recorder works with (its tool program), above its always-on-top
// windows that no window manager stacks (the region frame): such a window
// raises itself, and above the manager's windows, so a dialog opened over it
// would lie under it and its clicks would go to the window. One
// application-wide event filter, installed with the first window kept:
// whenever a dialog (any top-level QDialog) is exposed or hidden, each kept
// window goes as high as the open dialogs and the other program's shown
// windows allow. That program's windows come and go without telling this
// process: whoever sees them change calls restack(). GUI thread only.
class DialogStacking : public QObject
{
    Q_OBJECT
public:
    // From now on, for as long as window lives, dialogs stay above it.
    static void keepUnder(QWidget *window);
    // The process whose shown top-level windows stay above the kept windows
    // too (0: none), until the next call.
    static void keepUnderProcess(qint64 pid);
    // Raises window to the top or, while dialogs or that process's windows
    // are shown, directly under the lowest of them. The kept windows raise
    // themselves through this.
    static void raise(QWidget *window);
    // Each kept window that is shown goes as high as allowed again.
    static void restack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
