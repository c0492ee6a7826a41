#pragma once

#include "account/netrequestthread.h"

#include <QString>
#include <QUrl>

class QNetworkReply;

// The recording report, owned by the main window for its whole run (a report
// still waiting for the service when the window goes is aborted). Each
// start() sends one report with the token and device id of that moment.
class CommonNetRequest : public NetRequestThread
{
    Q_OBJECT

public:
    CommonNetRequest();

    void SetParams(const QString &url, const QString &app_id, const QString &channel, const QString &duration);
    void SetPostMode(bool post);
    // Whether the last reply passed the success and "code" tests.
    bool LastSucceeded() const { return m_succeeded; }

    void PostSample(const QString &key, const QString &data);

public slots:
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                    const QString &authorization);
    void PostRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                     const QString &authorization, const QString &duration);
    void NetFinished(QNetworkReply *reply);

protected slots:
    void StartSlot() override;

private:
    QString url;
    QString channel;
    QString appId;
    QString duration;
    bool postMode = false;
    bool m_succeeded = false;
};
