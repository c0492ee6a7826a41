/*
 * Shows the splash picture with the name labels hidden, and closes itself by a timer.
 */
#include "windowkit/startdialog.h"
#include "ui_startdialog.h"

#include <QTimer>

StartDialog::StartDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::StartDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setShadow(true);
    resize(486, 330);
    ui->label_softName->setText(QStringLiteral("Tamberlyn"));
    ui->label_softName->hide();
    ui->label_2->hide();
    ui->widgeMain->setStyleSheet(QStringLiteral(
        "#widgeMain{border-radius: 4px;border-image: url(:/Resources/start/table_starting_tamberlyn.png);}"));

    // The timer belongs to the dialog and starts here, so the 1500 ms count from construction, not
    // from showing; closeTimer lets callers reach it.
    m_closeTimer = new QTimer(this);
    connect(m_closeTimer, &QTimer::timeout, this, &StartDialog::CloseMe);
    m_closeTimer->start(ShowTimeMs);
}

StartDialog::~StartDialog()
{
    delete ui;
}

QWidget *StartDialog::dragWidget()
{
    return ui->widgeMain;
}

void StartDialog::CloseMe()
{
    close();
}
