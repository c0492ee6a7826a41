// The light question box: each button's result, its shadow frame drawn around
// the skin at 100 % and 200 %, and its placement over the owner on timer 269.

#include "skinresource.h"
#include "tqscreen.h"
#include "tqwhitemsgbox.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace DuiLib;

namespace {

// A box made as ShowWhiteMessageBox makes it, not yet shown.
CTqWhiteMsgBox *makeBox(QWidget *parent)
{
    auto *box = new CTqWhiteMsgBox; // deletes itself with its window
    box->Create(parent, QStringLiteral("Velmora"));
    return box;
}

CControlUI *control(CTqWhiteMsgBox *box, const char *name)
{
    return box->PaintManager().FindControl(QLatin1String(name));
}

QRect inHost(CTqWhiteMsgBox *box, const char *name)
{
    CControlUI *c = control(box, name);
    // Maps the control's top-left into the host window's coordinates and pairs it with the
    // control's size. A missing control gives an empty QRect, so the comparisons that use it fail
    // instead of dereferencing null. For example, at 200 % the content block is expected at (32,
    // 32, 834, 424).
    return c ? QRect(c->mapTo(box->GetHWND(), QPoint(0, 0)), c->size()) : QRect();
}

void destroy(CTqWhiteMsgBox *box)
{
    // The pointer is taken before Close, while the host can still be asked for. QPointer turns
    // null once the host widget is destroyed, and QTRY_VERIFY keeps processing events until that
    // happens, so the next test starts without this box.
    QPointer<QWidget> host = box->GetHWND();
    box->Close(0);
    QTRY_VERIFY(!host);
}

} // namespace

// QtTest runs private slots in declaration order, so firstMonitorTableIsKept has to stay after the
// tests that place boxes.
class TestWhiteMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void results_data();
    void results();
    void shadowFrame_data();
    void shadowFrame();
    void overOwner_data();
    void overOwner();
    void firstMonitorTableIsKept();
};

void TestWhiteMsgBox::initTestCase()
{
    // The skin resource has to load before any box is created. If it fails, the remaining tests
    // are not run.
    QVERIFY(LoadSkinResource());
    // The box's own skin lies in the program folder's skin/.
    CPaintManagerUI::SetResourcePath(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/skin"));
}

void TestWhiteMsgBox::results_data()
{
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<bool>("showClose");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");
    // Results: 1 for OK, 2 for Cancel, and 0 for the close button or a close from outside. The
    // "only OK" row passes an empty cancel text, so cancelBtn is expected to be hidden.
    QTest::newRow("OK") << QString("确定") << QString("取消") << true << QString("okBtn") << 1;
    QTest::newRow("Cancel") << QString("确定") << QString("取消") << false << QString("cancelBtn") << 2;
    QTest::newRow("close button") << QString("确定") << QString("取消") << true << QString("closebtn") << 0;
    QTest::newRow("only OK") << QString("知道了") << QString() << false << QString("okBtn") << 1;
    QTest::newRow("closed by the system") << QString("确定") << QString("取消") << true << QString() << 0;
}

void TestWhiteMsgBox::results()
{
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QFETCH(bool, showClose);
    QFETCH(QString, press);
    QFETCH(int, result);
    // Fixed at 100 % so the rows do not depend on a DPI set by another test.
    SetGlobalDpi(96);
    QMap<QString, bool> shown;
    QMap<QString, QString> texts;
    // ShowWhiteMessageBox blocks in a modal loop until the box closes, so this timer fires inside
    // that loop. It records every control's visibility and text before acting on the box. For
    // tq_lab_ico the background image is recorded instead of text, because the icon is passed as
    // an image name.
    QTimer::singleShot(50, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        for (auto *c : box->findChildren<CControlUI *>()) {
            shown[c->GetName()] = c->IsVisible();
            texts[c->GetName()] = c->GetName() == QLatin1String("tq_lab_ico") ? c->GetBkImage() : c->GetText();
        }
        // An empty press closes the window directly, as the system would, and 0 is expected.
        if (press.isEmpty())
            box->close();
        else
            QTest::mouseClick(box->findChild<CControlUI *>(press), Qt::LeftButton);
    });
    const int got =
        ShowWhiteMessageBox(nullptr, QStringLiteral("Velmora"), QStringLiteral("标题"), QStringLiteral("内容"), ok,
                            cancel, QStringLiteral("btn_multiple_choice.png"), 0, 0, showClose, 7);
    QCOMPARE(got, result);
    // QMap::value returns false for a name never seen, so a control that is absent counts as
    // hidden.
    QCOMPARE(shown.value("okBtn"), !ok.isEmpty());
    QCOMPARE(shown.value("cancelBtn"), !cancel.isEmpty());
    QCOMPARE(shown.value("closebtn"), showClose);
    QCOMPARE(texts.value("okBtn"), ok);
    QCOMPARE(texts.value("tq_txt_title"), QString("标题"));
    QCOMPARE(texts.value("tq_txt_msg"), QString("内容"));
    QCOMPARE(texts.value("tq_lab_ico"), QString("btn_multiple_choice.png"));
}

void TestWhiteMsgBox::shadowFrame_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("100 %") << 96;
    QTest::newRow("200 %") << 192;
}

void TestWhiteMsgBox::shadowFrame()
{
    QFETCH(int, dpi);
    SetGlobalDpi(dpi);
    // The scale factor: 1.0 at 96 and 2.0 at 192, which makes the 200 % host 898 x 488.
    const double s = dpi / 96.0;
    CTqWhiteMsgBox *box = makeBox(nullptr);
    QWidget *host = box->GetHWND();
    CPaintManagerUI &pm = box->PaintManager();
    // The skin's 417 x 212 with 16 more on every side, scaled.
    QCOMPARE(pm.GetInitSize(), QSize(449, 244));
    QCOMPARE(host->size(), QSize(qRound(449 * s), qRound(244 * s)));
    QCOMPARE(pm.GetCaptionRect().bottom(), 56);
    QVERIFY(pm.IsLayered());

    // The root is the shadow frame; the skin's content sits 16 in from it.
    auto *frame = dynamic_cast<CContainerUI *>(pm.GetRoot());
    QVERIFY(frame);
    QCOMPARE(frame->GetName(), QString("tq_shadow_frame"));
    QCOMPARE(frame->GetInset(), QMargins(16, 16, 16, 16));
    QCOMPARE(frame->GetBkImage(), QString("file='tq_appended\\shadow\\shadows_white.png' corner='16,16,16,16'"));
    QCOMPARE(inHost(box, "tq_center_ver"), QRect(qRound(16 * s), qRound(16 * s), qRound(417 * s), qRound(212 * s)));
    for (const char *name : {"tq_txt_title", "tq_txt_msg", "tq_lab_ico", "closebtn", "okBtn", "cancelBtn"})
        QVERIFY2(control(box, name), name);

    // Drawn: white content, a shadow that fades towards the window's edge.
    host->show();
    QTest::qWait(50);
    // Converted to ARGB32 so that qAlpha reads a real alpha channel whatever format grab returned.
    const QImage shot = host->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int cy = shot.height() / 2;
    // The point at x = 30 (60 at 200 %) lies inside the content, which starts at 16.
    QCOMPARE(QColor::fromRgba(shot.pixel(qRound(30 * s), cy)), QColor(Qt::white));
    // The point at x = 14 lies in the 16-wide shadow band just outside the content. Its alpha must
    // lie below opaque and above the window edge's, which shows the shadow fading outward.
    const int nearEdge = qAlpha(shot.pixel(qRound(14 * s), cy));
    const int outer = qAlpha(shot.pixel(0, cy));
    QVERIFY2(nearEdge > outer && nearEdge < 255, qPrintable(QString("%1 %2").arg(nearEdge).arg(outer)));
    // The outermost corner is almost fully transparent.
    QVERIFY(qAlpha(shot.pixel(0, 0)) < 40);
    destroy(box);
}

void TestWhiteMsgBox::overOwner_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("100 %") << 96;
    QTest::newRow("200 %") << 192;
}

void TestWhiteMsgBox::overOwner()
{
    QFETCH(int, dpi);
    SetGlobalDpi(dpi);
    QWidget owner;
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();
    CTqWhiteMsgBox *box = makeBox(&owner);
    QWidget *host = box->GetHWND();
    host->show();
    const QRect before = host->geometry();

    // A WM_TIMER with any other id leaves both the geometry and OwnerRect untouched.
    box->SendMessage(WM_TIMER, CTqWhiteMsgBox::kOverlayTimer + 1, 0); // any other timer does nothing
    QCOMPARE(host->geometry(), before);
    QCOMPARE(box->OwnerRect(), QRect());

    box->SendMessage(WM_TIMER, CTqWhiteMsgBox::kOverlayTimer, 0);
    // After the overlay timer, OwnerRect equals the owner's frame geometry, and the host is placed
    // over the owner with that same rectangle, window frame included.
    QCOMPARE(box->OwnerRect(), owner.frameGeometry());
    QCOMPARE(host->geometry(), owner.frameGeometry());
    // The content block sits in the middle of the box (to a pixel).
    const QRect content = inHost(box, "tq_center_ver");
    QCOMPARE(content.size(), QSize(qRound(417 * dpi / 96.0), qRound(212 * dpi / 96.0)));
    // A one-pixel tolerance is allowed because halving an odd difference rounds. For example, with
    // a 1000-wide host: (1000 − 417) / 2 = 291.5.
    QVERIFY2(qAbs(content.center().x() - host->rect().center().x()) <= 1
                 && qAbs(content.center().y() - host->rect().center().y()) <= 1,
             qPrintable(QString("content %1,%2 in %3x%4")
                            .arg(content.x())
                            .arg(content.y())
                            .arg(host->width())
                            .arg(host->height())));
    destroy(box);
}

void TestWhiteMsgBox::firstMonitorTableIsKept()
{
    // The boxes placed above built the monitor table; the core library's
    // union is that of the screens.
    QRect screens;
    // The union starts from a null QRect, which |= treats as empty, so with a single screen the
    // union is just that screen's geometry.
    for (QScreen *screen : QGuiApplication::screens())
        screens |= screen->geometry();
    const tq::TqRect u = tq::MonitorsUnion();
    // TqRect is rebuilt as a QRect from left, top, width() and height() so the two unions can be
    // compared directly.
    QCOMPARE(QRect(u.left, u.top, u.width(), u.height()), screens);
    QVERIFY(!screens.isEmpty());
}

QTEST_MAIN(TestWhiteMsgBox)
#include "tst_whitemsgbox.moc"
