// MainWindow, capture modes: full screen, region and game, the monitor
// sub-menus with their shades, and the region picker program.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "recording/engineoptions.h"
#include "recording/mainwindow_p.h"
#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/custommenu.h"
#include "windowkit/shadowscreen.h"

#include <QAction>
#include <QProcess>

using namespace mainwindow;

namespace {

// Empty means the default picker program beside the application.
QString regionPickerOverride;

} // namespace

QString MainWindow::regionPickerProgram()
{
    return regionPickerOverride.isEmpty() ? appDirPath() + "/Zonegrab" : regionPickerOverride;
}

void MainWindow::setRegionPickerProgram(const QString &path)
{
    regionPickerOverride = path;
}

void MainWindow::buildMonitors()
{
    // Fills screenRectMap, which buildCaptureMenus reads, so this must run first; each monitor
    // gets a shade keyed by monitorName(i + 1), numbering from 1, shown but set clear.
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    screenRectMap = buildScreenRectMap(screens);
    for (int i = 0; i < screens.size(); ++i) {
        const QString name = monitorName(i + 1);
        auto *shade = topLevels.adopt(new ShadowScreen(nullptr));
        shade->resize(screens.at(i).logical.size());
        shade->move(screens.at(i).logical.topLeft());
        shade->setClear(true);
        shade->show();
        shadowScreens.insert(name, shade);
    }
}

qreal MainWindow::screenPixelRatio(int index) const
{
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    // An index out of range yields 0; for example a monitor number of 0 gives index -1.
    return index >= 0 && index < screens.size() ? screens.at(index).devicePixelRatio : 0;
}

void MainWindow::buildCaptureMenus()
{
    screenRectMenu = new CustomMenu(this);
    screenRectMenu->setObjectName("ScreenRectMenu");
    regionAction = new QAction(kRegion, this);
    connect(regionAction, &QAction::triggered, this, &MainWindow::screenItemToggled);

    // With one monitor the three modes are plain actions and fullScreenMenu and gameMenu stay
    // null; with two or more, full screen and game become sub-menus that list every monitor.
    // setFullScreenMode and setGameScreenMode repeat this size check before touching the
    // sub-menus.
    if (screenRectMap.size() < 2) {
        fullScreenAction = new QAction(kFullScreen, this);
        gameAction = new QAction(kGame, this);
        connect(fullScreenAction, &QAction::triggered, this, &MainWindow::screenItemToggled);
        connect(gameAction, &QAction::triggered, this, &MainWindow::screenItemToggled);
        screenRectMenu->addAction(fullScreenAction);
        screenRectMenu->addAction(regionAction);
        screenRectMenu->addAction(gameAction);
    } else {
        fullScreenMenu = new CustomMenu(this);
        fullScreenMenu->setTitle(kFullScreen);
        fullScreenMenu->setIcon(QIcon(kSelectIcon));
        fullScreenMenu->setObjectName("FullScreenMenu");
        connect(fullScreenMenu, &QMenu::aboutToHide, this, &MainWindow::hideScreenFullScreen);
        gameMenu = new CustomMenu(this);
        gameMenu->setTitle(kGame);
        gameMenu->setObjectName("GameMenu");
        connect(gameMenu, &QMenu::aboutToHide, this, &MainWindow::hideScreenGame);
        screenRectMenu->addMenu(fullScreenMenu);
        screenRectMenu->addAction(regionAction);
        screenRectMenu->addMenu(gameMenu);
        // Monitor entries are checkable only so that the ticked one takes the
        // highlight colour of the style sheet; the tick itself is the icon.
        for (auto it = screenRectMap.constBegin(); it != screenRectMap.constEnd(); ++it) {
            QAction *full = fullScreenMenu->addAction(it.key());
            full->setCheckable(true);
            connect(full, &QAction::triggered, this, &MainWindow::screenItemFullScreenToggled);
            connect(full, &QAction::hovered, this, &MainWindow::screenItemHovered);
            QAction *game = gameMenu->addAction(it.key());
            game->setCheckable(true);
            connect(game, &QAction::triggered, this, &MainWindow::screenItemGameToggled);
            connect(game, &QAction::hovered, this, &MainWindow::screenItemHovered);
        }
        // 34 pixels per monitor plus 24: two monitors give 120 by 92.
        const QSize subSize(120, 34 * screenRectMap.size() + 24);
        fullScreenMenu->setFixedSize(subSize);
        gameMenu->setFixedSize(subSize);
    }
    screenRectMenu->setFixedSize(155, 164);
}

void MainWindow::restoreCaptureMode()
{
    const QString mode = readIni("rec/recScreenMode");
    // Nothing stored: full screen on the first monitor, and RecMenuItemClick then writes that
    // mode.
    if (mode.isEmpty()) {
        setRecMode(kFullScreen);
        setFullScreenMode(monitorName(1));
        RecMenuItemClick(kFullScreen);
        return;
    }
    ui->btn_rec_screen->setText(mode);
    setRecMode(mode);
    // The region frame shows the stored region without running the picker.
    if (mode == kRegion) {
        // The picker does not run at start-up; the frame shows the stored region.
        regionWindow->show();
        ui->label_screenName->hide();
    } else if (mode == kGame) {
        regionWindow->hide();
        RecMenuItemClick(mode);
    } else {
        regionWindow->hide();
        ui->label_screenName->setVisible(screenRectMap.size() >= 2);
        RecMenuItemClick(mode);
    }

    // Game is read after full screen, so if both keys are set, the game name wins the label and
    // the game tick; chooseMonitor normally leaves only one key set.
    if (screenRectMap.size() >= 2) {
        // Region mode names no monitor, as after choosing it from the menu;
        // the label still keeps the stored name for the floating bar.
        ui->label_screenName->setVisible(mode != kRegion);
        const QString full = readIni("rec/fullscreenName");
        const QString game = readIni("rec/gamescreenName");
        if (!full.isEmpty()) {
            ui->label_screenName->setText(full);
            setFullScreenMode(full);
        }
        if (!game.isEmpty()) {
            ui->label_screenName->setText(game);
            setGameScreenMode(game);
        }
        if (full.isEmpty() && game.isEmpty())
            setFullScreenMode(monitorName(1));
    }
}

void MainWindow::RecMenuItemClick(const QString &mode)
{
    ui->btn_rec_screen->setText(mode);
    // The window is minimised while the picker blocks, then restored, and the frame loads whatever
    // region the picker stored.
    if (mode == kRegion) {
        showMinimized();
        regionWindow->hide();
        runRegionPicker();
        showNormal();
        regionWindow->show();
        regionWindow->loadRegion();
        engineoptions::applyRegionCapture();
        writeIni("rec", "recScreenMode", mode);
        ui->label_screenName->hide();
        return;
    }
    // Any other text changes only the button text.
    if (mode != kFullScreen && mode != kGame)
        return;

    regionWindow->hide();
    engineoptions::applyScreenCapture(mode == kGame);
    writeIni("rec", "recScreenMode", mode);

    // With several monitors the window is centred on the chosen one and that monitor's rectangle
    // becomes the recorded region.
    if (screenRectMap.size() >= 2) {
        ui->label_screenName->show();
        const QString name = readIni(mode == kGame ? "rec/gamescreenName" : "rec/fullscreenName");
        if (!name.isEmpty())
            ui->label_screenName->setText(name);
        // A missing or absent monitor name means the first monitor, never a
        // zero ratio or an empty region.
        const ScreenRect rect = chosenScreenRect(screenRectMap, name);
        // monitorNumber counts from 1 while screenPixelRatio takes a 0-based index, hence the
        // minus one.
        const qreal ratio = screenPixelRatio(monitorNumber(rect.name) - 1);
        move(centeredWindowPos(rect, ratio, size()));
        writeRegion(rect);
        resizeWnd();
    } else {
        // With one monitor the first monitor's rectangle is always the region.
        writeRegion(screenRectMap.value(monitorName(1)));
    }
}

void MainWindow::setRecMode(const QString &mode)
{
    // Sub-menu entries are matched by their title and plain actions by their text, so exactly the
    // entries named mode get the tick icon.
    const auto actions = screenRectMenu->actions();
    for (QAction *action : actions) {
        const QString text = action->menu() ? action->menu()->title() : action->text();
        action->setIcon(QIcon(text == mode ? kSelectIcon : kClearIcon));
    }
}

// Ticks the monitor in the chosen sub-menu and clears the other one; only
// one of the two monitor keys is set after any choice.
static void chooseMonitor(QMenu *chosen, QMenu *other, const QString &chosenKey, const QString &otherKey,
                          const QString &name)
{
    writeIni("rec", chosenKey, name);
    writeIni("rec", otherKey, "");
    for (QAction *action : chosen->actions()) {
        action->setIcon(QIcon(action->text() == name ? kSelectIcon : kClearIcon));
        action->setChecked(action->text() == name);
    }
    for (QAction *action : other->actions()) {
        action->setIcon(QIcon(kClearIcon));
        action->setChecked(false);
    }
}

void MainWindow::setFullScreenMode(const QString &name)
{
    // With one monitor there are no sub-menus and no monitor name is stored.
    if (screenRectMap.size() >= 2)
        chooseMonitor(fullScreenMenu, gameMenu, "fullscreenName", "gamescreenName", name);
}

void MainWindow::setGameScreenMode(const QString &name)
{
    if (screenRectMap.size() >= 2)
        chooseMonitor(gameMenu, fullScreenMenu, "gamescreenName", "fullscreenName", name);
}

void MainWindow::screenItemToggled(bool)
{
    // Without a sending action, as in a direct call, nothing happens.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString text = action->text();
    setRecMode(text);
    RecMenuItemClick(text);
}

void MainWindow::screenItemFullScreenToggled(bool)
{
    setRecMode(kFullScreen);
    auto *action = qobject_cast<QAction *>(sender());
    if (action)
        setFullScreenMode(action->text());
    RecMenuItemClick(kFullScreen);
}

void MainWindow::screenItemGameToggled(bool)
{
    setRecMode(kGame);
    auto *action = qobject_cast<QAction *>(sender());
    if (action) {
        setGameScreenMode(action->text());
        // The game choice writes its monitor's region here; RecMenuItemClick then writes it again
        // from the stored name, and both writes give the same rectangle.
        writeRegion(screenRectMap.value(action->text()));
    }
    RecMenuItemClick(kGame);
}

void MainWindow::screenItemHovered()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // Only the shade of the hovered monitor is set clear; every other shade is not, so every
    // monitor but the hovered one is shaded.
    for (auto it = shadowScreens.begin(); it != shadowScreens.end(); ++it)
        it.value()->setClear(it.key() == action->text());
}

void MainWindow::hideScreenFullScreen()
{
    // Closing either sub-menu sets every shade clear again.
    for (ShadowScreen *shade : qAsConst(shadowScreens))
        shade->setClear(true);
}

void MainWindow::hideScreenGame()
{
    hideScreenFullScreen();
}

void MainWindow::showScreenItem() { }

void MainWindow::on_btn_rec_screen_clicked()
{
    screenRectMenu->popup(ui->btn_rec_screen->mapToGlobal(QPoint(0, 0)) + QPoint(100, 10));
}

void MainWindow::runRegionPicker()
{
    // Blocks the GUI thread while the user picks, at most 30 s.
    QProcess picker(this);
    picker.start(regionPickerProgram(), {appIniPath()}, QIODevice::ReadWrite);
    // A false wait from a process that is no longer running, such as one that failed to start,
    // falls through to the error check below; only a picker still running after 30 s is killed.
    if (!picker.waitForFinished(30000) && picker.state() != QProcess::NotRunning) {
        picker.kill();
        picker.waitForFinished(3000);
        return; // out of time: the user picked nothing
    }
    // 0: stored, 1: cancelled by the user. Anything else (it could not
    // store the rectangle, did not start, crashed) is told.
    if (picker.error() == QProcess::FailedToStart || picker.exitStatus() != QProcess::NormalExit
        || (picker.exitCode() != 0 && picker.exitCode() != 1))
        tellFailure(QStringLiteral("无法选取录制区域"), QStringLiteral("区域选取程序未能保存所选的区域。"));
}
