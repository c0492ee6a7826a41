// The login request through libcurl (see partnerpost.h).
#include "partnerpost.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>
#include <mutex>
#include <string>

namespace vantoril {

namespace {

// collect fails the transfer once the reply grows past this, so an oversized body is never kept
// half-read.
constexpr size_t kMaxReply = 64 * 1024;

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *reply = static_cast<std::string *>(user);
    const size_t bytes = size * count;
    // If fewer bytes are returned than were handed in, curl stops with a write error; postLogin
    // then sees a failed transfer and reports code -1.
    if (reply->size() + bytes > kMaxReply)
        return 0; // ends the transfer with an error
    reply->append(data, bytes);
    return bytes;
}

// curl calls this repeatedly during the transfer, and a non-zero return aborts it; this is how the
// session's abort flag ends a request under way.
int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(user)->load() ? 1 : 0;
}

void wipe(QByteArray &secret)
{
    // fill overwrites the bytes before clear drops them, so the freed memory no longer holds the
    // text.
    secret.fill('\0');
    secret.clear();
}

} // namespace

LoginOutcome postLogin(const Config &config, const QString &account, QByteArray password, const QString &deviceId,
                       const std::atomic<bool> &abort)
{
    static std::once_flag curlInit;
    // curl_global_init must run before the first curl_easy_init and may run only once; call_once
    // ensures that even when login threads follow one another.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    LoginOutcome outcome;
    // Until the transfer succeeds, every return reports the default code -1 (no answer) with this
    // message.
    outcome.message = QStringLiteral("无法连接服务器");
    if (!config.valid)
        return outcome;

    QJsonObject request{{QStringLiteral("account"), account},
                        {QStringLiteral("password"), QString::fromUtf8(password)},
                        {QStringLiteral("deviceId"), deviceId}};
    wipe(password);
    // body holds the password in clear text, so every path after this point wipes it.
    QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    request = QJsonObject();

    CURL *curl = curl_easy_init();
    if (!curl) {
        wipe(body);
        return outcome;
    }
    const QByteArray url = config.loginUrl.toUtf8();
    const QByteArray caFile = config.caFile.toUtf8();
    std::string reply;
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json;charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // https only, also for a redirect; redirects are not followed at all.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // With both checks on, curl refuses a certificate that does not chain to a trusted root or
    // that names a host other than the one in the URL.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without caFile, curl keeps its default certificate store.
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl reads body in place during the transfer, so body is wiped only after curl_easy_perform
    // returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // Progress must be switched on, or the transfer-info callback, and with it the abort flag, is
    // never consulted.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(&abort));
    // This runs on a thread that is not the main one, so curl must not use signals for its
    // timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    wipe(body);

    if (result != CURLE_OK)
        return outcome;
    // From here on curl got a reply; anything unusable in it is reported as -2.
    outcome.code = -2;
    outcome.message = QStringLiteral("登录失败");
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    // A status other than 200, a body that is not JSON, or an empty object all end here with -2
    // and the default message.
    if (status != 200 || answer.isEmpty())
        return outcome;
    const QJsonValue code = answer.value(QStringLiteral("code"));
    const QString message = answer.value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        outcome.message = message;
    if (!code.isDouble())
        return outcome;
    outcome.code = code.toInt(-2);
    const QString token = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
    // A code of 0 without data.token counts as a bad answer, since there would be nothing to
    // store.
    if (outcome.code == 0 && token.isEmpty())
        outcome.code = -2;
    if (outcome.code == 0) {
        outcome.token = token;
        outcome.message.clear();
    }
    return outcome;
}

} // namespace vantoril
