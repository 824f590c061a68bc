#pragma once

#include "shows/AutomationClockSlot.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace kestovane {

// The clock as an hour strip: a music lane and an imaging lane, a tick every five minutes, and one
// marker per slot standing at its minute on the ticks' scale and on its kind's lane, stacked or
// narrowed where markers crowd so none lies on another (AutomationTimelineSlotMarker). The lane
// names stand in a column of their own left of the strip, where no marker can reach them; the
// widget leaves room at both ends of the strip for the markers of :00 and :59. A click on a marker
// selects its slot; a sideways drag moves the slot, each step computed from the minute the drag
// began and the whole shift, so dragging back restores the minute. The strip only shows what it is given and reports edits; it stores nothing.
// Main thread only.
class AutomationClockTimeline final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 148;

    explicit AutomationClockTimeline(QWidget* parent = nullptr);

    void setSlots(const QList<AutomationClockSlot>& newSlots);
    const QList<AutomationClockSlot>& clockSlots() const { return m_slots; }
    void setSelectedSlotID(const std::optional<QUuid>& id);
    // The x of tick i (0…12) on a strip `width` wide: W × i / 12.
    static double tickX(int i, double width);
    // The slot whose marker is topmost at `point`.
    std::optional<QUuid> slotAt(const QPointF& point) const;

    // The width of the lane names' column, the same at every strip width.
    static double laneNameColumnWidth();
    // The room a marker at :00 or :59 reaches past the strip's ends with its pill and halo, kept
    // on both sides of the strip.
    static double markerOverhang();
    // Where the strip's minute 0 stands: right of the names' column and the markers' overhang.
    static double stripLeft();
    // The width the markers and ticks are spread over: the widget's less the names' column and the
    // markers' overhang on both sides.
    double stripWidth() const;
    // Where the strip draws, in the widget's coordinates: each lane's dot and name, the minute
    // label under each labelled tick, and a slot's marker where it stands among the others.
    static QList<QRectF> laneNameFrames();
    QList<QRectF> tickLabelFrames() const;
    QRectF markerFrame(const AutomationClockSlot& slot) const;
    // The markers drawn without their minute because their lane crowds.
    QSet<QUuid> compactSlots() const;

signals:
    void slotSelected(const QUuid& id);
    // A drag moved the slot to `minute` (always within 0…59).
    void slotMinuteChanged(const QUuid& id, int minute);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    const AutomationClockSlot* slotWithID(const QUuid& id) const;
    void paintLanes(QPainter& painter) const;
    void paintTicks(QPainter& painter) const;

    QList<AutomationClockSlot> m_slots;
    std::optional<QUuid> m_selected;
    // The marker being pressed, where the press was, and the minute when its drag began.
    std::optional<QUuid> m_pressed;
    QPointF m_pressPoint;
    std::optional<int> m_dragStartMinute;
};

} // namespace kestovane
