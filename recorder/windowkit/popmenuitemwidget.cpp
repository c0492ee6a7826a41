/*
 * Draws one row of the pop-up list and turns its mouse events into the signals the list acts on.
 * Two looks, chosen by rowLook, go on the row's frame. setHighlighted writes the look, setSelected
 * shows the tick and highlights with it, and leaveEvent drops the highlight only from an unticked
 * row. The tick icon's own hidden state is the row's ticked state, and the arrow's hidden state
 * says whether the row has a child.
 */
#include "windowkit/popmenuitemwidget.h"
#include "ui_popmenuitemwidget.h"

#include "store/utils.h"

#include <QMouseEvent>

namespace {

// The two looks of a row, set on its frame.
QString rowLook(bool highlighted)
{
    if (highlighted)
        return QStringLiteral("#icon_select{border-image:url(:/Resources/menuwidget/icon_public_select.png);}"
                              "#icon_next{border-image:url(:/Resources/menuwidget/icon_public_more_press.png);}"
                              "#label{color:#389BFD;font-size:14px;font-family:\"微软雅黑\";}"
                              "#frame{background:transparent;border:none;}");
    return QStringLiteral("#icon_select{border-image:url(:/Resources/menuwidget/icon_public_select.png);}"
                          "#icon_next{border-image:url(:/Resources/menuwidget/icon_public_more.png);}"
                          "#label{color:#FFFFFF;font-size:14px;font-family:\"微软雅黑\";}"
                          "#frame{background:transparent;border:none;}");
}

} // namespace

PopMenuItemWidget::PopMenuItemWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PopMenuItemWidget)
{
    ui->setupUi(this);
    setHighlighted(false);
}

PopMenuItemWidget::~PopMenuItemWidget()
{
    delete ui;
}

void PopMenuItemWidget::setItem(const QString &text, bool hasChild)
{
    ui->icon_next->setVisible(hasChild);
    m_itemName = text;
    ui->label->setText(elideText(ui->label->font(), text, 90));
    ui->label->setToolTip(text);
}

void PopMenuItemWidget::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    ui->frame->setStyleSheet(rowLook(highlighted));
}

// Uses isHidden rather than isVisible because it reads the icon's own state, which stays right
// while the pop-up holding the row is hidden.
bool PopMenuItemWidget::isTicked() const
{
    return !ui->icon_select->isHidden();
}

bool PopMenuItemWidget::hasChild() const
{
    return !ui->icon_next->isHidden();
}

void PopMenuItemWidget::setSelected(bool ticked)
{
    ui->icon_select->setVisible(ticked);
    setHighlighted(ticked);
    ui->frame->repaint();
}

void PopMenuItemWidget::refreshLook()
{
    setHighlighted(isTicked());
    ui->frame->repaint();
}

// Relays the tick as clicked's flag. A ticked row makes the list hide without reporting; an
// unticked one makes it hide and report.
void PopMenuItemWidget::ChildItemClick(QString)
{
    emit clicked(isTicked());
}

void PopMenuItemWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    setSelected(true);
    // A row with a child only ticks itself here; the list hears nothing and stays open.
    if (!hasChild())
        emit clicked(false);
}

void PopMenuItemWidget::enterEvent(QEvent *event)
{
    Q_UNUSED(event)
    setHighlighted(true);
    emit enterEventSignal(m_itemName);
}

void PopMenuItemWidget::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    if (!isTicked())
        setHighlighted(false);
}
