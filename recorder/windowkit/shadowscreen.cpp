// The monitor shade: a click-through cover that dims one monitor. GUI thread.
#include "windowkit/shadowscreen.h"
#include "ui_shadowscreen.h"

#include "windowkit/cwndshadow.h"
#include "xwindow.h"

ShadowScreen::ShadowScreen(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::ShadowScreen)
{
    ui->setupUi(this);
    // The form's panel frame would draw a grey line round the monitor, which
    // every recording of the screen would carry: the shade draws only its
    // dimming.
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Clicks go through to the windows below, also at the X server. The
    // window manager is kept out: it would wrap the shade in a frame of its
    // own, which takes every click however the shade's input is shaped.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                   | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // A compositing manager that stops would leave the monitor black under
    // the shade; one that starts lets a shade asked for appear.
    watchCompositor(this, [this](bool running) {
        if (isWindow() && m_wanted)
            QFrame::setVisible(running);
    });
}

ShadowScreen::~ShadowScreen()
{
    delete ui;
}

void ShadowScreen::setClear(bool clear)
{
    setStyleSheet(clear ? QStringLiteral("#widget{background: rgba(0,0,0,0.0);}")
                        : QStringLiteral("#widget{background: rgba(0,0,0,0.64);}"));
}

void ShadowScreen::setVisible(bool visible)
{
    m_wanted = visible;
    if (visible && isWindow() && !CWndShadow::registerWindowClass())
        return;
    QFrame::setVisible(visible);
}
