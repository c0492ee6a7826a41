#include "windowkit/hoverbtnwidget.h"
#include "ui_hoverbtnwidget.h"

#include "windowkit/autohidetipswnd.h"

hoverBtnWidget::hoverBtnWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::hoverBtnWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    m_tips = new AutoHideTipsWnd(this);
    m_tips->hide();
}

hoverBtnWidget::~hoverBtnWidget()
{
    delete ui;
}

void hoverBtnWidget::enterEvent(QEvent *event)
{
    Q_UNUSED(event)
    m_tips->setFocus(Qt::OtherFocusReason);
    m_tips->raise();
    // The tip is a top-level window: place it in screen coordinates, just
    // below the icon, so it never covers the icon it belongs to.
    m_tips->move(mapToGlobal(QPoint(0, height() + TipGap)));
    m_tips->show();
}

void hoverBtnWidget::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    m_tips->hide();
}
