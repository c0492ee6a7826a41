// Capture modes and monitors of the main window for one, two and three
// monitors, laid out through the monitor seam.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "recording/regionwnd.h"
#include "scnlibdouble.h"
#include "store/settingsstore.h"
#include "windowkit/custommenu.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

// Registering the vector type as a metatype lets QTest::addColumn and QFETCH carry whole monitor
// layouts as test data.
Q_DECLARE_METATYPE(QVector<ScreenGeometry>)

namespace {

// A single 1920x1080 monitor at ratio 1, so its recorded region is 0,0,1919,1079.
const QVector<ScreenGeometry> oneMonitor{{QRect(0, 0, 1920, 1080), 1.0}};
// The second monitor sits right of the first at ratio 2. Its recorded region keeps the logical
// left and top but doubles width and height: 1920 + 2560 - 1 = 4479 and 1440 - 1 = 1439.
const QVector<ScreenGeometry> twoMonitors{{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 720), 2.0}};
// Three monitors: one left of the origin with negative x, and one below the first at ratio 1.5.
// That one records 0,1080 to 0 + 2400 - 1, 1080 + 1350 - 1, which is 2399,2429.
const QVector<ScreenGeometry> threeMonitors{
    {QRect(0, 0, 1920, 1080), 1.0}, {QRect(-1280, 0, 1280, 1024), 1.0}, {QRect(0, 1080, 1600, 900), 1.5}};

// Reads the four recRegion keys in the order left, top, right, bottom and joins them with commas,
// so the rows can compare the stored region as one string such as "0,0,1919,1079".
QString region()
{
    // The order of the list fixes the order of the fields in the string that the expected values
    // use.
    return QStringList{readIni("recRegion/left"), readIni("recRegion/top"), readIni("recRegion/right"),
                       readIni("recRegion/bottom")}
        .join(',');
}

// An entry that opens a sub-menu is matched by that sub-menu's title, because its own text may not
// carry the name. The first match wins, and nullptr comes back when nothing matches.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if ((a->menu() ? a->menu()->title() : a->text()) == text)
            return a;
    return nullptr;
}

// Pixels of a colour (within the anti-aliasing of text edges) in an area.
int pixelsLike(const QImage &image, const QRect &area, QColor colour)
{
    int n = 0;
    // Clipping to the image first keeps pixelColor inside the picture. An area wholly outside
    // gives an empty rectangle and a count of 0.
    const QRect in = area & image.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only when it is nearly opaque (alpha above 240) and each channel lies
            // within 11 of the wanted colour, so anti-aliased text edges still match.
            if (c.alpha() > 240 && qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12
                && qAbs(c.blue() - colour.blue()) < 12)
                ++n;
        }
    return n;
}

// A menu drawn as it shows, with one entry under the pointer (or none).
QImage drawn(QMenu *menu, QAction *active)
{
    // Setting the active action makes the grab draw that entry's hover look. Passing nullptr draws
    // every entry idle.
    menu->setActiveAction(active);
    // Converting to ARGB32 gives every grab the same pixel format for the colour checks in
    // pixelsLike.
    return menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each slot builds a fresh MainWindow over an ini file rebuilt in init. Monitor layouts are
// injected through overrideScreenGeometries, and engine calls are read back from ScnLibDouble.
class TestCaptureModes : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Holds the fake picker script, its marker file and the save folder for the whole run.
    QTemporaryDir scratch;
    // A file whose presence shows that the fake region picker ran. Tests assert its absence when a
    // mode is restored and its presence when region mode is picked from the menu.
    QString pickerMarker;

    // Looks up a child of the current window by object name through formChild, typed as T (QWidget
    // unless given).
    template <typename T = QWidget>
    T *w(const char *name)
    {
        // Valid only while window holds a MainWindow, that is, after a test has built one.
        return formChild<T>(window.get(), name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        pickerMarker = scratch.filePath("picker-ran");
        // Installed once for all tests. init only deletes the marker, so each test starts with the
        // picker not yet run.
        QVERIFY(installFakeRegionPicker(scratch.filePath("zonegrab.sh"), pickerMarker));
    }

    void init()
    {
        // Clears the engine double's recorded calls, so callTexts sees only this test's calls.
        ScnLibDouble::reset();
        // The ini file is removed before recDir is written, so recDir is the only stored key at
        // the start of each test.
        QFile::remove(appIniPath());
        QFile::remove(pickerMarker);
        writeIni("rec", "recDir", scratch.filePath("save"));
    }

    void cleanup()
    {
        // The window is destroyed before leftover top-levels are deleted, and the screen override
        // is cleared last, so the next test starts with the real layout.
        window.reset();
        deleteLeftoverWindows();
        clearScreenGeometriesOverride();
    }

    // Each row gives a monitor layout and the stored mode and monitor names. It also gives the
    // region, label, game flag and names expected once the window has restored them.
    void restoredMode_data()
    {
        QTest::addColumn<QVector<ScreenGeometry>>("screens");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("gameName");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("gameFlag");
        QTest::addColumn<QString>("fullAfter");
        QTest::addColumn<QString>("gameAfter");

        // clang-format off
        QTest::newRow("1 monitor, first start") << oneMonitor << "" << "" << "" << "0,0,1919,1079" << "" << 0 << ""
                                                << "";
        // With one monitor the game flag is 1 but no monitor name is shown or stored.
        QTest::newRow("1 monitor, game") << oneMonitor << "游戏录制" << "" << "" << "0,0,1919,1079" << "" << 1 << ""
                                         << "";
        QTest::newRow("2 monitors, first start")
            << twoMonitors << "" << "" << "" << "0,0,1919,1079" << "显示器1" << 0 << "显示器1" << "";
        // This row holds the ratio-2 worked example from twoMonitors: the stored region spans
        // 2560x1440 physical pixels.
        QTest::newRow("2 monitors, full screen on the second at ratio 2")
            << twoMonitors << "全屏录制" << "显示器2" << "" << "1920,0,4479,1439" << "显示器2" << 0 << "显示器2" << "";
        // Full-screen mode stored without a monitor name: the first monitor,
        // never a zero ratio or an empty region.
        QTest::newRow("2 monitors, full screen without a stored name")
            << twoMonitors << "全屏录制" << "" << "" << "0,0,1919,1079" << "" << 0 << "显示器1" << "";
        // The third monitor at ratio 1.5 gives 0,1080,2399,2429, and only the game name is kept.
        QTest::newRow("3 monitors, game on the third")
            << threeMonitors << "游戏录制" << "" << "显示器3" << "0,1080,2399,2429" << "显示器3" << 1 << ""
            << "显示器3";
        QTest::newRow("3 monitors, full screen on the left one")
            << threeMonitors << "全屏录制" << "显示器2" << "" << "-1280,0,-1,1023" << "显示器2" << 0 << "显示器2" << "";
        // A stored name with no matching monitor still yields the first monitor's region, while
        // the name itself is kept in the label and the ini file.
        QTest::newRow("3 monitors, stored name of a monitor now gone")
            << threeMonitors << "全屏录制" << "显示器7" << "" << "0,0,1919,1079" << "显示器7" << 0 << "显示器7" << "";
        // clang-format on
    }

    // Builds the window over the prepared ini and checks what its constructor restored: the region
    // keys, mode, button text, label, kept names and the last game-mode call to the engine.
    void restoredMode()
    {
        QFETCH(QVector<ScreenGeometry>, screens);
        QFETCH(QString, mode);
        QFETCH(QString, fullName);
        QFETCH(QString, gameName);
        QFETCH(QString, region);
        QFETCH(QString, label);
        QFETCH(int, gameFlag);
        QFETCH(QString, fullAfter);
        QFETCH(QString, gameAfter);
        overrideScreenGeometries(screens);
        // An empty mode writes no key at all, so this case tests the default for a first start.
        if (!mode.isEmpty())
            writeIni("rec", "recScreenMode", mode);
        writeIni("rec", "fullscreenName", fullName);
        writeIni("rec", "gamescreenName", gameName);

        window.reset(new MainWindow());
        // screenRectMap holds one entry per overridden monitor.
        QCOMPARE(screenRectMap.size(), screens.size());
        QCOMPARE(::region(), region);
        // With no stored mode the window falls back to full-screen mode and writes it back.
        QCOMPARE(readIni("rec/recScreenMode"), mode.isEmpty() ? QString("全屏录制") : mode);
        QCOMPARE(w<QPushButton>("btn_rec_screen")->text(), mode.isEmpty() ? QString("全屏录制") : mode);
        QCOMPARE(w<QLabel>("label_screenName")->text(), label);
        QCOMPARE(readIni("rec/fullscreenName"), fullAfter);
        QCOMPARE(readIni("rec/gamescreenName"), gameAfter);
        const auto flags = ScnLibDouble::callTexts("ScnLib_EnableGameCaptureMode");
        QVERIFY(!flags.empty());
        // Only the last game-mode call counts, because the constructor may call it more than once.
        // For example, row "1 monitor, game" expects "ScnLib_EnableGameCaptureMode(1)".
        QCOMPARE(QString::fromStdString(flags.back()), QString("ScnLib_EnableGameCaptureMode(%1)").arg(gameFlag));
        // Restoring a mode at start must never run the region picker.
        QVERIFY(!QFile::exists(pickerMarker));
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame && frame->isHidden());
        // The centring check needs several monitors; with one there is no choice to verify.
        if (screens.size() >= 2) {
            // The window is centred on the chosen monitor.
            const ScreenRect chosen =
                chosenScreenRect(screenRectMap, readIni("rec/fullscreenName") + readIni("rec/gamescreenName"));
            // Monitor names are numbered from 1, hence the - 1 index into the layout.
            const QRect logical = screens.at(monitorNumber(chosen.name) - 1).logical;
            QVERIFY2(logical.contains(window->geometry().center(), false),
                     qPrintable(QString("%1,%2").arg(window->x()).arg(window->y())));
        }
    }

    // Fixed gaps of the form stay at their width however wide the row is;
    // only the stretches take the rest. "^" and "$" name the start and end of
    // the row that holds the other widget.
    void formGaps_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("gap");
        QTest::newRow("before the first capture button") << "^widget"
                                                         << "widget_screen_btn" << 20;
        QTest::newRow("after the last capture button") << "btn_fps"
                                                       << "$widget" << 20;
        QTest::newRow("before the login button") << "^widget_top_right"
                                                 << "btn_login" << 32;
        // Logged out, the user name is hidden; the gaps on both sides stay.
        QTest::newRow("login to settings") << "btn_login"
                                           << "btn_settings" << 4 + 12;
        QTest::newRow("settings to more") << "btn_settings"
                                          << "btn_more" << 12;
        QTest::newRow("more to minimise") << "btn_more"
                                          << "btn_min" << 12;
        QTest::newRow("minimise to close") << "btn_min"
                                           << "btn_close" << 12;
        QTest::newRow("recorded videos to save folder") << "btn_reclist"
                                                        << "btn_savepath" << 16;
        QTest::newRow("save folder to brush") << "btn_savepath"
                                              << "btn_paint" << 16;
        QTest::newRow("brush to timed recording") << "btn_paint"
                                                  << "btn_rectimer" << 16;
    }
    // Positions are mapped into the window's coordinates, so widgets in different nested layouts
    // can be compared.
    void formGaps()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, gap);
        window.reset(new MainWindow());
        window->show();
        // Layout geometry is final only after the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto x = [this](const QString &name) {
            return w(name.toLatin1().constData())->mapTo(window.get(), QPoint()).x();
        };
        int start, end;
        if (left.startsWith('^'))
            start = x(left.mid(1));
        else
            start = x(left) + w(left.toLatin1().constData())->width();
        if (right.startsWith('$'))
            end = x(right.mid(1)) + w(right.mid(1).toLatin1().constData())->width();
        else
            end = x(right);
        QCOMPARE(end - start, gap);
    }

    void moreButtonLeadsToTheAboutBox()
    {
        window.reset(new MainWindow());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *more = window->findChild<QPushButton *>("btn_more");
        QVERIFY(more);
        QTest::mouseClick(more, Qt::LeftButton);
        auto *popup = window->findChild<QWidget *>("moreDialog");
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        // The popup opens 40 px left of and 30 px below the more button's top-left corner on
        // screen.
        QCOMPARE(popup->pos(), more->mapToGlobal(QPoint(0, 0)) + QPoint(-40, 30));

        // "关于" opens the about box modally over the shaded window.
        bool aboutShown = false, shaded = false;
        // The about box is modal, so the click below does not return while it is open. This timer
        // samples the box and the shade from inside its loop, then rejects the box to end the
        // loop.
        QTimer::singleShot(300, [&] {
            auto *about = window->findChild<QDialog *>("aboutDialog");
            aboutShown = about && about->isVisible();
            // "ShadowWindowObj" is looked up by name and must exist by the time the timer fires.
            shaded = window->findChild<QWidget *>("ShadowWindowObj")->isVisible();
            if (about)
                about->reject();
        });
        auto *aboutButton = popup->findChild<QPushButton *>("btn_about");
        QVERIFY(aboutButton);
        QTest::mouseClick(aboutButton, Qt::LeftButton);
        QTRY_VERIFY(aboutShown);
        QVERIFY(shaded);
        // The shade goes away once the about box has closed.
        QVERIFY(!window->findChild<QWidget *>("ShadowWindowObj")->isVisible());
    }

    // A stored region-mode start restores the keys as they are and shows the region frame without
    // running the picker.
    void regionModeRestoredWithoutPicking()
    {
        overrideScreenGeometries(threeMonitors);
        writeIni("rec", "recScreenMode", "区域录制");
        writeIni("rec", "fullscreenName", "显示器2");
        storeRegionKeys(QRect(QPoint(100, 100), QPoint(899, 699)));
        window.reset(new MainWindow());
        QVERIFY(!QFile::exists(pickerMarker));
        QCOMPARE(region(), QString("100,100,899,699"));
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame && frame->isVisible());
        QCOMPARE(w<QLabel>("label_screenName")->text(), QString("显示器2"));
        // The label keeps the stored monitor name but stays hidden in region mode.
        QVERIFY(w<QLabel>("label_screenName")->isHidden());
    }

    // Region mode chosen from the menu and region mode found at a start show
    // the same: no monitor name under the mode, with one monitor or several.
    void regionModeLooksAlikeAfterARestart_data()
    {
        QTest::addColumn<QVector<ScreenGeometry>>("screens");
        QTest::addColumn<QString>("monitor");
        QTest::newRow("1 monitor") << oneMonitor << "";
        QTest::newRow("2 monitors, the second chosen") << twoMonitors << "显示器2";
        QTest::newRow("3 monitors, none chosen") << threeMonitors << "";
    }

    // Region mode entered from the menu, and again after a rebuild, must both hide the monitor
    // label. The rebuild also fills in a missing full-screen name when there are several monitors.
    void regionModeLooksAlikeAfterARestart()
    {
        QFETCH(QVector<ScreenGeometry>, screens);
        QFETCH(QString, monitor);
        overrideScreenGeometries(screens);
        writeIni("rec", "recScreenMode", "全屏录制");
        writeIni("rec", "fullscreenName", monitor);
        storeRegionKeys(QRect(QPoint(100, 100), QPoint(899, 699)));

        window.reset(new MainWindow());
        window->show();
        const QLabel *label = w<QLabel>("label_screenName");
        // Full-screen mode shows the label only when there is more than one monitor to name.
        QCOMPARE(label->isVisible(), screens.size() >= 2); // full screen names its monitor
        actionNamed(window->findChild<CustomMenu *>("ScreenRectMenu"), "区域录制")->trigger();
        QCOMPARE(readIni("rec/recScreenMode"), QString("区域录制"));
        QVERIFY(!label->isVisible());

        // Resetting the window and clearing leftovers between constructions stands in for a
        // restart over the same ini file.
        window.reset();
        deleteLeftoverWindows();
        window.reset(new MainWindow());
        window->show();
        label = w<QLabel>("label_screenName");
        QVERIFY(!label->isVisible());
        // With several monitors and no stored name the first monitor's name is written. With one
        // monitor the name stays as it was stored.
        QCOMPARE(readIni("rec/fullscreenName"), monitor.isEmpty() && screens.size() >= 2 ? "显示器1" : monitor);
    }

    void menus_data()
    {
        QTest::addColumn<QVector<ScreenGeometry>>("screens");
        QTest::newRow("1 monitor") << oneMonitor;
        QTest::newRow("2 monitors") << twoMonitors;
        QTest::newRow("3 monitors") << threeMonitors;
    }

    void menus()
    {
        QFETCH(QVector<ScreenGeometry>, screens);
        overrideScreenGeometries(screens);
        window.reset(new MainWindow());
        auto *menu = window->findChild<CustomMenu *>("ScreenRectMenu");
        QVERIFY(menu);
        // The first-level menu has a fixed 155x164 size whatever the monitor count.
        QCOMPARE(menu->size(), QSize(155, 164));
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << (a->menu() ? a->menu()->title() : a->text());
        QCOMPARE(entries, QStringList({"全屏录制", "区域录制", "游戏录制"}));
        auto *full = window->findChild<CustomMenu *>("FullScreenMenu");
        auto *game = window->findChild<CustomMenu *>("GameMenu");
        // With one monitor neither monitor sub-menu is created.
        if (screens.size() < 2) {
            QVERIFY(!full && !game);
            return;
        }
        QVERIFY(full && game);
        QCOMPARE(full->actions().size(), screens.size());
        // Each sub-menu has one 34 px row per monitor plus 24 px, so two monitors give 120x92.
        QCOMPARE(full->size(), QSize(120, 34 * screens.size() + 24));
        QCOMPARE(game->size(), full->size());

        // Choosing a monitor's game entry clears the full-screen name, and back.
        const QString last = monitorName(screens.size());
        // Picking the last monitor in the game menu switches to game mode and empties the
        // full-screen name.
        actionNamed(game, last)->trigger();
        QCOMPARE(readIni("rec/gamescreenName"), last);
        QCOMPARE(readIni("rec/fullscreenName"), QString());
        QCOMPARE(readIni("rec/recScreenMode"), QString("游戏录制"));
        const ScreenRect r = screenRectMap.value(last);
        // The stored region matches that monitor's rectangle in screenRectMap.
        QCOMPARE(region(), QString("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom));
        QCOMPARE(actionNamed(menu, "游戏录制")->icon().isNull(), false);

        // Picking back to full screen empties the game name and restores monitor 1's unscaled
        // 1920x1080 region, still without the picker.
        actionNamed(full, monitorName(1))->trigger();
        QCOMPARE(readIni("rec/fullscreenName"), monitorName(1));
        QCOMPARE(readIni("rec/gamescreenName"), QString());
        QCOMPARE(region(), QString("0,0,1919,1079"));
        QVERIFY(!QFile::exists(pickerMarker));
    }

    // The capture-mode menus as the window's style sheet draws them: the
    // first-level menu over its picture, 36 px rows (24 + 6 above and below)
    // from 35 px down and 12 px in; the monitor sub-menus #34353A with a
    // #414244 border, 34 px rows from 10 px below the border; white entries,
    // #389BFD under the pointer and for the ticked monitor.
    void menuLook_data() { menus_data(); }
    void menuLook()
    {
        QFETCH(QVector<ScreenGeometry>, screens);
        overrideScreenGeometries(screens);
        writeIni("rec", "recScreenMode", "全屏录制");
        // Storing the last monitor as the full-screen choice makes it the ticked, blue entry in
        // the full-screen menu.
        writeIni("rec", "fullscreenName", monitorName(screens.size()));
        window.reset(new MainWindow());
        const QColor white(0xFF, 0xFF, 0xFF), blue(0x38, 0x9B, 0xFD), grey(0x34, 0x35, 0x3A), rim(0x41, 0x42, 0x44);

        auto *menu = window->findChild<CustomMenu *>("ScreenRectMenu");
        // Polishing applies the style sheet before the font and action geometries are read.
        menu->ensurePolished();
        QCOMPARE(menu->font().pixelSize(), 14);
        QCOMPARE(menu->font().family(), QString("Microsoft YaHei"));
        const QList<QAction *> entries = menu->actions();
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(menu->actionGeometry(entries.at(i)).topLeft(), QPoint(12, 35 + 36 * i));
        QCOMPARE(menu->actionGeometry(entries.first()).height(), 36);
        QCOMPARE(entries.first()->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
                 QIcon(":/Resources/menuwidget/icon_public_select.png")
                     .pixmap(16)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32));
        // The text of an entry: right of its icon, inside its 24 px band.
        auto textArea = [](QMenu *m, QAction *a, int top) {
            const QRect r = m->actionGeometry(a);
            return QRect(r.left() + 40, r.top() + top, 60, 24);
        };
        const QImage idle = drawn(menu, nullptr);
        // The three rows end at 35 + 36 * 3 = 143, so the strip from y 150 down lies on the
        // background picture only.
        QVERIFY(pixelsLike(idle, QRect(20, 150, 100, 8), grey) > 500); // the picture under the rows
        for (QAction *a : entries) {
            QVERIFY(pixelsLike(idle, textArea(menu, a, 6), white) > 10);
            QCOMPARE(pixelsLike(idle, textArea(menu, a, 6), blue), 0);
        }
        const QImage hovered = drawn(menu, entries.at(1));
        QVERIFY(pixelsLike(hovered, textArea(menu, entries.at(1), 6), blue) > 10);
        QCOMPARE(pixelsLike(hovered, textArea(menu, entries.at(1), 6), white), 0);
        // The sub-menu arrow, grey, at the right end of an entry that opens one.
        const QRect first = menu->actionGeometry(entries.first());
        // The last 31 px of the first entry, inside its text band, is where the sub-menu arrow is
        // drawn.
        const QRect arrowArea(first.right() - 30, first.top() + 6, 31, 24);
        // The arrow's grey appears only when the entry opens a sub-menu, which needs two or more
        // monitors.
        QCOMPARE(pixelsLike(idle, arrowArea, QColor(0x9A, 0x9A, 0x9E)) > 0, screens.size() >= 2);

        if (screens.size() < 2)
            return;
        for (auto *sub :
             {window->findChild<CustomMenu *>("FullScreenMenu"), window->findChild<CustomMenu *>("GameMenu")}) {
            sub->ensurePolished();
            QCOMPARE(sub->font().pixelSize(), 14);
            const QList<QAction *> monitors = sub->actions();
            for (int i = 0; i < monitors.size(); ++i) {
                const QRect r = sub->actionGeometry(monitors.at(i));
                // Sub-menu rows start 12 px down and 14 px in, 34 px apart.
                QCOMPARE(r.top(), 12 + 34 * i);
                QCOMPARE(r.height(), 34);
                QCOMPARE(r.left(), 14);
            }
            const QImage picture = drawn(sub, nullptr);
            // The bottom 8 px of the sub-menu show its fill colour, and its top 2 px show the
            // border colour.
            QVERIFY(pixelsLike(picture, QRect(30, sub->height() - 8, 60, 4), grey) > 200);
            QVERIFY(pixelsLike(picture, QRect(30, 0, 60, 2), rim) > 100);
            // Only the ticked monitor of the full-screen menu is blue.
            const bool full = sub->objectName() == "FullScreenMenu";
            for (QAction *a : monitors) {
                // Only the full-screen menu's entry for the stored monitor is ticked; no entry in
                // the game menu is.
                const bool ticked = full && a->text() == monitorName(screens.size());
                QCOMPARE(a->isChecked(), ticked);
                QCOMPARE(pixelsLike(picture, textArea(sub, a, 5), blue) > 10, ticked);
                QCOMPARE(pixelsLike(picture, textArea(sub, a, 5), white) > 10, !ticked);
            }
        }
        // Choosing a game monitor moves the tick, and its colour, to that menu.
        auto *game = window->findChild<CustomMenu *>("GameMenu");
        // Choosing game monitor 1 must tick it and turn its text blue, while the full-screen menu
        // loses its tick.
        actionNamed(game, monitorName(1))->trigger();
        QVERIFY(actionNamed(game, monitorName(1))->isChecked());
        QVERIFY(pixelsLike(drawn(game, nullptr), textArea(game, actionNamed(game, monitorName(1)), 5), blue) > 10);
        for (QAction *a : window->findChild<CustomMenu *>("FullScreenMenu")->actions())
            QVERIFY(!a->isChecked());
    }

    void regionFromTheMenuAlwaysPicks()
    {
        overrideScreenGeometries(twoMonitors);
        // Only two of the four region keys are stored, yet choosing region mode from the menu
        // still runs the picker.
        writeIni("recRegion", "left", "100");
        writeIni("recRegion", "top", "100");
        window.reset(new MainWindow());
        auto *menu = window->findChild<CustomMenu *>("ScreenRectMenu");
        actionNamed(menu, "区域录制")->trigger();
        QVERIFY(QFile::exists(pickerMarker));
        QCOMPARE(readIni("rec/recScreenMode"), QString("区域录制"));
        QVERIFY(w<QLabel>("label_screenName")->isHidden());
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame && frame->isVisible());
        // Region mode switches game capture off, so the last call's argument is 0.
        QCOMPARE(QString::fromStdString(ScnLibDouble::callTexts("ScnLib_EnableGameCaptureMode").back()),
                 QString("ScnLib_EnableGameCaptureMode(0)"));
        // A full-screen choice hides the frame again.
        actionNamed(window->findChild<CustomMenu *>("FullScreenMenu"), "显示器2")->trigger();
        // Choosing a full-screen monitor hides the same frame object that region mode showed.
        QVERIFY(frame->isHidden());
    }

    void twoMonitorsWithoutStoredRegionStartOnTheLabelledMonitor()
    {
        overrideScreenGeometries(twoMonitors);
        writeIni("rec", "recScreenMode", "全屏录制");
        writeIni("rec", "fullscreenName", "显示器2");
        writeIni("control", "showCountDown", "0");
        writeIni("control", "hideMainWnd", "0");
        window.reset(new MainWindow());
        // The top key is blanked after construction, so the start finds no usable stored region.
        writeIni("recRegion", "top", "");
        // Clearing the calls makes front() the first region call made by the start itself.
        ScnLibDouble::clearCalls();
        window->on_btn_start_clicked();
        // The start falls back to the labelled monitor: monitor 2 at ratio 2 gives 1920, 0, 4479,
        // 1439.
        QCOMPARE(QString::fromStdString(ScnLibDouble::callTexts("ScnLib_SetCaptureRegion").front()),
                 QString("ScnLib_SetCaptureRegion(1920, 0, 4479, 1439)"));
    }
};

// The class is declared inside this source file, so the moc output is included here for its
// Q_OBJECT code.
QTEST_MAIN(TestCaptureModes)
#include "tst_capturemodes.moc"
