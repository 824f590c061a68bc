#pragma once

#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace kestovane {

class MediaPlayer;

// A boundary-time observer as the engine keeps it: the player that made it and its token, so a
// token is only ever removed from its own player.
struct BoundaryObserverSlot {
    std::weak_ptr<MediaPlayer> player;
    std::uint64_t token = 0;

    bool isArmed() const { return token != 0; }
};

// The file a player was granted access to, when it was.
struct PlayerFileAccess {
    std::optional<QUrl> url;
    bool didStart = false;
};

} // namespace kestovane
