// The process's X11 key grabs behind QHotkey: turns a key sequence into a key
// code and modifier mask, grabs each combination once on the root window
// (shared by every hotkey that uses it) and posts activations to the hotkeys.
//
// The grabs live on an X connection of their own that has no windows. Under a
// grab with owner events, X reports the key events that follow the press (its
// auto-repeats and its release) to the grabbing client's focused window when
// it has one; a client without windows gets every one of them on the root
// window, whichever program has the focus, and none reach Qt's widgets.
// GUI thread only: the connection is read there through a socket notifier.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QString>

#include <xcb/xcb.h>

class QHotkey;
class QSocketNotifier;

struct NativeKey
{
    quint8 keycode = 0;
    quint16 modifiers = 0; // X11 modifier mask without the lock modifiers

    bool operator==(const NativeKey &other) const { return keycode == other.keycode && modifiers == other.modifiers; }
};

inline uint qHash(const NativeKey &key, uint seed = 0)
{
    return ::qHash((uint(key.keycode) << 16) | key.modifiers, seed);
}

class KeyGrabs
{
public:
    static KeyGrabs &instance();
    ~KeyGrabs();

    // Registers hotkey for sequence; false (with a warning) when that cannot be.
    bool add(QHotkey *hotkey, const QKeySequence &sequence);
    void remove(QHotkey *hotkey);

private:
    KeyGrabs() = default;
    bool connectToServer();
    void readEvents();
    void handleKey(const xcb_key_press_event_t &event, bool press);
    bool toNative(const QKeySequence &sequence, NativeKey &key, QString &why) const;
    bool grab(const NativeKey &key, const QKeySequence &sequence);
    void ungrab(const NativeKey &key);
    quint16 numLockMask() const;
    QVector<quint16> lockCombinations() const;

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    QPointer<QSocketNotifier> m_notifier;
    // With detectable auto-repeat the server sends a held key's repeats as
    // presses alone; without it, as a release and a press with one time stamp.
    bool m_detectableRepeat = false;
    QHash<QHotkey *, NativeKey> m_hotkeys;
    // Key codes pressed as a hotkey, with the time of their last release (0
    // while held).
    QHash<quint8, quint32> m_held;
};
