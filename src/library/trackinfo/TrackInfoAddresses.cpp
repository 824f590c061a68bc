/*
 * Pairs each service's preference key with its built-in default and lets
 * configuredServiceBaseAddress choose between them. The choice is requested anew on every call; no
 * result is kept here.
 */
#include "library/trackinfo/TrackInfoAddresses.h"

#include "platform/foundation/ServiceBaseAddress.h"

namespace kestovane {

QUrl catalogSearchBaseURL()
{
    return configuredServiceBaseAddress(QString::fromLatin1(kCatalogSearchAddressKey), QUrl(QStringLiteral("https://itunes.apple.com")));
}

QUrl lrclibBaseURL()
{
    return configuredServiceBaseAddress(QString::fromLatin1(kLRCLIBAddressKey), QUrl(QStringLiteral("https://lrclib.net")));
}

QUrl fallbackLyricsBaseURL()
{
    return configuredServiceBaseAddress(QString::fromLatin1(kFallbackLyricsAddressKey), QUrl(QStringLiteral("https://api.lyrics.ovh")));
}

} // namespace kestovane
