/*
 * Works out the texts, symbols and colours shown for a saved segue and its items. Lengths flow
 * from knownLength() for one item through totalDurationText() into detailTags(), with the
 * voice-track file lengths supplied by the caller as a function. Nothing is cached, so a length
 * that becomes known later appears when the texts are asked for again.
 */
#include "library/views/SavedSegueDetails.h"

#include "platform/views/NamedColor.h"

#include <algorithm>
#include <cmath>

namespace kestovane::SavedSegueDetails {
namespace {

// Sums beyond this many seconds have no whole number of seconds to show.
constexpr double kLargestShownSeconds = 9.0e15;

// An unset flag counts as false.
bool isSet(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

} // namespace

std::optional<double> knownLength(const ShowSnapshotItem& item, const VoiceTrackLength& voiceTrackLength)
{
    // A trim length of 0 or less is treated as unknown and falls through to the next source.
    if (item.silenceTrimDuration && *item.silenceTrimDuration > 0) {
        return item.silenceTrimDuration;
    }
    // An empty std::function must not be called, so a caller without file lengths may pass one.
    if (item.isVoiceTrack.value_or(false) && voiceTrackLength) {
        if (const std::optional<double> seconds = voiceTrackLength(item.url); seconds && *seconds > 0) {
            return seconds;
        }
    }
    return item.duration ? minutesAndSecondsText(*item.duration) : std::nullopt;
}

std::optional<double> minutesAndSecondsText(const QString& text)
{
    QList<double> numbers;
    // Empty parts and parts that are not numbers are skipped before counting: "3:45" and ":3:45"
    // both give 225 seconds, while "1:02:03" has three numbers and gives none.
    for (const QString& part : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (ok) {
            numbers.append(value);
        }
    }
    if (numbers.size() != 2) {
        return std::nullopt;
    }
    return numbers.at(0) * 60 + numbers.at(1);
}

QString totalDurationText(const SavedSegueRecord& record, const VoiceTrackLength& voiceTrackLength)
{
    double sum = 0;
    bool anyKnown = false;
    for (const ShowSnapshotItem& item : record.items) {
        // Items of unknown length add nothing, so the total may cover just some of the items.
        if (const std::optional<double> seconds = knownLength(item, voiceTrackLength)) {
            sum += *seconds;
            anyKnown = true;
        }
    }
    // The negated comparisons also catch NaN, for which each comparison is false. The upper bound
    // keeps the conversion to qint64 below in range.
    if (!anyKnown || !(sum > 0) || !(sum < kLargestShownSeconds)) {
        return QStringLiteral("--:--");
    }
    // Fractions are cut off, not rounded: 3725.9 seconds gives 3725, shown as "62:05".
    const qint64 whole = qint64(sum);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QStringList detailTags(const SavedSegueRecord& record, const VoiceTrackLength& voiceTrackLength)
{
    const qsizetype count = record.items.size();
    QStringList tags{QStringLiteral("%1 item%2").arg(count).arg(count == 1 ? "" : "s"),
        totalDurationText(record, voiceTrackLength)};
    // Without this return an empty record would get "No metadata", since no item would contradict
    // it.
    if (record.items.isEmpty()) {
        return tags;
    }
    const auto any = [&](auto rule) { return std::any_of(record.items.cbegin(), record.items.cend(), rule); };
    if (any([](const ShowSnapshotItem& item) { return item.segueToNext.mode == SegueSettings::Mode::overlay; })) {
        tags << QStringLiteral("Overlay");
    }
    if (any([](const ShowSnapshotItem& item) {
            return isSet(item.voiceTrackDuckingEnabled) || item.segueToNext.overlayDuckingEnabled;
        })) {
        tags << QStringLiteral("Ducking");
    }
    // Needs publishMetadata to be explicitly false on each item; an unset value differs from false
    // and so prevents the tag.
    if (!any([](const ShowSnapshotItem& item) { return item.publishMetadata != std::optional<bool>(false); })) {
        tags << QStringLiteral("No metadata");
    }
    if (any([](const ShowSnapshotItem& item) { return isSet(item.isVoiceTrack); })) {
        tags << QStringLiteral("VT");
    }
    return tags;
}

QString itemKindSymbol(const ShowSnapshotItem& item)
{
    if (isSet(item.isVoiceTrack)) {
        return QStringLiteral("mic.fill");
    }
    return item.itemType == QLatin1String("imaging") ? QStringLiteral("waveform") : QStringLiteral("music.note");
}

// Unlike the symbol, the colour depends on the segue too: a song with an overlay segue keeps
// "music.note" but turns green.
QColor itemKindColor(const ShowSnapshotItem& item)
{
    if (isSet(item.isVoiceTrack)) {
        return namedColor(NamedColor::purple);
    }
    if (item.segueToNext.mode == SegueSettings::Mode::overlay) {
        return namedColor(NamedColor::green);
    }
    return namedColor(item.itemType == QLatin1String("imaging") ? NamedColor::orange : NamedColor::blue);
}

QString thumbnailCacheKey(const SavedSegueRecord& record, int index)
{
    // The index is the item's place in the record, so the key names a position and not the item's
    // content.
    return QStringLiteral("saved-%1-%2").arg(record.id.toString(QUuid::WithoutBraces).toUpper()).arg(index);
}

} // namespace kestovane::SavedSegueDetails
