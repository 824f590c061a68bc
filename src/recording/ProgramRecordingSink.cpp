#include "recording/ProgramRecordingSink.h"

#include "platform/audio/CafWriter.h"
#include "platform/audio/PcmBuffer.h"

namespace kestovane {

void ProgramRecordingSink::receiveProgramOutputBuffer(const PcmBuffer& buffer)
{
    if (!isActive()) {
        return;
    }
    m_blocksReceived.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<CafWriter> writer;
    {
        std::lock_guard guard(m_writerLock);
        writer = m_writer;
    }
    if (!writer) {
        return;
    }
    const bool written = writer->write(buffer);
    if (written) {
        m_framesWritten.fetch_add(buffer.frameLength(), std::memory_order_relaxed);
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
    return previous;
}

std::optional<QString> ProgramRecordingSink::lastWriteError() const
{
    std::lock_guard guard(m_errorLock);
    return m_lastWriteError;
}

void ProgramRecordingSink::resetHealth()
{
    m_blocksReceived.store(0, std::memory_order_relaxed);
    m_framesWritten.store(0, std::memory_order_relaxed);
    std::lock_guard guard(m_errorLock);
    m_lastWriteError.reset();
}

} // namespace kestovane
