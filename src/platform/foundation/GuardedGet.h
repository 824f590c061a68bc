#pragma once

#include "platform/foundation/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>

class QNetworkRequest;

namespace kestovane {

// The application's one way to GET something from outside (chart pages, playlist pages, cover
// art, the product's web service). Outside answers are hostile input, so every request is
// guarded:
// - only an address that isFetchableWebAddress accepts is requested (https, or http on the
//   loopback); any other address makes no request;
// - redirects are followed only within the same origin (scheme, host and port), or never;
// - the body is read up to a cap, and the request is aborted as soon as it goes beyond;
// - a time-out on the shared Clock ends a request that takes too long;
// - a cancelled job aborts its request.
// Main thread only; the completion runs once, on the main thread, never before guardedGet returns.

struct GuardedGetRequest {
    enum class Redirects { sameOrigin, never };

    QUrl url;
    // Headers set on the request; nothing else is added.
    QList<QPair<QByteArray, QByteArray>> headers;
    double timeoutSeconds = 60;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    Redirects redirects = Redirects::sameOrigin;
};

struct GuardedGetResult {
    enum class Outcome {
        answered,  // an HTTP answer, whatever its status, with its whole body
        refused,   // the address is not one the application fetches: no request was made
        failed,    // no answer: the connection failed or broke off, or a redirect was refused
        timedOut,
        tooLarge,  // the body went beyond the cap; the request was aborted
        cancelled,
    };

    Outcome outcome = Outcome::failed;
    int status = 0;
    QByteArray body; // empty unless answered

    bool isAnswered() const { return outcome == Outcome::answered; }
};

using GuardedGetCompletion = std::function<void(const GuardedGetResult&)>;

void guardedGet(const GuardedGetRequest& request, GuardedGetCompletion completion, const CancellationPtr& cancellation = {});

// The same rules for a request of another method (the feedback POST): redirects within the same
// origin only (or never), no cookie kept or sent, no credentials reused. The caller checks the
// address with isFetchableWebAddress first.
void setOutsideRequestGuards(QNetworkRequest& request, GuardedGetRequest::Redirects redirects);

} // namespace kestovane
