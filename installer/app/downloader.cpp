// The package downloader on libcurl. Each attempt writes into a private
// temporary file beside the target (mode 0600, never through a link), checks
// it when asked to, and only then makes it executable and renames it over the
// target, so a failed, cut-short or refused download never leaves a package
// to run.
// The worker thread touches only the downloader's constant fields, its own
// transfer and the cancel flag.
#include "downloader.h"

#include "tqutils.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same text goes with both DL_SUCCEEDED and DL_FAILED, whatever the result code.
const QString kText = QStringLiteral("URLDownloadToFile");

// Per-attempt state that writeData and transferInfo share through libcurl's user pointers; it
// lives on Attempt's stack for the length of a single curl_easy_perform.
struct Transfer
{
    int fd = -1;
    qint64 written = 0;
    // Starting at -1 means the first positive byte count always differs from it and gets reported.
    curl_off_t lastNow = -1;
    bool writeFailed = false;
    const std::atomic<bool> *cancel = nullptr;
    std::function<void(double)> progress;
};

// Loops because write may store fewer bytes than asked or be interrupted. Returning anything other
// than size*count makes libcurl stop with a write error, and writeFailed later turns that into
// ResultFileError.
size_t writeData(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(t->fd, data + done, total - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t->writeFailed = true;
            return 0; // aborts the transfer
        }
        done += size_t(n);
    }
    t->written += qint64(total);
    return total;
}

// libcurl calls this often, data or not: a notice goes out only when bytes
// arrived and the size is known.
int transferInfo(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, so a cancel stops the
    // transfer at the next callback.
    if (t->cancel->load())
        return 1;
    // For example, 512 of 2048 bytes sends DL_PROGRESS with 0.25, and a later call still at 512
    // sends nothing.
    if (dltotal > 0 && dlnow != t->lastNow && dlnow > 0) {
        t->lastNow = dlnow;
        t->progress(double(dlnow) / double(dltotal));
    }
    return 0;
}

void initCurlOnce()
{
    static std::once_flag once;
    // call_once runs curl_global_init a single time even if downloaders are built on several
    // threads at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CWinDownloader::CWinDownloader(DownloadCallback callback, QString url, QString targetPath)
    : CWinDownloader(std::move(callback), std::move(url), std::move(targetPath), Options())
{ }

CWinDownloader::CWinDownloader(DownloadCallback callback, QString url, QString targetPath, Options options)
    : m_callback(std::move(callback))
    , m_url(std::move(url))
    , m_targetPath(std::move(targetPath))
    , m_options(options)
{
    initCurlOnce();
}

CWinDownloader::~CWinDownloader()
{
    {
        // The flag is set under the pause mutex, so a worker between its predicate check and its
        // wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_cancel = true;
    }
    m_pauseWake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CWinDownloader::Start()
{
    if (m_running.load())
        return false;
    // The join must come before assigning a new thread, because assigning to a joinable
    // std::thread terminates the program.
    if (m_thread.joinable())
        m_thread.join(); // the previous run has ended
    // Set before the thread exists, so a second Start in between returns false. Run clears it when
    // it ends.
    m_running = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        m_running = false;
        return false;
    }
    return true;
}

QString CWinDownloader::FetchUrl(const QString &url)
{
    if (StartsWith(url, QStringLiteral("file:///")))
        return url;
    return UrlEncodeUtf8(url);
}

bool CWinDownloader::IsAllowedUrl(const QString &fetchUrl)
{
    // StrictMode makes a malformed address invalid instead of being repaired into something else.
    const QUrl url(fetchUrl, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("file"))
        return url.host().isEmpty();
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return true;
        QHostAddress address;
        // setAddress fails for a host name, so over plain http only a literal loopback address or
        // the name localhost gets through.
        return address.setAddress(host) && address.isLoopback();
    }
    return false;
}

void CWinDownloader::Send(int event, double value, const QString &text)
{
    if (m_callback)
        m_callback(event, value, text);
}

void CWinDownloader::Run()
{
    Send(DL_STARTED, 1.0, QString());
    const QString fetchUrl = FetchUrl(m_url);
    // Starts as cancelled, so a run with zero attempts, or one cancelled before its first attempt,
    // reports ResultCancelled.
    int result = ResultCancelled;
    for (int attempt = 0; attempt < m_options.attempts && !m_cancel.load(); ++attempt) {
        result = Attempt(fetchUrl);
        if (result == CURLE_OK)
            break;
        // A pause after every failed attempt, the last one too; a cancel cuts it short.
        std::unique_lock<std::mutex> lock(m_pauseMutex);
        m_pauseWake.wait_for(lock, std::chrono::milliseconds(m_options.pauseMs), [this] { return m_cancel.load(); });
    }
    // A cancel after a failed attempt reports ResultCancelled rather than the last libcurl error.
    // A finished download still counts as success.
    if (m_cancel.load() && result != CURLE_OK)
        result = ResultCancelled;
    if (result == CURLE_OK)
        Send(DL_SUCCEEDED, 0, kText);
    else
        Send(DL_FAILED, result, kText);
    // Cleared only after the final event, so Start refuses a new run until the callback has been
    // called for it.
    m_running = false;
}

int CWinDownloader::Attempt(const QString &fetchUrl)
{
    // The check is repeated on every attempt, so a refused address fails each one in turn, pauses
    // included.
    if (!IsAllowedUrl(fetchUrl))
        return ResultRefusedAddress;
    const QByteArray target = QFile::encodeName(m_targetPath);
    const QByteArray part = target + ".part";
    Transfer t;
    t.cancel = &m_cancel;
    t.progress = [this](double fraction) { Send(DL_PROGRESS, fraction, QString()); };
    ::unlink(part.constData());
    t.fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0)
        return ResultFileError;

    CURL *curl = curl_easy_init();
    if (!curl) {
        ::close(t.fd);
        ::unlink(part.constData());
        return CURLE_FAILED_INIT;
    }
    const QByteArray urlBytes = fetchUrl.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // Limits the first request to these schemes; IsAllowedUrl has already narrowed http to
    // loopback hosts.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http,file");
    // Redirects only to https: a plain-http hop could swap the package.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // An HTTP status of 400 or above fails the attempt instead of saving the error page as the
    // package.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // libcurl then uses no signals for its timeouts, which matters because the transfer runs on a
    // worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    // Under 1 byte per second for stallTimeoutS seconds aborts the transfer; with the defaults
    // that means 30 s of silence.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_options.stallTimeoutS));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);

    int result = int(code);
    // The checks run in order and later ones override earlier ones: a write failure wins over the
    // abort code it caused.
    if (code == CURLE_OK && t.written == 0)
        result = ResultEmpty;
    if (code == CURLE_ABORTED_BY_CALLBACK && m_cancel.load())
        result = ResultCancelled;
    if (t.writeFailed)
        result = ResultFileError;
    // The data is flushed before the rename, so the file that appears under the target name has
    // its contents on disk.
    if (result == CURLE_OK && ::fsync(t.fd) != 0)
        result = ResultFileError;
    // close always runs, but a close error changes the result only when everything before it
    // succeeded.
    if (::close(t.fd) != 0 && result == CURLE_OK)
        result = ResultFileError;
    if (result == CURLE_OK && m_options.accept && !m_options.accept(QFile::decodeName(part)))
        result = ResultRefusedFile;
    if (result == CURLE_OK && ::chmod(part.constData(), 0700) != 0)
        result = ResultFileError;
    // rename replaces the target in one step, so the target never holds a partly written package.
    if (result == CURLE_OK && ::rename(part.constData(), target.constData()) != 0)
        result = ResultFileError;
    // Any failure, including a refusal by accept, deletes the temporary file.
    if (result != CURLE_OK)
        ::unlink(part.constData());
    return result;
}
