/*
 * Declares one list row. setItem fills it, setSelected and refreshLook set the tick and the look,
 * and clicked and enterEventSignal tell the list about clicks and about the pointer entering.
 */
#pragma once

#include <QWidget>

namespace Ui {
class PopMenuItemWidget;
}

// One row of the pop-up list menu: a tick, a text and an optional child arrow.
class PopMenuItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PopMenuItemWidget(QWidget *parent = nullptr);
    ~PopMenuItemWidget() override;

    void setItem(const QString &text, bool hasChild);
    void setSelected(bool ticked);
    void refreshLook();
    QString itemName() const { return m_itemName; }

    bool isTicked() const;
    bool isHighlighted() const { return m_highlighted; }
    bool hasChild() const;

signals:
    void clicked(bool isHaveChild);
    void enterEventSignal(QString name);

public slots:
    void ChildItemClick(QString itemName);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHighlighted(bool highlighted);

    Ui::PopMenuItemWidget *ui;
    QString m_itemName;
    // True from the pointer's entry until its leaving, and for as long as the row is ticked.
    bool m_highlighted = false;
};
