// Global hotkeys on a real X server: xdotool presses keys while this
// program's own windows, another program's window or no window has the
// focus, with and without the lock modifiers, held down, inside a modal loop,
// after a change of combination, and against a combination another X client
// holds.
#include "qhotkey.h"
#include "xkeyboard.h"

#include <QX11Info>
#include <QtTest>
#include <QtWidgets>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace {

// The modifier state the server reports for the pointer (locks included).
quint16 serverModifierState()
{
    xcb_connection_t *conn = QX11Info::connection();
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(conn, xcb_query_pointer(conn, xcb_window_t(QX11Info::appRootWindow())), nullptr);
    const quint16 mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

// The first key code whose mapping holds keysym.
int keycodeOf(xcb_connection_t *conn, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, quint8(count)), nullptr);
    int found = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
            if (syms[i] == keysym)
                found = setup->min_keycode + i / map->keysyms_per_keycode;
        std::free(map);
    }
    return found;
}

// Sets the server's input focus to a window or to PointerRoot.
bool setServerFocus(xcb_window_t window)
{
    xcb_connection_t *conn = QX11Info::connection();
    xcb_generic_error_t *error = xcb_request_check(
        conn, xcb_set_input_focus_checked(conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME));
    std::free(error);
    return !error;
}

xcb_window_t serverFocus()
{
    xcb_connection_t *conn = QX11Info::connection();
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

// Presses a combination and lets the posted activations arrive.
void pressAndSettle(const QString &combination)
{
    QVERIFY(XKeyboard::press(combination));
    QTest::qWait(300);
}

} // namespace

class TestQHotkey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QX11Info::isPlatformX11());
        QVERIFY(m_focus.focus());
    }

    // Every state of Caps Lock and Num Lock: one press, one activation.
    void firesWhateverLockIsOn_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("no lock") << QStringList();
        QTest::newRow("Caps Lock") << QStringList{"Caps_Lock"};
        QTest::newRow("Num Lock") << QStringList{"Num_Lock"};
        QTest::newRow("both") << QStringList{"Caps_Lock", "Num_Lock"};
    }
    void firesWhateverLockIsOn()
    {
        QFETCH(QStringList, locks);
        QHotkey hotkey(QKeySequence("Ctrl+E", QKeySequence::NativeText), true);
        QVERIFY(hotkey.isRegistered());
        QSignalSpy spy(&hotkey, &QHotkey::activated);
        const quint16 before = serverModifierState();
        for (const QString &lock : locks)
            QVERIFY(XKeyboard::press(lock));
        if (locks.contains("Caps_Lock"))
            QVERIFY(serverModifierState() & XCB_MOD_MASK_LOCK);
        QVERIFY(serverModifierState() != before || locks.isEmpty());

        pressAndSettle("ctrl+e");
        QCOMPARE(spy.count(), 1);
        // Another key with the same modifier, and the key alone, are not the hotkey.
        pressAndSettle("ctrl+r");
        pressAndSettle("e");
        QCOMPARE(spy.count(), 1);

        for (const QString &lock : locks)
            QVERIFY(XKeyboard::press(lock)); // off again for the next row
        QCOMPARE(serverModifierState(), before);
    }

    // Every press acts once wherever the focus is and whatever held it
    // before: the key events after a grabbed press go to the focused window
    // when it is this program's, so a release seen only on the root window
    // left the key "held" and took later presses for its repeats.
    void everyPressActsOnceWhereverTheFocusIs_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("no lock") << QStringList();
        QTest::newRow("Caps Lock") << QStringList{"Caps_Lock"};
        QTest::newRow("Num Lock") << QStringList{"Num_Lock"};
    }
    void everyPressActsOnceWhereverTheFocusIs()
    {
        QFETCH(QStringList, locks);
        QLineEdit own;
        own.setWindowTitle("own window");
        own.show();
        QDialog dialog;
        dialog.setWindowTitle("own dialog");
        auto *dialogEdit = new QLineEdit(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QHotkey hotkey(QKeySequence("Ctrl+E", QKeySequence::NativeText), true);
        QHotkey other(QKeySequence("Ctrl+F", QKeySequence::NativeText), true);
        QVERIFY(hotkey.isRegistered() && other.isRegistered());
        QSignalSpy spy(&hotkey, &QHotkey::activated);
        QSignalSpy otherSpy(&other, &QHotkey::activated);
        for (const QString &lock : locks)
            QVERIFY(XKeyboard::press(lock));

        const struct
        {
            const char *name;
            std::function<bool()> focus;
        } targets[] = {
            {"own window",
             [&] {
                 return XKeyboard::xdotool({"windowfocus", "--sync", QString::number(own.winId())});
             }},
            {"another program", [&] { return m_focus.focus(); }},
            {"own dialog",
             [&] {
                 return XKeyboard::xdotool({"windowfocus", "--sync", QString::number(dialog.winId())});
             }},
            // No window: the focus follows the pointer (as when the focused
            // window closed). With the focus None, X discards every key.
            {"no window", [] { return setServerFocus(XCB_INPUT_FOCUS_POINTER_ROOT) && serverFocus() == 1; }},
            {"own window",
             [&] {
                 return XKeyboard::xdotool({"windowfocus", "--sync", QString::number(own.winId())});
             }},
            {"another program", [&] { return m_focus.focus(); }},
        };
        int expected = 0;
        for (const auto &target : targets) {
            QVERIFY2(target.focus(), target.name);
            for (int i = 0; i < 2; ++i) {
                QVERIFY(XKeyboard::press("ctrl+e"));
                ++expected;
                QTRY_COMPARE_WITH_TIMEOUT(spy.count(), expected, 5000);
            }
            QVERIFY(XKeyboard::press("ctrl+f"));
            QTRY_COMPARE_WITH_TIMEOUT(otherSpy.count(), expected / 2, 5000);
            QVERIFY2(spy.count() == expected, target.name);
        }
        // The combinations never reached the widgets that had the focus.
        QCOMPARE(own.text(), QString());
        QCOMPARE(dialogEdit->text(), QString());

        for (const QString &lock : locks)
            QVERIFY(XKeyboard::press(lock));
        QVERIFY(m_focus.focus());
    }

    // A held key repeats (as presses alone, or as a release and a press with
    // one time stamp): one activation, also while this program has the
    // focus, and none of the repeats reaches the focused widget.
    void heldKeyActivatesOnce_data()
    {
        QTest::addColumn<bool>("ownFocus");
        QTest::newRow("another program focused") << false;
        QTest::newRow("own window focused") << true;
    }
    void heldKeyActivatesOnce()
    {
        QFETCH(bool, ownFocus);
        QLineEdit edit;
        if (ownFocus) {
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            QVERIFY(XKeyboard::xdotool({"windowfocus", "--sync", QString::number(edit.winId())}));
        }
        QHotkey hotkey(QKeySequence("Alt+7", QKeySequence::NativeText), true);
        QVERIFY(hotkey.isRegistered());
        QSignalSpy spy(&hotkey, &QHotkey::activated);
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(XKeyboard::xdotool({"keydown", "alt+7"}));
            QTest::qWait(1500); // past the server's auto-repeat delay
            QVERIFY(XKeyboard::xdotool({"keyup", "alt+7"}));
            QTRY_COMPARE(spy.count(), round);
            QTest::qWait(300);
            QCOMPARE(spy.count(), round);
        }
        pressAndSettle("alt+7");
        QCOMPARE(spy.count(), 3);
        QCOMPARE(edit.text(), QString());
        QVERIFY(m_focus.focus());
    }

    void arrivesInsideModalLoop()
    {
        QHotkey hotkey(QKeySequence("Shift+9", QKeySequence::NativeText), true);
        QVERIFY(hotkey.isRegistered());
        QDialog dialog;
        connect(&hotkey, &QHotkey::activated, &dialog, &QDialog::accept);
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QProcess press;
        QTimer::singleShot(200, &dialog, [&press] { press.start("xdotool", {"key", "shift+9"}); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        press.waitForFinished();
    }

    void changeAndUnregister()
    {
        QHotkey hotkey(QKeySequence("Ctrl+E", QKeySequence::NativeText), true);
        QSignalSpy spy(&hotkey, &QHotkey::activated);
        QVERIFY(hotkey.setShortcut(QKeySequence("Alt+Q", QKeySequence::NativeText), true));
        QVERIFY(hotkey.isRegistered());
        pressAndSettle("ctrl+e");
        QCOMPARE(spy.count(), 0);
        pressAndSettle("alt+q");
        QCOMPARE(spy.count(), 1);

        QVERIFY(hotkey.setRegistered(false));
        pressAndSettle("alt+q");
        QCOMPARE(spy.count(), 1);
    }

    void sharedCombinationActivatesEveryHotkey()
    {
        auto first = std::make_unique<QHotkey>(QKeySequence("Ctrl+G", QKeySequence::NativeText), true);
        QHotkey second(QKeySequence("Ctrl+G", QKeySequence::NativeText), true);
        QVERIFY(first->isRegistered() && second.isRegistered());
        QSignalSpy spyFirst(first.get(), &QHotkey::activated);
        QSignalSpy spySecond(&second, &QHotkey::activated);
        pressAndSettle("ctrl+g");
        QCOMPARE(spyFirst.count(), 1);
        QCOMPARE(spySecond.count(), 1);
        first.reset(); // the grab stays for the other one
        pressAndSettle("ctrl+g");
        QCOMPARE(spySecond.count(), 2);
    }

    void combinationHeldByAnotherClient()
    {
        // Another X client grabs Ctrl+H first.
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        const xcb_setup_t *setup = xcb_get_setup(other);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        const int code = keycodeOf(other, 'h');
        QVERIFY(code != 0);
        xcb_generic_error_t *error =
            xcb_request_check(other,
                              xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL, xcb_keycode_t(code),
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        QVERIFY(!error);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Ctrl\\+H is held by another program"));
        QHotkey hotkey(QKeySequence("Ctrl+H", QKeySequence::NativeText), true);
        QVERIFY(!hotkey.isRegistered());

        xcb_ungrab_key(other, xcb_keycode_t(code), root, XCB_MOD_MASK_CONTROL);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        xcb_disconnect(other);
        QVERIFY(hotkey.setRegistered(true));
        QSignalSpy spy(&hotkey, &QHotkey::activated);
        pressAndSettle("ctrl+h");
        QCOMPARE(spy.count(), 1);
    }

    void focusedWindowDoesNotSeeTheHotkey()
    {
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(XKeyboard::xdotool({"windowfocus", "--sync", QString::number(edit.winId())}));
        QTRY_VERIFY(edit.hasFocus());
        {
            QHotkey hotkey(QKeySequence("Shift+K", QKeySequence::NativeText), true);
            QSignalSpy spy(&hotkey, &QHotkey::activated);
            pressAndSettle("shift+k");
            QCOMPARE(spy.count(), 1);
            QCOMPARE(edit.text(), QString());
        }
        // Deleted: the combination reaches the focused window again.
        pressAndSettle("shift+k");
        QCOMPARE(edit.text(), QString("K"));
        QVERIFY(m_focus.focus());
    }

    void emptyOrUnknownCombinationStaysUnregistered()
    {
        QHotkey empty;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("empty"));
        QVERIFY(!empty.setRegistered(true));
        QVERIFY(!empty.isRegistered());
        QHotkey unknown;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no X11 key symbol"));
        QVERIFY(!unknown.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_VolumeUp), true));
    }

private:
    XKeyboard::ForeignFocus m_focus;
};

QTEST_MAIN(TestQHotkey)
#include "tst_qhotkey.moc"
