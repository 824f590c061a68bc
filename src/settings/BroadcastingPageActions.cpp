/*
 * Turns the page's buttons and format picker into calls on the streaming service, the profile
 * store and the LAME detector. Start and the metadata test both go through makeStreamConfig(), so
 * an MP3 profile reaches the service only while an encoder is known; without one the attempt ends
 * there with a status text. The object keeps references to all three, so they must outlive it.
 */
#include "settings/BroadcastingPageActions.h"

#include "settings/BroadcastProfileStore.h"
#include "streaming/BroadcastService.h"
#include "streaming/LameManager.h"

namespace kestovane {

BroadcastingPageActions::BroadcastingPageActions(BroadcastProfileStore& profiles, BroadcastService& service, LameManager& lame,
    std::function<void()> showLameInstaller)
    : m_profiles(profiles)
    , m_service(service)
    , m_lame(lame)
    , m_showLameInstaller(std::move(showLameInstaller))
{
}

std::optional<BroadcastStreamConfig> BroadcastingPageActions::makeStreamConfig(const BroadcastServerConfig& profile)
{
    // The refresh cannot rescue this attempt: the result is empty whatever it finds, so the user
    // has to start again once LAME is installed. Other formats skip the LAME test entirely.
    if (profile.isMP3() && !m_lame.isLameAvailable()) {
        m_lame.refreshAvailability(false);
        if (m_showLameInstaller) {
            m_showLameInstaller();
        }
        m_service.setStatusText(kLameRequiredStatus);
        return std::nullopt;
    }
    return profile.streamConfig();
}

void BroadcastingPageActions::applyBroadcastProfile(const BroadcastServerConfig& profile)
{
    if (!profile.enabled) {
        m_service.stopStreaming();
        // Said in the status line, so Start never seems to do nothing.
        m_service.setStatusText(kProfileDisabledStatus);
        return;
    }
    if (const std::optional<BroadcastStreamConfig> config = makeStreamConfig(profile)) {
        m_service.startStreaming(*config);
    }
}

void BroadcastingPageActions::disconnectBroadcastProfile(const QUuid& id)
{
    // An unknown id is ignored by setField(), but the stream is stopped even then.
    m_profiles.setField(id, &BroadcastServerConfig::enabled, false);
    m_service.stopStreaming();
}

void BroadcastingPageActions::stopBroadcast()
{
    m_service.stopStreaming();
}

void BroadcastingPageActions::sendTestMetadata(const BroadcastServerConfig& profile)
{
    if (const std::optional<BroadcastStreamConfig> config = makeStreamConfig(profile)) {
        m_service.sendTestMetadata(*config, kTestMetadataText);
    }
}

QString BroadcastingPageActions::broadcastFormat(const QUuid& id) const
{
    return m_profiles.field(id, &BroadcastServerConfig::formatRaw);
}

// The sheet opens on the availability known now: a refresh started here lands later.
void BroadcastingPageActions::setBroadcastFormat(const QUuid& id, const QString& format)
{
    // setField() would drop the write for a gone profile anyway; leaving here also keeps it from
    // starting a detection or opening the installer.
    if (!m_profiles.contains(id)) {
        return;
    }
    m_profiles.setField(id, &BroadcastServerConfig::formatRaw, format);
    if (format != BroadcastServerConfig::kMP3) {
        return;
    }
    m_lame.refreshAvailability(false);
    if (!m_lame.isLameAvailable() && m_showLameInstaller) {
        m_showLameInstaller();
    }
}

qint64 BroadcastingPageActions::broadcastBitrate(const QUuid& id) const
{
    return m_profiles.field(id, &BroadcastServerConfig::bitrateKbps);
}

} // namespace kestovane
