/*
 * Turns clock times into counts of blocks to render or skip, with m_done holding how many blocks
 * since m_origin are accounted for.
 */
#include "platform/audio/RenderPacer.h"

#include <algorithm>

namespace kestovane {

RenderPacer::RenderPacer(Duration block, std::int64_t maximumBehind)
    : m_block(std::max(block, Duration(1)))
    , m_maximumBehind(std::max<std::int64_t>(maximumBehind, 1))
{
}

void RenderPacer::start(TimePoint now)
{
    m_origin = now;
    m_done = 0;
}

RenderPacer::Step RenderPacer::due(TimePoint now)
{
    if (now < m_origin) {
        return {};
    }
    // With 10 ms blocks, 35 ms after the start gives 3 + 1 = 4 due blocks; with 1 done and at most
    // 2 behind, 1 is skipped and 2 are rendered.
    const std::int64_t dueBlocks = (now - m_origin) / m_block + 1;
    const std::int64_t behind = dueBlocks - m_done;
    if (behind <= 0) {
        return {};
    }
    Step step;
    step.skip = std::max<std::int64_t>(behind - m_maximumBehind, 0);
    step.render = behind - step.skip;
    m_done = dueBlocks;
    return step;
}

RenderPacer::Step RenderPacer::restEnded(TimePoint now, bool keepTimeLine)
{
    if (keepTimeLine) {
        return due(now);
    }
    start(now);
    return {};
}

} // namespace kestovane
