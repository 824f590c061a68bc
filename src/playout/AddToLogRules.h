#pragma once

#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutItem.h"

#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The station's add-to-log rules: no second copy of a file still to play, no two imaging items in
// a row, and separation of artists and titles in the active log and in a window of the play
// history. The preferences are read afresh from UserDefaults::standard() on every check. Main
// thread only (the preferences are).
namespace kestovane {

namespace RuleKey {
inline constexpr QLatin1String avoidDuplicateQueued{"ruleAvoidDuplicateQueued"};
inline constexpr QLatin1String noConsecutiveImaging{"ruleNoConsecutiveImaging"};
inline constexpr QLatin1String preventSameArtist{"rulePreventSameArtist"};
inline constexpr QLatin1String artistMinutes{"ruleArtistMinutes"};
inline constexpr QLatin1String preventSameTitle{"rulePreventSameTitle"};
inline constexpr QLatin1String titleMinutes{"ruleTitleMinutes"};
// Not read by the check: the playback side removes finished items instead of keeping them as
// played while it is on.
inline constexpr QLatin1String autoRemovePlayed{"ruleAutoRemovePlayed"};
} // namespace RuleKey

// Checks a candidate against the rules, in this order, and returns the message of the first one
// it breaks, or nothing when it may be added: duplicate file (songs only), consecutive imaging
// (imaging only, always compared with the end of the log), then for songs the artist rule and
// the title rule, each in the active log and then in its history window. The current time comes
// from the shared Clock. `ignoreSeparationRules` skips the artist and title rules,
// `ignoreDuplicateRule` the duplicate rule. Changes nothing.
std::optional<QString> validatePlayoutRules(const PlayoutItem& candidate, const QList<PlayoutItem>& log,
    const QList<PlayHistoryEntry>& history, bool ignoreSeparationRules = false, bool ignoreDuplicateRule = false);

// The artist names in one text, folded and split at the usual joiners (" feat. ", " & ",
// " x ", ",", "(" and so on). Names shorter than two characters and "unknown" are left out.
QSet<QString> normalizedArtistNames(const QString& text);

// The artist named after " featuring ", " feat. ", " feat ", " ft. ", " ft " or " with " in a
// title (folded), cut before ")", "]", "-" and " | "; nothing when no marker names one.
std::optional<QString> featuredArtist(const QString& title);

// The names of the artist text together with those of a featured artist named in the title. Two
// tracks share an artist when their keys meet.
QSet<QString> artistKeys(const std::optional<QString>& artist, const QString& title);

} // namespace kestovane
