// The preview's volume shaping: A's fade-out and pause, B's fade-in, the ducking under an overlay
// or third item, and the ramps behind them. A player's volume is the preview volume x its fade
// factor x its duck factor; each ramp drives one factor, computed from the clock's time on every
// tick, so a late tick never stretches it and the last one lands on the end value exactly.

#include "segues/SeguePreviewEngine.h"

#include "platform/audio/MediaPlayer.h"
#include "segues/SegueEditorLimits.h"

#include <algorithm>
#include <limits>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;

constexpr double kShortestFadeSeconds = 0.05; // fades this short or shorter are not performed
constexpr double kShortestFadeInRampSeconds = 0.05;
constexpr double kShortestDuckedSpanSeconds = 0.1;
constexpr double kShortestPauseDelaySeconds = 0.01;
constexpr float kLargestDuckingReduction = 0.9f;
constexpr float kSmallestDuckingReduction = 0.001f;

// Fast at first, settling gently.
SeguePreviewEngine::PlayerGain::Curve easeOut(float from, float to)
{
    return [from, to](double p) { return from + (to - from) * float(1.0 - (1.0 - p) * (1.0 - p)); };
}

} // namespace

// ---- Fades and pause -----------------------------------------------------------------------------

void SeguePreviewEngine::scheduleFadeOut(MediaPlayer& player, double from, double until, double fadeSeconds)
{
    const double fade = Limits::floorAtZero(fadeSeconds);
    if (fade <= kShortestFadeSeconds) {
        return;
    }
    // A start inside the fade zone fades at once over the whole length; the pause cuts it short.
    const double delay = Limits::floorAtZero(until - fade - from);
    const float startLevel = std::clamp(gainOf(player).fade, 0.0f, 1.0f);
    MediaPlayer* target = &player;
    scheduleRunTimer(delay, [this, target, fade, startLevel] {
        startRamp(*target, GainPart::fade, fade, [startLevel](double p) { return startLevel * float(1.0 - p); });
    });
}

void SeguePreviewEngine::startFadeIn(MediaPlayer& player, float to, double seconds)
{
    const double duration = Limits::clampedInto(seconds, kShortestFadeInRampSeconds, std::numeric_limits<double>::infinity());
    startRamp(player, GainPart::fade, duration, [to](double p) { return to * float(p); });
}

void SeguePreviewEngine::schedulePause(MediaPlayer& player, double from, double until)
{
    const double delay = Limits::floorAtZero(until - from);
    if (delay <= kShortestPauseDelaySeconds) {
        return;
    }
    MediaPlayer* target = &player;
    scheduleRunTimer(delay, [target] { target->pause(); });
}

// ---- Ducking -------------------------------------------------------------------------------------

void SeguePreviewEngine::scheduleOverlayDucking(const std::vector<MediaPlayer*>& players, const SegueSettings& settings,
    double after, double duration)
{
    const double reduction = settings.overlayDuckingReduction;
    if (!settings.overlayDuckingEnabled || !(reduction >= 0)) {
        return;
    }
    const float cut = reduction >= double(kLargestDuckingReduction) ? kLargestDuckingReduction : float(reduction);
    if (cut <= kSmallestDuckingReduction) {
        return;
    }
    const double fade = Limits::duckingFadeSeconds(settings.overlayDuckingFadeSeconds);
    const double start = Limits::floorAtZero(after);
    const double span = Limits::clampedInto(duration, kShortestDuckedSpanSeconds, std::numeric_limits<double>::infinity());

    scheduleRunTimer(start, [this, players, cut, fade] {
        for (MediaPlayer* player : players) {
            if (player->hasItem()) {
                const float from = std::clamp(gainOf(*player).duck, 0.0f, 1.0f);
                startRamp(*player, GainPart::duck, fade, easeOut(from, (1.0f - cut) * from));
            }
        }
    });
    // The restore undoes the duck only: a fade under way goes on.
    scheduleRunTimer(start + span, [this, players, fade] {
        const float preview = previewOutputVolume();
        for (MediaPlayer* player : players) {
            if (player->hasItem()) {
                mutableGainOf(*player).preview = preview;
                const float from = std::clamp(gainOf(*player).duck, 0.0f, 1.0f);
                startRamp(*player, GainPart::duck, fade, easeOut(from, 1.0f));
            }
        }
    });
}

// ---- Gains and ramps -----------------------------------------------------------------------------

int SeguePreviewEngine::indexOf(const MediaPlayer& player) const
{
    if (&player == m_playerA.get()) {
        return 0;
    }
    return &player == m_playerB.get() ? 1 : 2;
}

SeguePreviewEngine::PlayerGain SeguePreviewEngine::gainOf(const MediaPlayer& player) const
{
    return m_gains[std::size_t(indexOf(player))];
}

SeguePreviewEngine::PlayerGain& SeguePreviewEngine::mutableGainOf(const MediaPlayer& player)
{
    return m_gains[std::size_t(indexOf(player))];
}

TimerId& SeguePreviewEngine::rampOf(const MediaPlayer& player, GainPart part)
{
    return m_ramps[std::size_t(indexOf(player))][part == GainPart::fade ? 0 : 1];
}

void SeguePreviewEngine::setGainPart(MediaPlayer& player, GainPart part, float value)
{
    PlayerGain& gain = mutableGainOf(player);
    (part == GainPart::fade ? gain.fade : gain.duck) = value;
    player.setVolume(gain.volume());
}

// A newer ramp of a factor replaces the older one on that player, so two never pull one factor
// in turns.
void SeguePreviewEngine::startRamp(MediaPlayer& player, GainPart part, double seconds, PlayerGain::Curve curve)
{
    Clock& clock = Clock::shared();
    clock.cancel(std::exchange(rampOf(player, part), kNoTimer));
    setGainPart(player, part, curve(0.0));
    const double began = clock.monotonicSeconds();
    MediaPlayer* target = &player;
    rampOf(player, part) = scheduleRunTimer(rampTickSeconds, [this, target, part, seconds, began, curve] {
        const double progress = std::clamp((Clock::shared().monotonicSeconds() - began) / seconds, 0.0, 1.0);
        setGainPart(*target, part, curve(progress));
        if (progress >= 1.0) {
            Clock::shared().cancel(std::exchange(rampOf(*target, part), kNoTimer));
        }
    }, true);
}

} // namespace kestovane
