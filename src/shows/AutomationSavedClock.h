#pragma once

#include "shows/AutomationClockSlot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One named clock of the clock library.
struct AutomationSavedClock {
    QUuid id = QUuid::createUuid();
    QString name;
    // Stored as "slots" (a name Qt keeps as a keyword).
    QList<AutomationClockSlot> clockSlots;
    // When the clock was last created, copied or stored.
    QDateTime updatedAt;

    // "No slots yet", or for example "3 slots, 2 music, 1 imaging" (always plural).
    QString summary() const;

    friend bool operator==(const AutomationSavedClock&, const AutomationSavedClock&) = default;

    // "id", "name", "slots" and "updatedAt" (seconds since 2001-01-01 UTC).
    static void encode(JsonWriter& writer, const AutomationSavedClock& clock);
    // All four members are required, and every member of every slot.
    static AutomationSavedClock decode(JsonReader& reader);
};

size_t qHash(const AutomationSavedClock& clock, size_t seed = 0) noexcept;

} // namespace kestovane
