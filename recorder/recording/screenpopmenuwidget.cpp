// The capture-mode pop-up with its monitor sub-menus. GUI thread.
#include "recording/screenpopmenuwidget.h"
#include "ui_screenpopmenuwidget.h"

#include "recording/screenrect.h"
#include "store/settingsstore.h"
#include "windowkit/popmenuwidgetbase.h"
#include "windowkit/shadowscreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

namespace {

// These texts go out with ItemClick(QString), and setModeByText matches them; any other text
// counts as full screen.
const QString kFullScreen = QStringLiteral("全屏录制");
const QString kRegion = QStringLiteral("区域录制");
const QString kGame = QStringLiteral("游戏录制");
// Arrow icons for the rows that open a monitor sub-menu; the pressed icon shows while its row is
// hovered.
const QString kMore = QStringLiteral(":/Resources/menuwidget/icon_public_more.png");
const QString kMorePressed = QStringLiteral(":/Resources/menuwidget/icon_public_more_press.png");

// The label turns blue when its row is hovered or ticked, and white otherwise.
QString labelLook(bool blue)
{
    return QStringLiteral("color:%1;font-size:14px;font-family:\"微软雅黑\";")
        .arg(blue ? QStringLiteral("#389BFD") : QStringLiteral("#FFFFFF"));
}

QString arrowLook(bool pressed)
{
    return QStringLiteral("border-image:url(%1);").arg(pressed ? kMorePressed : kMore);
}

} // namespace

ScreenPopMenuWidget::ScreenPopMenuWidget(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::ScreenPopMenuWidget)
{
    // While this is set, chooseMonitor returns at once, so an ItemClick from a sub-menu that is
    // still being filled writes no settings and does not hide the pop-up.
    constructing = true;
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Popup closes the pop-up when the user clicks outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // The row frames report Enter and mouse release to eventFilter: frame_2 is full screen,
    // frame_4 is region and frame_3 is game.
    for (QWidget *watched : {static_cast<QWidget *>(ui->frame_2), static_cast<QWidget *>(ui->frame_3),
                             static_cast<QWidget *>(ui->frame_4), static_cast<QWidget *>(ui->frame)})
        watched->installEventFilter(this);

    // With fewer than two monitors, screenMenu and gameScreenMenu stay null and the arrows hide. A
    // release on the full-screen or game row then chooses directly, but only when exactly one
    // monitor exists.
    if (screenRectMap.size() < 2) {
        ui->icon_next->hide();
        ui->icon_next_2->hide();
        ui->icon_next_3->hide();
    } else {
        // These menus have no parent, so they are top-level windows placed by global position; the
        // destructor deletes them.
        screenMenu = new PopMenuWidgetBase(nullptr);
        gameScreenMenu = new PopMenuWidgetBase(nullptr);
        connect(screenMenu, qOverload<QString>(&PopMenuWidgetBase::ItemClick), this,
                &ScreenPopMenuWidget::childItemClick);
        connect(gameScreenMenu, qOverload<QString>(&PopMenuWidgetBase::ItemClick), this,
                &ScreenPopMenuWidget::childItemClickGame);
        const QString stored = readIni(QStringLiteral("rec/screenName"));
        for (PopMenuWidgetBase *menu : {screenMenu, gameScreenMenu}) {
            menu->setTitle(false, QString());
            connect(menu, &PopMenuWidgetBase::leaveSignal, this, &ScreenPopMenuWidget::leaveSlot);
            connect(menu, &PopMenuWidgetBase::childWidgetEnterSignal, this, &ScreenPopMenuWidget::childWidgetEnterSlot);
            for (auto it = screenRectMap.cbegin(); it != screenRectMap.cend(); ++it)
                menu->addItem(it.key(), false);
            // The menu is 40 px tall per monitor plus 24; for example, three monitors give 120 ×
            // 144.
            menu->setMenuSize(120, 40 * screenRectMap.size() + 24);
            menu->selectItem(stored);
            menu->hide();
        }
    }
    // This shade is also top-level; childWidgetEnterSlot lays it over the monitor hovered in a
    // sub-menu.
    monitorShade = new ShadowScreen(nullptr);
    monitorShade->hide();
    constructing = false;
}

ScreenPopMenuWidget::~ScreenPopMenuWidget()
{
    delete ui;
    delete screenMenu;
    delete gameScreenMenu;
    delete monitorShade;
}

QWidget *ScreenPopMenuWidget::dragWidget()
{
    return ui->widget_home;
}

// A label stays blue while its tick shows, so the chosen mode keeps its colour while another row
// is hovered. Only the full-screen and game rows have arrows. isVisibleTo(this) reads the tick's
// own state even while the pop-up is hidden.
void ScreenPopMenuWidget::setHoverLook(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    QLabel *const labels[] = {ui->label_2, ui->label_4, ui->label_3};
    QWidget *const ticks[] = {ui->icon_select, ui->icon_select_3, ui->icon_select_2};
    for (int row = 0; row < 3; ++row)
        labels[row]->setStyleSheet(labelLook(row == mode || ticks[row]->isVisibleTo(this)));
    ui->icon_next->setStyleSheet(arrowLook(mode == 0));
    ui->icon_next_2->setStyleSheet(arrowLook(mode == 2));
}

void ScreenPopMenuWidget::setMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    // Exactly one tick shows: icon_select for full screen, icon_select_3 for region and
    // icon_select_2 for game.
    ui->icon_select->setVisible(mode == 0);
    ui->icon_select_3->setVisible(mode == 1);
    ui->icon_select_2->setVisible(mode == 2);
    setHoverLook(mode);
}

void ScreenPopMenuWidget::setModeByText(const QString &text)
{
    setMode(text == kRegion ? 1 : text == kGame ? 2 : 0);
}

void ScreenPopMenuWidget::resizeMenu(int width, int height)
{
    resize(width, height);
}

void ScreenPopMenuWidget::openSubMenu(PopMenuWidgetBase *menu, QWidget *row)
{
    // The stored monitor is selected again on each opening, since chooseMonitor may have changed
    // it since the last one.
    menu->selectItem(readIni(QStringLiteral("rec/screenName")));
    // The sub-menu is placed 130 px to the right of the row's top-left corner on screen.
    menu->move(row->mapToGlobal(QPoint(0, 0)) + QPoint(130, 0));
    menu->show();
}

// The tick and colours change first, then the int overload of ItemClick is emitted before the text
// one.
void ScreenPopMenuWidget::choose(int mode, const QString &text)
{
    setMode(mode);
    emit ItemClick(mode);
    emit ItemClick(text);
}

bool ScreenPopMenuWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == ui->frame_2) {
            setHoverLook(0);
            // The sub-menu opens only when it is hidden, so entering the row again does not move
            // it. Focus then returns to the pop-up.
            if (screenMenu && screenMenu->isHidden()) {
                openSubMenu(screenMenu, ui->frame_2);
                setFocus(Qt::OtherFocusReason);
            }
        } else if (watched == ui->frame_4) {
            setHoverLook(1);
        } else if (watched == ui->frame_3) {
            setHoverLook(2);
            if (gameScreenMenu && gameScreenMenu->isHidden())
                openSubMenu(gameScreenMenu, ui->frame_3);
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The region row always chooses. Full screen and game choose here only with exactly one
        // monitor; with several, the choice arrives through childItemClick or childItemClickGame,
        // and with none, nothing is chosen.
        if (watched == ui->frame_4)
            choose(1, kRegion);
        else if (watched == ui->frame_2 && screenRectMap.size() == 1)
            choose(0, kFullScreen);
        else if (watched == ui->frame_3 && screenRectMap.size() == 1)
            choose(2, kGame);
    }
    // Returning false lets the watched frames still handle every event.
    return false;
}

void ScreenPopMenuWidget::chooseMonitor(const QString &name, int mode, const QString &text)
{
    if (constructing)
        return;
    // The pop-up hides before the settings are written. The monitor's capture rectangle becomes
    // recRegion, so the recording then takes that monitor.
    hide();
    const ScreenRect r = screenRectMap.value(name);
    writeIni(QStringLiteral("rec"), QStringLiteral("screenName"), name);
    storeRecRegion(r.left, r.top, r.right, r.bottom);
    choose(mode, text);
}

void ScreenPopMenuWidget::childItemClick(QString name)
{
    chooseMonitor(name, 0, kFullScreen);
}

void ScreenPopMenuWidget::childItemClickGame(QString name)
{
    chooseMonitor(name, 2, kGame);
}

void ScreenPopMenuWidget::childWidgetEnterSlot(QString name)
{
    if (!name.contains(QStringLiteral("显示器")))
        return;
    // The monitor number picks the screen whose ratio turns the physical capture size into the
    // shade's logical size. For example, 3840 physical pixels at ratio 2 give a shade 1920 wide.
    // The position uses left and top unchanged, because the capture rectangle keeps the logical
    // corner.
    const int number = monitorNumber(name);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // A number that names no screen counts as an unscaled one.
    const qreal ratio = number >= 1 && number <= screens.size() ? screens.at(number - 1)->devicePixelRatio() : 1.0;
    const ScreenRect r = screenRectMap.value(name);
    qDebug() << "*************" << r.left << r.top << r.right - r.left + 1 << r.bottom - r.top + 1;
    monitorShade->resize(int((r.right - r.left + 1) / ratio), int((r.bottom - r.top + 1) / ratio));
    monitorShade->move(r.left, r.top);
    monitorShade->show();
}

void ScreenPopMenuWidget::leaveSlot()
{
    // When the pointer leaves a sub-menu, the colours go back to the ticked mode; with no tick
    // showing, nothing changes.
    QWidget *const ticks[] = {ui->icon_select, ui->icon_select_3, ui->icon_select_2};
    for (int mode = 0; mode < 3; ++mode)
        if (ticks[mode]->isVisibleTo(this))
            setHoverLook(mode);
}
