/*
 * Sends the GET of a lookup and turns its outcome into a body or an error, and makes the
 * normalised text by which names are compared. An outcome passes three gates in turn:
 * cancellation, which ends in silence, then transport, then the HTTP status. Only a body that
 * clears all of them is handed on as a success, still as raw bytes for the caller to parse. No
 * state is kept between calls; what a request needs later travels in its callback.
 */
#include "library/trackinfo/TrackInfoService.h"

#include "library/charts/PageReading.h"
#include "platform/foundation/GuardedGet.h"

#include <QStringList>

namespace kestovane::TrackInfoService {
namespace {

// There is no default label, so a compiler that warns about unhandled enum values can point at a
// new outcome. The last three outcomes share the general text after the switch.
QString transportMessage(GuardedGetResult::Outcome outcome)
{
    switch (outcome) {
    case GuardedGetResult::Outcome::refused:
        return QStringLiteral("The address is not one the application fetches.");
    case GuardedGetResult::Outcome::timedOut:
        return QStringLiteral("The request timed out.");
    case GuardedGetResult::Outcome::tooLarge:
        return QStringLiteral("The answer was too large.");
    case GuardedGetResult::Outcome::answered:
    case GuardedGetResult::Outcome::failed:
    case GuardedGetResult::Outcome::cancelled:
        break;
    }
    return QStringLiteral("The connection failed.");
}

// Whole code points, so a letter outside the basic plane is not split into two halves.
bool isLetterMarkOrNumber(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

void fetchServiceAnswer(const ServiceRequest& request, BodyCompletion completion, const CancellationPtr& cancellation)
{
    GuardedGetRequest get;
    get.url = request.url;
    get.headers = request.headers;
    get.timeoutSeconds = request.timeoutSeconds;
    get.maxBodyBytes = kMaxAnswerBytes;
    get.redirects = GuardedGetRequest::Redirects::sameOrigin;
    guardedGet(get, [completion = std::move(completion), label = request.serviceLabel, cancellation](const GuardedGetResult& result) {
        // The token is asked again here because it can be cancelled after the request already has
        // a result. The completion may belong to a caller that is gone, so it must not run.
        if (result.outcome == GuardedGetResult::Outcome::cancelled || (cancellation && cancellation->isCancelled())) {
            return;
        }
        if (!result.isAnswered()) {
            completion(TrackInfoAnswer<QByteArray>::failure(TrackInfoError::transport(transportMessage(result.outcome))));
            return;
        }
        // A received answer may still be an HTTP error: a 404 is answered as far as transport goes
        // and becomes an `api` error here.
        if (std::optional<TrackInfoError> error = validateHTTPResponse(result.status, result.body, label)) {
            completion(TrackInfoAnswer<QByteArray>::failure(*error));
            return;
        }
        completion(TrackInfoAnswer<QByteArray>::success(result.body));
    }, cancellation);
}

std::optional<TrackInfoError> validateHTTPResponse(int status, const QByteArray& body, const QString& service)
{
    if (status >= 200 && status <= 299) {
        return std::nullopt;
    }
    const QString bodyText = strictUtf8(body).value_or(QStringLiteral("No response body"));
    return TrackInfoError::api(service + QStringLiteral(" returned HTTP ") + QString::number(status) + QStringLiteral(": ") + bodyText);
}

// Runs of separators count as one, because a piece is closed only when it holds something: "AC /
// DC" gives "ac dc". Text made of symbols alone gives an empty string, so two such texts compare
// equal.
QString lookupMatchText(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (const char32_t c : text.toLower().toUcs4()) {
        if (isLetterMarkOrNumber(c)) {
            piece += QString::fromUcs4(&c, 1);
        } else if (!piece.isEmpty()) {
            pieces.append(std::exchange(piece, {}));
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    return pieces.join(u' ');
}

} // namespace kestovane::TrackInfoService
