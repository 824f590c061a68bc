#pragma once

#include "microphone/MicMeterSnapshot.h"

#include <QWidget>

namespace kestovane {

class MicrophoneService;

// The base of the meter views that must not redraw at the rate the service publishes: each one
// draws only from a MicMeterSnapshot taken every 0.12 s of the Clock while it is shown, and
// redraws only when a new snapshot differs from the last. Until it is first shown it draws the
// resting snapshot. Main thread only.
class ThrottledMicView : public QWidget {
    Q_OBJECT
public:
    explicit ThrottledMicView(MicrophoneService& service, QWidget* parent = nullptr);

    const MicMeterSnapshot& snapshot() const { return m_refresh.snapshot(); }
    bool isRefreshing() const { return m_refresh.isRunning(); }
    // How often a changed snapshot made the view redraw.
    int redrawCount() const { return m_redrawCount; }

protected:
    // Shows the snapshot (called at construction and at every change).
    virtual void showSnapshot(const MicMeterSnapshot& snapshot) = 0;
    // Subclasses call this once their children exist.
    void showInitialSnapshot() { showSnapshot(snapshot()); }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MicMeterSnapshotRefresh m_refresh;
    int m_redrawCount = 0;
};

} // namespace kestovane
