#pragma once

#include "account/netrequestparams.h"

#include <QDeadlineTimer>
#include <QThread>

class QNetworkReply;
class QUrl;

// Base of the request objects. The object lives on the GUI thread; its own
// thread only emits StartSignal, which is queued to StartSlot on the GUI
// thread, where the request is sent and waited for in a local event loop.
// start() while the previous start's thread still runs does nothing.
// Deleting the object while its request waits (its owner went from an event
// that wait handled) aborts the request; its reply slot is not called.
class NetRequestThread
    : public QThread
    , public NetRequestParams
{
    Q_OBJECT

public:
    NetRequestThread();
    // Waits until the thread of the last start has ended.
    ~NetRequestThread() override;

    // The unused sample post; its reply goes to NetFinished.
    void PostSample(const QString &key, const QString &data);

signals:
    void StartSignal();

public slots:
    // Judges a reply and reports it in the class's own way.
    virtual void NetFinished(QNetworkReply *reply) = 0;

protected slots:
    virtual void StartSlot() = 0;

protected:
    void run() override;
};

// A request that carries the stored login token ("Authorization"): each
// start sends a GET of the address with the token and device id of that
// moment. The reply goes to NetFinished.
class AuthorizedNetRequest : public NetRequestThread
{
    Q_OBJECT

public slots:
    virtual void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                            const QString &authorization);

protected slots:
    void StartSlot() override;

protected:
    // How long a request may take as a whole, counted from its sending.
    virtual QDeadlineTimer replyDeadline() const { return QDeadlineTimer(QDeadlineTimer::Forever); }
};
