#pragma once

#include "studio/OnAirSafetyLevel.h"

#include <QString>
#include <QUuid>

namespace kestovane {

// One row of the preflight checklist. Every evaluation gives every row a new id.
struct OnAirSafetyCheck {
    QUuid id;
    QString title;
    QString detail;
    OnAirSafetyLevel level = OnAirSafetyLevel::ok;
};

} // namespace kestovane
