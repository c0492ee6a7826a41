/*
 * Builds the frameless pop-up list and keeps the tick on the list's current row. addItem puts each
 * row in its own list item. A row's click reaches childItemClick, which hides the pop-up and, for
 * a row without a child, calls reportCurrent. Every change of the current row also calls
 * reportCurrent, which unticks all rows, ticks the current one and emits ItemClick twice. The
 * event filter hides the pop-up and emits leaveSignal when the pointer leaves its frame, hint area
 * or home widget.
 */
#include "windowkit/popmenuwidgetbase.h"
#include "ui_popmenuwidgetbase.h"

#include "windowkit/popmenuitemwidget.h"

#include <QEvent>
#include <QTimer>

PopMenuWidgetBase::PopMenuWidgetBase(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::PopMenuWidgetBase)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    ui->widget_tips->installEventFilter(this);
    ui->frame->installEventFilter(this);
    ui->widget_tips->hide();
    // A row becomes current only by a click or selectItem(): a list that
    // takes the focus makes its first row current, which would report a
    // choice nobody made (each showing of the pop-up gives it the focus).
    ui->listWidget->setFocusPolicy(Qt::NoFocus);
    ui->widget_tips->setToolTip(QStringLiteral("帧率越高画面越流畅，但对电脑性能要求越高"));
}

PopMenuWidgetBase::~PopMenuWidgetBase()
{
    delete ui;
}

QWidget *PopMenuWidgetBase::dragWidget()
{
    return ui->widget_home;
}

void PopMenuWidgetBase::setMenuSize(int width, int height)
{
    resize(width, height);
}

void PopMenuWidgetBase::setTitle(bool visible, QString title)
{
    ui->widget->setVisible(visible);
    ui->label->setText(title);
}

void PopMenuWidgetBase::setTipsVisible(bool visible)
{
    ui->widget_tips->setVisible(visible);
}

void PopMenuWidgetBase::addItem(QString text, bool hasChild)
{
    // The row is made without a parent; setItemWidget takes it into the list, which then owns it.
    auto *row = new PopMenuItemWidget;
    connect(row, &PopMenuItemWidget::clicked, this, &PopMenuWidgetBase::childItemClick);
    connect(row, &PopMenuItemWidget::enterEventSignal, this, &PopMenuWidgetBase::childEnterEventSlot);
    row->setItem(text, hasChild);
    auto *item = new QListWidgetItem(ui->listWidget);
    item->setSizeHint(QSize(120, 40));
    ui->listWidget->setItemWidget(item, row);
}

int PopMenuWidgetBase::count() const
{
    return ui->listWidget->count();
}

PopMenuItemWidget *PopMenuWidgetBase::row(int index) const
{
    return qobject_cast<PopMenuItemWidget *>(ui->listWidget->itemWidget(ui->listWidget->item(index)));
}

void PopMenuWidgetBase::clearTicks()
{
    for (int i = 0; i < count(); ++i)
        if (PopMenuItemWidget *r = row(i))
            r->setSelected(false);
}

// Ticks the current row alone and reports it: its text, then its index.
void PopMenuWidgetBase::reportCurrent()
{
    clearTicks();
    // A current row of -1 (none yet) gives a null row, so the method stops with every tick
    // cleared.
    PopMenuItemWidget *r = row(ui->listWidget->currentRow());
    if (!r)
        return;
    r->setSelected(true);
    emit ItemClick(r->itemName());
    emit ItemClick(ui->listWidget->currentRow());
}

void PopMenuWidgetBase::selectItem(QString text)
{
    // An empty text ticks the first row without making it current, so nothing is reported.
    if (text.isEmpty()) {
        clearTicks();
        if (PopMenuItemWidget *first = row(0))
            first->setSelected(true);
        return;
    }
    for (int i = 0; i < count(); ++i) {
        PopMenuItemWidget *r = row(i);
        if (r && r->itemName() == text) {
            // This reports through currentItemChanged only when the row actually changes;
            // selecting the current row again emits nothing. A text that no row carries leaves the
            // ticks as they are.
            ui->listWidget->setCurrentRow(i);
            return;
        }
    }
}

void PopMenuWidgetBase::refreshLayout()
{
    const QSize size = this->size();
    // Growing by 2 pixels and shrinking back puts the pop-up through a resize at an unchanged
    // size, and then each row's look is rewritten.
    resize(size + QSize(2, 2));
    resize(size);
    for (int i = 0; i < count(); ++i)
        if (PopMenuItemWidget *r = row(i))
            r->refreshLook();
}

void PopMenuWidgetBase::restartTimer()
{
    if (timer)
        timer->start(500);
}

void PopMenuWidgetBase::childItemClick(bool isHaveChild)
{
    hide();
    if (!isHaveChild)
        reportCurrent();
}

void PopMenuWidgetBase::childEnterEventSlot(QString name)
{
    emit childWidgetEnterSignal(name);
}

void PopMenuWidgetBase::on_listWidget_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    Q_UNUSED(current)
    Q_UNUSED(previous)
    reportCurrent();
}

bool PopMenuWidgetBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Leave
        && (watched == ui->frame || watched == ui->widget_tips || watched == ui->widget_home)) {
        hide();
        emit leaveSignal();
    }
    // The leave event still goes on to its widget.
    return QObject::eventFilter(watched, event);
}
