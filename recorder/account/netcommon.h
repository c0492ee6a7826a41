#pragma once

// What every request to the web service shares: the request with its
// headers, the wait for the reply in a local event loop, and the tests that
// decide whether a reply counts.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <type_traits>

class QNetworkReply;
class QObject;

namespace NetCommon {

extern const char kAppId[];       // "10002"
extern const char kVersion[];     // "12.5.0.0"
extern const char kContentType[]; // "application/json;charset=utf-8"

// A header value: the text in the local 8-bit encoding, with CR and LF
// removed so a value read from the settings file cannot add header lines.
QByteArray headerBytes(const QString &text);

// The address of a request, parsed tolerantly.
QUrl requestUrl(const QString &address);

// A request with the JSON content type, the transfer time-out (the longest
// silence of the service that a reply survives) and the body asked for
// uncompressed.
QNetworkRequest jsonRequest(const QUrl &url);

// The raw headers, each to be added in this order where a request has it.
void addServiceHeaders(QNetworkRequest &request, const QString &appId, const QString &channel, const QString &deviceId);
void addOxtideToken(QNetworkRequest &request, const QString &token);
void addAuthorization(QNetworkRequest &request, const QString &token);
void addVersion(QNetworkRequest &request);
// A request to the web service with the content type, "app_id", "channel",
// "device_id" and "Authorization".
QNetworkRequest authorizedRequest(const QUrl &url, const QString &appId, const QString &channel,
                                  const QString &deviceId, const QString &authorization);

// What receives a finished reply; called on the GUI thread.
using ReplyHandler = std::function<void(QNetworkReply *)>;

// The most of a reply that is ever held: its headers (the status line
// included) and its body, a JSON reply's or the QR picture's. A reply that
// announces or brings more is cut off as it arrives and fails like a network
// error, so no service can grow the recorder.
constexpr qint64 kMaxHeaderBytes = 64 << 10;
constexpr qint64 kMaxJsonReplyBytes = 1 << 20;
constexpr qint64 kMaxPictureReplyBytes = 4 << 20;

// Sends the request (libcurl on a thread of its own, see curlreply.h) and
// returns once the reply has ended: finished gets the reply before this
// returns, and the reply is freed on return. An empty body sends a GET,
// otherwise a POST.
// When receiver is destroyed during the wait (its owner went), the request is
// aborted without reaching finished and this returns false at once; the
// caller must then touch nothing of receiver.
// Every request ends: by deadline, and at the latest by the web service's
// request deadline (webServiceRequestDeadlineMs) counted from its sending; a
// reply past either fails as any other. A deadline already passed sends
// nothing. A reply past kMaxHeaderBytes of headers or maxReplyBytes of body
// fails the same way.
bool sendAndWait(const QNetworkRequest &request, QObject *receiver, const ReplyHandler &finished,
                 const QByteArray &postBody = QByteArray(),
                 const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                 qint64 maxReplyBytes = kMaxJsonReplyBytes);

// The same with the reply going to a slot of receiver.
template <class Receiver, class Owner>
bool sendAndWait(const QNetworkRequest &request, Receiver *receiver, void (Owner::*finished)(QNetworkReply *),
                 const QByteArray &postBody = QByteArray(),
                 const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                 qint64 maxReplyBytes = kMaxJsonReplyBytes)
{
    static_assert(std::is_base_of<Owner, Receiver>::value, "the slot must be the receiver's");
    return sendAndWait(
        request, receiver, [receiver, finished](QNetworkReply *reply) { (receiver->*finished)(reply); }, postBody,
        deadline, maxReplyBytes);
}

// Aborts every request of receiver that sendAndWait waits for on this
// thread; each ends as a canceled reply that reaches its handler.
void abortRequests(QObject *receiver);

// The success test: no network error, HTTP status 200, and a body that is a
// non-empty JSON object, which is stored in object.
bool replyObject(QNetworkReply *reply, QJsonObject &object);
// "code" is a number equal to 0 (0, 0.0 and -0 alike); a fraction, a number
// past the integer range and the text "0" are not. The one "code" test of
// every request, so all of them judge a reply alike.
bool codeIsZero(const QJsonObject &object);
// Whether a report counts: replyObject passes and its "code" is zero.
bool replySucceeded(QNetworkReply *reply);

// Texts the service hands over that the recorder stores in its settings
// file are bounded, so a runaway reply cannot bloat the file that every
// start and every setting reads: addresses and names, and login tokens.
constexpr int kMaxStoredTextBytes = 2048;
constexpr int kMaxTokenBytes = 8192;
// True when value is a JSON string of at most maxBytes bytes in UTF-8, which
// is then in text.
bool boundedString(const QJsonValue &value, int maxBytes, QString &text);

// The unused sample post: {"key":..,"data":..} with a "token" header to the
// deployment's sample address; the reply reaches finished.
void postSample(const QString &key, const QString &data, QObject *receiver, const ReplyHandler &finished);

} // namespace NetCommon
