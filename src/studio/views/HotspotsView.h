#pragma once

#include "studio/HotspotSlot.h"
#include "studio/views/HotspotGridMetrics.h"

#include <QList>
#include <QWidget>

namespace kestovane {

class HotspotManager;
class HotspotPad;

// The hotspot wall under the library pane: one pad per pad of the manager, in wall order, laid
// out in as many columns as fit (HotspotGridMetrics), with a hairline along its top. A press
// restarts the pad's clip (stop, then play); the secondary action fades or stops it as its
// record says; a drop puts the item on the pad. It follows the manager's signals: the list,
// the playing pads, their progress (only a sounding pad whose progress moved repaints), the pad
// scale, and "hotspotsEnabled", while which is false the wall is hidden. Main thread only.
class HotspotsView final : public QWidget {
    Q_OBJECT
public:
    explicit HotspotsView(HotspotManager& manager, QWidget* parent = nullptr);

    HotspotManager& manager() const { return m_manager; }
    const QList<HotspotPad*>& pads() const { return m_pads; }
    HotspotGridMetrics metrics() const;

signals:
    // "Edit Audio" on a pad: a copy of its record, for the pad editor.
    void editRequested(const kestovane::HotspotSlot& slot);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncPads();
    void syncPlaying();
    void syncProgress();
    void relayout();
    HotspotPad* makePad(const HotspotSlot& slot);
    // Opens the pad editor, window-modal, on a copy of the pad.
    void presentEditor(const HotspotSlot& slot);
    // The current record of the pad with this id (the wall may have changed since the pad was made).
    const HotspotSlot* currentSlot(const QUuid& id) const;

    HotspotManager& m_manager;
    QList<HotspotPad*> m_pads;
};

} // namespace kestovane
