#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

// The one rule for addresses the application fetches from outside: https with a host, or http on
// this machine's loopback (127.0.0.1 or localhost, for tests that run their own server). `file:`,
// `data:`, `qrc:` and plain http elsewhere are refused.
bool isFetchableWebAddress(const QUrl& url);

// An address read from an outside answer (a page, artwork or preview of a chart or playlist row):
// kept only as a web address, http or https with a host, of at most kLongestOutsideWebAddress
// characters. `file:`, `javascript:`, `data:`, other schemes, relative addresses and longer texts
// give nothing.
inline constexpr qsizetype kLongestOutsideWebAddress = 8192;
std::optional<QUrl> outsideWebAddress(const QString& text);
bool isOutsideWebAddress(const QUrl& url);

// The base address of a web service the application talks to, read from a setting: an address
// the rule above accepts. Anything else gives nothing, and the caller uses its built-in default.
std::optional<QUrl> acceptedServiceBaseAddress(const QString& text);

// The base address stored under the preference `key` when the rule accepts it (surrounding white
// space ignored), else `fallback`.
QUrl configuredServiceBaseAddress(const QString& key, const QUrl& fallback);

// The product's web address, also the built-in base of its web service.
inline constexpr char kProductWebAddress[] = "https://kestovane.app";

// The base address of the product's web service: the preference kWebServiceBaseURLKey when the
// rule accepts it, else the built-in default. Feedback goes to "/api/feedback" under it, the
// documentation is "/docs", the public playlist lookup "/api/spotify/playlist".
inline constexpr char kWebServiceBaseURLKey[] = "kestovaneWebServiceBaseURL";
QUrl productWebServiceBaseURL();

// `base` with `path` appended to its path (one slash between them), without query or fragment.
QUrl addressUnder(const QUrl& base, const QString& path);

} // namespace kestovane
