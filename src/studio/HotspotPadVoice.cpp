/*
 * Keeps one pad's file open and positioned at its start, and turns the pad's trims into the
 * stretch a press plays. prime loads and seeks; its slot waits in m_pendingPrime until the file is
 * open, or in m_primeAfterFade until a stop's ramp has ended. play then starts from m_waitingAt
 * without a second seek, and stop ramps down before it pauses. A caller gets a Clip from clipFor
 * first and hands it to play.
 */
#include "studio/HotspotPadVoice.h"

#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestovane {

namespace {

// The shortest stretch a start beyond the end still plays.
constexpr double kTailSeconds = 0.05;

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

HotspotPadVoice::HotspotPadVoice(AudioGraph& graph, QObject* parent)
    : QObject(parent), m_player(std::make_unique<MediaPlayer>())
{
    m_player->setOutput(&graph);
    connect(m_player.get(), &MediaPlayer::statusChanged, this, &HotspotPadVoice::onStatusChanged);
}

// Defined here because the header only forward-declares MediaPlayer, and unique_ptr needs the full
// type to delete it.
HotspotPadVoice::~HotspotPadVoice() = default;

HotspotPadVoice::Clip HotspotPadVoice::clipOf(const HotspotSlot& slot, double duration)
{
    Clip clip;
    clip.duration = duration;
    clip.start = std::max(finiteOrZero(slot.trimStart), 0.0);
    // The start stays at least kTailSeconds before the file's end: on a 10 s file a trimStart of
    // 12 gives 9.95, and a file shorter than 0.05 s starts at 0.
    clip.start = std::min(clip.start, std::max(duration - kTailSeconds, 0.0));
    const double trimEnd = finiteOrZero(slot.trimEnd);
    clip.playsToFileEnd = trimEnd <= 0;
    // trimEnd counts back from the end: 3 on a 10 s file ends at 7. One larger than the file gives
    // 0, which clipFor rejects as empty.
    clip.end = clip.playsToFileEnd ? duration : std::max(duration - trimEnd, 0.0);
    return clip;
}

std::optional<HotspotPadVoice::Clip> HotspotPadVoice::clipFor(const HotspotSlot& slot, QString* error)
{
    if (m_player->status() == MediaPlayer::Status::failed) {
        *error = m_player->errorText();
        return std::nullopt;
    }
    double duration = m_player->duration();
    if (!std::isfinite(duration)) {
        // Pressed before the file was open: its length comes from the file itself.
        const AudioFileDuration measured = audioFileDuration(m_url);
        if (!measured.ok()) {
            *error = measured.message;
            return std::nullopt;
        }
        duration = measured.seconds;
    }
    if (!(duration >= 0)) {
        return std::nullopt;
    }
    const Clip clip = clipOf(slot, duration);
    // Trims that leave nothing return none without touching error, which is how a caller tells an
    // empty clip from an unreadable file.
    if (!(clip.start < clip.end)) {
        return std::nullopt;
    }
    return clip;
}

void HotspotPadVoice::prime(const HotspotSlot& slot)
{
    if (m_player->isFadingOut()) {
        m_primeAfterFade = slot;
        return;
    }
    if (m_player->rate() > 0) {
        return;
    }
    if (!slot.url) {
        return;
    }
    if (m_url != *slot.url) {
        m_url = *slot.url;
        m_waitingAt.reset();
        m_player->replaceCurrentItem(m_url);
    }
    if (m_player->status() != MediaPlayer::Status::readyToPlay) {
        m_pendingPrime = slot;
        return;
    }
    m_pendingPrime.reset();
    const Clip clip = clipOf(slot, m_player->duration());
    if (m_waitingAt != clip.start) {
        seekToStart(clip.start);
    }
}

void HotspotPadVoice::seekToStart(double start)
{
    m_waitingAt = start;
    m_player->seek(start, [this](bool finished) {
        // A press may have started the player while the seek ran; decoding ahead is for a player
        // still at rest.
        if (finished && m_player->rate() == 0) {
            m_player->preroll({});
        }
    });
}

void HotspotPadVoice::play(const Clip& clip, float gain)
{
    m_pendingPrime.reset();
    m_primeAfterFade.reset();
    if (m_waitingAt != clip.start) {
        m_player->seek(clip.start);
    }
    m_waitingAt.reset();
    m_player->setPlaybackEndTime(clip.playsToFileEnd ? std::nullopt : std::optional<double>(clip.end));
    m_player->setVolume(gain);
    m_player->play();
}

// A sounding pad is not cut within a sample (a click on air): the audio thread ramps it to silence,
// and only then is it paused and primed again.
void HotspotPadVoice::stop()
{
    if (m_player->rate() > 0 && !m_player->isFadingOut()) {
        m_waitingAt.reset(); // it moved on: the next prime seeks back
        m_player->fadeOut(kStopDeclickSeconds, [this](bool silent) {
            if (!silent) {
                return; // played again before the ramp ended
            }
            m_player->pause();
            if (auto slot = std::exchange(m_primeAfterFade, std::nullopt)) {
                prime(*slot);
            }
        });
    }
}

void HotspotPadVoice::onStatusChanged()
{
    switch (m_player->status()) {
    case MediaPlayer::Status::readyToPlay:
        if (m_pendingPrime) {
            // The slot is moved out first: prime resets m_pendingPrime, which would destroy the
            // slot its reference points to.
            prime(*std::exchange(m_pendingPrime, std::nullopt));
        }
        break;
    case MediaPlayer::Status::failed:
        m_pendingPrime.reset();
        emit failed(m_player->errorText());
        break;
    case MediaPlayer::Status::unknown:
        break;
    }
}

} // namespace kestovane
