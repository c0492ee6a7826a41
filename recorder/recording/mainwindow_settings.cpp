// MainWindow and the settings dialog: the settings and save-folder buttons
// open it for one modal run. The dialog stores every choice itself; the main
// window reads the keys again when it next needs them.

#include "recording/mainwindow.h"

#include "settings/settingsdialog.h"

void MainWindow::on_btn_settings_clicked()
{
    runSettingsDialog(false);
}

void MainWindow::on_btn_savepath_clicked()
{
    runSettingsDialog(true);
}

void MainWindow::runSettingsDialog(bool openSaveSection)
{
    showShadowWindow();
    {
        // No parent: the dialog takes the place of a parentless modal dialog.
        SettingsDialog dialog(nullptr, openSaveSection);
        // Connected after construction, so nothing the constructor does
        // reaches the hotkeys.
        connect(&dialog, &SettingsDialog::changeShortCutKey, this, &MainWindow::changeShortCutKeySlot);
        dialog.setFocus();
        dialog.raise();
        dialog.exec();
    }
    hideShadowWindow();
}
