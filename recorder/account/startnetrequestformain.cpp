// The start-up reports (see startnetrequestformain.h).
#include "account/startnetrequestformain.h"

#include "account/netcommon.h"
#include "store/settingsstore.h"

#include <QNetworkReply>

StartNetRequestForMain::StartNetRequestForMain() = default;

void StartNetRequestForMain::StartRequest(int type, const QDeadlineTimer &deadline)
{
    // Cleared first so that a reply that never arrives before the deadline leaves false, not the
    // previous report's result.
    m_succeeded = false;
    // Kept in a member because GetRequest and GetPlainRequest are slots whose signatures have no
    // deadline; both read it from here.
    m_deadline = deadline;
    const QUrl address = NetCommon::requestUrl(url);
    // Only the value 1 picks the plain request; 0, 2 or any other value sends the report with the
    // service headers.
    if (type == 1)
        GetPlainRequest(address);
    else
        GetRequest(address, appId, channel, deviceId());
}

void StartNetRequestForMain::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                        const QString &device_id)
{
    QNetworkRequest request = NetCommon::jsonRequest(url);
    NetCommon::addServiceHeaders(request, app_id, channel, device_id);
    // Only the header variant carries the version.
    NetCommon::addVersion(request);
    NetCommon::sendAndWait(request, this, &StartNetRequestForMain::NetFinished, QByteArray(), m_deadline);
}

void StartNetRequestForMain::GetPlainRequest(const QUrl &url)
{
    NetCommon::sendAndWait(NetCommon::jsonRequest(url), this, &StartNetRequestForMain::NetFinished, QByteArray(),
                           m_deadline);
}

void StartNetRequestForMain::NetFinished(QNetworkReply *reply)
{
    // This is the only place m_succeeded is set from a reply. A sample post also ends here, so it
    // overwrites the result of the last report.
    m_succeeded = NetCommon::replySucceeded(reply);
    reply->deleteLater();
}

void StartNetRequestForMain::PostSample(const QString &key, const QString &data)
{
    NetCommon::postSample(key, data, this, [this](QNetworkReply *reply) { NetFinished(reply); });
}
