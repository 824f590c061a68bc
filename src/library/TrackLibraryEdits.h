#pragma once

#include <QString>

#include <optional>

namespace kestovane {

// What the track editor's Save hands to the library: the texts as typed, the two default trims
// (0 means no trim) and the intro point.
struct TrackLibraryEdits {
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<QString> genre;
    double defaultTrimStartSeconds = 0;
    double defaultTrimEndSeconds = 0;
    std::optional<double> introPointSeconds;
};

} // namespace kestovane
