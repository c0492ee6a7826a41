/*
 * A countdown notice that labels itself for the end action read from the settings and accepts once
 * the count runs out or the action button is pressed; Cancel and the close button reject. A
 * one-second timer drives timeOutSlot, which lowers the count and shows it until it reaches zero.
 */
#include "windowkit/exittipsdialog.h"
#include "ui_exittipsdialog.h"

#include "store/settingsstore.h"

#include <QTimer>

ExitTipsDialog::ExitTipsDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::ExitTipsDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setShadow(true);

    m_countdownTimer = new QTimer(this);
    connect(m_countdownTimer, &QTimer::timeout, this, &ExitTipsDialog::timeOutSlot);
    // The count starts at 60 and each tick lowers and shows it, so the 61st tick, about a minute
    // after construction, is the one that accepts.
    m_countdownTimer->start(1000);
    m_secondsLeft = 60;

    m_endId = readIni(QStringLiteral("control/recEndTimer_endId"));
    // Values other than 1, 2 and 3 keep the texts from the form.
    if (m_endId == QLatin1String("1")) {
        ui->label1->setText(QStringLiteral("秒后自动退出软件"));
        ui->btn_ok->setText(QStringLiteral("立即退出"));
    } else if (m_endId == QLatin1String("2")) {
        ui->label1->setText(QStringLiteral("秒后自动进入睡眠"));
        ui->btn_ok->setText(QStringLiteral("立即睡眠"));
    } else if (m_endId == QLatin1String("3")) {
        ui->label1->setText(QStringLiteral("秒后自动关机"));
        ui->btn_ok->setText(QStringLiteral("立即关机"));
    }
}

ExitTipsDialog::~ExitTipsDialog()
{
    delete ui;
}

void ExitTipsDialog::setText(const QString &title, const QString &text)
{
    ui->label->setText(title);
    ui->label_tips->setText(text);
}

void ExitTipsDialog::setText(const QString &title, const QString &text, const QString &okText,
                             const QString &cancelText)
{
    setText(title, text);
    ui->btn_cancel->setText(cancelText);
    // Overrides the action button text that the constructor chose from the setting.
    ui->btn_ok->setText(okText);
}

QWidget *ExitTipsDialog::dragWidget()
{
    return ui->widget;
}

void ExitTipsDialog::timeOutSlot()
{
    if (m_secondsLeft > 0) {
        --m_secondsLeft;
        ui->label_time->setText(QString::number(m_secondsLeft));
        return;
    }
    // The count is spent: release the timer and forget it, then accept.
    if (m_countdownTimer) {
        m_countdownTimer->stop();
        m_countdownTimer->deleteLater();
        m_countdownTimer = nullptr;
    }
    accept();
}

void ExitTipsDialog::on_btn_close_clicked()
{
    reject();
}

void ExitTipsDialog::on_btn_ok_clicked()
{
    accept();
}

void ExitTipsDialog::on_btn_cancel_clicked()
{
    reject();
}
