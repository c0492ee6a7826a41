// The shadow window on a real X server with a compositing manager: it follows
// its owner (move, resize, hide, minimise, restore, destroy), lets clicks
// through and never takes the focus. The monitor shade draws nothing at the
// monitor's edges.
#include "windowkit/basedialog.h"
#include "windowkit/cwndshadow.h"
#include "windowkit/shadowscreen.h"

#include "screenpixels.h"
#include "xpointer.h"

#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {

// A frameless, translucent top-level window with a fixed geometry, so each test can work out where
// the shadow window must lie. At (300,200) and 200x120 with spread 5, the shadow is at (296,196)
// and 210x130.
class Owner : public QWidget
{
public:
    Owner()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(300, 200, 200, 120);
    }
};

// Gives BaseDialog a dragWidget that returns no widget, so the dialog can be built bare for the
// shadow on/off test.
class PlainDialog : public BaseDialog
{
public:
    using BaseDialog::BaseDialog;
    QWidget *dragWidget() override { return nullptr; }
};

// The same parameters as the picture test: colour bytes 92, 93 and 95, darkness 100, spread 5,
// offset (1,1) and sharpness 19. dialogShadowOnAndOff checks that BaseDialog's own shadow starts
// with exactly these.
void useDialogParams(CWndShadow &shadow)
{
    shadow.setShadowColor(92 | 93 << 8 | 95 << 16);
    shadow.setShadowDarkness(100);
    shadow.setShadowSize(5);
    shadow.setShadowOffset(1, 1);
    shadow.setShadowSharpness(19);
}

// The shadow window spreads size pixels past every side of the owner and is shifted by the offset,
// here fixed at (1,1). With the owner at (300,200) and 200x120: spread 5 gives (296,196) and
// 210x130, spread 8 gives (293,193) and 216x136.
QRect expectedShadowRect(const QWidget &owner, int size = 5)
{
    return QRect(owner.pos() + QPoint(1 - size, 1 - size), owner.size() + QSize(2 * size, 2 * size));
}

} // namespace

class TestShadowWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void setterLimits();
    void followsOwner();
    void growingOwnerRepaintsAtNextPaint();
    void minimiseAndRestore();
    void clicksGoThrough();
    void shadeDrawsNoEdge_data();
    void shadeDrawsNoEdge();
    void goesWithItsOwner();
    void dialogShadowOnAndOff();
    void dimmedMonitorLetsClicksThrough();
};

void TestShadowWindow::initTestCase()
{
    // Every later test needs the registered class; if registering fails, the whole run stops here,
    // and the message names the expected cause.
    QVERIFY2(CWndShadow::registerWindowClass(), "a compositing manager should run");
}

void TestShadowWindow::setterLimits()
{
    CWndShadow shadow;
    // An offset of 21 on either axis is refused. The next check shows that a refused setter leaves
    // the stored value, here the default offsetX of 5.
    QVERIFY(!shadow.setShadowOffset(21, 0));
    QVERIFY(!shadow.setShadowOffset(0, -21));
    QCOMPARE(int(shadow.params().offsetX), 5);
    QVERIFY(shadow.setShadowOffset(-20, 20));
    QCOMPARE(int(shadow.params().offsetX), -20);
    QCOMPARE(int(shadow.params().offsetY), 20);
    // Darkness accepts 255 but not 256. A refused value keeps the default of 150.
    QVERIFY(!shadow.setShadowDarkness(256));
    QCOMPARE(int(shadow.params().darkness), 150);
    QVERIFY(shadow.setShadowDarkness(255));
    QCOMPARE(int(shadow.params().darkness), 255);
}

void TestShadowWindow::followsOwner()
{
    Owner owner;
    CWndShadow shadow;
    shadow.attachTo(&owner);
    useDialogParams(shadow);
    // Attached before the owner is shown, the shadow is only Enabled. Its window already exists
    // but stays hidden.
    QCOMPARE(int(shadow.status()), int(CWndShadow::Enabled));
    QVERIFY(shadow.shadowWindow());
    QVERIFY(!shadow.shadowWindow()->isVisible());

    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // The status bits are or-ed together. The status changes at once on show, but mapping and
    // placing the shadow window come later, so these checks poll with QTRY.
    QCOMPARE(int(shadow.status()), CWndShadow::Enabled | CWndShadow::Shown | CWndShadow::OwnerShown);
    QTRY_VERIFY(shadow.shadowWindow()->isVisible());
    QTRY_COMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));

    // Never active, never a target for input.
    const Qt::WindowFlags flags = shadow.shadowWindow()->windowHandle()->flags();
    QVERIFY(flags & Qt::WindowTransparentForInput);
    QVERIFY(flags & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(QApplication::activeWindow() != shadow.shadowWindow());
    // The shadow window is made transient for the owner's own window handle.
    QCOMPARE(shadow.shadowWindow()->windowHandle()->transientParent(), owner.windowHandle());

    owner.move(420, 260);
    QTRY_COMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));

    // A setter repaints a shown shadow at once.
    QVERIFY(shadow.setShadowSize(8));
    QCOMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner, 8));
    shadow.setShadowSize(5);

    // Shrinking repaints at once.
    owner.resize(150, 90);
    // 150x90 plus 5 on each side gives 160x100, already there without any paint of the owner.
    QCOMPARE(shadow.shadowWindow()->size(), QSize(160, 100));

    // Hiding and showing the owner hide and show the shadow synchronously and drop or restore the
    // Shown and OwnerShown bits.
    owner.hide();
    QVERIFY(!shadow.shadowWindow()->isVisible());
    QCOMPARE(int(shadow.status()), int(CWndShadow::Enabled));
    owner.show();
    QVERIFY(shadow.shadowWindow()->isVisible());
    QCOMPARE(int(shadow.status()), CWndShadow::Enabled | CWndShadow::Shown | CWndShadow::OwnerShown);
    QTRY_COMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));
}

void TestShadowWindow::growingOwnerRepaintsAtNextPaint()
{
    Owner owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CWndShadow shadow;
    shadow.attachTo(&owner);
    useDialogParams(shadow);
    QTRY_COMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));
    // Painting the owner once clears any redraw left over from attaching, so the flag checked
    // below comes only from the resize.
    owner.repaint();
    QVERIFY(!shadow.redrawPending());

    owner.resize(260, 160);
    // Growing, unlike shrinking, only marks a redraw. The window keeps 210x130, the size for the
    // old 200x120, until the owner paints. After that it is 270x170.
    QVERIFY(shadow.redrawPending());
    QCOMPARE(shadow.shadowWindow()->size(), QSize(210, 130)); // not yet
    owner.repaint();
    QVERIFY(!shadow.redrawPending());
    QCOMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));
}

void TestShadowWindow::minimiseAndRestore()
{
    Owner owner;
    CWndShadow shadow;
    shadow.attachTo(&owner);
    useDialogParams(shadow);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QVERIFY(shadow.shadowWindow()->isVisible());

    // Minimising hides the shadow and clears Shown at once. Restoring shows it again only later,
    // so those checks poll.
    owner.setWindowState(Qt::WindowMinimized);
    QVERIFY(!shadow.shadowWindow()->isVisible());
    QVERIFY(!(shadow.status() & CWndShadow::Shown));

    owner.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(shadow.shadowWindow()->isVisible());
    QVERIFY(shadow.status() & CWndShadow::Shown);
    QTRY_COMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));
}

// A real click on the shadow band reaches the window below it.
void TestShadowWindow::clicksGoThrough()
{
    // The button lies under the whole owner and its right shadow band, so a click in the band
    // lands on it only if the shadow window lets it through.
    QPushButton below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(250, 150, 320, 240);
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    QSignalSpy clicked(&below, &QPushButton::clicked);

    Owner owner;
    CWndShadow shadow;
    shadow.attachTo(&owner);
    useDialogParams(shadow);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QTRY_VERIFY(shadow.shadowWindow()->isVisible());
    QTRY_COMPARE(shadow.shadowWindow()->geometry(), expectedShadowRect(owner));
    QTest::qWait(200);

    // Inside the shadow window, right of the owner.
    const QPoint band = owner.geometry().topRight() + QPoint(4, 40);
    QVERIFY(shadow.shadowWindow()->geometry().contains(band));
    QVERIFY(below.geometry().contains(band));
    QVERIFY(XPointer::clickAt(band));
    QTRY_COMPARE(clicked.count(), 1);
}

void TestShadowWindow::goesWithItsOwner()
{
    // The owner is on the heap so it can be deleted mid-test. The QPointer turning null shows that
    // the shadow window goes with it, and owner() is cleared too.
    auto *owner = new Owner;
    CWndShadow shadow;
    shadow.attachTo(owner);
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    QPointer<QWidget> window = shadow.shadowWindow();
    QVERIFY(window);
    delete owner;
    QVERIFY(!window);
    QVERIFY(!shadow.owner());
    // Setters still store their values and paint nothing.
    QVERIFY(shadow.setShadowSize(3));
}

void TestShadowWindow::dialogShadowOnAndOff()
{
    auto *dialog = new PlainDialog;
    dialog->resize(240, 140);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    // Turning the shadow on creates a CWndShadow carrying the dialog defaults checked below.
    dialog->setShadow(true);
    QVERIFY(dialog->shadow());
    const CWndShadow::Params &p = dialog->shadow()->params();
    QCOMPARE(p.color, 92u | 93u << 8 | 95u << 16);
    QCOMPARE(int(p.darkness), 100);
    QCOMPARE(int(p.size), 5);
    QCOMPARE(int(p.offsetX), 1);
    QCOMPARE(int(p.offsetY), 1);
    QCOMPARE(int(p.sharpness), 19);
    dialog->move(100, 100);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QPointer<QWidget> window = dialog->shadow()->shadowWindow();
    QTRY_VERIFY(window && window->isVisible());
    QTRY_COMPARE(window->geometry(), expectedShadowRect(*dialog));

    // Turning it off removes both the shadow and its window at once. Turning it on again builds a
    // fresh window, which deleting the dialog destroys.
    dialog->setShadow(false);
    QVERIFY(!dialog->shadow());
    QVERIFY(!window);

    dialog->setShadow(true);
    window = dialog->shadow()->shadowWindow();
    QTRY_VERIFY(window && window->isVisible());
    delete dialog;
    QVERIFY(!window);
}

// A dim shade over a monitor stays on top and lets a real click reach the
// window below it.
void TestShadowWindow::dimmedMonitorLetsClicksThrough()
{
    QPushButton below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(100, 100, 300, 200);
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    QSignalSpy clicked(&below, &QPushButton::clicked);

    ShadowScreen shade;
    // The shade's starting style sheet. setClear(false) and setClear(true) each replace the whole
    // sheet with a single rule, and clearing leaves the shade visible.
    QCOMPARE(shade.styleSheet(),
             QStringLiteral("#ShadowScreen{background:transparent;}\n"
                            "#widget{background-color: rgba(0, 0, 0, 80);}"));
    shade.setGeometry(QGuiApplication::primaryScreen()->geometry());
    shade.setClear(false);
    QCOMPARE(shade.styleSheet(), QStringLiteral("#widget{background: rgba(0,0,0,0.64);}"));
    shade.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shade));
    QVERIFY(shade.windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::qWait(200);

    // (250,200) lies inside the button at (100,100) and 300x200, under a shade that covers the
    // whole primary screen.
    QVERIFY(XPointer::clickAt(QPoint(250, 200)));
    QTRY_COMPARE(clicked.count(), 1);
    shade.setClear(true);
    QCOMPARE(shade.styleSheet(), QStringLiteral("#widget{background: rgba(0,0,0,0.0);}"));
    QVERIFY(shade.isVisible());
}

void TestShadowWindow::shadeDrawsNoEdge_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("clear") << true;
    QTest::newRow("dim") << false;
}

// Whatever the shade shows, its monitor's edge pixels are the desktop's, as
// clear or as dim as the middle: no line of its own reaches a recording.
void TestShadowWindow::shadeDrawsNoEdge()
{
    QFETCH(bool, clear);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRgb grey = qRgb(128, 128, 128);
    // One grey for both halves, so every edge pixel should match the middle once the shade is up.
    ScreenPixels::Backdrop desktop(screen, grey, grey);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
    const QPoint middle = screen.center();
    QString miss = ScreenPixels::waitFor({{middle, grey}});
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    ShadowScreen shade;
    shade.setGeometry(screen);
    shade.setClear(clear);
    shade.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shade));
    QRgb shown = grey;
    // The dimmed grey is not computed here: once red drops below 100, the value actually shown in
    // the middle becomes the reference.
    if (!clear) {
        // Wait for the dimming to reach the screen, then take it as shown.
        QTRY_VERIFY(qRed(ScreenPixels::at(middle)) < 100);
        shown = ScreenPixels::at(middle);
    }
    // right() and bottom() are the last pixel's coordinates, not one past them. Row 500 is used
    // for the side edges.
    const int r = screen.right(), b = screen.bottom();
    miss = ScreenPixels::waitFor({{{0, 500}, shown},
                                  {{r, 500}, shown},
                                  {{middle.x(), 0}, shown},
                                  {{middle.x(), b}, shown},
                                  {{0, 0}, shown},
                                  {{r, b}, shown},
                                  {{1, 1}, shown},
                                  {{r - 1, b - 1}, shown}},
                                 3000);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    // A recording of the whole screen carries the same edges.
    const QImage frame = ScreenPixels::recordedFrame();
    QVERIFY(!frame.isNull());
    // The recorded frame must cover the screen exactly. Its middle may differ from the live pixel
    // by at most 4, and its edges are then compared against that recorded middle.
    QCOMPARE(frame.size(), screen.size());
    const QRgb recordedMiddle = frame.pixel(middle);
    QVERIFY2(ScreenPixels::near(recordedMiddle, shown, 4), qPrintable(ScreenPixels::text(recordedMiddle)));
    miss = ScreenPixels::mismatches(frame,
                                    {{{0, 500}, recordedMiddle},
                                     {{r, 500}, recordedMiddle},
                                     {{middle.x(), 0}, recordedMiddle},
                                     {{middle.x(), b}, recordedMiddle},
                                     {{1, 500}, recordedMiddle},
                                     {{r - 1, 500}, recordedMiddle}});
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
}

QTEST_MAIN(TestShadowWindow)
#include "tst_shadowwindow.moc"
