#pragma once

// What the owner of any request to the web service hands it before a start:
// the address, the application id and the channel. GUI thread.

#include <QString>

class NetRequestParams
{
public:
    void SetParams(const QString &url, const QString &app_id, const QString &channel)
    {
        this->url = url;
        appId = app_id;
        this->channel = channel;
    }

protected:
    ~NetRequestParams() = default;

    QString url;
    QString channel;
    QString appId;
};
