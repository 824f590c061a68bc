#pragma once

#include "studio/HotspotSlot.h"

#include <QList>
#include <QString>

namespace kestovane {

class UserDefaults;

// The hotspot wall's three preferences in the user defaults: the pad list as JSON data under
// "hotspotSlots", "hotspotsEnabled" and "hotspotPadScale".
//
// The list is read record by record: a pad that does not decode is left out with one diagnostic
// line and a pad naming anything but a local file loads without its clip, so one damaged record
// never costs the operator the rest of the wall. Whenever something is left out, the stored bytes
// are first kept under a stamped key "hotspotSlots.unreadable-<time>", since the next save writes
// over them; a later damage gets a key of its own.
//
// Main thread only.
class HotspotSlotStore {
public:
    static const QString kSlotsKey;
    static const QString kEnabledKey;
    static const QString kPadScaleKey;

    // The standard store when null.
    explicit HotspotSlotStore(UserDefaults* defaults = nullptr);

    // The stored pads in wall order; empty when none are stored or none decodes.
    QList<HotspotSlot> loadSlots() const;
    // Stores the whole list at once; a list that cannot be written (a number that is not
    // finite) leaves the stored one as it was.
    void saveSlots(const QList<HotspotSlot>& pads) const;
    // Pads 1 to `count` as a new wall holds them.
    static QList<HotspotSlot> makeDefaultSlots(int count);

    // The stored value when it has the right kind, else true and 1.0.
    bool loadEnabled() const;
    double loadPadScale() const;
    void saveEnabled(bool enabled) const;
    // A scale that is not finite cannot be stored and leaves the stored one as it was.
    void savePadScale(double scale) const;

private:
    UserDefaults& defaults() const;
    void keepUnreadableValue() const;

    UserDefaults* m_defaults = nullptr;
};

} // namespace kestovane
