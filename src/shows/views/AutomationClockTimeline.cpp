/*
 * Draws an hour of clock slots as markers on two lanes and turns mouse input into selection and
 * minute edits. Painting, hit tests and the frame queries each ask Marker::places for the layout
 * of the whole slot list, so they agree while the list and the width stay the same. The x values
 * live in two systems, the widget's and the strip's, whose zero is stripLeft(). A press, its moves
 * and its release share m_pressed, m_pressPoint and m_dragStartMinute. Edits leave as signals, and
 * a marker moves only once setSlots() brings the changed list.
 */
#include "shows/views/AutomationClockTimeline.h"

#include "platform/views/NamedColor.h"
#include "shows/views/AutomationTimelineSlotMarker.h"
#include "platform/views/TypeScale.h"

#include <QFontMetricsF>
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
constexpr double kDotSize = 7;
constexpr double kDotSpacing = 7;
// The room between the longest lane name and the strip's first tick.
constexpr double kNameGap = 8;

struct Lane {
    const char* name;
    NamedColor colour;
    double top;
};

// Imaging starts at 59 because row 58 is the separator paintLanes() draws. paintLanes() also pairs
// these entries with the frames of laneNameFrames() by index, so both must keep one order.
constexpr Lane kLanes[] = {{"Music", NamedColor::blue, 0}, {"Imaging", NamedColor::orange, kLaneHeight + 1}};

QFont captionFont(bool semibold)
{
    QFont font;
    font.setPixelSize(10);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont tickFont()
{
    QFont digits = captionFont(false);
    digits.setFamilies(TypeScale::fixedWidthFont().families());
    return digits;
}

// Ticks 0, 3, 6, 9 and 12 give :00, :15, :30, :45 and :59; the last would be 60, which is no
// minute of the hour, hence the cap. The others give no text.
QString tickLabel(int i)
{
    return i % 3 == 0 ? QString::asprintf(":%02d", std::min(5 * i, 59)) : QString();
}

// At the widget's height of 148 this is 134, so from kTickTop the column runs from 10 to 144.
double tickColumnHeight(double stripHeight)
{
    return stripHeight - 14;
}

} // namespace

AutomationClockTimeline::AutomationClockTimeline(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    // The five minute labels stay apart on a strip this wide.
    constexpr double leastStrip = 240;
    // Both calls return whole numbers, as their parts are rounded up, so the cast to int loses
    // nothing.
    setMinimumWidth(int(stripLeft() + leastStrip + markerOverhang()));
    setMouseTracking(false);
}

// An equal list costs no repaint. The selection and a press in progress are held by id, so they
// outlast a new list in the middle of a drag.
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

// Walks the list backwards because paintEvent() draws it forwards: where frames meet, the marker
// drawn last wins.
std::optional<QUuid> AutomationClockTimeline::slotAt(const QPointF& point) const
{
    const QHash<QUuid, Marker::Place> placed = Marker::places(m_slots, stripWidth());
    const QPointF onStrip = point - QPointF(stripLeft(), 0);
    for (auto slot = m_slots.crbegin(); slot != m_slots.crend(); ++slot) {
        if (placed.value(slot->id).frame.contains(onStrip)) {
            return slot->id;
        }
    }
    return std::nullopt;
}

double AutomationClockTimeline::laneNameColumnWidth()
{
    double widest = 0;
    for (const QRectF& frame : laneNameFrames()) {
        widest = std::max(widest, frame.right());
    }
    return std::ceil(widest + kNameGap);
}

// Takes half the width of a sample marker at minute 0 plus its halo. The strip width is a fixed
// figure because stripWidth() itself subtracts this overhang and so cannot be asked here.
double AutomationClockTimeline::markerOverhang()
{
    constexpr double someStrip = 500;
    constexpr double haloSpread = 4;
    AutomationClockSlot first;
    first.minute = 0;
    return std::ceil(Marker::frame(first, someStrip).width() / 2 + haloSpread);
}

double AutomationClockTimeline::stripLeft()
{
    return laneNameColumnWidth() + markerOverhang();
}

double AutomationClockTimeline::stripWidth() const
{
    return std::max(width() - stripLeft() - markerOverhang(), 1.0);
}

// Each frame is 16 high around its lane's middle: 29 for Music gives 21 to 37, 88 for Imaging
// gives 80 to 96. The font must match the one in paintLanes(), or the names would not fit their
// frames.
QList<QRectF> AutomationClockTimeline::laneNameFrames()
{
    const QFontMetricsF metrics(captionFont(true));
    QList<QRectF> frames;
    for (const Lane& lane : kLanes) {
        const double middle = lane.top + kLaneHeight / 2;
        const double nameWidth = metrics.horizontalAdvance(QString::fromLatin1(lane.name));
        frames.append(QRectF(kLaneInset, middle - 8, kDotSize + kDotSpacing + nameWidth, 16));
    }
    return frames;
}

QList<QRectF> AutomationClockTimeline::tickLabelFrames() const
{
    const QFontMetricsF metrics(tickFont());
    const double strip = stripWidth();
    QList<QRectF> frames;
    for (int i = 0; i <= 12; i += 3) {
        // A column is as wide as its label and its line stands in the middle, as a stacked column
        // does. The last column starts at the right edge; it is drawn inside the strip instead of cut off.
        const double columnWidth = metrics.horizontalAdvance(tickLabel(i));
        // On a strip of 240 with labels 18 wide, the last one starts at 220 instead of 240 and its
        // frame ends at 239; the others start on their ticks.
        const double left = stripLeft() + std::min(tickX(i, strip), strip - columnWidth - 2);
        const double top = kTickTop + tickColumnHeight(height()) - metrics.height();
        frames.append(QRectF(left, top, columnWidth + 1, metrics.height()));
    }
    return frames;
}

// A slot that is not in the list gets the frame it would have on its own.
QRectF AutomationClockTimeline::markerFrame(const AutomationClockSlot& slot) const
{
    const QHash<QUuid, Marker::Place> placed = Marker::places(m_slots, stripWidth());
    const auto found = placed.constFind(slot.id);
    return (found != placed.cend() ? found->frame : Marker::frame(slot, stripWidth())).translated(stripLeft(), 0);
}

QSet<QUuid> AutomationClockTimeline::compactSlots() const
{
    QSet<QUuid> compact;
    const QHash<QUuid, Marker::Place> placed = Marker::places(m_slots, stripWidth());
    for (auto place = placed.cbegin(); place != placed.cend(); ++place) {
        if (place->form != Marker::Form::full) {
            compact.insert(place.key());
        }
    }
    return compact;
}

// The pointer leads into m_slots and holds only until the next setSlots(); an unknown id gives
// null.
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
    // The lanes are painted in widget coordinates and must come before this shift; ticks and
    // markers need it.
    painter.translate(stripLeft(), 0);
    paintTicks(painter);
    const QHash<QUuid, Marker::Place> placed = Marker::places(m_slots, stripWidth());
    for (const AutomationClockSlot& slot : m_slots) {
        Marker::paint(painter, slot, placed.value(slot.id), m_selected == slot.id);
    }
}

void AutomationClockTimeline::paintLanes(QPainter& painter) const
{
    painter.setFont(captionFont(true));
    const QList<QRectF> names = laneNameFrames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QRectF& frame = names[i];
        painter.setPen(Qt::NoPen);
        painter.setBrush(namedColor(kLanes[i].colour));
        painter.drawEllipse(QPointF(frame.left() + kDotSize / 2, frame.center().y()), kDotSize / 2, kDotSize / 2);
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.drawText(frame.adjusted(kDotSize + kDotSpacing, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QString::fromLatin1(kLanes[i].name));
    }
    painter.fillRect(QRectF(kLaneInset, kLaneHeight, width() - kLaneInset, 1), namedColor(NamedColor::separator, 0.45));
}

// Drawn in the strip's coordinates, right of the lane names.
void AutomationClockTimeline::paintTicks(QPainter& painter) const
{
    const QFont digits = tickFont();
    painter.setFont(digits);
    const QList<QRectF> labels = tickLabelFrames();
    const double strip = stripWidth();
    for (int i = 0; i <= 12; ++i) {
        const bool labelled = i % 3 == 0;
        // The list holds labelled ticks only, so tick 6 is entry 2. Its frames are in widget
        // coordinates while the painter is already shifted, so the shift is taken back.
        const QRectF label = labelled ? labels[i / 3].translated(-stripLeft(), 0) : QRectF();
        const double left = labelled ? label.left() : std::min(tickX(i, strip), strip - 3);
        // The frame is one wider than its text, so that one comes off before halving; the half
        // pixel centres the line, which ends 4 px above the label.
        const double lineX = labelled ? label.left() + (label.width() - 1) / 2 - 0.5 : left;
        const double lineHeight = tickColumnHeight(height()) - (labelled ? label.height() + 4 : 0);
        painter.fillRect(QRectF(lineX, kTickTop, 1, lineHeight),
            namedColor(NamedColor::secondaryLabel, labelled ? 0.34 : 0.14));
        if (labelled) {
            painter.setPen(namedColor(NamedColor::secondaryLabel));
            painter.drawText(label, Qt::AlignLeft | Qt::AlignTop, tickLabel(i));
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
    // The threshold counts only until the drag has its start minute. Later moves close to the
    // press point must still pass, or dragging back could not restore the minute.
    if (!m_dragStartMinute && std::hypot(shift.x(), shift.y()) < 1) {
        return;
    }
    const QUuid id = *m_pressed;
    // The slot is looked up after this signal because a listener that calls setSlots() in answer
    // would leave an earlier pointer stale.
    emit slotSelected(id);
    const AutomationClockSlot* slot = slotWithID(id);
    if (!slot) {
        return;
    }
    if (!m_dragStartMinute) {
        m_dragStartMinute = slot->minute;
    }
    // The shift is the whole way since the press, so adding it to the current minute would count
    // it again at each move. From a start at 50, a drag worth 20 minutes gives 70, held to 59; one
    // worth -5 gives 45.
    const qint64 moved = qint64(*m_dragStartMinute) + Marker::minutesForDrag(shift.x(), stripWidth());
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
    // Cleared before the signal, so a listener finds no press in progress. The signal also follows
    // a press without any move, which is how a plain click selects.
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
            // The conversion escapes special characters, so a "<" in the help text is shown and
            // not read as markup.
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
