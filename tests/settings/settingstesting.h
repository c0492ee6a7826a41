// Shared pieces of the settings suites.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The form's child of that name; the forms are fixed, so a missing one ends the run.
template <typename T = QWidget>
T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Runs action once the next modal dialog of type T is up (Qt's own dialogs
// and ours run in nested event loops the test cannot otherwise reach). The
// watch ends with the returned timer.
template <typename T>
std::unique_ptr<QTimer> whenModal(std::function<void(T *)> action)
{
    auto timer = std::make_unique<QTimer>();
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, action] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            t->stop();
            action(dialog);
        }
    });
    t->start(20);
    return timer;
}
