#pragma once

#include <QFrame>

namespace Ui {
class ShadowWindow;
}

// The shade the main window lays over itself while one of its modal dialogs
// is open.
class ShadowWindow : public QFrame
{
    Q_OBJECT
public:
    explicit ShadowWindow(QWidget *parent = nullptr);
    ~ShadowWindow() override;

    void setDark();

private:
    Ui::ShadowWindow *ui;
};
