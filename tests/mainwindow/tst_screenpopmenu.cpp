// The monitor pop-up menu widget with one and with two monitors: what a
// click chooses, the monitor sub-menus, the keys a choice writes, the shade.
#include "mainwindowtesting.h"

#include "recording/screenpopmenuwidget.h"
#include "recording/screenrect.h"
#include "store/settingsstore.h"
#include "windowkit/popmenuwidgetbase.h"
#include "windowkit/shadowscreen.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Builds `count` screens of 1920x1080 at scale 1.0 side by side, so monitor i spans x from 1920*i
// to 1920*i+1919: with two, the second runs from 1920 to 3839. The map is global, so every test
// sets it before building a menu, and cleanup clears it.
void useMonitors(int count)
{
    QVector<ScreenGeometry> screens;
    for (int i = 0; i < count; ++i)
        screens.append({QRect(1920 * i, 0, 1920, 1080), 1.0});
    screenRectMap = buildScreenRectMap(screens);
}

// Sends only a left-button release at (5, 5) in the row's own coordinates, with no press before
// it, so a row under test must choose on the release alone.
void release(QWidget *row)
{
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &up);
}

// Sends an enter event straight to the row, so the menu takes the pointer as over that row without
// any real mouse movement; this is how a monitor sub-menu is opened.
void enter(QWidget *row)
{
    QEnterEvent in(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &in);
}

using Choice = QPair<int, QString>;

} // namespace

class TestScreenPopMenu : public QObject
{
    Q_OBJECT

private slots:
    // Removing the settings file means every key read later was written by the test that reads it.
    void init() { QFile::remove(appIniPath()); }
    void cleanup() { screenRectMap.clear(); }

    // Which rows choose by a click: all three with one monitor, only the
    // region row with two.
    void clickChooses_data()
    {
        // A mode of -1 marks a row that reports no choice when clicked.
        QTest::addColumn<int>("monitors");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("mode");
        QTest::newRow("one: full screen") << 1 << "frame_2" << 0;
        QTest::newRow("one: region") << 1 << "frame_4" << 1;
        QTest::newRow("one: game") << 1 << "frame_3" << 2;
        QTest::newRow("two: full screen") << 2 << "frame_2" << -1;
        QTest::newRow("two: region") << 2 << "frame_4" << 1;
        QTest::newRow("two: game") << 2 << "frame_3" << -1;
    }
    void clickChooses()
    {
        QFETCH(int, monitors);
        QFETCH(QString, row);
        QFETCH(int, mode);
        useMonitors(monitors);
        ScreenPopMenuWidget menu;
        menu.show();
        // With two monitors the full-screen row gets a monitor sub-menu and its arrow icon shows;
        // with one monitor it has neither.
        QCOMPARE(menu.fullScreenMenu() != nullptr, monitors > 1);
        QCOMPARE(formChild(&menu, "icon_next")->isVisible(), monitors > 1);
        QList<Choice> choices;
        int index = -1;
        // The int signal must arrive before the string one: the int handler keeps the index and
        // the string handler pairs it with the text. If the order were reversed, the first choice
        // would pair the text with -1.
        connect(&menu, qOverload<int>(&ScreenPopMenuWidget::ItemClick), [&index](int i) { index = i; });
        connect(&menu, qOverload<QString>(&ScreenPopMenuWidget::ItemClick), [&](const QString &text) {
            choices.append({index, text});
        });
        release(formChild(&menu, row.toLatin1().constData()));
        // Indexed by mode: 0 is full screen, 1 region, 2 game, as in the data rows.
        const QString texts[] = {"全屏录制", "区域录制", "游戏录制"};
        if (mode < 0) {
            QVERIFY(choices.isEmpty());
            return;
        }
        // Exactly one choice is reported, so a click emits each signal once.
        QCOMPARE(choices, QList<Choice>({{mode, texts[mode]}}));
        // Only the chosen row keeps its tick.
        const char *ticks[] = {"icon_select", "icon_select_3", "icon_select_2"};
        for (int m = 0; m < 3; ++m)
            QCOMPARE(formChild(&menu, ticks[m])->isVisible(), m == mode);
    }

    // Either sub-menu's choice writes the same keys and names its mode.
    void monitorChoiceWritesTheRegion_data()
    {
        QTest::addColumn<bool>("game");
        QTest::newRow("full screen") << false;
        QTest::newRow("game") << true;
    }
    void monitorChoiceWritesTheRegion()
    {
        QFETCH(bool, game);
        useMonitors(2);
        ScreenPopMenuWidget menu;
        menu.show();
        // Two monitors give both rows a sub-menu; each holds one row per monitor, hence the count
        // of 2, and starts hidden.
        PopMenuWidgetBase *sub = game ? menu.gameMenu() : menu.fullScreenMenu();
        QVERIFY(sub && sub->isHidden());
        QCOMPARE(sub->count(), 2);
        QCOMPARE(sub->size(), QSize(120, 104));
        // Entering the owning row is what shows its sub-menu.
        enter(formChild(&menu, game ? "frame_3" : "frame_2"));
        QVERIFY(sub->isVisible());

        QList<Choice> choices;
        int index = -1;
        connect(&menu, qOverload<int>(&ScreenPopMenuWidget::ItemClick), [&index](int i) { index = i; });
        connect(&menu, qOverload<QString>(&ScreenPopMenuWidget::ItemClick), [&](const QString &text) {
            choices.append({index, text});
        });
        // The sub-menu's choice is called directly with the second monitor's name, as its row
        // would report it.
        if (game)
            menu.childItemClickGame(QStringLiteral("显示器2"));
        else
            menu.childItemClick(QStringLiteral("显示器2"));
        // A monitor choice also hides the whole menu.
        QVERIFY(!menu.isVisible());
        QCOMPARE(readIni("rec/screenName"), QStringLiteral("显示器2"));
        // The edges are inclusive: left 1920 is where the second monitor starts, right is 1920 +
        // 1920 - 1 = 3839 and bottom is 1080 - 1 = 1079.
        QCOMPARE(readIni("recRegion/left"), QString("1920"));
        QCOMPARE(readIni("recRegion/top"), QString("0"));
        QCOMPARE(readIni("recRegion/right"), QString("3839"));
        QCOMPARE(readIni("recRegion/bottom"), QString("1079"));
        // The game sub-menu reports mode 2 and the full-screen one reports mode 0, each with its
        // own text.
        QCOMPARE(choices, QList<Choice>({{game ? 2 : 0, game ? "游戏录制" : "全屏录制"}}));
    }

    void hoveredMonitorIsShaded()
    {
        useMonitors(2);
        ScreenPopMenuWidget menu;
        // The shade takes the hovered monitor's rectangle; a name that matches no monitor leaves
        // it where it was.
        menu.childWidgetEnterSlot(QStringLiteral("显示器2"));
        QCOMPARE(menu.shade()->geometry(), QRect(1920, 0, 1920, 1080));
        menu.childWidgetEnterSlot(QStringLiteral("not a monitor"));
        QCOMPARE(menu.shade()->geometry(), QRect(1920, 0, 1920, 1080));
    }

    // The hover look follows the pointer and returns to the ticked row.
    void hoverLook()
    {
        // With one monitor neither row has a sub-menu, so only the looks and ticks are at stake.
        useMonitors(1);
        ScreenPopMenuWidget menu;
        // Mode 2 ticks the game row (label_3), so that row keeps the blue text whatever is
        // hovered.
        menu.setMode(2);
        // Hovering row 0 turns the full-screen label blue and gives icon_next its pressed image,
        // while the region label stays white.
        menu.setHoverLook(0);
        QVERIFY(formChild<QLabel>(&menu, "label_2")->styleSheet().contains("#389BFD"));
        QVERIFY(formChild<QLabel>(&menu, "label_3")->styleSheet().contains("#389BFD")); // ticked
        QVERIFY(formChild<QLabel>(&menu, "label_4")->styleSheet().contains("#FFFFFF"));
        QVERIFY(formChild(&menu, "icon_next")->styleSheet().contains("icon_public_more_press.png"));
        // Leaving returns the look to the ticked game row: the full-screen label turns white again
        // and icon_next_2 takes the pressed image.
        menu.leaveSlot();
        QVERIFY(formChild<QLabel>(&menu, "label_2")->styleSheet().contains("#FFFFFF"));
        QVERIFY(formChild(&menu, "icon_next_2")->styleSheet().contains("icon_public_more_press.png"));
        // Choosing by text moves the tick to the region row. isVisibleTo is used because the menu
        // is never shown.
        menu.setModeByText(QStringLiteral("区域录制"));
        QVERIFY(formChild(&menu, "icon_select_3")->isVisibleTo(&menu));
        QVERIFY(!formChild(&menu, "icon_select_2")->isVisibleTo(&menu));
    }
};

QTEST_MAIN(TestScreenPopMenu)
#include "tst_screenpopmenu.moc"
