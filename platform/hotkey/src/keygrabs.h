// The process's X11 key grabs behind QHotkey: turns a key sequence into a key
// code and modifier mask, grabs each combination once on the root window
// (shared by every hotkey that uses it) and posts activations from Qt's xcb
// event stream to the hotkeys. GUI thread only, like the event stream itself.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QKeySequence>
#include <QString>

class QHotkey;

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

class KeyGrabs : public QAbstractNativeEventFilter
{
public:
    static KeyGrabs &instance();

    // Registers hotkey for sequence; false (with a warning) when that cannot be.
    bool add(QHotkey *hotkey, const QKeySequence &sequence);
    void remove(QHotkey *hotkey);

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    KeyGrabs() = default;
    bool toNative(const QKeySequence &sequence, NativeKey &key, QString &why) const;
    bool grab(const NativeKey &key, const QKeySequence &sequence);
    void ungrab(const NativeKey &key);
    quint16 numLockMask() const;
    QVector<quint16> lockCombinations() const;

    bool m_filterInstalled = false;
    QHash<QHotkey *, NativeKey> m_hotkeys;
    // Key codes pressed as a hotkey, with the time of their last release (0
    // while held). The server's auto-repeat sends a release and a press with
    // one time stamp, or presses only: neither is a new activation.
    QHash<quint8, quint32> m_held;
};
