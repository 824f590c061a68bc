/*
 * Runs guarded GET requests on one shared network manager. Each request keeps its state in a
 * GetInFlight that the reply's signals, the time-out and the cancel handler hold jointly. They all
 * end in settle, which acts once, shuts the other sources down and then calls the completion.
 * Requests turned away before they start answer through the event loop instead.
 */
#include "platform/foundation/GuardedGet.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace kestovane {
namespace {

constexpr int kMostRedirects = 5;

QNetworkAccessManager& sharedNetwork()
{
    // The application owns the manager and deletes it; the QPointer then reads null, so a later
    // call makes a new one instead of using a dead one.
    static QPointer<QNetworkAccessManager> network;
    if (!network) {
        network = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *network;
}

// An HTTP answer came, possibly with an error status (Qt reports 4xx and 5xx as content and
// server errors); connection, proxy and protocol errors mean there is no whole answer.
bool isHttpAnswer(QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return false;
    }
    const int error = reply->error();
    // A 404 arrives as error 203 and counts as an answer. A connection that drops midway has a
    // status too, but its error is below 100, so a partial body is not passed off as whole.
    return error == QNetworkReply::NoError || (error >= 201 && error <= 299) || (error >= 401 && error <= 499);
}

void completeLater(GuardedGetCompletion completion, GuardedGetResult::Outcome outcome)
{
    // Queued, so the caller gets control back before its completion runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [completion = std::move(completion), outcome] {
        GuardedGetResult result;
        result.outcome = outcome;
        completion(result);
    }, Qt::QueuedConnection);
}

// One request in flight: whichever comes first (the answer, the cap, the time-out, the
// cancellation) settles it, and everything else is then switched off.
struct GetInFlight {
    // Empty once settled, which is how later calls to settle know to do nothing.
    GuardedGetCompletion completion;
    QPointer<QNetworkReply> reply;
    QByteArray body;
    qint64 maxBodyBytes = 0;
    TimerId timeout = kNoTimer;
    CancellationPtr cancellation;
    Cancellation::HandlerId cancelHandler = 0;

    void settle(GuardedGetResult::Outcome outcome)
    {
        if (!completion) {
            return;
        }
        GuardedGetResult result;
        result.outcome = outcome;
        if (QNetworkReply* r = reply.data()) {
            result.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Must come before abort, which emits finished at once and would re-enter the handler
            // below.
            r->disconnect();
            if (!r->isFinished()) {
                r->abort();
            }
            r->deleteLater();
        }
        reply = nullptr;
        if (outcome == GuardedGetResult::Outcome::answered) {
            result.body = std::move(body);
        }
        body.clear();
        Clock::shared().cancel(timeout);
        if (cancellation) {
            cancellation->removeHandler(cancelHandler);
        }
        // The member is emptied before the call, and the call comes last, so the completion may
        // start another request or cancel the job without meeting half-closed state.
        std::exchange(completion, {})(result);
    }

    // Reads what has arrived; false once the body is beyond the cap.
    bool readArrived()
    {
        // Asks for one byte more than the cap allows: with a cap of 10 and 8 bytes held it reads
        // up to 3, and a total of 11 proves the body too large without reading the rest.
        body += reply->read(maxBodyBytes + 1 - body.size());
        return body.size() <= maxBodyBytes;
    }
};

} // namespace

void setOutsideRequestGuards(QNetworkRequest& request, GuardedGetRequest::Redirects redirects)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        redirects == GuardedGetRequest::Redirects::sameOrigin ? QNetworkRequest::SameOriginRedirectPolicy
                                                              : QNetworkRequest::ManualRedirectPolicy);
    // Counts only redirects Qt follows itself; under the manual policy a 3xx reply is delivered as
    // the answer.
    request.setMaximumRedirectsAllowed(kMostRedirects);
    // A manager keeps a cookie jar: nothing one answer sets may ride along on the next request,
    // and no credentials are reused.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
}

void guardedGet(const GuardedGetRequest& request, GuardedGetCompletion completion, const CancellationPtr& cancellation)
{
    if (!isFetchableWebAddress(request.url)) {
        completeLater(std::move(completion), GuardedGetResult::Outcome::refused);
        return;
    }
    if (cancellation && cancellation->isCancelled()) {
        completeLater(std::move(completion), GuardedGetResult::Outcome::cancelled);
        return;
    }
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    setOutsideRequestGuards(networkRequest, request.redirects);

    auto get = std::make_shared<GetInFlight>();
    get->completion = std::move(completion);
    get->maxBodyBytes = request.maxBodyBytes;
    get->cancellation = cancellation;
    QNetworkReply* reply = sharedNetwork().get(networkRequest);
    get->reply = reply;

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [get] {
        if (!get->readArrived()) {
            get->settle(GuardedGetResult::Outcome::tooLarge);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [get] {
        QNetworkReply* reply = get->reply.data();
        // The reply is owned by the manager and may be gone, so the pointer is tested before use.
        if (!reply) {
            return;
        }
        if (!isHttpAnswer(reply)) {
            get->settle(GuardedGetResult::Outcome::failed);
        } else if (!get->readArrived()) {
            // Bytes may still be waiting when the reply finishes; this last read completes the
            // body and applies the cap to it.
            get->settle(GuardedGetResult::Outcome::tooLarge);
        } else {
            get->settle(GuardedGetResult::Outcome::answered);
        }
    });
    get->timeout = Clock::shared().after(request.timeoutSeconds, [get] {
        // The timer has fired, so settle is left no live id to cancel.
        get->timeout = kNoTimer;
        get->settle(GuardedGetResult::Outcome::timedOut);
    });
    if (cancellation) {
        // Registered last: a handler that runs at once finds the reply and the timer already in
        // place to be shut down.
        get->cancelHandler = cancellation->onCancel([get] { get->settle(GuardedGetResult::Outcome::cancelled); });
    }
}

} // namespace kestovane
