#pragma once

#include "microphone/AudioInputError.h"
#include "microphone/MicrophoneCaptureSink.h"
#include "platform/audio/PcmFormat.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestovane {

class BroadcastPCMConverterPool;
class PcmBuffer;
class SerialQueue;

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
// disk, so append() only converts the buffer to the file's format and queues it; the serial queue
// "Kestovane.AudioInput.VoiceTrackWriter" sums the two microphones on one time line (TakeMixer),
// writes and finalizes. The open take is an object of its own that only that queue writes and
// closes: whatever ends a take early (the time-out, the capture stopping) lets go of it at once, so
// a new take may start, while the queue closes the old file after the writes before it and then
// announces fileReleased(path).
//
// Threads: beginRecording, finishRecording, failRecording, abortRecording and isRecording on the
// main thread; append on the capture worker; a short lock guards the shared state and is never
// held while converting, writing or calling back. A finish handler runs on the main thread,
// exactly once.
class VoiceTrackRecordingBox final : public QObject {
    Q_OBJECT
public:
    using FinishHandler = std::function<void(const VoiceTrackFinish& result)>;
    // Converts a buffer to the file's format; none when it fails (tests force that).
    using Converter = std::function<std::unique_ptr<PcmBuffer>(const PcmBuffer& buffer, CaptureMicrophone microphone)>;

    static constexpr double kSilentFillSeconds = 0.25;

    explicit VoiceTrackRecordingBox(QObject* parent = nullptr);
    ~VoiceTrackRecordingBox() override;

    static PcmFormat targetFormat() { return PcmFormat::mix(); }

    // Creates the file and arms the box; the error when the file cannot be made or a take is open.
    std::optional<AudioInputError> beginRecording(const QString& path);
    bool isRecording() const;

    // Capture worker: queues the buffer's audio for the open take, if any.
    void append(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp);

    // Closes the take after everything queued before; `done` gets the file or the error.
    void finishRecording(FinishHandler done);
    // Ends the wait of finishRecording with `error` (the time-out); without a waiting caller the
    // error waits for the next finish.
    void failRecording(const AudioInputError& error);
    // The capture stopped with a take open.
    void abortRecording(const AudioInputError& error);

    // The linear fall-back when the converter fails: `buffer` at the file's rate.
    static std::unique_ptr<PcmBuffer> resampleLinearly(const PcmBuffer& buffer);

    // Tests: the converter to use instead of the resampler, and the write queue itself.
    void setConverter(Converter converter) { m_converter = std::move(converter); }
    SerialQueue& writeQueue() { return *m_writeQueue; }

signals:
    // The file of a take was closed (finished, failed or abandoned after a time-out): it is safe
    // to move or remove it now.
    void fileReleased(const QString& path);

private:
    struct Take;
    struct Continuation {
        std::shared_ptr<Take> take;
        FinishHandler done;
    };

    struct PendingWrite {
        std::shared_ptr<Take> take;
        std::shared_ptr<PcmBuffer> buffer;
        CaptureMicrophone microphone;
        double timestamp;
    };

    std::unique_ptr<PcmBuffer> prepareForWriting(const PcmBuffer& buffer, CaptureMicrophone microphone);
    void drainPendingWrites();
    void writeBuffer(const std::shared_ptr<Take>& take, const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp);
    void writeReady(const std::shared_ptr<Take>& take, bool everything);
    void finalizeRecording(const std::shared_ptr<Take>& take);
    void closeTake(const std::shared_ptr<Take>& take);
    void recordWriteError(const std::shared_ptr<Take>& take, const QString& text);
    static void resume(const FinishHandler& done, const VoiceTrackFinish& result);

    mutable std::mutex m_lock;
    std::shared_ptr<Take> m_take;
    std::optional<Continuation> m_continuation;
    std::optional<AudioInputError> m_pendingError;

    // Buffers on their way to the write queue, taken a batch at a time.
    std::mutex m_pendingLock;
    std::vector<PendingWrite> m_pendingWrites;
    bool m_drainQueued = false;

    // Capture worker only.
    Converter m_converter;
    std::array<std::unique_ptr<BroadcastPCMConverterPool>, 2> m_converterPools;

    // Last, so that it is made once everything above exists.
    std::unique_ptr<SerialQueue> m_writeQueue;
};

} // namespace kestovane
