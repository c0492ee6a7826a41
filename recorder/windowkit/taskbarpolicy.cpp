// The skip-taskbar state of the recorder's auxiliary windows. GUI thread only.
#include "windowkit/taskbarpolicy.h"

#include "windowkit/basemainwindow.h"
#include "xwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

void TaskbarPolicy::install()
{
    static TaskbarPolicy *installed = nullptr;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new TaskbarPolicy(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool TaskbarPolicy::eventFilter(QObject *watched, QEvent *event)
{
    // A widget's show event comes after its native window exists and before
    // it is mapped, so the state is in place when the manager first sees it;
    // it is written again at every show since a manager drops the states of
    // a window it withdraws.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && !qobject_cast<BaseMainWindow *>(widget) && isX11Platform())
            setSkipTaskbar(widget->winId());
    }
    return QObject::eventFilter(watched, event);
}
