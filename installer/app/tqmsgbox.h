// The setup program's question box (a skinned modal window with a headline,
// a message, OK and Cancel) and the dimming overlay laid over the main window
// while a box is open. UI thread only.
#pragma once

#include "tqobjectwnd.h"

#include <QPointer>

// The controls of a question box, bound by name ("tq_txt_title",
// "tq_txt_msg", "tq_lab_ico", "closebtn", "okBtn", "cancelBtn"; any may be
// missing), shared by the dark and the light box.
struct TqQuestionControls
{
    DuiLib::CTextUI *title = nullptr;
    DuiLib::CTextUI *message = nullptr;
    DuiLib::CLabelUI *icon = nullptr;
    DuiLib::CButtonUI *closeBtn = nullptr;
    DuiLib::CButtonUI *okBtn = nullptr;
    DuiLib::CButtonUI *cancelBtn = nullptr;

    void Bind(DuiLib::CPaintManagerUI &pm);
    // An empty OK or Cancel text hides that button; an empty icon keeps the skin's.
    void Fill(const QString &headline, const QString &text, const QString &okText, const QString &cancelText,
              const QString &iconImage, bool showClose);
    // A click on one of the buttons: true when it closes the box, with
    // result set to 1 for OK and 2 for Cancel (the close button keeps it).
    bool Clicked(const DuiLib::CControlUI *sender, int &result) const;
};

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
    TqQuestionControls m_controls;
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
