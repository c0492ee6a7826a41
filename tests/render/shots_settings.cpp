// The settings dialog scrolled to each of its sections, with the pointer
// options on and off, and the older settings dialog.
#include "shots.h"

#include "settings/settingdialog.h"
#include "settings/settingsdialog.h"
#include "store/settingsstore.h"

#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace {

// Stored choices that show every kind of control in a state of its own.
void storeChoices(bool pointer)
{
    writeIni("rec", "recDir", "/home/user/视频/Tamberlyn");
    writeIni("rec", "recFileFormat", ".flv");
    writeIni("control", "showCountDown", "1");
    writeIni("control", "hideMainWnd", "1");
    writeIni("control", "showFloatWnd", "0");
    writeIni("control", "showMouse", pointer ? "1" : "0");
    writeIni("rec", "mouseHighLightEnable", "1");
    writeIni("rec", "mouseEffectEnable", "1");
    writeIni("rec", "mouseMoveEnable", "0");
    writeIni("rec", "mouseVoiceEnable", "0");
    writeIni("rec", "mouseHighLightColor", "#ffa940");
    writeIni("rec", "mouseMoveColor", "#389bfd");
    writeIni("rec", "mouseLeftColor", "#f54f42");
    writeIni("rec", "mouseRightColor", "#52c41a");
    writeIni("control", "shortcut_RecStart", "Alt");
    writeIni("control", "shortcut_RecStartAnd", "R");
}

// The dialog at one section: its navigation button is clicked once it is
// shown and laid out, so the page scrolls as far as it really can.
QWidget *settingsAt(const char *navButton, bool pointer)
{
    storeChoices(pointer);
    auto *dialog = new SettingsDialog(nullptr, false);
    QPushButton *button = dialog->findChild<QPushButton *>(navButton);
    QTimer::singleShot(0, button, &QPushButton::click);
    return dialog;
}

} // namespace

CORRABEC_SHOT("settings_record", [] { return settingsAt("btn_rec", true); });
CORRABEC_SHOT("settings_savefolder", [] { return settingsAt("btn_savePos", true); });
CORRABEC_SHOT("settings_format", [] { return settingsAt("btn_videoFormat", true); });
CORRABEC_SHOT("settings_mouse", [] { return settingsAt("btn_mouse", true); });
CORRABEC_SHOT("settings_mouse_off", [] { return settingsAt("btn_mouse", false); });
CORRABEC_SHOT("settings_hotkeys", [] { return settingsAt("btn_quickKey", true); });
// Nothing in the recorder opens it; drawn so its form stays reviewed. Its
// form leaves the buttons' text to the palette, black, which the renderer
// would take for a missing background: a near-black stands in.
CORRABEC_SHOT("settings_older", [] {
    auto *dialog = new SettingDialog;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, QColor(0x1C, 0x1C, 0x1E));
        button->setPalette(palette);
    }
    return dialog;
});
