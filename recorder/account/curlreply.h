#pragma once

// A QNetworkReply carried by libcurl on a thread of its own, so a request to
// the web service is bounded as a whole: its headers (the status line, any
// one line and all of them together), its body, its silence and its time from
// the sending, whatever the service does. Nothing of the transfer runs on the
// reply's thread: abort() and the destructor only flag the transfer and wake
// its thread, which closes the connection at once, and never wait for it.
//
// Threads: the reply belongs to the thread that made it (the GUI thread, or
// the start-up reports' worker); the transfer's thread owns the curl handles
// and fills the reply's results, which it hands over once, with the transfer's
// end, by an event posted to the reply.

#include <QDeadlineTimer>
#include <QNetworkReply>

#include <memory>

struct CurlTransfer;

class CurlReply : public QNetworkReply
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxBodyBytes = 1 << 20;
        // Every header line of the reply together, the status line included.
        qint64 maxHeaderBytes = 64 << 10;
        // No byte received for this long ends the transfer; 0: no such limit.
        int silenceMs = 0;
        // The end of the whole exchange, from connecting to the last byte.
        QDeadlineTimer deadline{QDeadlineTimer::Forever};
    };

    // Sends the request at once: a GET, or a POST of postBody when it is not
    // empty. The content type and raw headers go out in the request's order
    // (an empty value is sent empty); redirects are not followed, only http
    // and https are spoken, and no proxy from the environment is used.
    CurlReply(const QNetworkRequest &request, const QByteArray &postBody, const Limits &limits,
              QObject *parent = nullptr);
    ~CurlReply() override;

    // Ends the reply at once as canceled (finished() is emitted before this
    // returns); the transfer's thread drops the connection.
    void abort() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    // Transfers whose threads have not ended yet, in this process.
    static int runningTransfers();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }
    bool event(QEvent *event) override;

private:
    void cancelTransfer();
    void takeResults();
    void finishWith(NetworkError code, const QString &text);

    std::shared_ptr<CurlTransfer> transfer;
    QByteArray body;
    qint64 readPos = 0;
};
