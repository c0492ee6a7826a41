#include "account/netrequestthread.h"

NetRequestThread::NetRequestThread()
{
    connect(this, SIGNAL(StartSignal()), this, SLOT(StartSlot()));
}

NetRequestThread::~NetRequestThread()
{
    wait();
}

void NetRequestThread::run()
{
    emit StartSignal();
}
