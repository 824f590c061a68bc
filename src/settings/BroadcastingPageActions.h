#pragma once

#include "streaming/BroadcastServerConfig.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestovane {

class BroadcastProfileStore;
class BroadcastService;
class LameManager;

// What the Broadcasting page's stream and live-status cards do: the conversion for the streaming
// service with its MP3 gate, Start, Disconnect, Metadata and the format picker's binding. The gate
// reads the page's LameManager's last finished detection (no caller waits on a process here).
//
// Main thread only.
class BroadcastingPageActions {
public:
    static inline const QString kLameRequiredStatus
        = QStringLiteral("MP3 streaming requires LAME. Install it from Settings and try again.");
    static inline const QString kProfileDisabledStatus
        = QStringLiteral("Not connected: this server is switched off. Turn on \"Enabled\" to stream to it.");
    static inline const QString kTestMetadataText = QStringLiteral("Kestovane test");

    BroadcastingPageActions(BroadcastProfileStore& profiles, BroadcastService& service, LameManager& lame,
        std::function<void()> showLameInstaller);

    // The profile as the streaming service takes it; nothing when it asks for MP3 and no encoder
    // was found, after asking for a detection, opening the installer sheet and saying why.
    std::optional<BroadcastStreamConfig> makeStreamConfig(const BroadcastServerConfig& profile);
    // Start: streams an enabled profile; a profile that is not enabled stops the stream.
    void applyBroadcastProfile(const BroadcastServerConfig& profile);
    // Disconnect: unticks the profile's Enabled, then stops the stream.
    void disconnectBroadcastProfile(const QUuid& id);
    void stopBroadcast();
    void sendTestMetadata(const BroadcastServerConfig& profile);

    // The format picker's binding: "AAC" for a gone profile, whose writes are dropped.
    QString broadcastFormat(const QUuid& id) const;
    void setBroadcastFormat(const QUuid& id, const QString& format);
    // The bit rate label's value: 128 for a gone profile.
    qint64 broadcastBitrate(const QUuid& id) const;

private:
    BroadcastProfileStore& m_profiles;
    BroadcastService& m_service;
    LameManager& m_lame;
    std::function<void()> m_showLameInstaller;
};

} // namespace kestovane
