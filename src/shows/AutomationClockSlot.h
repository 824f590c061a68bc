#pragma once

#include "shows/AutomationSlotKind.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// The category texts of clock positions.
inline constexpr char kAnyMusicCategory[] = "Any Music";
inline constexpr char kAnyImagingCategory[] = "Any Imaging";

// One position of an automation clock: due at a minute of the hour, asking for one item of a
// kind and category. A plain value: the minute is kept as given, without any range check, so a
// clock stores and shows what the operator entered.
struct AutomationClockSlot {
    QUuid id = QUuid::createUuid();
    int minute = 0;
    AutomationSlotKind kind = AutomationSlotKind::music;
    QString category;
    // Copied into the stop-after flag of the log entry a build makes for this position.
    bool stopAfter = false;

    // All five fields, the id too.
    friend bool operator==(const AutomationClockSlot&, const AutomationClockSlot&) = default;

    // The order of a clock: by minute, then by the kind's raw value ("Imaging" before "Music").
    // Use with a stable sort so that equal slots keep their order.
    static bool clockOrder(const AutomationClockSlot& a, const AutomationClockSlot& b);

    // "id" (upper-case UUID), "minute", "kind" (raw value), "category", "stopAfter".
    static void encode(JsonWriter& writer, const AutomationClockSlot& slot);
    // All five members are required; a kind text that names no kind fails.
    static AutomationClockSlot decode(JsonReader& reader);
};

inline size_t qHash(const AutomationClockSlot& slot, size_t seed = 0) noexcept
{
    return qHashMulti(seed, slot.id, slot.minute, int(slot.kind), slot.category, slot.stopAfter);
}

} // namespace kestovane
