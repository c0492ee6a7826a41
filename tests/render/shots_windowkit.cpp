// The window kit's windows.
#include "shots.h"

#include "store/settingsstore.h"
#include "windowkit/aboutdialog.h"
#include "windowkit/autohidetipswnd.h"
#include "windowkit/custommenu.h"
#include "windowkit/exittipsdialog.h"
#include "windowkit/hoverbtnwidget.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/moredialog.h"
#include "windowkit/popmenuwidgetbase.h"
#include "windowkit/shadowscreen.h"
#include "windowkit/shadowwindow.h"
#include "windowkit/startdialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A dark panel standing in for the main window, for the widgets that live in one.
QWidget *host(const QSize &size)
{
    // A frameless top-level panel; the object name lets the #renderHost rule paint only the panel,
    // while the QLabel rule styles every label inside it.
    auto *panel = new QWidget(nullptr, Qt::FramelessWindowHint);
    panel->setObjectName(QStringLiteral("renderHost"));
    panel->setStyleSheet(QStringLiteral("#renderHost{background:#26272B;}"
                                        "QLabel{color:#FFFFFF;font-size:14px;font-family:\"微软雅黑\";}"));
    panel->resize(size);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("全屏录制  区域录制  游戏录制"), panel));
    layout->addStretch();
    return panel;
}

PopMenuWidgetBase *qualityMenu()
{
    // A 144×180 menu with a title and three items; selectItem matches by text, so its argument
    // must equal one of the added items exactly.
    auto *menu = new PopMenuWidgetBase;
    menu->setMenuSize(144, 180);
    menu->setTitle(true, QStringLiteral("画质："));
    menu->addItem(QStringLiteral("原画"), false);
    menu->addItem(QStringLiteral("高清"), false);
    menu->addItem(QStringLiteral("标清（适合网络分享的较小文件）"), false);
    menu->selectItem(QStringLiteral("高清"));
    return menu;
}

ExitTipsDialog *exitTips(const char *endId)
{
    // The end id is written to the ini before the dialog is constructed; one shot each for "1",
    // "2" and "3".
    writeIni(QStringLiteral("control"), QStringLiteral("recEndTimer_endId"), QString::fromLatin1(endId));
    auto *notice = new ExitTipsDialog;
    // The real timer is stopped first and the timeout slot is then called a fixed 17 times by
    // hand, so every run shows the same point of the countdown whatever the shot's timing.
    notice->countdownTimer()->stop();
    for (int i = 0; i < 17; ++i)
        notice->timeOutSlot();
    return notice;
}

} // namespace

CORRABEC_SHOT("messageboxdialog", [] {
    auto *box = new MessageBoxDialog;
    box->setText(QStringLiteral("确定退出软件吗？"), QStringLiteral("正在录制的视频将会保存"));
    return box;
});
CORRABEC_SHOT("messageboxdialog_own_buttons", [] {
    auto *box = new MessageBoxDialog;
    box->setText(QStringLiteral("确定删除该视频吗？"), QStringLiteral("删除后视频文件将无法恢复"),
                 QStringLiteral("删除"), QStringLiteral("保留"));
    return box;
});
CORRABEC_SHOT("exittipsdialog_exit", [] { return exitTips("1"); });
CORRABEC_SHOT("exittipsdialog_sleep", [] { return exitTips("2"); });
CORRABEC_SHOT("exittipsdialog_shutdown", [] { return exitTips("3"); });
CORRABEC_SHOT("startdialog", [] {
    auto *splash = new StartDialog;
    // Stopping the close timer leaves the splash untouched by that timer until the shot is taken.
    splash->closeTimer()->stop();
    return splash;
});
CORRABEC_SHOT("aboutdialog", [] { return new AboutDialog; });
CORRABEC_SHOT("moredialog", [] { return new MoreDialog; });
CORRABEC_SHOT("popmenuwidgetbase", [] { return qualityMenu(); });
CORRABEC_SHOT("popmenuwidgetbase_tips", [] {
    // Reuses the quality menu, retitles it and shows its tips; refreshLayout runs after both
    // changes so they are laid out before the shot.
    auto *menu = qualityMenu();
    menu->setTitle(true, QStringLiteral("帧率："));
    menu->setTipsVisible(true);
    menu->refreshLayout();
    return menu;
});
CORRABEC_SHOT("custommenu", [] {
    auto *menu = new CustomMenu;
    // The object name scopes the style sheet below to this menu and its items; a selected item
    // only turns blue, with no background.
    menu->setObjectName(QStringLiteral("FullScreenMenu"));
    menu->setStyleSheet(
        QStringLiteral("#FullScreenMenu{background:#34353A;border:2px solid #414244;border-radius:8px;padding:6px 0;}"
                       "#FullScreenMenu::item{color:#FFFFFF;font-size:14px;font-family:\"微软雅黑\";padding:8px 24px;}"
                       "#FullScreenMenu::item:selected{color:#389BFD;background:transparent;}"));
    menu->addAction(QStringLiteral("显示器1"));
    menu->addAction(QStringLiteral("显示器2"));
    // adjustSize fits the menu to its two actions, since nothing pops it up at a point here.
    menu->adjustSize();
    return menu;
});
CORRABEC_SHOT("shadowscreen_dim", [] {
    auto *shade = new ShadowScreen;
    shade->resize(480, 300);
    // The two shadow-screen shots differ only in the flag passed to setClear.
    shade->setClear(false);
    return shade;
});
CORRABEC_SHOT("shadowscreen_clear", [] {
    auto *shade = new ShadowScreen;
    shade->resize(480, 300);
    shade->setClear(true);
    return shade;
});
CORRABEC_SHOT("shadowwindow_main", [] {
    QWidget *panel = host(QSize(500, 340));
    auto *shade = new ShadowWindow(panel);
    shade->setObjectName(QStringLiteral("ShadowWindowObj"));
    shade->setStyleSheet(QStringLiteral("#ShadowWindowObj{background-color: rgba(0, 0, 0, 40%);border-radius:10px;}"));
    // Inset by 8 px on each side: the 500×340 panel gives a 484×324 shade at (8, 8).
    shade->setGeometry(panel->rect().adjusted(8, 8, -8, -8));
    return static_cast<QWidget *>(shade);
});
CORRABEC_SHOT("autohidetipswnd", [] { return new AutoHideTipsWnd; });
CORRABEC_SHOT("hoverbtnwidget", [] {
    QWidget *panel = host(QSize(420, 160));
    auto *icon = new hoverBtnWidget(panel);
    icon->move(40, 50);
    // Show its tip as the pointer would, once the panel is up.
    QTimer::singleShot(200, icon, [icon] {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(icon, &enter);
    });
    return static_cast<QWidget *>(icon);
});
