#pragma once

// The recorder's preferences window: record switches, save folder, file
// format, mouse pointer options and hotkeys on one scrolling page. There is no
// OK or Cancel: every control stores its APP.ini key the moment it changes,
// acceleration and pointer options reach the recording engine at once, and a
// changed hotkey is announced by changeShortCutKey. The main window creates
// it for one modal run. GUI thread only.

#include "windowkit/basedialog.h"

#include <QColor>
#include <QString>

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public BaseDialog
{
    Q_OBJECT
public:
    // openSaveSection: open scrolled to the save folder instead of the top.
    SettingsDialog(QWidget *parent, bool openSaveSection);
    ~SettingsDialog() override;

    QWidget *dragWidget() override;

signals:
    // A hotkey choice was stored; the main window registers its hotkeys anew.
    void changeShortCutKey();

private slots:
    void on_btn_close_clicked();

    void on_btn_rec_clicked();
    void on_btn_savePos_clicked();
    void on_btn_videoFormat_clicked();
    void on_btn_mouse_clicked();
    void on_btn_quickKey_clicked();

    void on_checkBox_countDown_toggled(bool checked);
    void on_checkBox_hideWnd_toggled(bool checked);
    void on_checkBox_showFloat_toggled(bool checked);
    void on_checkBox_autoSpeed_toggled(bool checked);

    void on_btn_changeDir_clicked();
    void on_btn_openFolder_clicked();

    void on_radio_avi_toggled(bool checked);
    void on_radio_mp4_toggled(bool checked);
    void on_radio_flv_toggled(bool checked);

    void on_checkBox_showMouse_toggled(bool checked);
    void on_checkBox_showMouseVoice_toggled(bool checked);
    void on_checkBox_showMouseMove_toggled(bool checked);
    void on_checkBox_showMouseHighLight_toggled(bool checked);
    void on_checkBox_showMouseEffect_toggled(bool checked);

    void on_comboBox_RecStart_currentIndexChanged(const QString &text);
    void on_comboBox_RecStart_And_currentIndexChanged(const QString &text);
    void on_comboBox_EndRec_currentIndexChanged(const QString &text);
    void on_comboBox_EndRec_And_currentIndexChanged(const QString &text);
    void on_comboBox_Paint_currentIndexChanged(const QString &text);
    void on_comboBox_Paint_And_currentIndexChanged(const QString &text);

public slots:
    // A swatch's pick: stored under the key of its type, then all colours sent.
    void selectColorSlot(QColor color, int type);
    // Selects the navigation button of the band the scroll value lies in.
    void silderValueChanged(int value);

private:
    void highlightRecButton();
    void highlightSavePosButton();
    void highlightVideoFormatButton();
    void highlightMouseButton();
    void highlightQuickKeyButton();
    void highlightNavButton(int selected);
    void scrollTo(int position);

    void applyCursorEffects();
    void loadMouseSettings();
    void loadShortcuts();
    void storeShortcut(const char *key, const QString &text);

    Ui::SettingsDialog *ui = nullptr;
    // Set while the constructor fills the controls; the hotkey handlers then
    // store nothing and emit nothing.
    bool loading = false;
};
