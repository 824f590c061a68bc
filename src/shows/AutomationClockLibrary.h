#pragma once

#include "shows/AutomationSavedClock.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <optional>

namespace kestovane {

struct PlayoutAutomationSettings;
struct StoredClockLibrary;

// The operator's named clocks and which one is active, that is, whose working copy the settings
// hold (PlayoutAutomationSettings::clockName and clockSlots). A plain value held by the automation
// editor; after ensureValid() it holds at least one clock and the active id names one of them,
// and every operation keeps that.
//
// Stored as compact JSON bytes under kStorageKey. Reading goes clock by clock: a clock with a bad
// member or slot is left out and the others load; the stored value is then kept aside before the
// next save writes over it (see DefaultsRecordStore).
//
// Main thread only.
struct AutomationClockLibrary {
    static constexpr char kStorageKey[] = "Kestovane.PlayoutAutomation.ClockLibrary.v1";

    std::optional<QUuid> activeClockID;
    QList<AutomationSavedClock> clocks;

    // The stored library made valid against the settings; without a readable stored value, one
    // clock made from the settings' working copy. Never fails.
    static AutomationClockLibrary load(const PlayoutAutomationSettings& settings);
    // Stores the library; nothing is stored when it cannot be encoded.
    void save() const;

    // No clock: one made from the settings. An active id that names no clock: the first clock.
    void ensureValid(const PlayoutAutomationSettings& settings);
    // Copies the settings' working copy into the active clock ("Untitled Clock" for a blank name)
    // and dates it now; nothing when there is no active clock.
    void storeActiveClock(const PlayoutAutomationSettings& settings);
    // Appends an empty clock of that name (used as given) and makes it active.
    QUuid addClock(const QString& name);
    // Appends a copy of the active clock, "<name> Copy" with new slot ids, and makes it active;
    // nothing without an active clock.
    std::optional<QUuid> duplicateActiveClock();
    // Removes the active clock and makes the one in its place (or the new last one) active; the
    // last clock gives way to an empty "Clock 1". Nothing without an active id.
    std::optional<QUuid> deleteActiveClock();

    // A clock with a new id holding the settings' working copy, dated now.
    static AutomationSavedClock clockFromSettings(const PlayoutAutomationSettings& settings);

    friend bool operator==(const AutomationClockLibrary&, const AutomationClockLibrary&) = default;

    // Nothing when the bytes are no JSON object or "clocks" is missing or no array.
    static std::optional<StoredClockLibrary> decodeStored(const QByteArray& bytes);
    static std::optional<QByteArray> encodeStored(const AutomationClockLibrary& library);

private:
    AutomationSavedClock* activeClock();
};

// A stored library as far as it could be read.
struct StoredClockLibrary {
    AutomationClockLibrary library;
    int skippedClocks = 0;
    bool activeClockIDUnreadable = false; // then read as no active clock
    bool whole() const { return skippedClocks == 0 && !activeClockIDUnreadable; }
};

size_t qHash(const AutomationClockLibrary& library, size_t seed = 0) noexcept;

} // namespace kestovane
