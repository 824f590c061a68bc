#include "platform/audio/BudgetedFileStream.h"

#include <algorithm>

namespace kestovane {

namespace {

constexpr std::int64_t kLeastChargePerRead = 16 * 1024;

} // namespace

BudgetedFileStream::BudgetedFileStream(TagLib::FileName fileName, Budget budget)
    : TagLib::FileStream(fileName, true), m_budget(budget), m_started(std::chrono::steady_clock::now())
{
    if (isOpen()) {
        m_size = FileStream::length(); // it finds the length by seeking: once, not per read
    }
}

TagLib::ByteVector BudgetedFileStream::readBlock(unsigned long length)
{
    if (m_exhausted) {
        return {};
    }
    if (m_bytesRead >= m_budget.bytes || std::chrono::steady_clock::now() - m_started > m_budget.time) {
        m_exhausted = true;
        return {};
    }
    const long position = tell();
    const std::int64_t left = std::max<std::int64_t>(0, std::int64_t(m_size) - std::int64_t(position));
    const std::int64_t allowed = std::min<std::int64_t>({std::int64_t(length), left, m_budget.bytes - m_bytesRead});
    TagLib::ByteVector block = TagLib::FileStream::readBlock(static_cast<unsigned long>(allowed));
    // A search that reads a few bytes at each place costs as much per read as a block: it is the
    // number of reads that takes the time then.
    m_bytesRead += std::max<std::int64_t>(block.size(), kLeastChargePerRead);
    return block;
}

} // namespace kestovane
