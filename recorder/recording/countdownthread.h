#pragma once

#include <QThread>

#include <atomic>

// The countdown's ticker: sleeps and signals, nothing else; the pictures are
// drawn on the GUI thread by the receiver of countDownTimes.
class CountDownThread : public QThread
{
    Q_OBJECT
public:
    CountDownThread();

    void setInterval(int milliseconds) { interval = milliseconds; }
    // Ends the loop after the current sleep; before the start, nothing is emitted.
    void requestStop() { stopRequested = true; }

signals:
    void countDownTimes();

protected:
    void run() override;

private:
    int interval = 0;
    std::atomic<bool> stopRequested{false};
};
