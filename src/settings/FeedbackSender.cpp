/*
 * Posts one feedback record and reports through the completion whether it was accepted. send
 * builds the address, posts the JSON and then waits for one of three events: the finished answer,
 * a body beyond the cap or the time-out. All three go through settle, which lets the first one
 * decide and ignores the rest.
 */
#include "settings/FeedbackSender.h"

#include "platform/foundation/GuardedGet.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace kestovane {
FeedbackSender::FeedbackSender(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

FeedbackSender::~FeedbackSender() = default;

void FeedbackSender::send(const FeedbackPayload& payload, std::function<void(bool delivered)> completion)
{
    QUrl address = productWebServiceBaseURL();
    // A trailing slash is cut first: a base path "/app/" gives "/app/api/feedback".
    address.setPath(address.path().chopped(address.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/api/feedback"));
    if (!isFetchableWebAddress(address)) {
        // Queued, so the completion never runs before send has returned.
        QMetaObject::invokeMethod(this, [completion = std::move(completion)] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    setOutsideRequestGuards(request, GuardedGetRequest::Redirects::sameOrigin);
    QNetworkReply* reply = m_network->post(request, payload.encoded());

    // One outcome per request, whichever comes first: the answer, a body beyond the cap, the time-out.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(completion));
    const auto settle = [reply, finish](bool delivered) {
        if (!*finish) {
            return;
        }
        // Emptied before abort and before the completion runs, so a second call of settle does
        // nothing; the disconnect keeps abort's finished signal out.
        auto done = std::exchange(*finish, {});
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        done(delivered);
    };
    const auto statusIsSuccess = [reply] {
        // The attribute is invalid when no HTTP status arrived.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    };
    auto received = std::make_shared<qint64>(0);
    connect(reply, &QNetworkReply::readyRead, this, [reply, received, settle, statusIsSuccess] {
        *received += reply->skip(reply->bytesAvailable());
        // The bytes are counted and thrown away; past the cap the status alone decides.
        if (*received > kResponseCap) {
            settle(statusIsSuccess());
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, settle, statusIsSuccess] {
        settle(reply->error() == QNetworkReply::NoError && statusIsSuccess());
    });
    const TimerId timeout = Clock::shared().after(m_timeoutSeconds, [settle] { settle(false); }, reply);
    connect(reply, &QObject::destroyed, this, [timeout] { Clock::shared().cancel(timeout); });
}

} // namespace kestovane
