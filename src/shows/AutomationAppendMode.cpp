/*
 * Converts the append mode to and from text through the one name table in the header.
 */
#include "shows/AutomationAppendMode.h"

#include "platform/foundation/JsonConventions.h"

namespace kestovane {

QString rawValue(AutomationAppendMode mode)
{
    return QString::fromLatin1(enumName(kAutomationAppendModeNames, mode));
}

std::optional<AutomationAppendMode> automationAppendModeFromRawValue(QStringView text)
{
    return enumFromName(kAutomationAppendModeNames, text);
}

// Listed by hand, so a new mode needs an entry here as well as in the table.
QList<AutomationAppendMode> allAutomationAppendModes()
{
    return {AutomationAppendMode::replaceQueued, AutomationAppendMode::append};
}

} // namespace kestovane
