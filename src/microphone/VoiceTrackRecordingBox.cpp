/*
 * Carries converted microphone blocks from the capture worker through a ring to the serial write
 * queue, which mixes them in the take's mixer and writes them to its file. The main thread starts
 * and ends takes under m_lock, and each change there republishes m_appendTarget, which tells
 * append() whether to queue at all. Each block carries its take as owner, so blocks of an ended
 * take and of the next one can share the ring. A take ends through finalizeRecording() or
 * closeTake(); both run on the write queue, so writes queued earlier come first.
 */
#include "microphone/VoiceTrackRecordingBox.h"

#include "microphone/TakeBlockRing.h"
#include "microphone/TakeMixer.h"
#include "platform/audio/BroadcastPCMConverterPool.h"
#include "platform/audio/CafWriter.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/SerialQueue.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace kestovane {

// One take: its file and its time line. Only the write queue writes and closes it.
struct VoiceTrackRecordingBox::Take {
    QString path;
    CafWriter writer;
    TakeMixer mixer;
    // Apart from what the writer changes, so the capture worker's check stays in its own cache.
    alignas(64) std::atomic<bool> receivedAudio{false};
    // Set at the first failed write and read on the write queue only, so it needs no lock. From
    // then on the take accepts no more frames.
    std::optional<QString> writeError;
    // Set once, by closeTake(). Blocks that arrive later for this take are dropped, and a second
    // close does nothing.
    bool closed = false;
};

VoiceTrackRecordingBox::VoiceTrackRecordingBox(QObject* parent)
    : QObject(parent)
{
    for (auto& pool : m_converterPools) {
        pool = std::make_unique<BroadcastPCMConverterPool>(targetFormat());
    }
    m_writeQueue = std::make_unique<SerialQueue>(QStringLiteral("Kestovane.AudioInput.VoiceTrackWriter"));
}

VoiceTrackRecordingBox::~VoiceTrackRecordingBox()
{
    // Blocks pushed since the last sendQueued() have no task of their own yet; this one picks them
    // up.
    m_writeQueue->async([this] { drainPendingWrites(); });
    m_writeQueue.reset(); // every queued write and close runs first
}

// --- Main thread ----------------------------------------------------------------------------------

std::optional<AudioInputError> VoiceTrackRecordingBox::beginRecording(const QString& path)
{
    // The ring must exist before publishAppendTarget() runs: the release store there and the
    // acquire load in append() let the capture worker see m_blocks without a lock. Later takes use
    // the same ring.
    if (!m_blocks) {
        m_blocks = std::make_unique<TakeBlockRing<Take>>(targetFormat());
    }
    auto take = std::make_shared<Take>();
    take->path = path;
    // Opened without the lock, because append() may wait for that lock at a take's first block and
    // must not wait for the disk. The file therefore exists before it is known whether a take is
    // open, and the refusal below closes and removes it again.
    if (!take->writer.open(path, CafWriter::Writes::large)) {
        return AudioInputError{AudioInputError::fileSystem, take->writer.errorText()};
    }
    {
        std::lock_guard guard(m_lock);
        if (!m_take) {
            m_take = take;
            m_continuation.reset();
            // failRecording() and abortRecording() can leave an error that no finish has
            // collected. It must go before the target is published, because a waiting error keeps
            // the target null and append() would drop every buffer of the new take.
            m_pendingError.reset();
            publishAppendTarget();
            return std::nullopt;
        }
    }
    take->writer.close();
    QFile::remove(path);
    return AudioInputError::of(AudioInputError::alreadyRecording);
}

bool VoiceTrackRecordingBox::isRecording() const
{
    std::lock_guard guard(m_lock);
    return m_take != nullptr;
}

void VoiceTrackRecordingBox::finishRecording(FinishHandler done)
{
    std::unique_lock lock(m_lock);
    // The waiting error is looked at before the missing take: after abortRecording() there is no
    // take any more, yet the caller should learn why it ended and not just get notRecording.
    if (m_pendingError) {
        const AudioInputError error = *m_pendingError;
        m_pendingError.reset();
        const std::shared_ptr<Take> take = std::exchange(m_take, nullptr);
        publishAppendTarget();
        // Unlocked before resume(), which on the main thread calls the handler directly. A handler
        // that starts the next take would otherwise lock the same non-recursive mutex twice.
        lock.unlock();
        if (take) {
            m_writeQueue->async([this, take] { closeTake(take); });
        }
        resume(done, {QString(), error, false});
        return;
    }
    if (!m_take) {
        lock.unlock();
        resume(done, {QString(), AudioInputError::of(AudioInputError::notRecording), false});
        return;
    }
    // m_take stays set until finalizeRecording() lets go of it, so isRecording() remains true and
    // a new take is refused while the finish waits in the queue.
    const std::shared_ptr<Take> take = m_take;
    m_continuation = Continuation{take, std::move(done)};
    lock.unlock();
    m_writeQueue->async([this, take] { finalizeRecording(take); });
}

void VoiceTrackRecordingBox::failRecording(const AudioInputError& error)
{
    std::unique_lock lock(m_lock);
    // With nobody waiting, the take stays open but its append target becomes null: buffers are
    // dropped from here on, and the next finishRecording() returns the error and closes the file.
    if (!m_continuation) {
        m_pendingError = error;
        publishAppendTarget();
        return;
    }
    const Continuation continuation = std::move(*m_continuation);
    m_continuation.reset();
    // Once the continuation is gone, finalizeRecording() has no one to answer and only closes the
    // file. The comparison keeps a different current take untouched.
    if (m_take == continuation.take) {
        m_take.reset(); // the queued finalization still closes its file
        publishAppendTarget();
    }
    lock.unlock();
    resume(continuation.done, {QString(), error, false});
}

void VoiceTrackRecordingBox::abortRecording(const AudioInputError& error)
{
    std::unique_lock lock(m_lock);
    const std::shared_ptr<Take> take = std::exchange(m_take, nullptr);
    std::optional<Continuation> continuation = std::exchange(m_continuation, std::nullopt);
    // The error goes to exactly one place. A waiting finish gets it now, and a leftover error is
    // cleared so that the next finish does not report it again; without a waiting finish it is
    // kept for the next one.
    if (continuation) {
        m_pendingError.reset();
    } else {
        m_pendingError = error;
    }
    publishAppendTarget();
    lock.unlock();
    if (take) {
        // A finalization of the same take may already be queued. Whichever task runs first closes
        // the file, and the other finds `closed` set.
        m_writeQueue->async([this, take] { closeTake(take); });
    }
    if (continuation) {
        resume(continuation->done, {QString(), error, false});
    }
    if (take) {
        emit recordingAborted(error);
    }
}

void VoiceTrackRecordingBox::publishAppendTarget()
{
    // The raw pointer is only compared in append(), never followed; ownership comes from m_take
    // under the lock. So a take that ends right after this load cannot leave the capture worker
    // with a dangling object.
    m_appendTarget.store(m_take && !m_pendingError ? m_take.get() : nullptr, std::memory_order_release);
}

void VoiceTrackRecordingBox::resume(const FinishHandler& done, const VoiceTrackFinish& result)
{
    if (!done) {
        return;
    }
    // On the main thread the handler runs before resume() returns, so callers must have released
    // m_lock and finished their own state changes. From the write queue, the handler and result
    // are copied into the posted call.
    if (isMainThread()) {
        done(result);
    } else {
        runOnMainThread([done, result] { done(result); });
    }
}

// --- Capture worker -------------------------------------------------------------------------------

void VoiceTrackRecordingBox::append(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp)
{
    Take* const target = m_appendTarget.load(std::memory_order_acquire);
    if (!target || buffer.frameLength() <= 0) {
        return;
    }
    if (m_captureTake.get() != target) {
        // A take's first block: the lock is taken once per take. The take held before stays alive
        // until then, so no later take can have its address.
        std::lock_guard guard(m_lock);
        // The take can end, or be replaced, between the atomic load and the lock. This buffer is
        // then dropped instead of being put into the wrong take.
        if (m_take.get() != target) {
            return; // it ended meanwhile
        }
        m_captureTake = m_take;
    }
    const std::shared_ptr<Take>& take = m_captureTake;
    std::unique_ptr<PcmBuffer> converted;
    if (!audioFormatsMatch(buffer.format(), targetFormat())) {
        converted = convertForWriting(buffer, microphone);
        if (!converted) {
            return;
        }
    }
    // Read first, written once: storing for every block would keep taking the cache line for
    // writing. Silence put in for a failed conversion counts as received audio too.
    if (!take->receivedAudio.load(std::memory_order_relaxed)) {
        take->receivedAudio.store(true, std::memory_order_relaxed);
    }
    m_blocks->push(converted ? *converted : buffer, take, microphone, timestamp);
    // Counts blocks since the last wake. At kBlocksPerWake (16) the writer is woken from here,
    // even if the capture worker never runs out of waiting buffers.
    if (++m_unsentBlocks >= kBlocksPerWake) {
        sendQueued();
    }
}

void VoiceTrackRecordingBox::sendQueued()
{
    if (m_unsentBlocks == 0) {
        return;
    }
    m_unsentBlocks = 0;
    // One task takes every block queued meanwhile.
    if (!m_drainQueued.exchange(true)) {
        m_writeQueue->async([this] { drainPendingWrites(); });
    }
}

// A buffer not in the file's format: converted, resampled linearly when the converter fails, and
// silence of the same length as a last resort, so the take keeps its timing.
std::unique_ptr<PcmBuffer> VoiceTrackRecordingBox::convertForWriting(const PcmBuffer& buffer, CaptureMicrophone microphone)
{
    const PcmFormat target = targetFormat();
    std::unique_ptr<PcmBuffer> converted = m_converter
        ? m_converter(buffer, microphone)
        : m_converterPools[microphone == CaptureMicrophone::second ? 1 : 0]->convert(buffer);
    // An empty result counts as a failure, just as null does, since it would take this buffer's
    // time out of the take.
    if (!converted || converted->frameLength() == 0) {
        converted = resampleLinearly(buffer);
    }
    if (converted) {
        return converted;
    }
    // The floor of 1 avoids a division by zero for a format without a rate. At 22,050 Hz, 100
    // source frames become 44,100 × 100 / 22,050 = 200 frames of silence. Null comes back only
    // when no buffer could be made, and append() then skips the block.
    const double sourceRate = std::max(buffer.format().sampleRate, 1.0);
    const int frames = std::max(1, int(std::ceil(target.sampleRate * buffer.frameLength() / sourceRate)));
    auto silence = PcmBuffer::make(target, frames);
    if (silence) {
        silence->setFrameLength(frames);
    }
    return silence;
}

std::unique_ptr<PcmBuffer> VoiceTrackRecordingBox::resampleLinearly(const PcmBuffer& buffer)
{
    const float* const* source = buffer.floatChannelData();
    const int frames = buffer.frameLength();
    if (!source || frames < 1) {
        return nullptr;
    }
    const PcmFormat target = targetFormat();
    const double sourceRate = std::max(buffer.format().sampleRate, 1.0);
    const double targetRate = std::max(target.sampleRate, 1.0);
    const int capacity = std::max(int(std::ceil(targetRate * frames / sourceRate)) + 4, 256);
    auto output = PcmBuffer::make(target, capacity);
    if (!output) {
        return nullptr;
    }
    // Source frames per output frame. From 22,050 Hz the step is 0.5, so 100 source frames give
    // 200 output frames, within the capacity of max(204, 256) = 256. At least one frame comes out,
    // however short the input.
    const double step = sourceRate / targetRate;
    const int outputFrames = std::clamp(int(std::floor(frames / step)), 1, capacity);
    const int stride = buffer.stride();
    const int sourceChannels = buffer.channelCount();
    for (int c = 0; c < target.channelCount; ++c) {
        // A target channel that the source lacks repeats the source's last one, so a mono
        // microphone fills both sides. Source channels beyond the target's are left out.
        const float* s = source[std::max(0, std::min(c, sourceChannels - 1))];
        float* out = output->floatChannelData()[c];
        for (int i = 0; i < outputFrames; ++i) {
            const double p = step * i;
            const int i0 = std::clamp(int(std::floor(p)), 0, frames - 1);
            // The right neighbour stops at the last source frame. With step 0.5 and 100 frames,
            // output 3 lies at 1.5, halfway between frames 1 and 2, while output 199 lies at 99.5
            // and repeats frame 99 instead of reading past the end.
            const int i1 = std::min(i0 + 1, frames - 1);
            const float a = s[std::size_t(i0) * std::size_t(stride)];
            const float b = s[std::size_t(i1) * std::size_t(stride)];
            out[i] = a + (b - a) * float(p - i0);
        }
    }
    output->setFrameLength(outputFrames);
    return output;
}

// --- Write queue ----------------------------------------------------------------------------------

void VoiceTrackRecordingBox::drainPendingWrites()
{
    // Lowered before the ring is read. A block pushed during the drain can then queue another
    // task; lowered afterwards, a block arriving just after the last look would find the flag
    // still up and wait without a task.
    m_drainQueued.store(false);
    if (!m_blocks) {
        return;
    }
    // The frames of a batch are gathered in the take's mixer and written together.
    std::shared_ptr<Take> lastTake;
    m_blocks->drain([&](const TakeBlockRing<Take>::Block& block) {
        // A block of another take ends the batch: what the previous take has ready is written and
        // flushed first, so each file gets only its own frames.
        if (lastTake != block.owner) {
            if (lastTake) {
                writeTaken(lastTake);
                flush(*lastTake);
            }
            lastTake = block.owner;
        }
        writeBuffer(block.owner, *block.audio, block.microphone, block.timestamp);
    });
    if (lastTake) {
        writeTaken(lastTake);
        flush(*lastTake); // a copy of the file taken now reads everything written
    }
}

void VoiceTrackRecordingBox::flush(Take& take)
{
    if (!take.closed) {
        take.writer.flush();
    }
}

void VoiceTrackRecordingBox::writeBuffer(const std::shared_ptr<Take>& take, const PcmBuffer& buffer, CaptureMicrophone microphone,
    double timestamp)
{
    if (take->closed || take->writeError) {
        return;
    }
    take->mixer.add(buffer, microphone, timestamp);
    take->mixer.take();
    // taken() counts samples, two per frame, so the limit is 32,768 × 2 = 65,536. It is tested
    // after a whole buffer is mixed, so a write can exceed it by what that buffer made ready.
    if (take->mixer.taken().size() >= std::size_t(kFramesPerWrite) * 2) {
        writeTaken(take);
    }
}

void VoiceTrackRecordingBox::writeReady(const std::shared_ptr<Take>& take, bool everything)
{
    take->mixer.take(everything);
    writeTaken(take);
}

void VoiceTrackRecordingBox::writeTaken(const std::shared_ptr<Take>& take)
{
    if (take->mixer.taken().empty() || take->closed || take->writeError) {
        return;
    }
    // The limit is applied before the span is fetched and written. The span points into the mixer,
    // so release() has to wait until the write has returned.
    take->mixer.holdTakenWithin(ceiling());
    const std::span<const float> frames = take->mixer.taken();
    if (!take->writer.writeInterleaved(frames.data(), int(frames.size() / 2))) {
        recordWriteError(take, take->writer.errorText());
    }
    // Also after a failed write: those frames are not tried again, because writeError stops
    // everything that follows.
    take->mixer.release();
}

void VoiceTrackRecordingBox::recordWriteError(const std::shared_ptr<Take>& take, const QString& text)
{
    take->writeError = text;
    std::lock_guard guard(m_lock);
    // Only the current take may raise the shared error, and an earlier error is kept. Publishing
    // then stops append() from queuing more for a file that can no longer be written.
    if (m_take == take && !m_pendingError) {
        m_pendingError = AudioInputError{AudioInputError::fileSystem, text};
        publishAppendTarget();
    }
}

void VoiceTrackRecordingBox::finalizeRecording(const std::shared_ptr<Take>& take)
{
    // Runs before the errors are collected, so a write that fails here is still reported by this
    // finish.
    drainPendingWrites(); // every block queued before the finish
    std::optional<Continuation> continuation;
    std::optional<AudioInputError> error;
    {
        std::lock_guard guard(m_lock);
        // failRecording() or abortRecording() may have answered the caller already, and m_take may
        // be a newer take by now. Both checks keep this task from taking a continuation or an
        // error that is not its own.
        if (m_continuation && m_continuation->take == take) {
            continuation = std::exchange(m_continuation, std::nullopt);
        }
        if (m_take == take) {
            error = std::exchange(m_pendingError, std::nullopt);
            publishAppendTarget();
        }
    }
    if (!take->closed) {
        writeReady(take, true);
        if (!error && take->writeError) {
            error = AudioInputError{AudioInputError::fileSystem, *take->writeError};
        }
        if (!error && take->writer.framesWritten() == 0) {
            // A take without a single frame gets 44,100 × 0.25 = 11,025 frames of zeros, 22,050
            // samples, so the file is not empty.
            std::vector<float> silence(std::size_t(std::max(1, int(TakeMixer::kSampleRate * kSilentFillSeconds))) * 2, 0.0f);
            if (!take->writer.writeInterleaved(silence.data(), int(silence.size() / 2))) {
                error = AudioInputError{AudioInputError::fileSystem, take->writer.errorText()};
            }
        }
    }
    {
        std::lock_guard guard(m_lock);
        // Let go before the handler is called, so that a handler that begins the next take is not
        // refused with alreadyRecording.
        if (m_take == take) {
            m_take.reset();
            publishAppendTarget();
        }
    }
    const bool wasOpen = !take->closed;
    closeTake(take);
    // Closing can fail as well. The writer's text is read after the close and used only when no
    // earlier error explains it.
    if (!error && wasOpen && !take->writer.errorText().isEmpty() && !take->writeError) {
        error = AudioInputError{AudioInputError::fileSystem, take->writer.errorText()};
    }
    if (continuation) {
        VoiceTrackFinish result;
        if (error) {
            result.error = error;
        } else if (take->path.isEmpty() || !wasOpen) {
            result.error = AudioInputError::of(AudioInputError::noOutputFile);
        } else {
            result.path = take->path;
            result.noAudio = !take->receivedAudio.load(std::memory_order_relaxed);
        }
        resume(continuation->done, result);
    }
}

// Writes what the time line still holds and closes the file; then the file is released.
void VoiceTrackRecordingBox::closeTake(const std::shared_ptr<Take>& take)
{
    if (take->closed) {
        return;
    }
    drainPendingWrites();
    // Nothing is left to write after a finalization, but an aborted take still has frames here
    // that one microphone was holding back.
    if (!take->writeError) {
        writeReady(take, true);
    }
    take->writer.close();
    take->closed = true;
    take->mixer = TakeMixer(); // the capture worker may hold a closed take until the next one starts
    const QString path = take->path;
    // Sent through the box's event loop, so the signal is emitted on its thread and not on the
    // write queue, and only after the file is closed.
    QMetaObject::invokeMethod(this, [this, path] { emit fileReleased(path); }, Qt::QueuedConnection);
}

} // namespace kestovane
