/*
 * Converts slot kinds to their texts and back through one shared name table, and lists the kinds.
 */
#include "shows/AutomationSlotKind.h"

#include "platform/foundation/JsonConventions.h"

namespace kestovane {

QString rawValue(AutomationSlotKind kind)
{
    return QString::fromLatin1(enumName(kAutomationSlotKindNames, kind));
}

std::optional<AutomationSlotKind> automationSlotKindFromRawValue(QStringView text)
{
    return enumFromName(kAutomationSlotKindNames, text);
}

QList<AutomationSlotKind> allAutomationSlotKinds()
{
    // Written out by hand, so a new kind must be added here as well as to the name table.
    return {AutomationSlotKind::music, AutomationSlotKind::imaging};
}

} // namespace kestovane
