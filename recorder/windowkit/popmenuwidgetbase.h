#pragma once

#include "windowkit/basedialog.h"

class QListWidgetItem;
class QTimer;
class PopMenuItemWidget;
namespace Ui {
class PopMenuWidgetBase;
}

// The frameless pop-up list: an optional title row with a hint icon, then
// rows that tick the choice. Reports a choice by ItemClick (text, then index)
// and hides itself when the pointer leaves it.
class PopMenuWidgetBase : public BaseDialog
{
    Q_OBJECT
public:
    explicit PopMenuWidgetBase(QWidget *parent = nullptr);
    ~PopMenuWidgetBase() override;

    void setMenuSize(int width, int height);
    void setTitle(bool visible, QString title);
    void setTipsVisible(bool visible);
    void addItem(QString text, bool hasChild);
    void clearTicks();
    void selectItem(QString text);
    void refreshLayout();
    void restartTimer();

    int count() const;
    PopMenuItemWidget *row(int index) const;

    QWidget *dragWidget() override;

signals:
    void ItemClick(QString itemName);
    void ItemClick(int index);
    void leaveSignal();
    void childWidgetEnterSignal(QString name);

public slots:
    void childItemClick(bool isHaveChild);
    void childEnterEventSlot(QString name);

private slots:
    void on_listWidget_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reportCurrent();

    Ui::PopMenuWidgetBase *ui;
    QTimer *timer = nullptr;
};
