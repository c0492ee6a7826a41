// The configuration request ("/v1/config"), owned by the main window and
// sent once per run. It ends, whatever the reply, with GetHelpUrlSignal (the
// customer-service address, empty on failure) and then ConfigFinishedSignal.
// GUI thread; its own thread only emits StartSignal (NetRequestThread).
#ifndef CORRABEC_HELPURLREQUEST_H
#define CORRABEC_HELPURLREQUEST_H

#include "account/netrequestthread.h"

#include <QString>
#include <QUrl>

class QNetworkReply;

class HelpUrlRequest : public NetRequestThread
{
    Q_OBJECT

public:
    HelpUrlRequest();

    void SetParams(const QString &url, const QString &app_id, const QString &channel);

    void PostSample(const QString &key, const QString &data);

signals:
    void GetHelpUrlSignal(const QString &url);
    void ConfigFinishedSignal();

public slots:
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                    const QString &authorization);
    void NetFinished(QNetworkReply *reply);

protected slots:
    void StartSlot() override;

private:
    QString url;
    QString channel;
    QString appId;
};

#endif
