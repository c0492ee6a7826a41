/*
 * A form-built frame; setDark gives it, and by style-sheet cascade its children, a 0.64-alpha
 * black background.
 */
#include "windowkit/shadowwindow.h"
#include "ui_shadowwindow.h"

ShadowWindow::ShadowWindow(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::ShadowWindow)
{
    ui->setupUi(this);
}

ShadowWindow::~ShadowWindow()
{
    delete ui;
}

void ShadowWindow::setDark()
{
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.64);"));
}
