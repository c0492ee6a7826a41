#pragma once

#include <QFrame>

namespace Ui {
class ShadowScreen;
}

// A click-through frame over one monitor that dims it (or not). Without a
// compositing manager a translucent window would show black over the whole
// monitor, so then the frame stays hidden (also when the manager stops while
// it is shown; it comes back when one starts).
class ShadowScreen : public QFrame
{
    Q_OBJECT
public:
    explicit ShadowScreen(QWidget *parent = nullptr);
    ~ShadowScreen() override;

    void setClear(bool clear);
    void setVisible(bool visible) override;

private:
    Ui::ShadowScreen *ui;
    bool m_wanted = false; // shown by its owner, whether or not on the screen
};
