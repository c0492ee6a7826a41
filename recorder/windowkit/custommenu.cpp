/*
 * A frameless, translucent pop-up menu without the window system's drop shadow.
 */
#include "windowkit/custommenu.h"

CustomMenu::CustomMenu(QWidget *parent)
    : QMenu(parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}
