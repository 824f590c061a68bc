/*
 * Places, hit-tests, drags and paints the two handles that trim the end of track A and the start
 * of track B. geometry() is the shared source of positions: painting and both hit tests call it,
 * so what is drawn and what reacts cannot drift apart. Hover, selection and drag state live in the
 * model, not here. A drag is a run of dragChanged() calls closed by dragEnded(), and the first
 * call of the run records the trim it started from.
 */
#include "segues/views/SegueTrimGrips.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueTimelineCanvas.h"
#include "platform/views/TypeScale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kEdgeLineWidth = 2;
constexpr double kBadgeInset = 10;
constexpr double kSymbolSize = 10;
constexpr double kSymbolSpacing = 6;
// The hit strip reaches this far above the waveform area's top.
constexpr double kStripOverhang = 8;

using Grip = SegueTrimGrips::Grip;

QColor gripColor(Grip grip, double opacity)
{
    return namedColor(grip == Grip::outro ? NamedColor::orange : NamedColor::green, opacity);
}

QFont titleFont()
{
    QFont font;
    font.setPixelSize(8);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

QFont valueFont()
{
    QFont font = TypeScale::fixedWidthFont();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Returns nothing in overlay mode, which disables painting and hit testing together. In transition
// mode the parts are in the timeline's own coordinates, with the outro on the first lane and the
// intro on the second.
std::optional<SegueTrimGrips::Geometry> SegueTrimGrips::geometry(
    const SegueEditorModel& model, Grip grip, double pixelsPerSecond)
{
    if (model.mode() == SegueSettings::Mode::overlay) {
        return std::nullopt;
    }
    const bool third = model.hasThirdTrack();
    const double laneHeight = SegueTimelineCanvas::laneHeight(third);
    const double captionLine = SegueTimelineCanvas::captionLineHeight;
    // The second lane starts below the first and the gap: 130 + 2 = 132 with two tracks, 82 + 16 =
    // 98 with three.
    const double laneTop = grip == Grip::outro ? 0 : laneHeight + SegueTimelineCanvas::laneGap(third);
    const double badgeTop = laneTop + captionLine + std::max((laneHeight - badgeHeight) / 2, 0.0);
    const double stripHeight = laneHeight + hitStripWidth;
    const double stripTop = laneTop + captionLine - kStripOverhang;

    Geometry result;
    if (grip == Grip::outro) {
        const double tailX = pixelsPerSecond * model.visibleTailSeconds();
        // The outro line ends at the tail's edge and the intro line begins at track B's start. At
        // 10 points per second, a tail of 20 s and an overlap of 5 s, they cover x = 198 to 200
        // and x = 150 to 152.
        result.edgeLine = QRectF(std::max(tailX - kEdgeLineWidth, 0.0), laneTop + captionLine, kEdgeLineWidth, laneHeight);
        // The badge lies mostly over its own track and reaches kBadgeInset past the edge. Clamping
        // to 0 moves a part right instead of narrowing it, so it keeps its full size at the
        // timeline's start.
        result.badge = QRectF(std::max(tailX - (badgeWidth - kBadgeInset), 0.0), badgeTop, badgeWidth, badgeHeight);
        result.hitStrip = QRectF(std::max(tailX - hitStripWidth / 2, 0.0), stripTop, hitStripWidth, stripHeight);
    } else {
        const double startX = pixelsPerSecond * (model.visibleTailSeconds() - model.effectiveOverlapSeconds());
        result.edgeLine = QRectF(std::max(startX, 0.0), laneTop + captionLine, kEdgeLineWidth, laneHeight);
        result.badge = QRectF(std::max(startX - kBadgeInset, 0.0), badgeTop, badgeWidth, badgeHeight);
        result.hitStrip = QRectF(std::max(startX - hitStripWidth / 2, 0.0), stripTop, hitStripWidth, stripHeight);
    }
    return result;
}

std::optional<SegueTrimGrips::Grip> SegueTrimGrips::gripAt(
    const SegueEditorModel& model, QPointF point, double pixelsPerSecond)
{
    // Drawn outro first, each strip over its badge: the intro's strip lies in front of everything.
    for (Grip grip : {Grip::intro, Grip::outro}) {
        const std::optional<Geometry> parts = geometry(model, grip, pixelsPerSecond);
        if (parts && (parts->hitStrip.contains(point) || parts->badge.contains(point))) {
            return grip;
        }
    }
    return std::nullopt;
}

// Narrower than gripAt(): the hit strip around the edge line does not count, only the badge. The
// intro is again tested first, so it wins where the two badges overlap.
std::optional<SegueTrimGrips::Grip> SegueTrimGrips::badgeAt(
    const SegueEditorModel& model, QPointF point, double pixelsPerSecond)
{
    for (Grip grip : {Grip::intro, Grip::outro}) {
        const std::optional<Geometry> parts = geometry(model, grip, pixelsPerSecond);
        if (parts && parts->badge.contains(point)) {
            return grip;
        }
    }
    return std::nullopt;
}

void SegueTrimGrips::hover(SegueEditorModel& model, std::optional<Grip> hovered)
{
    // An empty optional equals neither grip, so passing nullopt clears both hover flags.
    const bool overOutro = hovered == Grip::outro;
    const bool overIntro = hovered == Grip::intro;
    // The selection changes only when the pointer enters a grip, not on each move over it. This
    // compares with the flag from the previous call, so the flags must be updated last.
    if (overOutro && !model.isHoveringTrimAEdge()) {
        model.setTrimSelection(SegueEditorModel::TrimSelection::trackA);
    }
    if (overIntro && !model.isHoveringTrimBEdge()) {
        model.setTrimSelection(SegueEditorModel::TrimSelection::trackB);
    }
    model.setIsHoveringTrimAEdge(overOutro);
    model.setIsHoveringTrimBEdge(overIntro);
}

// translationX is the whole distance since the press, not the step since the last call. Each call
// starts again from the recorded trim, so rounding and clamping do not build up, and moving back
// to the press point restores the starting value, to the hundredth.
void SegueTrimGrips::dragChanged(SegueEditorModel& model, Grip grip, double translationX, double pixelsPerSecond)
{
    // The lower bound on the scale avoids a division by zero.
    const double delta = translationX / std::max(pixelsPerSecond, 0.1);
    auto inHundredths = [](double seconds) { return std::round(seconds * 100) / 100; };
    if (grip == Grip::outro) {
        model.setTrimSelection(SegueEditorModel::TrimSelection::trackA);
        // The dragging flag doubles as the marker for the first call; recording the start value on
        // later calls would add the distance again and again.
        if (!model.isDraggingTrimAHandle()) {
            model.setIsDraggingTrimAHandle(true);
            model.setTrimAHandleStartValue(model.trimTrackAEndSeconds());
        }
        // Dragging left trims more of A's end, hence the minus. From a trim of 1.50 s, moving 30
        // points left at 20 points per second gives 1.50 + 1.50 = 3.00 s, if the maximum allows
        // it.
        const double held = std::min(std::max(model.trimAHandleStartValue() - delta, 0.0), model.maxTrimTrackAEndSeconds());
        model.setTrimTrackAEndSeconds(inHundredths(held));
        return;
    }
    model.setTrimSelection(SegueEditorModel::TrimSelection::trackB);
    if (!model.isDraggingTrimBHandle()) {
        model.setIsDraggingTrimBHandle(true);
        model.setTrimBHandleStartValue(model.trimTrackBStartSeconds());
    }
    // The sign is opposite to the outro's: dragging right cuts more from the start of B.
    const double held = std::min(std::max(model.trimBHandleStartValue() + delta, 0.0), model.maxTrimTrackBStartSeconds());
    model.setTrimTrackBStartSeconds(inHundredths(held));
}

// Leaves the trim as the last dragChanged() set it. Clearing the flag makes the next drag record a
// fresh start value, so skipping this call would make that drag jump back to the old one.
void SegueTrimGrips::dragEnded(SegueEditorModel& model, Grip grip)
{
    if (grip == Grip::outro) {
        model.setIsDraggingTrimAHandle(false);
    } else {
        model.setIsDraggingTrimBHandle(false);
    }
}

bool SegueTrimGrips::isDragging(const SegueEditorModel& model, Grip grip)
{
    return grip == Grip::outro ? model.isDraggingTrimAHandle() : model.isDraggingTrimBHandle();
}

bool SegueTrimGrips::isHighlighted(const SegueEditorModel& model, Grip grip)
{
    return grip == Grip::outro ? model.isTrimAHighlighted() : model.isTrimBHighlighted();
}

QString SegueTrimGrips::captionTitle(Grip grip)
{
    return grip == Grip::outro ? QStringLiteral("TRIM OUTRO") : QStringLiteral("TRIM INTRO");
}

QString SegueTrimGrips::valueText(const SegueEditorModel& model, Grip grip)
{
    const double seconds = grip == Grip::outro ? model.trimTrackAEndSeconds() : model.trimTrackBStartSeconds();
    return QString::asprintf("%.2fs", seconds);
}

void SegueTrimGrips::paint(QPainter& painter, const SegueEditorModel& model, double pixelsPerSecond)
{
    // The intro is painted last and so lies on top, matching the hit tests, which try it first.
    for (Grip grip : {Grip::outro, Grip::intro}) {
        if (const std::optional<Geometry> parts = geometry(model, grip, pixelsPerSecond)) {
            paintGrip(painter, model, grip, *parts);
        }
    }
}

void SegueTrimGrips::paintGrip(QPainter& painter, const SegueEditorModel& model, Grip grip, const Geometry& geometry)
{
    const bool lit = isHighlighted(model, grip);
    painter.save();
    painter.fillRect(geometry.edgeLine, gripColor(grip, lit ? 0.95 : 0.6));

    // The capsule fits the content with its insets, centred in the badge's frame.
    const QFont title = titleFont();
    const QFont value = valueFont();
    const QString titleText = captionTitle(grip);
    const QString valueString = valueText(model, grip);
    // Title and value are stacked, so the wider of the two decides the width.
    const double textWidth = std::max(QFontMetricsF(title).horizontalAdvance(titleText),
        QFontMetricsF(value).horizontalAdvance(valueString));
    const double contentWidth = textWidth + kSymbolSpacing + kSymbolSize;
    // Capped at the badge's width, so the capsule never reaches outside the area that reacts to
    // the pointer.
    const double capsuleWidth = std::min(contentWidth + 2 * kBadgeInset, geometry.badge.width());
    QRectF capsule(0, 0, capsuleWidth, geometry.badge.height());
    capsule.moveCenter(geometry.badge.center());

    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // The glow: widening strokes fading out.
    const int rings = lit ? 4 : 2;
    // Goes from the widest stroke to the narrowest, so the stronger ones land on top. When lit,
    // the widths run 8, 6, 4, 2 while the opacity rises from 0.35 / 5 = 0.07 to 0.35 / 2 = 0.175.
    for (int ring = rings; ring >= 1; --ring) {
        painter.setPen(QPen(gripColor(grip, (lit ? 0.35 : 0.18) / (ring + 1)), 2.0 * ring));
        painter.drawPath(shape);
    }
    painter.fillPath(shape, gripColor(grip, lit ? 0.78 : 0.42));
    painter.setPen(QPen(gripColor(grip, lit ? 0.95 : 0.55), 1));
    painter.drawPath(shape);

    const QColor foreground(255, 255, 255, int(255 * (lit ? 0.95 : 0.82)));
    const QRectF content = capsule.adjusted(kBadgeInset, 0, -kBadgeInset, 0);
    // The symbol sits on the side nearest the grip's edge line, left for the intro and right for
    // the outro, and the text is aligned towards it.
    const bool symbolLeft = grip == Grip::intro;
    const QRectF symbolRect(symbolLeft ? content.left() : content.right() - kSymbolSize,
        content.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize);
    SymbolIcons::paint(painter, symbolRect, QStringLiteral("line.3.horizontal"), foreground);
    // Takes the symbol and its spacing off one side only; the 3 points at top and bottom keep the
    // two text lines off the capsule's rim.
    const QRectF text = symbolLeft ? content.adjusted(kSymbolSize + kSymbolSpacing, 3, 0, -3)
                                   : content.adjusted(0, 3, -(kSymbolSize + kSymbolSpacing), -3);
    const Qt::Alignment align = symbolLeft ? Qt::AlignLeft : Qt::AlignRight;
    painter.setPen(foreground);
    painter.setFont(title);
    painter.drawText(text, align | Qt::AlignTop, titleText);
    painter.setFont(value);
    painter.drawText(text, align | Qt::AlignBottom, valueString);
    painter.restore();
}

} // namespace kestovane
