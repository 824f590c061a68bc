#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestovane {

// What one read of an audio file gives the library: its title, artist and album as tagged (a tag
// that is present but empty stays an empty text, apart from a missing one), its genre, its length
// and its first embedded picture.
struct AudioFileTags {
    // False when neither the tag reader nor the decoder could open the file as audio.
    bool opened = false;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> albumName;
    // Trimmed and never empty.
    std::optional<QString> genre;
    // Only a positive, finite length.
    std::optional<double> durationSeconds;
    // The first picture with bytes, unchanged.
    std::optional<QByteArray> artwork;
};

// Reads the tags, the length and the artwork in one open of the file with TagLib. Where TagLib
// cannot open a file (raw ADTS, a type it does not know), the decoder gives the length and the
// tags stay empty. Reads the file: call it off the main thread. Any thread; no shared state.
AudioFileTags readAudioFileTags(const QString& path);

} // namespace kestovane
