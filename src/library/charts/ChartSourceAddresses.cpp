/*
 * Each call looks its base address up again through one helper that pairs a preference key with a
 * default, and nothing is kept between calls.
 */
#include "library/charts/ChartSourceAddresses.h"

#include "platform/foundation/ServiceBaseAddress.h"

namespace kestovane {
namespace {

QUrl configuredBase(const char* key, const char* fallback)
{
    return configuredServiceBaseAddress(QString::fromLatin1(key), QUrl(QString::fromLatin1(fallback)));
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
    // The id is appended as given, so the caller must pass a bare track id.
    return addressUnder(musicServicePagesBaseURL(), QStringLiteral("/track/") + trackID);
}

} // namespace kestovane
