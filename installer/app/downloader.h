// The package downloader: one URL to one file on a worker thread of its own
// (libcurl), up to three attempts with a pause after each failed one,
// reporting through an event callback.
//
// Threads: the constructor, Start and the destructor belong to the thread that
// owns the downloader (the UI thread). The callback is called on the worker
// thread, one event at a time and in order; the receiver carries the effects
// over to its own thread. The destructor cancels a run still going (the
// transfer is aborted, a pause cut short) and joins its thread, so no event is
// sent after it returns.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

enum DownloadEvent : int {
    DL_STARTED = 1001,
    DL_PROGRESS = 1002,
    DL_SUCCEEDED = 1003,
    DL_FAILED = 1004,
    DL_RESTART = 1005, // never sent by the downloader; the receiver restarts it
};

// (event, value, text): DL_PROGRESS carries received / total.
using DownloadCallback = std::function<void(int event, double value, const QString &text)>;

class CDownloader
{
public:
    virtual bool Start() = 0;

protected:
    ~CDownloader() = default;
};

class CWinDownloader : public CDownloader
{
public:
    struct Options
    {
        int attempts = 3;
        int pauseMs = 1000;
        // A server that accepts no connection, or sends nothing for this long,
        // fails the attempt.
        int connectTimeoutMs = 30000;
        int stallTimeoutS = 30;
        // Called on the worker thread with the whole received file before it
        // is made executable; a file it refuses is deleted and fails the attempt.
        std::function<bool(const QString &path)> accept;
    };

    // Result codes of our own, beside libcurl's (which are positive).
    enum : int {
        ResultRefusedAddress = -1, // not https, not plain http from a loopback host, not a file URL
        ResultEmpty = -2,          // the transfer ended with 0 bytes
        ResultFileError = -3,      // the target could not be written or renamed
        ResultCancelled = -4,
        ResultRefusedFile = -5, // the received file failed Options::accept
    };

    CWinDownloader(DownloadCallback callback, QString url, QString targetPath);
    CWinDownloader(DownloadCallback callback, QString url, QString targetPath, Options options);
    ~CWinDownloader();
    CWinDownloader(const CWinDownloader &) = delete;
    CWinDownloader &operator=(const CWinDownloader &) = delete;

    // Begins a run (a new worker thread); false while a run is still going or
    // when the thread cannot be made.
    bool Start() override;
    bool IsRunning() const { return m_running.load(); }

    // The address as fetched: unchanged when it begins with "file:///",
    // otherwise URL-encoded from its UTF-8 bytes.
    static QString FetchUrl(const QString &url);
    // Only https (certificates checked), plain http from a loopback host, and
    // local files are fetched.
    static bool IsAllowedUrl(const QString &fetchUrl);

private:
    void Run();
    int Attempt(const QString &fetchUrl);
    void Send(int event, double value, const QString &text);

    DownloadCallback m_callback;
    const QString m_url;
    const QString m_targetPath;
    const Options m_options;

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
};
