/*
 * Decides which web addresses the application may fetch or keep, and builds addresses under its
 * web service. A text is parsed strictly, tested by one of two predicates, and comes back as a URL
 * or as nothing. A base address from the preferences must pass the stricter test; a missing or
 * refused one gives way to the caller's fallback.
 */
#include "platform/foundation/ServiceBaseAddress.h"

#include "platform/foundation/UserDefaults.h"

namespace kestovane {
namespace {

const QUrl kDefaultWebServiceBaseURL(QString::fromLatin1(kProductWebAddress));

bool isLoopback(const QUrl& url)
{
    return url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost");
}

} // namespace

bool isFetchableWebAddress(const QUrl& url)
{
    const bool secure = url.scheme() == QStringLiteral("https");
    const bool local = url.scheme() == QStringLiteral("http") && isLoopback(url);
    return url.isValid() && !url.host().isEmpty() && (secure || local);
}

bool isOutsideWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

std::optional<QUrl> outsideWebAddress(const QString& text)
{
    // Checked before parsing, so an overlong text costs no parse; one of exactly 8192 characters
    // still passes.
    if (text.size() > kLongestOutsideWebAddress) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    return isOutsideWebAddress(url) ? std::optional<QUrl>(url) : std::nullopt;
}

std::optional<QUrl> acceptedServiceBaseAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (isFetchableWebAddress(url)) {
        return url;
    }
    return std::nullopt;
}

QUrl configuredServiceBaseAddress(const QString& key, const QUrl& fallback)
{
    if (const auto stored = UserDefaults::standard().stringForKey(key)) {
        if (std::optional<QUrl> accepted = acceptedServiceBaseAddress(stored->trimmed())) {
            return *accepted;
        }
    }
    return fallback;
}

QUrl productWebServiceBaseURL()
{
    return configuredServiceBaseAddress(QString::fromLatin1(kWebServiceBaseURLKey), kDefaultWebServiceBaseURL);
}

QUrl addressUnder(const QUrl& base, const QString& path)
{
    // A base path of "/base/" with "docs" or "/docs" gives "/base/docs": the base loses its slash
    // and the path gains one if it has none.
    QUrl address = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    address.setPath(address.path() + (path.startsWith(u'/') ? path : u'/' + path));
    return address;
}

} // namespace kestovane
