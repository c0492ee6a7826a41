#pragma once

#include <QMenu>

// A standard menu made frameless and translucent, so that its owner's style
// sheet can give it rounded corners or a picture background.
class CustomMenu : public QMenu
{
    Q_OBJECT
public:
    explicit CustomMenu(QWidget *parent = nullptr);
};
