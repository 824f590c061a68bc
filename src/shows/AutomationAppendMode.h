#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace kestovane {

// How a finished build goes into the log.
enum class AutomationAppendMode { replaceQueued, append };

// The stored and shown texts, in declaration order.
inline constexpr std::array<std::pair<AutomationAppendMode, const char*>, 2> kAutomationAppendModeNames{{
    {AutomationAppendMode::replaceQueued, "Replace queued"},
    {AutomationAppendMode::append, "Append"},
}};

// "Replace queued" or "Append".
QString rawValue(AutomationAppendMode mode);
// Exact, case-sensitive: "append" names no mode.
std::optional<AutomationAppendMode> automationAppendModeFromRawValue(QStringView text);
QList<AutomationAppendMode> allAutomationAppendModes();

} // namespace kestovane
