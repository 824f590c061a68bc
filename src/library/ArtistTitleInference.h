#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace kestovane {

// Reads "Artist - Title" out of a file name without its extension: underscores become spaces, one
// leading track number ("01 - ", "07.", "3)") goes, then the first of " - ", " – ", " — " and " -- "
// that leaves a non-empty artist before it and a non-empty title after it splits the name (the
// title keeps any later separators). Nothing when no separator does. Pure; any thread.
std::optional<std::pair<QString, QString>> inferArtistAndTitle(const QString& fileNameStem);

} // namespace kestovane
