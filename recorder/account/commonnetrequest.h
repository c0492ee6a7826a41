#pragma once

#include "account/netrequestthread.h"

#include <QString>

class QNetworkReply;
class QUrl;

// The recording report, owned by the main window for its whole run (a report
// still waiting for the service when the window goes is aborted). Each
// start() sends one report with the token and device id of that moment.
class CommonNetRequest : public AuthorizedNetRequest
{
    Q_OBJECT

public:
    CommonNetRequest();

    using NetRequestParams::SetParams;
    void SetParams(const QString &url, const QString &app_id, const QString &channel, const QString &duration);
    void SetPostMode(bool post);
    // Whether the last reply passed the success and "code" tests.
    bool LastSucceeded() const { return m_succeeded; }

public slots:
    // The authorized GET with the recorder's "version".
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                    const QString &authorization) override;
    void PostRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                     const QString &authorization, const QString &duration);
    void NetFinished(QNetworkReply *reply) override;

protected slots:
    void StartSlot() override;

private:
    QString duration;
    bool postMode = false;
    bool m_succeeded = false;
};
