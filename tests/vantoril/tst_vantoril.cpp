// The partner library stand-in, loaded by its path like the recorder loads
// it: the text exports with short buffers, the device id, the login window
// against an https fake of the partner's login service (the callback comes
// from the library's own thread), and the stored login seen by a later run.

#include "Vantoril.h"
#include "fakewebservice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Each pointer takes its type from the header's declaration through decltype, so calls are checked
// against Vantoril.h while the code itself comes from the .so opened by path in initTestCase, not
// from linking.
struct Api
{
    decltype(&Vantoril_LidInit) init = nullptr;
    decltype(&Vantoril_LidClose) close = nullptr;
    decltype(&Vantoril_LidGetLoginStatus) status = nullptr;
    decltype(&Vantoril_LidLogin) login = nullptr;
    decltype(&Vantoril_LidLogout) logout = nullptr;
    decltype(&Vantoril_GetDeviceID) deviceId = nullptr;
};

// Guards results and resultThreads: onLoginResult runs on the library's own thread while the test
// thread reads both lists.
std::mutex resultMutex;
QList<QByteArray> results;
QList<std::thread::id> resultThreads;

// Callback given to init. The text and the calling thread's id are appended under one lock, so
// entry i of both lists belongs to the same call; QByteArray copies the text, so nothing keeps the
// library's pointer after return.
void onLoginResult(const char *json)
{
    std::lock_guard<std::mutex> lock(resultMutex);
    results.append(QByteArray(json));
    resultThreads.append(std::this_thread::get_id());
}

int resultCount()
{
    std::lock_guard<std::mutex> lock(resultMutex);
    return results.size();
}

// An empty object both when nothing has arrived and when the last text is not a JSON object, so a
// missing "code" then reads as the toInt default.
QJsonObject lastResult()
{
    std::lock_guard<std::mutex> lock(resultMutex);
    return results.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(results.last()).object();
}

// With CORRABEC_PROGRAM_DIR unset this is "/libVantoril.so" and dlopen in initTestCase fails; the
// probe gets the same path, so both processes load the same file.
QString libraryPath()
{
    return qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/libVantoril.so";
}

// Where the library keeps its stored login (login.json is checked here); GenericDataLocation
// follows XDG_DATA_HOME, and init() deletes the folder so every test starts logged out.
QString storeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Vantoril";
}

// A later run of a program: a process of its own that loads the library.
QByteArray probe(const QStringList &args)
{
    // The probe runs in its own process, so what it prints can only come from what the library
    // left on disk, not from this process's memory. A timeout after 10 s or a nonzero exit gives
    // "probe failed", which parses as no JSON object and matches no device id.
    QProcess process;
    process.start(VANTORIL_PROBE, QStringList{libraryPath()} + args);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QByteArray("probe failed");
    return process.readAllStandardOutput();
}

// Only a visible top-level widget with this object name counts, so a window that is hidden but not
// yet deleted already reads as gone.
QWidget *loginWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "VantorilLoginWindow" && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

class TestVantoril : public QObject
{
    Q_OBJECT

private:
    Api api;
    // HTTPS fake of the partner's login service; routes are set per test, and its request log
    // grows across tests, which is why tests count requests before and after.
    FakeWebService partner;

    // Example result: {"loginUrl":"<base>/partner/login","appKey":"corrabec","caFile":"<fake's
    // CA>"}. Without caFile the library has nothing to trust the fake's certificate with; another
    // appKey must give another device id.
    QByteArray config(bool trusted = true, const QString &appKey = "corrabec") const
    {
        QJsonObject object{{"loginUrl", partner.baseUrl() + "/partner/login"}, {"appKey", appKey}};
        if (trusted)
            object.insert("caFile", partner.caFile());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // The window appears some time after login() returns, so this polls every 20 ms for up to 5 s;
    // qWait keeps the event loop running so the window can show. It returns false when no window
    // came.
    bool submit(const QString &account, const QString &password)
    {
        QWidget *window = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!(window = loginWindow()) && timer.elapsed() < 5000)
            QTest::qWait(20);
        if (!window)
            return false;
        window->findChild<QLineEdit *>("edit_account")->setText(account);
        window->findChild<QLineEdit *>("edit_password")->setText(password);
        QTest::mouseClick(window->findChild<QPushButton *>("btn_login"), Qt::LeftButton);
        return true;
    }

    // A negative return means the 1024-byte buffer was too small (see
    // textExportsWriteWithinTheBuffer) and yields an empty object.
    QJsonObject storedStatus()
    {
        char buffer[1024];
        if (api.status(buffer, sizeof buffer) < 0)
            return QJsonObject();
        return QJsonDocument::fromJson(buffer).object();
    }

private slots:
    // RTLD_NOW makes unresolved symbols inside the library fail here instead of at first call;
    // RTLD_LOCAL keeps its symbols out of the global namespace. The handle is never closed, so the
    // pointers stay valid for the whole run.
    void initTestCase()
    {
        void *lib = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib, dlerror());
        api.init = reinterpret_cast<decltype(api.init)>(dlsym(lib, "Vantoril_LidInit"));
        api.close = reinterpret_cast<decltype(api.close)>(dlsym(lib, "Vantoril_LidClose"));
        api.status = reinterpret_cast<decltype(api.status)>(dlsym(lib, "Vantoril_LidGetLoginStatus"));
        api.login = reinterpret_cast<decltype(api.login)>(dlsym(lib, "Vantoril_LidLogin"));
        api.logout = reinterpret_cast<decltype(api.logout)>(dlsym(lib, "Vantoril_LidLogout"));
        api.deviceId = reinterpret_cast<decltype(api.deviceId)>(dlsym(lib, "Vantoril_GetDeviceID"));
        QVERIFY(api.init && api.close && api.status && api.login && api.logout && api.deviceId);
        QVERIFY(partner.startTls());
    }

    // close() runs first, even before any init, to end a login left by the previous test and take
    // its window down. The result lists are cleared under the lock because a callback thread could
    // still be writing.
    void init()
    {
        api.close();
        QTRY_VERIFY(!loginWindow());
        QDir(storeFolder()).removeRecursively();
        std::lock_guard<std::mutex> lock(resultMutex);
        results.clear();
        resultThreads.clear();
    }

    // Each export is tried with no buffer, sizes 0 and 1, a buffer exactly as long as the text (no
    // room for NUL), text plus NUL, and 1024.
    void textExportsWriteWithinTheBuffer_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("size"); // -1: no buffer; -2: exactly the text; -3: the text and its NUL
        for (const char *which : {"status", "deviceid"}) {
            for (int size : {-1, 0, 1, -2, -3, 1024})
                QTest::addRow("%s size %d", which, size) << which << size;
        }
    }

    // Example with a 40-character text: size -2 gives n=40, which is not above 40, so the call
    // must return -41 and leave buffer[0] as NUL; size -3 gives n=41, returns 40 with the full
    // text; size -1 passes nullptr with 0 and must return -41.
    void textExportsWriteWithinTheBuffer()
    {
        QFETCH(QString, which);
        QFETCH(int, size);
        const QByteArray cfg = config();
        // Only the device id export takes the config text; status reads the stored login.
        auto call = [&](char *buffer, int n) {
            return which == "status" ? api.status(buffer, n) : api.deviceId(cfg.constData(), buffer, n);
        };
        // A first call with ample room gives the text's length, which must equal its strlen, so
        // the return value excludes the NUL.
        char full[1024];
        const int length = call(full, sizeof full);
        QVERIFY(length > 0);
        QCOMPARE(int(qstrlen(full)), length);

        const int n = size == -2 ? length : size == -3 ? length + 1 : size;
        // 1100 bytes filled with 0x7f: larger than the 1024 case, so even that size leaves 76
        // sentinel bytes to check for stray writes.
        QByteArray buffer(1100, '\x7f');
        const int result = call(size == -1 ? nullptr : buffer.data(), qMax(n, 0));
        const int written = qMax(n, 0);
        // Nothing past the given size is touched.
        QCOMPARE(buffer.mid(written), QByteArray(1100 - written, '\x7f'));
        // Only a size above the length leaves room for the text and its NUL; anything smaller must
        // be refused as a whole with minus the needed size.
        if (n > length) {
            QCOMPARE(result, length);
            QCOMPARE(QByteArray(buffer.constData()), QByteArray(full));
        } else {
            QCOMPARE(result, -(length + 1));
            if (n > 0)
                QCOMPARE(buffer.at(0), '\0'); // no half text
        }
    }

    // The id must be 32 lowercase hex characters, equal on a second call and in another process,
    // and differ for another appKey.
    void deviceIdIsStableAndPerApplication()
    {
        char a[64], b[64], c[64];
        QCOMPARE(api.deviceId(config().constData(), a, sizeof a), 32);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch());
        QCOMPARE(api.deviceId(config().constData(), b, sizeof b), 32);
        QCOMPARE(QByteArray(a), QByteArray(b));
        QCOMPARE(probe({"deviceid", QString::fromUtf8(config())}), QByteArray(a));
        QCOMPARE(api.deviceId(config(true, "another-app").constData(), c, sizeof c), 32);
        QVERIFY(QByteArray(a) != QByteArray(c));
    }

    void loginNeedsAnHttpsAddress_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("http") << QByteArray("{\"loginUrl\":\"http://127.0.0.1:1/partner/login\"}");
        QTest::newRow("no address") << QByteArray("{\"appKey\":\"corrabec\"}");
        QTest::newRow("not JSON") << QByteArray("loginUrl=https://127.0.0.1/");
        QTest::newRow("other scheme") << QByteArray("{\"loginUrl\":\"ftp://127.0.0.1/login\"}");
    }

    // A refused config must leave the library uninitialised: login then returns a positive error
    // code, and the 100 ms wait gives a wrongly opened window time to show.
    void loginNeedsAnHttpsAddress()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(api.init(text.constData(), onLoginResult, nullptr), VANTORIL_ERR_CONFIG);
        QVERIFY(api.login(0) > 0);
        QTest::qWait(100);
        QVERIFY(!loginWindow());
    }

    // Depends on init() having closed the library before this test.
    void loginBeforeInitFails() { QCOMPARE(api.login(0), VANTORIL_ERR_NOT_INITIALISED); }

    // The password holds a quote and a space, so the JSON body sent to the server must escape it.
    // The store was just removed, so status starts at code 1 (no login), and only one POST may
    // reach the fake.
    void loginThroughTheWindowIsStoredForLaterRuns()
    {
        partner.setRoute(
            "/partner/login",
            QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", QJsonObject{{"token", "P-TOKEN-1"}}}}}});
        const int before = partner.requests("/partner/login").size();
        QCOMPARE(api.init(config().constData(), onLoginResult, nullptr), VANTORIL_OK);
        QCOMPARE(storedStatus().value("code").toInt(), 1);
        QCOMPARE(api.login(0), VANTORIL_OK);
        QVERIFY(submit("user@merquon", "pa\"ss word"));
        QTRY_COMPARE_WITH_TIMEOUT(resultCount(), 1, 15000);

        {
            std::lock_guard<std::mutex> lock(resultMutex);
            // The callback must come from the library's thread, not from the test thread that
            // clicked the button.
            QVERIFY(resultThreads.first() != std::this_thread::get_id());
        }
        const QJsonObject result = lastResult();
        QCOMPARE(result.value("code").toInt(-1), 0);
        QCOMPARE(result.value("loginInfo").toObject().value("token").toString(), QString("P-TOKEN-1"));
        QTRY_VERIFY(!loginWindow());

        const QList<FakeRequest> sent = partner.requests("/partner/login");
        QCOMPARE(sent.size(), before + 1);
        QCOMPARE(sent.last().method, QString("POST"));
        const QJsonObject body = QJsonDocument::fromJson(sent.last().body).object();
        QCOMPARE(body.value("account").toString(), QString("user@merquon"));
        QCOMPARE(body.value("password").toString(), QString("pa\"ss word"));
        QCOMPARE(body.value("deviceId").toString().size(), 32);

        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(storeFolder() + "/login.json").constData(), &st), 0);
        // The stored login file must be readable by its owner only (0600) and its folder open to
        // its owner only (0700).
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(::stat(QFile::encodeName(storeFolder()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // A fresh process must read back the token and account from disk.
        const QJsonObject later = QJsonDocument::fromJson(probe({"status"})).object();
        QCOMPARE(later.value("loginInfo").toObject().value("token").toString(), QString("P-TOKEN-1"));
        QCOMPARE(later.value("loginInfo").toObject().value("account").toString(), QString("user@merquon"));
    }

    // A code from the server passes through as is (1001); a missing token, HTTP 500 or a non-JSON
    // body all map to -2.
    void refusedLoginKeepsTheWindowAndStoresNothing_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("code");
        QTest::newRow("wrong password") << QJsonObject{{"body", QJsonObject{{"code", 1001}, {"message", "密码错误"}}}}
                                        << 1001;
        QTest::newRow("no token") << QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", QJsonObject()}}}} << -2;
        QTest::newRow("status 500") << QJsonObject{{"status", 500}, {"body", QJsonObject{{"code", 0}}}} << -2;
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>"}} << -2;
    }

    // After a refusal the window stays and becomes enabled again (hence QTRY), shows a status text
    // and empties the password; a later process must still see code 1, nothing stored.
    void refusedLoginKeepsTheWindowAndStoresNothing()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(int, code);
        partner.setRoute("/partner/login", answer);
        QCOMPARE(api.init(config().constData(), onLoginResult, nullptr), VANTORIL_OK);
        QCOMPARE(api.login(0), VANTORIL_OK);
        QVERIFY(submit("user@merquon", "wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(resultCount(), 1, 15000);
        QCOMPARE(lastResult().value("code").toInt(), code);
        QVERIFY(!lastResult().contains("loginInfo"));
        QWidget *window = loginWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->isEnabled());
        QVERIFY(!window->findChild<QLabel *>("label_status")->text().isEmpty());
        QVERIFY(window->findChild<QLineEdit *>("edit_password")->text().isEmpty());
        QCOMPARE(QJsonDocument::fromJson(probe({"status"})).object().value("code").toInt(), 1);
    }

    // config(false) leaves out the CA file, so the handshake fails, the result is -1, and the
    // fake's log over all paths must not grow: no request, so no password, ever reached it.
    void untrustedServerNeverGetsThePassword()
    {
        const int before = partner.requests().size();
        QCOMPARE(api.init(config(false).constData(), onLoginResult, nullptr), VANTORIL_OK);
        QCOMPARE(api.login(0), VANTORIL_OK);
        QVERIFY(submit("user@merquon", "secret"));
        QTRY_COMPARE_WITH_TIMEOUT(resultCount(), 1, 15000);
        QCOMPARE(lastResult().value("code").toInt(), -1);
        QCOMPARE(partner.requests().size(), before);
    }

    // After logout the status goes back to code 1 with no loginInfo; a second logout with nothing
    // stored must also return 0.
    void logoutForgetsTheStoredLogin()
    {
        partner.setRoute(
            "/partner/login",
            QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", QJsonObject{{"token", "P-TOKEN-2"}}}}}});
        QCOMPARE(api.init(config().constData(), onLoginResult, nullptr), VANTORIL_OK);
        QCOMPARE(api.login(0), VANTORIL_OK);
        QVERIFY(submit("user@merquon", "secret"));
        QTRY_COMPARE_WITH_TIMEOUT(resultCount(), 1, 15000);
        QCOMPARE(storedStatus().value("loginInfo").toObject().value("token").toString(), QString("P-TOKEN-2"));
        QCOMPARE(api.logout(), 0);
        QCOMPARE(storedStatus().value("code").toInt(), 1);
        QVERIFY(!storedStatus().contains("loginInfo"));
        QCOMPARE(api.logout(), 0);
    }

    // The "hang" route keeps the request open; the test waits until the fake has logged it, then
    // close must return well within 10 s, and the 200 ms wait gives a late callback time to arrive
    // before checking that none came.
    void closeEndsALoginUnderWayWithoutACallback()
    {
        partner.setRoute("/partner/login", QJsonObject{{"hang", true}});
        QCOMPARE(api.init(config().constData(), onLoginResult, nullptr), VANTORIL_OK);
        QCOMPARE(api.login(0), VANTORIL_OK);
        const int before = partner.requests("/partner/login").size();
        QVERIFY(submit("user@merquon", "secret"));
        QTRY_COMPARE_WITH_TIMEOUT(partner.requests("/partner/login").size(), before + 1, 10000);
        QElapsedTimer timer;
        timer.start();
        api.close();
        // Well before the request's own 30-second limit.
        QVERIFY(timer.elapsed() < 10000);
        QTest::qWait(200);
        QCOMPARE(resultCount(), 0);
        QTRY_VERIFY(!loginWindow());
    }

    void cleanupTestCase() { api.close(); }
};

QTEST_MAIN(TestVantoril)
#include "tst_vantoril.moc"
