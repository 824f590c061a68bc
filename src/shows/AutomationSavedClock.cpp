#include "shows/AutomationSavedClock.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <algorithm>

namespace kestovane {

QString AutomationSavedClock::summary() const
{
    if (clockSlots.isEmpty()) {
        return QStringLiteral("No slots yet");
    }
    const auto music = std::count_if(clockSlots.begin(), clockSlots.end(),
        [](const AutomationClockSlot& slot) { return slot.kind == AutomationSlotKind::music; });
    const auto imaging = clockSlots.size() - music;
    return QStringLiteral("%1 slots, %2 music, %3 imaging").arg(clockSlots.size()).arg(music).arg(imaging);
}

void AutomationSavedClock::encode(JsonWriter& writer, const AutomationSavedClock& clock)
{
    writer.set("id", clock.id)
        .set("name", clock.name)
        .setRecords("slots", clock.clockSlots, &AutomationClockSlot::encode)
        .set("updatedAt", clock.updatedAt);
}

AutomationSavedClock AutomationSavedClock::decode(JsonReader& reader)
{
    AutomationSavedClock clock;
    clock.id = reader.required<QUuid>("id");
    clock.name = reader.required<QString>("name");
    clock.clockSlots = reader.requiredRecords("slots", &AutomationClockSlot::decode);
    clock.updatedAt = reader.required<QDateTime>("updatedAt");
    return clock;
}

size_t qHash(const AutomationSavedClock& clock, size_t seed) noexcept
{
    seed = qHashMulti(seed, clock.id, clock.name, clock.updatedAt);
    return qHashRange(clock.clockSlots.begin(), clock.clockSlots.end(), seed);
}

} // namespace kestovane
