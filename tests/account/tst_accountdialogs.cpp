// The QR-code login dialog and the user-centre pop-up against the fake web
// service: what they show, what they store, and when they end.

#include "account/codepicture.h"
#include "account/membercenterdialog.h"
#include "account/qhttpnetrequest.h"
#include "account/userinfomanage.h"
#include "account/wechatlogindialog.h"
#include "fakewebservice.h"
#include "formchild.h"
#include "pictures.h"
#include "store/settingsstore.h"
#include "windowkit/messageboxdialog.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QJsonObject answer(const QJsonValue &body, int status = 200)
{
    return QJsonObject{{"status", status}, {"body", body}};
}

QJsonObject userReply(int id, const QString &nickname)
{
    return answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", id}, {"nickname", nickname}}}});
}

QByteArray png(int width, int height)
{
    return pictures::encoded(QSize(width, height), "PNG", Qt::darkGreen);
}

// The process's peak resident memory starts again from what it holds now.
bool resetPeakMemory()
{
    // Writing "5" to this Linux file resets the peak resident size (VmHWM) to what the process
    // holds now. A failed open or a short write returns false, and the caller's QVERIFY then
    // fails.
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Returns the peak resident size in KiB, as Linux reports it on the VmHWM line, or -1 when the
// status file can't be read.
qint64 peakMemoryKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // If the line is missing, the capture is empty and toLongLong gives 0.
    const QRegularExpression peak("VmHWM:\\s+(\\d+)");
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Gets the loading frame number from the style sheet of the label that shows the animation.
int shownFrame(QWidget *dialog)
{
    // The 0* takes the leading zeros before the capture, so a sheet naming icon_login_load_007.png
    // gives 7; a sheet that doesn't match gives 0.
    const QRegularExpression frame("icon_login_load_0*(\\d+)\\.png");
    return frame.match(formChild<QLabel>(dialog, "img_loadding")->styleSheet()).captured(1).toInt();
}

} // namespace

class TestAccountDialogs : public QObject
{
    Q_OBJECT

private:
    // One service serves every test, and routes stay set from one test to the next unless a test
    // sets them again; init sets the poll reply again for that reason.
    FakeWebService service;

    // The code reply's URL points back at this service, so the picture bytes come from the same
    // fake service. They go out as image/png whether or not they are a valid image.
    void serveCode(const QByteArray &picture, int scene = 500)
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", scene}, {"url", service.baseUrl() + "/qr/code.png"}}));
        service.setBinaryReply("/qr/code.png", 200, picture, "image/png");
    }

    // The manager's request from an earlier start must have ended before the
    // next refresh, or that refresh sends nothing.
    void settleManager() { QTest::qWait(50); }

private slots:
    // applyToThisProcess points the process's requests at the service; goneServiceShowsTheFailure
    // calls it again to undo its own redirect.
    void initTestCase()
    {
        QVERIFY(service.start());
        service.applyToThisProcess();
        // This 2500 ms timeout is what popUpOfAnEmptyRecord's 2800 ms wait outlasts.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "2500");
        // Creating the manager singleton starts a user-info fetch by itself. Waiting for that one
        // result here keeps the first reply out of the tests that count fetches.
        service.setRoute("/v1/user/info", userReply(1, "first"));
        QSignalSpy first(UserInfoManage::GetInstance(), &UserInfoManage::GetUserInfoResultSignal);
        QTRY_COMPARE(first.count(), 1);
    }

    void init()
    {
        // Each test starts with no stored tokens.
        QFile::remove(appIniPath());
        // A non-zero code leaves the dialog polling without logging in; scanThenUserInformation
        // shows that code 0 with data is what logs in.
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        settleManager();
    }

    // Because the picture never loads, only the animation changes. Calling CheckLoginState
    // directly moves it one frame per call, and after frame 9 it wraps to 1: eleven calls show
    // 1..9, 1, 2.
    void loadingAnimationRunsFrames1To9()
    {
        serveCode("not a picture");
        WechatLoginDialog dialog;
        QList<int> frames;
        for (int i = 0; i < 11; ++i) {
            QMetaObject::invokeMethod(&dialog, "CheckLoginState");
            frames << shownFrame(&dialog);
        }
        QCOMPARE(frames, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2}));
        // Every frame is drawn.
        for (int f = 1; f <= 9; ++f)
            QVERIFY(!QImage(QString(":/Resources/gif/login_load/icon_login_load_00%1.png").arg(f)).isNull());
    }

    // A 120x60 picture is stretched to 268x268 with its aspect ignored. It is placed at -14,-14,
    // so it reaches 14 px past its parent on every side. Both overlays are hidden once it shows.
    void pictureIsShownStretchedOverTheOverlay()
    {
        serveCode(png(120, 60));
        WechatLoginDialog dialog;
        dialog.show();
        auto *code = formChild<QLabel>(&dialog, "img_qrcode");
        QTRY_VERIFY(!code->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(code->pixmap(Qt::ReturnByValue).size(), QSize(268, 268));
        QCOMPARE(code->geometry(), QRect(-14, -14, 268, 268));
        QVERIFY(!formChild<QWidget>(&dialog, "widget_login")->isVisible());
        QVERIFY(!formChild<QWidget>(&dialog, "widget_failed")->isVisible());
    }

    // A picture that does not load is a failure shown as one; a retry (the
    // foot link, or the overlay's icon or text) covers it with the loading
    // overlay until a good code shows, and a refresh that fails brings the
    // failure back over the code.
    void failureOverlayAndRetry_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("retry");
        // 5000 bytes of 'x' match no image format.
        QTest::newRow("not a picture, foot link") << QByteArray(5000, 'x') << "btn_refrash";
        // 32 KB that would decode into 32 MB and more: not loaded at all.
        QTest::newRow("16000 px a side, overlay icon") << pictures::blackPng(16000) << "btn_retry";
        // The icon's directory says 16x16; the PNG inside is 20000 px a side.
        QTest::newRow("icon holding 20000 px, overlay text")
            << pictures::iconHolding(pictures::blackPng(20000)) << "label_failed";
        // The frame inside is small; only the GIF's logical screen is 10000 px a side.
        QTest::newRow("GIF on a 10000 px screen, overlay text")
            << pictures::gifOnScreen(10000, 10000) << "label_failed";
    }

    // Each row: the load fails, a retry through the row's widget brings a good code, and a refresh
    // against a failing service shows the failure again.
    void failureOverlayAndRetry()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, retry);
        serveCode(picture);
        const int before = service.requests("/qr/code.png").size();
        WechatLoginDialog dialog;
        dialog.show();
        auto *failed = formChild<QWidget>(&dialog, "widget_failed");
        auto *loading = formChild<QWidget>(&dialog, "widget_login");
        auto *code = formChild<QLabel>(&dialog, "img_qrcode");
        QTRY_VERIFY(failed->isVisible());
        // Exactly one picture fetch: a failed load is not retried on its own.
        QCOMPARE(service.requests("/qr/code.png").size(), before + 1);
        QVERIFY(!loading->isVisible());
        QVERIFY(code->pixmap(Qt::ReturnByValue).isNull());

        serveCode(png(50, 50));
        QTest::mouseClick(formChild<QWidget>(&dialog, qPrintable(retry)), Qt::LeftButton);
        // The click swaps the failure for the loading overlay straight away, before any reply
        // comes.
        QVERIFY(loading->isVisible());
        QVERIFY(!failed->isVisible());
        QTRY_VERIFY(!code->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!loading->isVisible());
        QVERIFY(!failed->isVisible());

        // The code route now answers HTTP 500, so the refresh at the foot link fails before any
        // picture is asked for.
        service.setRoute("/v1/user/getVxLoginQrcode", answer(QJsonObject{{"code", 1}}, 500));
        QTest::mouseClick(formChild<QPushButton>(&dialog, "btn_refrash"), Qt::LeftButton);
        QTRY_VERIFY(failed->isVisible());
        QVERIFY(!loading->isVisible());
    }

    // The overlay's text is a button for the left button only, and only for
    // a click that ends on it.
    void overlayTextTakesOnlyALeftClick()
    {
        serveCode("not a picture");
        WechatLoginDialog dialog;
        dialog.show();
        auto *failed = formChild<QWidget>(&dialog, "widget_failed");
        auto *text = formChild<QLabel>(&dialog, "label_failed");
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(text->cursor().shape(), Qt::PointingHandCursor);
        const int before = service.requests("/v1/user/getVxLoginQrcode").size();
        // A right click must send nothing.
        QTest::mouseClick(text, Qt::RightButton);
        QTest::mousePress(text, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // The release lands outside the label, so the press-release pair is not a click.
        QTest::mouseRelease(text, Qt::LeftButton, Qt::NoModifier, QPoint(-5, 50)); // dragged off
        // The wait gives a wrongly sent request time to reach the service before the count is
        // checked.
        QTest::qWait(200);
        QVERIFY(failed->isVisible());
        QCOMPARE(service.requests("/v1/user/getVxLoginQrcode").size(), before);
    }

    // A code is taken only in a format QR codes are served as, and only when
    // the image itself says it is small, before anything is decoded: the
    // peak memory of the read shows no huge picture was made.
    void codePictureIsTakenOnlyWhenSmall_data()
    {
        // The rows put the size limit between 2048 and 2049 px a side. ICO is refused even at 16
        // px, and SVG is refused whatever size it claims. A GIF whose screen is 0x0 is still
        // taken.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("taken");
        const auto encoded = [](int side, const char *format) { return pictures::encoded(QSize(side, side), format); };
        QTest::newRow("PNG") << encoded(64, "PNG") << true;
        QTest::newRow("JPEG") << encoded(64, "JPEG") << true;
        QTest::newRow("BMP") << encoded(64, "BMP") << true;
        QTest::newRow("GIF") << pictures::gifOnScreen(1, 1) << true;
        QTest::newRow("PNG 2048 px") << pictures::blackPng(2048) << true;
        QTest::newRow("PNG 2049 px") << pictures::blackPng(2049) << false;
        QTest::newRow("PNG 20000 px") << pictures::blackPng(20000) << false;
        QTest::newRow("icon, 16 px") << encoded(16, "ICO") << false;
        QTest::newRow("icon holding a small PNG") << pictures::iconHolding(encoded(16, "PNG")) << false;
        QTest::newRow("icon holding 20000 px") << pictures::iconHolding(pictures::blackPng(20000)) << false;
        // Qt reports the 1 px frame's size and decodes the whole screen.
        QTest::newRow("GIF on a 10000 px screen") << pictures::gifOnScreen(10000, 10000) << false;
        QTest::newRow("GIF on a screen of no size") << pictures::gifOnScreen(0, 0) << true;
        QTest::newRow("SVG") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='20000' height='20000'/>")
                             << false;
        QTest::newRow("text") << QByteArray("{\"code\":0}") << false;
    }

    void codePictureIsTakenOnlyWhenSmall()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        const QString path = dir.filePath("code"); // no suffix, as the worker writes it
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(file), file.size());
        }
        // The peak is reset right before the read, so the growth measured is the read's alone.
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKiB();
        const QImage image = readCodePicture(path);
        // KiB, so the bound below is 40 MiB. A 2048 px code at 4 bytes a pixel is 16 MiB and fits;
        // a 20000 px one would be about 1.6 GB.
        const qint64 grown = peakMemoryKiB() - before;
        QCOMPARE(!image.isNull(), taken);
        // A 2048 px code is 16 MB; anything huge would be hundreds.
        QVERIFY2(grown < 40 * 1024, qPrintable(QString("%1 KiB").arg(grown)));
    }

    // A service that went while the code is shown: once its polls have
    // failed for the worker's window the failure shows, no poll follows, and
    // the retry works once the service is back.
    void goneServiceShowsTheFailure()
    {
        serveCode(png(50, 50));
        WechatLoginDialog dialog;
        dialog.show();
        auto *failed = formChild<QWidget>(&dialog, "widget_failed");
        auto *code = formChild<QLabel>(&dialog, "img_qrcode");
        // Polls are counted from here so that polls from earlier tests don't count.
        const int pollsBefore = service.requests("/v1/user/checkScene").size();
        QTRY_VERIFY(!code->pixmap(Qt::ReturnByValue).isNull());
        // Up to 10 s for the first poll that follows the code showing.
        QTRY_VERIFY_WITH_TIMEOUT(service.requests("/v1/user/checkScene").size() > pollsBefore, 10000);
        // From here every poll fails to connect.
        qputenv("CORRABEC_HTTP_BASE", "http://127.0.0.1:1"); // nothing listens there
        // Half of the window has passed, but the failure must not show yet.
        QTest::qWait(QHttpNetRequest::kPollFailureWindowMs / 2);
        QVERIFY(!failed->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(failed->isVisible(), QHttpNetRequest::kPollFailureWindowMs + 15000);
        // Request times from the service are in seconds, so now is turned into seconds too. The
        // failure must come no sooner than one window after the last answered poll, with 0.5 s of
        // slack.
        const double shownAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        const double lastAnswered = service.requests("/v1/user/checkScene").last().time;
        QVERIFY2(shownAt - lastAnswered >= QHttpNetRequest::kPollFailureWindowMs / 1000.0 - 0.5,
                 qPrintable(QString::number(shownAt - lastAnswered)));

        service.applyToThisProcess();
        const int polls = service.requests("/v1/user/checkScene").size();
        // 2.5 s with no new poll against the restored service shows polling stopped when the
        // failure showed.
        QTest::qWait(2500);
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls);
        // A left click on the overlay text retries, and polling starts again.
        QTest::mouseClick(formChild<QLabel>(&dialog, "label_failed"), Qt::LeftButton);
        QTRY_VERIFY(!failed->isVisible());
        QTRY_VERIFY(service.requests("/v1/user/checkScene").size() > polls);
        QVERIFY(!failed->isVisible());
    }

    void scanThenUserInformation_data()
    {
        // A route of {"hang": true} gets no answer from the service, so the fetch can only end by
        // timing out.
        QTest::addColumn<QJsonObject>("userReply");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("user information arrives") << userReply(77, "Scanner") << true;
        QTest::newRow("user information refused") << answer(QJsonObject{{"code", 401}}) << false;
        QTest::newRow("service silent") << QJsonObject{{"hang", true}} << false;
    }

    void scanThenUserInformation()
    {
        QFETCH(QJsonObject, userReply);
        QFETCH(bool, loggedIn);
        serveCode(png(50, 50));
        // The first poll answers not scanned and the second hands over the token, so login comes
        // on the second poll.
        service.setSequence(
            "/v1/user/checkScene",
            QJsonArray{answer(QJsonObject{{"code", 1}}), answer(QJsonObject{{"code", 0}, {"data", "SCAN-TOKEN"}})});
        service.setRoute("/v1/user/info", userReply);
        // A partner token is stored beforehand; after the scan it is gone in every row.
        writeIni("user", "oxtideToken", "OLD-PARTNER");
        WechatLoginDialog dialog;
        QSignalSpy success(&dialog, &WechatLoginDialog::LoginSuccessSignal);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        const int before = service.requests("/v1/user/info").size();
        // 8 s covers two polls and the user-info request that follows.
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("/v1/user/info").size(), before + 1, 8000);
        // The scan token goes unchanged as the Authorization header of the user-info request.
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray("SCAN-TOKEN"));
        QCOMPARE(readIni("user/oxtideToken"), QString());
        if (loggedIn) {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(success.count(), 1);
            // The token is stored only in the row where user information arrives; in the other
            // rows it stays empty.
            QCOMPARE(readIni("user/token"), QString("SCAN-TOKEN"));
            QCOMPARE(UserInfoManage::GetInstance()->GetUserInfo().nickname, QString("Scanner"));
        } else {
            QTRY_COMPARE(readIni("user/token"), QString());
            QTest::qWait(300);
            // When the user information fails, the dialog stays open and does not log in.
            QVERIFY(dialog.isVisible());
            QCOMPARE(success.count(), 0);
        }
    }

    void partnerLinkClosesTheDialogFirst()
    {
        serveCode(png(50, 50));
        WechatLoginDialog dialog;
        dialog.show();
        bool visibleAtSignal = true;
        // This runs while the signal is sent, so it records whether the dialog was still visible
        // at that moment.
        connect(&dialog, &WechatLoginDialog::ShowOxtideSignal, this, [&]() { visibleAtSignal = dialog.isVisible(); });
        QSignalSpy partner(&dialog, &WechatLoginDialog::ShowOxtideSignal);
        QTest::mouseClick(formChild<QPushButton>(&dialog, "btn_onlinehelp"), Qt::LeftButton);
        // The signal is sent during the click itself, with no event loop in between.
        QCOMPARE(partner.count(), 1);
        QVERIFY(!visibleAtSignal);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void closingTheDialogEndsThePoll()
    {
        serveCode(png(50, 50));
        // On the heap, so the dialog can be deleted partway through the test.
        auto *dialog = new WechatLoginDialog;
        dialog->show();
        QTRY_VERIFY(service.requests("/v1/user/checkScene").size() > 0);
        QTest::mouseClick(formChild<QPushButton>(dialog, "btn_close"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        delete dialog;
        const int polls = service.requests("/v1/user/checkScene").size();
        // Any poll that still ran would now log in with LATE.
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 0}, {"data", "LATE"}}));
        // 2.2 s with no new poll and no stored token shows that deleting the dialog ended its
        // polling.
        QTest::qWait(2200);
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls);
        QCOMPARE(readIni("user/token"), QString());
    }

    // The user-centre pop-up.

    void popUpShowsTheRecordThenTheRefreshedOne()
    {
        service.setRoute("/v1/user/info", userReply(10, "Before"));
        UserInfoManage::GetInstance()->Refresh();
        QTRY_COMPARE(UserInfoManage::GetInstance()->GetUserInfo().nickname, QString("Before"));
        // The manager's own refresh must end first, or the pop-up's refresh sends nothing.
        settleManager();
        service.setRoute("/v1/user/info", userReply(11, "After"));
        MemberCenterDialog popup;
        auto *name = formChild<QLabel>(&popup, "label_username");
        auto *id = formChild<QLabel>(&popup, "label_userID");
        // On construction the pop-up shows the manager's current record, then replaces it when its
        // own refresh returns. The ID label is "ID：" followed by the id.
        QCOMPARE(name->text(), QString("Before"));
        QCOMPARE(id->text(), QString("ID：10"));
        QTRY_COMPARE(name->text(), QString("After"));
        QCOMPARE(id->text(), QString("ID：11"));
    }

    void popUpOfAnEmptyRecord()
    {
        // With the record empty, the name is blank and the ID label holds only its prefix.
        UserInfoManage::GetInstance()->Reset();
        service.setRoute("/v1/user/info", QJsonObject{{"hang", true}});
        MemberCenterDialog popup;
        QCOMPARE(formChild<QLabel>(&popup, "label_username")->text(), QString());
        QCOMPARE(formChild<QLabel>(&popup, "label_userID")->text(), QString("ID："));
        // The wait outlasts the 2500 ms transfer timeout, so the hung refresh fails while this
        // pop-up still exists.
        QTest::qWait(2800); // the silent refresh fails
    }

    void failedRefreshClearsBothTokensAndKeepsTheLabels()
    {
        service.setRoute("/v1/user/info", userReply(12, "Kept"));
        UserInfoManage::GetInstance()->Refresh();
        QTRY_COMPARE(UserInfoManage::GetInstance()->GetUserInfo().nickname, QString("Kept"));
        settleManager();
        writeIni("user", "token", "T");
        writeIni("user", "oxtideToken", "P");
        // A refused refresh clears both stored tokens, but the labels keep the last good record.
        service.setRoute("/v1/user/info", answer(QJsonObject{{"code", 401}}));
        MemberCenterDialog popup;
        QTRY_COMPARE(readIni("user/token"), QString());
        QCOMPARE(readIni("user/oxtideToken"), QString());
        QCOMPARE(formChild<QLabel>(&popup, "label_username")->text(), QString("Kept"));
    }

    void leavingHidesThePopUp()
    {
        MemberCenterDialog popup;
        popup.show();
        QVERIFY(popup.isVisible());
        QEvent leave(QEvent::Leave);
        // sendEvent delivers the leave at once, and the pop-up hides within that call.
        QApplication::sendEvent(&popup, &leave);
        QVERIFY(!popup.isVisible());
    }

    void logoutQuestion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }

    void logoutQuestion()
    {
        QFETCH(bool, confirm);
        writeIni("user", "token", "T");
        service.setRoute("/v1/user/info", userReply(1, "n"));
        MemberCenterDialog popup;
        popup.show();
        QSignalSpy exit(&popup, &MemberCenterDialog::ExitLoginSignal);
        QString title;
        // The slot below opens a modal box and blocks in it. This timer fires inside that modal
        // loop, reads the box's title and answers it.
        QTimer::singleShot(100, this, [&]() {
            auto *box = qobject_cast<MessageBoxDialog *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->findChild<QLabel *>("label")->text();
            confirm ? box->accept() : box->reject();
        });
        // invokeMethod calls the private slot directly and returns once the box is answered.
        QMetaObject::invokeMethod(&popup, "on_btn_exitlogin_clicked");
        QCOMPARE(title, QString("确定退出登录吗？"));
        QCOMPARE(exit.count(), confirm ? 1 : 0);
        if (confirm)
            QVERIFY(!popup.isVisible());
        // The stored token is kept whether the user confirms or declines; a confirmed logout only
        // sends the signal and hides the pop-up.
        QCOMPARE(readIni("user/token"), QString("T"));
    }
};

// The .moc include that follows is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
