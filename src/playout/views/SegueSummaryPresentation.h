#pragma once

#include "analysis/SegueSettings.h"
#include "playout/PlayoutItem.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kestovane {

// What the thin row between two log rows shows about the hand-over: grey and faint for the
// default segue, orange for an edited transition, pink for an overlay; and the overlay item laid
// over the hand-over, when there is one. Colours carry their opacity.
struct SegueSummaryPresentation {
    bool isDefaultSegue = true;
    QColor tint;
    QString iconSymbol;
    QString summaryText;
    QColor tickColor;          // tick and hairline
    QColor chipBackground;
    QColor chipOutline;
    std::optional<QString> overlayText; // "<title> @ +4.3s"
    QString help;
};

SegueSummaryPresentation presentSegue(const SegueSettings& segue, const std::optional<PlayoutItem>& attachedOverlay);

} // namespace kestovane
