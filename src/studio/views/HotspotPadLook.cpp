/*
 * Maps a pad's record and playing flag to the texts, colours and symbol to show, filling in a
 * default where the record has no value. It keeps no state, so equal input gives an equal look.
 */
#include "studio/views/HotspotPadLook.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"

#include <cmath>

namespace kestovane {

namespace {

const QString kHint = QStringLiteral("Drop a song or imaging item here. Press to restart playback.");

} // namespace

QString HotspotPadLook::percentText(double volume)
{
    // Tested before formatting, which would otherwise print words such as "nan" or "inf".
    if (std::isnan(volume) || volume == INFINITY) {
        return QStringLiteral("100%");
    }
    if (volume == -INFINITY) {
        return QStringLiteral("0%");
    }
    // Cut before formatting, because 'f' with 0 decimals rounds: 87.6 would read "88%" instead of
    // "87%".
    return QString::number(std::trunc(volume), 'f', 0) + u'%';
}

HotspotPadLook HotspotPadLook::of(const HotspotSlot& slot, bool isPlaying)
{
    HotspotPadLook look;
    look.color = colorFromHex(slot.colorHex).value_or(namedColor(NamedColor::accent));
    look.fillOpacity = isPlaying ? kPlayingFillOpacity : kIdleFillOpacity;
    look.title = slot.title.isEmpty() ? QStringLiteral("Hotspot") : slot.title;
    look.symbol = isPlaying ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("bolt.fill");
    look.symbolColor = isPlaying ? look.color : namedColor(NamedColor::secondaryLabel);
    look.itemLine = slot.itemTitle.value_or(QStringLiteral("Drop audio here"));
    look.itemColor = namedColor(slot.hasAudio() ? NamedColor::primaryLabel : NamedColor::secondaryLabel);
    look.volumeText = percentText(slot.volume);
    look.actionText = HotspotSlot::label(slot.secondaryAction);
    look.accessibleName = look.title;
    const QString value = slot.hasAudio() ? look.itemLine : QStringLiteral("Empty");
    // An empty pad is announced as "Empty" followed by the hint, not with the placeholder from its
    // item line.
    look.accessibleDescription = value + QStringLiteral(". ") + kHint;
    return look;
}

} // namespace kestovane
