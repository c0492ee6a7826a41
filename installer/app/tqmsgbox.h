// The setup program's question box (a skinned modal window with a headline,
// a message, OK and Cancel) and the dimming overlay laid over the main window
// while a box is open. UI thread only.
#pragma once

#include "tqobjectwnd.h"

#include <QPointer>

class CTqMsgBox : public CTqObjectWnd
{
public:
    // How the box ended.
    enum Result { ResultClosed = 0, ResultOk = 1, ResultCancel = 2 };

    CTqMsgBox();
    int GetResult() const { return m_result; }
    void OnPageCommand(int, int, int) override { }

protected:
    void InitControls() override;
    void OnClick(DuiLib::TNotifyUI &msg) override;
    void OnFinalMessage() override { delete this; }

private:
    friend int ShowMessageBox(QWidget *, const QString &, const QString &, const QString &, const QString &,
                              const QString &, const QString &, quint32, quint32, bool);

    int m_result = ResultClosed;
    DuiLib::CTextUI *m_title = nullptr;
    DuiLib::CTextUI *m_message = nullptr;
    DuiLib::CLabelUI *m_icon = nullptr;
    DuiLib::CButtonUI *m_closeBtn = nullptr;
    DuiLib::CButtonUI *m_okBtn = nullptr;
    DuiLib::CButtonUI *m_cancelBtn = nullptr;
};

// Runs a box over parent (centred horizontally on it and vertically on the
// primary monitor) and returns its Result. An empty OK or Cancel text hides
// that button; an empty icon keeps the skin's.
int ShowMessageBox(QWidget *parent, const QString &caption, const QString &headline, const QString &message,
                   const QString &okText, const QString &cancelText, const QString &icon, quint32 style,
                   quint32 exStyle, bool showClose);

// A translucent black layer over a window's whole content, rounded like the
// window, for as long as the object lives.
class CTqDimOverlay
{
public:
    explicit CTqDimOverlay(DuiLib::CPaintManagerUI &pm);
    ~CTqDimOverlay();
    CTqDimOverlay(const CTqDimOverlay &) = delete;
    CTqDimOverlay &operator=(const CTqDimOverlay &) = delete;

    DuiLib::CControlUI *Control() const { return m_overlay; }

private:
    // Weak: the window may be gone when the box returns.
    QPointer<DuiLib::CContainerUI> m_root;
    QPointer<DuiLib::CControlUI> m_overlay;
};
