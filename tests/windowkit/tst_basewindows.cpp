// The window bases on a real X server: first placement, and dragging by the
// drag widget alone with real pointer events.
#include "windowkit/basedialog.h"
#include "windowkit/basemainwindow.h"

#include "xpointer.h"

#include <QLabel>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {

class TitledDialog : public BaseDialog
{
public:
    explicit TitledDialog(QWidget *parent, const QSize &size = QSize(300, 200))
        : BaseDialog(parent, false)
    {
        resize(size);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The fixed 40-pixel title is the drag widget, so the drag test grips it at (20, 20), well
        // inside, and the body lies below it.
        title = new QLabel(QStringLiteral("标题"), this);
        title->setFixedHeight(40);
        body = new QLabel(QStringLiteral("内容"), this);
        layout->addWidget(title);
        layout->addWidget(body);
    }
    QWidget *dragWidget() override { return title; }
    QLabel *title;
    QLabel *body;
};

class TestMainWindow : public BaseMainWindow
{
public:
    TestMainWindow()
    {
        auto *central = new QWidget(this);
        auto *layout = new QVBoxLayout(central);
        layout->addWidget(new QLabel(QStringLiteral("主窗口"), central));
        setCentralWidget(central);
        setMinimumSize(400, 300);
        resize(910, 660);
    }
    QWidget *dragWidget() override { return centralWidget(); }
    QWidget *dropWidget() override { return nullptr; }
};

QWidget *parentWindow(const QRect &geometry)
{
    // The caller owns the returned window; it is shown so there is a visible top-level parent at a
    // known geometry to centre over.
    auto *parent = new QWidget(nullptr, Qt::FramelessWindowHint);
    parent->setGeometry(geometry);
    parent->show();
    return parent;
}

} // namespace

class TestBaseWindows : public QObject
{
    Q_OBJECT
private slots:
    void dialogCentredOverParentAtFirstShowOnly();
    void centringTruncatesTowardZero();
    void draggedByItsDragWidgetOnly();
    void mainWindowGrowsAndCentres();
    void tooltipsAreDark();
    void centredPosition_data();
    void centredPosition();
};

void TestBaseWindows::dialogCentredOverParentAtFirstShowOnly()
{
    QScopedPointer<QWidget> parent(parentWindow(QRect(100, 80, 800, 600)));
    QVERIFY(QTest::qWaitForWindowExposed(parent.data()));
    TitledDialog dialog(parent.data());
    dialog.move(5, 5); // placed by its owner before the first show
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // (800 - 300) / 2 = 250 and (600 - 200) / 2 = 200 put it at (350, 280), overriding the move(5,
    // 5) made before the first show.
    QCOMPARE(dialog.pos(), QPoint(100 + 250, 80 + 200));

    dialog.hide();
    dialog.move(40, 30);
    dialog.show();
    // After the first show the dialog stays wherever it was moved; centring is not repeated.
    QCOMPARE(dialog.pos(), QPoint(40, 30));

    // Without a parent nothing is centred by the dialog itself.
    TitledDialog orphan(nullptr);
    orphan.move(60, 70);
    orphan.show();
    QCOMPARE(orphan.pos(), QPoint(60, 70));
}

void TestBaseWindows::centringTruncatesTowardZero()
{
    QScopedPointer<QWidget> parent(parentWindow(QRect(200, 100, 400, 300)));
    // One and three pixels larger than the parent, so both centring offsets are negative halves.
    TitledDialog dialog(parent.data(), QSize(401, 303));
    // The position is read right after show, without waiting for exposure, so the centring must
    // already be done by then.
    dialog.show();
    // (400 - 401) / 2 and (300 - 303) / 2 are both 0 and -1 truncated toward zero.
    QCOMPARE(dialog.pos(), QPoint(200, 100 - 1));
}

void TestBaseWindows::draggedByItsDragWidgetOnly()
{
    TitledDialog dialog(nullptr);
    dialog.move(200, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Lets the position settle before it is taken as the start of the drag.
    QTest::qWait(100);
    const QPoint start = dialog.pos();

    // Left-button drag on the title bar moves the dialog by the pointer's way.
    const QPoint grip = dialog.title->mapToGlobal(QPoint(20, 20));
    // Every XPointer call's result is checked, so a failed pointer event fails here and not later
    // as a wrong position.
    QVERIFY(XPointer::moveTo(grip));
    QVERIFY(XPointer::press(1));
    QVERIFY(XPointer::moveTo(grip + QPoint(30, 10)));
    // The dialog must end up moved by the pointer's total way, (70, 45), not by the sum of the
    // steps.
    QVERIFY(XPointer::moveTo(grip + QPoint(70, 45)));
    QVERIFY(XPointer::release(1));
    // Polled, since the moves arrive through the event loop.
    QTRY_COMPARE(dialog.pos(), start + QPoint(70, 45));

    // The same drag on the body does nothing.
    const QPoint moved = dialog.pos();
    const QPoint body = dialog.body->mapToGlobal(QPoint(30, 30));
    QVERIFY(XPointer::moveTo(body));
    QVERIFY(XPointer::press(1));
    QVERIFY(XPointer::moveTo(body + QPoint(50, 50)));
    QVERIFY(XPointer::release(1));
    // A fixed wait and a plain compare, because no movement is expected.
    QTest::qWait(200);
    QCOMPARE(dialog.pos(), moved);

    // Nor does a right-button drag on the title bar.
    const QPoint grip2 = dialog.title->mapToGlobal(QPoint(20, 20));
    QVERIFY(XPointer::moveTo(grip2));
    // Button 3 is the right button in X's numbering.
    QVERIFY(XPointer::press(3));
    QVERIFY(XPointer::moveTo(grip2 + QPoint(60, 60)));
    QVERIFY(XPointer::release(3));
    QTest::qWait(200);
    QCOMPARE(dialog.pos(), moved);
}

void TestBaseWindows::mainWindowGrowsAndCentres()
{
    TestMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 928 x 678 and 418 x 318 are the sizes set in the constructor plus 18 each way, the two
    // 9-pixel margins checked below.
    QCOMPARE(window.size(), QSize(928, 678));
    QCOMPARE(window.minimumSize(), QSize(418, 318));
    QCOMPARE(window.centralWidget()->layout()->contentsMargins(), QMargins(9, 9, 9, 9));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen by integer halves of the leftover space, the same rule
    // centredPosition is tested against below.
    QCOMPARE(window.pos(), screen.topLeft() + QPoint((screen.width() - 928) / 2, (screen.height() - 678) / 2));
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));

    // A second show neither grows nor moves it.
    window.move(10, 10);
    window.hide();
    window.show();
    // The second show keeps both the grown size and the position it was moved to.
    QCOMPARE(window.size(), QSize(928, 678));
    QCOMPARE(window.pos(), QPoint(10, 10));
}

// Tooltips over the recorder's dark windows are dark too, with light text,
// not Qt's light yellow.
void TestBaseWindows::tooltipsAreDark()
{
    TestMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolTip::showText(window.mapToGlobal(QPoint(100, 100)), QStringLiteral("最小化"), window.centralWidget());
    QWidget *tip = nullptr;
    // The tooltip is found among the top-level widgets by its class name and must be visible.
    QTRY_VERIFY([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        return tip != nullptr;
    }());
    const QImage picture = tip->grab().toImage();
    int dark = 0, light = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Lightness below 80 counts as dark and above 200 as light; more than half the pixels
            // must be dark and more than ten light, i.e. a dark ground with some light text.
            const int l = picture.pixelColor(x, y).lightness();
            dark += l < 80;
            light += l > 200;
        }
    QVERIFY2(dark > picture.width() * picture.height() / 2, "the tooltip's ground is not dark");
    QVERIFY2(light > 10, "the tooltip's text is not light");
    QToolTip::hideText();
}

void TestBaseWindows::centredPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    // (1920 - 928) / 2 = 496 and (1080 - 678) / 2 = 201.
    QTest::newRow("at origin") << QRect(0, 0, 1920, 1080) << QSize(928, 678) << QPoint(496, 201);
    QTest::newRow("primary right of another")
        << QRect(1920, 0, 1280, 1024) << QSize(928, 678) << QPoint(1920 + 176, 173);
    QTest::newRow("primary left of and above the origin")
        << QRect(-1280, -200, 1280, 1024) << QSize(928, 678) << QPoint(-1280 + 176, -200 + 173);
    // (800 - 801) / 2 is 0 and (600 - 603) / 2 is -1, both truncated toward zero.
    QTest::newRow("window larger than screen") << QRect(0, 0, 800, 600) << QSize(801, 603) << QPoint(0, -1);
}

void TestBaseWindows::centredPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    // Pure arithmetic on the given rectangle and size, so no screen of that shape has to exist.
    QCOMPARE(BaseMainWindow::centredPosition(screen, window), expected);
}

QTEST_MAIN(TestBaseWindows)
#include "tst_basewindows.moc"
