#pragma once

#include "windowkit/basedialog.h"

class QTimer;
namespace Ui {
class StartDialog;
}

// The start splash: one picture, shown modally for 1500 ms before the main
// window is built.
class StartDialog : public BaseDialog
{
    Q_OBJECT
public:
    static constexpr int ShowTimeMs = 1500;

    explicit StartDialog(QWidget *parent = nullptr);
    ~StartDialog() override;

    QTimer *closeTimer() const { return m_closeTimer; }
    QWidget *dragWidget() override;

public slots:
    void CloseMe();

private:
    Ui::StartDialog *ui;
    QTimer *m_closeTimer = nullptr;
};
