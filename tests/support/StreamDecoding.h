#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace kestovane::test {

// What the ffmpeg program makes of a stream's bytes: its rate and channels (from ffprobe) and the
// decoded audio, interleaved float.
struct DecodedStream {
    bool ok = false;
    QString error;
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    double seconds() const { return channels > 0 && sampleRate > 0 ? double(samples.size()) / channels / sampleRate : 0.0; }
    // The frequency of channel 0 from its rising zero crossings between `fromSeconds` and `toSeconds`.
    double toneFrequency(double fromSeconds, double toSeconds) const;
};

// `format` is ffmpeg's input format name ("aac" for ADTS, "mp3"); the bytes go through a file in
// `folder`.
DecodedStream decodeStream(const QByteArray& bytes, const QString& format, const QString& folder);

// ffmpeg's true-peak reading (ebur128, four times oversampled) of an audio file, in dBTP; 100 when
// it cannot read one.
double truePeakDBTP(const QString& path);

} // namespace kestovane::test
