#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestovane {

// A first-in first-out run of interleaved stereo float frames that keeps its storage: frames are
// written at the tail and taken from the head, and once it has grown to the largest burst it
// never allocates again. Internal to src/platform/audio.
class StereoFrameBuffer {
public:
    std::int64_t frames() const { return m_end - m_begin; }
    bool empty() const { return m_end == m_begin; }
    const float* head() const { return m_samples.data() + 2 * m_begin; }

    void drop(std::int64_t count)
    {
        m_begin = std::min(m_end, m_begin + std::max<std::int64_t>(count, 0));
        if (m_begin == m_end) {
            clear();
        }
    }
    void clear() { m_begin = m_end = 0; }

    // Room for `count` frames after the tail; commit() what was written.
    float* prepareTail(std::int64_t count)
    {
        const auto needed = static_cast<std::size_t>(2 * (m_end + count));
        if (needed > m_samples.size() && m_begin > 0) {
            std::memmove(m_samples.data(), head(), sizeof(float) * 2 * static_cast<std::size_t>(frames()));
            m_end -= m_begin;
            m_begin = 0;
        }
        const auto required = static_cast<std::size_t>(2 * (m_end + count));
        if (required > m_samples.size()) {
            m_samples.resize(std::max(required, 2 * m_samples.size()));
        }
        return m_samples.data() + 2 * m_end;
    }
    void commit(std::int64_t count) { m_end += std::max<std::int64_t>(count, 0); }

private:
    std::vector<float> m_samples;
    std::int64_t m_begin = 0;
    std::int64_t m_end = 0;
};

} // namespace kestovane
