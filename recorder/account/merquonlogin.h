#pragma once

// The partner-firm login over the Vantoril library (libVantoril.so from the
// program folder, by its full path): a stored partner login or the library's
// own login window gives a partner token, which the web service exchanges
// for the recorder's login token ("/v1/user/oxtideLogin").
//
// Threads: everything runs on the GUI thread except LoginResultCallback,
// which the library calls on a thread of its own; it only copies the text
// and queues it to the one instance (Instance()) on the GUI thread.

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <cstdint>

namespace Ui {
class MerquonLogin;
}
class QNetworkReply;

class MerquonLogin : public QMainWindow
{
    Q_OBJECT

public:
    MerquonLogin(QWidget *parent, const QString &version);
    ~MerquonLogin() override;

    // The process's one instance (set by its creator), read by the callback.
    static MerquonLogin *Instance();
    static void SetInstance(MerquonLogin *login);
    // Where the library is loaded from; the program folder by default.
    static QString LibraryPath();
    static void SetLibraryPath(const QString &path);

    int Login();
    void Logout();
    void StartServerLogin(const QString &token);
    QString ParseLoginToken(const QByteArray &json);
    QString FetchDeviceId();
    int ResultCode() const { return resultCode; }

    static void LoginResultCallback(const char *json);
    static void SecondCallback(intptr_t arg);

signals:
    void StartSignal(int id);
    void LoginSuccessSignal();

public slots:
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                    const QString &oxtide_token, const QString &authorization);
    void NetFinished(QNetworkReply *reply);
    void StartSlot(int id);

private slots:
    void HandleLoginResult(const QByteArray &json);

private:
    Ui::MerquonLogin *ui;
    QString version;
    int resultCode = 0;
    QByteArray configText;
};
