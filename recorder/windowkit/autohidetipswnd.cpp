#include "windowkit/autohidetipswnd.h"
#include "ui_autohidetipswnd.h"

#include <QTimer>

AutoHideTipsWnd::AutoHideTipsWnd(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AutoHideTipsWnd)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // A tool-tip window rather than a pop-up: a pop-up grabs the pointer, so
    // the icon below would never learn that the pointer left it.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_hideTimer = new QTimer(this);
    connect(m_hideTimer, &QTimer::timeout, this, &AutoHideTipsWnd::CloseMe);
}

AutoHideTipsWnd::~AutoHideTipsWnd()
{
    delete ui;
}

void AutoHideTipsWnd::CloseMe()
{
    hide();
}

void AutoHideTipsWnd::setTipText(const QString &text)
{
    ui->label->setText(text);
}

QString AutoHideTipsWnd::tipText() const
{
    return ui->label->text();
}

void AutoHideTipsWnd::restartHideTimer()
{
    m_hideTimer->stop();
    m_hideTimer->start(HideAfterMs);
}
