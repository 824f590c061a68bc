/*
 * Orders clock slots and carries them to and from JSON. Both directions go through one field
 * table, so a member added there is written and read alike.
 */
#include "shows/AutomationClockSlot.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

bool AutomationClockSlot::clockOrder(const AutomationClockSlot& a, const AutomationClockSlot& b)
{
    // A slot at minute 5 precedes one at minute 20 whatever their kinds; only equal minutes
    // compare the kind texts.
    if (a.minute != b.minute) {
        return a.minute < b.minute;
    }
    return rawValue(a.kind) < rawValue(b.kind);
}

namespace {

const RecordFields<AutomationClockSlot>& automationClockSlotFields()
{
    // Built on the first call and shared afterwards. Stored clocks carry these names, and as
    // required members they fail to decode after a rename.
    static const RecordFields<AutomationClockSlot> fields = RecordFields<AutomationClockSlot>()
        .required("id", &AutomationClockSlot::id)
        .required("minute", &AutomationClockSlot::minute)
        .requiredEnum("kind", &AutomationClockSlot::kind, kAutomationSlotKindNames)
        .required("category", &AutomationClockSlot::category)
        .required("stopAfter", &AutomationClockSlot::stopAfter);
    return fields;
}

} // namespace

void AutomationClockSlot::encode(JsonWriter& writer, const AutomationClockSlot& slot)
{
    automationClockSlotFields().encode(writer, slot);
}

AutomationClockSlot AutomationClockSlot::decode(JsonReader& reader)
{
    return automationClockSlotFields().decode(reader);
}

} // namespace kestovane
