#pragma once

#include <QWidget>

class QTimer;
namespace Ui {
class AutoHideTipsWnd;
}

// A tip window that can hide itself 3 seconds after the last restart.
class AutoHideTipsWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HideAfterMs = 3000;

    explicit AutoHideTipsWnd(QWidget *parent = nullptr);
    ~AutoHideTipsWnd() override;

    void setTipText(const QString &text);
    QString tipText() const;
    void restartHideTimer();
    QTimer *hideTimer() const { return m_hideTimer; }

public slots:
    void CloseMe();

private:
    Ui::AutoHideTipsWnd *ui;
    QTimer *m_hideTimer = nullptr;
};
