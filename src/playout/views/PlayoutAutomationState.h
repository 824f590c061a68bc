#pragma once

#include <QString>

namespace kestovane {

// The automation state the log panel shows in its header. Until clock automation exists the
// settings read "off" and nothing builds; the panel's clear question already honours `enabled`.
struct PlayoutAutomationState {
    bool enabled = false;
    bool isBuilding = false;
    QString progressText;
    double progressValue = 0;
};

} // namespace kestovane
