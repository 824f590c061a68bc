#pragma once

#include <QMetaObject>

#include <functional>

class QObject;

namespace kestovane {

class MediaPlayer;

// The end-of-item observer of the item loaded on a player: its end signal and, for a file that
// turns out not to be playable, its failure. Signals of an item loaded later are not passed on.
class ItemEndObserver {
public:
    // Watches the item `player` holds now, replacing what was watched before; the callbacks run
    // on `context`'s thread and stop with it.
    void watch(MediaPlayer& player, QObject* context, std::function<void()> ended, std::function<void()> failed);
    bool isSet() const { return bool(m_ended) || bool(m_failed); }
    void disconnect();

private:
    QMetaObject::Connection m_ended;
    QMetaObject::Connection m_failed;
};

} // namespace kestovane
