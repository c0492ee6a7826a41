#include "tqmsgbox.h"

using namespace DuiLib;

CTqMsgBox::CTqMsgBox()
{
    m_skinFile = QStringLiteral("TqMsgBox.xml");
    m_className = QStringLiteral("tqmsgbox");
}

void CTqMsgBox::InitControls()
{
    m_pm.SetLayered(true);
    m_title = dynamic_cast<CTextUI *>(m_pm.FindControl(QStringLiteral("tq_txt_title")));
    m_message = dynamic_cast<CTextUI *>(m_pm.FindControl(QStringLiteral("tq_txt_msg")));
    m_icon = dynamic_cast<CLabelUI *>(m_pm.FindControl(QStringLiteral("tq_lab_ico")));
    m_closeBtn = dynamic_cast<CButtonUI *>(m_pm.FindControl(QStringLiteral("closebtn")));
    m_okBtn = dynamic_cast<CButtonUI *>(m_pm.FindControl(QStringLiteral("okBtn")));
    m_cancelBtn = dynamic_cast<CButtonUI *>(m_pm.FindControl(QStringLiteral("cancelBtn")));
}

void CTqMsgBox::OnClick(TNotifyUI &msg)
{
    if (!msg.pSender)
        return;
    if (msg.pSender->GetName() == QLatin1String("closebtn")) {
        Close(m_result);
    } else if (msg.pSender == m_okBtn) {
        m_result = ResultOk;
        Close(m_result);
    } else if (msg.pSender == m_cancelBtn) {
        m_result = ResultCancel;
        Close(m_result);
    }
}

int ShowMessageBox(QWidget *parent, const QString &caption, const QString &headline, const QString &message,
                   const QString &okText, const QString &cancelText, const QString &icon, quint32 style,
                   quint32 exStyle, bool showClose)
{
    auto *box = new CTqMsgBox; // deletes itself with its window
    box->Create(parent, caption, style, exStyle);
    const auto label = [](CButtonUI *button, const QString &text) {
        if (!button)
            return;
        button->SetVisible(!text.isEmpty());
        if (!text.isEmpty())
            button->SetText(text);
    };
    label(box->m_okBtn, okText);
    label(box->m_cancelBtn, cancelText);
    if (box->m_closeBtn)
        box->m_closeBtn->SetVisible(showClose);
    if (box->m_title)
        box->m_title->SetText(headline);
    if (box->m_message)
        box->m_message->SetText(message);
    if (box->m_icon && !icon.isEmpty())
        box->m_icon->SetBkImage(icon);
    box->CenterOnOwner(QRect(), QPoint(0, 0));
    box->SetIcon(CTqObjectWnd::IconResource());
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
    if (m_root && m_overlay)
        m_root->Remove(m_overlay);
}
