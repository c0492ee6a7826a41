// The user record (id and nickname) and the reading of a user-information
// reply into it, shared by the user-information requests. GUI thread.
#pragma once

#include <QString>

class QNetworkReply;

struct UserInfo
{
    QString id; // decimal text of the reply's numeric "id"
    QString nickname;
};

// The success and "code" tests, then "data" must be an object (true); its
// numeric "id" (as a 32-bit integer, 0 when not whole or out of range) and
// string "nickname" replace the record's fields; anything else leaves them.
bool readUserInfoReply(QNetworkReply *reply, UserInfo &info);
