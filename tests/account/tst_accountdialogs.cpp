// The QR-code login dialog and the user-centre pop-up against the fake web
// service: what they show, what they store, and when they end.

#include "account/membercenterdialog.h"
#include "account/userinfomanage.h"
#include "account/wechatlogindialog.h"
#include "fakewebservice.h"
#include "formchild.h"
#include "store/settingsstore.h"
#include "windowkit/messageboxdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <zlib.h>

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
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A black square PNG of one bit a pixel, side x side, written by hand (a
// QImage of that size would itself take the memory).
QByteArray blackPng(int side)
{
    const auto chunk = [](const QByteArray &tag, const QByteArray &data) {
        const QByteArray covered = tag + data;
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << quint32(data.size());
        s.writeRawData(covered.constData(), int(covered.size()));
        s << quint32(crc32(0, reinterpret_cast<const Bytef *>(covered.constData()), uInt(covered.size())));
        return out;
    };
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << quint32(side) << quint32(side) << quint8(1) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray rows(qsizetype(side) * (1 + (side + 7) / 8), '\0');
    const QByteArray deflated = qCompress(rows).mid(4); // a zlib stream after Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated)
        + chunk("IEND", QByteArray());
}

int shownFrame(QWidget *dialog)
{
    const QRegularExpression frame("icon_login_load_0*(\\d+)\\.png");
    return frame.match(formChild<QLabel>(dialog, "img_loadding")->styleSheet()).captured(1).toInt();
}

} // namespace

class TestAccountDialogs : public QObject
{
    Q_OBJECT

private:
    FakeWebService service;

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
    void initTestCase()
    {
        QVERIFY(service.start());
        service.applyToThisProcess();
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "2500");
        service.setRoute("/v1/user/info", userReply(1, "first"));
        QSignalSpy first(UserInfoManage::GetInstance(), &UserInfoManage::GetUserInfoResultSignal);
        QTRY_COMPARE(first.count(), 1);
    }

    void init()
    {
        QFile::remove(appIniPath());
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        settleManager();
    }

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

    // A picture that does not load is a failure shown as one; the foot
    // link's refresh covers it with the loading overlay until a good code
    // shows, and a refresh that fails brings the failure back over the code.
    void failureOverlayAndRefresh_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("not a picture") << QByteArray(5000, 'x');
        // 32 KB that would decode into 32 MB and more: not loaded at all.
        QTest::newRow("16000 px a side") << blackPng(16000);
    }

    void failureOverlayAndRefresh()
    {
        QFETCH(QByteArray, picture);
        serveCode(picture);
        const int before = service.requests("/qr/code.png").size();
        WechatLoginDialog dialog;
        dialog.show();
        auto *failed = formChild<QWidget>(&dialog, "widget_failed");
        auto *loading = formChild<QWidget>(&dialog, "widget_login");
        auto *code = formChild<QLabel>(&dialog, "img_qrcode");
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(service.requests("/qr/code.png").size(), before + 1);
        QVERIFY(!loading->isVisible());
        QVERIFY(code->pixmap(Qt::ReturnByValue).isNull());

        serveCode(png(50, 50));
        QTest::mouseClick(formChild<QPushButton>(&dialog, "btn_refrash"), Qt::LeftButton);
        QVERIFY(loading->isVisible());
        QVERIFY(!failed->isVisible());
        QTRY_VERIFY(!code->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!loading->isVisible());
        QVERIFY(!failed->isVisible());

        service.setRoute("/v1/user/getVxLoginQrcode", answer(QJsonObject{{"code", 1}}, 500));
        QTest::mouseClick(formChild<QPushButton>(&dialog, "btn_refrash"), Qt::LeftButton);
        QTRY_VERIFY(failed->isVisible());
        QVERIFY(!loading->isVisible());
    }

    void scanThenUserInformation_data()
    {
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
        service.setSequence(
            "/v1/user/checkScene",
            QJsonArray{answer(QJsonObject{{"code", 1}}), answer(QJsonObject{{"code", 0}, {"data", "SCAN-TOKEN"}})});
        service.setRoute("/v1/user/info", userReply);
        writeIni("user", "oxtideToken", "OLD-PARTNER");
        WechatLoginDialog dialog;
        QSignalSpy success(&dialog, &WechatLoginDialog::LoginSuccessSignal);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        const int before = service.requests("/v1/user/info").size();
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("/v1/user/info").size(), before + 1, 8000);
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray("SCAN-TOKEN"));
        QCOMPARE(readIni("user/oxtideToken"), QString());
        if (loggedIn) {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(success.count(), 1);
            QCOMPARE(readIni("user/token"), QString("SCAN-TOKEN"));
            QCOMPARE(UserInfoManage::GetInstance()->GetUserInfo().nickname, QString("Scanner"));
        } else {
            QTRY_COMPARE(readIni("user/token"), QString());
            QTest::qWait(300);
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
        connect(&dialog, &WechatLoginDialog::ShowOxtideSignal, this, [&]() { visibleAtSignal = dialog.isVisible(); });
        QSignalSpy partner(&dialog, &WechatLoginDialog::ShowOxtideSignal);
        QTest::mouseClick(formChild<QPushButton>(&dialog, "btn_onlinehelp"), Qt::LeftButton);
        QCOMPARE(partner.count(), 1);
        QVERIFY(!visibleAtSignal);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void closingTheDialogEndsThePoll()
    {
        serveCode(png(50, 50));
        auto *dialog = new WechatLoginDialog;
        dialog->show();
        QTRY_VERIFY(service.requests("/v1/user/checkScene").size() > 0);
        QTest::mouseClick(formChild<QPushButton>(dialog, "btn_close"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        delete dialog;
        const int polls = service.requests("/v1/user/checkScene").size();
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 0}, {"data", "LATE"}}));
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
        settleManager();
        service.setRoute("/v1/user/info", userReply(11, "After"));
        MemberCenterDialog popup;
        auto *name = formChild<QLabel>(&popup, "label_username");
        auto *id = formChild<QLabel>(&popup, "label_userID");
        QCOMPARE(name->text(), QString("Before"));
        QCOMPARE(id->text(), QString("ID：10"));
        QTRY_COMPARE(name->text(), QString("After"));
        QCOMPARE(id->text(), QString("ID：11"));
    }

    void popUpOfAnEmptyRecord()
    {
        UserInfoManage::GetInstance()->Reset();
        service.setRoute("/v1/user/info", QJsonObject{{"hang", true}});
        MemberCenterDialog popup;
        QCOMPARE(formChild<QLabel>(&popup, "label_username")->text(), QString());
        QCOMPARE(formChild<QLabel>(&popup, "label_userID")->text(), QString("ID："));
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
        QTimer::singleShot(100, this, [&]() {
            auto *box = qobject_cast<MessageBoxDialog *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->findChild<QLabel *>("label")->text();
            confirm ? box->accept() : box->reject();
        });
        QMetaObject::invokeMethod(&popup, "on_btn_exitlogin_clicked");
        QCOMPARE(title, QString("确定退出登录吗？"));
        QCOMPARE(exit.count(), confirm ? 1 : 0);
        if (confirm)
            QVERIFY(!popup.isVisible());
        QCOMPARE(readIni("user/token"), QString("T"));
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
