// The window kit under a real X server: skins with every control kind built
// from a ZIP archive in memory, lookup by name, placement at 100 % and 200 %,
// notification routing through virtual windows, posted messages and timers,
// the modal loop, and nine-grid drawing checked on pixels.
#include "skinarchive.h"
#include "xpointer.h"

#include <DuiLib.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <thread>

using namespace DuiLib;

// Lets QMargins serve as a data column type and in QFETCH for the corner tests.
Q_DECLARE_METATYPE(QMargins)

namespace {

// Layout sums used by the placement test: the root's 10 px inset leaves 380x280. The row and the
// tab layout take 40 each, leaving 200 for the page. The label fills what the fixed-width buttons
// and two 5 px paddings leave in the row.
const char *kKitSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,300" caption="0,0,0,30" roundcorner="8,8">
  <Font id="0" name="微软雅黑" size="12" default="true" />
  <VerticalLayout name="root" bkcolor="#FF202020" inset="10,10,10,10">
    <HorizontalLayout name="row" height="40" childpadding="5">
      <Button name="outside" width="80" text="out" />
      <Label name="label" text="label" />
      <Text name="text" width="60" text="text" />
    </HorizontalLayout>
    <VerticalLayout name="page" virtualwnd="Page">
      <Button name="inPage" height="30" text="in" />
      <Button name="other" height="30" padding="0,5,0,0" text="other" />
      <Option name="radioA" group="g" selected="true" height="20" />
      <Option name="radioB" group="g" height="20" />
      <Option name="check" height="20" />
    </VerticalLayout>
    <TabLayout name="tabs" height="40">
      <Container name="tab0"><Progress name="progress" value="40" /></Container>
      <Control name="tab1" bkcolor="#FF0000FF" />
    </TabLayout>
    <Control name="floater" float="true" pos="300,200,340,240" bkcolor="#FFFF0000" />
  </VerticalLayout>
</Window>
)";

// The image path uses a backslash while the archive entry is art/nine.png. The pixel test depends
// on that path finding the image.
const char *kNineSkin = R"(<Window size="90,60">
  <Control name="img" bkimage="file='art\nine.png' corner='10,10,10,10'" />
</Window>
)";

// Test window: it logs clicks to log, records claimed custom messages, and deletes itself when the
// kit delivers its final message. It must not be used after it has closed.
class TestWnd : public WindowImplBase
{
public:
    explicit TestWnd(QString skin)
        : m_skin(std::move(skin))
    { }
    // log and finalFlag are borrowed from the test and may be null, in which case nothing is
    // recorded.
    QStringList *log = nullptr;
    bool *finalFlag = nullptr;
    QVector<QPair<unsigned, quintptr>> messages;
    // Turns false for good as soon as any claimed message is handled off the application's main
    // thread.
    bool allOnUiThread = true;

protected:
    QString GetWindowClassName() const override { return QStringLiteral("testwnd"); }
    QString GetSkinFile() override { return m_skin; }
    void OnClick(TNotifyUI &msg) override
    {
        if (log)
            *log << QStringLiteral("window:") + msg.pSender->GetName();
    }
    qintptr HandleCustomMessage(unsigned msg, quintptr wParam, qintptr, bool &handled) override
    {
        // Only WM_USER + 1 and WM_TIMER are claimed; every other message is left unhandled.
        handled = msg == WM_USER + 1 || msg == WM_TIMER;
        if (handled) {
            messages.append({msg, wParam});
            allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        }
        return 0;
    }
    void OnFinalMessage() override
    {
        if (finalFlag)
            *finalFlag = true;
        // The flag is set before the object deletes itself, so a test can see that the window is
        // gone without touching it.
        delete this;
    }

private:
    QString m_skin;
};

// The click handler is bound only for the sender "inPage"; the selection-change handler is bound
// for any sender.
class PagePump : public CNotifyPump
{
public:
    explicit PagePump(QStringList *log)
    {
        BindNotify(
            DUI_MSGTYPE_CLICK, [log](TNotifyUI &m) { *log << QStringLiteral("page:") + m.pSender->GetName(); },
            QStringLiteral("inPage"));
        BindNotify(DUI_MSGTYPE_SELECTCHANGED,
                   [log](TNotifyUI &m) { *log << QStringLiteral("select:") + m.pSender->GetName(); });
    }
};

// Maps the control's origin into window coordinates and pairs it with the control's size.
QRect geometryIn(CControlUI *c, QWidget *window)
{
    return QRect(c->mapTo(window, QPoint(0, 0)), c->size());
}

} // namespace

class TestDuiLib : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void buildsEveryControlKindAndFindsThemByName();
    void placesControlsScaledByTheProcessDpi_data();
    void placesControlsScaledByTheProcessDpi();
    void clickGoesToTheVirtualWindowFirst();
    void optionsOfAGroupAreRadioButtons();
    void postedMessagesAndTimersArriveOnTheUiThreadInOrder();
    void modalLoopEndsWithTheCloseResult();
    void modalLoopBlocksTheOwner();
    void escapeIsSwallowed();
    void unreadableSkinsFailTheBuild_data();
    void unreadableSkinsFailTheBuild();
    void sourceCorners_data();
    void sourceCorners();
    void nineGridCornersOnPixels_data();
    void nineGridCornersOnPixels();
    void descriptorHookRunsOnlyAbove100Percent();
    void cleanupTestCase();

private:
    TestWnd *open(const QString &skin, QStringList *log = nullptr);
    QByteArray m_archive;
};

void TestDuiLib::initTestCase()
{
    // The archive is built once and holds both skins and a 30x30 nine-grid image with 10 px
    // corners.
    m_archive = SkinArchive::zipOf({{QStringLiteral("kit.xml"), QByteArray(kKitSkin)},
                                    {QStringLiteral("nine.xml"), QByteArray(kNineSkin)},
                                    {QStringLiteral("art/nine.png"), SkinArchive::png(SkinArchive::nineGrid(30, 10))}});
    QVERIFY(!m_archive.isEmpty());
    QString error;
    // Every later window reads its skin and image from this in-memory archive; on failure, error
    // explains why.
    QVERIFY2(CPaintManagerUI::SetResourceZip(m_archive.constData(), size_t(m_archive.size()), &error),
             qPrintable(error));
}

void TestDuiLib::init()
{
    // Tests change the global DPI and the draw hook, so both are reset before each test.
    CPaintManagerUI::SetGlobalDPI(96);
    CPaintManagerUI::SetDrawInfoHook(nullptr);
}

void TestDuiLib::cleanupTestCase()
{
    CPaintManagerUI::ClearResourceZip();
}

TestWnd *TestDuiLib::open(const QString &skin, QStringList *log)
{
    auto *w = new TestWnd(skin);
    w->log = log;
    // The window has no parent. A failed exposure only warns, so the test's own checks report what
    // went wrong.
    w->Create(nullptr, QStringLiteral("kit test"));
    w->SetWindowPos(100, 100);
    w->ShowWindow();
    if (!QTest::qWaitForWindowExposed(w->GetHWND()))
        qWarning("window not exposed");
    return w;
}

void TestDuiLib::buildsEveryControlKindAndFindsThemByName()
{
    TestWnd *w = open(QStringLiteral("kit.xml"));
    CPaintManagerUI &pm = w->PaintManager();
    const QList<QPair<const char *, const char *>> expected = {
        {"root", "VerticalLayout"}, {"row", "HorizontalLayout"}, {"outside", "Button"},    {"label", "Label"},
        {"text", "Text"},           {"page", "VerticalLayout"},  {"radioA", "Option"},     {"check", "Option"},
        {"tabs", "TabLayout"},      {"tab0", "Container"},       {"progress", "Progress"}, {"tab1", "Control"},
        {"floater", "Control"}};
    for (const auto &e : expected) {
        CControlUI *c = pm.FindControl(QString::fromLatin1(e.first));
        QVERIFY2(c, e.first);
        QCOMPARE(c->GetClass(), QString::fromLatin1(e.second));
        // Every control built from the skin reports the window's own paint manager.
        QCOMPARE(c->GetManager(), &pm);
    }
    QVERIFY(!pm.FindControl(QStringLiteral("missing")));
    QCOMPARE(pm.GetRoot(), pm.FindControl(QStringLiteral("root")));
    // The size comes from the Window size attribute, and the caption rectangle from
    // caption="0,0,0,30".
    QCOMPARE(pm.GetInitSize(), QSize(400, 300));
    QCOMPARE(pm.GetCaptionRect(), QMargins(0, 0, 0, 30));
    QCOMPARE(dynamic_cast<CProgressUI *>(pm.FindControl(QStringLiteral("progress")))->GetValue(), 40);
    // The inherited virtual-window name.
    QCOMPARE(pm.FindControl(QStringLiteral("inPage"))->GetVirtualWnd(), QStringLiteral("Page"));
    QCOMPARE(pm.FindControl(QStringLiteral("outside"))->GetVirtualWnd(), QString());
    // The tab layout shows one item.
    auto *tabs = dynamic_cast<CTabLayoutUI *>(pm.FindControl(QStringLiteral("tabs")));
    QVERIFY(pm.FindControl(QStringLiteral("tab0"))->isVisible());
    QVERIFY(!pm.FindControl(QStringLiteral("tab1"))->isVisible());
    // SelectItem(1) succeeds and swaps which tab is visible; index 2 is past the two items and
    // returns false.
    QVERIFY(tabs->SelectItem(1));
    QVERIFY(!pm.FindControl(QStringLiteral("tab0"))->isVisible());
    QVERIFY(pm.FindControl(QStringLiteral("tab1"))->isVisible());
    QVERIFY(!tabs->SelectItem(2));
    // Close() leads to OnFinalMessage, which deletes w.
    w->Close();
}

void TestDuiLib::placesControlsScaledByTheProcessDpi_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("k"); // scale in halves
    QTest::newRow("100 %") << 96 << 2;
    QTest::newRow("200 %") << 192 << 4;
}

void TestDuiLib::placesControlsScaledByTheProcessDpi()
{
    QFETCH(int, dpi);
    QFETCH(int, k);
    CPaintManagerUI::SetGlobalDPI(dpi);
    TestWnd *w = open(QStringLiteral("kit.xml"));
    CPaintManagerUI &pm = w->PaintManager();
    QWidget *win = w->GetHWND();
    // Scales a logical rectangle by k/2, multiplying first so integers stay exact. At 200 % (k =
    // 4), (10,10,80,40) becomes (20,20,160,80).
    const auto s = [k](int x, int y, int wd, int h) { return QRect(x * k / 2, y * k / 2, wd * k / 2, h * k / 2); };
    QCOMPARE(win->size(), QSize(400 * k / 2, 300 * k / 2));
    // Worked row: the label is 380 − 80 − 60 − 5 − 5 = 230 wide at x = 10 + 80 + 5 = 95, and text
    // sits at 95 + 230 + 5 = 330. other starts 30 + 5 below inPage, at y 85. The floater keeps its
    // pos outside the layout.
    const QList<QPair<const char *, QRect>> expected = {
        {"row", s(10, 10, 380, 40)},     {"outside", s(10, 10, 80, 40)}, {"label", s(95, 10, 230, 40)},
        {"text", s(330, 10, 60, 40)},    {"page", s(10, 50, 380, 200)},  {"inPage", s(10, 50, 380, 30)},
        {"other", s(10, 85, 380, 30)},   {"tabs", s(10, 250, 380, 40)},  {"progress", s(10, 250, 380, 40)},
        {"floater", s(300, 200, 40, 40)}};
    for (const auto &e : expected)
        QCOMPARE(geometryIn(pm.FindControl(QString::fromLatin1(e.first)), win), e.second);
    w->Close();
}

void TestDuiLib::clickGoesToTheVirtualWindowFirst()
{
    QStringList log;
    TestWnd *w = open(QStringLiteral("kit.xml"), &log);
    PagePump page(&log);
    // Names are matched without regard to case.
    QVERIFY(w->AddVirtualWnd(QStringLiteral("page"), &page));
    CPaintManagerUI &pm = w->PaintManager();

    // A real click through the X server on the page's own button.
    CControlUI *inPage = pm.FindControl(QStringLiteral("inPage"));
    // The pointer click goes through the X server and arrives asynchronously, hence QTRY_COMPARE.
    QVERIFY(XPointer::clickAt(inPage->mapToGlobal(inPage->rect().center())));
    QTRY_COMPARE(log, QStringList{QStringLiteral("page:inPage")});

    // The page's map has no entry for this sender: the window's map takes it.
    log.clear();
    // QTest::mouseClick sends events straight to the control, so the log can be checked at once.
    QTest::mouseClick(pm.FindControl(QStringLiteral("other")), Qt::LeftButton);
    QCOMPARE(log, QStringList{QStringLiteral("window:other")});

    // Outside any virtual window: the window's map.
    log.clear();
    QTest::mouseClick(pm.FindControl(QStringLiteral("outside")), Qt::LeftButton);
    QCOMPARE(log, QStringList{QStringLiteral("window:outside")});

    // A press that ends outside the button is no click.
    log.clear();
    CControlUI *outside = pm.FindControl(QStringLiteral("outside"));
    QTest::mousePress(outside, Qt::LeftButton);
    // Releasing at (-5,-5) lands outside the button, so no click notification may follow.
    QTest::mouseRelease(outside, Qt::LeftButton, {}, QPoint(-5, -5));
    QVERIFY(log.isEmpty());

    // Removal matches "PAGE" case-insensitively. After it, inPage's click has no virtual window
    // and reaches the window's handler.
    QVERIFY(w->RemoveVirtualWnd(QStringLiteral("PAGE")));
    QTest::mouseClick(inPage, Qt::LeftButton);
    QCOMPARE(log, QStringList{QStringLiteral("window:inPage")});
    w->Close();
}

void TestDuiLib::optionsOfAGroupAreRadioButtons()
{
    QStringList log;
    TestWnd *w = open(QStringLiteral("kit.xml"), &log);
    PagePump page(&log);
    w->AddVirtualWnd(QStringLiteral("Page"), &page);
    CPaintManagerUI &pm = w->PaintManager();
    auto *a = dynamic_cast<COptionUI *>(pm.FindControl(QStringLiteral("radioA")));
    auto *b = dynamic_cast<COptionUI *>(pm.FindControl(QStringLiteral("radioB")));
    auto *check = dynamic_cast<COptionUI *>(pm.FindControl(QStringLiteral("check")));
    QVERIFY(a->IsSelected());
    QVERIFY(!b->IsSelected());

    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(b->IsSelected());
    QVERIFY(!a->IsSelected());
    // Order: the click reaches the window, because the pump binds clicks only for inPage. Then
    // selection changes reach the pump, first for the radio button losing its selection and then
    // for the one gaining it.
    QCOMPARE(log,
             (QStringList{QStringLiteral("window:radioB"), QStringLiteral("select:radioA"),
                          QStringLiteral("select:radioB")}));
    // Clicking the selected radio button changes nothing.
    log.clear();
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(b->IsSelected());
    QCOMPARE(log, QStringList{QStringLiteral("window:radioB")});

    // Without a group: a check box.
    log.clear();
    // Without a group, each click toggles the option, and each toggle sends one selection change.
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(check->IsSelected());
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(!check->IsSelected());
    QCOMPARE(log.count(QStringLiteral("select:check")), 2);
    // A disabled option takes no click; selecting in code without the event.
    log.clear();
    check->SetEnabled(false);
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(!check->IsSelected());
    // Passing false as the second argument selects without a notification, as the empty log
    // confirms.
    check->Selected(true, false);
    QVERIFY(check->IsSelected());
    QVERIFY(log.isEmpty());
    w->Close();
}

void TestDuiLib::postedMessagesAndTimersArriveOnTheUiThreadInOrder()
{
    TestWnd *w = open(QStringLiteral("kit.xml"));
    // 200 messages are posted from another thread and joined before the timer starts, so all of
    // them are queued first.
    std::thread worker([w] {
        for (int i = 0; i < 200; ++i)
            w->PostMessage(WM_USER + 1, quintptr(i), 0);
    });
    worker.join();
    w->SetTimer(7, 20);
    const auto ticks = [w] {
        int n = 0;
        for (const auto &m : w->messages)
            n += m.first == WM_TIMER && m.second == 7;
        return n;
    };
    QTRY_VERIFY(ticks() >= 3);
    // The first KillTimer succeeds; a second one for the same id returns false.
    QVERIFY(w->KillTimer(7));
    QVERIFY(!w->KillTimer(7));
    const int stopped = ticks();
    // 100 ms covers five timer intervals, and no further ticks may arrive in that time.
    QTest::qWait(100);
    QCOMPARE(ticks(), stopped);

    QVector<quintptr> posted;
    for (const auto &m : w->messages)
        if (m.first == WM_USER + 1)
            posted << m.second;
    // All 200 posted messages arrive, in posting order, each wParam equal to its index.
    QCOMPARE(posted.size(), 200);
    for (int i = 0; i < posted.size(); ++i)
        QCOMPARE(posted[i], quintptr(i));
    QVERIFY(w->allOnUiThread);
    w->Close();
}

void TestDuiLib::modalLoopEndsWithTheCloseResult()
{
    // Closed by the program with a result, and by the window system with 0.
    for (const bool bySystem : {false, true}) {
        bool finalMessage = false;
        auto *w = new TestWnd(QStringLiteral("kit.xml"));
        w->finalFlag = &finalMessage;
        w->Create(nullptr, QStringLiteral("modal"));
        // The close runs from inside ShowModal's event loop.
        QTimer::singleShot(100, [w, bySystem] {
            if (bySystem)
                w->GetHWND()->close();
            else
                w->Close(7);
        });
        // ShowModal returns the code given to Close(), or 0 when the window system closes the
        // window.
        QCOMPARE(w->ShowModal(), bySystem ? 0 : 7);
        QVERIFY(finalMessage); // the window object is gone
    }
}

void TestDuiLib::modalLoopBlocksTheOwner()
{
    QStringList log;
    TestWnd *owner = open(QStringLiteral("kit.xml"), &log);
    auto *box = new TestWnd(QStringLiteral("nine.xml"));
    // The box is owned by the first window and placed away from its button, so the pointer click
    // lands on the owner.
    box->Create(owner->GetHWND(), QStringLiteral("box"));
    box->SetWindowPos(700, 600);
    CControlUI *button = owner->PaintManager().FindControl(QStringLiteral("outside"));
    bool clickedWhileModal = false;
    // The click fires at 300 ms, and the log is checked another 300 ms later while the box is
    // still modal; then the box is closed with 3.
    QTimer::singleShot(300, [&] {
        XPointer::clickAt(button->mapToGlobal(button->rect().center()));
        QTimer::singleShot(300, [&] {
            // Any click that got through to the owner would have added a line to the log.
            clickedWhileModal = !log.isEmpty();
            box->Close(3);
        });
    });
    QCOMPARE(box->ShowModal(), 3);
    QVERIFY(!clickedWhileModal);
    // Free again afterwards.
    QVERIFY(XPointer::clickAt(button->mapToGlobal(button->rect().center())));
    QTRY_COMPARE(log, QStringList{QStringLiteral("window:outside")});
    owner->Close();
}

void TestDuiLib::escapeIsSwallowed()
{
    bool finalMessage = false;
    TestWnd *w = open(QStringLiteral("kit.xml"));
    w->finalFlag = &finalMessage;
    // Escape must neither close the window nor end it.
    QTest::keyClick(w->GetHWND(), Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(!finalMessage);
    QVERIFY(w->GetHWND()->isVisible());
    w->Close();
    // The final message after Close() arrives asynchronously, hence QTRY_VERIFY.
    QTRY_VERIFY(finalMessage);
}

void TestDuiLib::unreadableSkinsFailTheBuild_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Rows: truncated XML, a root other than Window, an unknown tag, a leaf with children, two
    // roots, and no root at all.
    QTest::newRow("not XML") << QByteArray("<Window><VerticalLayout>");
    QTest::newRow("no window") << QByteArray("<VerticalLayout />");
    QTest::newRow("unknown control") << QByteArray("<Window><Slider /></Window>");
    QTest::newRow("leaf with children") << QByteArray("<Window><Label><Button /></Label></Window>");
    QTest::newRow("two roots") << QByteArray("<Window><Control /><Control /></Window>");
    QTest::newRow("no root") << QByteArray("<Window />");
}

void TestDuiLib::unreadableSkinsFailTheBuild()
{
    QFETCH(QByteArray, xml);
    // A fresh paint manager per row, whose root must stay unset after a failed build.
    CPaintManagerUI pm;
    QString error;
    QVERIFY(!CDialogBuilder().CreateFromXml(xml, &pm, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!pm.GetRoot());
    // A skin file that is not in the archive also fails, and the error names the file.
    QVERIFY(!CDialogBuilder().Create(QStringLiteral("absent.xml"), &pm, &error));
    QVERIFY(error.contains(QStringLiteral("absent.xml")));
}

void TestDuiLib::sourceCorners_data()
{
    QTest::addColumn<QMargins>("corners");
    QTest::addColumn<double>("uiScale");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QMargins>("source");
    // Each expected source is about corners × factor ÷ uiScale. For 13 at 125 % that is 10.4, for
    // which the table expects 10 on left and top and 11 on right and bottom; for 18 × 1.5 ÷ 1.75 ≈
    // 15.4 it expects 15 and 16.
    QTest::newRow("100 %") << QMargins(10, 10, 10, 10) << 1.0 << 1.0 << QMargins(10, 10, 10, 10);
    QTest::newRow("twin at its scale") << QMargins(13, 13, 13, 13) << 1.25 << 1.25 << QMargins(13, 13, 13, 13);
    QTest::newRow("plain at 125 %") << QMargins(13, 13, 13, 13) << 1.25 << 1.0 << QMargins(10, 10, 11, 11);
    QTest::newRow("plain at 150 %") << QMargins(15, 15, 15, 15) << 1.5 << 1.0 << QMargins(10, 10, 10, 10);
    QTest::newRow("plain at 115 %") << QMargins(23, 0, 23, 0) << 1.15 << 1.0 << QMargins(20, 0, 20, 0);
    QTest::newRow("smaller twin at 175 %") << QMargins(18, 0, 18, 0) << 1.75 << 1.5 << QMargins(15, 0, 16, 0);
}

void TestDuiLib::sourceCorners()
{
    QFETCH(QMargins, corners);
    QFETCH(double, uiScale);
    QFETCH(double, factor);
    QFETCH(QMargins, source);
    QCOMPARE(SourceCorners(corners, uiScale, factor), source);
}

void TestDuiLib::nineGridCornersOnPixels_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("corner"); // destination corner in pixels
    QTest::newRow("100 %") << 96 << 10;
    QTest::newRow("150 %") << 144 << 15;
    QTest::newRow("200 %") << 192 << 20;
}

void TestDuiLib::nineGridCornersOnPixels()
{
    QFETCH(int, dpi);
    QFETCH(int, corner);
    CPaintManagerUI::SetGlobalDPI(dpi);
    TestWnd *w = open(QStringLiteral("nine.xml"));
    CControlUI *img = w->PaintManager().FindControl(QStringLiteral("img"));
    const QImage picture = img->grab().toImage();
    const int wd = picture.width(), h = picture.height();
    // The grabbed control is 90x60 scaled by dpi/96, so 135x90 at 144 dpi.
    QCOMPARE(QSize(wd, h), QSize(90 * dpi / 96, 60 * dpi / 96));
    // Coarse colour classes let the slightly blended pixels of a scaled image still count as red,
    // green or blue.
    const auto colourAt = [&picture](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        return c.red() > 200 && c.green() < 60 ? 'r'
            : c.green() > 200 && c.red() < 60  ? 'g'
            : c.blue() > 200                   ? 'b'
                                               : '?';
    };
    // Two pixels inside each region's borders: corners keep their size, edges
    // and middle stretch.
    const int in = 2, c = corner;
    // Probes sit two pixels inside each region's borders. At 150 % (c = 15, wd = 135), the
    // top-right corner is probed at (132,2) and (122,12), both red, and the top edge at (17,2),
    // green.
    const QList<std::tuple<int, int, char>> probes = {{in, in, 'r'},
                                                      {c - in - 1, c - in - 1, 'r'},
                                                      {wd - in - 1, in, 'r'},
                                                      {wd - c + in, c - in - 1, 'r'},
                                                      {in, h - in - 1, 'r'},
                                                      {wd - in - 1, h - in - 1, 'r'},
                                                      {c + in, in, 'g'},
                                                      {wd - c - in - 1, c - in - 1, 'g'},
                                                      {in, c + in, 'g'},
                                                      {wd - in - 1, h / 2, 'g'},
                                                      {wd / 2, h - in - 1, 'g'},
                                                      {c + in, c + in, 'b'},
                                                      {wd - c - in - 1, h - c - in - 1, 'b'}};
    for (const auto &p : probes) {
        const char got = colourAt(std::get<0>(p), std::get<1>(p));
        if (got != std::get<2>(p))
            QFAIL(qPrintable(QStringLiteral("pixel (%1,%2): %3, expected %4")
                                 .arg(std::get<0>(p))
                                 .arg(std::get<1>(p))
                                 .arg(QChar(got))
                                 .arg(QChar(std::get<2>(p)))));
    }
    w->Close();
}

void TestDuiLib::descriptorHookRunsOnlyAbove100Percent()
{
    // 96 and 120 dpi are 100 % and 125 %.
    for (const int dpi : {96, 120}) {
        CPaintManagerUI::SetGlobalDPI(dpi);
        int calls = 0;
        CPaintManagerUI::SetDrawInfoHook([&calls](CPaintManagerUI &pm, TDrawInfo &info) {
            ++calls;
            // Only the 125 % pass calls the hook, and it must see scale 125.
            QCOMPARE(pm.GetScale(), 125);
            // The hook receives the image name as written in the skin, backslash included.
            QCOMPARE(info.sImageName, QStringLiteral("art\\nine.png"));
            // The corners are already scaled when the hook sees them.
            QCOMPARE(info.rcCorner, QMargins(13, 13, 13, 13));
        });
        TestWnd *w = open(QStringLiteral("nine.xml"));
        // grab() forces a paint, which is when the image descriptor is parsed.
        w->PaintManager().FindControl(QStringLiteral("img"))->grab();
        QCOMPARE(calls, dpi == 96 ? 0 : 1);
        // Parsed once per window, however often it is drawn.
        w->PaintManager().FindControl(QStringLiteral("img"))->grab();
        QCOMPARE(calls, dpi == 96 ? 0 : 1);
        w->Close();
        // The short wait lets the closing window finish before the hook, which holds a reference
        // to the local calls, is reset.
        QTest::qWait(20);
        CPaintManagerUI::SetDrawInfoHook(nullptr);
    }
}

QTEST_MAIN(TestDuiLib)
#include "tst_duilib.moc"
