/*
 * Works out where the slot markers stand on an hour strip and paints them. places splits the slots
 * by kind and sorts each lane by minute; placeLane then takes the widest form that fits in at most
 * two rows, or falls back to pins in as many rows as they need. paint draws from the resulting
 * Place, so its inner spacing must add up to the width that markerWidth measured. No function
 * keeps state, and the strip width is the scale that centre, the pins and minutesForDrag share.
 */
#include "shows/views/AutomationTimelineSlotMarker.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kestovane::AutomationTimelineSlotMarker {

namespace {

constexpr double kPaddingX = 9;
constexpr double kSpacing = 6;
constexpr double kSymbolSize = 12;
// The least room between two markers of one lane.
constexpr double kMinimumGap = 2;
constexpr double kRowGap = 2;
constexpr double kCornerRadius = 7;
// On a strip narrower than 300, a minute's share less the gap falls below this width, and pins of
// neighbouring minutes then go on separate rows.
constexpr double kLeastPinWidth = 3;
constexpr double kLeastRowHeight = 3;
constexpr int kRowsBeforeNarrowing = 2;

// The band each lane's rows of markers share, clear of the lane divider and the minute labels.
struct LaneBand {
    double top;
    double bottom;
};
constexpr LaneBand kMusicBand{8, 56};
constexpr LaneBand kImagingBand{62, 128};

// markerWidth measures with this font and paint draws with it. If the two differed, the text could
// outgrow its pill.
QFont minuteFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    font.setFamilies(TypeScale::fixedWidthFont().families());
    return font;
}

// The symbol form is 9 + 12 + 9 = 30 wide, and the full form adds a spacing of 6 and the text's
// advance. A pin gets one minute's share less the gap, held between 3 and 30: on a strip of 600
// that is 10 - 2 = 8.
double markerWidth(const AutomationClockSlot& slot, Form form, double stripWidth)
{
    const double symbolOnly = kPaddingX + kSymbolSize + kPaddingX;
    switch (form) {
    case Form::full:
        return symbolOnly + kSpacing + QFontMetricsF(minuteFont()).horizontalAdvance(minuteText(slot.minute));
    case Form::symbol:
        return symbolOnly;
    case Form::pin:
        return std::clamp(stripWidth / 60.0 - kMinimumGap, kLeastPinWidth, symbolOnly);
    }
    return symbolOnly;
}

// Puts each marker of one lane, in left-to-right order, on the first row where it keeps clear of
// the row's last marker; gives each marker's row and the number of rows.
std::pair<QList<int>, int> stackInRows(const QList<const AutomationClockSlot*>& lane, Form form, double stripWidth)
{
    // Holds the right edge of each row's last marker. A marker joins a row only to the right of
    // that edge, so it is also the row's furthest and no other needs checking.
    QList<double> rowRights;
    QList<int> rows;
    for (const AutomationClockSlot* slot : lane) {
        const double width = markerWidth(*slot, form, stripWidth);
        const double left = centre(*slot, stripWidth).x() - width / 2;
        qsizetype row = 0;
        // On a strip of 600, pins at minutes 10 and 11 span 96 to 104 and 106 to 114. They are
        // exactly the gap apart and share a row; the small tolerance keeps rounding errors from
        // parting them.
        while (row < rowRights.size() && rowRights[row] + kMinimumGap > left + 1e-6) {
            ++row;
        }
        if (row == rowRights.size()) {
            rowRights.append(0);
        }
        rowRights[row] = left + width;
        rows.append(int(row));
    }
    return {rows, int(rowRights.size())};
}

void placeLane(const QList<const AutomationClockSlot*>& lane, double stripWidth, QHash<QUuid, Place>& placed)
{
    if (lane.isEmpty()) {
        return;
    }
    Form form = Form::full;
    auto [rows, rowCount] = stackInRows(lane, form, stripWidth);
    // Each narrower form is stacked afresh. After pins there is nothing left to try, so their row
    // count stands whatever it is.
    for (const Form narrower : {Form::symbol, Form::pin}) {
        if (rowCount <= kRowsBeforeNarrowing) {
            break;
        }
        form = narrower;
        std::tie(rows, rowCount) = stackInRows(lane, form, stripWidth);
    }
    // The caller passes slots of one kind, so the first one settles the lane.
    const bool imaging = lane.first()->kind == AutomationSlotKind::imaging;
    const LaneBand band = imaging ? kImagingBand : kMusicBand;
    const double middle = imaging ? kImagingLaneY : kMusicLaneY;
    const double room = band.bottom - band.top;
    // Rows shrink to share the band. In the music band of 48, one row keeps the full 28, two get
    // (48 - 2) / 2 = 23 each, and from the eleventh row on the least height applies.
    const double rowHeight = std::max(std::min(kHeight, (room - kRowGap * (rowCount - 1)) / rowCount), kLeastRowHeight);
    const double total = rowHeight * rowCount + kRowGap * (rowCount - 1);
    // The stack is centred on the lane and then pushed into its band: two music rows total 48, so
    // centring gives 36 - 24 = 12 and the clamp moves them to 8. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    const double top = std::clamp(middle - total / 2, band.top, std::max(band.bottom - total, band.top));
    for (qsizetype i = 0; i < lane.size(); ++i) {
        const AutomationClockSlot& slot = *lane[i];
        const double width = markerWidth(slot, form, stripWidth);
        const double y = top + rows[i] * (rowHeight + kRowGap);
        placed.insert(slot.id, {QRectF(centre(slot, stripWidth).x() - width / 2, y, width, rowHeight), form});
    }
}

} // namespace

QPointF centre(const AutomationClockSlot& slot, double stripWidth)
{
    const double x = std::max(stripWidth, 1.0) * double(slot.minute) / 60.0;
    return {x, slot.kind == AutomationSlotKind::imaging ? kImagingLaneY : kMusicLaneY};
}

QRectF frame(const AutomationClockSlot& slot, double stripWidth, Form form)
{
    const double width = markerWidth(slot, form, stripWidth);
    const QPointF at = centre(slot, stripWidth);
    return {at.x() - width / 2, at.y() - kHeight / 2, width, kHeight};
}

QHash<QUuid, Place> places(const QList<AutomationClockSlot>& clockSlots, double stripWidth)
{
    QHash<QUuid, Place> placed;
    for (const AutomationSlotKind kind : {AutomationSlotKind::music, AutomationSlotKind::imaging}) {
        QList<const AutomationClockSlot*> lane;
        for (const AutomationClockSlot& slot : clockSlots) {
            if (slot.kind == kind) {
                lane.append(&slot);
            }
        }
        // Slots of the same minute keep their list order, so their rows do not swap between calls
        // with the same list.
        std::stable_sort(lane.begin(), lane.end(),
            [](const AutomationClockSlot* a, const AutomationClockSlot* b) { return a->minute < b->minute; });
        placeLane(lane, stripWidth, placed);
    }
    return placed;
}

// On a strip of 600, a drag of 25 is 2.5 minutes and gives 3, and -25 gives -3. The least width of
// 1 avoids a division by zero.
int minutesForDrag(double dx, double stripWidth)
{
    return int(std::round(dx / std::max(stripWidth, 1.0) * 60.0));
}

QString minuteText(int minute)
{
    return QString::asprintf(":%02d", minute);
}

QColor kindColor(AutomationSlotKind kind)
{
    return namedColor(kind == AutomationSlotKind::imaging ? NamedColor::orange : NamedColor::blue);
}

QString kindSymbol(AutomationSlotKind kind)
{
    return kind == AutomationSlotKind::imaging ? QStringLiteral("waveform") : QStringLiteral("music.note");
}

QString helpText(const AutomationClockSlot& slot)
{
    // Both texts go into one arg call, so a category that itself contains "%2" is not filled in
    // with the minute.
    return QStringLiteral("Drag to move %1 at %2").arg(slot.category, minuteText(slot.minute));
}

void paint(QPainter& painter, const AutomationClockSlot& slot, const Place& place, bool isSelected)
{
    const QRectF pill = place.frame;
    // The radius is at most half the shorter side: a pin 8 wide gets 4.
    const double radius = std::min(kCornerRadius, std::min(pill.width(), pill.height()) / 2);
    QColor colour = kindColor(slot.kind);
    QPainterPath shape;
    shape.addRoundedRect(pill, radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow = colour;
    shadow.setAlphaF(isSelected ? 0.3 : 0.12);
    const double spread = isSelected ? 3 : 1.5;
    // Shadow and halo are painted first because the pill has to cover them; both lie 2 lower than
    // the pill.
    painter.fillPath(shape.translated(0, 2), shadow);
    if (isSelected) {
        QPainterPath halo;
        halo.addRoundedRect(pill.adjusted(-spread, -spread + 2, spread, spread + 2), radius + spread, radius + spread);
        shadow.setAlphaF(0.15);
        painter.fillPath(halo, shadow);
    }
    colour.setAlphaF(isSelected ? 1.0 : 0.86);
    painter.fillPath(shape, colour);
    if (isSelected) {
        painter.setPen(QPen(namedColor(NamedColor::white, 0.8), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (place.form == Form::pin) {
        painter.restore();
        return;
    }

    const QColor white = namedColor(NamedColor::white);
    const double left = pill.left() + kPaddingX;
    const double symbol = std::min(kSymbolSize, pill.height() - 4);
    SymbolIcons::paint(painter, QRectF(left, pill.center().y() - symbol / 2, symbol, symbol), kindSymbol(slot.kind), white);
    if (place.form == Form::symbol) {
        painter.restore();
        return;
    }
    painter.setFont(minuteFont());
    painter.setPen(white);
    // This is the pill's width less the 36 for padding, symbol and spacing, which leaves the
    // measured text plus one unit.
    painter.drawText(QRectF(left + kSymbolSize + kSpacing, pill.top(), pill.right() - kPaddingX - left - kSymbolSize - kSpacing + 1,
                         pill.height()),
        Qt::AlignLeft | Qt::AlignVCenter, minuteText(slot.minute));
    painter.restore();
}

} // namespace kestovane::AutomationTimelineSlotMarker
