// The partner-firm login (see merquonlogin.h).
#include "account/merquonlogin.h"

#include "Vantoril.h"
#include "account/netcommon.h"
#include "account/webservice.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "ui_merquonlogin.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkReply>
#include <atomic>
#include <dlfcn.h>

namespace {

// The library's exports, bound by name from its full path.
struct VantorilLibrary
{
    // Null when dlopen failed, and then resolve leaves every export null.
    void *handle = nullptr;
    decltype(&Vantoril_LidInit) init = nullptr;
    decltype(&Vantoril_LidClose) close = nullptr;
    decltype(&Vantoril_LidGetLoginStatus) getLoginStatus = nullptr;
    decltype(&Vantoril_LidLogin) login = nullptr;
    decltype(&Vantoril_LidLogout) logout = nullptr;
    decltype(&Vantoril_GetDeviceID) getDeviceId = nullptr;

    // All six exports must be found before any of them is called through bound(); one missing one
    // makes the library unusable as a whole.
    bool bound() const { return init && close && getLoginStatus && login && logout && getDeviceId; }
};

VantorilLibrary library; // GUI thread
// Atomic because LoginResultCallback reads it on the library's thread while the GUI thread sets or
// clears it.
std::atomic<MerquonLogin *> instance{nullptr};
QString libraryPathOverride; // GUI thread

// Longest login text taken from the library's callback.
constexpr int kMaxLoginText = 64 * 1024;

template <typename T>
void resolve(T &target, const char *name)
{
    target = library.handle ? reinterpret_cast<T>(dlsym(library.handle, name)) : nullptr;
}

// A text in a buffer the library wrote: up to its NUL, never past its end.
QByteArray bufferText(const char *buffer, int size)
{
    // qstrnlen stops at size, so a buffer the library filled to its end without a NUL gives all
    // size bytes and no read past it.
    return QByteArray(buffer, int(qstrnlen(buffer, uint(size))));
}

} // namespace

MerquonLogin::MerquonLogin(QWidget *parent, const QString &version)
    : QMainWindow(parent)
    , ui(new Ui::MerquonLogin)
    , version(version)
{
    ui->setupUi(this);
    // Connected before the library is loaded, so the -10001 emitted below for a missing export
    // already reaches StartSlot and is kept in resultCode.
    connect(this, &MerquonLogin::StartSignal, this, &MerquonLogin::StartSlot);

    // By its full path only: never a library of that name found elsewhere.
    const QString path = LibraryPath();
    // RTLD_NOW binds every symbol at load, so a library with missing dependencies fails here
    // rather than at its first call; RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    library.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        qDebug() << "Vantoril:" << dlerror();
        QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("dlopen(libVantoril.so)"), QMessageBox::Ok);
    }
    resolve(library.init, "Vantoril_LidInit");
    resolve(library.close, "Vantoril_LidClose");
    resolve(library.getLoginStatus, "Vantoril_LidGetLoginStatus");
    resolve(library.login, "Vantoril_LidLogin");
    resolve(library.logout, "Vantoril_LidLogout");
    resolve(library.getDeviceId, "Vantoril_GetDeviceID");
    if (!library.bound()) {
        QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("dlsym"), QMessageBox::Ok);
        emit StartSignal(-10001);
    }

    // Kept in a member, so the same bytes serve init here and FetchDeviceId.
    configText = vantorilConfigText().toUtf8();
    if (library.bound()) {
        library.init(configText.constData(), &MerquonLogin::LoginResultCallback, &MerquonLogin::SecondCallback);
        FetchDeviceId();
    }
}

MerquonLogin::~MerquonLogin()
{
    delete ui;
    if (library.bound())
        library.close();
    MerquonLogin *self = this;
    // Clears the instance only while it still points at this object, so a newer instance set
    // through SetInstance stays set.
    instance.compare_exchange_strong(self, nullptr);
}

MerquonLogin *MerquonLogin::Instance()
{
    return instance.load();
}

void MerquonLogin::SetInstance(MerquonLogin *login)
{
    instance.store(login);
}

QString MerquonLogin::LibraryPath()
{
    return libraryPathOverride.isEmpty() ? appDirPath() + QStringLiteral("/libVantoril.so") : libraryPathOverride;
}

void MerquonLogin::SetLibraryPath(const QString &path)
{
    libraryPathOverride = path;
}

QString MerquonLogin::FetchDeviceId()
{
    const QString before = readIni(QStringLiteral("user/oxtideDeviceId"));
    // The library is asked for a device id only while none is stored; once stored, the setting is
    // read and the library is no longer called.
    if (before.isEmpty() && library.getDeviceId) {
        char buffer[512] = {};
        library.getDeviceId(configText.constData(), buffer, int(sizeof buffer));
        writeIni(QStringLiteral("user"), QStringLiteral("oxtideDeviceId"),
                 QString::fromUtf8(bufferText(buffer, int(sizeof buffer))));
    }
    return before;
}

// Returns -10001 when the library is unusable and 0 when a stored partner login starts the server
// login; otherwise the library's login window is opened after a logout, a positive result maps to
// -10001, and the token arrives later through LoginResultCallback.
int MerquonLogin::Login()
{
    if (!library.bound()) {
        emit StartSignal(-10001);
        return -10001;
    }
    char buffer[1024] = {};
    library.getLoginStatus(buffer, int(sizeof buffer));
    const QString token = ParseLoginToken(bufferText(buffer, int(sizeof buffer)));
    // The text "null" counts as no token, as in StartServerLogin.
    if (!token.isEmpty() && token != QLatin1String("null")) {
        StartServerLogin(token);
        qDebug() << "auto Login" << token.size() << "characters";
        return 0;
    }
    library.logout();
    const int result = library.login(0);
    if (result > 0) {
        emit StartSignal(-10001);
        return -10001;
    }
    return result;
}

QString MerquonLogin::ParseLoginToken(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Only {"loginInfo":{"token":"..."}} yields a token: {"loginInfo":{"token":5}} or a loginInfo
    // that is not an object gives an empty text, and nothing is stored.
    if (error.error != QJsonParseError::NoError || doc.isNull() || doc.isEmpty() || !doc.isObject())
        return QString();
    const QJsonValue info = doc.object().value(QStringLiteral("loginInfo"));
    if (!info.isObject())
        return QString();
    const QJsonValue token = info.toObject().value(QStringLiteral("token"));
    if (!token.isString())
        return QString();
    writeIni(QStringLiteral("user"), QStringLiteral("merquontoken"), token.toString());
    qDebug() << "partner token:" << token.toString().size() << "characters";
    return token.toString();
}

void MerquonLogin::LoginResultCallback(const char *json)
{
    // On the library's thread: copy the text (valid only during this call)
    // and hand it to the GUI thread, which does all the work.
    if (!json)
        return;
    // The copy is cut at kMaxLoginText bytes, and with no instance set the result is dropped.
    const QByteArray text(json, int(qstrnlen(json, kMaxLoginText)));
    // Invoked by name, so HandleLoginResult must stay a slot; the queued call holds its own copy
    // of text.
    if (MerquonLogin *self = instance.load())
        QMetaObject::invokeMethod(self, "HandleLoginResult", Qt::QueuedConnection, Q_ARG(QByteArray, text));
}

void MerquonLogin::SecondCallback(intptr_t) { }

void MerquonLogin::HandleLoginResult(const QByteArray &json)
{
    qDebug() << "partner login result:" << json.size() << "bytes";
    const QString token = ParseLoginToken(json);
    // An empty token here emits nothing, unlike StartServerLogin, which reports -10003.
    if (!token.isEmpty())
        StartServerLogin(token);
}

void MerquonLogin::StartServerLogin(const QString &token)
{
    if (token.isEmpty() || token == QLatin1String("null")) {
        emit StartSignal(-10003);
        return;
    }
    // The partner token is stored first; the recorder's stored token goes out as Authorization,
    // empty when nobody is logged in.
    const QString channel = installChannel();
    writeIni(QStringLiteral("user"), QStringLiteral("oxtideToken"), token);
    const QString authorization = readIni(QStringLiteral("user/token"));
    GetRequest(NetCommon::requestUrl(webServiceHttpBase() + QStringLiteral("/v1/user/oxtideLogin")), NetCommon::kAppId,
               channel, deviceId(), token, authorization);
}

void MerquonLogin::GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                              const QString &oxtide_token, const QString &authorization)
{
    QNetworkRequest request = NetCommon::jsonRequest(url);
    NetCommon::addServiceHeaders(request, app_id, channel, device_id);
    NetCommon::addOxtideToken(request, oxtide_token);
    NetCommon::addAuthorization(request, authorization);
    // Blocks in a local event loop: NetFinished has run before this returns.
    NetCommon::sendAndWait(request, this, &MerquonLogin::NetFinished);
}

void MerquonLogin::NetFinished(QNetworkReply *reply)
{
    QString token;
    QJsonObject object;
    // A token is taken only from an HTTP 200 reply whose JSON object has a "code" of 0 and a
    // "data" string of at most kMaxTokenBytes bytes.
    if (NetCommon::replyObject(reply, object) && NetCommon::codeIsZero(object)) {
        NetCommon::boundedString(object.value(QStringLiteral("data")), NetCommon::kMaxTokenBytes, token);
    }
    reply->deleteLater();
    if (!token.isEmpty()) {
        // Stored before LoginSuccessSignal, so its receivers can already read the new token.
        writeIni(QStringLiteral("user"), QStringLiteral("token"), token);
        emit LoginSuccessSignal();
        qDebug() << "login token:" << token.size() << "characters";
        emit StartSignal(0);
    } else {
        emit StartSignal(-10004);
    }
}

void MerquonLogin::StartSlot(int id)
{
    // The last code emitted is kept for ResultCode(): 0 on success, -10001 to -10004 on the
    // failures above.
    resultCode = id;
    qDebug() << "exit slot";
}

void MerquonLogin::Logout()
{
    // Gives -1 when the library has no logout export, which reports -10002; the stored tokens are
    // emptied whatever the library answers.
    const int result = library.logout ? library.logout() : -1;
    writeIni(QStringLiteral("user"), QStringLiteral("token"), QString());
    writeIni(QStringLiteral("user"), QStringLiteral("oxtideToken"), QString());
    emit StartSignal(result != 0 ? -10002 : 0);
}
