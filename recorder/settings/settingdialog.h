#pragma once

// An earlier form of the settings window, kept but never opened: the same
// five sections on a fixed panel, none of them tied to a setting. Only its
// close button acts.

#include "windowkit/basedialog.h"

namespace Ui {
class SettingDialog;
}

class SettingDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit SettingDialog(QWidget *parent = nullptr);
    ~SettingDialog() override;

    QWidget *dragWidget() override;

private slots:
    void on_btn_close_clicked();
    void on_btn_changeDir_clicked();
    void on_btn_openFolder_clicked();

private:
    Ui::SettingDialog *ui = nullptr;
};
