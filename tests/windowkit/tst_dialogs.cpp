// The shared dialogs: confirmation box, timed-end notice, start splash, about
// box and more pop-up.
#include "store/settingsstore.h"
#include "windowkit/aboutdialog.h"
#include "windowkit/exittipsdialog.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/moredialog.h"
#include "windowkit/startdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

// Finds a descendant of type T by object name; if none exists, qFatal aborts the whole test run
// instead of failing one test, so a misnamed widget is reported at once rather than dereferenced
// as null later.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Returns the text of the named QLabel, aborting the run as child does when the label is absent.
QString labelText(QWidget *parent, const char *name)
{
    return child<QLabel>(parent, name)->text();
}

// Runs the dialog modally and does `step` once its loop runs.
int runWith(QDialog &dialog, std::function<void()> step)
{
    // A zero-delay single shot is only delivered once an event loop runs, and exec starts that
    // loop, so step runs inside the modal run. Because the dialog is the context object, step is
    // dropped if the dialog dies first. Step must end the dialog, or exec never returns.
    QTimer::singleShot(0, &dialog, std::move(step));
    return dialog.exec();
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void messageBoxButtons_data();
    void messageBoxButtons();
    void messageBoxTexts();

    void exitTipsWording_data();
    void exitTipsWording();
    void exitTipsCountsDownThenAccepts();
    void exitTipsButtons_data();
    void exitTipsButtons();
    void exitTipsTimerRunsFromConstruction();

    void splashClosesAfter1500ms();
    void aboutBox();

    void moreOpensOnlyWebAddresses_data();
    void moreOpensOnlyWebAddresses();
    void moreAboutEntry();

private:
    // Every URL passed to the opener hook installed in init, in call order.
    QList<QUrl> m_opened;
};

// Runs before each test function and each data row. The hook only records the URL and reports
// success, so the dialogs under test never hand an address to the desktop.
void TestDialogs::init()
{
    m_opened.clear();
    MoreDialog::setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

// Each row gives the button's object name, the expected exec result and the expected buttonCode.
// An empty name means pressing Escape. Close and Escape both reject but leave different codes: -1
// against NoButton.
void TestDialogs::messageBoxButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::newRow("ok") << "btn_ok" << int(QDialog::Accepted) << 1;
    QTest::newRow("cancel") << "btn_cancel" << int(QDialog::Rejected) << 0;
    QTest::newRow("close") << "btn_close" << int(QDialog::Rejected) << -1;
    QTest::newRow("escape") << QString() << int(QDialog::Rejected) << int(MessageBoxDialog::NoButton);
}

void TestDialogs::messageBoxButtons()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(int, code);
    MessageBoxDialog box;
    box.setText(QStringLiteral("确定退出软件吗？"), QStringLiteral("正在录制的视频将会保存"));
    // Capturing by reference is sound here because button and box outlive exec, which returns only
    // after step has run.
    const int run = runWith(box, [&] {
        if (button.isEmpty())
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            child<QPushButton>(&box, qPrintable(button))->click();
    });
    QCOMPARE(run, result);
    // buttonCode is read after exec returns, so it reflects whatever ended the run.
    QCOMPARE(box.buttonCode(), code);
}

void TestDialogs::messageBoxTexts()
{
    MessageBoxDialog box;
    // Before any setText the title label already holds the default wording.
    QCOMPARE(labelText(&box, "label"), QStringLiteral("确定退出登录吗？"));
    box.setText(QStringLiteral("确定删除该视频吗？"), QStringLiteral("删除后无法恢复"));
    QCOMPARE(labelText(&box, "label"), QStringLiteral("确定删除该视频吗？"));
    QCOMPARE(labelText(&box, "label_tips"), QStringLiteral("删除后无法恢复"));
    QCOMPARE(child<QPushButton>(&box, "btn_ok")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(&box, "btn_cancel")->text(), QStringLiteral("取消"));
    // The four-argument setText also renames both buttons. The two-argument call above left them
    // at their default wording.
    box.setText(QStringLiteral("标题"), QStringLiteral("内容"), QStringLiteral("删除"), QStringLiteral("保留"));
    QCOMPARE(child<QPushButton>(&box, "btn_ok")->text(), QStringLiteral("删除"));
    QCOMPARE(child<QPushButton>(&box, "btn_cancel")->text(), QStringLiteral("保留"));
    QVERIFY(!child<QLabel>(&box, "label")->wordWrap());
    QVERIFY(!child<QLabel>(&box, "label_tips")->wordWrap());
    QCOMPARE(box.dragWidget(), child<QWidget>(&box, "widget"));
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box.shadow());
}

// endId is the raw string stored in the settings. "1", "2" and "3" choose exit, sleep and
// shut-down wording. Empty, "0" and any unknown id all fall back to the exit wording.
void TestDialogs::exitTipsWording_data()
{
    QTest::addColumn<QString>("endId");
    QTest::addColumn<QString>("wording");
    QTest::addColumn<QString>("action");
    // clang-format off
    QTest::newRow("exit") << "1" << "秒后自动退出软件" << "立即退出";
    QTest::newRow("sleep") << "2" << "秒后自动进入睡眠" << "立即睡眠";
    QTest::newRow("shut down") << "3" << "秒后自动关机" << "立即关机";
    QTest::newRow("nothing stored") << "" << "秒后自动退出软件" << "立即退出";
    QTest::newRow("nothing to do") << "0" << "秒后自动退出软件" << "立即退出";
    QTest::newRow("unknown") << "7" << "秒后自动退出软件" << "立即退出";
    // clang-format on
}

void TestDialogs::exitTipsWording()
{
    QFETCH(QString, endId);
    QFETCH(QString, wording);
    QFETCH(QString, action);
    // Written before the dialog is built, since endId() must already match right after
    // construction.
    writeIni(QStringLiteral("control"), QStringLiteral("recEndTimer_endId"), endId);
    ExitTipsDialog notice;
    QCOMPARE(notice.endId(), endId);
    QCOMPARE(labelText(&notice, "label"), QStringLiteral("电脑将于"));
    // The countdown starts at 60 seconds.
    QCOMPARE(labelText(&notice, "label_time"), QStringLiteral("60"));
    QCOMPARE(labelText(&notice, "label1"), wording);
    QCOMPARE(child<QPushButton>(&notice, "btn_ok")->text(), action);
    QCOMPARE(labelText(&notice, "label_tips"), QStringLiteral("您在\"定时录制\"中设置了该操作"));
}

// 60 ticks take the count from 60 to 0 without ending the run; the next one
// accepts, and the spent timer is released and forgotten.
void TestDialogs::exitTipsCountsDownThenAccepts()
{
    ExitTipsDialog notice;
    // Stopping the real timer leaves the test to drive every tick through timeOutSlot, so no
    // one-second tick can slip in. The timer object itself is kept for later checks.
    notice.countdownTimer()->stop();
    // QPointer resets itself to null when the timer is deleted, which lets the test observe the
    // deferred release.
    QPointer<QTimer> timer = notice.countdownTimer();
    QSignalSpy accepted(&notice, &QDialog::accepted);
    const int run = runWith(notice, [&] {
        // Tick k should show 60-k: the first shows 59 and the sixtieth shows 0, with no accept
        // along the way. Any mismatch rejects, so exec returns Rejected and the comparison after
        // the run fails.
        for (int second = 59; second >= 0; --second) {
            notice.timeOutSlot();
            if (labelText(&notice, "label_time") != QString::number(second) || notice.secondsLeft() != second
                || !accepted.isEmpty()) {
                qWarning("count wrong at %d", second);
                notice.reject();
                return;
            }
        }
        // The sixty-first tick, made with the count already at 0, is the one that accepts.
        notice.timeOutSlot();
    });
    QCOMPARE(run, int(QDialog::Accepted));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(labelText(&notice, "label_time"), QStringLiteral("0"));
    // The accessor is null right after the accepting tick, while the object itself goes later.
    // QTRY spins the event loop until the QPointer clears.
    QVERIFY(!notice.countdownTimer());
    QTRY_VERIFY(!timer); // released through the event loop
    // A late tick finds no timer to use and does no harm.
    notice.timeOutSlot();
    QCOMPARE(accepted.count(), 2);
}

void TestDialogs::exitTipsButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("action") << "btn_ok" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "btn_cancel" << int(QDialog::Rejected);
    QTest::newRow("close") << "btn_close" << int(QDialog::Rejected);
}

void TestDialogs::exitTipsButtons()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    ExitTipsDialog notice;
    // Twelve ticks bring the count to 48, so each button is tested mid-countdown rather than at
    // its end.
    for (int i = 0; i < 12; ++i)
        notice.timeOutSlot();
    QCOMPARE(runWith(notice, [&] { child<QPushButton>(&notice, qPrintable(button))->click(); }), result);
}

void TestDialogs::exitTipsTimerRunsFromConstruction()
{
    ExitTipsDialog notice;
    QVERIFY(notice.countdownTimer());
    QVERIFY(notice.countdownTimer()->isActive());
    // A 1000 ms interval is one second per tick.
    QCOMPARE(notice.countdownTimer()->interval(), 1000);
    QCOMPARE(notice.secondsLeft(), 60);
    QVERIFY(notice.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(notice.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(notice.dragWidget(), child<QWidget>(&notice, "widget"));
    // The real timer drives the count.
    QTRY_COMPARE_WITH_TIMEOUT(notice.secondsLeft(), 59, 5000);
}

void TestDialogs::splashClosesAfter1500ms()
{
    StartDialog splash;
    QCOMPARE(splash.size(), QSize(486, 330));
    QVERIFY(child<QLabel>(&splash, "label_softName")->isHidden());
    QVERIFY(child<QLabel>(&splash, "label_2")->isHidden());
    QCOMPARE(labelText(&splash, "label_softName"), QStringLiteral("Tamberlyn"));
    QCOMPARE(splash.dragWidget(), child<QWidget>(&splash, "widgeMain"));
    // The close timer is already running once the constructor returns, with no call to start it.
    QVERIFY(splash.closeTimer()->isActive());
    QCOMPARE(splash.closeTimer()->interval(), 1500);
    QElapsedTimer clock;
    clock.start();
    splash.setFocus(Qt::OtherFocusReason);
    splash.raise();
    // No step is queued, so only the close timer can end this exec.
    splash.exec();
    // Coarse timers may fire up to 5 % early; there is no upper bound on a
    // loaded machine worth asserting.
    QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!splash.isVisible());
}

void TestDialogs::aboutBox()
{
    AboutDialog about;
    QCOMPARE(labelText(&about, "label_ProgramName"), QStringLiteral("Tamberlyn"));
    QCOMPARE(labelText(&about, "label_version"), QStringLiteral("版本：12.5.0.0"));
    QCOMPARE(about.dragWidget(), child<QWidget>(&about, "widget"));
    QVERIFY(about.shadow());
    QSignalSpy finished(&about, &QDialog::finished);
    // The exec result is ignored. Only one finished emission and the hidden dialog are checked.
    runWith(about, [&] { child<QPushButton>(&about, "btn_close")->click(); });
    QCOMPARE(finished.count(), 1);
    QVERIFY(!about.isVisible());
}

// The stored value is what settings hold under user/help. The expected string is the fully encoded
// URL handed to the opener, or empty when nothing may be opened. Only http and https get through,
// with an upper-case scheme lowered and a blank encoded as %20.
void TestDialogs::moreOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened");
    // clang-format off
    QTest::newRow("http") << "http://kf.example.com/chat?id=7" << "http://kf.example.com/chat?id=7";
    QTest::newRow("https") << "https://kf.example.com/" << "https://kf.example.com/";
    QTest::newRow("upper-case scheme") << "HTTPS://kf.example.com/a" << "https://kf.example.com/a";
    QTest::newRow("blanks read tolerantly") << "https://kf.example.com/a b" << "https://kf.example.com/a%20b";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no scheme") << "kf.example.com/chat" << "";
    QTest::newRow("local file") << "file:///etc/passwd" << "";
    QTest::newRow("script") << "javascript:alert(1)" << "";
    QTest::newRow("other handler") << "smb://host/share" << "";
    // clang-format on
}

void TestDialogs::moreOpensOnlyWebAddresses()
{
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    writeIni(QStringLiteral("user"), QStringLiteral("help"), stored);
    MoreDialog more;
    // Clicking the contact button is what reads the stored address and passes it to the opener.
    child<QPushButton>(&more, "btn_kf")->click();
    if (opened.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
    } else {
        QCOMPARE(m_opened.size(), 1);
        // FullyEncoded output makes the %20 visible in the comparison.
        QCOMPARE(m_opened.first().toString(QUrl::FullyEncoded), opened);
    }
}

void TestDialogs::moreAboutEntry()
{
    MoreDialog more;
    QSignalSpy about(&more, &MoreDialog::AboutClick);
    child<QPushButton>(&more, "btn_about")->click();
    QCOMPARE(about.count(), 1);
    QCOMPARE(child<QPushButton>(&more, "btn_kf")->text(), QStringLiteral("联系客服    "));
    QCOMPARE(child<QPushButton>(&more, "btn_about")->text(), QStringLiteral("关于          "));
    // Qt::Popup includes the Qt::Window bit, so a plain non-zero test would pass for any window.
    // Comparing the masked value with Popup requires every Popup bit.
    QVERIFY((more.windowFlags() & Qt::Popup) == Qt::Popup);
    QVERIFY(!more.shadow());
    QCOMPARE(more.dragWidget(), child<QWidget>(&more, "widget_home"));
}

// QTEST_MAIN creates the application object and runs the private slots in declaration order. The
// moc include supplies the Q_OBJECT code for the class in this file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
