// The setup program's pieces on their own: install settings (first, since the
// record is made once per process), the idle install thread, the utilities,
// the scale-twin choice, the centring rule, the folder chooser's size at the
// wizard's DPI and the main window's page
// commands.
#include "installsettings.h"
#include "skinresource.h"
#include "tqmainframe.h"
#include "tqmsgbox.h"
#include "tqobjectwnd.h"
#include "tqthread.h"
#include "tqutils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Records the installation starts instead of running one.
class RecordingFrame : public TqMainFrame
{
public:
    // pageCommands points this flag at a local before Close and then waits on it with QTRY_VERIFY,
    // because Close deletes the frame later rather than at once. Both pointers must be set before
    // the frame can be destroyed, since the destructor writes through this one unconditionally.
    ~RecordingFrame() override { *destroyed = true; }
    // Owned by the test and bumped by the StartInstall override, so it must point at a live
    // counter before any page command that can reach StartInstall.
    int *starts = nullptr;
    bool *destroyed = nullptr;
    // Looks the tab control up by name in the frame's own paint manager. The dynamic_cast gives
    // null if no control has that name or it is not a tab layout, which pageCommands checks before
    // using it.
    DuiLib::CTabLayoutUI *tab() { return dynamic_cast<DuiLib::CTabLayoutUI *>(m_pm.FindControl("tabInstall")); }
    TqBase &page(int n)
    {
        // Indexes 0 to 3 map to the four page members in this order; any other n reads outside the
        // array.
        CTqInstallPageBase *pages[] = {&m_page0, &m_page1, &m_page2, &m_page3};
        return *pages[n];
    }

protected:
    // Counts the starts instead of running an installation, so the tests can tell exactly which
    // commands reach it.
    void StartInstall() override { ++*starts; }
};

// The enumeration, monitor and work rectangles are all set to the same rectangle, so no difference
// between them can move a position in the centring rows.
TqMonitor monitor(const QRect &rc, bool primary)
{
    TqMonitor m;
    m.enumRect = m.monitorRect = m.workRect = rc;
    m.primary = primary;
    return m;
}

// Builds a table in the given order. Only the first monitor marked primary sets primaryIndex, and
// only while it is still negative. With no primary monitor, the index keeps the table's default,
// as in the noPrimary row.
TqMonitorTable table(const QVector<TqMonitor> &monitors)
{
    TqMonitorTable t;
    for (const TqMonitor &m : monitors) {
        // Read before push_back, so it is the position the record is about to take. In
        // secondPrimary the size is 1 when the second monitor arrives, giving index 1.
        if (m.primary && t.primaryIndex < 0)
            t.primaryIndex = int(t.records.size());
        t.records.push_back(m);
    }
    return t;
}

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry a whole monitor table through the data rows
// of centeredPosition.
Q_DECLARE_METATYPE(TqMonitorTable)

class TestInstallerUnits : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs private slots in declaration order, so this one must stay first. An earlier use
    // of the record would defeat its check that first use creates the default folder.
    void installSettingsAreOneRecordMadeOnFirstUse();
    void installThreadStopsAtAnyMoment();
    void urlEncode_data();
    void urlEncode();
    void splitString_data();
    void splitString();
    void screenDpi_data();
    void screenDpi();
    void textHelpers();
    void makeDirectories();
    void pickTwin_data();
    void pickTwin();
    void centeredPosition_data();
    void centeredPosition();
    void pageCommands();
    void centerOnOwnerFollowsTheOwner();
    void messageBox_data();
    void messageBox();
    void chooserSize_data();
    void chooserSize();
};

void TestInstallerUnits::installSettingsAreOneRecordMadeOnFirstUse()
{
    const QString folder = QDir::homePath() + QStringLiteral("/.local/opt/Corrabec");
    // This is a precondition on the test's home folder. If the folder already exists, neither the
    // creation check nor the removal check means anything, so the test stops here.
    QVERIFY(!QFileInfo::exists(folder));
    // Many threads asking at once get one record.
    std::atomic<bool> go{false};
    // Each thread writes only its own slot, and join makes the writes visible, so the vector needs
    // no lock.
    std::vector<InstallSettings *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // Every thread spins until go is set. This makes the calls to Instance land as close
            // together as possible, which exercises concurrent first use.
            while (!go.load())
                std::this_thread::yield();
            seen[i] = &InstallSettings::Instance();
        });
    go = true;
    for (std::thread &t : threads)
        t.join();
    // All eight pointers must equal a later call's result, so exactly one record was made however
    // the first calls interleaved.
    for (InstallSettings *s : seen)
        QCOMPARE(s, &InstallSettings::Instance());
    const InstallSettings &s = InstallSettings::Instance();
    QCOMPARE(s.installDir, folder);
    QCOMPARE(DefaultInstallDir(), folder);
    QVERIFY(s.desktopShortcut);
    QVERIFY(s.quickLaunch);
    // The default folder exists at once, empty.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QDir(folder).isEmpty());

    // Made for this run, it goes again unless something was put into it; the
    // folders that existed before stay.
    const QString opt = QDir::homePath() + QStringLiteral("/.local/opt");
    // A file put inside makes the folder no longer unused. The first RemoveUnusedFolders call must
    // then keep both the file and the folder.
    QFile installed(folder + QStringLiteral("/Corrabec"));
    QVERIFY(installed.open(QIODevice::WriteOnly));
    installed.close();
    InstallSettings::Instance().RemoveUnusedFolders();
    QVERIFY(installed.exists());
    QVERIFY(installed.remove());
    // With the file gone, this call removes the folder and the now-empty .local/opt it created.
    // The .local/share folder must stay, because it existed beforehand.
    InstallSettings::Instance().RemoveUnusedFolders();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(opt));
    QVERIFY(QFileInfo(QDir::homePath() + QStringLiteral("/.local/share")).isDir());
}

void TestInstallerUnits::installThreadStopsAtAnyMoment()
{
    // Stops that come before, during and after the worker's first wait: a
    // lost wake-up would hang the join (and the test).
    for (int i = 0; i < 2000; ++i) {
        // The thread is destroyed at the end of each iteration. Cycling between no delay, a yield
        // and a 50 microsecond sleep shifts that stop before, into or after the worker's first
        // wait.
        CTqInstallThread thread;
        if (i % 3 == 1)
            std::this_thread::yield();
        else if (i % 3 == 2)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    CTqInstallThread thread;
    // Stopping twice and then destroying stops the thread three times in all, and none of them may
    // block.
    thread.Stop();
    thread.Stop(); // twice is harmless
}

void TestInstallerUnits::urlEncode_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("blank") << QByteArray("a b") << QByteArray("a+b");
    QTest::newRow("UTF-8") << QByteArray("\xC3\xA9") << QByteArray("%C3%A9");
    QTest::newRow("percent kept") << QByteArray("100%") << QByteArray("100%");
    QTest::newRow("reserved kept") << QByteArray("a&b/c:d=e?f") << QByteArray("a&b/c:d=e?f");
    // The kept range runs from '!' to '~'. DEL (0x7F) just above it and tab below it are escaped
    // as %7F and %09.
    QTest::newRow("range ends") << QByteArray("!~\x7F\t") << QByteArray("!~%7F%09");
    // The explicit length 3 is needed because the const char* constructor would stop at the NUL.
    // The byte encoder must escape the NUL as %00 and carry on.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a%00b");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestInstallerUnits::urlEncode()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(UrlEncode(in), out);
    // A text ends at a NUL.
    if (!in.contains('\0'))
        QCOMPARE(UrlEncodeUtf8(QString::fromUtf8(in)), QString::fromUtf8(out));
}

void TestInstallerUnits::splitString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    // Adjacent separators give an empty piece and a leading separator gives an empty first piece.
    // Exactly one trailing separator is dropped, so "a  " keeps the empty piece between its two
    // separators.
    QTest::newRow("two blanks") << "a  b" << QStringList{"a", "", "b"};
    QTest::newRow("blank at the end") << "a b " << QStringList{"a", "b"};
    QTest::newRow("two at the end") << "a  " << QStringList{"a", ""};
    QTest::newRow("blank first") << " a" << QStringList{"", "a"};
    QTest::newRow("one piece") << "a" << QStringList{"a"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestInstallerUnits::splitString()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(SplitString(text, QLatin1Char(' ')), pieces);
}

void TestInstallerUnits::screenDpi_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("dpi");
    QTest::newRow("120 and 144") << 120.0 << 144.0 << 132;
    QTest::newRow("96") << 96.0 << 96.0 << 96;
    // The DPI is the truncated mean of the two axes. (143.9 + 144) / 2 = 143.95 gives 143, and (96
    // + 97) / 2 = 96.5 in the row below gives 96.
    QTest::newRow("truncated") << 143.9 << 144.0 << 143;
    QTest::newRow("odd sum") << 96.0 << 97.0 << 96;
}

void TestInstallerUnits::screenDpi()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, dpi);
    QCOMPARE(ScreenDpiFrom(x, y), dpi);
}

void TestInstallerUnits::textHelpers()
{
    QCOMPARE(Utf8ToWide(QByteArray()), QString());
    QCOMPARE(Utf8ToWide(QByteArray("\xE5\xAE\x89\xE8\xA3\x85")), QStringLiteral("安装"));
    // Conversion stops at the first NUL, so "ab\0cd" becomes "ab". An empty prefix always matches,
    // and the match is case-sensitive.
    QCOMPARE(Utf8ToWide(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
    QVERIFY(StartsWith(QStringLiteral("https://x"), QString()));
    QVERIFY(StartsWith(QStringLiteral("https://x"), QStringLiteral("https://")));
    QVERIFY(!StartsWith(QStringLiteral("https://x"), QStringLiteral("HTTPS://")));
    QVERIFY(!StartsWith(QStringLiteral("ab"), QStringLiteral("abc")));
}

void TestInstallerUnits::makeDirectories()
{
    const QString home = QDir::homePath();
    // Missing parents first; both separators; a trailing separator.
    QCOMPARE(MakeDirectories(home + QStringLiteral("\\md\\back\\slash")), 0);
    QVERIFY(QFileInfo(home + QStringLiteral("/md/back/slash")).isDir());
    QCOMPARE(MakeDirectories(home + QStringLiteral("/md/forward/slash/")), 0);
    QVERIFY(QFileInfo(home + QStringLiteral("/md/forward/slash")).isDir());
    // Existing folders are left alone.
    QFile marker(home + QStringLiteral("/md/back/marker"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The folder already exists and holds a file, yet the call still returns 0 and touches nothing
    // inside.
    QCOMPARE(MakeDirectories(home + QStringLiteral("/md/back")), 0);
    QVERIFY(marker.exists());
}

void TestInstallerUnits::pickTwin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QStringList>("tried");
    const QString n = QStringLiteral("Install uninstall\\btn.png");
    const auto twin = [](const char *s) { return QStringLiteral("Install uninstall\\btn@%1x.png").arg(s); };
    // Twins are searched from the exact scale, here @1x, down through each lower quarter step
    // above 1.0. If none is found, the plain name with factor 1.0 is used. At 110 only @1.1x is
    // tried, because the next quarter step down would be 1.0.
    QTest::newRow("100") << n << 100 << QStringList() << n << 1.0 << QStringList{twin("1")};
    QTest::newRow("110") << n << 110 << QStringList() << n << 1.0 << QStringList{twin("1.1")};
    QTest::newRow("125") << n << 125 << QStringList() << twin("1.25") << 1.25 << QStringList{twin("1.25")};
    QTest::newRow("150") << n << 150 << QStringList() << twin("1.5") << 1.5 << QStringList{twin("1.5")};
    QTest::newRow("175") << n << 175 << QStringList() << twin("1.75") << 1.75 << QStringList{twin("1.75")};
    QTest::newRow("200") << n << 200 << QStringList() << twin("2") << 2.0 << QStringList{twin("2")};
    // At 300 the search walks down 3, 2.75, 2.5, 2.25 and stops at the first hit, @2x, so factor
    // 2.0.
    QTest::newRow("300") << n << 300 << QStringList() << twin("2") << 2.0
                         << QStringList{twin("3"), twin("2.75"), twin("2.5"), twin("2.25"), twin("2")};
    QTest::newRow("175, its twin missing")
        << n << 175 << QStringList{twin("1.75")} << twin("1.5") << 1.5 << QStringList{twin("1.75"), twin("1.5")};
    QTest::newRow("175, no twin") << n << 175 << QStringList{twin("1.75"), twin("1.5"), twin("1.25")} << n << 1.0
                                  << QStringList{twin("1.75"), twin("1.5"), twin("1.25")};
    // Below 100 % only the exact scale is tried. Here @0.75x is missing, so the plain image is
    // used at factor 1.0.
    QTest::newRow("75") << n << 75 << QStringList() << n << 1.0 << QStringList{twin("0.75")};
    // The factor is inserted before every dot, not only the extension's, so no twin of this name
    // is ever found and the plain name is used at factor 1.0.
    QTest::newRow("two dots") << QStringLiteral("a.b.png") << 150 << QStringList() << QStringLiteral("a.b.png") << 1.0
                              << QStringList{QStringLiteral("a@1.5x.b@1.5x.png"),
                                             QStringLiteral("a@1.25x.b@1.25x.png")};
}

void TestInstallerUnits::pickTwin()
{
    QFETCH(QString, name);
    QFETCH(int, scale);
    QFETCH(QStringList, missing);
    QFETCH(QString, picked);
    QFETCH(double, factor);
    QFETCH(QStringList, tried);
    // The archive holds the plain image and its four twins, less `missing`;
    // a name with two dots has no twins.
    QSet<QString> archive;
    // A name beginning "a.b" gets an empty set, so every probe fails.
    if (!name.startsWith(QLatin1String("a.b"))) {
        archive << name;
        for (const char *s : {"1.25", "1.5", "1.75", "2"})
            archive << QStringLiteral("Install uninstall\\btn@%1x.png").arg(s);
        for (const QString &m : missing)
            archive.remove(m);
    }
    QStringList attempts;
    // The callback records every probe in order. The tried column therefore checks that the search
    // stops at its first hit and that the plain name, being the fallback, is never probed.
    const TwinChoice choice = PickTwin(name, scale, [&](const QString &candidate) {
        attempts << candidate;
        return archive.contains(candidate);
    });
    QCOMPARE(choice.name, picked);
    QCOMPARE(choice.factor, factor);
    QCOMPARE(attempts, tried);
}

void TestInstallerUnits::centeredPosition_data()
{
    QTest::addColumn<TqMonitorTable>("monitors");
    QTest::addColumn<QRect>("owner"); // null: absent, hidden or minimised
    QTest::addColumn<QRect>("clamp");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPoint>("pos");
    const TqMonitorTable one = table({monitor(QRect(0, 0, 1920, 1080), true)});
    const TqMonitorTable two =
        table({monitor(QRect(0, 0, 1920, 1080), true), monitor(QRect(1920, 0, 1920, 1080), false)});
    const TqMonitorTable secondPrimary =
        table({monitor(QRect(0, 0, 1920, 1200), false), monitor(QRect(1920, 0, 1920, 1080), true)});
    const TqMonitorTable noPrimary = table({monitor(QRect(0, 0, 1920, 1080), false)});
    const QRect owner(100, 600, 700, 420);
    // A 417 x 212 box: half sizes 208 and 106.
    QTest::newRow("one, owner shown") << one << owner << QRect() << QPoint() << QPoint(242, 434);
    // With no owner, x comes from the primary monitor's centre as well: 1920 / 2 - 208 = 752.
    QTest::newRow("one, owner minimised or absent") << one << QRect() << QRect() << QPoint() << QPoint(752, 434);
    // x follows the owner even on the second monitor, (2100 + 2100 + 700) / 2 - 208 = 2242, while
    // y still comes from the primary monitor: 540 - 106 = 434.
    QTest::newRow("two, owner on the second")
        << two << QRect(2100, 100, 700, 420) << QRect() << QPoint() << QPoint(2242, 434);
    QTest::newRow("two, owner minimised or absent") << two << QRect() << QRect() << QPoint() << QPoint(752, 434);
    // Centres on the primary monitor, not the first one listed: (1920 + 1920 + 1920) / 2 - 208 =
    // 2672.
    QTest::newRow("two, the second is primary") << secondPrimary << QRect() << QRect() << QPoint() << QPoint(2672, 434);
    // y comes from the primary 1080-high monitor, giving 434, not from the 1200-high first monitor
    // under the owner.
    QTest::newRow("two, second primary, owner on the first")
        << secondPrimary << owner << QRect() << QPoint() << QPoint(242, 434);
    // With no primary monitor, y falls back to the owner's centre: (600 + 600 + 420) / 2 - 106 =
    // 704.
    QTest::newRow("no primary: the owner's own height")
        << noPrimary << owner << QRect() << QPoint() << QPoint(242, 704);
    // With no rectangle at all, the centre is the origin, so the result is minus the half sizes.
    QTest::newRow("no monitor, no owner") << TqMonitorTable() << QRect() << QRect() << QPoint() << QPoint(-208, -106);
    // (-501 - 501 + 501) / 2 is -250 because integer division truncates toward zero, and -250 -
    // 208 = -458. A null clamp does not pull this off-screen box back.
    QTest::newRow("empty clamp never clamps")
        << one << QRect(-501, 0, 501, 420) << QRect() << QPoint() << QPoint(-458, 434);
    // A non-empty clamp replaces the owner as the centre: 400 - 208 = 192 and 300 - 106 = 194.
    QTest::newRow("clamp centres") << one << owner << QRect(0, 0, 800, 600) << QPoint() << QPoint(192, 194);
    // When the box is bigger than the clamp, its top-left lands on the clamp's top-left.
    QTest::newRow("clamp smaller than the box")
        << one << owner << QRect(100, 100, 300, 200) << QPoint() << QPoint(100, 100);
    // The offset is added to the clamp's centre, giving (692, 694). The result is then pulled back
    // so the box fits inside: 800 - 417 = 383 and 600 - 212 = 388.
    QTest::newRow("clamp against an offset")
        << two << QRect() << QRect(0, 0, 800, 600) << QPoint(500, 500) << QPoint(383, 388);
    // Without a clamp, the offset moves the monitor-centred box freely: 752 - 1000 = -248 and 434
    // + 10 = 444.
    QTest::newRow("offset without clamp") << one << QRect() << QRect() << QPoint(-1000, 10) << QPoint(-248, 444);
}

void TestInstallerUnits::centeredPosition()
{
    QFETCH(TqMonitorTable, monitors);
    QFETCH(QRect, owner);
    QFETCH(QRect, clamp);
    QFETCH(QPoint, offset);
    QFETCH(QPoint, pos);
    // A null rectangle in the data stands for an absent, hidden or minimised owner, so it is
    // passed as nullptr.
    QCOMPARE(CenteredPosition(QSize(417, 212), monitors, owner.isNull() ? nullptr : &owner, clamp, offset), pos);
}

void TestInstallerUnits::pageCommands()
{
    // The skin is loaded at 96 DPI before any window exists, so controls keep unscaled sizes such
    // as the 417 x 212 box.
    SetGlobalDpi(96);
    QVERIFY(LoadSkinResource());
    int starts = 0;
    bool destroyed = false;
    // Made with new because Close makes the frame delete itself; a stack object would be freed
    // twice.
    auto *frame = new RecordingFrame;
    frame->starts = &starts;
    frame->destroyed = &destroyed;
    frame->Create(nullptr, QStringLiteral("Velmora"));
    DuiLib::CTabLayoutUI *tab = frame->tab();
    QVERIFY(tab);
    QCOMPARE(tab->GetCurSel(), 0);
    // Showing a page starts the installation only for the progress page.
    for (const int page : {1, 2, 3, 0}) {
        // Pages 1, 2 and 3 are visited and then 0, and only the progress page, index 2, may add a
        // start.
        const int before = starts;
        frame->OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, page, 0);
        QCOMPARE(tab->GetCurSel(), page);
        QCOMPARE(starts - before, page == 2 ? 1 : 0);
    }
    // A posted page command starts it without changing the page.
    frame->PostMessage(TqMainFrame::WM_PAGE_COMMAND, TqMainFrame::CMD_START_INSTALL, 0);
    // The posted message runs only once the event loop turns, so QTRY_COMPARE spins it until the
    // count reaches 2.
    QTRY_COMPARE(starts, 2);
    QCOMPARE(tab->GetCurSel(), 0);
    // A page's post goes through its owner and the message queue; a page's
    // other commands stay with the page.
    frame->page(3).OnPageCommand(TqMainFrame::CMD_POST, TqMainFrame::CMD_START_INSTALL, 0);
    // This show-page command stays with page 1 and must not switch the tab to 2 or start anything.
    frame->page(1).OnPageCommand(TqMainFrame::CMD_SHOW_PAGE, 2, 0);
    // The post from page 3 went through the queue, so nothing has started yet at this point. The
    // next line waits for it.
    QCOMPARE(starts, 2);
    QTRY_COMPARE(starts, 3);
    QCOMPARE(tab->GetCurSel(), 0);
    // Unknown commands do nothing.
    frame->OnPageCommand(99, 2, 0);
    QCOMPARE(tab->GetCurSel(), 0);
    QCOMPARE(starts, 3);
    frame->Close(); // the frame deletes itself; its thread is joined
    QTRY_VERIFY(destroyed);
}

void TestInstallerUnits::centerOnOwnerFollowsTheOwner()
{
    SetGlobalDpi(96);
    QVERIFY(LoadSkinResource());
    auto *frame = new TqMainFrame;
    frame->Create(nullptr, QStringLiteral("Velmora"));
    // The frame is placed and shown so that it counts as a visible owner whose frame geometry
    // drives x.
    frame->SetWindowPos(37, 50);
    frame->ShowWindow(true, false);
    auto *box = new CTqMsgBox;
    box->Create(frame->GetHWND(), QStringLiteral("Velmora"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect owner = frame->GetHWND()->frameGeometry();
    // Uses the same integer centring as CenteredPosition, so the expected values match it on any
    // primary screen.
    const int screenY = (screen.top() + screen.top() + screen.height()) / 2 - 106;
    const int screenX = (screen.left() + screen.left() + screen.width()) / 2 - 208;
    QCOMPARE(box->GetHWND()->size(), QSize(417, 212));

    // Empty clamp and zero offset: x is centred on the owner and y on the primary screen, as in
    // the table rows above.
    box->CenterOnOwner(QRect(), QPoint());
    QCOMPARE(box->GetHWND()->pos(), QPoint((owner.left() + owner.left() + owner.width()) / 2 - 208, screenY));
    // A minimised owner is ignored, so both coordinates come from the primary screen.
    frame->GetHWND()->showMinimized();
    box->CenterOnOwner(QRect(), QPoint());
    QCOMPARE(box->GetHWND()->pos(), QPoint(screenX, screenY));
    frame->GetHWND()->showNormal();
    // A hidden owner is ignored too, and PlaceCentered gives the same screen-centred point.
    frame->GetHWND()->hide();
    box->PlaceCentered();
    QCOMPARE(box->GetHWND()->pos(), QPoint(screenX, screenY));
    // The 300 x 200 clamp is smaller than the box, so the box goes to the clamp's top-left corner.
    box->CenterOnOwner(QRect(0, 0, 300, 200), QPoint());
    QCOMPARE(box->GetHWND()->pos(), QPoint(0, 0));
    box->Close();
    frame->Close();
    // Gives the deferred deletions of both windows a chance to run before the next slot.
    QTest::qWait(20);
}

void TestInstallerUnits::messageBox_data()
{
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<bool>("showClose");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");
    // Results: OK gives 1, Cancel gives 2, and the close button or a system close gives 0. An
    // empty text hides its button.
    QTest::newRow("OK") << "确定"
                        << "取消" << true << "okBtn" << 1;
    QTest::newRow("Cancel") << "确定"
                            << "取消" << false << "cancelBtn" << 2;
    QTest::newRow("its close button") << "确定"
                                      << "取消" << true << "closebtn" << 0;
    QTest::newRow("no Cancel text") << "好"
                                    << "" << true << "okBtn" << 1;
    QTest::newRow("no texts: only the close button") << ""
                                                     << "" << true << "closebtn" << 0;
    QTest::newRow("closed by the system") << "确定"
                                          << "取消" << true << "" << 0;
}

void TestInstallerUnits::messageBox()
{
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QFETCH(bool, showClose);
    QFETCH(QString, press);
    QFETCH(int, result);
    SetGlobalDpi(96);
    QVERIFY(LoadSkinResource());
    QMap<QString, bool> shown;
    QMap<QString, QString> texts;
    // Fires inside the modal loop of ShowMessageBox, records every control's visibility and text,
    // then presses the named button. If no modal widget exists yet, nothing is recorded and the
    // checks below fail.
    QTimer::singleShot(50, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        for (auto *c : box->findChildren<DuiLib::CControlUI *>()) {
            shown[c->GetName()] = c->IsVisible();
            texts[c->GetName()] = c->GetText();
            if (c->GetName() == QLatin1String("tq_lab_ico"))
                texts[QStringLiteral("icon")] = c->GetBkImage();
        }
        // An empty press closes the window directly, as the system would, which must give result
        // 0.
        if (press.isEmpty())
            box->close();
        else
            QTest::mouseClick(box->findChild<DuiLib::CControlUI *>(press), Qt::LeftButton);
    });
    const int got = ShowMessageBox(nullptr, QStringLiteral("Velmora"), QStringLiteral("标题"), QStringLiteral("内容"),
                                   ok, cancel, QStringLiteral("btn_multiple_choice.png"), 0x10CC0000, 0x100, showClose);
    QCOMPARE(got, result);
    // A button is shown exactly when its text is non-empty, and the close button follows
    // showClose.
    QCOMPARE(shown.value("okBtn"), !ok.isEmpty());
    QCOMPARE(shown.value("cancelBtn"), !cancel.isEmpty());
    QCOMPARE(shown.value("closebtn"), showClose);
    if (!ok.isEmpty())
        QCOMPARE(texts.value("okBtn"), ok);
    QCOMPARE(texts.value("tq_txt_title"), QStringLiteral("标题"));
    QCOMPARE(texts.value("tq_txt_msg"), QStringLiteral("内容"));
    QCOMPARE(texts.value("icon"), QStringLiteral("btn_multiple_choice.png"));
    QCOMPARE(texts.value("tq_lab_caption"), QString()); // the caption is the window title only
}

void TestInstallerUnits::chooserSize_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");
    const QSize base(500, 300);
    QTest::newRow("100 %") << 96 << QRect(0, 0, 1920, 1080) << base;
    // The base size scales by dpi / 96: 120 / 96 = 1.25 gives 625 x 375.
    QTest::newRow("125 %") << 120 << QRect(0, 0, 1920, 1080) << QSize(625, 375);
    QTest::newRow("200 %") << 192 << QRect(0, 0, 3840, 2160) << QSize(1000, 600);
    // The doubled size of 1000 x 600 is capped to the available 800 x 500.
    QTest::newRow("200 % on a small screen") << 192 << QRect(0, 0, 800, 500) << QSize(800, 500);
    // A null available rectangle sets no cap, so the plain scaled size is kept.
    QTest::newRow("no screen known") << 192 << QRect() << QSize(1000, 600);
}

void TestInstallerUnits::chooserSize()
{
    QFETCH(int, dpi);
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    QCOMPARE(FolderChooserSize(QSize(500, 300), dpi, available), expected);
}

QTEST_MAIN(TestInstallerUnits)
#include "tst_units.moc"
