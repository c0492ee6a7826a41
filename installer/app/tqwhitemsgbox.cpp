// The light question box: its shadow frame, its buttons and its placement
// over the owner. UI thread only.

#include "tqwhitemsgbox.h"

#include <QWidget>

#include <algorithm>

using namespace DuiLib;

CTqWhiteMsgBox::CTqWhiteMsgBox()
{
    m_skinFile = QStringLiteral("TqWhiteMsgBox.xml");
    m_className = QStringLiteral("tqwhitemsgbox");
}

void CTqWhiteMsgBox::InitControls()
{
    m_pm.SetLayered(true);
    m_center = dynamic_cast<CVerticalLayoutUI *>(m_pm.FindControl(QStringLiteral("tq_center_ver")));
    m_controls.Bind(m_pm);

    // The skin's root goes inside a frame that draws the shadow around it.
    CControlUI *skinRoot = m_pm.GetRoot();
    auto *frame = new CVerticalLayoutUI;
    frame->SetName(QStringLiteral("tq_shadow_frame"));
    frame->SetManager(&m_pm, nullptr);
    frame->SetBkImage(QStringLiteral("file='tq_appended\\shadow\\shadows_white.png' corner='16,16,16,16'"));
    frame->SetInset(QMargins(kShadowInset, kShadowInset, kShadowInset, kShadowInset));
    m_pm.AttachDialog(frame);
    if (skinRoot)
        frame->Add(skinRoot);

    // The kit keeps sizes unscaled and scales them where it uses them.
    const QSize init = m_pm.GetInitSize() + QSize(2 * kShadowInset, 2 * kShadowInset);
    m_pm.SetInitSize(init);
    if (QWidget *host = GetHWND())
        host->resize(m_pm.ScaleSize(init));
    const QMargins caption = m_pm.GetCaptionRect();
    m_pm.SetCaptionRect(QMargins(caption.left(), caption.top(), caption.right(), caption.bottom() + kShadowInset));
}

void CTqWhiteMsgBox::OnClick(TNotifyUI &msg)
{
    if (m_controls.Clicked(msg.pSender, m_result))
        Close(m_result);
}

qintptr CTqWhiteMsgBox::OnTimer(unsigned, quintptr timerId, qintptr, bool &)
{
    QWidget *host = GetHWND();
    if (timerId != kOverlayTimer || !host)
        return 0;
    if (const QWidget *owner = host->parentWidget() ? host->parentWidget()->window() : nullptr) {
        m_ownerRect = owner->frameGeometry();
        host->setGeometry(m_ownerRect); // moving and sizing do not activate
    }
    // The content block centred in the box: its outer margin is what is left
    // around it in the area its parent gives it (in the kit's unscaled units).
    const CControlUI *parent = m_center ? m_center->GetParent() : nullptr;
    if (!parent)
        return 0;
    const auto *container = dynamic_cast<const CContainerUI *>(parent);
    const QRect area = parent->rect().marginsRemoved(container ? m_pm.ScaleMargins(container->GetInset()) : QMargins());
    const int scale = m_pm.GetScale();
    const int left = (area.width() * 100 / scale - m_center->GetFixedWidth()) >> 1;
    const int top = (area.height() * 100 / scale - m_center->GetFixedHeight()) >> 1;
    m_center->SetPadding(QMargins(std::max(0, left), std::max(0, top), 0, 0));
    return 0;
}

int ShowWhiteMessageBox(QWidget *parent, const QString &caption, const QString &headline, const QString &message,
                        const QString &okText, const QString &cancelText, const QString &icon, quint32 style,
                        quint32 exStyle, bool showClose, int tag)
{
    auto *box = new CTqWhiteMsgBox; // deletes itself with its window
    box->SetTag(tag);
    box->Create(parent, caption, style, exStyle);
    box->m_controls.Fill(headline, message, okText, cancelText, icon, showClose);
    box->CenterOnOwner(QRect(), QPoint(0, 0));
    box->SetIcon(CTqObjectWnd::IconResource());
    return box->ShowModal();
}
