#pragma once

#include "platform/audio/AudioCaptureStream.h"

#include <QList>
#include <QString>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace kestovane::test {

// Hears which of a few tones a sink's monitor carries, in 50 ms windows (device tests on a private
// daemon): each window gives a bit per tone, in the order given, that is above a quiet level (a
// Hann-windowed Goertzel filter at its frequency, so the other tones do not leak in). Each window
// also keeps when it was heard: the capture's timestamp of its first frame, on
// AudioCaptureStream::monotonicSeconds()'s time line.
class ToneListener {
public:
    static constexpr double kWindowSeconds = 0.05;
    static constexpr double kQuietAmplitude = 0.02;

    ToneListener(const QString& address, const QString& sink, QList<double> frequencies)
        : m_frequencies(std::move(frequencies))
    {
        AudioCaptureStream::Options options;
        options.serverAddress = address;
        m_capture = std::make_unique<AudioCaptureStream>(options);
        m_window.reserve(96000);
        // Ten minutes of windows, so the capture thread does not allocate as they come.
        m_heard.reserve(10 * 60 * 20);
        m_heardAt.reserve(10 * 60 * 20);
        m_started = m_capture->start(sink + QStringLiteral(".monitor"), [this](const AudioCaptureStream::Block& block) {
            const std::size_t size = std::size_t(block.sampleRate * kWindowSeconds);
            for (int frame = 0; frame < block.frames; ++frame) {
                if (m_window.empty()) {
                    m_windowHeardAt = block.timestamp + double(frame) / block.sampleRate;
                }
                m_window.push_back(block.samples[frame * block.channels]);
                if (m_window.size() == size) {
                    const int tones = tonesIn(block.sampleRate);
                    std::lock_guard lock(m_mutex);
                    m_heard.push_back(tones);
                    m_heardAt.push_back(m_windowHeardAt);
                    m_window.clear();
                }
            }
        });
    }
    ~ToneListener() { m_capture.reset(); }

    bool started() const { return m_started; }
    std::vector<int> heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    std::size_t windowCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard.size();
    }
    // The windows heard from the moment `at` on (a window that began earlier is left out).
    struct Window {
        double heardAt;
        int tones;
    };
    std::vector<Window> windowsSince(double at) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Window> windows;
        for (std::size_t i = 0; i < m_heard.size(); ++i) {
            if (m_heardAt[i] >= at) {
                windows.push_back({m_heardAt[i], m_heard[i]});
            }
        }
        return windows;
    }
    // The number of windows heard, from `from` on, that carry exactly these tones.
    int windowsWith(int tones, std::size_t from = 0) const
    {
        const std::vector<int> all = heard();
        int count = 0;
        for (std::size_t i = from; i < all.size(); ++i) {
            count += all[i] == tones ? 1 : 0;
        }
        return count;
    }
    // The number of windows heard, from `from` on, that carry this tone among others.
    int windowsHearing(int tone, std::size_t from = 0) const
    {
        const std::vector<int> all = heard();
        int count = 0;
        for (std::size_t i = from; i < all.size(); ++i) {
            count += (all[i] & tone) != 0 ? 1 : 0;
        }
        return count;
    }

private:
    int tonesIn(int sampleRate) const
    {
        int tones = 0;
        for (qsizetype tone = 0; tone < m_frequencies.size(); ++tone) {
            if (amplitudeAt(m_frequencies.at(tone), sampleRate) > kQuietAmplitude) {
                tones |= 1 << tone;
            }
        }
        return tones;
    }

    double amplitudeAt(double frequency, int sampleRate) const
    {
        const double n = double(m_window.size());
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
        double previous = 0.0;
        double beforePrevious = 0.0;
        for (std::size_t i = 0; i < m_window.size(); ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / (n - 1.0));
            const double current = m_window[i] * hann + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        // A sine of amplitude A gives |X| = A·N/4 through a Hann window.
        return 4.0 * std::sqrt(std::max(power, 0.0)) / n;
    }

    QList<double> m_frequencies;
    std::unique_ptr<AudioCaptureStream> m_capture;
    std::vector<float> m_window; // capture thread only
    double m_windowHeardAt = 0.0; // capture thread only
    mutable std::mutex m_mutex;
    std::vector<int> m_heard;
    std::vector<double> m_heardAt; // each window's, in step with m_heard
    bool m_started = false;
};

} // namespace kestovane::test
