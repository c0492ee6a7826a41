#pragma once

// The timed-recording dialog: whether a recording ends by itself, after how
// long, with which end action, for the next recording or every one. OK
// stores through the main window's relay (getUserInfoSignal, then
// saveParamSlot); closing or cancelling stores nothing. GUI thread.

#include "windowkit/basedialog.h"

namespace Ui {
class TimerDialog;
}

class TimerDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit TimerDialog(QWidget *parent = nullptr);
    ~TimerDialog() override;

    QWidget *dragWidget() override;

signals:
    void getUserInfoSignal();

public slots:
    // Stores the six control/recEndTimer* values, then closes the dialog.
    void saveParamSlot();

private slots:
    void on_btn_ok_clicked();
    void on_btn_close_clicked();
    void on_btn_cancel_clicked();
    void on_checkBox_start_stateChanged(int state);

private:
    Ui::TimerDialog *ui;
};
