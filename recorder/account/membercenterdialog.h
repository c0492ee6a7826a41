#pragma once

// The user-centre pop-up under the main window's login button: portrait,
// nickname, id and the logout. It refreshes the user information at every
// show and hides when the pointer leaves it. GUI thread only.

#include "account/userinfo.h"
#include "windowkit/basedialog.h"

namespace Ui {
class MemberCenterDialog;
}

class MemberCenterDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit MemberCenterDialog(QWidget *parent = nullptr);
    ~MemberCenterDialog() override;

    QWidget *dragWidget() override;
    void ShowUserInfo(const UserInfo &info);
    void RefreshUserInfo();

signals:
    void ExitLoginSignal();

private slots:
    void GetUserInfoResultSlot(bool result);
    void on_btn_exitlogin_clicked();

protected:
    bool event(QEvent *event) override;

private:
    Ui::MemberCenterDialog *ui;
};
