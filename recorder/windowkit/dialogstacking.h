#pragma once

#include <QObject>

class QWidget;

// Keeps the recorder's own dialogs above its always-on-top windows that no
// window manager stacks (the region frame): such a window raises itself, and
// above the manager's windows, so a dialog opened over it would lie under it
// and its clicks would go to the window. One application-wide event filter,
// installed with the first window kept: whenever a dialog (any top-level
// QDialog) is exposed or hidden, each kept window goes as high as the open
// dialogs allow. GUI thread only.
class DialogStacking : public QObject
{
    Q_OBJECT
public:
    // From now on, for as long as window lives, dialogs stay above it.
    static void keepUnder(QWidget *window);
    // Raises window to the top or, while dialogs are open, directly under
    // the lowest of them. The kept windows raise themselves through this.
    static void raise(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    void restack();
};
