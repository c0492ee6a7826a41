/*
 * Sleeps interval milliseconds, then emits countDownTimes, until a stop is requested.
 */
#include "recording/countdownthread.h"

CountDownThread::CountDownThread()
    : QThread(nullptr)
{ }

void CountDownThread::run()
{
    while (!stopRequested) {
        msleep(static_cast<unsigned long>(interval));
        emit countDownTimes();
    }
}
