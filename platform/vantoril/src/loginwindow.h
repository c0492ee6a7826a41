#pragma once

// The library's login window: account, password, a login button and a status
// line. GUI thread only; the session creates, fills and closes it there.

#include <QByteArray>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantoril {

class LoginWindow : public QWidget
{
    Q_OBJECT

public:
    LoginWindow();

    // A login attempt ended without success: the window is usable again.
    void showFailure(const QString &message);

signals:
    // The password comes as UTF-8 bytes, which the receiver wipes after use.
    void submitted(const QString &account, const QByteArray &password);

private:
    void submit();

    QLineEdit *account;
    QLineEdit *password;
    QPushButton *loginButton;
    QLabel *status;
};

} // namespace vantoril
