#pragma once

#include <QString>

#include <cstdint>

namespace kestovane {

// What a look at a local audio file tells without decoding it: its first audio stream's data rate
// (the stream's own, else the container's; FFmpeg's estimate for a variable rate), sample rate and
// channel count, and the container's length. A fact that cannot be read is 0; a file without an
// audio stream has only the length.
struct AudioFileFacts {
    std::int64_t bitRate = 0; // bits per second
    int sampleRate = 0;       // Hz
    int channelCount = 0;
    double durationSeconds = 0; // finite and not negative
};

// Opens only a local regular file (FFmpeg's file protocol; no other kind of address or device)
// and probes its header and first packets. Reads the file: call it off the main thread. Any thread.
AudioFileFacts probeAudioFileFacts(const QString& path);

} // namespace kestovane
