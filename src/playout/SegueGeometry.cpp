#include "playout/SegueGeometry.h"

#include "playout/DurationText.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// `value` raised to `floor` when smaller; a value that is not a number counts as the floor too.
double atLeast(double value, double floor)
{
    return value >= floor ? value : floor;
}

bool isFinitePositive(double value)
{
    return std::isfinite(value) && value > 0;
}

// The shortest end any row gets, so a deck never seeks to or stops at the very start.
constexpr double kMinimumEnd = 0.15;
// How far a duration text of whole seconds may lie from the decoded length it rounds.
constexpr double kTextPrecision = 1.0;
// The shortest playable span a cross-fade is measured against.
constexpr double kMinimumSpan = 0.05;

} // namespace

SegueGeometry::SegueGeometry(const QList<PlayoutItem>& items, const QSet<QUuid>& automaticallyManagedSegueItemIDs,
    ReadLengths* kept)
    : m_items(items)
    , m_managedSegueItemIDs(automaticallyManagedSegueItemIDs)
    , m_keptLengths(kept)
{
}

namespace {

std::optional<double> scanLength(const PlayoutItem& item)
{
    return item.silenceScan ? std::optional<double>(item.silenceScan->duration) : std::nullopt;
}

// Whether `entry` was read from the row as it stands. The entry holds the text it read; a text
// that is the same string is the same text, and a short text that is not (a literal, a copy) is
// compared, which costs far less than reading it again.
bool readFrom(const SegueGeometry::ReadLengths::Entry& entry, const PlayoutItem& item)
{
    if (entry.itemID != item.id || entry.text.has_value() != item.duration.has_value()
        || (entry.text && !entry.text->isSharedWith(*item.duration) && *entry.text != *item.duration)) {
        return false;
    }
    const std::optional<double> scan = scanLength(item);
    if (!scan || !entry.scanLength) {
        return scan.has_value() == entry.scanLength.has_value();
    }
    return *scan == *entry.scanLength || (std::isnan(*scan) && std::isnan(*entry.scanLength));
}

// Rows added or taken away in one place shift every row after them: the entries move with their
// rows, so an edit in a long log reads only the rows it brought. Entries still checked by
// `readFrom` make any other change (several places at once) cost a reading, never a wrong length.
void alignWithRows(std::vector<std::optional<SegueGeometry::ReadLengths::Entry>>& entries, const QList<PlayoutItem>& items)
{
    const std::size_t count = std::size_t(items.size());
    if (entries.size() == count) {
        return;
    }
    const std::size_t common = std::min(entries.size(), count);
    std::size_t first = 0;
    while (first < common && entries[first] && entries[first]->itemID == items[qsizetype(first)].id) {
        ++first;
    }
    const auto at = entries.begin() + std::ptrdiff_t(first);
    if (count > entries.size()) {
        entries.insert(at, count - entries.size(), std::nullopt);
    } else {
        entries.erase(at, at + std::ptrdiff_t(entries.size() - count));
    }
}

} // namespace

std::optional<double> SegueGeometry::fileDuration(int index) const
{
    if (!isValidIndex(index)) {
        return std::nullopt;
    }
    const PlayoutItem& item = m_items[index];
    std::vector<std::optional<ReadLengths::Entry>>& rows = readLengths().rows;
    alignWithRows(rows, m_items);
    std::optional<ReadLengths::Entry>& known = rows[std::size_t(index)];
    if (!known || !readFrom(*known, item)) {
        known = ReadLengths::Entry{item.id, item.duration, scanLength(item), readFileDuration(item)};
    }
    return known->seconds;
}

std::optional<double> SegueGeometry::readFileDuration(const PlayoutItem& item) const
{
    std::optional<double> decoded;
    if (item.silenceScan && isFinitePositive(item.silenceScan->duration)) {
        decoded = item.silenceScan->duration;
    }
    std::optional<double> text;
    if (item.duration) {
        if (const auto seconds = durationSeconds(*item.duration); seconds && isFinitePositive(*seconds)) {
            text = seconds;
        }
    }
    if (!decoded || !text) {
        return decoded ? decoded : text;
    }
    // The text holds whole seconds, rounded either way: it only stands in for a length nobody
    // decoded. A text at least a second longer than the scan means the scan was cut short.
    return *text >= *decoded + kTextPrecision ? *text : *decoded;
}

std::optional<double> SegueGeometry::naturalEndTime(int index) const
{
    if (!isValidIndex(index)) {
        return std::nullopt;
    }
    const PlayoutItem& item = m_items[index];
    const double trimEnd = atLeast(item.defaultTrimEndSeconds, 0) + atLeast(item.segueToNext.trimTrackAEndSeconds, 0);
    const std::optional<double> length = fileDuration(index);
    if (item.isSong() && length) {
        return atLeast(*length - trimEnd, kMinimumEnd);
    }
    const double audibleEnd = item.silenceScan ? item.silenceScan->audioEndSeconds : 0.0;
    if (audibleEnd > 0) {
        double end = atLeast(audibleEnd - trimEnd, kMinimumEnd);
        if (length) {
            end = std::min(end, atLeast(*length - 0.05, kMinimumEnd));
        }
        return end;
    }
    if (length) {
        return atLeast(*length - trimEnd, kMinimumEnd);
    }
    return std::nullopt;
}

std::optional<double> SegueGeometry::segueEndTime(int index, const std::optional<SegueSettings>& segue) const
{
    if (!isValidIndex(index)) {
        return std::nullopt;
    }
    const PlayoutItem& item = m_items[index];
    const SegueSettings& settings = segue ? *segue : item.segueToNext;
    const std::optional<double> length = fileDuration(index);
    if (settings.mode == SegueSettings::Mode::transition && length && *length > 0) {
        const double trims = atLeast(settings.trimTrackAEndSeconds, 0) + atLeast(item.defaultTrimEndSeconds, 0);
        return atLeast(*length - trims, kMinimumEnd);
    }
    return naturalEndTime(index);
}

double SegueGeometry::leadingTrimSeconds(int index) const
{
    if (!isValidIndex(index)) {
        return 0;
    }
    const PlayoutItem& item = m_items[index];
    const double audibleStart = item.silenceScan ? atLeast(item.silenceScan->audioStartSeconds, 0) : 0.0;
    return std::max(audibleStart, atLeast(item.defaultTrimStartSeconds, 0));
}

double SegueGeometry::startTime(int index, const std::optional<SegueSettings>& incomingSegue) const
{
    if (!isValidIndex(index)) {
        return 0;
    }
    const std::optional<SegueSettings> incoming = incomingSegue ? incomingSegue : this->incomingSegue(index);
    const double position = leadingTrimSeconds(index) + (incoming ? atLeast(incoming->trimTrackBStartSeconds, 0) : 0.0);
    const std::optional<double> length = fileDuration(index);
    if (!length) {
        return atLeast(position, 0);
    }
    double start = position;
    if (const auto end = naturalEndTime(index)) {
        start = std::min(start, *end - 0.05);
    }
    return std::min(atLeast(start, 0), atLeast(*length - kMinimumEnd, 0));
}

std::optional<double> SegueGeometry::overlayStartOffset(int index, const std::optional<SegueSettings>& segue) const
{
    if (!segue && !isValidIndex(index + 1)) {
        return std::nullopt;
    }
    if (!segue && !isValidIndex(index)) {
        return std::nullopt;
    }
    const SegueSettings& settings = segue ? *segue : m_items[index].segueToNext;
    if (settings.mode == SegueSettings::Mode::overlay) {
        return atLeast(settings.overlayStartSeconds, 0);
    }
    if (!isValidIndex(index) || !m_items[index].isImaging()) {
        return std::nullopt;
    }
    const std::optional<double> end = segueEndTime(index, settings);
    if (!end || !(settings.overlapSeconds > *end)) {
        return std::nullopt;
    }
    return settings.overlapSeconds - *end;
}

double SegueGeometry::scheduledOverlapSeconds(int index) const
{
    if (!isValidIndex(index)) {
        return 0;
    }
    if (hasOverlaySegue(index)) {
        return atLeast(naturalEndTime(index).value_or(fileDuration(index).value_or(0.0)), 0);
    }
    return effectiveOverlapSeconds(index);
}

double SegueGeometry::effectiveOverlapSeconds(int index) const
{
    if (!isValidIndex(index) || hasOverlaySegue(index)) {
        return 0;
    }
    const PlayoutItem& item = m_items[index];
    const double overlap = atLeast(item.segueToNext.overlapSeconds, 0);
    if (!(overlap > 0)) {
        return 0;
    }
    const double end = segueEndTime(index).value_or(fileDuration(index).value_or(0.0));
    const double span = atLeast(end - leadingTrimSeconds(index), kMinimumSpan);
    double cap = span;
    if (m_managedSegueItemIDs.contains(item.id)) {
        const double tailGuard = std::clamp(0.15 * span, 0.05, 0.35);
        cap = atLeast(span - tailGuard, 0);
    }
    return std::min(cap, overlap);
}

bool SegueGeometry::hasOverlaySegue(int index) const
{
    return isValidIndex(index) && m_items[index].segueToNext.mode == SegueSettings::Mode::overlay;
}

std::optional<int> SegueGeometry::carrierAfter(int index) const
{
    int at = index + 1;
    while (hasOverlaySegue(at)) {
        ++at;
    }
    return isValidIndex(at) ? std::optional<int>(at) : std::nullopt;
}

int SegueGeometry::overlayRunStart(int index) const
{
    int first = index;
    while (hasOverlaySegue(first - 1)) {
        --first;
    }
    return first;
}

std::vector<int> SegueGeometry::overlaysLaidOver(int carrierIndex) const
{
    std::vector<int> overlays;
    if (!isValidIndex(carrierIndex) || hasOverlaySegue(carrierIndex)) {
        return overlays;
    }
    for (int at = overlayRunStart(carrierIndex); at < carrierIndex; ++at) {
        overlays.push_back(at);
    }
    return overlays;
}

std::optional<SegueGeometry::OverlayPair> SegueGeometry::overlayPair(int index) const
{
    if (!isValidIndex(index) || !hasOverlaySegue(index + 1)) {
        return std::nullopt;
    }
    if (const std::optional<int> carrier = carrierAfter(index + 1)) {
        return OverlayPair{index + 1, *carrier};
    }
    return std::nullopt;
}

std::optional<int> SegueGeometry::nextPlayableIndex(int index) const
{
    if (!isValidIndex(index) || !isValidIndex(index + 1)) {
        return std::nullopt;
    }
    if (const auto pair = overlayPair(index)) {
        return pair->carrier;
    }
    if (hasOverlaySegue(index) || !hasOverlaySegue(index + 1)) {
        return index + 1;
    }
    return std::nullopt; // the rows after it are overlays with nothing to carry them
}

std::optional<int> SegueGeometry::audioCarrierIndex(int index) const
{
    if (!isValidIndex(index)) {
        return std::nullopt;
    }
    if (!hasOverlaySegue(index)) {
        return index;
    }
    return carrierAfter(index);
}

std::optional<SegueSettings> SegueGeometry::incomingSegue(int index) const
{
    if (!isValidIndex(index) || index == 0) {
        return std::nullopt;
    }
    // Over the overlays laid over the row, to the row that hands over to it.
    const int first = overlayRunStart(index);
    if (first < index && first >= 1) {
        return m_items[first - 1].segueToNext;
    }
    return m_items[index - 1].segueToNext;
}

float SegueGeometry::segueGain(int index, const std::optional<SegueSettings>& incomingSegue) const
{
    double gain = 1.0;
    if (incomingSegue) {
        gain = incomingSegue->trackBGain;
    } else if (isValidIndex(index)) {
        gain = m_items[index].segueToNext.trackAGain;
    }
    if (!std::isfinite(gain)) {
        return 1.0f;
    }
    return float(std::clamp(gain, 0.0, 10.0));
}

bool SegueGeometry::isManagedSegueEquivalent(int index) const
{
    if (!isValidIndex(index)) {
        return false;
    }
    const PlayoutItem& item = m_items[index];
    return item.segueToNext == SegueSettings::defaultSegue() || m_managedSegueItemIDs.contains(item.id);
}

} // namespace kestovane
