#pragma once

#include "analysis/MagnitudeSampleCollector.h"

#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class AudioDecoder;

// Decoding an audio file, or a time window of it, to magnitude samples: the form every analysis
// works on. Sample k of n samples covering d seconds stands for the time d × k / n from the start
// of what was read.
//
// Positions are spread over the audio actually decoded, never over the length the file states:
// a file that fails part-way, a window past the real end or a VBR MP3 whose header-less length is
// an estimate would otherwise come out stretched or squeezed. For the same reason a window that
// reaches the stated end of the file reads on to the real end of the audio.
//
// Threads: the readers block while they decode, so run them on a worker thread (see
// AnalysisTask.h), never on the main thread or the audio thread. They share nothing, and any number
// may run at once. They never report errors: a file that cannot be read gives nothing.

// One magnitude is taken every this many decoded frames: in whole-file reads, in window reads.
constexpr int kWholeFileStride = 4;
constexpr int kWindowStride = 2;

struct MagnitudeSamples {
    // Seconds of audio decoded: the file's real length, whatever its header states.
    double duration = 0.0;
    std::vector<float> samples;
};

struct MagnitudeWindow {
    // The file's length: the decoded end when the window reached the end of the audio, otherwise
    // the length the file states.
    double duration = 0.0;
    // Where the read started: the asked start, kept within 0 and the stated length.
    double windowStart = 0.0;
    // Seconds the samples cover: the span actually decoded.
    double windowLength = 0.0;
    std::vector<float> samples;
    // True when the read ran into the end of the audio (or the point where the file fails).
    bool reachedEnd = false;
};

// How far one decoding went.
struct DecodedSpan {
    std::int64_t frames = 0;
    bool reachedEnd = false;
};

// Reads magnitude samples from one open audio file: the whole of it, or windows of it one after the
// other. Keeping the file open between the windows of a scan spares it a second open, and the
// decoder seeks on from what it has already read instead of from the start of the file.
// Access to the file lasts from open() until the reader goes away. Use it from one thread at a time.
class MagnitudeReader {
public:
    MagnitudeReader();
    ~MagnitudeReader();
    MagnitudeReader(const MagnitudeReader&) = delete;
    MagnitudeReader& operator=(const MagnitudeReader&) = delete;

    // False when the file cannot be decoded or states no positive, finite length.
    bool open(const QUrl& fileUrl);

    // The whole file at about 240 samples per second, at most 96,000 samples.
    std::optional<MagnitudeSamples> readSamples();

    // `length` seconds from `start` at about 690 samples per second, at most 64,000 samples. The
    // start is kept within the length of the file, and the length is at least 0.05 s. Once a read
    // has run into the end of the audio, later reads plan on the length decoded.
    std::optional<MagnitudeWindow> readWindow(double start, double length);

    // Two windows from the start of the file, from one decoding: as readWindow(0, firstLength)
    // and readWindow(0, secondLength) would give them.
    struct TwoWindows {
        MagnitudeWindow first;
        MagnitudeWindow second;
    };
    std::optional<TwoWindows> readWindowsFromStart(double firstLength, double secondLength);

    // The length of the file: the decoded one once a read has reached the end, else the stated.
    double knownDuration() const { return m_statedDuration; }

private:
    struct WindowPlan {
        double windowStart = 0.0;
        double readLength = 0.0;
        std::int64_t maxFrames = 0;
        std::int64_t sampleLimit = 0;
    };
    WindowPlan planWindow(double start, double length) const;
    std::optional<MagnitudeWindow> finishWindow(
        const WindowPlan& plan, MagnitudeSampleCollector& collector, const DecodedSpan& span);
    void endAccess();

    std::unique_ptr<AudioDecoder> m_decoder;
    // The length the file states until a read runs into the end of the audio, then the decoded one.
    double m_statedDuration = 0.0;
    QUrl m_url;
    bool m_accessGranted = false;
};

// One-call forms: open, read, close.
std::optional<MagnitudeSamples> readMagnitudeSamples(const QUrl& fileUrl);
std::optional<MagnitudeWindow> readMagnitudeWindow(const QUrl& fileUrl, double start, double length);

// ⌈duration × perSecond⌉ clamped to lower...upper; `lower` for a duration that is not a positive
// finite number.
std::int64_t magnitudeSampleLimit(std::int64_t lower, std::int64_t upper, double duration, double perSecond);

// One decoded buffer of interleaved 32-bit float frames.
struct DecodedSampleBuffer {
    const float* samples = nullptr;
    std::int64_t frames = 0;
    int channels = 2;
    double sampleRate = 0.0;
};

// Adds the magnitudes of every stride-th frame of the buffer, counted from its first frame, to the
// collector: the absolute sample for one channel, the mean of the channels' absolute values for
// more. Values that are not finite count as silence.
void consumeSampleBuffer(const DecodedSampleBuffer& buffer, MagnitudeSampleCollector& collector, int stride);

} // namespace kestovane
