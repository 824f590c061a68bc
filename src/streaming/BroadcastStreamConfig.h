#pragma once

#include <QString>
#include <QUuid>

namespace kestovane {

enum class BroadcastProvider { icecast, shoutcast };
enum class BroadcastCodec { aac, mp3 };

// One stream as the streaming service takes it. It carries the source password: never write it to
// a log, a diagnostic or the screen.
struct BroadcastStreamConfig {
    QUuid id;
    QString name;
    BroadcastProvider provider = BroadcastProvider::icecast;
    QString host;
    qint64 port = 8000;
    QString mount;
    QString username;
    QString password;
    QString streamName;
    QString streamDescription;
    QString streamGenre;
    bool isPublic = false;
    bool autoReconnect = false;
    BroadcastCodec codec = BroadcastCodec::aac;
    int bitrateKbps = 128;

    bool operator==(const BroadcastStreamConfig&) const = default;
};

} // namespace kestovane
