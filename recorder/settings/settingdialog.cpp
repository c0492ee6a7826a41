// The older settings window: its form, its shadow and its close button.
#include "settings/settingdialog.h"
#include "ui_settingdialog.h"

SettingDialog::SettingDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::SettingDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setShadow(true);
}

SettingDialog::~SettingDialog()
{
    delete ui;
}

QWidget *SettingDialog::dragWidget()
{
    return ui->widget;
}

void SettingDialog::on_btn_close_clicked()
{
    close();
}

// The folder buttons of this form were never tied to the save folder.
void SettingDialog::on_btn_changeDir_clicked() { }

void SettingDialog::on_btn_openFolder_clicked() { }
