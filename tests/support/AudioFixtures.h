#pragma once

#include <QString>
#include <QStringList>

namespace kestovane::test {

// Audio files for decoder tests, written by the ffmpeg program from sample expressions, so every
// test builds the signal it checks.
enum class AudioFileFormat { wav16, wavFloat, mp3, m4a, flac, oggVorbis, opus };

struct TestSignal {
    // One expression per channel in FFmpeg's expression language: t is the time in seconds,
    // n the frame index. Values are full-scale units (1.0 is full scale).
    QStringList channels;
    double seconds = 1.0;
    int sampleRate = 44100;
};

// "amplitude × sin(2π f t)", silent before startSeconds.
QString sineExpression(double frequency, double amplitude, double startSeconds = 0.0);

// The usual file extension for a format ("mp3", "m4a", ...).
QString extensionFor(AudioFileFormat format);

// Writes `signal` to `path` in `format`; fails the current test and returns false when ffmpeg
// does not succeed.
bool writeAudioFile(const QString& path, AudioFileFormat format, const TestSignal& signal);

// Runs ffmpeg with the given arguments (after its quiet, overwrite and no-input flags); fails the
// current test and returns false when it does not succeed.
bool runFfmpeg(const QStringList& arguments);

// A short video-only file (no audio stream).
bool writeVideoOnlyFile(const QString& path);

} // namespace kestovane::test
