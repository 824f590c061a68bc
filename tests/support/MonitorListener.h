/*
 * Records a sink's monitor source and keeps a running total of its audible frames. Capture begins
 * in the constructor; the block callback adds to an atomic counter that a test can read while
 * recording goes on. A false started() means the count says nothing.
 */
#pragma once

#include "platform/audio/AudioCaptureStream.h"

#include <QString>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace kestovane::test {

// Counts the frames of a sink's monitor that carry sound (device tests on a private daemon).
class MonitorListener {
public:
    MonitorListener(const QString& address, const QString& sink)
    {
        AudioCaptureStream::Options options;
        options.serverAddress = address;
        m_capture = std::make_unique<AudioCaptureStream>(options);
        m_started = m_capture->start(sink + QStringLiteral(".monitor"), [this](const AudioCaptureStream::Block& block) {
            std::int64_t loud = 0;
            for (int i = 0; i < block.frames * block.channels; ++i) {
                // Samples are counted across the channels and divided by their number below: 480
                // stereo frames loud on both sides give 960 / 2 = 480, on one side 240.
                loud += std::abs(block.samples[i]) > 0.05f ? 1 : 0;
            }
            m_soundFrames.fetch_add(loud / block.channels, std::memory_order_relaxed);
        });
    }
    bool started() const { return m_started; }
    std::int64_t soundFrames() const { return m_soundFrames.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<AudioCaptureStream> m_capture;
    std::atomic<std::int64_t> m_soundFrames{0};
    bool m_started = false;
};

} // namespace kestovane::test
