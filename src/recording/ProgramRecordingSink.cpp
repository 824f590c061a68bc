/*
 * Appends blocks of the mixed program to a recording file on the sink queue while the main thread
 * switches it, swaps the file and reads its health. A block passes the active check, takes its own
 * reference to the writer, is cut to the frame limit and is written, after which the frame count
 * and last error are updated.
 */
#include "recording/ProgramRecordingSink.h"

#include "platform/audio/CafWriter.h"
#include "platform/audio/PcmBuffer.h"

namespace kestovane {

void ProgramRecordingSink::receiveProgramOutputBuffer(const PcmBuffer& buffer)
{
    if (!isActive()) {
        return;
    }
    // Counted before the writer is looked up, so blocks that arrive with no file open count too.
    m_blocksReceived.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<CafWriter> writer;
    {
        std::lock_guard guard(m_writerLock);
        writer = m_writer;
    }
    if (!writer) {
        return;
    }
    // With a limit of 1000 and 900 frames written, a block of 256 has room for 100 and is cut to
    // its first 100 frames.
    const std::int64_t room = m_frameLimit.load(std::memory_order_relaxed) - m_framesWritten.load(std::memory_order_relaxed);
    if (room <= 0) {
        return;
    }
    std::unique_ptr<PcmBuffer> cut;
    if (room < buffer.frameLength()) {
        // The incoming buffer is const, so it is shortened on a copy.
        cut = makePCMCopy(buffer, buffer.format());
        if (!cut) {
            return;
        }
        cut->setFrameLength(int(room));
    }
    const PcmBuffer& taken = cut ? *cut : buffer;
    const bool written = writer->write(taken);
    if (written) {
        m_framesWritten.fetch_add(taken.frameLength(), std::memory_order_relaxed);
    }
    std::lock_guard guard(m_errorLock);
    if (written) {
        m_lastWriteError.reset();
    } else {
        m_lastWriteError = writer->errorText();
    }
}

void ProgramRecordingSink::setActive(bool active)
{
    // Does not wait for a running write: a block already past its isActive() check may still be
    // written after this is set to false.
    std::lock_guard guard(m_activeLock);
    m_active = active;
}

bool ProgramRecordingSink::isActive() const
{
    std::lock_guard guard(m_activeLock);
    return m_active;
}

void ProgramRecordingSink::setWriter(std::shared_ptr<CafWriter> writer)
{
    std::shared_ptr<CafWriter> previous;
    {
        std::lock_guard guard(m_writerLock);
        previous = std::exchange(m_writer, std::move(writer));
    }
    // `previous` closes its file here, outside the lock, unless a write still holds it.
}

std::weak_ptr<CafWriter> ProgramRecordingSink::releaseWriter()
{
    std::shared_ptr<CafWriter> previous;
    {
        std::lock_guard guard(m_writerLock);
        previous = std::exchange(m_writer, nullptr);
    }
    // The weak pointer is made before `previous` is destroyed, so it has already expired when the
    // caller gets it, unless a running write still holds the file.
    return previous;
}

std::optional<QString> ProgramRecordingSink::lastWriteError() const
{
    std::lock_guard guard(m_errorLock);
    return m_lastWriteError;
}

void ProgramRecordingSink::setFrameLimit(std::int64_t frames)
{
    m_frameLimit.store(frames, std::memory_order_relaxed);
}

void ProgramRecordingSink::resetHealth()
{
    m_frameLimit.store(kNoFrameLimit, std::memory_order_relaxed);
    m_blocksReceived.store(0, std::memory_order_relaxed);
    m_framesWritten.store(0, std::memory_order_relaxed);
    std::lock_guard guard(m_errorLock);
    m_lastWriteError.reset();
}

} // namespace kestovane
