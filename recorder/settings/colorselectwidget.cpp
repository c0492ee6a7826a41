// The colour swatch: its look, the overlay that disables it, and the pick.
#include "settings/colorselectwidget.h"
#include "ui_colorselectwidget.h"

#include <QColorDialog>
#include <QEvent>

ColorSelectWidget::ColorSelectWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ColorSelectWidget)
{
    ui->setupUi(this);
}

ColorSelectWidget::~ColorSelectWidget()
{
    delete ui;
}

void ColorSelectWidget::setColor(const QColor &c)
{
    const QColor shown = c.isValid() ? c : QColor(0, 0, 0);
    ui->labelColorShow->setStyleSheet(
        QStringLiteral("border:1px solid #1C1C1E;margin:3px;background-color:rgb(%1,%2,%3);")
            .arg(shown.red())
            .arg(shown.green())
            .arg(shown.blue()));
    color = c;
}

void ColorSelectWidget::setType(int t)
{
    type = t;
}

void ColorSelectWidget::setSelectEnabled(bool enabled)
{
    ui->widget_disabled->setVisible(!enabled);
}

void ColorSelectWidget::on_btnSelectColor_clicked()
{
    const QColor picked = QColorDialog::getColor(color, nullptr, QStringLiteral("字体颜色选择"));
    if (!picked.isValid())
        return; // cancelled
    setColor(picked);
    emit selectColor(picked, type);
}

bool ColorSelectWidget::event(QEvent *e)
{
    // A release anywhere on the swatch but its button (which clicks by
    // itself) picks, unless the overlay is up.
    if (e->type() == QEvent::MouseButtonRelease && ui->widget_disabled->isHidden())
        on_btnSelectColor_clicked();
    return QWidget::event(e);
}
