#pragma once

#include "library/trackinfo/TrackInfoError.h"
#include "platform/foundation/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the three track information lookups (catalog search, lyrics, local file facts) share: the
// request to an outside service, the check of its status and the matching form of a text.
//
// Every lookup is started on the main thread and answers there, once, never before it returns. A
// lookup whose cancellation is cancelled stops at once and never answers: a caller that goes away
// cancels its job, so no answer lands on it.
namespace kestovane::TrackInfoService {

// Answers of outside services are read up to this size; a longer one is aborted.
inline constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;

struct ServiceRequest {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    double timeoutSeconds = 15;
    // The label of the service in an `api` error ("Catalog", "LRCLIB", "Lyrics").
    QString serviceLabel;
};

// The body of a successful answer (status 200 to 299), or the error.
using BodyCompletion = std::function<void(const TrackInfoAnswer<QByteArray>&)>;

// GETs the request through the guarded GET (https, or http on the loopback; redirects within the
// same origin only; answers capped at kMaxAnswerBytes; the time-out on the Clock) and checks the
// status with validateHTTPResponse.
void fetchServiceAnswer(const ServiceRequest& request, BodyCompletion completion, const CancellationPtr& cancellation);

// Fails with `api` for a status outside 200 to 299: service + " returned HTTP " + status + ": " +
// the body as UTF-8 text ("No response body" when it is not valid UTF-8).
std::optional<TrackInfoError> validateHTTPResponse(int status, const QByteArray& body, const QString& service);

// Lower case, split at every character that is not a letter, mark or number, the pieces joined
// with one space: "Don't Stop (Live)!" becomes "don t stop live".
QString lookupMatchText(const QString& text);

} // namespace kestovane::TrackInfoService
