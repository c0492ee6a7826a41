// The request objects' shared base (see netrequestthread.h).
#include "account/netrequestthread.h"

#include "account/netcommon.h"
#include "store/settingsstore.h"

// The connection is made in the constructor so it exists before the first start(); run() emits
// from the worker thread while this object belongs to the GUI thread, so Qt queues each StartSlot
// call to the GUI event loop.
NetRequestThread::NetRequestThread()
{
    connect(this, &NetRequestThread::StartSignal, this, &NetRequestThread::StartSlot);
}

NetRequestThread::~NetRequestThread()
{
    // Qt treats destroying a QThread whose thread still runs as an error; since run() only emits,
    // this wait is short.
    wait();
}

void NetRequestThread::run()
{
    // The thread ends right after this emit; the request itself is sent later, when the queued
    // StartSlot runs.
    emit StartSignal();
}

void NetRequestThread::PostSample(const QString &key, const QString &data)
{
    NetCommon::postSample(key, data, this, [this](QNetworkReply *reply) { NetFinished(reply); });
}

void AuthorizedNetRequest::StartSlot()
{
    // The token and device id are read again at every start, so a token written just before a
    // start (as the login dialog does before Refresh) is the one that is sent.
    GetRequest(NetCommon::requestUrl(url), appId, channel, deviceId(), readIni(QStringLiteral("user/token")));
}

void AuthorizedNetRequest::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                      const QString &device_id, const QString &authorization)
{
    NetCommon::sendAndWait(NetCommon::authorizedRequest(url, app_id, channel, device_id, authorization), this,
                           &NetRequestThread::NetFinished, QByteArray(), replyDeadline());
}
