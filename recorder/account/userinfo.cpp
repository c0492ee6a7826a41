// Reading a user-information reply (see userinfo.h).
#include "account/userinfo.h"

#include "account/netcommon.h"

#include <QJsonObject>
#include <QNetworkReply>

bool readUserInfoReply(QNetworkReply *reply, UserInfo &info)
{
    QJsonObject object;
    // On a failed reply or a nonzero code the record is left untouched, so the values from the
    // last successful reply remain.
    if (!NetCommon::replyObject(reply, object) || !NetCommon::codeIsZero(object))
        return false;
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isObject())
        return false;
    const QJsonValue id = data.toObject().value(QStringLiteral("id"));
    if (id.isDouble())
        info.id = QString::number(id.toInt(0));
    // boundedString's result is ignored, so an absent or overlong nickname keeps the old one while
    // the call still returns true.
    NetCommon::boundedString(data.toObject().value(QStringLiteral("nickname")), NetCommon::kMaxStoredTextBytes,
                             info.nickname);
    return true;
}
