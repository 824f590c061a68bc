/*
 * Ties two player signals to the item that was current when watching began, by capturing its id
 * and comparing it when a signal arrives.
 */
#include "playout/ItemEndObserver.h"

#include "platform/audio/MediaPlayer.h"

#include <QObject>

namespace kestovane {

void ItemEndObserver::watch(MediaPlayer& player, QObject* context, std::function<void()> ended,
    std::function<void()> failed)
{
    // Overwriting the handles without this would leave the earlier connections alive with no
    // handle left to end them.
    disconnect();
    const std::uint64_t item = player.currentItemId();
    m_ended = QObject::connect(&player, &MediaPlayer::didPlayToEndTime, context,
        [item, ended = std::move(ended)](std::uint64_t endedItem) {
            if (endedItem == item) {
                ended();
            }
        });
    m_failed = QObject::connect(&player, &MediaPlayer::statusChanged, context,
        [&player, item, failed = std::move(failed)](MediaPlayer::Status status) {
            // The status signal carries no item id, so the player is asked for its current one on
            // delivery.
            if (status == MediaPlayer::Status::failed && player.currentItemId() == item) {
                failed();
            }
        });
}

void ItemEndObserver::disconnect()
{
    QObject::disconnect(m_ended);
    QObject::disconnect(m_failed);
    m_ended = {};
    m_failed = {};
}

} // namespace kestovane
