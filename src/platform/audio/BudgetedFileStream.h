#pragma once

#include "platform/audio/AudioFileTags.h"

#include <taglib/tfilestream.h>

#include <chrono>
#include <cstdint>

namespace kestovane {

// A read-only file for TagLib that stops giving bytes once a read has taken its budget: a number
// of bytes or a span of time. TagLib looks for tags and frames by reading on until it finds them,
// so a huge file of zeros (a sparse file, a song followed by gigabytes of padding) would be read
// through; past the budget every read answers as at the end of the file and TagLib gives up.
// A single read never asks for more than the file still holds, so a tag header claiming more
// bytes than the file has never allocates them.
//
// One thread at a time; one stream per read.
class BudgetedFileStream : public TagLib::FileStream {
public:
    using Budget = TagReadBudget;

    BudgetedFileStream(TagLib::FileName fileName, Budget budget);

    TagLib::ByteVector readBlock(unsigned long length) override;

    // True once a read was refused for the budget.
    bool exhausted() const { return m_exhausted; }

private:
    Budget m_budget;
    long m_size = 0;
    std::chrono::steady_clock::time_point m_started;
    std::int64_t m_bytesRead = 0;
    bool m_exhausted = false;
};

} // namespace kestovane
