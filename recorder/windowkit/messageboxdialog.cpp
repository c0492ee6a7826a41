/*
 * A shadowed message box whose buttons record in m_buttonCode which of them closed it before
 * accepting or rejecting; setNotice turns it into a one-button notice with wrapping, selectable
 * text.
 */
#include "windowkit/messageboxdialog.h"
#include "ui_messageboxdialog.h"

MessageBoxDialog::MessageBoxDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::MessageBoxDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setShadow(true);
}

MessageBoxDialog::~MessageBoxDialog()
{
    delete ui;
}

void MessageBoxDialog::setText(const QString &title, const QString &text)
{
    ui->label->setText(title);
    ui->label_tips->setText(text);
}

void MessageBoxDialog::setText(const QString &title, const QString &text, const QString &okText,
                               const QString &cancelText)
{
    setText(title, text);
    ui->btn_cancel->setText(cancelText);
    ui->btn_ok->setText(okText);
}

void MessageBoxDialog::setNotice(const QString &title, const QString &text)
{
    setText(title, text);
    ui->label_tips->setWordWrap(true);
    ui->label_tips->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only Cancel is hidden; OK and the close button remain.
    ui->btn_cancel->hide();
}

QWidget *MessageBoxDialog::dragWidget()
{
    return ui->widget;
}

void MessageBoxDialog::on_btn_close_clicked()
{
    // Close and Cancel both reject, so only m_buttonCode tells them apart.
    m_buttonCode = CloseButton;
    reject();
}

void MessageBoxDialog::on_btn_ok_clicked()
{
    m_buttonCode = OkButton;
    accept();
}

void MessageBoxDialog::on_btn_cancel_clicked()
{
    m_buttonCode = CancelButton;
    reject();
}
