#pragma once

#include "microphone/AudioInputError.h"
#include "microphone/MicrophoneCaptureSink.h"
#include "platform/audio/PcmFormat.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestovane {

class BroadcastPCMConverterPool;
class PcmBuffer;
class SerialQueue;
template <typename Owner>
class TakeBlockRing;

// How a voice take ended: the finished file, or the error; noAudio when no microphone audio
// arrived at all (the file then holds a quarter second of silence).
struct VoiceTrackFinish {
    QString path;
    std::optional<AudioInputError> error;
    bool noAudio = false;
};

// Writes the processed microphone into a voice-take file (CAF, 44,100 Hz stereo float).
//
// Why it is split this way: buffers come from the capture worker, which must not wait for the
// disk, so append() only converts the buffer to the file's format when it is not in it already and
// copies it into a ring of buffers made beforehand (TakeBlockRing), allocating nothing for a block
// in the file's format; the serial queue "Kestovane.AudioInput.VoiceTrackWriter" sums the two
// microphones on one time line (TakeMixer), writes and finalizes. The writer is woken once per
// batch of blocks (sendQueued(), when the capture worker has no more waiting, or after
// kBlocksPerWake blocks), not for every block, and writes each batch's frames at once. The open take is an object of its own that only
// that queue writes and closes: whatever ends a take early (the time-out, the capture stopping)
// lets go of it at once, so a new take may start, while the queue closes the old file after the
// writes before it and then announces fileReleased(path).
//
// Threads: beginRecording, finishRecording, failRecording, abortRecording and isRecording on the
// main thread; append and sendQueued on the capture worker; a short lock guards the shared state
// and is never held while converting, writing or calling back. append() takes it only for a take's
// first block, so it neither locks nor allocates while the writer keeps up. A finish handler runs on the main
// thread, exactly once.
class VoiceTrackRecordingBox final : public QObject {
    Q_OBJECT
public:
    using FinishHandler = std::function<void(const VoiceTrackFinish& result)>;
    // Converts a buffer to the file's format; none when it fails (tests force that).
    using Converter = std::function<std::unique_ptr<PcmBuffer>(const PcmBuffer& buffer, CaptureMicrophone microphone)>;

    static constexpr double kSilentFillSeconds = 0.25;
    // A capture worker that keeps finding blocks waiting still hands them on this often.
    static constexpr int kBlocksPerWake = 16;
    // The writer gathers a batch's frames into writes of at most about this many.
    static constexpr int kFramesPerWrite = 32768;

    explicit VoiceTrackRecordingBox(QObject* parent = nullptr);
    ~VoiceTrackRecordingBox() override;

    static PcmFormat targetFormat() { return PcmFormat::mix(); }

    // Creates the file and arms the box; the error when the file cannot be made or a take is open.
    std::optional<AudioInputError> beginRecording(const QString& path);
    bool isRecording() const;

    // Capture worker: queues the buffer's audio for the open take, if any.
    void append(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp);
    // Capture worker: hands the blocks queued so far to the writer (a finish writes them anyway).
    void sendQueued();

    // Closes the take after everything queued before; `done` gets the file or the error.
    void finishRecording(FinishHandler done);
    // Ends the wait of finishRecording with `error` (the time-out); without a waiting caller the
    // error waits for the next finish.
    void failRecording(const AudioInputError& error);
    // The capture stopped with a take open: announces recordingAborted() at once when a take was
    // being written.
    void abortRecording(const AudioInputError& error);

    // The linear fall-back when the converter fails: `buffer` at the file's rate.
    static std::unique_ptr<PcmBuffer> resampleLinearly(const PcmBuffer& buffer);

    // Any thread: the highest |sample| a take holds, the microphones' chains' ceiling (their
    // limiter's, or the clip below full scale), so that summed voices and resampled onsets stay
    // within it too.
    void setCeiling(float ceiling) { m_ceiling.store(ceiling, std::memory_order_relaxed); }
    float ceiling() const { return m_ceiling.load(std::memory_order_relaxed); }

    // Tests: the converter to use instead of the resampler, and the write queue itself.
    void setConverter(Converter converter) { m_converter = std::move(converter); }
    SerialQueue& writeQueue() { return *m_writeQueue; }

signals:
    // The file of a take was closed (finished, failed or abandoned after a time-out): it is safe
    // to move or remove it now.
    void fileReleased(const QString& path);
    // A take being written was ended by the capture stopping (main thread, before abortRecording()
    // returns); its file is released later, as any other.
    void recordingAborted(const kestovane::AudioInputError& error);

private:
    struct Take;
    struct Continuation {
        std::shared_ptr<Take> take;
        FinishHandler done;
    };

    std::unique_ptr<PcmBuffer> convertForWriting(const PcmBuffer& buffer, CaptureMicrophone microphone);
    void drainPendingWrites();
    void writeBuffer(const std::shared_ptr<Take>& take, const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp);
    void writeReady(const std::shared_ptr<Take>& take, bool everything);
    void writeTaken(const std::shared_ptr<Take>& take);
    static void flush(Take& take);
    void finalizeRecording(const std::shared_ptr<Take>& take);
    void closeTake(const std::shared_ptr<Take>& take);
    void recordWriteError(const std::shared_ptr<Take>& take, const QString& text);
    static void resume(const FinishHandler& done, const VoiceTrackFinish& result);
    // With the lock held, after m_take or m_pendingError changed.
    void publishAppendTarget();

    mutable std::mutex m_lock;
    std::shared_ptr<Take> m_take;
    std::optional<Continuation> m_continuation;
    std::optional<AudioInputError> m_pendingError;

    // Blocks on their way to the write queue, taken a batch at a time; made with the first take.
    std::unique_ptr<TakeBlockRing<Take>> m_blocks;
    std::atomic<bool> m_drainQueued{false};
    std::atomic<float> m_ceiling{1.0f};

    // The take append() queues blocks for: m_take while no error waits, read without the lock.
    std::atomic<Take*> m_appendTarget{nullptr};

    // Capture worker only.
    std::shared_ptr<Take> m_captureTake; // the take of the last block queued
    int m_unsentBlocks = 0;
    Converter m_converter;
    std::array<std::unique_ptr<BroadcastPCMConverterPool>, 2> m_converterPools;

    // Last, so that it is made once everything above exists.
    std::unique_ptr<SerialQueue> m_writeQueue;
};

} // namespace kestovane
