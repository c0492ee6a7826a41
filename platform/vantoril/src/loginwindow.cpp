// The library's login window (see loginwindow.h).
#include "loginwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantoril {

LoginWindow::LoginWindow()
    : account(new QLineEdit(this))
    , password(new QLineEdit(this))
    , loginButton(new QPushButton(QStringLiteral("登录"), this))
    , status(new QLabel(this))
{
    setObjectName(QStringLiteral("VantorilLoginWindow"));
    setWindowTitle(QStringLiteral("Merquon登录"));
    // Closing the window, whether the user or the session does it, deletes it later; the session
    // holds it through a QPointer, and showWindow makes a new one after that.
    setAttribute(Qt::WA_DeleteOnClose);
    account->setObjectName(QStringLiteral("edit_account"));
    account->setPlaceholderText(QStringLiteral("账号"));
    password->setObjectName(QStringLiteral("edit_password"));
    password->setPlaceholderText(QStringLiteral("密码"));
    password->setEchoMode(QLineEdit::Password);
    loginButton->setObjectName(QStringLiteral("btn_login"));
    loginButton->setDefault(true);
    status->setObjectName(QStringLiteral("label_status"));
    status->setStyleSheet(QStringLiteral("color: #F54F42;"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(account);
    layout->addWidget(password);
    layout->addWidget(status);
    layout->addWidget(loginButton);
    setFixedSize(300, 190);

    connect(loginButton, &QPushButton::clicked, this, &LoginWindow::submit);
    // Return in the account field moves the focus to the password field, and Return there submits,
    // as the button does.
    connect(account, &QLineEdit::returnPressed, password, qOverload<>(&QWidget::setFocus));
    connect(password, &QLineEdit::returnPressed, this, &LoginWindow::submit);
    account->setFocus();
}

void LoginWindow::showFailure(const QString &message)
{
    status->setText(message);
    // After a failure the password has to be typed again; the account stays as it was.
    password->clear();
    setEnabled(true);
    password->setFocus();
}

void LoginWindow::submit()
{
    // While an attempt runs the window is disabled, so a second click or Return is ignored until
    // showFailure enables it again.
    if (!isEnabled())
        return;
    // Only the account is trimmed, so an account of spaces counts as empty; the password is used
    // exactly as typed.
    const QString name = account->text().trimmed();
    if (name.isEmpty() || password->text().isEmpty()) {
        status->setText(QStringLiteral("请输入账号和密码"));
        return;
    }
    status->setText(QStringLiteral("登录中…"));
    setEnabled(false);
    QByteArray secret = password->text().toUtf8();
    password->clear();
    emit submitted(name, secret);
    // The receiver the session connects lives on this thread, so it runs inside the emit; by the
    // time it returns the bytes have been handed on, and this local buffer can be overwritten.
    secret.fill('\0');
}

} // namespace vantoril
