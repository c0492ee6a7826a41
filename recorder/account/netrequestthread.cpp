#include "netrequestthread.h"

NetRequestThread::NetRequestThread()
{
    connect(this, SIGNAL(StartSignal()), this, SLOT(StartSlot()));
}

NetRequestThread::~NetRequestThread()
{
    while (isRunning())
        QThread::msleep(10);
}

void NetRequestThread::run()
{
    emit StartSignal();
}
