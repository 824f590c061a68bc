#pragma once

#include "playout/PlayoutItem.h"
#include "shows/AutomationCandidateChoice.h"
#include "shows/AutomationSlotKind.h"
#include "shows/AutomationSpotifyTrack.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace kestovane {

struct AutomationBuildInputs;
struct PlayoutAutomationSettings;

// The automation build: from the clock of the settings, in one synchronous call, the items that
// fill the target length, one decision per visited clock position and a summary line. It walks
// the clock's positions in clock order, hour after hour, asking for one song or imaging item per
// position under the separation rules, until the summed length reaches the target. It changes
// nothing; the caller puts the items into the log. Any thread, once the inputs' category query no
// longer reaches the imaging manager (AutomationBuildInputs::answerImagingCategoriesNow): the
// application builds on a worker. The operator waits for it, so it must end quickly on a large
// library.
namespace PlayoutAutomationScheduler {

// One visit of a clock position: what was placed (title and " - " artist when the item has an
// artist), or "Music: no match" / "Imaging: no match", and why.
struct BuildDecision {
    QUuid id = QUuid::createUuid();
    int minute = 0;
    AutomationSlotKind kind = AutomationSlotKind::music;
    QString category;
    QString title;
    QString detail;
    bool accepted = false;
};

struct BuildResult {
    QList<PlayoutItem> items;
    // The counted lengths of the items summed (a missing, unreadable or empty length counts 180 s).
    double totalSeconds = 0;
    QString message;
    QList<BuildDecision> decisions;
};

// A build ends at the target, after a walk of the clock that placed no song (no item, for a
// clock without music positions), or after this many position visits, whichever comes first.
// A build of a clock with music positions keeps no imaging placed after its last song, so it ends
// with a song or gives no items (its decisions stay, one per visit, as do its misses).
inline constexpr int kMaxSlotVisits = 10000;
// What an item counts when its length text is missing, unreadable, zero or negative.
inline constexpr double kFallbackItemSeconds = 180;

// Builds with the given random source; never fails (every shortfall is a decision or in the
// message).
BuildResult build(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
    const QList<AutomationSpotifyTrack>& playlistTracks, AutomationRandom& random);
// The same with a random source seeded from the system.
BuildResult build(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
    const QList<AutomationSpotifyTrack>& playlistTracks);

} // namespace PlayoutAutomationScheduler

} // namespace kestovane
