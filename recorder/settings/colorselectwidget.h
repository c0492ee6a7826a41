#pragma once

// A small colour swatch of the settings dialog: shows a colour and picks a
// new one with the standard colour dialog. It stores nothing itself; the
// owner learns of a pick through selectColor, tagged with the swatch's type.
// GUI thread only.

#include <QColor>
#include <QWidget>

namespace Ui {
class ColorSelectWidget;
}

class ColorSelectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ColorSelectWidget(QWidget *parent = nullptr);
    ~ColorSelectWidget() override;

    // Shows the colour (an invalid one as black) and keeps it as the start of
    // the next pick.
    void setColor(const QColor &color);
    QColor getColor() const { return color; }
    void setType(int type);
    int getType() const { return type; }
    // False lays the grey overlay over the swatch, which then opens no dialog.
    void setSelectEnabled(bool enabled);

signals:
    void selectColor(QColor color, int type);

protected:
    bool event(QEvent *e) override;

private slots:
    void on_btnSelectColor_clicked();

private:
    Ui::ColorSelectWidget *ui = nullptr;
    QColor color;
    int type = -1;
};
