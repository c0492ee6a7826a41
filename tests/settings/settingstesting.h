// Shared pieces of the settings suites.
#pragma once

#include "formchild.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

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
