#pragma once

#include <optional>

namespace kestovane {

// The verdict of one preflight check, ordered: the worst level is the highest.
enum class OnAirSafetyLevel { ok = 0, warning = 1, actionNeeded = 2 };

inline std::optional<OnAirSafetyLevel> onAirSafetyLevelFromRaw(int raw)
{
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return OnAirSafetyLevel(raw);
}

} // namespace kestovane
