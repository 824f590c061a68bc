#pragma once

#include "shows/AutomationClockSlot.h"

#include <QColor>
#include <QPointF>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <QString>

class QPainter;

namespace kestovane {

// One slot's marker on the hour strip: a pill in the kind's colour holding the kind's symbol and
// the minute, centred by the slot's minute across the strip and by its kind on a lane. The strip
// draws and hit-tests its markers through these functions; a marker holds nothing of its own.
namespace AutomationTimelineSlotMarker {

inline constexpr double kLeftInset = 64;
inline constexpr double kSideRoom = 80;
inline constexpr double kMusicLaneY = 36;
inline constexpr double kImagingLaneY = 95;
inline constexpr double kHeight = 28;

// The strip width the minutes are spread over: max(width - 80, 1).
double usableWidth(double timelineWidth);
// The marker's centre: x = 64 + U × minute / 59, y by kind. A stored minute outside 0…59 lands
// off the strip, as stored.
QPointF centre(const AutomationClockSlot& slot, double timelineWidth);
// The pill the marker fills, around its centre; a compact marker holds only its symbol.
QRectF frame(const AutomationClockSlot& slot, double timelineWidth, bool compact = false);
// The markers drawn compact: each whose whole pill would touch another of its lane, so minute
// texts never run into each other where slots crowd.
QSet<QUuid> compactSlots(const QList<AutomationClockSlot>& clockSlots, double timelineWidth);
// The minutes a horizontal drag of `dx` points moves a marker (rounded, halves away from zero).
int minutesForDrag(double dx, double timelineWidth);
// ":07"; a stored minute outside the hour is written as stored.
QString minuteText(int minute);
QColor kindColor(AutomationSlotKind kind);
QString kindSymbol(AutomationSlotKind kind);
// "Drag to move Any Music at :07"; the category is shown as plain text.
QString helpText(const AutomationClockSlot& slot);
void paint(QPainter& painter, const AutomationClockSlot& slot, double timelineWidth, bool isSelected, bool compact = false);

} // namespace AutomationTimelineSlotMarker

} // namespace kestovane
