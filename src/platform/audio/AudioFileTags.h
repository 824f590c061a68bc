#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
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

// What one file's tags may cost: far more than tags and cover pictures take where the formats
// put them, far less than reading through a file of gigabytes.
struct TagReadBudget {
    std::int64_t bytes = std::int64_t(64) << 20;
    std::chrono::steady_clock::duration time = std::chrono::seconds(5);
};

// Reads the tags, the length and the artwork in one open of the file with TagLib. Where TagLib
// cannot open a file (raw ADTS, a type it does not know), the decoder gives the length and the
// tags stay empty. A read that takes more than its budget of bytes or time (a huge or sparse
// file TagLib would read through looking for frames) gives nothing (`opened` false, so the
// library lists the file by its name) with one diagnostic line. Reads the file: call it off the
// main thread. Any thread; no shared state.
AudioFileTags readAudioFileTags(const QString& path, const TagReadBudget& budget = {});

} // namespace kestovane
