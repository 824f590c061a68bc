#include "shows/AutomationClockSlot.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

bool AutomationClockSlot::clockOrder(const AutomationClockSlot& a, const AutomationClockSlot& b)
{
    if (a.minute != b.minute) {
        return a.minute < b.minute;
    }
    return rawValue(a.kind) < rawValue(b.kind);
}

void AutomationClockSlot::encode(JsonWriter& writer, const AutomationClockSlot& slot)
{
    writer.set("id", slot.id)
        .set("minute", slot.minute)
        .setEnum("kind", slot.kind, kAutomationSlotKindNames)
        .set("category", slot.category)
        .set("stopAfter", slot.stopAfter);
}

AutomationClockSlot AutomationClockSlot::decode(JsonReader& reader)
{
    AutomationClockSlot slot;
    slot.id = reader.required<QUuid>("id");
    slot.minute = reader.required<int>("minute");
    slot.kind = reader.requiredEnum("kind", kAutomationSlotKindNames);
    slot.category = reader.required<QString>("category");
    slot.stopAfter = reader.required<bool>("stopAfter");
    return slot;
}

} // namespace kestovane
