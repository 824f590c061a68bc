#pragma once

#include "studio/HotspotSlot.h"

#include <QColor>
#include <QString>

namespace kestovane {

// What one pad of the hotspot wall shows for its record and whether it sounds: the texts, the
// colours and the symbol, worked out apart from the painting so that tests read them directly.
struct HotspotPadLook {
    static constexpr double kIdleFillOpacity = 0.13;
    static constexpr double kPlayingFillOpacity = 0.26;
    static constexpr double kProgressOpacity = 0.32;
    static constexpr double kOutlineOpacity = 0.45;

    QColor color; // the pad colour C: colorHex, else the accent colour
    double fillOpacity = kIdleFillOpacity;
    QString title; // "Hotspot" for an empty title
    QString symbol;
    QColor symbolColor;
    QString itemLine;
    QColor itemColor;
    QString volumeText;
    QString actionText;
    QString accessibleName;
    QString accessibleDescription;

    static HotspotPadLook of(const HotspotSlot& slot, bool isPlaying);
    // The volume as a whole percent, the fraction cut off ("87%"); a volume that is not finite
    // shows what it plays at: NaN and +∞ "100%", −∞ "0%".
    static QString percentText(double volume);
};

} // namespace kestovane
