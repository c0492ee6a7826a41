// QHotkey: a global hotkey, pressed while any program has the focus. The part
// of the QHotkey library's interface the recorder uses, built on X11 passive
// key grabs on the root window.
//
// GUI thread only: create, change, register and delete hotkeys there. The
// activated signal is posted to the GUI thread's event loop, so it also
// arrives while a modal dialog runs its own loop.
#pragma once

#include <QKeySequence>
#include <QObject>

class QHotkey : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool registered READ isRegistered WRITE setRegistered NOTIFY registeredChanged)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut RESET resetShortcut)

public:
    explicit QHotkey(QObject *parent = nullptr);
    // With autoRegister the hotkey is registered at once (see setRegistered).
    explicit QHotkey(const QKeySequence &shortcut, bool autoRegister = false, QObject *parent = nullptr);
    ~QHotkey() override;

    QKeySequence shortcut() const;
    bool isRegistered() const;

    // Takes the first key of the sequence (modifiers Shift, Ctrl, Alt, Meta
    // and one key). A registered hotkey is unregistered first; with
    // autoRegister the new combination is registered. False when the
    // combination cannot be registered.
    bool setShortcut(const QKeySequence &shortcut, bool autoRegister = false);
    // Unregisters and clears the combination.
    bool resetShortcut();

    // Grabs the combination with every Caps Lock / Num Lock state. Fails, with
    // a warning in the debug output, when there is no X11 display, when the
    // key has no key code on this keyboard, or when another program holds the
    // combination. Several hotkeys of this process may share a combination;
    // all of them are activated.
    bool setRegistered(bool registered);

signals:
    // One press of the combination; a held key's repeats do not count.
    void activated();
    void registeredChanged(bool registered);

private:
    QKeySequence m_shortcut;
    bool m_registered = false;
};
