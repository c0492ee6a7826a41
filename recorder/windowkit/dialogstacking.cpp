// The recorder's dialogs, and another process's windows, above its
// unmanaged always-on-top windows. GUI thread only.
#include "windowkit/dialogstacking.h"

#include "xwindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QVector>
#include <QWindow>

namespace {

DialogStacking *filter = nullptr;
QVector<QPointer<QWidget>> kept;
QVector<QPointer<QDialog>> openDialogs;
qint64 processAbove = 0;

QDialog *asDialog(QObject *watched)
{
    if (!watched->isWidgetType())
        return nullptr;
    auto *dialog = qobject_cast<QDialog *>(watched);
    return dialog && dialog->isWindow() ? dialog : nullptr;
}

} // namespace

void DialogStacking::keepUnder(QWidget *window)
{
    if (!window || !QCoreApplication::instance())
        return;
    if (!filter) {
        filter = new DialogStacking(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
        // Dialogs already open (a start splash) count too.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (QDialog *dialog = asDialog(widget))
                if (dialog->isVisible())
                    openDialogs.append(dialog);
    }
    kept.removeAll(nullptr);
    if (!kept.contains(window))
        kept.append(window);
}

void DialogStacking::keepUnderProcess(qint64 pid)
{
    processAbove = pid;
}

void DialogStacking::raise(QWidget *window)
{
    if (!isX11Platform()) {
        window->raise();
        return;
    }
    QVector<WId> ceilings = shownWindowsOfProcess(processAbove);
    openDialogs.removeAll(nullptr);
    for (const QPointer<QDialog> &dialog : qAsConst(openDialogs))
        if (dialog != window && dialog->isVisible() && dialog->testAttribute(Qt::WA_WState_Created))
            ceilings.append(dialog->winId());
    raiseUnder(window->winId(), ceilings);
}

void DialogStacking::restack()
{
    kept.removeAll(nullptr);
    for (const QPointer<QWidget> &window : qAsConst(kept))
        if (window->isVisible())
            raise(window);
}

bool DialogStacking::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Not stacked yet: a window manager maps (and frames) it later.
        if (QDialog *dialog = asDialog(watched)) {
            openDialogs.removeAll(nullptr);
            if (!openDialogs.contains(dialog))
                openDialogs.append(dialog);
        }
        break;
    case QEvent::Expose:
        // On the screen, in its manager's frame: its place in the stack is
        // known now. Each exposure, since a manager may have raised it.
        if (auto *window = qobject_cast<QWindow *>(watched)) {
            for (const QPointer<QDialog> &dialog : qAsConst(openDialogs))
                if (dialog && dialog->windowHandle() == window && window->isExposed()) {
                    restack();
                    break;
                }
        }
        break;
    case QEvent::Hide:
        if (QDialog *dialog = asDialog(watched)) {
            if (openDialogs.removeAll(dialog) > 0)
                restack();
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
