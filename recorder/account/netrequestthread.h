#pragma once

#include <QThread>

// Base of the request objects. The object lives on the GUI thread; its own
// thread only emits StartSignal, which is queued to StartSlot on the GUI
// thread, where the request is sent and waited for in a local event loop.
// start() while the previous start's thread still runs does nothing.
// Deleting the object while its request waits (its owner went from an event
// that wait handled) aborts the request; its reply slot is not called.
class NetRequestThread : public QThread
{
    Q_OBJECT

public:
    NetRequestThread();
    // Waits until the thread of the last start has ended.
    ~NetRequestThread() override;

signals:
    void StartSignal();

protected slots:
    virtual void StartSlot() = 0;

protected:
    void run() override;
};
