// A reply carried by libcurl (see curlreply.h).
#include "account/curlreply.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

// What a transfer's thread and its reply share. The inputs are set before
// the thread starts and only read afterwards; the results belong to the
// thread until `ended` is set under `mutex`, and to the reply afterwards.
struct CurlTransfer
{
    enum class Outcome { Running, Completed, Failed, Canceled, DeadlinePassed, Silent, HeadersTooLarge, BodyTooLarge };

    // Inputs.
    QByteArray url;
    QList<QByteArray> headerLines;
    QByteArray postBody;
    bool post = false;
    qint64 maxBodyBytes = 0;
    qint64 maxHeaderBytes = 0;
    std::chrono::milliseconds silence{0};
    Clock::time_point deadline = Clock::time_point::max();

    // Results.
    Outcome outcome = Outcome::Running;
    CURLcode code = CURLE_OK;
    long status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 headerBytes = 0;
    QByteArray body;
    Clock::time_point lastByte;

    // Shared.
    std::atomic<bool> canceled{false};
    std::mutex mutex;
    QObject *reply = nullptr; // told of the end while it lives
    CURLM *multi = nullptr;   // woken by a cancel while the transfer runs
    bool ended = false;
};

namespace {

const QEvent::Type kTransferEnded = QEvent::Type(QEvent::registerEventType());

// Header lines the reply keeps (all are counted against the byte cap): Qt
// sets each in time linear in those set before, so thousands of short lines
// within the cap would hold the reply's thread for a third of a second.
constexpr int kKeptHeaders = 100;

// The transfers whose threads run. Never destroyed: a thread may end after
// the statics of the program have gone.
struct LiveTransfers
{
    std::mutex mutex;
    std::condition_variable allEnded;
    QList<std::shared_ptr<CurlTransfer>> list;
};

LiveTransfers &live()
{
    static auto *transfers = new LiveTransfers;
    return *transfers;
}

void wake(CurlTransfer &t)
{
    t.canceled = true;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.reply = nullptr;
    if (t.multi)
        curl_multi_wakeup(t.multi);
}

// Run by the application's end: the transfers still running are canceled
// and their threads given a moment to close their connections, so none is
// inside the TLS library while the process tears it down.
void endTransfersAtExit()
{
    LiveTransfers &transfers = live();
    std::unique_lock<std::mutex> lock(transfers.mutex);
    for (const auto &t : transfers.list)
        wake(*t);
    transfers.allEnded.wait_for(lock, std::chrono::seconds(2), [&] { return transfers.list.isEmpty(); });
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        qAddPostRoutine(endTransfersAtExit);
    });
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<CurlTransfer *>(user);
    const size_t bytes = size * count;
    t->lastByte = Clock::now();
    t->headerBytes += qint64(bytes);
    if (t->headerBytes > t->maxHeaderBytes) {
        t->outcome = CurlTransfer::Outcome::HeadersTooLarge;
        return 0; // ends the transfer
    }
    const QByteArray line = QByteArray(data, int(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after an interim one) starts its headers afresh.
        t->headers.clear();
        const QList<QByteArray> parts = line.split(' ');
        t->reason = parts.size() > 2 ? line.mid(parts.at(0).size() + parts.at(1).size() + 2) : QByteArray();
    } else if (const int colon = line.indexOf(':'); colon > 0 && t->headers.size() < kKeptHeaders) {
        t->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<CurlTransfer *>(user);
    const size_t bytes = size * count;
    t->lastByte = Clock::now();
    if (t->body.size() + qint64(bytes) > t->maxBodyBytes) {
        t->outcome = CurlTransfer::Outcome::BodyTooLarge;
        return 0; // ends the transfer
    }
    t->body.append(data, int(bytes));
    return bytes;
}

void perform(CurlTransfer &t, CURL *easy, CURLM *multi)
{
    t.lastByte = Clock::now();
    int running = 1;
    while (t.outcome == CurlTransfer::Outcome::Running) {
        if (t.canceled) {
            t.outcome = CurlTransfer::Outcome::Canceled;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            t.outcome = CurlTransfer::Outcome::Failed;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    t.code = message->data.result;
            }
            // A callback that stopped the transfer has said why already.
            if (t.outcome == CurlTransfer::Outcome::Running)
                t.outcome = t.code == CURLE_OK ? CurlTransfer::Outcome::Completed : CurlTransfer::Outcome::Failed;
            break;
        }
        if (t.outcome != CurlTransfer::Outcome::Running)
            break;
        const Clock::time_point now = Clock::now();
        if (now >= t.deadline) {
            t.outcome = CurlTransfer::Outcome::DeadlinePassed;
            break;
        }
        Clock::time_point wakeAt = std::min(t.deadline, now + std::chrono::seconds(1));
        if (t.silence.count() > 0) {
            if (now - t.lastByte >= t.silence) {
                t.outcome = CurlTransfer::Outcome::Silent;
                break;
            }
            wakeAt = std::min(wakeAt, t.lastByte + t.silence);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count();
        // Returns early for the socket, for curl's own timers and for a cancel.
        curl_multi_poll(multi, nullptr, 0, int(std::max<long long>(1, wait)), nullptr);
    }
    long status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        t.status = status;
}

void runTransfer(std::shared_ptr<CurlTransfer> t)
{
    CURL *easy = curl_easy_init();
    CURLM *multi = curl_multi_init();
    curl_slist *headers = nullptr;
    if (easy && multi) {
        for (const QByteArray &line : qAsConst(t->headerLines))
            headers = curl_slist_append(headers, line.constData());
        curl_easy_setopt(easy, CURLOPT_URL, t->url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // No proxy from the environment: the request goes where it is sent.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // One connection per request, closed with it.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        // A cancel during the name lookup does not wait for the lookup.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        // A length announced past the cap is refused before the body comes.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->maxBodyBytes));
        if (t->post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postBody.constData());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->postBody.size()));
        }
        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard<std::mutex> lock(t->mutex);
            t->multi = multi;
        }
        perform(*t, easy, multi);
        {
            std::lock_guard<std::mutex> lock(t->mutex);
            t->multi = nullptr;
        }
        curl_multi_remove_handle(multi, easy);
    } else {
        t->outcome = CurlTransfer::Outcome::Failed;
        t->code = CURLE_OUT_OF_MEMORY;
    }
    // The connection closes here.
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->ended = true;
        if (t->reply)
            QCoreApplication::postEvent(t->reply, new QEvent(kTransferEnded));
    }
    LiveTransfers &transfers = live();
    std::lock_guard<std::mutex> lock(transfers.mutex);
    transfers.list.removeOne(t);
    transfers.allEnded.notify_all();
}

// A header line as curl takes it: "Name: value", or "Name;" for an empty
// value (curl drops "Name:" altogether). CR and LF never pass.
QByteArray headerLine(QByteArray name, QByteArray value)
{
    name.replace('\r', QByteArray()).replace('\n', QByteArray());
    value.replace('\r', QByteArray()).replace('\n', QByteArray());
    return value.isEmpty() ? name + ';' : name + ": " + value;
}

QNetworkReply::NetworkError errorOfStatus(long status)
{
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

QNetworkReply::NetworkError errorOfCurl(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT: return QNetworkReply::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT: return QNetworkReply::TimeoutError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return QNetworkReply::RemoteHostClosedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return QNetworkReply::ProtocolUnknownError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return QNetworkReply::SslHandshakeFailedError;
    case CURLE_FILESIZE_EXCEEDED: return QNetworkReply::OperationCanceledError;
    case CURLE_WEIRD_SERVER_REPLY: return QNetworkReply::ProtocolFailure;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

CurlReply::CurlReply(const QNetworkRequest &request, const QByteArray &postBody, const Limits &limits, QObject *parent)
    : QNetworkReply(parent)
    , transfer(std::make_shared<CurlTransfer>())
{
    initialiseOnce();
    setRequest(request);
    setUrl(request.url());
    setOperation(postBody.isEmpty() ? QNetworkAccessManager::GetOperation : QNetworkAccessManager::PostOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    CurlTransfer &t = *transfer;
    t.url = request.url().toEncoded();
    for (const QByteArray &name : request.rawHeaderList())
        t.headerLines.append(headerLine(name, request.rawHeader(name)));
    // curl's own defaults that the request does not ask for.
    if (!request.hasRawHeader("Accept"))
        t.headerLines.append("Accept:");
    t.headerLines.append("Expect:");
    t.post = !postBody.isEmpty();
    t.postBody = postBody;
    t.maxBodyBytes = limits.maxBodyBytes;
    t.maxHeaderBytes = limits.maxHeaderBytes;
    t.silence = std::chrono::milliseconds(qMax(0, limits.silenceMs));
    if (!limits.deadline.isForever())
        t.deadline = Clock::now() + std::chrono::nanoseconds(qMax<qint64>(0, limits.deadline.remainingTimeNSecs()));
    t.reply = this;

    {
        LiveTransfers &transfers = live();
        std::lock_guard<std::mutex> lock(transfers.mutex);
        transfers.list.append(transfer);
    }
    try {
        std::thread(runTransfer, transfer).detach();
    } catch (const std::system_error &) {
        {
            LiveTransfers &transfers = live();
            std::lock_guard<std::mutex> lock(transfers.mutex);
            transfers.list.removeOne(transfer);
        }
        // No thread to carry it: the reply fails once its owner waits for it.
        t.outcome = CurlTransfer::Outcome::Failed;
        t.code = CURLE_FAILED_INIT;
        t.ended = true;
        QCoreApplication::postEvent(this, new QEvent(kTransferEnded));
    }
}

CurlReply::~CurlReply()
{
    cancelTransfer();
}

int CurlReply::runningTransfers()
{
    LiveTransfers &transfers = live();
    std::lock_guard<std::mutex> lock(transfers.mutex);
    return transfers.list.size();
}

void CurlReply::cancelTransfer()
{
    if (transfer)
        wake(*transfer);
}

void CurlReply::abort()
{
    if (isFinished())
        return;
    cancelTransfer();
    body.clear();
    finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 CurlReply::bytesAvailable() const
{
    return body.size() - readPos + QNetworkReply::bytesAvailable();
}

qint64 CurlReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, body.size() - readPos);
    if (n <= 0)
        return isFinished() ? -1 : 0;
    memcpy(data, body.constData() + readPos, size_t(n));
    readPos += n;
    return n;
}

bool CurlReply::event(QEvent *event)
{
    if (event->type() != kTransferEnded)
        return QNetworkReply::event(event);
    if (!isFinished())
        takeResults();
    return true;
}

void CurlReply::takeResults()
{
    CurlTransfer &t = *transfer;
    {
        // The thread has ended its work on the results; this orders them.
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.ended)
            return;
    }
    if (t.status > 0) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, int(t.status));
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(t.reason));
    }
    for (const auto &header : qAsConst(t.headers)) {
        const QByteArray before = rawHeader(header.first);
        setRawHeader(header.first, before.isEmpty() ? header.second : before + ", " + header.second);
    }
    if (t.status > 0)
        emit metaDataChanged();

    switch (t.outcome) {
    case CurlTransfer::Outcome::Completed: {
        body = std::move(t.body);
        if (!body.isEmpty())
            emit readyRead();
        const NetworkError code = errorOfStatus(t.status);
        if (t.status <= 0)
            finishWith(ProtocolFailure, QStringLiteral("No HTTP reply"));
        else
            finishWith(code, code == NoError ? QString() : QString::fromLatin1(t.reason));
        return;
    }
    case CurlTransfer::Outcome::DeadlinePassed:
        finishWith(OperationCanceledError, QStringLiteral("The reply did not complete in time"));
        return;
    case CurlTransfer::Outcome::Silent: finishWith(TimeoutError, QStringLiteral("The service fell silent")); return;
    case CurlTransfer::Outcome::HeadersTooLarge:
        finishWith(ProtocolFailure, QStringLiteral("The reply's headers are too large"));
        return;
    case CurlTransfer::Outcome::BodyTooLarge:
        finishWith(OperationCanceledError, QStringLiteral("The reply is too large"));
        return;
    case CurlTransfer::Outcome::Canceled:
        finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    case CurlTransfer::Outcome::Failed:
    case CurlTransfer::Outcome::Running: break;
    }
    finishWith(errorOfCurl(t.code), QString::fromUtf8(curl_easy_strerror(t.code)));
}

void CurlReply::finishWith(NetworkError code, const QString &text)
{
    if (code != NoError)
        setError(code, text);
    setFinished(true);
    if (code != NoError)
        emit errorOccurred(code);
    emit finished();
}
