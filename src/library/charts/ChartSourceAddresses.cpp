#include "library/charts/ChartSourceAddresses.h"

#include "platform/foundation/ServiceBaseAddress.h"
#include "platform/foundation/UserDefaults.h"

namespace kestovane {
namespace {

QUrl configuredBase(const char* key, const char* fallback)
{
    if (const auto stored = UserDefaults::standard().stringForKey(QString::fromLatin1(key))) {
        if (const std::optional<QUrl> accepted = acceptedServiceBaseAddress(stored->trimmed())) {
            return *accepted;
        }
    }
    return QUrl(QString::fromLatin1(fallback));
}

} // namespace

QUrl chartAggregatorBaseURL()
{
    return configuredBase(kChartAggregatorAddressKey, "https://kworb.net");
}

QUrl billboardBaseURL()
{
    return configuredBase(kBillboardAddressKey, "https://www.billboard.com");
}

QUrl musicServicePagesBaseURL()
{
    return configuredBase(kMusicServicePagesAddressKey, "https://open.spotify.com");
}

QUrl musicServiceTrackURL(const QString& trackID)
{
    return addressUnder(musicServicePagesBaseURL(), QStringLiteral("/track/") + trackID);
}

} // namespace kestovane
