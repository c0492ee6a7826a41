// X11 key grabs for QHotkey, on Qt's own xcb connection so that the key
// events arrive in the GUI thread's event stream. GUI thread only.
#include "keygrabs.h"

#include "qhotkey.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QVector>
#include <QX11Info>
#include <QtDebug>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> reply(T *raw)
{
    return XcbReply<T>(raw, &std::free);
}

// The X keysym of a Qt key, for the keys a hotkey can sensibly use; 0 for others.
quint32 keysymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a'); // key codes carry the lower-case keysym
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return quint32(key); // Latin-1 keys are their own keysym
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_End: return 0xff57;
    default: return 0;
    }
}

// The first key code whose keyboard mapping holds keysym (in any column); 0 when none.
quint8 keycodeOf(xcb_connection_t *conn, quint32 keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto map = reply(xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, xcb_keycode_t(first), quint8(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym)
                return quint8(first + i);
    return 0;
}

xcb_window_t rootWindow()
{
    return xcb_window_t(QX11Info::appRootWindow());
}

} // namespace

KeyGrabs &KeyGrabs::instance()
{
    static KeyGrabs grabs;
    return grabs;
}

bool KeyGrabs::toNative(const QKeySequence &sequence, NativeKey &key, QString &why) const
{
    if (sequence.isEmpty()) {
        why = QStringLiteral("the key sequence is empty");
        return false;
    }
    const int combined = sequence[0];
    const int modifiers = combined & int(Qt::KeyboardModifierMask);
    const int code = combined & ~int(Qt::KeyboardModifierMask);
    const quint32 keysym = keysymOf(code);
    if (keysym == 0) {
        why = QStringLiteral("the key has no X11 key symbol here");
        return false;
    }
    key.keycode = keycodeOf(QX11Info::connection(), keysym);
    if (key.keycode == 0) {
        why = QStringLiteral("no key of this keyboard produces it");
        return false;
    }
    key.modifiers = 0;
    if (modifiers & Qt::ShiftModifier)
        key.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        key.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        key.modifiers |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        key.modifiers |= XCB_MOD_MASK_4;
    return true;
}

quint16 KeyGrabs::numLockMask() const
{
    xcb_connection_t *conn = QX11Info::connection();
    const quint8 numLock = keycodeOf(conn, kNumLockKeysym);
    if (numLock == 0)
        return 0;
    auto map = reply(xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    if (!map)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (codes[modifier * perModifier + i] == numLock)
                return quint16(1u << modifier);
    return 0;
}

// The grab is exact about modifiers, so it is made once per state of the two
// locks the user may have on.
QVector<quint16> KeyGrabs::lockCombinations() const
{
    const quint16 num = numLockMask();
    QVector<quint16> combos{0, XCB_MOD_MASK_LOCK};
    if (num != 0 && num != XCB_MOD_MASK_LOCK)
        combos << num << quint16(num | XCB_MOD_MASK_LOCK);
    return combos;
}

bool KeyGrabs::grab(const NativeKey &key, const QKeySequence &sequence)
{
    xcb_connection_t *conn = QX11Info::connection();
    QVector<xcb_void_cookie_t> cookies;
    for (quint16 locks : lockCombinations())
        cookies << xcb_grab_key_checked(conn, 1, rootWindow(), quint16(key.modifiers | locks), key.keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int errorCode = 0;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(conn, cookie)) {
            if (errorCode == 0 || error->error_code == XCB_ACCESS)
                errorCode = error->error_code;
            std::free(error);
        }
    }
    if (errorCode == 0)
        return true;
    ungrab(key); // the lock states that were grabbed
    const QString text = sequence.toString(QKeySequence::NativeText);
    if (errorCode == XCB_ACCESS)
        qWarning("QHotkey: %s is held by another program; the hotkey stays unregistered", qPrintable(text));
    else
        qWarning("QHotkey: %s could not be grabbed (X error %d)", qPrintable(text), errorCode);
    return false;
}

void KeyGrabs::ungrab(const NativeKey &key)
{
    xcb_connection_t *conn = QX11Info::connection();
    for (quint16 locks : lockCombinations())
        xcb_ungrab_key(conn, key.keycode, rootWindow(), quint16(key.modifiers | locks));
    xcb_flush(conn);
}

bool KeyGrabs::add(QHotkey *hotkey, const QKeySequence &sequence)
{
    remove(hotkey);
    const QString text = sequence.toString(QKeySequence::NativeText);
    if (!QX11Info::isPlatformX11() || !QX11Info::connection()) {
        qWarning("QHotkey: cannot register %s without an X11 display", qPrintable(text));
        return false;
    }
    NativeKey key;
    QString why;
    if (!toNative(sequence, key, why)) {
        qWarning("QHotkey: cannot register %s: %s", qPrintable(text), qPrintable(why));
        return false;
    }
    const bool shared = std::find(m_hotkeys.cbegin(), m_hotkeys.cend(), key) != m_hotkeys.cend();
    if (!shared && !grab(key, sequence))
        return false;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    m_hotkeys.insert(hotkey, key);
    return true;
}

void KeyGrabs::remove(QHotkey *hotkey)
{
    const auto it = m_hotkeys.find(hotkey);
    if (it == m_hotkeys.end())
        return;
    const NativeKey key = it.value();
    m_hotkeys.erase(it);
    if (std::find(m_hotkeys.cbegin(), m_hotkeys.cend(), key) == m_hotkeys.cend() && QX11Info::connection()) {
        ungrab(key);
        m_held.remove(key.keycode);
    }
}

bool KeyGrabs::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || m_hotkeys.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto *keyEvent = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (keyEvent->event != rootWindow())
        return false;
    if (type == XCB_KEY_RELEASE) {
        const auto held = m_held.find(keyEvent->detail);
        if (held != m_held.end())
            held.value() = keyEvent->time;
        return false;
    }
    const NativeKey pressed{
        keyEvent->detail,
        quint16(keyEvent->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4))};
    QList<QHotkey *> targets;
    for (auto it = m_hotkeys.cbegin(); it != m_hotkeys.cend(); ++it)
        if (it.value() == pressed)
            targets << it.key();
    if (targets.isEmpty())
        return false;
    const auto held = m_held.constFind(pressed.keycode);
    if (held != m_held.cend() && (held.value() == 0 || held.value() == keyEvent->time))
        return true; // auto-repeat of a held hotkey
    m_held.insert(pressed.keycode, 0);
    // Posted, not emitted here: a slot may run a modal loop, which must not
    // nest inside Qt's processing of this event. A hotkey deleted or changed
    // before the post arrives is not activated.
    for (QHotkey *hotkey : qAsConst(targets)) {
        QMetaObject::invokeMethod(
            hotkey,
            [hotkey, pressed] {
                const auto it = KeyGrabs::instance().m_hotkeys.constFind(hotkey);
                if (it != KeyGrabs::instance().m_hotkeys.cend() && it.value() == pressed)
                    emit hotkey->activated();
            },
            Qt::QueuedConnection);
    }
    return true;
}
