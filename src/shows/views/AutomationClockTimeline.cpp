#include "shows/views/AutomationClockTimeline.h"

#include "platform/views/NamedColor.h"
#include "shows/views/AutomationTimelineSlotMarker.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

namespace Marker = AutomationTimelineSlotMarker;

constexpr double kLaneHeight = 58;
constexpr double kLaneInset = 10;
constexpr double kTickTop = 10;

QFont captionFont(bool semibold)
{
    QFont font;
    font.setPixelSize(10);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

} // namespace

AutomationClockTimeline::AutomationClockTimeline(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setMinimumWidth(200);
    setMouseTracking(false);
}

void AutomationClockTimeline::setSlots(const QList<AutomationClockSlot>& newSlots)
{
    if (newSlots == m_slots) {
        return;
    }
    m_slots = newSlots;
    update();
}

void AutomationClockTimeline::setSelectedSlotID(const std::optional<QUuid>& id)
{
    if (id == m_selected) {
        return;
    }
    m_selected = id;
    update();
}

double AutomationClockTimeline::tickX(int i, double width)
{
    return std::max(width, 1.0) * i / 12.0;
}

std::optional<QUuid> AutomationClockTimeline::slotAt(const QPointF& point) const
{
    for (auto slot = m_slots.crbegin(); slot != m_slots.crend(); ++slot) {
        if (Marker::frame(*slot, width()).contains(point)) {
            return slot->id;
        }
    }
    return std::nullopt;
}

const AutomationClockSlot* AutomationClockTimeline::slotWithID(const QUuid& id) const
{
    const auto found = std::find_if(m_slots.cbegin(), m_slots.cend(), [&](const auto& slot) { return slot.id == id; });
    return found == m_slots.cend() ? nullptr : &*found;
}

void AutomationClockTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(background, namedColor(NamedColor::controlBackground));
    paintLanes(painter);
    paintTicks(painter);
    const QSet<QUuid> compact = Marker::compactSlots(m_slots, width());
    for (const AutomationClockSlot& slot : m_slots) {
        Marker::paint(painter, slot, width(), m_selected == slot.id, compact.contains(slot.id));
    }
}

void AutomationClockTimeline::paintLanes(QPainter& painter) const
{
    const struct {
        const char* name;
        NamedColor colour;
        double top;
    } lanes[] = {{"Music", NamedColor::blue, 0}, {"Imaging", NamedColor::orange, kLaneHeight + 1}};
    painter.setFont(captionFont(true));
    for (const auto& lane : lanes) {
        const double middle = lane.top + kLaneHeight / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(namedColor(lane.colour));
        painter.drawEllipse(QPointF(kLaneInset + 3.5, middle), 3.5, 3.5);
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.drawText(QRectF(kLaneInset + 14, middle - 8, 80, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QString::fromLatin1(lane.name));
    }
    painter.fillRect(QRectF(kLaneInset, kLaneHeight, width() - kLaneInset, 1), namedColor(NamedColor::separator, 0.45));
}

void AutomationClockTimeline::paintTicks(QPainter& painter) const
{
    QFont digits = captionFont(false);
    digits.setFamily(QStringLiteral("monospace"));
    painter.setFont(digits);
    const QFontMetricsF metrics(digits);
    const double columnHeight = height() - 14;
    for (int i = 0; i <= 12; ++i) {
        const bool labelled = i % 3 == 0;
        const QString label = labelled ? QString::asprintf(":%02d", std::min(5 * i, 59)) : QString();
        // A column is as wide as its label and its line stands in the middle, as a stacked column does.
        const double columnWidth = labelled ? metrics.horizontalAdvance(label) : 1;
        // The last column starts at the right edge; it is drawn inside the strip instead of cut off.
        const double left = std::min(tickX(i, width()), width() - columnWidth - 2);
        const double lineX = left + columnWidth / 2 - 0.5;
        const double lineHeight = columnHeight - (labelled ? metrics.height() + 4 : 0);
        painter.fillRect(QRectF(lineX, kTickTop, 1, lineHeight),
            namedColor(NamedColor::secondaryLabel, labelled ? 0.34 : 0.14));
        if (labelled) {
            painter.setPen(namedColor(NamedColor::secondaryLabel));
            painter.drawText(QRectF(left, kTickTop + lineHeight + 4, columnWidth + 1, metrics.height()),
                Qt::AlignLeft | Qt::AlignTop, label);
        }
    }
}

void AutomationClockTimeline::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? slotAt(event->position()) : std::nullopt;
    m_pressPoint = event->position();
    m_dragStartMinute.reset();
    if (!m_pressed) {
        QWidget::mousePressEvent(event);
    }
}

void AutomationClockTimeline::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        return;
    }
    const QPointF shift = event->position() - m_pressPoint;
    if (!m_dragStartMinute && std::hypot(shift.x(), shift.y()) < 1) {
        return;
    }
    const QUuid id = *m_pressed;
    emit slotSelected(id);
    const AutomationClockSlot* slot = slotWithID(id);
    if (!slot) {
        return;
    }
    if (!m_dragStartMinute) {
        m_dragStartMinute = slot->minute;
    }
    const qint64 moved = qint64(*m_dragStartMinute) + Marker::minutesForDrag(shift.x(), width());
    const int minute = int(std::clamp<qint64>(moved, 0, 59));
    if (minute != slot->minute) {
        emit slotMinuteChanged(id, minute);
    }
}

void AutomationClockTimeline::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_pressed) {
        return;
    }
    const QUuid id = *m_pressed;
    m_pressed.reset();
    m_dragStartMinute.reset();
    emit slotSelected(id);
}

bool AutomationClockTimeline::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<QUuid> id = slotAt(help->pos());
        const AutomationClockSlot* slot = id ? slotWithID(*id) : nullptr;
        if (slot) {
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(Marker::helpText(*slot)), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace kestovane
