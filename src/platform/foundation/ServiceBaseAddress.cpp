#include "platform/foundation/ServiceBaseAddress.h"

namespace kestovane {
namespace {

bool isLoopback(const QUrl& url)
{
    return url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost");
}

} // namespace

std::optional<QUrl> acceptedServiceBaseAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const bool secure = url.scheme() == QStringLiteral("https");
    const bool local = url.scheme() == QStringLiteral("http") && isLoopback(url);
    if (url.isValid() && !url.host().isEmpty() && (secure || local)) {
        return url;
    }
    return std::nullopt;
}

} // namespace kestovane
