// The settings dialog: building the page from the stored keys, navigation,
// and one handler per control that stores its key (and tells the engine).
#include "settings/settingsdialog.h"
#include "ui_settingsdialog.h"

#include "ScnLib.h"
#include "settings/shortcutkeys.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/desktopshell.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Scroll positions of the navigation buttons and the lower ends of the bands
// that select them; fixed numbers, as the page's sections have fixed heights.
constexpr int kNavPosition[5] = {0, 240, 380, 540, 790};
// silderValueChanged picks the last band whose start is at or below the scroll value; for example,
// 300 passes 280 but not 350, so it selects NavVideoFormat. The first entry is never tested,
// because any value under 200 stays NavRec.
constexpr int kBandStart[5] = {0, 200, 280, 350, 550};

// These values index kNavPosition, kBandStart and the button array in highlightNavButton alike, so
// their order must match all three.
enum NavButton { NavRec, NavSavePos, NavVideoFormat, NavMouse, NavQuickKey };

// This is the stored form of a switch: the constructor reads "0" as off for the record switches,
// while the mouse keys count only "1" as on.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The object name as an ID selector limits the rule to that one button. Hover and pressed share
// the lit look, so the selected button does not change when the pointer crosses it.
QString selectedNavStyle(const QString &name)
{
    return QStringLiteral("#%1,#%1:hover,#%1:pressed{background-color:#28282B;color:#FFFFFF;border-radius:4px;"
                          "font:14px \"微软雅黑\";}")
        .arg(name);
}

QString normalNavStyle(const QString &name)
{
    return QStringLiteral("#%1{background-color:#1C1C1E;color:#8D8D8E;border-radius:4px;font:14px \"微软雅黑\";}"
                          "#%1:hover,#%1:pressed{background-color:#28282B;color:#FFFFFF;}")
        .arg(name);
}

// The two-argument arg fills %1 with the object name and %2 with the colour, greying the label
// while the pointer is not recorded.
QString mouseLabelStyle(const QString &name, bool enabled)
{
    return QStringLiteral("#%1{font:14px \"微软雅黑\";color:%2;}").arg(name, enabled ? "#FFFFFF" : "#585859");
}

// A stored colour: any name Qt parses; empty or unparsable counts as black.
QColor storedColor(const char *key)
{
    const QColor color(readIni(QLatin1String(key)));
    return color.isValid() ? color : QColor(0, 0, 0);
}

} // namespace

// setupUi connects every on_ slot by name, so each setChecked, setCurrentIndex and insertItems
// below can run a handler and store its key.
SettingsDialog::SettingsDialog(QWidget *parent, bool openSaveSection)
    : BaseDialog(parent, false)
    , ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);
    // Only storeShortcut checks this flag; the switch, radio and colour handlers store even while
    // the dialog is filling itself.
    loading = true;
    setAttribute(Qt::WA_TranslucentBackground);

    // The second-key boxes receive the 36 letters and digits here, before loadShortcuts selects
    // positions in them.
    const QStringList keyNames = shortcutKeyNames();
    ui->comboBox_RecStart_And->insertItems(0, keyNames);
    ui->comboBox_EndRec_And->insertItems(0, keyNames);
    ui->comboBox_Paint_And->insertItems(0, keyNames);

    // These types are the indexes into the key table of selectColorSlot: 0 trail, 1 left, 2 right,
    // 3 highlight.
    ui->widget_mouseMove->setType(0);
    ui->widget_mouseHighLight->setType(3);
    ui->widget_mouseLeft->setType(1);
    ui->widget_mouseRight->setType(2);
    for (ColorSelectWidget *swatch :
         {ui->widget_mouseMove, ui->widget_mouseHighLight, ui->widget_mouseLeft, ui->widget_mouseRight})
        connect(swatch, &ColorSelectWidget::selectColor, this, &SettingsDialog::selectColorSlot);

    // A switch shows on unless stored as "0"; turning it on here runs its
    // handler, which stores "1" (and, for acceleration, tells the engine).
    ui->checkBox_countDown->setChecked(readIni("control/showCountDown") != "0");
    ui->checkBox_hideWnd->setChecked(readIni("control/hideMainWnd") != "0");
    ui->checkBox_showFloat->setChecked(readIni("control/showFloatWnd") != "0");
    ui->checkBox_autoSpeed->setChecked(readIni("rec/dixSpeedUp") != "0");

    // An empty key shows the default folder but stores nothing until the user picks one.
    const QString folder = readIni("rec/recDir");
    ui->lineEdit->setText(folder.isEmpty() ? defaultRecDir() : folder);

    // Any other value, empty included, selects mp4. If that changes the radio's state, its handler
    // stores ".mp4".
    const QString format = readIni("rec/recFileFormat");
    if (format == ".avi")
        ui->radio_avi->setChecked(true);
    else if (format == ".flv")
        ui->radio_flv->setChecked(true);
    else
        ui->radio_mp4->setChecked(true);

    // Before the switch was ever stored, it shows what the engine records
    // with, so opening the dialog does not change what gets recorded.
    const QString showMouse = readIni("control/showMouse");
    // setChecked emits toggled only when the state changes, so the handler is also called
    // directly. This way the dependent boxes, swatches, labels and the engine follow the switch
    // even when the form already showed it.
    if (showMouse == "1" || (showMouse.isEmpty() && ScnLib_IsRecordCursor() != 0)) {
        ui->checkBox_showMouse->setChecked(true);
        on_checkBox_showMouse_toggled(true);
    } else {
        ui->checkBox_showMouse->setChecked(false);
        on_checkBox_showMouse_toggled(false);
    }
    // The colours are filled and the effect boxes set only after the pointer switch has enabled or
    // disabled them.
    loadMouseSettings();

    // Navigation runs before the scroll bar is connected, so only the clicked button's highlight
    // applies here.
    if (openSaveSection)
        on_btn_savePos_clicked();
    else
        on_btn_rec_clicked();

    // With loading still set, selecting the stored hotkeys writes nothing and does not emit
    // changeShortCutKey.
    loadShortcuts();

    // Connected last, so the selection after construction is the one above.
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &SettingsDialog::silderValueChanged);
    loading = false;
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

QWidget *SettingsDialog::dragWidget()
{
    return ui->frame;
}

void SettingsDialog::on_btn_close_clicked()
{
    close();
}

// ---- navigation -------------------------------------------------------------

void SettingsDialog::scrollTo(int position)
{
    // With the scroll bar connected, moving it reselects a button by band, and the bar may stop
    // short of the position at its maximum.
    ui->scrollArea->verticalScrollBar()->setSliderPosition(position);
}

void SettingsDialog::on_btn_rec_clicked()
{
    // Highlighting after the scroll lets the clicked button win over the band. For example, video
    // format scrolls to 380, which lies in the mouse band (350 and up).
    scrollTo(kNavPosition[NavRec]);
    highlightRecButton();
}

void SettingsDialog::on_btn_savePos_clicked()
{
    scrollTo(kNavPosition[NavSavePos]);
    highlightSavePosButton();
}

void SettingsDialog::on_btn_videoFormat_clicked()
{
    scrollTo(kNavPosition[NavVideoFormat]);
    highlightVideoFormatButton();
}

void SettingsDialog::on_btn_mouse_clicked()
{
    scrollTo(kNavPosition[NavMouse]);
    highlightMouseButton();
}

void SettingsDialog::on_btn_quickKey_clicked()
{
    scrollTo(kNavPosition[NavQuickKey]);
    highlightQuickKeyButton();
}

// The loop walks down from the last band and stops at the first start the value reaches: 540 gives
// NavMouse, and 100 runs through unmatched and keeps NavRec.
void SettingsDialog::silderValueChanged(int value)
{
    int band = NavRec;
    for (int i = NavQuickKey; i > NavRec; --i) {
        if (value >= kBandStart[i]) {
            band = i;
            break;
        }
    }
    highlightNavButton(band);
}

// selected must be 0 to 4; only the enum values are passed.
void SettingsDialog::highlightNavButton(int selected)
{
    QPushButton *const buttons[5] = {ui->btn_rec, ui->btn_savePos, ui->btn_videoFormat, ui->btn_mouse,
                                     ui->btn_quickKey};
    buttons[selected]->setStyleSheet(selectedNavStyle(buttons[selected]->objectName()));
    for (int i = 0; i < 5; ++i)
        if (i != selected)
            buttons[i]->setStyleSheet(normalNavStyle(buttons[i]->objectName()));
}

void SettingsDialog::highlightRecButton()
{
    highlightNavButton(NavRec);
}

void SettingsDialog::highlightSavePosButton()
{
    highlightNavButton(NavSavePos);
}

void SettingsDialog::highlightVideoFormatButton()
{
    highlightNavButton(NavVideoFormat);
}

void SettingsDialog::highlightMouseButton()
{
    highlightNavButton(NavMouse);
}

void SettingsDialog::highlightQuickKeyButton()
{
    highlightNavButton(NavQuickKey);
}

// ---- record switches --------------------------------------------------------

void SettingsDialog::on_checkBox_countDown_toggled(bool checked)
{
    writeIni("control", "showCountDown", flag(checked));
}

void SettingsDialog::on_checkBox_hideWnd_toggled(bool checked)
{
    writeIni("control", "hideMainWnd", flag(checked));
}

void SettingsDialog::on_checkBox_showFloat_toggled(bool checked)
{
    writeIni("control", "showFloatWnd", flag(checked));
}

void SettingsDialog::on_checkBox_autoSpeed_toggled(bool checked)
{
    // The engine hears of the change at once; the constructor's setChecked reaches this line too
    // when it flips the box.
    writeIni("rec", "dixSpeedUp", flag(checked));
    ScnLib_EnableGPUAcceleration(checked ? 1 : 0);
}

// ---- save folder -------------------------------------------------------------

void SettingsDialog::on_btn_changeDir_clicked()
{
    // The recorder carries no catalogue of its own: the title is Chinese here.
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("选择文件夹"),
                                                             ui->lineEdit->text(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which leaves both the field and the key as they
    // were.
    if (chosen.isEmpty())
        return;
    ui->lineEdit->setText(chosen);
    writeIni("rec", "recDir", chosen);
}

void SettingsDialog::on_btn_openFolder_clicked()
{
    // Whatever the line edit shows, typed text included; the folder goes to
    // the desktop's file manager as a file URL, never through a shell.
    const QString text = ui->lineEdit->text();
    // QFileInfo resolves a typed relative path against the working directory, after backslashes
    // have been turned into slashes.
    if (text.isEmpty())
        return;
    DesktopShell::openFolder(QFileInfo(QDir::fromNativeSeparators(text)).absoluteFilePath());
}

// ---- file format -------------------------------------------------------------

void SettingsDialog::on_radio_avi_toggled(bool checked)
{
    // Switching formats also emits toggled(false) for the radio left behind; only the newly
    // checked one writes.
    if (checked)
        writeIni("rec", "recFileFormat", ".avi");
}

void SettingsDialog::on_radio_mp4_toggled(bool checked)
{
    if (checked)
        writeIni("rec", "recFileFormat", ".mp4");
}

void SettingsDialog::on_radio_flv_toggled(bool checked)
{
    if (checked)
        writeIni("rec", "recFileFormat", ".flv");
}

// ---- mouse pointer -----------------------------------------------------------

void SettingsDialog::on_checkBox_showMouse_toggled(bool checked)
{
    // Disabling a box keeps its checked state, so the options come back unchanged when the pointer
    // is switched on again.
    for (QCheckBox *box : {ui->checkBox_showMouseVoice, ui->checkBox_showMouseMove, ui->checkBox_showMouseHighLight,
                           ui->checkBox_showMouseEffect})
        box->setEnabled(checked);
    for (ColorSelectWidget *swatch :
         {ui->widget_mouseMove, ui->widget_mouseHighLight, ui->widget_mouseLeft, ui->widget_mouseRight})
        swatch->setSelectEnabled(checked);

    writeIni("control", "showMouse", flag(checked));
    ui->label_mouseLeft->setStyleSheet(mouseLabelStyle("label_mouseLeft", checked));
    ui->label_mouseRight->setStyleSheet(mouseLabelStyle("label_mouseRight", checked));
    ScnLib_RecordCursor(checked ? 1 : 0);
    // Switched off, the engine keeps the effects it has.
    if (checked)
        applyCursorEffects();
}

// Each effect box resends all four flags and all four colours, since the engine takes them in one
// call.
void SettingsDialog::on_checkBox_showMouseVoice_toggled(bool checked)
{
    writeIni("rec", "mouseVoiceEnable", flag(checked));
    applyCursorEffects();
}

void SettingsDialog::on_checkBox_showMouseMove_toggled(bool checked)
{
    writeIni("rec", "mouseMoveEnable", flag(checked));
    applyCursorEffects();
}

void SettingsDialog::on_checkBox_showMouseHighLight_toggled(bool checked)
{
    writeIni("rec", "mouseHighLightEnable", flag(checked));
    applyCursorEffects();
}

void SettingsDialog::on_checkBox_showMouseEffect_toggled(bool checked)
{
    writeIni("rec", "mouseEffectEnable", flag(checked));
    applyCursorEffects();
}

void SettingsDialog::selectColorSlot(QColor color, int type)
{
    // This order follows the types set in the constructor, not the order in loadMouseSettings. The
    // default type -1 stores nothing but still resends the effects.
    static const char *const keys[4] = {"mouseMoveColor", "mouseLeftColor", "mouseRightColor", "mouseHighLightColor"};
    if (type >= 0 && type < 4)
        writeIni("rec", keys[type], color.name());
    applyCursorEffects();
}

void SettingsDialog::applyCursorEffects()
{
    // An empty key arrives as black here.
    const QColor highlight = storedColor("rec/mouseHighLightColor");
    const QColor trail = storedColor("rec/mouseMoveColor");
    const QColor left = storedColor("rec/mouseLeftColor");
    const QColor right = storedColor("rec/mouseRightColor");

    // The boxes as they stand, not the keys.
    ScnLib_AddCursorEffects(
        ui->checkBox_showMouseHighLight->isChecked() ? 1 : 0, ui->checkBox_showMouseEffect->isChecked() ? 1 : 0,
        ui->checkBox_showMouseMove->isChecked() ? 1 : 0, ui->checkBox_showMouseVoice->isChecked() ? 1 : 0);
    // The engine takes the colours as highlight, left, right, trail, which differs from both key
    // tables.
    ScnLib_SetCursorEffectsColors(colorToColorref(highlight), colorToColorref(left), colorToColorref(right),
                                  colorToColorref(trail));
}

void SettingsDialog::loadMouseSettings()
{
    // Colour keys still empty take the engine's colours (0xAARRGGBB; the alpha
    // is dropped in the stored name).
    uint32_t engineColor[4] = {0, 0, 0, 0}; // highlight, trail, left, right
    // This array follows the engine's order, which the key table below matches entry by entry.
    ScnLib_GetCursorEffectsColors(&engineColor[0], &engineColor[1], &engineColor[2], &engineColor[3]);
    static const char *const keys[4] = {"mouseHighLightColor", "mouseMoveColor", "mouseLeftColor", "mouseRightColor"};
    // Only empty keys are filled, so colours the user picked before survive a reopening.
    for (int i = 0; i < 4; ++i)
        if (readIni(QStringLiteral("rec/") + QLatin1String(keys[i])).isEmpty())
            writeIni("rec", keys[i], rgbaToColor(engineColor[i]).name());

    // A stored name that QColor cannot parse is invalid, and setColor shows it as black.
    ui->widget_mouseHighLight->setColor(QColor(readIni("rec/mouseHighLightColor")));
    ui->widget_mouseMove->setColor(QColor(readIni("rec/mouseMoveColor")));
    ui->widget_mouseLeft->setColor(QColor(readIni("rec/mouseLeftColor")));
    ui->widget_mouseRight->setColor(QColor(readIni("rec/mouseRightColor")));

    // A box whose state changes here runs its handler: stores its key again
    // and sends the effects.
    ui->checkBox_showMouseVoice->setChecked(readIni("rec/mouseVoiceEnable") == "1");
    ui->checkBox_showMouseMove->setChecked(readIni("rec/mouseMoveEnable") == "1");
    ui->checkBox_showMouseHighLight->setChecked(readIni("rec/mouseHighLightEnable") == "1");
    ui->checkBox_showMouseEffect->setChecked(readIni("rec/mouseEffectEnable") == "1");
}

// ---- hotkeys -----------------------------------------------------------------

void SettingsDialog::loadShortcuts()
{
    // The box at each position pairs with shortcutSettings at the same index, so both orders must
    // agree.
    QComboBox *const boxes[6] = {ui->comboBox_RecStart,   ui->comboBox_RecStart_And, ui->comboBox_EndRec,
                                 ui->comboBox_EndRec_And, ui->comboBox_Paint,        ui->comboBox_Paint_And};
    for (int i = 0; i < 6; ++i)
        boxes[i]->setCurrentIndex(shortcutIndexOf(storedShortcut(shortcutSettings[i])));
}

// Every combo change during the constructor's loading returns here without storing or emitting.
void SettingsDialog::storeShortcut(const char *key, const QString &text)
{
    if (loading)
        return;
    writeIni("control", key, text);
    emit changeShortCutKey();
}

void SettingsDialog::on_comboBox_RecStart_currentIndexChanged(const QString &text)
{
    storeShortcut("shortcut_RecStart", text);
}

void SettingsDialog::on_comboBox_RecStart_And_currentIndexChanged(const QString &text)
{
    storeShortcut("shortcut_RecStartAnd", text);
}

void SettingsDialog::on_comboBox_EndRec_currentIndexChanged(const QString &text)
{
    storeShortcut("shortcut_RecEnd", text);
}

void SettingsDialog::on_comboBox_EndRec_And_currentIndexChanged(const QString &text)
{
    storeShortcut("shortcut_EndRecAnd", text);
}

void SettingsDialog::on_comboBox_Paint_currentIndexChanged(const QString &text)
{
    storeShortcut("shortcut_Paint", text);
}

void SettingsDialog::on_comboBox_Paint_And_currentIndexChanged(const QString &text)
{
    storeShortcut("shortcut_PaintAnd", text);
}

// In this file rather than the library's shared moc unit, so programs that
// never open the dialog do not pull in the engine calls above.
#include "moc_settingsdialog.cpp"
