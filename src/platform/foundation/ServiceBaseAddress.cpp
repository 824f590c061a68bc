#include "platform/foundation/ServiceBaseAddress.h"

#include "platform/foundation/UserDefaults.h"

namespace kestovane {
namespace {

const QUrl kDefaultWebServiceBaseURL(QStringLiteral("https://kestovane.app"));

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

std::optional<QUrl> acceptedServiceBaseAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (isFetchableWebAddress(url)) {
        return url;
    }
    return std::nullopt;
}

QUrl productWebServiceBaseURL()
{
    const auto stored = UserDefaults::standard().stringForKey(QString::fromLatin1(kWebServiceBaseURLKey));
    if (stored) {
        if (std::optional<QUrl> accepted = acceptedServiceBaseAddress(*stored)) {
            return *accepted;
        }
    }
    return kDefaultWebServiceBaseURL;
}

QUrl addressUnder(const QUrl& base, const QString& path)
{
    QUrl address = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    address.setPath(address.path() + (path.startsWith(u'/') ? path : u'/' + path));
    return address;
}

} // namespace kestovane
