// Login from the main window end to end on a real X display, with real
// pointer and keyboard input (xdotool) and the fake web service on
// 127.0.0.1: the QR-code road (picture, poll, user information, user centre,
// logout), a code that fails to come and its retry, the stored login after a
// restart, and the partner road through the stand-in library's own window and
// an https fake of the partner.

#include "account/membercenterdialog.h"
#include "account/merquonlogin.h"
#include "account/userinfomanage.h"
#include "account/wechatlogindialog.h"
#include "fakewebservice.h"
#include "onscreen.h"
#include "recording/mainwindow.h"
#include "slowbuild.h"
#include "store/settingsstore.h"
#include "windowkit/messageboxdialog.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <QtWidgets>
#include <functional>
#include <memory>

namespace {

QJsonObject answer(const QJsonValue &body, int status = 200)
{
    return QJsonObject{{"status", status}, {"body", body}};
}

QByteArray qrPicture()
{
    QImage image(180, 180, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 180; y += 20)
        for (int x = (y / 20) % 2 * 20; x < 180; x += 40)
            for (int dy = 0; dy < 20; ++dy)
                for (int dx = 0; dx < 20 && x + dx < 180; ++dx)
                    image.setPixel(x + dx, y + dy, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs xdotool while this process keeps handling its events (its input
// reaches our own windows).
bool xdotool(const QStringList &args)
{
    QProcess process;
    process.start("xdotool", args);
    if (!process.waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 15000)
        QTest::qWait(20);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList at(QWidget *widget)
{
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    return {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())};
}

// Starts a click without waiting: the click may open a modal dialog whose
// loop runs inside the wait that follows.
void clickLater(QProcess &process, QWidget *widget)
{
    process.start("xdotool", at(widget) + QStringList{"click", "1"});
    process.waitForStarted();
}

template <typename T>
T *topLevel(const char *objectName = nullptr)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w)) {
            if (!objectName || w->objectName() == objectName)
                return t;
        }
    }
    return nullptr;
}

QWidget *partnerWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "VantorilLoginWindow" && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

class TestAccountEndToEnd : public QObject
{
    Q_OBJECT

private:
    FakeWebService service;
    FakeWebService partner;

    std::unique_ptr<MainWindow> showMainWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        QVERIFY(partner.startTls());
        service.applyToThisProcess();
        const QJsonObject config{{"loginUrl", partner.baseUrl() + "/partner/login"}, {"caFile", partner.caFile()}};
        qputenv("CORRABEC_VANTORIL_CONFIG", QJsonDocument(config).toJson(QJsonDocument::Compact));
        MerquonLogin::SetLibraryPath(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/libVantoril.so");
        writeIni("control", "hideMainWnd", "0");
        service.setRoute("/v1/config", answer(QJsonObject{{"qqUrl", "https://help.example/service"}}));
        service.setRoute(
            "/v1/user/info",
            answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 9001}, {"nickname", "扫码用户"}}}}));
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 4242}, {"url", service.baseUrl() + "/qr/code.png"}}));
        service.setBinaryReply("/qr/code.png", 200, qrPicture(), "image/png");
    }

    void qrLoginUserCentreAndLogout()
    {
        writeIni("user", "token", "");
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        auto window = showMainWindow();
        QVERIFY(window);
        auto *login = window->findChild<QPushButton *>("btn_login");
        auto *name = window->findChild<QLabel *>("label_username");
        QVERIFY(login && name);
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("/v1/config").size(), 1, 10000);
        QCOMPARE(readIni("user/help"), QString("https://help.example/service"));
        QCOMPARE(login->text(), QString("登录"));
        QVERIFY(!name->isVisible());

        // While the modal dialog runs, this watcher looks at it: once the
        // served picture shows, the service lets the scan succeed.
        bool pictureShown = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&]() {
            auto *dialog = topLevel<WechatLoginDialog>();
            if (!dialog || pictureShown)
                return;
            const QImage code = dialog->findChild<QLabel *>("img_qrcode")->pixmap(Qt::ReturnByValue).toImage();
            if (!code.isNull() && !dialog->findChild<QWidget *>("widget_login")->isVisible()) {
                // The served chequer, stretched: not one flat colour.
                pictureShown = code.size() == QSize(268, 268) && code.pixel(30, 30) != code.pixel(60, 30);
                service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 0}, {"data", "E2E-TOKEN"}}));
            }
        });
        watcher.start(100);
        QProcess click;
        clickLater(click, login);
        QTRY_VERIFY_WITH_TIMEOUT(login->text().isEmpty(), 20000);
        watcher.stop();
        QVERIFY(pictureShown);
        QCOMPARE(readIni("user/token"), QString("E2E-TOKEN"));
        QTRY_VERIFY(name->isVisible());
        QTRY_COMPARE(name->text(), QString("扫码用户"));
        QCOMPARE(readIni("user/username"), QString("扫码用户"));
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray("E2E-TOKEN"));
        QTRY_VERIFY(!topLevel<WechatLoginDialog>()); // destroyed after its run

        // Pointing at the login area shows the user centre.
        QVERIFY(xdotool(at(window->findChild<QWidget *>("btn_rectimer"))));
        QVERIFY(xdotool(at(login)));
        MemberCenterDialog *centre = nullptr;
        QTRY_VERIFY((centre = topLevel<MemberCenterDialog>()) && centre->isVisible());
        QTRY_COMPARE(centre->findChild<QLabel *>("label_username")->text(), QString("扫码用户"));
        QCOMPARE(centre->findChild<QLabel *>("label_userID")->text(), QString("ID：9001"));

        // Its logout, confirmed in the question box.
        QTimer confirm;
        connect(&confirm, &QTimer::timeout, this, [&]() {
            if (auto *box = qobject_cast<MessageBoxDialog *>(QApplication::activeModalWidget()))
                box->accept();
        });
        confirm.start(100);
        QProcess exitClick;
        clickLater(exitClick, centre->findChild<QPushButton *>("btn_exitlogin"));
        QTRY_COMPARE_WITH_TIMEOUT(login->text(), QString("登录"), 10000);
        confirm.stop();
        QVERIFY(!name->isVisible());
        QCOMPARE(readIni("user/token"), QString());
        QCOMPARE(readIni("user/oxtideToken"), QString());
        QTRY_VERIFY(!centre->isVisible());
        exitClick.waitForFinished();
        click.waitForFinished();
    }

    // The window's own pixels show the portrait and the name within 100 ms
    // of the login's success, with no remap. Each time is taken when the
    // screen's picture was read, not after the comparing that follows (a
    // window's rendering and reading took 90 ms under load, more than the
    // change itself). A loaded machine paints everything later without the
    // window having stopped painting, so the bound grows with the slower of
    // two plain changes of the same window, one just before the login and
    // one just after, each read back the same way and followed by a reading
    // of the whole window (a plain change paints at once and its look reads
    // a small area, so the whole window's reading is what shows the load).
    // The login's road also ends the dialog's modal run and unmaps the
    // dialog; on two busy cores it took up to 3.9 times a plain change, hence
    // 5 times. The login's own work (the reply, the dialog's end) runs slower
    // in a slow build while the plain changes hardly do: the 100 ms grow with
    // the build's time factor (the sanitizers' made 190 ms of it).
    void qrLoginReachesTheScreen()
    {
        writeIni("user", "token", "");
        writeIni("control", "recEndTimerEnable", "0");
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        const int configs = service.requests("/v1/config").size();
        auto window = showMainWindow();
        QVERIFY(window);
        auto *login = window->findChild<QPushButton *>("btn_login");
        auto *name = window->findChild<QLabel *>("label_username");
        auto *timerButton = window->findChild<QPushButton *>("btn_rectimer");
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("/v1/config").size(), configs + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(paintedAsShown(login) && paintedAsShown(timerButton), 5000);
        const QImage loggedOut = shownPixels(login);

        // Milliseconds from now until the screen shows the parts as
        // rendered; -1 after 10 s.
        const auto timeUntil = [](const QList<QWidget *> &parts) -> qint64 {
            return timeToScreen([] {}, [&] { return parts; }, [] { return true; });
        };
        // A plain change: the timer button's text flips and is read back
        // together with the login button's pixels, as the login is.
        const auto plainChange = [&](const char *enabled) -> qint64 {
            writeIni("control", "recEndTimerEnable", enabled);
            window->updateTimerButton();
            const qint64 shown = timeUntil({timerButton, login});
            if (shown < 0)
                return -1;
            QElapsedTimer reading;
            reading.start();
            shownPixels(login); // reads the whole window
            return shown + reading.elapsed();
        };
        const qint64 plainBefore = plainChange("1");
        QVERIFY(plainBefore >= 0);

        QElapsedTimer clock;
        clock.start();
        qint64 successAt = -1;
        qint64 shownAt = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&]() {
            // Once the picture shows, the service lets the scan succeed; a
            // login that never succeeds does not hold the test in the
            // dialog's loop.
            auto *dialog = topLevel<WechatLoginDialog>();
            if (dialog && clock.elapsed() > 20000)
                dialog->reject();
            if (dialog && !dialog->property("watched").toBool()
                && !dialog->findChild<QWidget *>("widget_login")->isVisible()) {
                dialog->setProperty("watched", true);
                connect(dialog, &WechatLoginDialog::LoginSuccessSignal, this, [&]() { successAt = clock.elapsed(); });
                service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 0}, {"data", "PIXEL-TOKEN"}}));
            }
            if (successAt >= 0 && shownAt < 0) {
                const ScreenLook look = lookAtScreen({login, name}, clock);
                if (look.painted && look.partOf(login) != loggedOut)
                    shownAt = look.readAt;
            }
        });
        poll.start(5);
        QProcess click;
        clickLater(click, login);
        QTRY_VERIFY_WITH_TIMEOUT(shownAt >= 0 || clock.elapsed() > 25000, 30000);
        poll.stop();
        QVERIFY2(shownAt >= 0,
                 qPrintable(QString("success at %1, name visible %2, login painted %3, name painted %4, "
                                    "login changed %5")
                                .arg(successAt)
                                .arg(name->isVisible())
                                .arg(paintedAsShown(login))
                                .arg(paintedAsShown(name))
                                .arg(shownPixels(login) != loggedOut)));
        QVERIFY(login->text().isEmpty());
        QCOMPARE(name->text(), QString("扫码用户"));
        // The name's pixels hold a text, not the bare background.
        const QImage shownName = shownPixels(name);
        bool flat = true;
        for (int y = 0; y < shownName.height() && flat; ++y)
            for (int x = 0; x < shownName.width() && flat; ++x)
                flat = shownName.pixel(x, y) == shownName.pixel(0, 0);
        QVERIFY(!flat);

        const qint64 plainAfter = plainChange("0");
        QVERIFY(plainAfter >= 0);
        const qint64 bound = 100 * slowBuildFactor() + 5 * qMax(plainBefore, plainAfter);
        qInfo("plain changes with a whole-window reading: %lld and %lld ms; login on screen %lld ms after its success",
              plainBefore, plainAfter, shownAt - successAt);
        QVERIFY2(shownAt - successAt <= bound,
                 qPrintable(QString("%1 ms (plain changes: %2 and %3 ms)")
                                .arg(shownAt - successAt)
                                .arg(plainBefore)
                                .arg(plainAfter)));
        writeIni("user", "token", "");
        click.waitForFinished();
    }

    // Each step of fetching the code can fail: the dialog then shows its
    // failure overlay on the screen (not the loading one for ever), and its
    // retry button, clicked with the real pointer, fetches a new code whose
    // picture replaces the overlay.
    void qrFailureIsShownAndRetried_data()
    {
        QTest::addColumn<QJsonObject>("description");
        QTest::addColumn<QJsonObject>("picture");
        const QJsonObject good = answer(QJsonObject{{"scene_id", 4343}, {"url", "PICTURE"}});
        QTest::newRow("QR request refused") << answer(QJsonObject{{"code", 0}}, 500) << answer("");
        QTest::newRow("picture download refused") << good << answer("", 404);
        QTest::newRow("picture does not load") << good << answer("GIF89a but not a picture");
    }

    void qrFailureIsShownAndRetried()
    {
        QFETCH(QJsonObject, description);
        QFETCH(QJsonObject, picture);
        if (description.value("body").toObject().value("url") == "PICTURE")
            description.insert("body", QJsonObject{{"scene_id", 4343}, {"url", service.baseUrl() + "/qr/failing.png"}});
        service.setRoute("/v1/user/getVxLoginQrcode", description);
        service.setRoute("/qr/failing.png", picture);
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        const int descriptions = service.requests("/v1/user/getVxLoginQrcode").size();

        QElapsedTimer clock;
        clock.start();
        WechatLoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const qint64 exposedAt = clock.elapsed();
        auto *failed = dialog.findChild<QWidget *>("widget_failed");
        auto *loading = dialog.findChild<QWidget *>("widget_login");
        auto *code = dialog.findChild<QLabel *>("img_qrcode");
        // Well before the transfer time-out (15 s here) that a wait for
        // ever would end with.
        QTRY_VERIFY_WITH_TIMEOUT(failed->isVisible() && !loading->isVisible() && paintedAsShown(failed), 10000);
        qInfo(
            "failure overlay on the screen %lld ms after the dialog was made (the dialog on the screen after %lld ms)",
            clock.elapsed(), exposedAt);
        QCOMPARE(dialog.findChild<QLabel *>("label_failed")->text(), QString("加载失败，点击刷新"));
        QCOMPARE(service.requests("/v1/user/getVxLoginQrcode").size(), descriptions + 1);

        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 4444}, {"url", service.baseUrl() + "/qr/code.png"}}));
        // From elsewhere, as a user's pointer comes (the last row's click
        // may have left it right there, where this dialog now is).
        QVERIFY(xdotool({"mousemove", "--sync", "0", "0"}));
        QVERIFY(xdotool(at(dialog.findChild<QPushButton *>("btn_retry")) + QStringList{"click", "1"}));
        QTRY_COMPARE(service.requests("/v1/user/getVxLoginQrcode").size(), descriptions + 2);
        QTRY_VERIFY_WITH_TIMEOUT(!failed->isVisible() && !loading->isVisible() && paintedAsShown(code), 10000);
        // The served chequer, stretched by 268/180, on the screen: a dark
        // square and a light one beside it.
        const QImage shown = shownPixels(code);
        QVERIFY(qGray(shown.pixel(45, 45)) < 64 && qGray(shown.pixel(74, 45)) > 192);
        // And the poll asks for the new code.
        QTRY_VERIFY_WITH_TIMEOUT(service.requests("/v1/user/checkScene").size() > 0
                                     && service.requests("/v1/user/checkScene").last().query == "scene_id=4444",
                                 10000);
        dialog.reject();
    }

    void storedLoginComesBackAfterARestart()
    {
        writeIni("user", "token", "STORED-TOKEN");
        const int before = service.requests("/v1/config").size();
        auto window = showMainWindow();
        QVERIFY(window);
        auto *login = window->findChild<QPushButton *>("btn_login");
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("/v1/config").size(), before + 1, 10000);
        QCOMPARE(service.requests("/v1/config").last().header("Authorization"), QByteArray("STORED-TOKEN"));
        QTRY_VERIFY(login->text().isEmpty());
        QTRY_COMPARE(window->findChild<QLabel *>("label_username")->text(), QString("扫码用户"));
        QVERIFY(window->findChild<QLabel *>("label_username")->isVisible());
    }

    void userInformationReplyRefreshesTheTimerButton_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("accepted");
        const QJsonObject data{{"id", 77}, {"nickname", "定时用户"}};
        QTest::newRow("accepted") << QJsonObject{{"code", 0}, {"data", data}} << true;
        QTest::newRow("code 0.5") << QJsonObject{{"code", 0.5}, {"data", data}} << false;
        QTest::newRow("data null") << QJsonObject{{"code", 0}, {"data", QJsonValue::Null}} << false;
    }

    void userInformationReplyRefreshesTheTimerButton()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, accepted);
        const QJsonObject served =
            answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 9001}, {"nickname", "扫码用户"}}}});
        writeIni("user", "token", "STORED-TOKEN");
        writeIni("user", "username", "");
        writeIni("control", "recEndTimerEnable", "0");
        // A reply that takes a while, as a real service's may.
        QJsonObject delayed = answer(reply);
        delayed.insert("delay_ms", 1000);
        service.setRoute("/v1/user/info", delayed);
        auto window = std::make_unique<MainWindow>();
        // Listening before the event loop runs, so no reply can come first.
        QSignalSpy results(UserInfoManage::GetInstance(), &UserInfoManage::GetUserInfoResultSignal);
        auto *timerButton = window->findChild<QPushButton *>("btn_rectimer");
        auto *name = window->findChild<QLabel *>("label_username");
        QCOMPARE(timerButton->text(), QStringLiteral("        定时录制（关）"));
        const QString shownName = name->text();
        // Timed recording switched on behind the window's back; no request
        // has been sent yet (that waits for the event loop).
        writeIni("control", "recEndTimerEnable", "1");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QPushButton *>("btn_login")->text().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 10000);
        QCOMPARE(results.last().at(0).toBool(), accepted);
        if (accepted) {
            QCOMPARE(name->text(), QString("定时用户"));
            QCOMPARE(readIni("user/username"), QString("定时用户"));
            QCOMPARE(timerButton->text(), QStringLiteral("        定时录制（开）"));
        } else {
            // A refused reply changes nothing in the window.
            QCOMPARE(name->text(), shownName);
            QCOMPARE(readIni("user/username"), QString());
            QCOMPARE(timerButton->text(), QStringLiteral("        定时录制（关）"));
            QCOMPARE(readIni("user/token"), QString("STORED-TOKEN"));
        }
        writeIni("control", "recEndTimerEnable", "0");
        service.setRoute("/v1/user/info", served);
    }

    void partnerLoginThroughTheLibraryWindow()
    {
        writeIni("user", "token", "");
        writeIni("user", "oxtideToken", "");
        partner.setRoute("/partner/login",
                         answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"token", "PARTNER-E2E"}}}}));
        service.setRoute("/v1/user/oxtideLogin", answer(QJsonObject{{"code", 0}, {"data", "REC-E2E"}}));
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        auto window = showMainWindow();
        QVERIFY(window);
        auto *login = window->findChild<QPushButton *>("btn_login");
        QTRY_COMPARE(login->text(), QString("登录"));

        // In the QR dialog, the partner link.
        QProcess linkClick;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&]() {
            auto *dialog = topLevel<WechatLoginDialog>();
            if (dialog && dialog->isVisible() && linkClick.state() == QProcess::NotRunning)
                clickLater(linkClick, dialog->findChild<QPushButton *>("btn_onlinehelp"));
        });
        watcher.start(300);
        QProcess click;
        clickLater(click, login);
        QWidget *libraryWindow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((libraryWindow = partnerWindow()), 20000);
        watcher.stop();
        QTRY_VERIFY(!topLevel<WechatLoginDialog>());
        QVERIFY(MerquonLogin::Instance());

        // The user fills the library's window in.
        QTRY_VERIFY(QTest::qWaitForWindowExposed(libraryWindow));
        QVERIFY(xdotool(at(libraryWindow->findChild<QLineEdit *>("edit_account")) + QStringList{"click", "1"}));
        QVERIFY(xdotool({"type", "--delay", "20", "user@merquon"}));
        QVERIFY(xdotool(at(libraryWindow->findChild<QLineEdit *>("edit_password")) + QStringList{"click", "1"}));
        QVERIFY(xdotool({"type", "--delay", "20", "secret-pass"}));
        QVERIFY(xdotool({"key", "Return"}));

        QTRY_VERIFY_WITH_TIMEOUT(login->text().isEmpty(), 20000);
        QCOMPARE(readIni("user/token"), QString("REC-E2E"));
        QCOMPARE(readIni("user/oxtideToken"), QString("PARTNER-E2E"));
        const QJsonObject posted = QJsonDocument::fromJson(partner.requests("/partner/login").last().body).object();
        QCOMPARE(posted.value("account").toString(), QString("user@merquon"));
        QCOMPARE(posted.value("password").toString(), QString("secret-pass"));
        QCOMPARE(service.requests("/v1/user/oxtideLogin").last().header("oxtide_token"), QByteArray("PARTNER-E2E"));
        QTRY_COMPARE(window->findChild<QLabel *>("label_username")->text(), QString("扫码用户"));
        QTRY_VERIFY(!partnerWindow());

        // Exactly one connection of the partner's success, also after a
        // second use of the link.
        QMetaObject::invokeMethod(window.get(), "ShowOxtideSlot");
        MerquonLogin *partnerLogin = MerquonLogin::Instance();
        QVERIFY(
            disconnect(partnerLogin, &MerquonLogin::LoginSuccessSignal, window.get(), &MainWindow::LoginSuccessSlot));
        QVERIFY(
            !disconnect(partnerLogin, &MerquonLogin::LoginSuccessSignal, window.get(), &MainWindow::LoginSuccessSlot));

        // The logout ends the partner's stored login too.
        QMetaObject::invokeMethod(window.get(), "ExitLoginSlot");
        QCOMPARE(partnerLogin->ResultCode(), 0);
        QCOMPARE(readIni("user/token"), QString());
        click.waitForFinished();
        linkClick.waitForFinished();
    }
};

QTEST_MAIN(TestAccountEndToEnd)
#include "tst_account_e2e.moc"
