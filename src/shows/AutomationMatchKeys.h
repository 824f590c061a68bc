#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace kestovane::PlayoutAutomationScheduler {

// How the automation compares titles and artists: trimmed of white space and line breaks, letter
// case and diacritics folded under the current locale (foldedTrimmedText). Pure; any thread.
QString matchKey(const QString& text);

// The artists of a credit: its match key split at the joining words (" feat. ", " & ", " x ",
// " / " and the like, each with the blanks around it, so "Hi/Lo" stays whole) and at ",", ";"
// and brackets; pieces of fewer than two characters and "unknown" name no artist.
// "Ána Ríos & The Wave" gives "ana rios" and "the wave".
QSet<QString> artistKeys(const QString& artist);
// The same for a text that is already a match key.
QSet<QString> artistKeysOfMatchKey(const QString& key);

// The artist a title credits after " featuring ", " feat. ", " feat ", " ft. ", " ft " or
// " with " (the first of these words that occurs, not the earliest), cut before ")", "]", "-" and
// " | ": "Song feat. Guest Star - Radio Edit" gives "guest star". None when no word gives a name.
std::optional<QString> featuredArtist(const QString& title);
// The same for a title that is already a match key.
std::optional<QString> featuredArtistOfMatchKey(const QString& titleKey);

// The artist keys of an item: those of its artist (when present and not empty) and those of the
// artist its title features.
QSet<QString> itemArtistKeys(const std::optional<QString>& artist, const QString& title);

} // namespace kestovane::PlayoutAutomationScheduler
