/*
 * Frameless dialog base: the constructor sets the window flags and the shadow, and the first show
 * hooks the drag child and centres the dialog over its parent.
 */
#include "windowkit/basedialog.h"

#include "store/utils.h"
#include "windowkit/appfonts.h"
#include "windowkit/cwndshadow.h"

BaseDialog::BaseDialog(QWidget *parent, bool shadow)
    : QDialog(parent)
{
    AppFonts::install();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    if (shadow)
        setAttribute(Qt::WA_TranslucentBackground);
    setShadow(shadow);
}

BaseDialog::~BaseDialog()
{
    delete m_shadow;
}

void BaseDialog::setShadow(bool on)
{
    // Deleting first makes a repeated call replace the shadow rather than add a second one, and
    // leaves none when switched off.
    delete m_shadow;
    m_shadow = nullptr;
    if (!on)
        return;
    winId();
    m_shadow = new CWndShadow;
    m_shadow->attachTo(this);
    // Packs 92, 93 and 95 into the low, middle and high bytes, giving 0x5F5D5C.
    m_shadow->setShadowColor(92 | 93 << 8 | 95 << 16);
    m_shadow->setShadowDarkness(100);
    m_shadow->setShadowSize(5);
    m_shadow->setShadowOffset(1, 1);
    m_shadow->setShadowSharpness(19);
}

void BaseDialog::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        m_firstShow = false;
        // Looked up at the first show, because during the base constructor the subclass's
        // dragWidget override and its form do not exist yet.
        m_dragHandle = dragWidget();
        if (m_dragHandle)
            m_dragHandle->installEventFilter(this);
        if (parentWidget() && m_centreOnShow)
            centerWidget(this, parentWidget(), false);
    }
    QDialog::showEvent(event);
}

bool BaseDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dragHandle && watched == m_dragHandle && m_drag.handle(this, event))
        return true;
    return QDialog::eventFilter(watched, event);
}
