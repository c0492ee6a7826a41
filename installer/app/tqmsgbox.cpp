/*
 * Builds and runs the setup program's question box and the dark layer laid behind it.
 * ShowMessageBox makes a self-deleting CTqMsgBox, fills the caller's texts into the controls that
 * InitControls binds by name, centres the box on its owner, gives it the application icon and runs
 * it modally. A click reaches OnClick, where TqQuestionControls::Clicked decides whether it ends
 * the box and with which result. CTqDimOverlay adds a floating control to a window's root for as
 * long as the object lives and takes it out again in its destructor.
 */
#include "tqmsgbox.h"

using namespace DuiLib;

CTqMsgBox::CTqMsgBox()
{
    m_skinFile = QStringLiteral("TqMsgBox.xml");
    m_className = QStringLiteral("tqmsgbox");
}

void TqQuestionControls::Bind(CPaintManagerUI &pm)
{
    title = dynamic_cast<CTextUI *>(pm.FindControl(QStringLiteral("tq_txt_title")));
    message = dynamic_cast<CTextUI *>(pm.FindControl(QStringLiteral("tq_txt_msg")));
    icon = dynamic_cast<CLabelUI *>(pm.FindControl(QStringLiteral("tq_lab_ico")));
    closeBtn = dynamic_cast<CButtonUI *>(pm.FindControl(QStringLiteral("closebtn")));
    okBtn = dynamic_cast<CButtonUI *>(pm.FindControl(QStringLiteral("okBtn")));
    cancelBtn = dynamic_cast<CButtonUI *>(pm.FindControl(QStringLiteral("cancelBtn")));
}

void TqQuestionControls::Fill(const QString &headline, const QString &text, const QString &okText,
                              const QString &cancelText, const QString &iconImage, bool showClose)
{
    // A button is shown only when it has text; with empty text it is hidden and its skin text is
    // left as it was.
    const auto label = [](CButtonUI *button, const QString &buttonText) {
        if (!button)
            return;
        button->SetVisible(!buttonText.isEmpty());
        if (!buttonText.isEmpty())
            button->SetText(buttonText);
    };
    label(okBtn, okText);
    label(cancelBtn, cancelText);
    if (closeBtn)
        closeBtn->SetVisible(showClose);
    if (title)
        title->SetText(headline);
    if (message)
        message->SetText(text);
    if (icon && !iconImage.isEmpty())
        icon->SetBkImage(iconImage);
}

bool TqQuestionControls::Clicked(const CControlUI *sender, int &result) const
{
    if (!sender)
        return false;
    // The close button is matched by name, not pointer, so it closes the box even when closeBtn
    // was not bound; result is left untouched.
    if (sender->GetName() == QLatin1String("closebtn"))
        return true;
    if (sender == okBtn)
        result = CTqMsgBox::ResultOk;
    else if (sender == cancelBtn)
        result = CTqMsgBox::ResultCancel;
    else
        return false;
    return true;
}

void CTqMsgBox::InitControls()
{
    m_pm.SetLayered(true);
    m_controls.Bind(m_pm);
}

void CTqMsgBox::OnClick(TNotifyUI &msg)
{
    // m_result starts as ResultClosed, so a box ended by the close button returns ResultClosed.
    if (m_controls.Clicked(msg.pSender, m_result))
        Close(m_result);
}

int ShowMessageBox(QWidget *parent, const QString &caption, const QString &headline, const QString &message,
                   const QString &okText, const QString &cancelText, const QString &icon, quint32 style,
                   quint32 exStyle, bool showClose)
{
    auto *box = new CTqMsgBox; // deletes itself with its window
    box->Create(parent, caption, style, exStyle);
    box->m_controls.Fill(headline, message, okText, cancelText, icon, showClose);
    box->CenterOnOwner(QRect(), QPoint(0, 0));
    box->SetIcon(CTqObjectWnd::IconResource());
    // The modal result is what callers such as AskUser compare with ResultOk.
    return box->ShowModal();
}

CTqDimOverlay::CTqDimOverlay(CPaintManagerUI &pm)
    : m_root(dynamic_cast<CContainerUI *>(pm.GetRoot()))
{
    if (!m_root)
        return;
    auto *overlay = new CControlUI;
    overlay->SetName(QStringLiteral("tq_dim_overlay"));
    overlay->SetFloat(true);
    // Fractions 0, 0, 1, 1 stretch the layer over the root's whole area, following it when the
    // window resizes.
    overlay->SetFloatPercent(TPercentInfo{0, 0, 1, 1});
    overlay->SetBkColor(0x33000000);
    // The kit keeps sizes unscaled and scales them when it draws.
    overlay->SetBorderRound(m_root->GetBorderRound());
    m_overlay = overlay;
    m_root->Add(overlay);
    pm.Invalidate();
}

CTqDimOverlay::~CTqDimOverlay()
{
    // Each QPointer turns null if its control is destroyed, so nothing is removed from a window
    // that is already gone.
    if (m_root && m_overlay)
        m_root->Remove(m_overlay);
}
