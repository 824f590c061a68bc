#pragma once

#include "streaming/BroadcastServerConfig.h"
#include "streaming/BroadcastStreamConfig.h"

#include <optional>

namespace kestovane {

class UserDefaults;

// The safety centre's reading of the saved streaming profiles: the selected profile (or the first
// when the selection names none), and that profile converted for the streaming service. Reads the
// defaults afresh on every call and never writes them. The password comes from the keyring lookup
// and goes nowhere but the returned config.
using SafetyBroadcastConfig = BroadcastServerConfig;

class SafetyStreamProfileReader {
public:
    static std::optional<SafetyBroadcastConfig> selectedSafetyBroadcastConfig(const UserDefaults& defaults);
    static std::optional<BroadcastStreamConfig> selectedStreamConfig(const UserDefaults& defaults);
    static BroadcastStreamConfig streamConfig(const SafetyBroadcastConfig& profile);
};

} // namespace kestovane
