// MainWindow, the sound, quality, frame-rate and camera menus: the pop-up
// lists of the main window's settings row, what choosing a row hands to the
// engine and stores, and the level meter. GUI thread only.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "recording/camerawindow.h"
#include "recording/engineoptions.h"
#include "recording/mainwindow_p.h"
#include "recording/recfloatwnd.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/popmenuwidgetbase.h"

#include <QCameraInfo>
#include <QCursor>
#include <QSlider>
#include <QTimer>

using namespace mainwindow;

namespace {

// The camera menu's off row; CameraMenuItemClick takes any clicked row whose text contains this as
// off.
const QString kCameraOff = QStringLiteral("关");

// One row of the quality or frame-rate menu; a row's place in its array is the index that the
// menu's ItemClick(int) hands over, because buildSettingMenus adds the rows in array order.
struct MenuRow
{
    const char *rowText;
    const char *buttonText;
    // Quality values go to the engine cast to int (e.g. 23 for 高清), frame rates go as they are
    // (e.g. 30.0).
    double engineValue;
};

// Row index -> row text (also the stored text), button text, engine value.
const MenuRow kQualityRows[] = {{"超清", "超清", 13}, {"高清（推荐）", "高清", 23}, {"标清", "标清", 33}};
// Each stored frame rate is the row text, so restoreQualityAndFrameRate matches it again, e.g.
// "30（推荐）".
const MenuRow kFrameRateRows[] = {{"60", "帧率60", 60.0}, {"30（推荐）", "帧率30", 30.0}, {"24", "帧率24", 24.0}};

// Audio type -> its menu row; the index is the type.
const char *const kAudioRows[] = {"系统&麦克风", "仅系统", "仅麦克风", "不录声音"};

// A style sheet for the widget named button: its normal, hover and pressed images, all three
// selectors keyed by that object name.
QString threeStateStyle(const QString &button, const QString &normal, const QString &hover, const QString &press)
{
    return QStringLiteral("#%1{border-image: url(%2);color: #FFFFFF;"
                          "font: 75 14px \"微软雅黑\";padding-top: 24px;}"
                          "#%1:hover{border-image: url(%3);color: #389BFD;}"
                          "#%1:pressed{border-image: url(%4);color: #389BFD;}")
        .arg(button, normal, hover, press);
}

// The closed images are used only when the audio type is 3 (no sound).
QString audioStyle(const QString &button, bool closed)
{
    return closed
        ? threeStateStyle(button, ":/Resources/home/btn_sound_source_close.png",
                          ":/Resources/home/btn_sound_source_close_hover.png",
                          ":/Resources/home/btn_sound_source_close_press.png")
        : threeStateStyle(button, ":/Resources/home/btn_sound_source.png",
                          ":/Resources/home/btn_sound_source_hover.png", ":/Resources/home/btn_sound_source_press.png");
}

// A camera that is on gets the normal images, one that is off the close images.
QString cameraStyle(const QString &button, bool on)
{
    return on
        ? threeStateStyle(button, ":/Resources/home/btn_camera.png", ":/Resources/home/btn_camera_hover.png",
                          ":/Resources/home/btn_camera_press.png")
        : threeStateStyle(button, ":/Resources/home/btn_camera_close.png",
                          ":/Resources/home/btn_camera_close_hover.png", ":/Resources/home/btn_camera_press_close.png");
}

// A titled menu with the rows unselected and in the given order; the parent owns it.
PopMenuWidgetBase *newMenu(QWidget *parent, const QString &title, const QStringList &rows)
{
    auto *menu = new PopMenuWidgetBase(parent);
    menu->setTitle(true, title);
    for (const QString &row : rows)
        menu->addItem(row, false);
    return menu;
}

// Shown and hidden once, so the first opening finds it laid out.
void finishMenu(PopMenuWidgetBase *menu, int width, int height)
{
    menu->setMenuSize(width, height);
    menu->show();
    menu->hide();
}

} // namespace

// Each menu is built once. The camera rows are the cameras present now, then off.
void MainWindow::buildSettingMenus()
{
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    cameraMenu = new PopMenuWidgetBase(this);
    connect(cameraMenu, qOverload<QString>(&PopMenuWidgetBase::ItemClick), this, &MainWindow::CameraMenuItemClick);
    cameraMenu->setTitle(true, QStringLiteral("摄像头:"));
    for (const QCameraInfo &camera : cameras)
        cameraMenu->addItem(camera.description(), false);
    cameraMenu->addItem(kCameraOff, false);
    cameraMenu->selectItem(kCameraOff);
    // One 58 px row per camera plus the off row, e.g. two cameras give 58 * 2 + 58 = 174 px.
    finishMenu(cameraMenu, 156, 58 * cameras.size() + 58);
    ui->label_cameraName->hide();
    ui->label_cameraName1->hide();

    // These rows are not in kAudioRows order, so the voice menu is wired by row text rather than
    // by index.
    voiceMenu = newMenu(this, QStringLiteral("声源:"),
                        {QStringLiteral("仅系统"), QStringLiteral("系统&麦克风"), QStringLiteral("仅麦克风"),
                         QStringLiteral("不录声音")});
    connect(voiceMenu, qOverload<QString>(&PopMenuWidgetBase::ItemClick), this, &MainWindow::VoiceMenuItemClick);
    finishMenu(voiceMenu, 144, 216);

    QStringList qualityRows, frameRateRows;
    for (const MenuRow &row : kQualityRows)
        qualityRows << QString::fromUtf8(row.rowText);
    for (const MenuRow &row : kFrameRateRows)
        frameRateRows << QString::fromUtf8(row.rowText);

    qualityMenu = newMenu(this, QStringLiteral("画质:"), qualityRows);
    // The index here is the row's index in kQualityRows, so HDMenuItemClick looks its values up
    // directly.
    connect(qualityMenu, qOverload<int>(&PopMenuWidgetBase::ItemClick), this, &MainWindow::HDMenuItemClick);
    finishMenu(qualityMenu, 144, 180);

    frameRateMenu = newMenu(this, QStringLiteral("帧率:"), frameRateRows);
    connect(frameRateMenu, qOverload<int>(&PopMenuWidgetBase::ItemClick), this, &MainWindow::FPSMenuItemClick);
    // Only the frame-rate menu shows tips.
    frameRateMenu->setTipsVisible(true);
    finishMenu(frameRateMenu, 144, 180);
}

// A stored text that matches no row selects nothing: engine and button keep
// their own values.
void MainWindow::restoreQualityAndFrameRate()
{
    const QString quality = readIni("rec/recVideoQuality");
    // An empty setting falls back to the recommended row.
    qualityMenu->selectItem(quality.isEmpty() ? QStringLiteral("高清（推荐）") : quality);
    const QString frameRate = readIni("rec/recVideoFrameRate");
    frameRateMenu->selectItem(frameRate.isEmpty() ? QStringLiteral("30（推荐）") : frameRate);
}

// The type reaches the engine and the settings even when it is outside 0..3; then no menu row is
// selected and the style is the open one.
void MainWindow::setAudioType(int type, bool selectMenuRow)
{
    engineoptions::applyAudioType(type);

    // A click on the menu passes false, as that row is already the selected one.
    if (selectMenuRow && voiceMenu && type >= 0 && type <= 3)
        voiceMenu->selectItem(QString::fromUtf8(kAudioRows[type]));

    // Type 3 is the no-sound row; the meter drops to 0 at once instead of waiting for the next
    // tick.
    const bool closed = type == 3;
    if (closed)
        setLevel(0);
    writeIni("rec", "recAudioType", QString::number(type));
    ui->btn_rec_mic->setStyleSheet(audioStyle("btn_rec_mic", closed));
    ui->btn_rec_mic2->setStyleSheet(audioStyle("btn_rec_mic2", closed));
}

void MainWindow::VoiceMenuItemClick(const QString &itemName)
{
    // A text that matches no row sets no type, yet still becomes the button text below.
    for (int type = 0; type < 4; ++type)
        if (itemName == QString::fromUtf8(kAudioRows[type]))
            setAudioType(type, false);
    // A single ampersand would mark a shortcut.
    const QString shown = itemName == QStringLiteral("系统&麦克风") ? QStringLiteral("系统&&麦克风") : itemName;
    ui->btn_rec_mic->setText(shown);
    ui->btn_rec_mic2->setText(shown);
}

void MainWindow::HDMenuItemClick(int index)
{
    // An index outside the three rows changes nothing.
    if (index < 0 || index > 2)
        return;
    const MenuRow &row = kQualityRows[index];
    ui->btn_hd->setText(QString::fromUtf8(row.buttonText));
    engineoptions::applyVideoQuality(int(row.engineValue));
    // The row text is stored, not the engine value, so restoreQualityAndFrameRate can select it by
    // text.
    writeIni("rec", "recVideoQuality", QString::fromUtf8(row.rowText));
}

void MainWindow::FPSMenuItemClick(int index)
{
    if (index < 0 || index > 2)
        return;
    const MenuRow &row = kFrameRateRows[index];
    ui->btn_fps->setText(QString::fromUtf8(row.buttonText));
    engineoptions::applyVideoFrameRate(row.engineValue);
    writeIni("rec", "recVideoFrameRate", QString::fromUtf8(row.rowText));
}

// The main window's two meters and the floating bar's meter always show the same level.
void MainWindow::setLevel(int level)
{
    ui->verticalSlider->setValue(level);
    ui->verticalSlider_2->setValue(level);
    if (floatWnd)
        floatWnd->volumeSlider()->setValue(level);
}

// The settings file is read afresh on every tick, so a choice made by another
// path shows at once.
void MainWindow::voiceTimeOut()
{
    // A missing or unreadable audio type reads as 0, the system and microphone type.
    setLevel(engineoptions::soundLevel(iniInt("rec/recAudioType")));
}

void MainWindow::CameraMenuItemClick(const QString &itemName)
{
    // Off hides the name labels and stops a running camera; a device name shows and opens it.
    const bool off = itemName.contains(kCameraOff);
    if (off) {
        ui->label_cameraName->hide();
        ui->label_cameraName1->hide();
        ui->btn_rec_cam->setText(QStringLiteral("摄像头关"));
        ui->btn_rec_cam2->setText(QStringLiteral("摄像头关"));
        if (cameraWindow)
            cameraWindow->stopCamera();
    } else {
        // The name is elided to 100 px on the labels, while the tooltip keeps it whole.
        const QString shown = elideText(ui->label_cameraName->font(), itemName, 100);
        for (QLabel *label : {ui->label_cameraName, ui->label_cameraName1}) {
            label->show();
            label->setToolTip(itemName);
            label->setText(shown);
        }
        ui->btn_rec_cam->setText(QStringLiteral("摄像头开"));
        ui->btn_rec_cam2->setText(QStringLiteral("摄像头开"));
        showCamera(itemName);
    }
    // Both buttons get the same look, which follows the choice.
    ui->btn_rec_cam->setStyleSheet(cameraStyle("btn_rec_cam", !off));
    ui->btn_rec_cam2->setStyleSheet(cameraStyle("btn_rec_cam2", !off));
    ui->btn_rec_cam->update();
    ui->btn_rec_cam2->update();
}

// Shows the webcam window in the bottom-right corner of the chosen monitor
// (inclusive edges 20 px left of and 50 px above the monitor's) and opens the
// first camera of that description; none matching gives a camera without a
// device, which shows nothing.
void MainWindow::showCamera(const QString &description)
{
    if (!cameraWindow)
        return;
    cameraWindow->show();
    // The monitor is chosen by the monitor label's text, with the first screen as the fallback.
    const QRect monitor = monitorNamed(ui->label_screenName->text()).logical;
    // E.g. a monitor with right edge 1919 and a 320 px window gives x = 1919 - 20 - 320 + 1 =
    // 1580, so the window's right edge is 1899, 20 px in.
    cameraWindow->move(monitor.right() - 20 - cameraWindow->width() + 1,
                       monitor.bottom() - 50 - cameraWindow->height() + 1);
    // A default-constructed camera stays when no description matches.
    QCameraInfo chosen;
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    for (const QCameraInfo &camera : cameras)
        if (camera.description() == description) {
            chosen = camera;
            break;
        }
    // The first camera with that description is used; the cameras are listed afresh, so one added
    // since the menu was built can still match.
    cameraWindow->openCamera(chosen);
}

void MainWindow::closeCameraSlot()
{
    // Selecting the off row puts the menu back to off; the window's size is then fitted.
    if (cameraMenu)
        cameraMenu->selectItem(kCameraOff);
    resizeWnd();
}

void MainWindow::openMenuAt(PopMenuWidgetBase *menu, QWidget *button)
{
    if (!menu)
        return;
    // The menu opens 100 px right of and 10 px below the button's top-left corner, in global
    // coordinates.
    menu->move(button->mapToGlobal(QPoint(0, 0)) + QPoint(100, 10));
    menu->setFocus(Qt::OtherFocusReason);
    menu->raise();
    menu->show();
    // The layout is refreshed after showing, so rows selected while it was hidden are drawn.
    menu->refreshLayout();
}

void MainWindow::on_btn_rec_mic_clicked()
{
    openMenuAt(voiceMenu, ui->btn_rec_mic);
}

void MainWindow::on_btn_rec_mic2_clicked()
{
    openMenuAt(voiceMenu, ui->btn_rec_mic2);
}

void MainWindow::on_btn_hd_clicked()
{
    openMenuAt(qualityMenu, ui->btn_hd);
}

void MainWindow::on_btn_fps_clicked()
{
    openMenuAt(frameRateMenu, ui->btn_fps);
}

// Unlike the second camera button, this one also refits the window and, with the camera window
// visible, moves the pointer 140 px right and 80 px below the button's corner.
void MainWindow::on_btn_rec_cam_clicked()
{
    if (!cameraMenu)
        return;
    openMenuAt(cameraMenu, ui->btn_rec_cam);
    resizeWnd();
    if (cameraWindow && cameraWindow->isVisible())
        QCursor::setPos(ui->btn_rec_cam->mapToGlobal(QPoint(0, 0)) + QPoint(140, 80));
}

void MainWindow::on_btn_rec_cam2_clicked()
{
    // Only opens the menu: no resize and no pointer move.
    openMenuAt(cameraMenu, ui->btn_rec_cam2);
}
