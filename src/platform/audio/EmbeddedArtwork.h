#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestovane {

// The first non-empty picture embedded in an audio file's tags, as the stored image bytes (JPEG,
// PNG, ...): ID3v2 "APIC" frames (MP3, WAV, AIFF), the MP4 "covr" atom (M4A, AAC), FLAC picture
// blocks and Xiph comment pictures (Ogg Vorbis, Opus, Ogg FLAC). Nothing when the file cannot be
// opened, is no audio file TagLib knows, or carries no picture.
//
// Reads the file: call it off the main thread. Any thread; no shared state.
std::optional<QByteArray> readEmbeddedArtwork(const QString& path);

} // namespace kestovane
