// The network side of the QR-code login, owned by the login dialog: the
// code's description (scene id and picture address), the picture saved into
// a private file of the scratch folder, then the login-state poll every
// 1000 ms until the service hands over the login token. Every start ends
// with one DownloadResultSignal: false when the description failed or named
// no picture, or when the picture's download failed. Polls that have failed
// (no answer, or not one that passes the success test) for
// kPollFailureWindowMs end the poll with PollFailedSignal: the service went.
// GUI thread; its own thread only emits StartSignal (NetRequestThread).
#pragma once

#include "account/netrequestthread.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>

class QNetworkReply;
class QTimer;

class QHttpNetRequest : public NetRequestThread
{
    Q_OBJECT

public:
    static constexpr int kPollFailureWindowMs = 15000;

    QHttpNetRequest();
    ~QHttpNetRequest() override;

    // Ends the poll and every request still waiting (each ends as a failed
    // reply); a later start begins afresh.
    void Stop();

    QString ImagePath() const { return imagePath; }
    qint64 SceneId() const { return sceneId; }

signals:
    void DownloadResultSignal(bool result, const QString &filepath);
    void LoginSuccessSignal(const QString &token);
    void PollFailedSignal();

public slots:
    void NetFinished(QNetworkReply *reply) override;
    void DownLoadFinished(QNetworkReply *reply);
    void CheckLoginStateFinished(QNetworkReply *reply);

private slots:
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id);
    void StartSlot() override;
    void CheckLoginStateSlot();

private:
    void GetImageRequest(const QUrl &url);
    void GetLoginStateRequest(const QUrl &url);

    const QString imagePath;
    qint64 sceneId = 0;
    QString loginToken;
    QTimer *pollTimer;
    bool pollWaiting = false;     // a poll's reply is still awaited
    QElapsedTimer lastPollAnswer; // since the poll started or last got an answer
};
