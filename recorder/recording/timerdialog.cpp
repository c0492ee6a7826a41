// The timed-recording dialog. GUI thread.
#include "recording/timerdialog.h"
#include "ui_timerdialog.h"

#include "store/settingsstore.h"

TimerDialog::TimerDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::TimerDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setShadow(true);

    // Each row's text equals its index, which lets the stored numbers be used as indexes below.
    for (int h = 0; h <= 23; ++h)
        ui->comboBox_h->addItem(QString::number(h));
    for (int m = 0; m <= 59; ++m) {
        ui->comboBox_m->addItem(QString::number(m));
        ui->comboBox_s->addItem(QString::number(m));
    }

    // A number outside the rows leaves its box without a current row.
    const QString h = readIni("control/recEndTimer_h");
    const QString m = readIni("control/recEndTimer_m");
    const QString s = readIni("control/recEndTimer_s");
    // The stored time is used only when all three values are present; otherwise it is 1 h 0 min 0
    // s. Text that is not a number gives row 0.
    if (!h.isEmpty() && !m.isEmpty() && !s.isEmpty()) {
        ui->comboBox_h->setCurrentIndex(h.toInt());
        ui->comboBox_m->setCurrentIndex(m.toInt());
        ui->comboBox_s->setCurrentIndex(s.toInt());
    } else {
        ui->comboBox_h->setCurrentIndex(1);
        ui->comboBox_m->setCurrentIndex(0);
        ui->comboBox_s->setCurrentIndex(0);
    }

    // Anything but "0", including a missing key, means this recording only.
    const bool everyTime = readIni("control/recEndTimer_thisTime") == QLatin1String("0");
    ui->radio_everytime->setChecked(everyTime);
    ui->radio_thistime->setChecked(!everyTime);

    ui->comboBox_todo->setCurrentIndex(readIni("control/recEndTimer_endId").toInt()); // unreadable: 0

    // The rows start disabled; checking the box enables them through
    // on_checkBox_start_stateChanged, and otherwise they stay disabled.
    ui->widget_3->setEnabled(false);
    ui->widget_4->setEnabled(false);
    ui->widget_5->setEnabled(false);
    if (readIni("control/recEndTimerEnable") == QLatin1String("1"))
        ui->checkBox_start->setChecked(true); // enables the rows through its slot
}

TimerDialog::~TimerDialog()
{
    delete ui;
}

QWidget *TimerDialog::dragWidget()
{
    return ui->widget;
}

void TimerDialog::saveParamSlot()
{
    // "1" and "0" match what the constructor reads for recEndTimerEnable.
    writeIni("control", "recEndTimerEnable", ui->checkBox_start->isChecked() ? "1" : "0");
    writeIni("control", "recEndTimer_h", ui->comboBox_h->currentText());
    writeIni("control", "recEndTimer_m", ui->comboBox_m->currentText());
    writeIni("control", "recEndTimer_s", ui->comboBox_s->currentText());
    // The end action is stored as its row index, which the constructor uses again as the current
    // index.
    writeIni("control", "recEndTimer_endId", QString::number(ui->comboBox_todo->currentIndex()));
    // "0" means every recording, the same meaning the constructor reads.
    writeIni("control", "recEndTimer_thisTime", ui->radio_everytime->isChecked() ? "0" : "1");
    close();
}

void TimerDialog::on_btn_ok_clicked()
{
    // Nothing is stored here; saving waits until saveParamSlot is called.
    emit getUserInfoSignal();
}

void TimerDialog::on_btn_close_clicked()
{
    close();
}

void TimerDialog::on_btn_cancel_clicked()
{
    close();
}

void TimerDialog::on_checkBox_start_stateChanged(int state)
{
    // Qt::PartiallyChecked counts as off.
    const bool on = state == Qt::Checked;
    ui->widget_3->setEnabled(on);
    ui->widget_4->setEnabled(on);
    ui->widget_5->setEnabled(on);
}
