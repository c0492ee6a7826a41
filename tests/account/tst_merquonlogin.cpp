// The partner login over the real stand-in library (loaded by its path) and
// the fake web service's token exchange: every result code, the stored login,
// the callback from a thread of the library's own, no token in the debug
// output.

#include "account/merquonlogin.h"
#include "codeshapes.h"
#include "fakewebservice.h"
#include "store/inidocument.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <thread>

namespace {

// Collects the text of every message passed to captureMessage while it is installed; init clears
// it before each test, and exchangeReplies joins it to prove that neither token reached the debug
// output.
QStringList debugLines;
// Ignores the message type and context, so debug lines, warnings and other messages all land in
// debugLines.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    debugLines.append(text);
}

// Each test places and checks the library's stored partner login here; init removes the folder
// recursively, so a login stored by one test never carries over to the next.
QString storeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Vantoril";
}

// Writes the given bytes as login.json and truncates anything stored before, so each call fully
// replaces the stored login.
void storePartnerLogin(const QByteArray &json)
{
    QDir().mkpath(storeFolder());
    QFile file(storeFolder() + "/login.json");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

// The library calls back on a thread of its own.
void callBackFromAnotherThread(const QByteArray &json)
{
    // Joining means the callback's own work on the foreign thread is over when this returns, yet
    // callers still wait for StartSignal with QTRY, so the result may arrive later on the test's
    // thread.
    std::thread([json] { MerquonLogin::LoginResultCallback(json.constData()); }).join();
}

// A visible top-level widget with this object name means Login fell through to the library's own
// login window instead of exchanging a stored login.
bool libraryWindowShown()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "VantorilLoginWindow" && w->isVisible())
            return true;
    }
    return false;
}

} // namespace

class TestMerquonLogin : public QObject
{
    Q_OBJECT

private:
    FakeWebService service;
    // Owned here: makeLogin and cleanup delete it, and SetInstance registers it as the target of
    // the static LoginResultCallback.
    MerquonLogin *login = nullptr;

    // The previous object is deleted before the new one is built, and construction runs with
    // whatever library path and CORRABEC_VANTORIL_CONFIG are set at that moment, which is why
    // tests change those first and then call makeLogin.
    void makeLogin()
    {
        delete login;
        login = new MerquonLogin(nullptr, "1.0.0.0");
        MerquonLogin::SetInstance(login);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        service.applyToThisProcess();
        // A silent service ends after 2.5 s, inside the 5 s that exchangeReplies waits, so the
        // "silent service" row still yields a result.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "2500");
        // Only the library's own login would use it; no test gets that far.
        qputenv("CORRABEC_VANTORIL_CONFIG", "{\"loginUrl\":\"https://127.0.0.1:1/partner/login\"}");
        // Set once before the first init, so every makeLogin loads this library unless a test
        // changes the path and restores it afterwards.
        MerquonLogin::SetLibraryPath(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/libVantoril.so");
    }

    void init()
    {
        // Starting from an empty ini is what lets later checks expect an empty user/token and an
        // empty oxtideToken.
        QFile::remove(appIniPath());
        QDir(storeFolder()).removeRecursively();
        debugLines.clear();
        makeLogin();
    }

    void cleanup()
    {
        delete login;
        login = nullptr;
        // Deleting the object must also clear the registered instance, or a late callback could
        // reach a deleted object.
        QCOMPARE(MerquonLogin::Instance(), nullptr);
        // Resets the handler again in case a test failed before removing it itself.
        qInstallMessageHandler(nullptr);
    }

    void exchangeReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("code");
        // Wraps a JSON body with an HTTP status; the default is 200.
        auto body = [](const QJsonObject &o, int status = 200) { return QJsonObject{{"status", status}, {"body", o}}; };
        // Only a 200 reply whose code is the number 0 and whose data is a non-empty string counts;
        // every other row below expects -10004.
        QTest::newRow("accepted") << body({{"code", 0}, {"data", "REC-TOKEN"}}) << 0;
        QTest::newRow("status 500") << body({{"code", 0}, {"data", "REC-TOKEN"}}, 500) << -10004;
        QTest::newRow("code a string") << body({{"code", "0"}, {"data", "REC-TOKEN"}}) << -10004;
        QTest::newRow("code 1") << body({{"code", 1}, {"data", "REC-TOKEN"}}) << -10004;
        QTest::newRow("data a number") << body({{"code", 0}, {"data", 5}}) << -10004;
        QTest::newRow("data empty") << body({{"code", 0}, {"data", ""}}) << -10004;
        QTest::newRow("data null") << body({{"code", 0}, {"data", QJsonValue::Null}}) << -10004;
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>"}} << -10004;
        QTest::newRow("silent service") << QJsonObject{{"hang", true}} << -10004;
    }

    void exchangeReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, code);
        qInstallMessageHandler(captureMessage);
        service.setRoute("/v1/user/oxtideLogin", reply);
        // This old token must be sent as Authorization, and it must remain stored when the
        // exchange fails.
        writeIni("user", "token", "OLD-TOKEN");
        QSignalSpy success(login, &MerquonLogin::LoginSuccessSignal);
        QSignalSpy results(login, &MerquonLogin::StartSignal);
        const int before = service.requests("/v1/user/oxtideLogin").size();
        // The partner token is stored under oxtideToken and merquontoken whatever the exchange
        // returns, as the checks below show.
        callBackFromAnotherThread("{\"code\":0,\"loginInfo\":{\"token\":\"PARTNER-SECRET\",\"account\":\"a\"}}");
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
        QCOMPARE(login->ResultCode(), code);
        QCOMPARE(success.count(), code == 0 ? 1 : 0);
        QCOMPARE(readIni("user/token"), code == 0 ? QString("REC-TOKEN") : QString("OLD-TOKEN"));
        QCOMPARE(readIni("user/oxtideToken"), QString("PARTNER-SECRET"));
        QCOMPARE(readIni("user/merquontoken"), QString("PARTNER-SECRET"));

        const QList<FakeRequest> sent = service.requests("/v1/user/oxtideLogin");
        QCOMPARE(sent.size(), before + 1);
        // Compares the exact order and set of headers the client sets itself, not just their
        // presence.
        QCOMPARE(
            sent.last().ownHeaderNames(),
            QList<QByteArray>({"Content-Type", "app_id", "channel", "device_id", "oxtide_token", "Authorization"}));
        QCOMPARE(sent.last().header("oxtide_token"), QByteArray("PARTNER-SECRET"));
        QCOMPARE(sent.last().header("Authorization"), QByteArray("OLD-TOKEN"));
        // Removed before reading, so no further message appends to debugLines while they are
        // joined.
        qInstallMessageHandler(nullptr);
        const QString log = debugLines.join('\n');
        QVERIFY(!log.contains("PARTNER-SECRET"));
        QVERIFY(!log.contains("REC-TOKEN"));
    }

    // The shared rows supply a code text and whether it must be read as zero.
    void codeShapesOfTheTokenExchange_data() { addCodeShapes(); }
    void codeShapesOfTheTokenExchange()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, zero);
        // The code bytes are spliced into the reply text as they are, so shapes that a JSON object
        // could not express go out exactly as written; for example code 0 gives
        // {"code":0,"data":"REC-TOKEN"}.
        service.setReply("/v1/user/oxtideLogin", 200, "{\"code\":" + code + ",\"data\":\"REC-TOKEN\"}");
        writeIni("user", "token", "OLD-TOKEN");
        QSignalSpy results(login, &MerquonLogin::StartSignal);
        callBackFromAnotherThread("{\"loginInfo\":{\"token\":\"P\"}}");
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
        QCOMPARE(login->ResultCode(), zero ? 0 : -10004);
        QCOMPARE(readIni("user/token"), zero ? QString("REC-TOKEN") : QString("OLD-TOKEN"));
    }

    void libraryTextsWithoutNulEndAtTheBuffer()
    {
        // The text of a buffer the library filled to its end, without NUL:
        // it begins with the buffer's size, so its length says whether the
        // recorder read exactly the buffer (an over-read adds bytes, or
        // breaks the JSON, or trips the address sanitizer).
        auto bufferSize = [](const QString &text) {
            // Counts the leading digits; for example "10dddddddd" yields 10, which matches its
            // length of 10.
            int digits = 0;
            while (digits < text.size() && text.at(digits).isDigit())
                ++digits;
            return text.left(digits).toInt();
        };
        // Its destructor restores the normal library on every exit, including an early return from
        // a failed check, so later tests never load this one.
        struct RestorePath
        {
            ~RestorePath()
            {
                MerquonLogin::SetLibraryPath(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/libVantoril.so");
            }
        } restore;
        MerquonLogin::SetLibraryPath(VANTORIL_WITHOUT_NUL);
        // An empty id makes construction ask the library for one.
        writeIni("user", "oxtideDeviceId", ""); // asked for while unset only
        service.setRoute("/v1/user/oxtideLogin", QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", "REC"}}}});
        makeLogin();

        const QString device = readIni("user/oxtideDeviceId");
        // The library fills the id's buffer with its size in digits followed by d's.
        QVERIFY(QRegularExpression("^[0-9]+d+$").match(device).hasMatch());
        QCOMPARE(device.size(), bufferSize(device));

        QSignalSpy results(login, &MerquonLogin::StartSignal);
        const int before = service.requests("/v1/user/oxtideLogin").size();
        QCOMPARE(login->Login(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
        QCOMPARE(login->ResultCode(), 0);
        QCOMPARE(service.requests("/v1/user/oxtideLogin").size(), before + 1);
        const QString token =
            QString::fromLatin1(service.requests("/v1/user/oxtideLogin").last().header("oxtide_token"));
        // The callback text that surrounds the token; the library's buffer holds the whole
        // callback, so the token's length plus this frame's length must equal the leading number.
        const QByteArray frame = "{\"code\":0,\"loginInfo\":{\"token\":\"\"}}";
        QVERIFY(QRegularExpression("^[0-9]+T+$").match(token).hasMatch());
        QCOMPARE(token.size() + frame.size(), bufferSize(token));
        QCOMPARE(readIni("user/oxtideToken"), token);
    }

    void unusableCallbackTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        // 1 marks rows where StartSignal must not fire at all.
        QTest::addColumn<int>("code"); // 1: no result at all
        // The literal text "null" as a token gives -10003, while the other unusable shapes give no
        // result.
        QTest::newRow("token null") << QByteArray("{\"loginInfo\":{\"token\":\"null\"}}") << -10003;
        QTest::newRow("failed login") << QByteArray("{\"code\":1001,\"message\":\"x\"}") << 1;
        QTest::newRow("token a number") << QByteArray("{\"loginInfo\":{\"token\":5}}") << 1;
        QTest::newRow("loginInfo a string") << QByteArray("{\"loginInfo\":\"t\"}") << 1;
        QTest::newRow("not JSON") << QByteArray("loginInfo") << 1;
        QTest::newRow("empty") << QByteArray("") << 1;
    }

    void unusableCallbackTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, code);
        QSignalSpy results(login, &MerquonLogin::StartSignal);
        const int before = service.requests("/v1/user/oxtideLogin").size();
        callBackFromAnotherThread(text);
        if (code == 1) {
            // An absence cannot be waited for, so the test allows 300 ms for a late signal before
            // it checks.
            QTest::qWait(300);
            QCOMPARE(results.count(), 0);
        } else {
            QTRY_COMPARE(results.count(), 1);
            QCOMPARE(login->ResultCode(), code);
        }
        // No row may send an exchange request or store any token.
        QCOMPARE(service.requests("/v1/user/oxtideLogin").size(), before);
        QCOMPARE(readIni("user/token"), QString());
        QCOMPARE(readIni("user/oxtideToken"), QString());
    }

    void callbackWithoutAnInstanceIsIgnored()
    {
        // Without an instance the callback must drop the text: no exchange request and no stored
        // partner token.
        MerquonLogin::SetInstance(nullptr);
        const int before = service.requests("/v1/user/oxtideLogin").size();
        callBackFromAnotherThread("{\"loginInfo\":{\"token\":\"P\"}}");
        QTest::qWait(300);
        QCOMPARE(service.requests("/v1/user/oxtideLogin").size(), before);
        QCOMPARE(readIni("user/merquontoken"), QString());
    }

    void storedPartnerLoginIsExchangedAtOnce()
    {
        service.setRoute("/v1/user/oxtideLogin",
                         QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", "REC-FROM-STORED"}}}});
        storePartnerLogin("{\"token\":\"P-STORED\",\"account\":\"a\"}");
        QSignalSpy success(login, &MerquonLogin::LoginSuccessSignal);
        // The stored login is exchanged inside Login itself, so success is counted at once without
        // a QTRY.
        QCOMPARE(login->Login(), 0);
        QCOMPARE(success.count(), 1);
        QCOMPARE(login->ResultCode(), 0);
        QCOMPARE(readIni("user/token"), QString("REC-FROM-STORED"));
        QCOMPARE(service.requests("/v1/user/oxtideLogin").last().header("oxtide_token"), QByteArray("P-STORED"));
        QVERIFY(!libraryWindowShown());
    }

    void withoutAUsableStoredLoginTheLibraryLogsIn_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("token null") << QByteArray("{\"token\":\"null\"}");
        QTest::newRow("not JSON") << QByteArray("{{");
    }

    void withoutAUsableStoredLoginTheLibraryLogsIn()
    {
        QFETCH(QByteArray, stored);
        if (!stored.isEmpty())
            storePartnerLogin(stored);
        const int before = service.requests("/v1/user/oxtideLogin").size();
        // Login returns 0 here although the login goes on in the library's window.
        QCOMPARE(login->Login(), 0);
        QTRY_VERIFY(libraryWindowShown());
        QCOMPARE(service.requests("/v1/user/oxtideLogin").size(), before);
        // The library's logout ran first.
        QVERIFY(!QFile::exists(storeFolder() + "/login.json"));
    }

    void missingLibrary()
    {
        delete login;
        login = nullptr;
        writeIni("user", "oxtideDeviceId", "");
        MerquonLogin::SetLibraryPath(QDir::tempPath() + "/no-such-folder/libVantoril.so");
        QStringList boxes;
        // Construction shows its error boxes modally and would block; this timer accepts each one
        // every 20 ms and records its title and text.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&]() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() + ": " + box->text();
                box->accept();
            }
        });
        closer.start(20);
        makeLogin();
        closer.stop();
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // later tests with the missing path.
        MerquonLogin::SetLibraryPath(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/libVantoril.so");
        QCOMPARE(boxes, QStringList({"Error: dlopen(libVantoril.so)", "Error: dlsym"}));
        QCOMPARE(login->ResultCode(), -10001);
        storePartnerLogin("{\"token\":\"P-STORED\"}");
        // With no library even a stored login is not exchanged, and the device id stays unset.
        QCOMPARE(login->Login(), -10001);
        QCOMPARE(login->ResultCode(), -10001);
        QCOMPARE(readIni("user/oxtideDeviceId"), QString());
    }

    void libraryLoginThatCannotStart()
    {
        // Read at construction: it is restored before Login runs, yet this plain-http URL still
        // makes Login fail with -10001 and show no window.
        qputenv("CORRABEC_VANTORIL_CONFIG", "{\"loginUrl\":\"http://127.0.0.1:1/\"}");
        makeLogin();
        qputenv("CORRABEC_VANTORIL_CONFIG", "{\"loginUrl\":\"https://127.0.0.1:1/partner/login\"}");
        QCOMPARE(login->Login(), -10001);
        QCOMPARE(login->ResultCode(), -10001);
        QVERIFY(!libraryWindowShown());
    }

    void logout_data()
    {
        QTest::addColumn<bool>("libraryFails");
        QTest::addColumn<int>("code");
        QTest::newRow("done") << false << 0;
        QTest::newRow("library fails") << true << -10002;
    }

    void logout()
    {
        QFETCH(bool, libraryFails);
        QFETCH(int, code);
        // A folder at the file's path keeps the library from removing it, giving -10002; the
        // recorder's tokens are cleared in both rows.
        if (libraryFails) // a stored login the library cannot remove
            QVERIFY(QDir().mkpath(storeFolder() + "/login.json/x"));
        else
            storePartnerLogin("{\"token\":\"P\"}");
        writeIni("user", "token", "T");
        writeIni("user", "oxtideToken", "P");
        login->Logout();
        QCOMPARE(login->ResultCode(), code);
        QCOMPARE(readIni("user/token"), QString());
        QCOMPARE(readIni("user/oxtideToken"), QString());
    }

    void shippedConfigurationNamesAnHttpsLogin()
    {
        // This local shadows the member service.
        IniDocument service;
        QVERIFY(service.load(qEnvironmentVariable("CORRABEC_SOURCE_DIR") + "/recorder/service.ini"));
        // The Vantoril section's Config value is itself JSON text.
        const QJsonObject config = QJsonDocument::fromJson(service.value("Vantoril", "Config").toUtf8()).object();
        QVERIFY(config.value("loginUrl").toString().startsWith("https://"));
        QVERIFY(!config.value("appKey").toString().isEmpty());
    }

    void deviceIdIsAskedForOnlyWhileUnset()
    {
        const QString id = readIni("user/oxtideDeviceId");
        // The id that init's makeLogin obtained is 32 lowercase hex digits; once set, a new
        // construction keeps it.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
        writeIni("user", "oxtideDeviceId", "kept");
        makeLogin();
        QCOMPARE(readIni("user/oxtideDeviceId"), QString("kept"));
    }
};

// The tests need widgets for topLevelWidgets, the modal message boxes and the library window.
QTEST_MAIN(TestMerquonLogin)
#include "tst_merquonlogin.moc"
