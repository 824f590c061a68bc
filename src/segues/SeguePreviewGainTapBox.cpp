#include "segues/SeguePreviewGainTapBox.h"

#include "analysis/SoftClip.h"
#include "platform/audio/MediaPlayer.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <span>

namespace kestovane {

bool SeguePreviewGainTapBox::install(float gain, MediaPlayer& player)
{
    if (std::abs(gain - 1.0f) <= unityTolerance || !player.hasItem()) {
        return false;
    }
    player.setProcessingTap(std::make_shared<SeguePreviewGainTapBox>(gain));
    return true;
}

void SeguePreviewGainTapBox::prepare(const AudioFormat& format)
{
    // The decoder always delivers 32-bit float; a format without channels or rate is unusable
    // and passes the audio unchanged.
    const bool usable = format.channels > 0 && format.sampleRate > 0;
    m_channels.store(usable ? format.channels : 0, std::memory_order_release);
}

void SeguePreviewGainTapBox::process(float* interleaved, int frames)
{
    const int channels = m_channels.load(std::memory_order_acquire);
    if (!interleaved || frames < 1 || channels < 1) {
        return;
    }
    applyGainWithSoftClip(std::span<float>(interleaved, std::size_t(frames) * std::size_t(channels)), frames, m_gain);
}

} // namespace kestovane
