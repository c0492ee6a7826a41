/*
 * A frameless, translucent pop-up that shows one line of text and hides itself when its timer
 * fires. Nothing here starts the timer on show, so a caller must call restartHideTimer after
 * showing it. Each call pushes the hiding back to HideAfterMs from that moment.
 */
#include "autohidetipswnd.h"
#include "ui_autohidetipswnd.h"

#include <QTimer>

AutoHideTipsWnd::AutoHideTipsWnd(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AutoHideTipsWnd)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // As a Qt::Popup window it also closes when the user clicks outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_hideTimer = new QTimer(this);
    connect(m_hideTimer, &QTimer::timeout, this, &AutoHideTipsWnd::CloseMe);
}

AutoHideTipsWnd::~AutoHideTipsWnd()
{
    delete ui;
}

void AutoHideTipsWnd::CloseMe()
{
    // The window is only hidden, not deleted, so it can be shown again with new text.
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
