#include "shows/views/AutomationTimelineSlotMarker.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QFontMetricsF>
#include <QSet>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestovane::AutomationTimelineSlotMarker {

namespace {

constexpr double kPaddingX = 9;
constexpr double kSpacing = 6;
constexpr double kSymbolSize = 12;
// Markers of one lane closer than this keep only their symbols.
constexpr double kMinimumGap = 2;
constexpr double kCornerRadius = 7;

QFont minuteFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    font.setFamilies(TypeScale::fixedWidthFont().families());
    return font;
}

} // namespace

double usableWidth(double timelineWidth)
{
    return std::max(timelineWidth - kSideRoom, 1.0);
}

QPointF centre(const AutomationClockSlot& slot, double timelineWidth)
{
    const double x = kLeftInset + usableWidth(timelineWidth) * double(slot.minute) / 59.0;
    return {x, slot.kind == AutomationSlotKind::imaging ? kImagingLaneY : kMusicLaneY};
}

QRectF frame(const AutomationClockSlot& slot, double timelineWidth, bool compact)
{
    const double textWidth = compact ? 0 : kSpacing + QFontMetricsF(minuteFont()).horizontalAdvance(minuteText(slot.minute));
    const double width = kPaddingX + kSymbolSize + textWidth + kPaddingX;
    const QPointF at = centre(slot, timelineWidth);
    return {at.x() - width / 2, at.y() - kHeight / 2, width, kHeight};
}

int minutesForDrag(double dx, double timelineWidth)
{
    return int(std::round(dx / usableWidth(timelineWidth) * 59.0));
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
    return QStringLiteral("Drag to move %1 at %2").arg(slot.category, minuteText(slot.minute));
}

QSet<QUuid> compactSlots(const QList<AutomationClockSlot>& clockSlots, double timelineWidth)
{
    QList<const AutomationClockSlot*> ordered;
    for (const AutomationClockSlot& slot : clockSlots) {
        ordered.append(&slot);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [timelineWidth](const AutomationClockSlot* a, const AutomationClockSlot* b) {
        return centre(*a, timelineWidth).x() < centre(*b, timelineWidth).x();
    });
    QSet<QUuid> compact;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const QRectF full = frame(*ordered[i], timelineWidth);
        for (qsizetype j = 0; j < ordered.size(); ++j) {
            if (j != i && ordered[j]->kind == ordered[i]->kind && full.adjusted(-kMinimumGap, 0, kMinimumGap, 0).intersects(frame(*ordered[j], timelineWidth))) {
                compact.insert(ordered[i]->id);
                break;
            }
        }
    }
    return compact;
}

void paint(QPainter& painter, const AutomationClockSlot& slot, double timelineWidth, bool isSelected, bool compact)
{
    const QRectF pill = frame(slot, timelineWidth, compact);
    QColor colour = kindColor(slot.kind);
    QPainterPath shape;
    shape.addRoundedRect(pill, kCornerRadius, kCornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow = colour;
    shadow.setAlphaF(isSelected ? 0.3 : 0.12);
    const double spread = isSelected ? 3 : 1.5;
    painter.fillPath(shape.translated(0, 2), shadow);
    if (isSelected) {
        QPainterPath halo;
        halo.addRoundedRect(pill.adjusted(-spread, -spread + 2, spread, spread + 2), kCornerRadius + spread,
            kCornerRadius + spread);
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

    const QColor white = namedColor(NamedColor::white);
    const double left = pill.left() + kPaddingX;
    SymbolIcons::paint(painter, QRectF(left, pill.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize),
        kindSymbol(slot.kind), white);
    if (compact) {
        painter.restore();
        return;
    }
    painter.setFont(minuteFont());
    painter.setPen(white);
    painter.drawText(QRectF(left + kSymbolSize + kSpacing, pill.top(), pill.right() - kPaddingX - left - kSymbolSize - kSpacing + 1,
                         pill.height()),
        Qt::AlignLeft | Qt::AlignVCenter, minuteText(slot.minute));
    painter.restore();
}

} // namespace kestovane::AutomationTimelineSlotMarker
