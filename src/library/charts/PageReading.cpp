/*
 * Downloads a page as strictly decoded text and supplies the text steps that readers run on it:
 * finding a piece by pattern, decoding entities, tidying white space and dropping tags. Pattern
 * searches share one store of compiled expressions behind a lock, so a parsing worker and other
 * threads can use it together. The remaining text helpers keep no changing state: each takes text
 * and gives new text.
 */
#include "library/charts/PageReading.h"

#include "platform/foundation/GuardedGet.h"

#include <QHash>
#include <QStringDecoder>
#include <QUrl>

#include <mutex>

namespace kestovane {
namespace {

// Enough for any honest page: one row's lazy scan across a few kilobytes of markup takes a few
// thousand steps. A page built to make a lazy pattern rescan the rest of the text at every row
// reaches it at once.
constexpr int kMatchLimit = 200000;

} // namespace

void fetchPageHTML(const QString& urlText, PageCompletion completion, const CancellationPtr& cancellation,
    double timeoutSeconds)
{
    GuardedGetRequest request;
    // Strict mode makes a malformed address an invalid URL, where the tolerant default would try
    // to repair it.
    request.url = QUrl(urlText, QUrl::StrictMode);
    request.headers = {{"User-Agent", "Mozilla/5.0"}};
    request.timeoutSeconds = timeoutSeconds;
    request.maxBodyBytes = kMaxPageBytes;
    request.redirects = GuardedGetRequest::Redirects::sameOrigin;
    guardedGet(request, [completion = std::move(completion)](const GuardedGetResult& result) {
        completion(result.isAnswered() ? strictUtf8(result.body) : std::nullopt);
    }, cancellation);
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless means no further bytes will come, so a character cut off at the end of the body
    // counts as an error instead of being held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so the error flag tells something only
    // after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QRegularExpression boundedPattern(const QString& pattern)
{
    static std::mutex mutex;
    static QHash<QString, QRegularExpression> compiled;
    // Guards both the lookup and the insertion. The caller gets a copy, which is cheap because the
    // expression is implicitly shared, and matches with it after the lock is released.
    std::lock_guard lock(mutex);
    auto found = compiled.constFind(pattern);
    if (found == compiled.constEnd()) {
        // PCRE accepts the limit only at the very start of a pattern, so it goes in front. The
        // store's key stays the caller's pattern without it. A pattern that does not compile is
        // stored too, so callers check isValid.
        QRegularExpression expression(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kMatchLimit) + pattern,
            QRegularExpression::DotMatchesEverythingOption);
        expression.optimize();
        found = compiled.insert(pattern, expression);
    }
    return *found;
}

std::optional<QString> firstRegexCapture(const QString& text, const QString& pattern)
{
    const QRegularExpression expression = boundedPattern(pattern);
    if (!expression.isValid()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = expression.match(text);
    // The start is -1 when group 1 does not exist or took no part in the match. A group that
    // matched empty text passes and gives an empty string.
    if (!match.hasMatch() || match.capturedStart(1) < 0) {
        return std::nullopt;
    }
    return match.captured(1);
}

QString decodeHTMLEntities(const QString& text)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> kEntities[] = {
        {QLatin1StringView("&amp;"), QLatin1StringView("&")},
        {QLatin1StringView("&quot;"), QLatin1StringView("\"")},
        {QLatin1StringView("&#39;"), QLatin1StringView("'")},
        {QLatin1StringView("&#039;"), QLatin1StringView("'")},
        {QLatin1StringView("&apos;"), QLatin1StringView("'")},
        {QLatin1StringView("&nbsp;"), QLatin1StringView(" ")},
        {QLatin1StringView("&lt;"), QLatin1StringView("<")},
        {QLatin1StringView("&gt;"), QLatin1StringView(">")},
    };
    QString decoded = text;
    // Each entity is replaced in one sweep that does not look again at its own output, so one
    // level of "&amp;" is undone: "&amp;amp;lt;" ends as "&amp;lt;".
    for (const auto& [entity, replacement] : kEntities) {
        decoded.replace(entity, replacement);
    }
    return decoded.trimmed();
}

QString cleanDisplayText(const QString& text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString cleaned = text;
    // Without the Unicode option "\s" does not match U+00A0, so these become plain spaces first.
    // Otherwise a no-break space beside a space would stay as two.
    cleaned.replace(QChar(0x00A0), u' ');
    cleaned.replace(whiteSpace, QStringLiteral(" "));
    return cleaned.trimmed();
}

QString removeTags(const QString& html)
{
    // One pass, without a pattern: a cell of "<" after "<" without a ">" would otherwise be
    // scanned to its end from every "<". "<>" is not a tag and stays.
    QString text;
    text.reserve(html.size());
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = html.indexOf(u'<', at);
        const qsizetype close = open < 0 ? -1 : html.indexOf(u'>', open + 1);
        if (close < 0) {
            break;
        }
        // Copies the text before the tag, or up to and including ">" for "<>". In "a<b>c" open is
        // 1 and close is 3: "a" is copied and the scan resumes at 4. In "x<>y" the piece is "x<>".
        text += QStringView(html).mid(at, (close == open + 1 ? close + 1 : open) - at);
        at = close + 1;
    }
    text += QStringView(html).mid(at);
    return text;
}

} // namespace kestovane
