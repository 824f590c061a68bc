#pragma once

#include "platform/foundation/Cancellation.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

// Reading public web pages: the download, and the text operations the chart and playlist readers
// share. Pages are outside input: the download is the guarded GET (fetchable addresses only, a
// time-out, a size cap), and every pattern runs under a match limit, so a crafted page cannot make
// matching run away; a match that reaches the limit counts as no match.
namespace kestovane {

inline constexpr double kPageTimeoutSeconds = 60;
inline constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;

using PageCompletion = std::function<void(const std::optional<QString>& page)>;

// GETs the page at `urlText` with "User-Agent: Mozilla/5.0" and hands over its body as text,
// whatever the status; nothing when the address is not fetchable, on a transport failure, a
// time-out, a body beyond kMaxPageBytes, a body that is not valid UTF-8 or a cancelled job.
// Main thread only; the completion runs later on the main thread.
void fetchPageHTML(const QString& urlText, PageCompletion completion, const CancellationPtr& cancellation = {},
    double timeoutSeconds = kPageTimeoutSeconds);

// The bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

// `pattern` compiled once per process, with the dot matching line breaks and a match limit.
// Any thread.
QRegularExpression boundedPattern(const QString& pattern);

// Capture group 1 of the first match of `pattern` (compiled by boundedPattern) in `text`; nothing
// without a match, without group 1, or for a pattern that does not compile.
std::optional<QString> firstRegexCapture(const QString& text, const QString& pattern);

// Decodes "&amp;" first, then the quote, apostrophe, no-break space and angle-bracket entities
// (so "&amp;lt;" becomes "<"), then trims. Other entities stay as they are.
QString decodeHTMLEntities(const QString& text);

// No-break spaces become spaces, runs of white space one space, both ends trimmed.
QString cleanDisplayText(const QString& text);

// Every tag ("<…>") removed.
QString removeTags(const QString& html);

} // namespace kestovane
