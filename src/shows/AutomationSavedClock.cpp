/*
 * Gives a saved clock its summary line, its JSON form and its hash. Encoding and decoding share
 * one field table, so the two cannot disagree on member names.
 */
#include "shows/AutomationSavedClock.h"

#include "platform/foundation/RecordFields.h"

#include <algorithm>

namespace kestovane {

QString AutomationSavedClock::summary() const
{
    if (clockSlots.isEmpty()) {
        return QStringLiteral("No slots yet");
    }
    const auto music = std::count_if(clockSlots.begin(), clockSlots.end(),
        [](const AutomationClockSlot& slot) { return slot.kind == AutomationSlotKind::music; });
    // Every slot that is not music counts as imaging, so a further kind would be counted here too.
    const auto imaging = clockSlots.size() - music;
    return QStringLiteral("%1 slots, %2 music, %3 imaging").arg(clockSlots.size()).arg(music).arg(imaging);
}

namespace {

const RecordFields<AutomationSavedClock>& automationSavedClockFields()
{
    using Clock = AutomationSavedClock;
    // Built at the first call and kept; the language runs this initialisation once even when
    // several threads arrive together.
    static const RecordFields<Clock> fields = RecordFields<Clock>()
        .required("id", &Clock::id)
        .required("name", &Clock::name)
        .records("slots", &Clock::clockSlots, &AutomationClockSlot::encode, &AutomationClockSlot::decode)
        .required("updatedAt", &Clock::updatedAt);
    return fields;
}

} // namespace

void AutomationSavedClock::encode(JsonWriter& writer, const AutomationSavedClock& clock)
{
    automationSavedClockFields().encode(writer, clock);
}

AutomationSavedClock AutomationSavedClock::decode(JsonReader& reader)
{
    return automationSavedClockFields().decode(reader);
}

size_t qHash(const AutomationSavedClock& clock, size_t seed) noexcept
{
    seed = qHashMulti(seed, clock.id, clock.name, clock.updatedAt);
    // Continues from the seed of the other three members, so the hash covers the four that
    // equality compares, and the order of the slots matters.
    return qHashRange(clock.clockSlots.begin(), clock.clockSlots.end(), seed);
}

} // namespace kestovane
