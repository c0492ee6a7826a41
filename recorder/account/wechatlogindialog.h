#pragma once

// The modal QR-code login dialog: its worker fetches the code and polls the
// login; the dialog shows the picture (or its failure overlay, whose retry
// icon and text fetch a new code: a code that did not come, did not load, or
// whose polls have long failed), stores the token, fetches the user
// information and ends with success once the record has arrived. Its foot
// link hands over to the partner login. However the dialog ends, its worker's
// requests end with it. GUI thread only.

#include "windowkit/basedialog.h"

namespace Ui {
class WechatLoginDialog;
}
class QHttpNetRequest;
class QTimer;

class WechatLoginDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit WechatLoginDialog(QWidget *parent = nullptr);
    ~WechatLoginDialog() override;

    QWidget *dragWidget() override;
    void done(int result) override;

signals:
    void LoginSuccessSignal();
    void StartGetUserInfoSignal();
    void ShowOxtideSignal();

private slots:
    void on_btn_close_clicked();
    void on_btn_refrash_clicked();
    void on_btn_retry_clicked();
    void on_btn_onlinehelp_clicked();
    void DownloadResultSlot(bool result, const QString &filepath);
    void LoginSuccessSlot(const QString &token);
    void CheckLoginState();
    void StartGetUserInfoSlot();
    void GetUserInfoSlot(bool result);
    void PollFailedSlot();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFailure();

    Ui::WechatLoginDialog *ui;
    QHttpNetRequest *httpRequest;
    QTimer *loadingTimer;
    int loadingFrame = 1;
};
