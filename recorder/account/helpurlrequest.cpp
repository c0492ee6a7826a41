// The configuration request (see helpurlrequest.h).
#include "account/helpurlrequest.h"

#include "account/netcommon.h"

#include <QJsonObject>
#include <QNetworkReply>

HelpUrlRequest::HelpUrlRequest() = default;

void HelpUrlRequest::NetFinished(QNetworkReply *reply)
{
    QString help;
    QJsonObject object;
    if (NetCommon::replyObject(reply, object)) {
        // An address too long to be one is not taken (nor stored).
        NetCommon::boundedString(object.value(QStringLiteral("qqUrl")), NetCommon::kMaxStoredTextBytes, help);
    }
    reply->deleteLater();
    emit GetHelpUrlSignal(help);
    emit ConfigFinishedSignal();
}
