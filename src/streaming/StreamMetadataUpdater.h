#pragma once

#include "platform/foundation/Clock.h"
#include "streaming/BroadcastStreamConfig.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <optional>

class QNetworkReply;

namespace kestovane {

struct PlayoutItem;

// Tells a streaming server what is on air: an HTTP GET to the Icecast admin metadata interface or
// to the Shoutcast admin script, and the status of the last attempt with two counters for the views.
//
// Pushes and clears of the live stream go one at a time, and a newer one waiting behind the request
// in flight replaces any older waiting one, so the newest title is the one that lands last on the
// server. A test request (the settings page's button) goes out at once, beside them.
//
// Shoutcast wants the source password in the query: the request carries it, but the endpoint kept
// for the views shows "***" in its place. Nothing here is printed.
//
// Main thread only; the requests run on Qt's network stack, each with 5 s on the Clock.
class StreamMetadataUpdater : public QObject {
    Q_OBJECT
public:
    static constexpr double kTimeoutSeconds = 5.0;
    static constexpr qint64 kBodyLimitBytes = 65536;
    static inline const QString kClearValue = QStringLiteral("[clear]");
    static inline const QString kSendingStatus = QStringLiteral("Sending...");
    static inline const QString kCannotBuildStatus = QStringLiteral("Could not build metadata request");

    struct Request {
        QNetworkRequest request;
        // The URL as the views show it: the Shoutcast password replaced by "***".
        QString shownEndpoint;
        // Texts that must not reach a status (the password in its plain and encoded forms, the
        // credentials): Qt's error texts may quote the URL.
        QStringList secrets;
    };

    explicit StreamMetadataUpdater(QObject* parent = nullptr);
    ~StreamMetadataUpdater() override;

    // "Artist - Title", the title alone without an artist, empty without a title.
    static QString nowPlayingText(const PlayoutItem& item);
    // None when the profile's host and port form no URL.
    static std::optional<Request> makeMetadataRequest(const BroadcastStreamConfig& config, const QString& text);

    // A push (or, with `shownValue` "[clear]" and an empty text, a clear) for the live stream.
    // Nothing happens when no request can be built.
    void push(const BroadcastStreamConfig& config, const QString& text, const QString& shownValue);
    void sendTest(const BroadcastStreamConfig& config, const QString& text);
    // Forgets a push waiting behind the one in flight (the stream ended).
    void dropWaiting();

    const std::optional<QDateTime>& lastMetadataAttemptAt() const { return m_lastAttemptAt; }
    const std::optional<QString>& lastMetadataValue() const { return m_lastValue; }
    const std::optional<QString>& lastMetadataEndpoint() const { return m_lastEndpoint; }
    const std::optional<QString>& lastMetadataStatus() const { return m_lastStatus; }
    qint64 metadataSuccessCount() const { return m_successCount; }
    qint64 metadataFailureCount() const { return m_failureCount; }

signals:
    void changed();

private:
    struct Waiting {
        Request request;
        QString value;
    };
    void start(const Request& request, const QString& value, bool test);
    void finish(QNetworkReply* reply, const Request& request, bool test, bool timedOut);
    void recordMetadataAttempt(const QString& value, const Request& request);
    void startWaiting();

    QNetworkAccessManager m_network;
    bool m_pushInFlight = false;
    std::optional<Waiting> m_waiting;
    std::optional<QDateTime> m_lastAttemptAt;
    std::optional<QString> m_lastValue;
    std::optional<QString> m_lastEndpoint;
    std::optional<QString> m_lastStatus;
    qint64 m_successCount = 0;
    qint64 m_failureCount = 0;
};

} // namespace kestovane
