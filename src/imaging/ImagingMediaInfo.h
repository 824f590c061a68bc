#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kestovane {

// What a scan learns from one imaging file's tags and stream.
struct ImagingMediaInfo {
    // False when the file could not be opened as media; the other fields are then not used.
    bool readable = false;
    // The title tag: none when the file has none, the empty text when the tag is empty.
    std::optional<QString> title;
    // Seconds; 0 or less, or not finite, when unknown.
    double durationSeconds = 0;
};

// Reads one file. Runs on a worker thread, several at once; must not touch Qt objects of the
// main thread.
using ImagingMediaReader = std::function<ImagingMediaInfo(const QString& path)>;

// The reader of the application: the platform's tag reader and audio-file test.
ImagingMediaInfo readImagingMedia(const QString& path);

} // namespace kestovane
