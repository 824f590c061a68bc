#pragma once

#include "platform/audio/AudioDecodeStatus.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestovane {

// What an open file says about its audio.
struct AudioStreamInfo {
    // Rate of the decoded output: the file's own unless another rate was asked for.
    int sampleRate = 0;
    int sourceSampleRate = 0;
    int sourceChannels = 0;
    QString codecName;
    // The duration the container states, in seconds; 0 when it states none. Lossy formats may
    // count encoder padding in it; AudioDecoder::countDuration() gives the decoded length.
    double statedDurationSeconds = 0.0;
    // False when the stated duration is only an estimate from the bit rate (a raw AAC or MP3
    // stream without a length in its header).
    bool statedDurationIsExact = false;
};

// Decoded audio: interleaved 32-bit float stereo (left, right, left, ...).
struct AudioBlock {
    AudioDecodeStatus status = AudioDecodeStatus::ok;
    // What the operator sees when status is not ok; empty otherwise.
    QString message;
    std::vector<float> samples;
    int sampleRate = 0;
    // Frame index of the first frame, counted from the start of the file at sampleRate.
    std::int64_t startFrame = 0;
    // True once the file has nothing more to give (its end, or the point where it failed).
    bool endOfStream = false;

    std::int64_t frameCount() const { return static_cast<std::int64_t>(samples.size() / 2); }
    double startSeconds() const { return sampleRate > 0 ? double(startFrame) / sampleRate : 0.0; }
    // Seconds of audio the block covers.
    double seconds() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0; }
};

// The outcome of AudioDecoder::readInto().
struct AudioReadResult {
    AudioDecodeStatus status = AudioDecodeStatus::ok;
    QString message;
    std::int64_t frames = 0;
    bool endOfStream = false;
};

// Decoded stereo frames lent to a reader for the length of one call: frame i is left[i × step]
// and right[i × step]. Interleaved frames have step 2 (right = left + 1); the separate channel
// planes of a decoder's own output have step 1; for mono, left and right are the same samples.
struct StereoFrameView {
    const float* left = nullptr;
    const float* right = nullptr;
    int step = 2;
    std::int64_t frames = 0;
};

// A decoded length, counted frame by frame.
struct AudioDuration {
    AudioDecodeStatus status = AudioDecodeStatus::ok;
    QString message;
    std::int64_t frames = 0;
    int sampleRate = 0;

    double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
};

// A one-call decode of a file or of a time range of it.
struct AudioDecodeRequest {
    // Start of the range in seconds; below 0 counts as 0.
    double startSeconds = 0.0;
    // Length of the range; none reads to the end of the file.
    std::optional<double> lengthSeconds;
    // Output rate; 0 keeps the file's own.
    int sampleRate = 0;
};

struct AudioDecodeResult : AudioBlock {
    // What the file states (empty when it could not be opened).
    AudioStreamInfo info;
};

// Decodes one local audio file (the first audio stream of any container FFmpeg reads) to
// interleaved float stereo at the file's own rate or a chosen one. Mono is sent to both
// channels at full level; more than two channels are folded down to two.
//
// Reads are frame-exact: after seek() the next read starts on the requested frame, and encoder
// delay and padding (MP3, AAC, Opus priming) are trimmed, so frame 0 is the first frame of the
// audio itself. Positions are counted at the output rate from the start of the file.
//
// Threads: one decoder serves one file and may be used from any thread except the real-time
// audio thread (it reads the disk and allocates). Calls on one decoder are serialised by an
// internal lock; separate decoders run in parallel without sharing anything. cancel() may be
// called from any thread at any time to stop a long read.
//
// Errors are values: no call throws, and every loop ends at the end of the file, at a failure
// or on cancel().
class AudioDecoder {
public:
    // Rates a caller may ask for (0 keeps the file's own).
    static constexpr int kMinimumSampleRate = 1000;
    static constexpr int kMaximumSampleRate = 768000;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens a file and positions on its first frame. outputSampleRate 0 keeps the file's rate.
    // Closes whatever was open before. Never reaches the network: only local files are read.
    AudioDecodeStatus open(const QString& path, int outputSampleRate = 0);
    // notLocalFile unless the URL is "file:" with an absolute path and no host.
    AudioDecodeStatus open(const QUrl& url, int outputSampleRate = 0);
    void close();
    bool isOpen() const;

    // The operator-facing text of the last failed open(), seek() or read; empty after success.
    QString lastMessage() const;
    AudioStreamInfo info() const;

    // Moves so that the next read starts exactly on the given frame (or time, rounded to the
    // nearest frame). Positions before the start count as 0; positions past the end leave the
    // decoder at the end. Decodes up to the target before it returns.
    AudioDecodeStatus seek(double seconds);
    AudioDecodeStatus seekToFrame(std::int64_t frame);

    // Frame index the next read starts on.
    std::int64_t position() const;
    bool atEnd() const;

    // Decodes up to maxFrames frames into `interleaved` (room for 2 × maxFrames floats). Fewer
    // frames come back only at the end of the file, at a failure (status partial) or on
    // cancel. Allocates nothing once its internal buffers have grown to the file's frame size.
    AudioReadResult readInto(float* interleaved, std::int64_t maxFrames);
    // The same into a new block.
    AudioBlock read(std::int64_t maxFrames);
    // The same frames as readInto(), lent to `consume` run by run in order instead of copied out.
    // Where the file decodes to float stereo or mono at the output rate, the runs are the
    // decoder's own output and nothing is copied: a reader that only looks at the audio (an
    // analysis) saves a pass over every sample. `consume` runs under the decoder's lock and must
    // not call back into it.
    using StereoFrameConsumer = std::function<void(const StereoFrameView&)>;
    AudioReadResult readEach(std::int64_t maxFrames, const StereoFrameConsumer& consume);

    // Decodes the whole file to count its length at the output rate, then returns to the
    // position it had.
    AudioDuration countDuration();

    // Stops the current and every later read or seek of this decoder (status cancelled) until
    // the next open(). Any thread.
    void cancel();

    // Opens, decodes the requested range and closes, in one call.
    static AudioDecodeResult decodeFile(const QString& path, const AudioDecodeRequest& request = {});

private:
    struct State;

    AudioDecodeStatus openLocked(const QString& path, int outputSampleRate);
    AudioDecodeStatus seekLocked(std::int64_t frame);
    AudioReadResult readIntoLocked(float* interleaved, std::int64_t maxFrames);
    AudioReadResult readLocked(std::int64_t maxFrames, const StereoFrameConsumer& consume);
    AudioDecodeStatus report(AudioDecodeStatus status);

    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
    std::atomic<bool> m_cancelled{false};
    QString m_fileName;
    QString m_lastMessage;
};

} // namespace kestovane
