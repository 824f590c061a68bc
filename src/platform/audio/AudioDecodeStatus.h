#pragma once

#include <QString>

namespace kestovane {

// How a decoder call ended. Everything except `ok` and `partial` means no audio was delivered.
enum class AudioDecodeStatus {
    ok,
    // The file failed part-way (damaged or cut short): the audio before the failure is
    // delivered, and the result says how much of the file that covers.
    partial,
    // cancel() was called; whatever was decoded before is kept.
    cancelled,
    fileNotFound,
    // A URL that does not name a file on this computer.
    notLocalFile,
    emptyFile,
    // The file exists but cannot be read (a folder, no permission, an I/O error).
    unreadableFile,
    // No known container format recognises the file.
    unrecognisedFormat,
    noAudioStream,
    unsupportedCodec,
    // The file has an audio stream but not a single sample in it.
    noAudioData,
    // The audio stream could not be decoded at all.
    decodeFailed,
    // The decoded audio does not fit in memory (a whole-file decode of a very long file).
    outOfMemory,
    // A request the decoder cannot serve: a non-finite time, a sample rate out of range.
    invalidArgument,
    // A read or seek on a decoder that has no file open.
    notOpen,
};

// True when audio was delivered (fully or in part).
inline bool deliversAudio(AudioDecodeStatus status)
{
    return status == AudioDecodeStatus::ok || status == AudioDecodeStatus::partial;
}

// A short stable name ("fileNotFound") for diagnostics and test output.
const char* audioDecodeStatusName(AudioDecodeStatus status);

// The sentence the operator sees for a status, naming the file by its file name. For `partial`,
// coveredSeconds is the length that could be decoded.
QString audioDecodeMessage(AudioDecodeStatus status, const QString& fileName, double coveredSeconds = 0.0);

} // namespace kestovane
