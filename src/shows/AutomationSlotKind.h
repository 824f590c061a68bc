#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace kestovane {

// What a clock position asks for: one song or one imaging item.
enum class AutomationSlotKind { music, imaging };

// The stored and shown texts, in declaration order.
inline constexpr std::array<std::pair<AutomationSlotKind, const char*>, 2> kAutomationSlotKindNames{{
    {AutomationSlotKind::music, "Music"},
    {AutomationSlotKind::imaging, "Imaging"},
}};

// "Music" or "Imaging".
QString rawValue(AutomationSlotKind kind);
// Exact, case-sensitive; any other text gives nothing.
std::optional<AutomationSlotKind> automationSlotKindFromRawValue(QStringView text);
QList<AutomationSlotKind> allAutomationSlotKinds();

} // namespace kestovane
