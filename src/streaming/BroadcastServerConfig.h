#pragma once

#include "streaming/BroadcastStreamConfig.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestovane {

// One streaming server profile as "broadcastConfigsJSON" stores it: the broadcasting settings write
// the list, the toolbar and the safety centre read it. The stored list is a compact JSON array of
// objects with exactly these sixteen keys, ids in upper-case UUID text. The members start with the
// values a freshly made profile has (its id excepted: fresh() makes one).
//
// `password` is the value the stored profile holds, "" once the keyring holds the secret; the
// password in force comes from broadcastPassword(). Never log or show it.
struct BroadcastServerConfig {
    static constexpr qint64 kDefaultPort = 8000;
    static constexpr qint64 kMinimumPort = 1;
    static constexpr qint64 kMaximumPort = 65535;
    static constexpr qint64 kMinimumBitrateKbps = 64;
    static constexpr qint64 kMaximumBitrateKbps = 320;
    static inline const QString kIcecast = QStringLiteral("Icecast");
    static inline const QString kShoutcast = QStringLiteral("Shoutcast");
    static inline const QString kAAC = QStringLiteral("AAC");
    static inline const QString kMP3 = QStringLiteral("MP3");

    QUuid id;
    QString name = QStringLiteral("New Server");
    bool enabled = false;
    QString providerRaw = kIcecast;
    QString host;
    QString port = QStringLiteral("8000");
    QString mount = QStringLiteral("/live");
    QString username = QStringLiteral("source");
    QString password;
    QString streamName = QStringLiteral("Kestovane Live");
    QString streamDescription;
    QString streamGenre;
    bool isPublic = false;
    bool autoReconnect = true;
    QString formatRaw = kAAC;
    qint64 bitrateKbps = 128;

    bool operator==(const BroadcastServerConfig&) const = default;

    // A profile with the fresh values and a new random id.
    static BroadcastServerConfig fresh();

    // The raw texts of the providers and formats, in picker order.
    static QStringList providerNames() { return {kIcecast, kShoutcast}; }
    static QStringList formatNames() { return {kAAC, kMP3}; }

    // The strict reading the toolbar and the safety centre use: the list in stored order, or
    // nothing when the text is not a JSON array of complete profiles (one bad profile fails all; a
    // profile with a key written twice is a bad one, since the twin may hold its password). The
    // start-up stores the list again as the tolerant reading finds it, so the strict readers see
    // every profile that could be read.
    static std::optional<QList<BroadcastServerConfig>> decodeList(const QString& json);

    // The settings' reading, which keeps what it can: each element on its own, a missing key taking
    // the fresh value; an element that is not an object, whose id is not UUID text or that holds a
    // value of the wrong JSON type is left out. In a damaged profile (a key missing, unknown or
    // written twice) every text that may be its password is taken for one and never for another
    // field: the value of a password-like or unknown key, and any value at the password's place
    // (between "name" and "port", or "username" and "streamName"); when the profile lacks its
    // "password", the one such text that looks like a password becomes it.
    struct TolerantList {
        QList<BroadcastServerConfig> profiles;
        bool readable = true; // the text was a JSON array
        int skipped = 0;      // elements left out
        int filled = 0;       // elements kept with fresh values for missing keys
        bool damaged() const { return !readable || skipped > 0 || filled > 0; }
    };
    static TolerantList decodeListTolerantly(const QString& json);

    // The compact stored text; nothing when a profile cannot be written.
    static std::optional<QString> encodeList(const QList<BroadcastServerConfig>& profiles);

    // The canonical upper-case text of `id`, which "broadcastSelectedConfigID" holds.
    QString idText() const;
    // The name, or "Untitled Server" when it is empty.
    QString displayName() const;
    bool isMP3() const { return formatRaw == kMP3; }
    // The one conversion for the streaming service, whoever starts the stream (the broadcasting
    // settings, the toolbar, the safety centre): texts trimmed, a blank user "source", a blank
    // stream name "Kestovane Live", the port read as a whole number (8000 when it is not one) and
    // kept within 1...65535, the bit rate within 64...320, "Shoutcast" and "MP3" exactly. The name
    // is passed as stored. The password comes from the password lookup. The MP3 encoder is not
    // looked for here: each caller checks it.
    BroadcastStreamConfig streamConfig() const;

    // The trimmed text as a decimal whole number with an optional sign; kDefaultPort for any text
    // that does not read so or lies outside the 64-bit range.
    static qint64 portNumber(const QString& text);
};

} // namespace kestovane
