#pragma once

#include <QObject>

namespace kestovane {

// The hotspot pads.
//
// This form has no pads; the pads, their settings and their playback arrive with the hotspot work.
//
// Main thread only.
class HotspotManager : public QObject {
    Q_OBJECT
public:
    explicit HotspotManager(QObject* parent = nullptr);
    ~HotspotManager() override;

    // Stops every pad that is playing.
    void stopAll() {}
};

} // namespace kestovane
