#pragma once

#include "windowkit/basedialog.h"

namespace Ui {
class MessageBoxDialog;
}

// The recorder's question box: title, one line of text, OK and Cancel. The
// caller runs it modally and acts when the run was accepted.
class MessageBoxDialog : public BaseDialog
{
    Q_OBJECT
public:
    enum ButtonCode { NoButton = -2, CloseButton = -1, CancelButton = 0, OkButton = 1 };

    explicit MessageBoxDialog(QWidget *parent = nullptr);
    ~MessageBoxDialog() override;

    void setText(const QString &title, const QString &text);
    void setText(const QString &title, const QString &text, const QString &okText, const QString &cancelText);
    // A notice rather than a question: OK only, and the text may take
    // several lines (a reason and a path).
    void setNotice(const QString &title, const QString &text);
    // The button that ended the run; NoButton before any (Escape, say).
    int buttonCode() const { return m_buttonCode; }

    QWidget *dragWidget() override;

private slots:
    void on_btn_close_clicked();
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();

private:
    Ui::MessageBoxDialog *ui;
    int m_buttonCode = NoButton;
};
