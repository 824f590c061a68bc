/*
 * Builds the HTTP GET that sets the current title on an Icecast or Shoutcast server, sends it and
 * turns the outcome into a status text and two counters. push() and sendTest() both build a
 * request first and hand it to start(), which records the attempt and arms a timeout; finish()
 * then records the result. Live pushes run one at a time: m_pushInFlight sends a second one to
 * m_waiting, and the end of the first starts it. Tests neither read nor set that flag.
 */
#include "streaming/StreamMetadataUpdater.h"

#include "playout/PlayoutItem.h"
#include "streaming/SourceLogin.h"

#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace kestovane {

namespace {

// Never a null text: QUrlQuery writes a null value without its "=", and a clear must send "song=".
QString encoded(const QString& value)
{
    // Encoded here so that a separator inside a value cannot split the query: "A&B" becomes
    // "A%26B" and stays one song.
    const QByteArray bytes = QUrl::toPercentEncoding(value);
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromLatin1(bytes);
}

// The URL with the query items in order, names and values percent-encoded as UTF-8.
QUrl metadataUrl(const BroadcastStreamConfig& config, const QString& path, const QList<std::pair<QString, QString>>& items)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Strict parsing refuses a malformed host instead of repairing it; the host is then empty and
    // the last line returns an empty URL.
    url.setHost(config.host, QUrl::StrictMode);
    // Checked before the cast to int, so a large stored number cannot wrap round into a valid
    // port.
    if (config.port < 0 || config.port > 65535) {
        return {};
    }
    url.setPort(int(config.port));
    url.setPath(path);
    QUrlQuery query;
    for (const auto& [name, value] : items) {
        query.addQueryItem(encoded(name), encoded(value));
    }
    url.setQuery(query);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

} // namespace

StreamMetadataUpdater::StreamMetadataUpdater(QObject* parent)
    : QObject(parent)
{
}

StreamMetadataUpdater::~StreamMetadataUpdater() = default;

QString StreamMetadataUpdater::nowPlayingText(const PlayoutItem& item)
{
    // Trimming comes before the tests, so a title of spaces counts as none. An artist without a
    // title gives an empty text too.
    const QString title = item.title.trimmed();
    const QString artist = item.artist.value_or(QString()).trimmed();
    if (title.isEmpty()) {
        return {};
    }
    return artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
}

std::optional<StreamMetadataUpdater::Request> StreamMetadataUpdater::makeMetadataRequest(
    const BroadcastStreamConfig& config, const QString& text)
{
    QUrl url;
    QUrl shown;
    QString shownText;
    if (config.provider == BroadcastProvider::shoutcast) {
        // Built by a lambda so that the real and the shown URL differ in the password alone.
        auto items = [&](const QString& pass) {
            QList<std::pair<QString, QString>> list{
                {QStringLiteral("mode"), QStringLiteral("updinfo")}, {QStringLiteral("pass"), pass}, {QStringLiteral("song"), text}};
            if (const std::optional<QString> id = SourceLogin::shoutcastStreamID(config.mount)) {
                list.append({QStringLiteral("sid"), *id});
            }
            return list;
        };
        url = metadataUrl(config, QStringLiteral("/admin.cgi"), items(config.password));
        // The same URL with a placeholder of its own in place of the password, written as "***".
        const QString placeholder = QStringLiteral("PASSWORDHIDDEN");
        shown = metadataUrl(config, QStringLiteral("/admin.cgi"), items(placeholder));
        // The placeholder is all letters, so encoding leaves it as it is. It is matched together
        // with "pass=", whose "=" would be written "%3D" inside a song, so no title can be
        // mistaken for it.
        shownText = shown.toString(QUrl::FullyEncoded).replace(QStringLiteral("pass=") + placeholder, QStringLiteral("pass=***"));
    } else {
        url = metadataUrl(config, QStringLiteral("/admin/metadata"),
            {{QStringLiteral("mount"), SourceLogin::normalizedMount(config.mount)}, {QStringLiteral("mode"), QStringLiteral("updinfo")},
                {QStringLiteral("song"), text}, {QStringLiteral("charset"), QStringLiteral("UTF-8")}});
        shown = url;
        shownText = url.toString(QUrl::FullyEncoded);
    }
    // metadataUrl returns an empty URL for a bad host or port, which ends here as no request.
    if (!url.isValid() || url.isEmpty()) {
        return std::nullopt;
    }
    QNetworkRequest request(url);
    // Icecast takes the password in this header, so its URL holds none and can be shown unchanged.
    if (config.provider == BroadcastProvider::icecast) {
        request.setRawHeader("Authorization", "Basic " + SourceLogin::basicCredentials(config));
    }
    QStringList secrets{QString::fromLatin1(SourceLogin::basicCredentials(config))};
    // An empty text must not join the list: QString::replace with an empty search text would put
    // "***" around every character. The encoded form goes first because the plain one may be part
    // of it: for the password "%", replacing the plain form first would turn "%25" into "***25".
    if (!config.password.isEmpty()) {
        secrets << encoded(config.password) << config.password;
    }
    return Request{request, shownText, secrets};
}

// Called when a request starts, not when it is put in waiting, so the views never show a title as
// sending while it is still queued.
void StreamMetadataUpdater::recordMetadataAttempt(const QString& value, const Request& request)
{
    m_lastAttemptAt = Clock::shared().now();
    m_lastValue = value;
    m_lastEndpoint = request.shownEndpoint;
    m_lastStatus = kSendingStatus;
    emit changed();
}

void StreamMetadataUpdater::push(const BroadcastStreamConfig& config, const QString& text, const QString& shownValue)
{
    std::optional<Request> request = makeMetadataRequest(config, text);
    if (!request) {
        return;
    }
    // The waiting slot holds one request, built in full from the profile as it is now. With A in
    // flight, B and then C pushed, C overwrites B and B is never sent.
    if (m_pushInFlight) {
        m_waiting = Waiting{*request, shownValue};
        return;
    }
    start(*request, shownValue, false);
}

void StreamMetadataUpdater::sendTest(const BroadcastStreamConfig& config, const QString& text)
{
    std::optional<Request> request = makeMetadataRequest(config, text);
    // Unlike push(), a test that cannot be built says so, since someone asked for it; the counters
    // stay as they are.
    if (!request) {
        m_lastStatus = kCannotBuildStatus;
        emit changed();
        return;
    }
    start(*request, text, true);
}

void StreamMetadataUpdater::dropWaiting()
{
    m_waiting.reset();
}

void StreamMetadataUpdater::startWaiting()
{
    if (!m_waiting) {
        return;
    }
    const Waiting next = std::move(*m_waiting);
    // A moved-from optional still counts as filled, so without the reset the same push would be
    // sent again after it finished.
    m_waiting.reset();
    start(next.request, next.value, false);
}

void StreamMetadataUpdater::start(const Request& request, const QString& value, bool test)
{
    recordMetadataAttempt(value, request);
    if (!test) {
        m_pushInFlight = true;
    }
    QNetworkReply* reply = m_network.get(request.request);
    // Shared with the callbacks, which run after this function has returned.
    auto timedOut = std::make_shared<bool>(false);
    auto bodyBytes = std::make_shared<qint64>(0);
    QPointer<QNetworkReply> guarded(reply);
    const TimerId timeout = Clock::shared().after(kTimeoutSeconds, [guarded, timedOut] {
        if (guarded && guarded->isRunning()) {
            *timedOut = true;
            // The flag is set before abort(), because abort() emits finished() and finish() must
            // already see the timeout.
            guarded->abort();
        }
    }, reply);
    // The body is not used: it is read and dropped, and a server that sends more than 64 KB is cut off.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, bodyBytes] {
        *bodyBytes += reply->readAll().size();
        if (*bodyBytes > kBodyLimitBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, request, test, timedOut, timeout] {
        Clock::shared().cancel(timeout);
        finish(reply, request, test, *timedOut);
    });
}

void StreamMetadataUpdater::finish(QNetworkReply* reply, const Request& request, bool test, bool timedOut)
{
    // Deleted later, not now, because this runs inside the reply's own finished() signal.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status counts as an answer, even when the reply also reports an error: a 401 gives
    // "HTTP 401", and a 200 whose body was cut off at the limit still gives "OK 200". A timeout is
    // a failure even if the status had arrived.
    if (status.isValid() && !timedOut) {
        const int code = status.toInt();
        const bool ok = code >= 200 && code <= 299;
        (ok ? m_successCount : m_failureCount) += 1;
        const QString prefix = ok ? QStringLiteral("OK ") : QStringLiteral("HTTP ");
        m_lastStatus = (test ? QStringLiteral("Test ") : QString()) + prefix + QString::number(code);
    } else {
        ++m_failureCount;
        QString reason = timedOut ? QStringLiteral("Network operation timed out") : reply->errorString();
        for (const QString& secret : request.secrets) {
            reason.replace(secret, QStringLiteral("***"));
        }
        if (reply->error() == QNetworkReply::NoError && !timedOut) {
            m_lastStatus = test ? QStringLiteral("Test failed: no HTTP response") : QStringLiteral("No HTTP response");
        } else {
            m_lastStatus = (test ? QStringLiteral("Test error: ") : QStringLiteral("Request error: ")) + reason;
        }
    }
    emit changed();
    if (!test) {
        // Cleared only after changed(), so a push made by a directly connected slot goes to
        // waiting and is started by the next line.
        m_pushInFlight = false;
        startWaiting();
    }
}

} // namespace kestovane
