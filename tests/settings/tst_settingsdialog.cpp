// The settings dialog with the scripted engine: what a first opening shows
// and stores, how stored values read back (unknown ones included), the
// navigation, every control's key and engine call, the colour swatch with the
// real colour dialog, the folder chooser and the hotkey combo boxes; and the
// older settings dialog, which touches nothing.
#include "ScnLib.h"
#include "fakeshell.h"
#include "recording/countdowndialog.h"
#include "recording/mainwindow.h"
#include "recording/recfloatwnd.h"
#include "scnlibdouble.h"
#include "settings/colorselectwidget.h"
#include "settings/settingdialog.h"
#include "settings/settingsdialog.h"
#include "settings/shortcutkeys.h"
#include "settingstesting.h"
#include "store/settingsstore.h"
#include "windowkit/shadowwindow.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

namespace {

// Paired by index with kSwitchBoxes: entry i is the "group/key" ini key that the checkbox at the
// same index stores. The loops over both tables depend on this order and on there being four of
// each. recordSwitchReadBack splits each entry at '/' to get the group and the key for writeIni.
const char *const kSwitchKeys[4] = {"control/showCountDown", "control/hideMainWnd", "control/showFloatWnd",
                                    "rec/dixSpeedUp"};
const char *const kSwitchBoxes[4] = {"checkBox_countDown", "checkBox_hideWnd", "checkBox_showFloat",
                                     "checkBox_autoSpeed"};
// Paired by index with kEffectBoxes, in the order voice, move, highlight, effect.
// effectSwitchesReadBack's data rows list their four values in this same order.
const char *const kEffectKeys[4] = {"rec/mouseVoiceEnable", "rec/mouseMoveEnable", "rec/mouseHighLightEnable",
                                    "rec/mouseEffectEnable"};
const char *const kEffectBoxes[4] = {"checkBox_showMouseVoice", "checkBox_showMouseMove", "checkBox_showMouseHighLight",
                                     "checkBox_showMouseEffect"};
// Swatch object names. Each swatch has a child "widget_disabled" overlay, which the tests check
// for being shown or hidden.
const char *const kSwatches[4] = {"widget_mouseMove", "widget_mouseHighLight", "widget_mouseLeft", "widget_mouseRight"};
// Paired by index with kHotkeyKeys. An even index is the modifier box and the next odd index is
// the key box of the same hotkey row, so row r uses entries 2r and 2r+1. The three rows are start,
// end/pause and paint.
const char *const kCombos[6] = {"comboBox_RecStart",   "comboBox_RecStart_And", "comboBox_EndRec",
                                "comboBox_EndRec_And", "comboBox_Paint",        "comboBox_Paint_And"};
const char *const kHotkeyKeys[6] = {"control/shortcut_RecStart", "control/shortcut_RecStartAnd",
                                    "control/shortcut_RecEnd",   "control/shortcut_EndRecAnd",
                                    "control/shortcut_Paint",    "control/shortcut_PaintAnd"};
// Listed in page order, top to bottom. The navigation test pairs index i with positions[i].
const char *const kNavButtons[5] = {"btn_rec", "btn_savePos", "btn_videoFormat", "btn_mouse", "btn_quickKey"};

// Raw bytes of the settings file, so that a whole-file comparison can show nothing was written.
QByteArray iniBytes()
{
    QFile f(appIniPath());
    // Gives an empty array when the file cannot be opened, for example after init has removed it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The navigation button shown as selected: the one whose style keeps its
// selected look while hovered.
QString selectedNav(QWidget *dialog)
{
    // Returns an empty string when no button matches, the name when exactly one matches, and the
    // marker "more than one" when a second match turns up. A button counts as selected when its
    // style sheet begins with "#name,#name:hover" for its own name.
    QString selected;
    for (const char *name : kNavButtons) {
        const QString style = formChild<QPushButton>(dialog, name)->styleSheet();
        if (style.startsWith(QStringLiteral("#%1,#%1:hover").arg(name))) {
            if (!selected.isEmpty())
                return QStringLiteral("more than one");
            selected = name;
        }
    }
    return selected;
}

// Chooses an item of a combo box as a user does: opens its list, walks to
// the item with the arrow keys and takes it with Return.
void choose(QComboBox *box, const QString &text)
{
    // A missing item fails here. The failed check returns from this helper only, so the caller
    // goes on unless it checks for itself.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->showPopup();
    QAbstractItemView *view = box->view();
    // Waits for the popup to show, because key clicks sent to a hidden view would be lost.
    QTRY_VERIFY(view->isVisible());
    // Signed distance from the current item. For example, current 1 and target 4 gives three Down
    // presses, and target 0 from 1 gives one Up. Choosing the current item gives zero steps, so
    // only Return is pressed.
    const int steps = index - box->currentIndex();
    for (int i = 0; i < qAbs(steps); ++i)
        QTest::keyClick(view, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    // Confirms the highlight reached the target before committing, so a wrong row fails here and
    // not in a later check on stored values.
    QCOMPARE(view->currentIndex().row(), index);
    QTest::keyClick(view, Qt::Key_Return);
    // Waits for the popup to close, so that the caller's checks see the committed choice.
    QTRY_VERIFY(!view->isVisible());
}

// Number of recorded calls to the named engine function since the last reset or clearCalls.
int calls(const char *name)
{
    return ScnLibDouble::callCount(name);
}

// Recorded calls to the named function, each one as its text form with arguments, in call order.
std::vector<std::string> callsNamed(const char *name)
{
    return ScnLibDouble::callTexts(name);
}

} // namespace

// Drives SettingsDialog, MainWindow, ColorSelectWidget and SettingDialog through real widgets, and
// checks three things: the ini file through readIni, the engine through the ScnLibDouble call log,
// and signals through QSignalSpy.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsDialog> open(bool saveSection = false)
    {
        // No parent. The flag picks where the page opens: true opens it at the save-folder section
        // (scroll 240), false opens it at the top. The read-back tests inspect the ini file right
        // after this call without showing the dialog, so reading and rewriting stored values has
        // already happened by the time it returns.
        auto d = std::make_unique<SettingsDialog>(nullptr, saveSection);
        return d;
    }

private slots:
    // Runs before every test function and every data row, so each starts as a first opening.
    void init()
    {
        // Clears the double's call log and any return values set by an earlier test.
        ScnLibDouble::reset();
        // With no settings file, every key reads back empty.
        QFile::remove(appIniPath());
        // Made now, so a recording report of an earlier test that goes out
        // late finds it and writes nothing while a test compares the file.
        deviceId();
    }

    // ---- first opening and read-back --------------------------------------

    void firstOpeningWithNoKeys()
    {
        // The engine reports that the pointer is not recorded, so the pointer switch starts off.
        ScnLibDouble::setReturn("ScnLib_IsRecordCursor", 0); // the engine leaves the pointer out
        // The four engine colours, in the order highlight, move, left, right. Each has a different
        // alpha byte, and all four read back without it. For example, 0x80445566 becomes
        // "#445566".
        ScnLibDouble::setCursorColorsOut(0xFF112233, 0x80445566, 0x00778899, 0xFFAABBCC);
        auto d = open();

        // On a first opening, all four record switches show as checked and each stores "1".
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(formChild<QCheckBox>(d.get(), kSwitchBoxes[i])->isChecked(), kSwitchBoxes[i]);
            QCOMPARE(readIni(kSwitchKeys[i]), QString("1"));
        }
        // Exactly one acceleration call, with 1: the auto-speed switch turned on.
        QCOMPARE(callsNamed("ScnLib_EnableGPUAcceleration"),
                 std::vector<std::string>{"ScnLib_EnableGPUAcceleration(1)"});

        // MP4 is the default format, and it is stored at once.
        QVERIFY(formChild<QRadioButton>(d.get(), "radio_mp4")->isChecked());
        QCOMPARE(readIni("rec/recFileFormat"), QString(".mp4"));

        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // The folder line shows a subfolder of the desktop, but the next check shows that this
        // default is not stored.
        QCOMPARE(formChild<QLineEdit>(d.get(), "lineEdit")->text(), desktop + "/Tamberlyn");
        QVERIFY(readIni("rec/recDir").isEmpty());

        // Pointer: off, stored "0", effects and swatches disabled, their
        // keys absent; the colour keys come from the engine, alpha dropped.
        QVERIFY(!formChild<QCheckBox>(d.get(), "checkBox_showMouse")->isChecked());
        QCOMPARE(readIni("control/showMouse"), QString("0"));
        // The switch's off state reaches the engine once.
        QCOMPARE(callsNamed("ScnLib_RecordCursor"), std::vector<std::string>{"ScnLib_RecordCursor(0)"});
        for (int i = 0; i < 4; ++i) {
            auto *box = formChild<QCheckBox>(d.get(), kEffectBoxes[i]);
            QVERIFY(!box->isEnabled() && !box->isChecked());
            QVERIFY2(readIni(kEffectKeys[i]).isEmpty(), kEffectKeys[i]);
            QVERIFY(!formChild(formChild(d.get(), kSwatches[i]), "widget_disabled")->isHidden());
        }
        // The grey "#585859" marks the button labels as disabled while the pointer is off.
        QVERIFY(formChild<QLabel>(d.get(), "label_mouseLeft")->styleSheet().contains("#585859"));
        QVERIFY(formChild<QLabel>(d.get(), "label_mouseRight")->styleSheet().contains("#585859"));
        // The stored colours are lowercase hex without alpha. For example, 0xFFAABBCC is stored as
        // "#aabbcc".
        QCOMPARE(readIni("rec/mouseHighLightColor"), QString("#112233"));
        QCOMPARE(readIni("rec/mouseMoveColor"), QString("#445566"));
        QCOMPARE(readIni("rec/mouseLeftColor"), QString("#778899"));
        QCOMPARE(readIni("rec/mouseRightColor"), QString("#aabbcc"));
        QCOMPARE(formChild<ColorSelectWidget>(d.get(), "widget_mouseHighLight")->getColor(), QColor("#112233"));
        QCOMPARE(formChild<ColorSelectWidget>(d.get(), "widget_mouseMove")->getColor(), QColor("#445566"));
        QCOMPARE(formChild<ColorSelectWidget>(d.get(), "widget_mouseLeft")->getColor(), QColor("#778899"));
        QCOMPARE(formChild<ColorSelectWidget>(d.get(), "widget_mouseRight")->getColor(), QColor("#aabbcc"));
        // Switched off, no effects reach the engine.
        QCOMPARE(calls("ScnLib_AddCursorEffects"), 0);
        // The pointer is off, so neither effect call is made even though colours were read from
        // the engine.
        QCOMPARE(calls("ScnLib_SetCursorEffectsColors"), 0);

        // Hotkeys: Ctrl+E, Ctrl+F, Ctrl+G, nothing stored.
        const QStringList shown{"Ctrl", "E", "Ctrl", "F", "Ctrl", "G"};
        // The six boxes show Ctrl+E, Ctrl+F and Ctrl+G in row order, but no hotkey key is written
        // on a first opening.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(formChild<QComboBox>(d.get(), kCombos[i])->currentText(), shown.at(i));
            QVERIFY2(readIni(kHotkeyKeys[i]).isEmpty(), kHotkeyKeys[i]);
        }
    }

    // The pointer switch, never stored, shows what the engine records with
    // and stores it; a stored switch wins over the engine.
    void pointerSwitchFollowsTheEngineUntilStored_data()
    {
        // Columns: the engine's cursor flag before opening, the stored value (a null QString means
        // the key is absent), the switch state expected, and the stored value expected afterwards.
        QTest::addColumn<int>("engineCursor");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("never stored, engine records it") << 1 << QString() << true << "1";
        QTest::newRow("never stored, engine leaves it out") << 0 << QString() << false << "0";
        // The stored value overrides the engine's flag in both of these rows.
        QTest::newRow("stored off, engine records it") << 1 << "0" << false << "0";
        QTest::newRow("stored on, engine leaves it out") << 0 << "1" << true << "1";
    }
    void pointerSwitchFollowsTheEngineUntilStored()
    {
        QFETCH(int, engineCursor);
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        QFETCH(QString, storedAfter);
        // Sets the engine state directly on the double before the dialog reads it.
        ScnLib_RecordCursor(engineCursor);
        // isNull and not isEmpty: only a null string leaves the key unwritten, which is what
        // "never stored" means.
        if (!stored.isNull())
            writeIni("control", "showMouse", stored);
        // Drops the setup calls from the log before the dialog is opened.
        ScnLibDouble::clearCalls();
        auto d = open();
        QCOMPARE(formChild<QCheckBox>(d.get(), "checkBox_showMouse")->isChecked(), shown);
        QCOMPARE(readIni("control/showMouse"), storedAfter);
        // The engine is left recording as the switch shows.
        QCOMPARE(ScnLib_IsRecordCursor(), shown ? 1 : 0);
        // The effect boxes are enabled exactly when the pointer switch shows on.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(formChild<QCheckBox>(d.get(), kEffectBoxes[i])->isEnabled(), shown);
    }
    // Any stored value other than "0" reads as on and is rewritten as "1". This includes "yes",
    // "2" and a single blank.
    void recordSwitchReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("after");
        QTest::newRow("1") << "1" << true << "1";
        QTest::newRow("0") << "0" << false << "0";
        QTest::newRow("yes") << "yes" << true << "1";
        QTest::newRow("2") << "2" << true << "1";
        QTest::newRow("blank") << " " << true << "1";
    }

    void recordSwitchReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        QFETCH(QString, after);
        // Writes the same value under all four switch keys.
        for (const char *key : kSwitchKeys) {
            const QStringList parts = QString(key).split('/');
            writeIni(parts[0], parts[1], stored);
        }
        auto d = open();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(formChild<QCheckBox>(d.get(), kSwitchBoxes[i])->isChecked(), shown);
            QCOMPARE(readIni(kSwitchKeys[i]), after);
        }
        // Acceleration goes to the engine only when the box turns on.
        QCOMPARE(calls("ScnLib_EnableGPUAcceleration"), shown ? 1 : 0);
    }

    // Only the three exact lowercase extensions with a dot are recognised. Anything else,
    // including ".FLV", "avi" without a dot and ".mkv", falls back to MP4 and is rewritten as
    // ".mp4".
    void formatReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("after");
        QTest::newRow("avi") << ".avi"
                             << "radio_avi"
                             << ".avi";
        QTest::newRow("mp4") << ".mp4"
                             << "radio_mp4"
                             << ".mp4";
        QTest::newRow("flv") << ".flv"
                             << "radio_flv"
                             << ".flv";
        QTest::newRow("upper case") << ".FLV"
                                    << "radio_mp4"
                                    << ".mp4";
        QTest::newRow("no dot") << "avi"
                                << "radio_mp4"
                                << ".mp4";
        QTest::newRow("other extension") << ".mkv"
                                         << "radio_mp4"
                                         << ".mp4";
    }

    void formatReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, radio);
        QFETCH(QString, after);
        writeIni("rec", "recFileFormat", stored);
        auto d = open();
        // Exactly one radio is checked: the expected one.
        for (const char *name : {"radio_avi", "radio_mp4", "radio_flv"})
            QCOMPARE(formChild<QRadioButton>(d.get(), name)->isChecked(), radio == name);
        QCOMPARE(readIni("rec/recFileFormat"), after);
    }

    // A path with blanks and non-ASCII characters comes back unchanged, both on the line and in
    // the file.
    void folderReadBack()
    {
        writeIni("rec", "recDir", "/srv/videos with blanks/日本");
        auto d = open();
        QCOMPARE(formChild<QLineEdit>(d.get(), "lineEdit")->text(), QString("/srv/videos with blanks/日本"));
        QCOMPARE(readIni("rec/recDir"), QString("/srv/videos with blanks/日本"));
    }

    void effectSwitchesReadBack_data()
    {
        // Each of the four entries is written to its effect key, except that "-" leaves the key
        // unwritten.
        QTest::addColumn<QStringList>("stored"); // voice, move, highlight, effect; "-" absent
        QTest::newRow("all on") << QStringList{"1", "1", "1", "1"};
        QTest::newRow("mixed") << QStringList{"1", "0", "-", "1"};
        // Only "1" counts as on for the effect switches, so "true" shows unchecked. The record
        // switches differ: there any value other than "0" is on.
        QTest::newRow("true is not on") << QStringList{"true", "1", "0", "-"};
    }

    void effectSwitchesReadBack()
    {
        QFETCH(QStringList, stored);
        for (int i = 0; i < 4; ++i)
            if (stored[i] != "-")
                writeIni("rec", QString(kEffectKeys[i]).section('/', 1), stored[i]);
        // The pointer is on so that the effect boxes are enabled while they are read back.
        writeIni("control", "showMouse", "1");
        auto d = open();
        for (int i = 0; i < 4; ++i) {
            auto *box = formChild<QCheckBox>(d.get(), kEffectBoxes[i]);
            QCOMPARE(box->isChecked(), stored[i] == "1");
            QVERIFY(box->isEnabled());
            // Read-back does not rewrite effect keys: "true" and "0" stay as stored, and an absent
            // key stays absent.
            QCOMPARE(readIni(kEffectKeys[i]), stored[i] == "-" ? QString() : stored[i]);
        }
    }

    void pointerOnAtOpening()
    {
        // The pointer is on and only highlight is enabled, with four different stored colours so
        // that each can be traced in the engine arguments.
        writeIni("control", "showMouse", "1");
        writeIni("rec", "mouseHighLightEnable", "1");
        writeIni("rec", "mouseHighLightColor", "#ff0000");
        writeIni("rec", "mouseMoveColor", "#00ff00");
        writeIni("rec", "mouseLeftColor", "#0000ff");
        writeIni("rec", "mouseRightColor", "#102030");
        auto d = open();
        QCOMPARE(readIni("control/showMouse"), QString("1"));
        // With the pointer on, all four effect boxes are enabled and every swatch overlay is
        // hidden.
        for (const char *name : kEffectBoxes)
            QVERIFY(formChild<QCheckBox>(d.get(), name)->isEnabled());
        for (const char *name : kSwatches)
            QVERIFY(formChild(formChild(d.get(), name), "widget_disabled")->isHidden());
        // The white label colour is the enabled counterpart of the grey "#585859".
        QVERIFY(formChild<QLabel>(d.get(), "label_mouseLeft")->styleSheet().contains("#FFFFFF"));

        // The switch's handler runs twice, then the highlight box's handler.
        const std::vector<std::string> expected{
            "ScnLib_RecordCursor(1)",
            "ScnLib_AddCursorEffects(0, 0, 0, 0)",
            "ScnLib_SetCursorEffectsColors(0x000000FF, 0x00FF0000, 0x00302010, 0x0000FF00)",
            "ScnLib_RecordCursor(1)",
            "ScnLib_AddCursorEffects(0, 0, 0, 0)",
            "ScnLib_SetCursorEffectsColors(0x000000FF, 0x00FF0000, 0x00302010, 0x0000FF00)",
            "ScnLib_GetCursorEffectsColors(ptr, ptr, ptr, ptr)",
            "ScnLib_AddCursorEffects(1, 0, 0, 0)",
            "ScnLib_SetCursorEffectsColors(0x000000FF, 0x00FF0000, 0x00302010, 0x0000FF00)",
        };
        // Keeps only calls whose text contains "Cursor", so unrelated calls such as acceleration
        // do not disturb the comparison.
        std::vector<std::string> pointer;
        for (const std::string &c : ScnLibDouble::callTexts())
            if (c.find("Cursor") != std::string::npos)
                pointer.push_back(c);
        // The colours go out as 0x00BBGGRR in the order highlight, left, right, move. For example,
        // "#ff0000" becomes 0x000000FF and "#102030" becomes 0x00302010. AddCursorEffects(1, 0, 0,
        // 0) has highlight first.
        QCOMPARE(pointer, expected);
        // Stored colours are left alone whatever the engine has.
        QCOMPARE(readIni("rec/mouseRightColor"), QString("#102030"));
    }

    // Columns: the stored highlight colour text, the swatch colour expected, and the first
    // argument expected in the colour call.
    void colourKeysReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("shown");
        QTest::addColumn<QString>("sent");
        // "#12ab34" goes to the engine byte-reversed as 0x0034AB12.
        QTest::newRow("stored form") << "#12ab34" << QColor(0x12, 0xab, 0x34) << "0x0034AB12";
        QTest::newRow("colour name") << "red" << QColor(255, 0, 0) << "0x000000FF";
        QTest::newRow("upper case") << "#FFA940" << QColor(0xff, 0xa9, 0x40) << "0x0040A9FF";
        // An unparseable name is shown as black and sent as zero.
        QTest::newRow("not a colour") << "nocolour" << QColor(0, 0, 0) << "0x00000000";
    }

    void colourKeysReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(QColor, shown);
        QFETCH(QString, sent);
        // The pointer is on, so the colours are sent to the engine at opening.
        writeIni("control", "showMouse", "1");
        writeIni("rec", "mouseHighLightColor", stored);
        auto d = open();
        const QColor swatch = formChild<ColorSelectWidget>(d.get(), "widget_mouseHighLight")->getColor();
        // An invalid swatch colour is compared as black, to match the "not a colour" row.
        QCOMPARE(swatch.isValid() ? swatch : QColor(0, 0, 0), shown);
        // The swatch's label paints the colour as "rgb(r,g,b)" in its style sheet, using decimal
        // components.
        QVERIFY(formChild(formChild(d.get(), "widget_mouseHighLight"), "labelColorShow")
                    ->styleSheet()
                    .contains(QString("rgb(%1,%2,%3)").arg(shown.red()).arg(shown.green()).arg(shown.blue())));
        // The last colour call holds the final state. Its first argument is the highlight colour.
        const auto colours = callsNamed("ScnLib_SetCursorEffectsColors");
        QVERIFY(!colours.empty());
        QVERIFY2(QString::fromStdString(colours.back()).startsWith("ScnLib_SetCursorEffectsColors(" + sent),
                 colours.back().c_str());
        QCOMPARE(readIni("rec/mouseHighLightColor"), stored); // kept until a colour is picked
    }

    // Columns: the stored modifier, the stored key, and what the modifier box and key box show.
    // The lookup is case-sensitive and shared by both boxes, with unknown names falling to index
    // 0. So "ctrl" shows as "Shift", and "e" and "F1" show as "A". "Ctrl" used as a key shows as
    // "B", because its map index is 1.
    void hotkeyReadBack_data()
    {
        QTest::addColumn<QString>("modifier");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shownModifier");
        QTest::addColumn<QString>("shownKey");
        QTest::newRow("as stored") << "Alt"
                                   << "Q"
                                   << "Alt"
                                   << "Q";
        QTest::newRow("lower-case modifier") << "ctrl"
                                             << "E"
                                             << "Shift"
                                             << "E";
        QTest::newRow("lower-case key") << "Ctrl"
                                        << "e"
                                        << "Ctrl"
                                        << "A";
        QTest::newRow("function key") << "Shift"
                                      << "F1"
                                      << "Shift"
                                      << "A";
        QTest::newRow("modifier as key") << "Alt"
                                         << "Ctrl"
                                         << "Alt"
                                         << "B";
        // "0" and "9" check both ends of the digit range, at indexes 26 and 35.
        QTest::newRow("first digit") << "Ctrl"
                                     << "0"
                                     << "Ctrl"
                                     << "0";
        QTest::newRow("last digit") << "Ctrl"
                                    << "9"
                                    << "Ctrl"
                                    << "9";
    }

    void hotkeyReadBack()
    {
        QFETCH(QString, modifier);
        QFETCH(QString, key);
        QFETCH(QString, shownModifier);
        QFETCH(QString, shownKey);
        // The same pair is written for all three hotkey rows.
        for (int row = 0; row < 3; ++row) {
            writeIni("control", QString(kHotkeyKeys[2 * row]).section('/', 1), modifier);
            writeIni("control", QString(kHotkeyKeys[2 * row + 1]).section('/', 1), key);
        }
        auto d = open();
        // A spy attached after construction cannot see emissions made during opening. The final
        // count only checks that nothing further was emitted.
        QSignalSpy changed(d.get(), &SettingsDialog::changeShortCutKey);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(formChild<QComboBox>(d.get(), kCombos[2 * row])->currentText(), shownModifier);
            QCOMPARE(formChild<QComboBox>(d.get(), kCombos[2 * row + 1])->currentText(), shownKey);
            // The stored texts are left unchanged, even when the box shows a different item.
            QCOMPARE(readIni(kHotkeyKeys[2 * row]), modifier);
            QCOMPARE(readIni(kHotkeyKeys[2 * row + 1]), key);
        }
        QCOMPARE(changed.count(), 0);
    }

    void keyNameMap()
    {
        // 39 names: A–Z at 0–25, 0–9 at 26–35, and the three modifiers, which reuse indexes 0–2.
        // So "Shift" and "A" share index 0.
        QCOMPARE(shortcutKeyIndex.size(), 39);
        QCOMPARE(shortcutIndexOf("A"), 0);
        QCOMPARE(shortcutIndexOf("Z"), 25);
        QCOMPARE(shortcutIndexOf("0"), 26);
        QCOMPARE(shortcutIndexOf("9"), 35);
        QCOMPARE(shortcutIndexOf("Shift"), 0);
        QCOMPARE(shortcutIndexOf("Ctrl"), 1);
        QCOMPARE(shortcutIndexOf("Alt"), 2);
        // Lookup is case-sensitive: "ALT" is unknown, and an unknown name or an empty one gives 0.
        QCOMPARE(shortcutIndexOf("ALT"), 0);
        QCOMPARE(shortcutIndexOf(""), 0);
        auto d = open();
        auto *key = formChild<QComboBox>(d.get(), "comboBox_Paint_And");
        // Item i of the key box maps back to index i through the same table, for all 36 keys.
        QCOMPARE(key->count(), 36);
        for (int i = 0; i < key->count(); ++i)
            QCOMPARE(shortcutIndexOf(key->itemText(i)), i);
        auto *modifier = formChild<QComboBox>(d.get(), "comboBox_Paint");
        // The modifier box holds the three modifiers in map order: Shift, Ctrl, Alt.
        QCOMPARE(modifier->count(), 3);
        for (int i = 0; i < modifier->count(); ++i)
            QCOMPARE(shortcutIndexOf(modifier->itemText(i)), i);
    }

    // ---- hotkey choices -----------------------------------------------------

    void hotkeyChoiceStoresAndSignals_data()
    {
        // combo indexes both kCombos and kHotkeyKeys.
        QTest::addColumn<int>("combo");
        QTest::addColumn<QString>("choice");
        QTest::newRow("start modifier") << 0 << "Alt";
        QTest::newRow("start key") << 1 << "7";
        QTest::newRow("pause modifier") << 2 << "Shift";
        QTest::newRow("pause key") << 3 << "Z";
        QTest::newRow("tool modifier") << 4 << "Alt";
        QTest::newRow("tool key") << 5 << "K";
    }

    void hotkeyChoiceStoresAndSignals()
    {
        QFETCH(int, combo);
        QFETCH(QString, choice);
        auto d = open();
        // Shown and exposed, because choose opens the combo's popup list.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QSignalSpy changed(d.get(), &SettingsDialog::changeShortCutKey);
        auto *box = formChild<QComboBox>(d.get(), kCombos[combo]);

        // The item already current: nothing stored, nothing emitted.
        choose(box, box->currentText());
        // Re-choosing the current item emits no signal and stores nothing, so on a first opening
        // the key stays absent.
        QCOMPARE(changed.count(), 0);
        QVERIFY(readIni(kHotkeyKeys[combo]).isEmpty());

        // A real change emits once and stores only this box's key. The other five stay absent, as
        // on a first opening.
        choose(box, choice);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(readIni(kHotkeyKeys[combo]), choice);
        for (int i = 0; i < 6; ++i)
            if (i != combo)
                QVERIFY2(readIni(kHotkeyKeys[i]).isEmpty(), kHotkeyKeys[i]);
    }

    void sameCombinationTwice()
    {
        // Pause/resume starts as Alt+Q, different from the default start Ctrl+E.
        writeIni("control", "shortcut_RecEnd", "Alt");
        writeIni("control", "shortcut_EndRecAnd", "Q");
        auto d = open();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QSignalSpy changed(d.get(), &SettingsDialog::changeShortCutKey);
        // Pause/resume becomes Ctrl+E as well: both halves stored, one signal each.
        choose(formChild<QComboBox>(d.get(), "comboBox_EndRec"), "Ctrl");
        choose(formChild<QComboBox>(d.get(), "comboBox_EndRec_And"), "E");
        // One signal per box changed.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(readIni("control/shortcut_RecEnd"), QString("Ctrl"));
        QCOMPARE(readIni("control/shortcut_EndRecAnd"), QString("E"));
        // A duplicate combination is accepted, and the start row keeps Ctrl+E.
        QCOMPARE(formChild<QComboBox>(d.get(), "comboBox_RecStart")->currentText(), QString("Ctrl"));
        QCOMPARE(formChild<QComboBox>(d.get(), "comboBox_RecStart_And")->currentText(), QString("E"));
    }

    // ---- navigation ----------------------------------------------------------

    void navigation()
    {
        // Opened at the save-folder section: scroll 240, with btn_savePos selected.
        auto d = open(true);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QScrollBar *bar = formChild<QScrollArea>(d.get(), "scrollArea")->verticalScrollBar();
        // The positions are fixed numbers; one past the end of the page stops there.
        QVERIFY2(bar->maximum() >= 700, qPrintable(QString::number(bar->maximum())));
        QCOMPARE(bar->value(), 240);
        QCOMPARE(selectedNav(d.get()), QString("btn_savePos"));

        // Scroll targets for the buttons, in kNavButtons order. They are clicked from last to
        // first, so every click moves the page. The expected value is clamped to the bar's
        // maximum, for example 790 when the maximum is lower.
        const int positions[5] = {0, 240, 380, 540, 790};
        for (int i = 4; i >= 0; --i) {
            QTest::mouseClick(formChild<QPushButton>(d.get(), kNavButtons[i]), Qt::LeftButton);
            QCOMPARE(bar->value(), qMin(positions[i], bar->maximum()));
            QCOMPARE(selectedNav(d.get()), QString(kNavButtons[i]));
        }
        // The same value reached by scrolling selects by the bands alone.
        bar->setValue(380);
        // Scrolled to 380, the bands select btn_mouse, although clicking btn_videoFormat also
        // lands on 380 and selects btn_videoFormat.
        QCOMPARE(selectedNav(d.get()), QString("btn_mouse"));

        // Band edges at 200, 280, 350 and 550, each tested on both sides. For example, 279 stays
        // on btn_savePos and 280 moves to btn_videoFormat.
        const QVector<QPair<int, const char *>> bands{
            {199, "btn_rec"},         {200, "btn_savePos"}, {279, "btn_savePos"}, {280, "btn_videoFormat"},
            {349, "btn_videoFormat"}, {350, "btn_mouse"},   {549, "btn_mouse"},   {550, "btn_quickKey"}};
        for (const auto &band : bands) {
            bar->setValue(band.first);
            QCOMPARE(selectedNav(d.get()), QString(band.second));
        }
        // A wheel turn over the page scrolls it and follows the bands.
        bar->setValue(0);
        QWidget *viewport = formChild<QScrollArea>(d.get(), "scrollArea")->viewport();
        // At most six wheel notches, stopping once 200 is reached, so the test does not depend on
        // how far one notch scrolls.
        for (int i = 0; i < 6 && bar->value() < 200; ++i) {
            // A local and a global position over the viewport, no pixel delta, and an angle delta
            // of one notch (-120) downwards, with no buttons, modifiers or scroll phase.
            QWheelEvent wheel(QPointF(100, 100), QPointF(viewport->mapToGlobal(QPoint(100, 100))), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QVERIFY(bar->value() >= 200);
        QVERIFY(selectedNav(d.get()) != "btn_rec");
    }

    void opensAtTop()
    {
        // Opened with false, so the page starts at 0 with btn_rec selected.
        auto d = open(false);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QCOMPARE(formChild<QScrollArea>(d.get(), "scrollArea")->verticalScrollBar()->value(), 0);
        QCOMPARE(selectedNav(d.get()), QString("btn_rec"));
    }

    // ---- controls ------------------------------------------------------------

    void recordSwitchesStoreAtOnce()
    {
        auto d = open();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Drops the calls made at opening, so that only the clicks' calls are compared.
        ScnLibDouble::clearCalls();
        for (int i = 0; i < 4; ++i) {
            auto *box = formChild<QCheckBox>(d.get(), kSwitchBoxes[i]);
            // Clicked at x=8 and mid-height to hit the check indicator. Each click stores at once:
            // "0" on the first click, "1" on the second.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QCOMPARE(readIni(kSwitchKeys[i]), QString("0"));
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QCOMPARE(readIni(kSwitchKeys[i]), QString("1"));
        }
        // Of the four switches, only auto-speed reaches the engine: first off, then on.
        QCOMPARE(callsNamed("ScnLib_EnableGPUAcceleration"),
                 (std::vector<std::string>{"ScnLib_EnableGPUAcceleration(0)", "ScnLib_EnableGPUAcceleration(1)"}));
        // Closing keeps what was changed.
        QTest::mouseClick(formChild<QCheckBox>(d.get(), "checkBox_hideWnd"), Qt::LeftButton, {}, QPoint(8, 8));
        // Closing hides the dialog and leaves the unchecked hide-window switch stored as "0".
        QTest::mouseClick(formChild<QPushButton>(d.get(), "btn_close"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QCOMPARE(readIni("control/hideMainWnd"), QString("0"));
    }

    void formatStoresOnlyTheCheckedOne()
    {
        auto d = open();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // The file stores "." followed by the radio's text, so each radio's text is its extension
        // without the dot.
        for (const char *name : {"radio_avi", "radio_flv", "radio_mp4"}) {
            auto *radio = formChild<QRadioButton>(d.get(), name);
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
            QVERIFY(radio->isChecked());
            QCOMPARE(readIni("rec/recFileFormat"), "." + radio->text());
        }
    }

    void folderChooser()
    {
        // A real temporary folder, so the file dialog can open in it and select a subfolder whose
        // name contains a blank.
        QTemporaryDir root;
        const QString chosen = root.filePath("chosen folder");
        QVERIFY(QDir().mkpath(chosen));
        writeIni("rec", "recDir", root.path());
        auto d = open();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        auto *line = formChild<QLineEdit>(d.get(), "lineEdit");

        // Cancelled: nothing changes.
        QString startedAt, title;
        // Runs on the file dialog the button opens and rejects it, after recording its start
        // folder and title.
        auto watch = whenModal<QFileDialog>([&](QFileDialog *fd) {
            startedAt = fd->directory().absolutePath();
            title = fd->windowTitle();
            fd->reject();
        });
        QTest::mouseClick(formChild<QPushButton>(d.get(), "btn_changeDir"), Qt::LeftButton);
        // The chooser starts in the stored folder, shows the title string expected here, and
        // changes neither the line nor the file when rejected.
        QCOMPARE(startedAt, root.path());
        QCOMPARE(title, QStringLiteral("选择文件夹"));
        QCOMPARE(line->text(), root.path());
        QCOMPARE(readIni("rec/recDir"), root.path());

        // Chosen: shown and stored with "/" separators.
        auto watch2 = whenModal<QFileDialog>([&](QFileDialog *fd) {
            // The chooser offers folders only.
            QVERIFY(fd->testOption(QFileDialog::ShowDirsOnly));
            fd->setDirectory(chosen);
            QMetaObject::invokeMethod(fd, "accept");
        });
        QTest::mouseClick(formChild<QPushButton>(d.get(), "btn_changeDir"), Qt::LeftButton);
        // The chosen folder replaces both the line text and the stored key.
        QCOMPARE(line->text(), chosen);
        QCOMPARE(readIni("rec/recDir"), chosen);
    }

    void openFolderUsesWhatTheLineShows()
    {
        // Records the URLs the dialog asks to open instead of opening them.
        FakeShell shell;
        writeIni("rec", "recDir", "/srv/stored");
        auto d = open();
        auto *line = formChild<QLineEdit>(d.get(), "lineEdit");
        auto *openButton = formChild<QPushButton>(d.get(), "btn_openFolder");

        QTest::mouseClick(openButton, Qt::LeftButton);
        QCOMPARE(shell.opened.size(), 1);
        // The stored folder is handed over as a local-file URL.
        QCOMPARE(shell.opened.last(), QUrl::fromLocalFile("/srv/stored"));

        // Typed text is used at once but never stored; blanks and shell
        // characters stay part of the one path.
        line->setText("/tmp/my videos; rm -rf ~");
        QTest::mouseClick(openButton, Qt::LeftButton);
        QCOMPARE(shell.opened.size(), 2);
        QCOMPARE(shell.opened.last().toLocalFile(), QString("/tmp/my videos; rm -rf ~"));
        QCOMPARE(readIni("rec/recDir"), QString("/srv/stored"));

        line->clear();
        QTest::mouseClick(openButton, Qt::LeftButton);
        // An empty line opens nothing, so the count stays at 2.
        QCOMPARE(shell.opened.size(), 2);
    }

    void pointerSwitch()
    {
        // The pointer is stored off while move is stored on, so move shows checked but cannot be
        // changed.
        writeIni("control", "showMouse", "0");
        writeIni("rec", "mouseMoveEnable", "1");
        auto d = open();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        auto *pointer = formChild<QCheckBox>(d.get(), "checkBox_showMouse");
        auto *move = formChild<QCheckBox>(d.get(), "checkBox_showMouseMove");
        QVERIFY(move->isChecked() && !move->isEnabled());

        // Off, the effect boxes keep their state but cannot be changed.
        QTest::mouseClick(move, Qt::LeftButton, {}, QPoint(8, move->height() / 2));
        // Clicking a disabled box leaves it checked.
        QVERIFY(move->isChecked());

        ScnLibDouble::clearCalls();
        // Switching on gives three calls in order: recording on, the current effect flags, then
        // the colours. In AddCursorEffects(0, 0, 1, 0), the 1 is move.
        QTest::mouseClick(pointer, Qt::LeftButton, {}, QPoint(8, pointer->height() / 2));
        QCOMPARE(readIni("control/showMouse"), QString("1"));
        QVERIFY(move->isEnabled());
        auto texts = ScnLibDouble::callTexts();
        QCOMPARE(texts.size(), size_t(3));
        QCOMPARE(texts[0], std::string("ScnLib_RecordCursor(1)"));
        QCOMPARE(texts[1], std::string("ScnLib_AddCursorEffects(0, 0, 1, 0)"));
        QVERIFY(texts[2].rfind("ScnLib_SetCursorEffectsColors(", 0) == 0);

        // Each effect box stores its key and sends all effects.
        const char *const effectArgs[4] = {"0, 0, 1, 1", "0, 0, 0, 1", "1, 0, 0, 1", "1, 1, 0, 1"};
        for (int i = 0; i < 4; ++i) {
            ScnLibDouble::clearCalls();
            auto *box = formChild<QCheckBox>(d.get(), kEffectBoxes[i]);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            // Each box stores "1" or "0" to match its new checked state.
            QCOMPARE(readIni(kEffectKeys[i]), box->isChecked() ? QString("1") : QString("0"));
            QCOMPARE(QString::fromStdString(ScnLibDouble::callTexts().at(0)),
                     QString("ScnLib_AddCursorEffects(%1)").arg(effectArgs[i]));
            // Each effect click also resends the colours, once.
            QCOMPARE(calls("ScnLib_SetCursorEffectsColors"), 1);
        }

        // Off again: only the pointer is switched off.
        ScnLibDouble::clearCalls();
        QTest::mouseClick(pointer, Qt::LeftButton, {}, QPoint(8, pointer->height() / 2));
        // Switching off sends only RecordCursor(0). The effects stay stored as they were, and the
        // labels turn grey again.
        QCOMPARE(ScnLibDouble::callTexts(), std::vector<std::string>{"ScnLib_RecordCursor(0)"});
        QCOMPARE(readIni("control/showMouse"), QString("0"));
        QVERIFY(formChild<QLabel>(d.get(), "label_mouseRight")->styleSheet().contains("#585859"));
    }

    void swatchPicksWithTheColourDialog_data()
    {
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<QString>("key");
        // The argument's place in SetCursorEffectsColors: 0 highlight, 1 left, 2 right, 3 move.
        QTest::addColumn<int>("colourArg"); // its place in SetCursorEffectsColors
        QTest::newRow("move") << "widget_mouseMove"
                              << "rec/mouseMoveColor" << 3;
        QTest::newRow("left") << "widget_mouseLeft"
                              << "rec/mouseLeftColor" << 1;
        QTest::newRow("right") << "widget_mouseRight"
                               << "rec/mouseRightColor" << 2;
        QTest::newRow("highlight") << "widget_mouseHighLight"
                                   << "rec/mouseHighLightColor" << 0;
    }

    void swatchPicksWithTheColourDialog()
    {
        QFETCH(QString, swatch);
        QFETCH(QString, key);
        QFETCH(int, colourArg);
        writeIni("control", "showMouse", "1");
        // All four colours are the same grey, so every argument except the picked one must read
        // 0x00808080.
        for (const char *k : {"mouseMoveColor", "mouseLeftColor", "mouseRightColor", "mouseHighLightColor"})
            writeIni("rec", k, "#808080");
        auto d = open();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        auto *sw = formChild<ColorSelectWidget>(d.get(), qPrintable(swatch));
        QWidget *label = formChild(sw, "labelColorShow");

        // Cancelled: key, swatch and engine untouched.
        ScnLibDouble::clearCalls();
        QString title;
        QColor startedAt;
        // Records the colour dialog's title and starting colour, then rejects it.
        auto watch = whenModal<QColorDialog>([&](QColorDialog *cd) {
            title = cd->windowTitle();
            startedAt = cd->currentColor();
            cd->reject();
        });
        QTest::mouseClick(label, Qt::LeftButton);
        // The dialog opens with the title string expected here and starts at the swatch's current
        // colour.
        QCOMPARE(title, QString("字体颜色选择"));
        QCOMPARE(startedAt, QColor("#808080"));
        QCOMPARE(readIni(key), QString("#808080"));
        QCOMPARE(sw->getColor(), QColor("#808080"));
        // A rejected pick makes no engine call at all.
        QVERIFY(ScnLibDouble::callTexts().empty());

        // Picked (by a right-button release this time): stored, shown, all
        // four colours sent with this one in its place.
        auto watch2 = whenModal<QColorDialog>([&](QColorDialog *cd) {
            // 0x20C060 is stored as "#20c060" and sent byte-reversed as 0x0060C020.
            cd->setCurrentColor(QColor(0x20, 0xC0, 0x60));
            cd->accept();
        });
        QTest::mouseClick(label, Qt::RightButton);
        QCOMPARE(readIni(key), QString("#20c060"));
        QCOMPARE(sw->getColor(), QColor(0x20, 0xC0, 0x60));
        const auto sent = callsNamed("ScnLib_SetCursorEffectsColors");
        QCOMPARE(sent.size(), size_t(1));
        // Keeps the text after "(", drops the closing ")" and splits at ", ". For example, "f(a,
        // b, c, d)" gives the four items a, b, c and d.
        QStringList args = QString::fromStdString(sent[0]).section('(', 1).chopped(1).split(", ");
        QCOMPARE(args.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(args[i], i == colourArg ? QString("0x0060C020") : QString("0x00808080"));
    }

    void disabledSwatchOpensNothing()
    {
        writeIni("control", "showMouse", "0");
        // With the pointer off, each swatch's "widget_disabled" overlay is shown.
        auto d = open(); // pointer off: the overlays are up
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        bool opened = false;
        auto watch = whenModal<QColorDialog>([&](QColorDialog *cd) {
            opened = true;
            cd->reject();
        });
        auto *sw = formChild<ColorSelectWidget>(d.get(), "widget_mouseLeft");
        // The click at (10, 10) lands on the swatch while its overlay is up.
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(10, 10));
        // Gives a dialog time to appear before the check that none did.
        QTest::qWait(200);
        QVERIFY(!opened);
        QCOMPARE(calls("ScnLib_SetCursorEffectsColors"), 0);
    }

    void swatchAlone()
    {
        ColorSelectWidget sw;
        // A swatch on its own has type -1, an invalid colour, and its overlay shown.
        QCOMPARE(sw.getType(), -1);
        QVERIFY(!sw.getColor().isValid());
        QVERIFY(!formChild(&sw, "widget_disabled")->isHidden());
        // Whatever type is set comes back as the second argument of selectColor.
        sw.setType(7);
        QSignalSpy picked(&sw, &ColorSelectWidget::selectColor);
        auto watch = whenModal<QColorDialog>([](QColorDialog *cd) {
            cd->setCurrentColor(Qt::yellow);
            cd->accept();
        });
        QTest::mouseClick(formChild<QPushButton>(&sw, "btnSelectColor"), Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).value<QColor>(), QColor(Qt::yellow));
        // The picked colour and the type 7 arrive together in one emission.
        QCOMPARE(picked.at(0).at(1).toInt(), 7);
        sw.setColor(QColor());
        // An invalid colour is painted as rgb(0,0,0).
        QVERIFY(formChild<QLabel>(&sw, "labelColorShow")->styleSheet().contains("rgb(0,0,0)"));
    }

    void unknownSwatchTypeStoresNothing()
    {
        writeIni("control", "showMouse", "1");
        auto d = open();
        const QByteArray before = iniBytes();
        ScnLibDouble::clearCalls();
        // Type 9 is none of the four swatch types used here (0–3 in the colour-argument order
        // above).
        d->selectColorSlot(Qt::red, 9);
        // The file is byte-identical, but the colours are still sent once.
        QCOMPARE(iniBytes(), before);
        QCOMPARE(calls("ScnLib_SetCursorEffectsColors"), 1);
    }

    // ---- the main window's side ----------------------------------------------

    void mainWindowRunsTheDialog_data()
    {
        // Which main-window button opens the dialog, and the scroll position and selected button
        // it must open with.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QString>("selected");
        QTest::newRow("settings") << "btn_settings" << 0 << "btn_rec";
        QTest::newRow("save folder") << "btn_savepath" << 240 << "btn_savePos";
    }

    void mainWindowRunsTheDialog()
    {
        QFETCH(QString, button);
        QFETCH(int, scroll);
        QFETCH(QString, selected);
        // The hide-main-window switch is stored as off before the main window is built.
        writeIni("control", "hideMainWnd", "0");
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        ShadowWindow *shade = window.findChild<ShadowWindow *>();
        // The shade exists but is hidden before the dialog runs.
        QVERIFY(shade && !shade->isVisible());
        bool ran = false;
        // Checks run inside the modal loop: the dialog has no parent, opens at the expected
        // section, and the shade is up. The dialog is then closed through its own button.
        auto watch = whenModal<SettingsDialog>([&](SettingsDialog *dialog) {
            ran = true;
            QVERIFY(!dialog->parentWidget());
            QCOMPARE(formChild<QScrollArea>(dialog, "scrollArea")->verticalScrollBar()->value(), scroll);
            QCOMPARE(selectedNav(dialog), selected);
            // The main window is shaded while the dialog runs.
            QVERIFY(shade->isVisible());
            QTest::mouseClick(formChild<QPushButton>(dialog, "btn_close"), Qt::LeftButton);
        });
        QTest::mouseClick(formChild<QPushButton>(&window, qPrintable(button)), Qt::LeftButton);
        QVERIFY(ran);
        // The shade is hidden again once the dialog has returned.
        QVERIFY(!shade->isVisible());
        // One run, then the dialog is gone.
        QTRY_VERIFY(window.findChildren<SettingsDialog *>().isEmpty());
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<SettingsDialog *>(w));
    }

    // The three record switches, clicked in the dialog, decide the next start.
    void switchesReachTheNextRecording_data()
    {
        // The state each of the three record switches must have before recording starts.
        QTest::addColumn<bool>("countDown");
        QTest::addColumn<bool>("hideWindow");
        QTest::addColumn<bool>("floatingBar");
        QTest::newRow("all off") << false << false << false;
        QTest::newRow("countdown only") << true << false << false;
        QTest::newRow("hide and bar") << false << true << true;
    }

    void switchesReachTheNextRecording()
    {
        QFETCH(bool, countDown);
        QFETCH(bool, hideWindow);
        QFETCH(bool, floatingBar);
        QTemporaryDir saveFolder;
        // A real save folder with AVI stored, so that the FLV chosen in the dialog can be told
        // apart in the recorded path.
        writeIni("rec", "recDir", saveFolder.path());
        writeIni("rec", "recFileFormat", ".avi");
        ScnLibDouble::setCreateFileOnStart(true);
        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        bool ran = false;
        auto watch = whenModal<SettingsDialog>([&](SettingsDialog *dialog) {
            const QVector<QPair<const char *, bool>> wanted{{"checkBox_countDown", countDown},
                                                            {"checkBox_hideWnd", hideWindow},
                                                            {"checkBox_showFloat", floatingBar}};
            // Clicks a box only when its state differs, so every row ends in the wanted state
            // whatever the box showed at opening.
            for (const auto &w : wanted) {
                auto *box = formChild<QCheckBox>(dialog, w.first);
                if (box->isChecked() != w.second)
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                QCOMPARE(box->isChecked(), w.second);
            }
            auto *flv = formChild<QRadioButton>(dialog, "radio_flv");
            // Changes the format from the stored AVI to FLV inside the dialog.
            QTest::mouseClick(flv, Qt::LeftButton, {}, QPoint(8, flv->height() / 2));
            QTest::mouseClick(formChild<QPushButton>(dialog, "btn_close"), Qt::LeftButton);
            ran = true;
        });
        QTest::mouseClick(formChild<QPushButton>(window.get(), "btn_settings"), Qt::LeftButton);
        QVERIFY(ran);

        int countdowns = 0;
        // Counts Show events of any CountDownDialog in the application. It returns false, so every
        // event still reaches its target.
        struct ShowWatch : QObject
        {
            int *count;
            explicit ShowWatch(int *c)
                : count(c)
            { }
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<CountDownDialog *>(o))
                    ++*count;
                return false;
            }
        } showWatch(&countdowns);
        // Installed only around the start click, so only the countdown of this start is counted.
        qApp->installEventFilter(&showWatch);
        QTest::mouseClick(formChild<QPushButton>(window.get(), "btn_start"), Qt::LeftButton);
        qApp->removeEventFilter(&showWatch);

        // The record stack shows page 1 after start. The countdown appears once only when that
        // switch is on, and the window is minimised only when hide is on.
        QCOMPARE(formChild<QStackedWidget>(window.get(), "stackedWidget_record")->currentIndex(), 1);
        QCOMPARE(countdowns, countDown ? 1 : 0);
        QCOMPARE(window->isMinimized(), hideWindow);
        // The floating bar window exists whether or not its switch is on; the switch decides only
        // whether it is visible.
        recFloatWnd *bar = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<recFloatWnd *>(w))
                bar = b;
        QVERIFY(bar);
        QCOMPARE(bar->isVisible(), floatingBar);
        // The format clicked in the dialog names the file.
        const auto paths = callsNamed("ScnLib_SetVideoPathW");
        QCOMPARE(paths.size(), size_t(1));
        // One path call, ending in ".flv" with a closing quote and parenthesis, so the format
        // picked in the dialog reached this recording.
        QVERIFY2(QString::fromStdString(paths[0]).endsWith(".flv\")"), paths[0].c_str());

        // Stops the recording, destroys the window, then deletes any leftover top-level region and
        // floating-bar windows so that later tests start without them.
        window->on_btn_stop_clicked();
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("regionWnd") || w->inherits("recFloatWnd"))
                delete w;
    }

    // ---- the older dialog -----------------------------------------------------

    void olderDialogTouchesNothing()
    {
        // A stored folder and an empty call log, so that any write, engine call or shell open by
        // the older dialog would show.
        writeIni("rec", "recDir", "/srv/stored");
        const QByteArray before = iniBytes();
        ScnLibDouble::clearCalls();
        FakeShell shell;
        SettingDialog d(nullptr);
        // The older dialog has a fixed size of 600×792 and is dragged by its child "widget".
        QCOMPARE(d.size(), QSize(600, 792));
        QCOMPARE(d.dragWidget(), formChild(&d, "widget"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Clicks every button except close, at x=6 and mid-height.
        for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
            if (b->objectName() != "btn_close")
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        // Every combo box in the older dialog is empty.
        for (QComboBox *c : d.findChildren<QComboBox *>())
            QCOMPARE(c->count(), 0);
        // After all those clicks, the file is byte-identical, the engine log is empty and the
        // shell has opened nothing.
        QCOMPARE(iniBytes(), before);
        QVERIFY(ScnLibDouble::callTexts().empty());
        QVERIFY(shell.opened.isEmpty());
        QTest::mouseClick(formChild<QPushButton>(&d, "btn_close"), Qt::LeftButton);
        QVERIFY(!d.isVisible());
    }
};

// Generates main for this test class. The moc include follows because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
