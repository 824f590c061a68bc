/*
 * Sorts a saved segue into fixed groups and gives each group its name, symbol and colour.
 * Membership is worked out from the record's items as a bit mask in memberships(), and both
 * matches() and primary() read that mask, so a rule changed there moves the filter, the counts and
 * the card tint together. Nothing is stored here: each call scans the record's items afresh.
 */
#include "library/views/SavedSegueCategory.h"

#include "platform/views/NamedColor.h"

#include <algorithm>

namespace kestovane::SavedSegueCategories {
namespace {

// The enumerator's value is the bit position: voiceTracks gives 2, overlays gives 16.
// SavedSegueFilter repeats this shift on its own, so the two must change together.
constexpr unsigned bit(SavedSegueCategory category)
{
    return 1u << unsigned(category);
}

bool isVoiceTrack(const ShowSnapshotItem& item)
{
    return item.isVoiceTrack.value_or(false);
}

bool isOverlay(const ShowSnapshotItem& item)
{
    return item.segueToNext.mode == SegueSettings::Mode::overlay;
}

} // namespace

QString rawValue(SavedSegueCategory category)
{
    switch (category) {
    case SavedSegueCategory::all:
        return QStringLiteral("All");
    case SavedSegueCategory::voiceTracks:
        return QStringLiteral("Voice Tracks");
    case SavedSegueCategory::sweepers:
        return QStringLiteral("Sweepers");
    case SavedSegueCategory::songs:
        return QStringLiteral("Songs");
    case SavedSegueCategory::overlays:
        return QStringLiteral("Overlays");
    }
    // Reached just for a value outside the enum; the switch has no default.
    return QString();
}

// Compares against rawValue() itself, so parsing follows any change to the names. The match is
// exact, case included: "songs" gives none.
std::optional<SavedSegueCategory> fromRawValue(const QString& text)
{
    const auto found = std::find_if(allCases.begin(), allCases.end(),
        [&](SavedSegueCategory category) { return rawValue(category) == text; });
    return found == allCases.end() ? std::nullopt : std::optional<SavedSegueCategory>(*found);
}

QString symbol(SavedSegueCategory category)
{
    switch (category) {
    case SavedSegueCategory::all:
        return QStringLiteral("rectangle.stack.fill");
    case SavedSegueCategory::voiceTracks:
        return QStringLiteral("mic.fill");
    case SavedSegueCategory::sweepers:
        return QStringLiteral("waveform");
    case SavedSegueCategory::songs:
        return QStringLiteral("music.note");
    case SavedSegueCategory::overlays:
        return QStringLiteral("square.2.layers.3d");
    }
    return QString();
}

QColor color(SavedSegueCategory category)
{
    switch (category) {
    case SavedSegueCategory::all:
        return namedColor(NamedColor::accent);
    case SavedSegueCategory::voiceTracks:
        return namedColor(NamedColor::purple);
    case SavedSegueCategory::sweepers:
        return namedColor(NamedColor::orange);
    case SavedSegueCategory::songs:
        return namedColor(NamedColor::blue);
    case SavedSegueCategory::overlays:
        return namedColor(NamedColor::green);
    }
    return namedColor(NamedColor::accent);
}

unsigned memberships(const SavedSegueRecord& record)
{
    unsigned bits = bit(SavedSegueCategory::all);
    for (const ShowSnapshotItem& item : record.items) {
        if (isVoiceTrack(item)) {
            // A voice track is not also counted as a sweeper when its type is "imaging", but the
            // separate test below still makes it a song when its type is "song".
            bits |= bit(SavedSegueCategory::voiceTracks);
        } else if (item.itemType == QLatin1String("imaging")) {
            bits |= bit(SavedSegueCategory::sweepers);
        }
        if (item.itemType == QLatin1String("song")) {
            bits |= bit(SavedSegueCategory::songs);
        }
        // Independent of the item's kind: a song with an overlay segue followed by an imaging item
        // gives 1 + 8 + 16 + 4 = 29.
        if (isOverlay(item)) {
            bits |= bit(SavedSegueCategory::overlays);
        }
    }
    return bits;
}

bool matches(SavedSegueCategory category, const SavedSegueRecord& record)
{
    return (memberships(record) & bit(category)) != 0;
}

SavedSegueCategory primary(const SavedSegueRecord& record)
{
    const unsigned bits = memberships(record);
    // The order of this list is the priority, and differs from allCases. For the mask 29 overlays
    // is met before sweepers and songs, so it wins.
    for (SavedSegueCategory category : {SavedSegueCategory::voiceTracks, SavedSegueCategory::overlays,
             SavedSegueCategory::sweepers, SavedSegueCategory::songs}) {
        if (bits & bit(category)) {
            return category;
        }
    }
    return SavedSegueCategory::all;
}

} // namespace kestovane::SavedSegueCategories
