#pragma once

#include "streaming/BroadcastStreamConfig.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestovane {

// One streaming server profile as the toolbar reads it from "broadcastConfigsJSON", which the
// broadcasting settings write. Every one of the sixteen keys is required. The record holds the
// source password as stored: never log or show it.
struct QuickBroadcastConfig {
    static constexpr qint64 kDefaultPort = 8000;
    static constexpr qint64 kMinimumBitrateKbps = 64;
    static constexpr qint64 kMaximumBitrateKbps = 320;

    QUuid id;
    QString name;
    bool enabled = true;
    QString providerRaw;
    QString host;
    QString port;
    QString mount;
    QString username;
    QString password;
    QString streamName;
    QString streamDescription;
    QString streamGenre;
    bool isPublic = false;
    bool autoReconnect = false;
    QString formatRaw;
    qint64 bitrateKbps = 128;

    bool operator==(const QuickBroadcastConfig&) const = default;

    // The stored list in stored order; nothing when the text is not a JSON array of complete
    // profiles (one bad profile fails the whole list).
    static std::optional<QList<QuickBroadcastConfig>> decodeList(const QString& json);

    // The canonical upper-case text of `id`, which "broadcastSelectedConfigID" holds.
    QString idText() const;
    // The name, or "Untitled Server" when it is empty.
    QString displayName() const;
    bool isMP3() const { return formatRaw == QStringLiteral("MP3"); }
    // The stream the streaming service is asked to start; the password comes from the password
    // lookup.
    BroadcastStreamConfig streamConfig() const;

    // The trimmed text as a decimal whole number with an optional sign; kDefaultPort for any text
    // that does not read so or lies outside the 64-bit range.
    static qint64 portNumber(const QString& text);
};

} // namespace kestovane
