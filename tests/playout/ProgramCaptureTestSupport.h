#pragma once

#include "playout/PlayoutProgramCaptureSink.h"
#include "playout/ProgramAudioBuffer.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kestovane::test {

// A program consumer that keeps a copy of every block it is given, with its label.
class RecordingCaptureSink : public PlayoutProgramCaptureSink {
public:
    struct Block {
        QString label;
        std::vector<float> samples; // interleaved stereo
        int frames = 0;
        int sampleRate = 0;
        std::int64_t timelineFrame = ProgramAudioBuffer::kNoTimelineFrame;
    };

    void receiveProgramBuffer(const ProgramAudioBuffer& buffer, const QString& deckLabel) override
    {
        std::unique_lock lock(m_lock);
        m_gateChanged.wait(lock, [this] { return m_gateOpen; });
        const auto samples = buffer.samples();
        m_blocks.push_back({deckLabel, {samples.begin(), samples.end()}, buffer.frameLength(), buffer.format().sampleRate,
            buffer.timelineFrame()});
    }

    std::vector<Block> blocks() const
    {
        std::lock_guard guard(m_lock);
        return m_blocks;
    }
    // The left channel of every block with that label, in the order received.
    std::vector<float> left(const QString& label) const
    {
        std::vector<float> samples;
        for (const Block& block : blocks()) {
            if (block.label == label) {
                for (int frame = 0; frame < block.frames; ++frame) {
                    samples.push_back(block.samples[std::size_t(2 * frame)]);
                }
            }
        }
        return samples;
    }
    void clear()
    {
        std::lock_guard guard(m_lock);
        m_blocks.clear();
    }

    // While closed, a delivery waits inside receiveProgramBuffer() (a consumer that is slow).
    void setGateOpen(bool open)
    {
        {
            std::lock_guard guard(m_lock);
            m_gateOpen = open;
        }
        m_gateChanged.notify_all();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = true;
    std::vector<Block> m_blocks;
};

} // namespace kestovane::test
