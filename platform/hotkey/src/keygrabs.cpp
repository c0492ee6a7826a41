// X11 key grabs for QHotkey on a connection of their own, read on the GUI
// thread through a socket notifier. GUI thread only.
#include "keygrabs.h"

#include "qhotkey.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QVector>
#include <QX11Info>
#include <QtDebug>

#include <X11/Xlib.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Num Lock's keysym, looked up like any other key so that numLockMask can find which modifier bit
// it sets.
constexpr quint32 kNumLockKeysym = 0xff7f;

// xcb hands out replies and events as malloc'd blocks that the caller must free with free; this
// owner frees them when it leaves scope, including on early returns.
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
    // F keys run consecutively in both numberings: F1 gives 0xffbe, and F3 gives 0xffbe + 2 =
    // 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    // Only these named keys are recognised; any other key, including a lone modifier, returns 0,
    // and toNative then rejects it.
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
    // The setup holds the server's key code range, and the whole range is fetched in one request.
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // The reply is a flat table with perCode keysyms per key code, stored row by row. For example,
    // with min_keycode 8, a match in row 30 gives key code 38.
    auto map = reply(xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, xcb_keycode_t(first), quint8(count)), nullptr));
    // A failed request counts as no key, so the caller rejects the sequence.
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym)
                return quint8(first + i);
    // X key codes start at 8, so 0 can serve as "not found".
    return 0;
}

} // namespace

// Built on first use and destroyed at program exit; the constructor is private, so every hotkey
// shares this one object.
KeyGrabs &KeyGrabs::instance()
{
    static KeyGrabs grabs;
    return grabs;
}

KeyGrabs::~KeyGrabs()
{
    // The notifier is a child of the application object; if that object was deleted first, the
    // QPointer is null and this delete does nothing.
    delete m_notifier.data();
    if (m_conn)
        xcb_disconnect(m_conn);
}

// Opens the grabs' own connection to Qt's X server, with detectable
// auto-repeat where the server has XKB, and reads it from the event loop.
bool KeyGrabs::connectToServer()
{
    // A connection, once made, is kept, and its error state alone decides the result; no new
    // connection is opened after it fails.
    if (m_conn)
        return !xcb_connection_has_error(m_conn);
    Display *display = QX11Info::display();
    // This is the display Qt uses, so the grabs act on the user's screen; without a Display, xcb
    // falls back to the DISPLAY environment variable.
    xcb_connection_t *conn = xcb_connect(display ? DisplayString(display) : nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return false;
    }
    m_conn = conn;
    m_root = xcb_window_t(QX11Info::appRootWindow());

    // Without XKB, or when the flag is refused, m_detectableRepeat stays false and handleKey tells
    // repeats apart by time stamps.
    auto use = reply(xcb_xkb_use_extension_reply(
        conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (use && use->supported) {
        const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        // Both the change mask and the value name the flag, which turns it on; the reply's value
        // shows whether the server kept it.
        auto flags = reply(xcb_xkb_per_client_flags_reply(
            conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
        m_detectableRepeat = flags && (flags->value & flag);
    }

    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(m_notifier.data(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

void KeyGrabs::readEvents()
{
    if (!m_conn)
        return;
    // All queued events are drained, because the notifier does not fire again for events xcb has
    // already read into its queue.
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_conn)) {
        auto event = reply(raw);
        // The top bit marks events sent by another client; masking it off treats such key events
        // like real ones.
        const quint8 type = event->response_type & 0x7f;
        // Press and release events share one layout.
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            handleKey(*reinterpret_cast<const xcb_key_press_event_t *>(event.get()), type == XCB_KEY_PRESS);
    }
    // A broken socket stays readable, so the notifier would keep firing; disabling it stops that.
    if (xcb_connection_has_error(m_conn) && m_notifier) {
        qWarning("QHotkey: the connection to the X server is lost; hotkeys stop working");
        m_notifier->setEnabled(false);
    }
}

void KeyGrabs::handleKey(const xcb_key_press_event_t &event, bool press)
{
    // The lookup comes before the press/release split; a release only updates key codes already
    // seen pressed.
    const auto held = m_held.find(event.detail);
    if (!press) {
        if (held != m_held.end())
            held.value() = event.time;
        return;
    }
    // The lock bits (Caps Lock, and Num Lock's bit) are dropped, so the press compares equal to
    // the NativeKey stored by add whatever locks are on.
    const NativeKey pressed{
        event.detail,
        quint16(event.state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4))};
    // Every hotkey of this process on the combination is collected, since several can share one
    // grab.
    QList<QHotkey *> targets;
    for (auto it = m_hotkeys.cbegin(); it != m_hotkeys.cend(); ++it)
        if (it.value() == pressed)
            targets << it.key();
    if (held != m_held.end()) {
        // Still 0 means a press with no release in between, as detectable auto-repeat sends.
        // Otherwise, a release stamped 5000 followed by a press stamped 5000 is a repeat, while a
        // press stamped 5120 is a new press. Either way the key is marked held again.
        const bool repeat = held.value() == 0 || (!m_detectableRepeat && held.value() == event.time);
        held.value() = 0;
        if (repeat)
            return;
    } else {
        // The first press of this key code starts tracking it.
        m_held.insert(event.detail, 0);
    }
    // Posted, not emitted here: a slot may run a modal loop, which must not
    // nest inside this read. A hotkey deleted or changed before the post
    // arrives is not activated.
    for (QHotkey *hotkey : qAsConst(targets)) {
        // The hotkey is the call's context, so Qt drops the call if the hotkey is deleted first;
        // the lambda's check covers a changed or removed combination.
        QMetaObject::invokeMethod(
            hotkey,
            [hotkey, pressed] {
                const auto it = KeyGrabs::instance().m_hotkeys.constFind(hotkey);
                if (it != KeyGrabs::instance().m_hotkeys.cend() && it.value() == pressed)
                    emit hotkey->activated();
            },
            Qt::QueuedConnection);
    }
}

bool KeyGrabs::toNative(const QKeySequence &sequence, NativeKey &key, QString &why) const
{
    if (sequence.isEmpty()) {
        why = QStringLiteral("the key sequence is empty");
        return false;
    }
    // Only the first key is used; it is one int holding the key code and the modifier flags, so
    // Ctrl+Shift+F splits into Control|Shift and Qt::Key_F.
    const int combined = sequence[0];
    const int modifiers = combined & int(Qt::KeyboardModifierMask);
    const int code = combined & ~int(Qt::KeyboardModifierMask);
    const quint32 keysym = keysymOf(code);
    if (keysym == 0) {
        why = QStringLiteral("the key has no X11 key symbol here");
        return false;
    }
    // This uses m_conn, so connectToServer must have succeeded first, as add ensures.
    key.keycode = keycodeOf(m_conn, keysym);
    if (key.keycode == 0) {
        why = QStringLiteral("no key of this keyboard produces it");
        return false;
    }
    // Alt maps to Mod1 and Meta to Mod4; other flags, such as Keypad, are dropped.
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

// Num Lock has no fixed modifier bit; the server's modifier mapping tells which of the eight it
// sets.
quint16 KeyGrabs::numLockMask() const
{
    xcb_connection_t *conn = m_conn;
    const quint8 numLock = keycodeOf(conn, kNumLockKeysym);
    if (numLock == 0)
        return 0;
    auto map = reply(xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    if (!map)
        return 0;
    // There are 8 rows in X order (Shift, Lock, Control, Mod1 to Mod5), each with perModifier key
    // codes; a match in row 4 gives 1 << 4, the Mod2 mask.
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
    // With Num Lock on Mod2 this gives four states: none, Lock, Mod2 and Mod2|Lock. Without a
    // separate Num Lock bit it gives two.
    if (num != 0 && num != XCB_MOD_MASK_LOCK)
        combos << num << quint16(num | XCB_MOD_MASK_LOCK);
    return combos;
}

bool KeyGrabs::grab(const NativeKey &key, const QKeySequence &sequence)
{
    xcb_connection_t *conn = m_conn;
    QVector<xcb_void_cookie_t> cookies;
    // All grab requests are sent before any check, so the round trips overlap; owner events are
    // on.
    for (quint16 locks : lockCombinations())
        cookies << xcb_grab_key_checked(conn, 1, m_root, quint16(key.modifiers | locks), key.keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int errorCode = 0;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(conn, cookie)) {
            // XCB_ACCESS, meaning another client holds the combination, takes precedence so the
            // warning can name that case; otherwise the first error code is kept.
            if (errorCode == 0 || error->error_code == XCB_ACCESS)
                errorCode = error->error_code;
            std::free(error);
        }
    }
    // Events read while waiting for the checks wait in xcb's queue, where
    // the socket notifier does not see them.
    QTimer::singleShot(0, m_notifier.data(), [this] { readEvents(); });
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
    xcb_connection_t *conn = m_conn;
    for (quint16 locks : lockCombinations())
        xcb_ungrab_key(conn, key.keycode, m_root, quint16(key.modifiers | locks));
    // ungrab expects no reply, so the requests are flushed rather than left in xcb's buffer.
    xcb_flush(conn);
}

bool KeyGrabs::add(QHotkey *hotkey, const QKeySequence &sequence)
{
    // Dropping any earlier registration first keeps one entry per hotkey and releases its old grab
    // if no other hotkey uses it.
    remove(hotkey);
    const QString text = sequence.toString(QKeySequence::NativeText);
    // This check comes before connectToServer, which needs Qt's X11 display and root window.
    if (!QX11Info::isPlatformX11() || !QX11Info::connection()) {
        qWarning("QHotkey: cannot register %s without an X11 display", qPrintable(text));
        return false;
    }
    NativeKey key;
    QString why;
    if (!connectToServer()) {
        qWarning("QHotkey: cannot register %s: no connection to the X server", qPrintable(text));
        return false;
    }
    if (!toNative(sequence, key, why)) {
        qWarning("QHotkey: cannot register %s: %s", qPrintable(text), qPrintable(why));
        return false;
    }
    // A combination already grabbed for another hotkey of this process reuses that grab.
    const bool shared = std::find(m_hotkeys.cbegin(), m_hotkeys.cend(), key) != m_hotkeys.cend();
    if (!shared && !grab(key, sequence))
        return false;
    // The entry is stored only on success; after a failure the hotkey has none.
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
    // The grab is released only when no remaining hotkey uses the combination. Its m_held entry
    // goes too, so an old release time cannot mark a later press as a repeat.
    if (std::find(m_hotkeys.cbegin(), m_hotkeys.cend(), key) == m_hotkeys.cend() && m_conn) {
        ungrab(key);
        m_held.remove(key.keycode);
    }
}
