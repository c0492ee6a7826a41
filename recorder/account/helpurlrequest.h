// The configuration request ("/v1/config"), owned by the main window and
// sent once per run. It ends, whatever the reply, with GetHelpUrlSignal (the
// customer-service address, empty on failure) and then ConfigFinishedSignal;
// the login state waits for that end, so a reply not complete within
// kConfigDeadlineMs of its sending fails.
// GUI thread; its own thread only emits StartSignal (NetRequestThread).
#pragma once

#include "account/netrequestthread.h"

#include <QString>

class QNetworkReply;

class HelpUrlRequest : public AuthorizedNetRequest
{
    Q_OBJECT

public:
    static constexpr int kConfigDeadlineMs = 10000;

    HelpUrlRequest();

signals:
    void GetHelpUrlSignal(const QString &url);
    void ConfigFinishedSignal();

public slots:
    void NetFinished(QNetworkReply *reply) override;

protected:
    QDeadlineTimer replyDeadline() const override { return QDeadlineTimer(kConfigDeadlineMs); }
};
