#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace TagLib {
class File;
}

namespace kestovane {

// The first non-empty picture embedded in an audio file's tags, as the stored image bytes (JPEG,
// PNG, ...): ID3v2 "APIC" frames (MP3, WAV, AIFF), the MP4 "covr" atom (M4A, AAC), FLAC picture
// blocks and Xiph comment pictures (Ogg Vorbis, Opus, Ogg FLAC), and the APE front cover (APE,
// WavPack, Musepack, and MP3 files that carry an APE tag). Nothing when the file cannot be
// opened, is no audio file TagLib knows, or carries no picture.
//
// Reads the file: call it off the main thread. Any thread; no shared state.
std::optional<QByteArray> readEmbeddedArtwork(const QString& path);

// Every picture with bytes, in the same order (the now-playing artwork takes the first one that
// decodes as an image).
QList<QByteArray> readEmbeddedPictures(const QString& path);

// The same picture from a file TagLib has already opened, so that tags and artwork come from one
// open.
std::optional<QByteArray> embeddedArtworkOf(TagLib::File* file);

} // namespace kestovane
