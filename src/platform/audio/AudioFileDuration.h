#pragma once

#include "platform/audio/AudioDecodeStatus.h"

#include <QString>
#include <QUrl>

namespace kestovane {

// How long an audio file plays, or why it could not be opened.
struct AudioFileDuration {
    AudioDecodeStatus status = AudioDecodeStatus::ok;
    // What the operator sees when the file could not be opened; empty otherwise.
    QString message;
    // Seconds of audio; 0 when the file reports no usable sample rate.
    double seconds = 0.0;

    bool ok() const { return status == AudioDecodeStatus::ok; }
};

// Opens the file for reading, measures it and closes it again; nothing is cached or kept open.
// Lossless files (WAV, CAF, FLAC) are measured from their header without decoding; lossy ones are
// counted frame by frame. Any thread.
AudioFileDuration audioFileDuration(const QUrl& url);

} // namespace kestovane
