#pragma once

#include "windowkit/basedialog.h"

namespace Ui {
class AboutDialog;
}

// The about box: program icon, product name and version.
class AboutDialog : public BaseDialog
{
    Q_OBJECT
public:
    static const char *const Version;

    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    QWidget *dragWidget() override;

private slots:
    void on_btn_close_clicked();

private:
    Ui::AboutDialog *ui;
};
