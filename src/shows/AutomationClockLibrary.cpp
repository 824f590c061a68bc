/*
 * Keeps the saved clocks, the ID of the active one and their stored JSON form. load() decodes the
 * stored bytes, or starts from the settings' clock, and passes the result through ensureValid(),
 * so that the list has a clock and the active ID names one. Adding, duplicating, deleting and
 * storing a clock change the object in memory; save() has to follow for the change to last.
 */
#include "shows/AutomationClockLibrary.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "shows/DefaultsRecordStore.h"
#include "shows/PlayoutAutomationSettings.h"

#include <algorithm>

namespace kestovane {

namespace {

// The check handed to the store asks more than load() does: bytes must decode and also be whole(),
// while load() takes whatever clocks could be read.
DefaultsRecordStore libraryStore()
{
    return DefaultsRecordStore(QLatin1String(AutomationClockLibrary::kStorageKey), [](const QByteArray& bytes) {
        const auto decoded = AutomationClockLibrary::decodeStored(bytes);
        return decoded && decoded->whole();
    });
}

// The ID is not set here; callers rely on the one a newly made AutomationSavedClock already has.
AutomationSavedClock newClock(const QString& name, QList<AutomationClockSlot> clockSlots)
{
    AutomationSavedClock clock;
    clock.name = name;
    clock.clockSlots = std::move(clockSlots);
    clock.updatedAt = Clock::shared().now();
    return clock;
}

} // namespace

AutomationSavedClock AutomationClockLibrary::clockFromSettings(const PlayoutAutomationSettings& settings)
{
    return newClock(settings.clockName, settings.clockSlots);
}

AutomationClockLibrary AutomationClockLibrary::load(const PlayoutAutomationSettings& settings)
{
    const std::optional<QByteArray> bytes = libraryStore().storedBytes();
    // Absent bytes and bytes that do not decode end in the same fallback, a single clock made from
    // the settings.
    std::optional<StoredClockLibrary> decoded = bytes ? decodeStored(*bytes) : std::nullopt;
    AutomationClockLibrary library;
    if (decoded) {
        library = std::move(decoded->library);
    } else {
        library.clocks = {clockFromSettings(settings)};
    }
    // Needed after a successful decode too: the stored list may be empty, or the active ID may
    // name a clock that was skipped.
    library.ensureValid(settings);
    return library;
}

void AutomationClockLibrary::save() const
{
    // When encoding fails nothing is written, so the earlier stored bytes stay as they are.
    if (const std::optional<QByteArray> bytes = encodeStored(*this)) {
        libraryStore().write(*bytes);
    }
}

void AutomationClockLibrary::ensureValid(const PlayoutAutomationSettings& settings)
{
    // Has to come before the active clock is settled, because first() below needs a list that is
    // not empty.
    if (clocks.isEmpty()) {
        clocks = {clockFromSettings(settings)};
    }
    if (activeClock()) {
        return;
    }
    activeClockID = clocks.first().id;
}

// The pointer leads into the clocks list, so use it before anything is added or removed; either
// can move the elements.
AutomationSavedClock* AutomationClockLibrary::activeClock()
{
    if (!activeClockID) {
        return nullptr;
    }
    const auto found = std::find_if(clocks.begin(), clocks.end(),
        [&](const AutomationSavedClock& clock) { return clock.id == *activeClockID; });
    return found == clocks.end() ? nullptr : &*found;
}

void AutomationClockLibrary::storeActiveClock(const PlayoutAutomationSettings& settings)
{
    AutomationSavedClock* clock = activeClock();
    if (!clock) {
        return;
    }
    // A name of spaces alone counts as blank; another name is kept as typed, without trimming.
    const bool blank = settings.clockName.trimmed().isEmpty();
    clock->name = blank ? QStringLiteral("Untitled Clock") : settings.clockName;
    clock->clockSlots = settings.clockSlots;
    clock->updatedAt = Clock::shared().now();
}

QUuid AutomationClockLibrary::addClock(const QString& name)
{
    const AutomationSavedClock clock = newClock(name, {});
    clocks.append(clock);
    activeClockID = clock.id;
    return clock.id;
}

std::optional<QUuid> AutomationClockLibrary::duplicateActiveClock()
{
    const AutomationSavedClock* original = activeClock();
    if (!original) {
        return std::nullopt;
    }
    QList<AutomationClockSlot> clockSlots = original->clockSlots;
    for (AutomationClockSlot& slot : clockSlots) {
        // Each copied slot gets its own ID, so that it cannot be mistaken for the slot it came
        // from.
        slot.id = QUuid::createUuid();
    }
    // Takes the name from the original before the append below, which may move the list and leave
    // that pointer dangling.
    const AutomationSavedClock copy = newClock(original->name + QStringLiteral(" Copy"), std::move(clockSlots));
    clocks.append(copy);
    activeClockID = copy.id;
    return copy.id;
}

// Returns the ID that is active afterwards, not the one removed. No value means that no ID was
// active and nothing changed.
std::optional<QUuid> AutomationClockLibrary::deleteActiveClock()
{
    if (!activeClockID) {
        return std::nullopt;
    }
    const QUuid removed = *activeClockID;
    const auto first = std::find_if(clocks.begin(), clocks.end(),
        [&](const AutomationSavedClock& clock) { return clock.id == removed; });
    // Found before the removal, so that a neighbour can take over. With three clocks, deleting
    // index 1 activates the one that was at 2, and deleting index 2 activates the one at 1. An ID
    // that matches no clock gives 0: nothing is removed and the first clock becomes active.
    const qsizetype position = first == clocks.end() ? 0 : first - clocks.begin();
    clocks.removeIf([&](const AutomationSavedClock& clock) { return clock.id == removed; });
    if (clocks.isEmpty()) {
        clocks = {newClock(QStringLiteral("Clock 1"), {})};
    }
    activeClockID = clocks.at(std::min(position, clocks.size() - 1)).id;
    return activeClockID;
}

std::optional<StoredClockLibrary> AutomationClockLibrary::decodeStored(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    if (!tree->ok() || !tree->root().isObject()) {
        return std::nullopt;
    }
    const JsonNode root = tree->root();
    const std::optional<JsonNode> clocks = root.member(QStringLiteral("clocks"));
    // Without a clocks array the whole decode fails, whereas a record that cannot be read is only
    // counted as skipped.
    if (!clocks || !clocks->isArray()) {
        return std::nullopt;
    }
    StoredClockLibrary decoded;
    const DecodedRecords<AutomationSavedClock> records = decodeRecordList(*clocks, &AutomationSavedClock::decode);
    decoded.library.clocks = records.records;
    decoded.skippedClocks = records.skipped;
    const std::optional<JsonNode> active = root.member(QStringLiteral("activeClockID"));
    // A missing or null ID just means that none is active. The unreadable flag is set only when a
    // value is there and does not decode.
    if (active && !active->isNull()) {
        decoded.library.activeClockID = JsonCodec<QUuid>::decode(*active);
        decoded.activeClockIDUnreadable = !decoded.library.activeClockID;
    }
    return decoded;
}

std::optional<QByteArray> AutomationClockLibrary::encodeStored(const AutomationClockLibrary& library)
{
    JsonWriter writer;
    writer.setOptional("activeClockID", library.activeClockID)
        .setRecords("clocks", library.clocks, &AutomationSavedClock::encode);
    if (!writer.ok()) {
        return std::nullopt;
    }
    return toCompactJson(writer.object());
}

size_t qHash(const AutomationClockLibrary& library, size_t seed) noexcept
{
    // Hashing has_value() as well separates no active ID from a null one, which value_or() makes
    // look the same.
    seed = qHashMulti(seed, library.activeClockID.value_or(QUuid()), library.activeClockID.has_value());
    return qHashRange(library.clocks.begin(), library.clocks.end(), seed);
}

} // namespace kestovane
