/*
 * Fills the about box's form with the product name and the version text, and closes the box from
 * its close button.
 */
#include "windowkit/aboutdialog.h"
#include "ui_aboutdialog.h"

const char *const AboutDialog::Version = "12.5.0.0";

AboutDialog::AboutDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // The base is built without a shadow, so the background is made translucent before the shadow
    // is switched on.
    setAttribute(Qt::WA_TranslucentBackground);
    setShadow(true);
    ui->label_ProgramName->setText(QStringLiteral("Tamberlyn"));
    ui->label_version->setText(QStringLiteral("版本：") + QLatin1String(Version));
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

QWidget *AboutDialog::dragWidget()
{
    return ui->widget;
}

void AboutDialog::on_btn_close_clicked()
{
    close();
}
