// The configuration request ("/v1/config"), owned by the main window and
// sent once per run. It ends, whatever the reply, with GetHelpUrlSignal (the
// customer-service address, empty on failure) and then ConfigFinishedSignal.
// GUI thread; its own thread only emits StartSignal (NetRequestThread).
#pragma once

#include "account/netrequestthread.h"

#include <QString>

class QNetworkReply;

class HelpUrlRequest : public AuthorizedNetRequest
{
    Q_OBJECT

public:
    HelpUrlRequest();

signals:
    void GetHelpUrlSignal(const QString &url);
    void ConfigFinishedSignal();

public slots:
    void NetFinished(QNetworkReply *reply) override;
};
