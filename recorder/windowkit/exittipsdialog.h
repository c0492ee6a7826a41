#pragma once

#include "windowkit/basedialog.h"

#include <QPointer>

#include <QTimer>
namespace Ui {
class ExitTipsDialog;
}

// The notice shown when a timed recording has ended with an end action:
// counts down from 60 once a second and accepts when the count is spent or
// the action button is pressed; Cancel and the close button reject.
class ExitTipsDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit ExitTipsDialog(QWidget *parent = nullptr);
    ~ExitTipsDialog() override;

    void setText(const QString &title, const QString &text);
    void setText(const QString &title, const QString &text, const QString &okText, const QString &cancelText);

    int secondsLeft() const { return m_secondsLeft; }
    QString endId() const { return m_endId; }
    // The count's timer; null once the count is spent.
    QTimer *countdownTimer() const { return m_countdownTimer; }

    QWidget *dragWidget() override;

public slots:
    // One step of the count (the timer's timeout).
    void timeOutSlot();

private slots:
    void on_btn_close_clicked();
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();

private:
    Ui::ExitTipsDialog *ui;
    QPointer<QTimer> m_countdownTimer;
    int m_secondsLeft = 60;
    QString m_endId;
};
