#pragma once

#include "account/netrequestparams.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class QNetworkReply;
class QUrl;

// The start-up reports (first start, start), sent synchronously by main
// before any window exists, within a deadline main sets for all of them. The
// outcome is only kept for inspection.
class StartNetRequestForMain
    : public QObject
    , public NetRequestParams
{
    Q_OBJECT

public:
    StartNetRequestForMain();

    // Type 1: a plain GET with the content type only; otherwise the report
    // with its headers. Returns once the reply has been handled, or once the
    // deadline has passed (the report then counts as failed).
    void StartRequest(int type, const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Whether the last reply passed the success and "code" tests.
    bool LastSucceeded() const { return m_succeeded; }

    void PostSample(const QString &key, const QString &data);

public slots:
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id);
    void GetPlainRequest(const QUrl &url);
    void NetFinished(QNetworkReply *reply);

private:
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    bool m_succeeded = false;
};
