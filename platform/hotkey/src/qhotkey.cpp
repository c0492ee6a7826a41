// QHotkey's own state; the grabs themselves are KeyGrabs'. GUI thread only.
#include "qhotkey.h"

#include "keygrabs.h"

QHotkey::QHotkey(QObject *parent)
    : QObject(parent)
{ }

QHotkey::QHotkey(const QKeySequence &shortcut, bool autoRegister, QObject *parent)
    : QObject(parent)
{
    setShortcut(shortcut, autoRegister);
}

// Leaving KeyGrabs releases the grab if this was its last user; queued activations then find no
// entry and are dropped.
QHotkey::~QHotkey()
{
    KeyGrabs::instance().remove(this);
}

QKeySequence QHotkey::shortcut() const
{
    return m_shortcut;
}

bool QHotkey::isRegistered() const
{
    return m_registered;
}

bool QHotkey::setShortcut(const QKeySequence &shortcut, bool autoRegister)
{
    // Unregistering before the change releases the old combination's grab, so a registered hotkey
    // never keeps a stale key.
    setRegistered(false);
    m_shortcut = shortcut;
    return autoRegister ? setRegistered(true) : true;
}

bool QHotkey::resetShortcut()
{
    return setShortcut(QKeySequence(), false);
}

bool QHotkey::setRegistered(bool registered)
{
    // An unchanged state touches no grab and sends no signal.
    if (registered == m_registered)
        return true;
    if (registered) {
        // On failure m_registered stays false and no signal is sent.
        if (!KeyGrabs::instance().add(this, m_shortcut))
            return false;
    } else {
        KeyGrabs::instance().remove(this);
    }
    m_registered = registered;
    emit registeredChanged(m_registered);
    return true;
}
