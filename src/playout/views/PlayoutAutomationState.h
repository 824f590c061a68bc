#pragma once

#include <QString>

namespace kestovane {

// The automation state the log panel shows in its header, as its AutomationController reports it:
// the switch, and the progress line while a pass runs.
struct PlayoutAutomationState {
    bool enabled = false;
    bool isBuilding = false;
    QString progressText;
    double progressValue = 0;
};

} // namespace kestovane
