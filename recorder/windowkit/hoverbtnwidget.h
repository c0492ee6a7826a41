#pragma once

#include <QWidget>

class AutoHideTipsWnd;
namespace Ui {
class hoverBtnWidget;
}

// A hint icon that shows its tip window while the pointer rests on it.
class hoverBtnWidget : public QWidget
{
    Q_OBJECT
public:
    // Gap between the icon's lower edge and the tip.
    static constexpr int TipGap = 10;

    explicit hoverBtnWidget(QWidget *parent = nullptr);
    ~hoverBtnWidget() override;

    AutoHideTipsWnd *tips() const { return m_tips; }

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Ui::hoverBtnWidget *ui;
    AutoHideTipsWnd *m_tips = nullptr;
};
