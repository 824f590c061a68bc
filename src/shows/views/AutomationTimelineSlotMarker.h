#pragma once

#include "shows/AutomationClockSlot.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QList>
#include <QRectF>
#include <QUuid>
#include <QString>

class QPainter;

namespace kestovane {

// One slot's marker on the hour strip: a pill in the kind's colour holding the kind's symbol and
// the minute, standing at the slot's minute on the strip's own scale (the scale of its ticks) and
// on its kind's lane. Where a lane's markers would touch, they stack in two rows; where two rows do
// not hold them, they keep only their symbols, and where even that crowds, they are narrowed to
// pins a minute wide, stacked as deep as slots share a minute. No two markers ever lie on each
// other; the tool tip names the slot and its minute whatever the marker shows. The strip draws and
// hit-tests its markers through these functions; a marker holds nothing of its own.
namespace AutomationTimelineSlotMarker {

inline constexpr double kMusicLaneY = 36;
inline constexpr double kImagingLaneY = 95;
inline constexpr double kHeight = 28;

// What a marker shows: symbol and minute, the symbol only, or a bare pin.
enum class Form { full, symbol, pin };

struct Place {
    QRectF frame;
    Form form = Form::full;
};

// The marker's centre on one row: x = W × minute / 60 (the ticks' scale: :15 at a quarter), y by
// kind. A stored minute outside 0…59 lands off the strip, as stored.
QPointF centre(const AutomationClockSlot& slot, double stripWidth);
// A marker alone on its lane, in `form`, around its centre.
QRectF frame(const AutomationClockSlot& slot, double stripWidth, Form form = Form::full);
// Where every marker of the clock stands and what it shows, by slot id.
QHash<QUuid, Place> places(const QList<AutomationClockSlot>& clockSlots, double stripWidth);
// The minutes a horizontal drag of `dx` points moves a marker (rounded, halves away from zero).
int minutesForDrag(double dx, double stripWidth);
// ":07"; a stored minute outside the hour is written as stored.
QString minuteText(int minute);
QColor kindColor(AutomationSlotKind kind);
QString kindSymbol(AutomationSlotKind kind);
// "Drag to move Any Music at :07"; the category is shown as plain text.
QString helpText(const AutomationClockSlot& slot);
void paint(QPainter& painter, const AutomationClockSlot& slot, const Place& place, bool isSelected);

} // namespace AutomationTimelineSlotMarker

} // namespace kestovane
