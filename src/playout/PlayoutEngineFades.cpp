#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"

#include <algorithm>
#include <cmath>

// The automatic fades of a deck: the fade-out at the end of the row on air, armed by a boundary
// observer at its fade start, and the fade-in of a row that starts. Both step every 0.03 s and
// compute their progress from the time since they began, so a late tick never lengthens a fade.
// A fade writes only the deck's fade factor; the player's volume follows from it.

namespace kestovane {

namespace {

constexpr double kFadeStep = 0.03;
constexpr double kLongestFadeIn = 8.0;
constexpr int kFadeObserverAttempts = 20;

// The part of the fade done `elapsed` seconds in, within 0...1; not a number gives 0.
double fadeProgress(double elapsed, double fadeSeconds)
{
    const double progress = elapsed / fadeSeconds;
    return progress >= 0 ? std::min(progress, 1.0) : 0.0;
}

} // namespace

void PlayoutEngine::retryLater(std::function<void()> retry)
{
    m_clock.after(0.2, std::move(retry), this);
}

void PlayoutEngine::installFadeObservers(int index, MediaPlayer* player, int attempt)
{
    if (attempt >= kFadeObserverAttempts || !isValidIndex(index) || !player) {
        return;
    }
    const double fade = std::max(std::as_const(m_items)[index].segueToNext.trackAFadeOutSeconds, 0.0);
    if (!(fade > 0.05)) {
        return;
    }
    const SegueGeometry geometry = segueGeometry();
    double duration = player->hasItem() ? player->duration() : 0.0;
    if (!(std::isfinite(duration) && duration > 0)) {
        const std::optional<double> known = geometry.fileDuration(index);
        if (!known) {
            const QPointer<MediaPlayer> retrying(player);
            retryLater([this, retrying, index, attempt] {
                if (retrying) {
                    installFadeObservers(index, retrying, attempt + 1);
                }
            });
            return;
        }
        duration = *known;
    }
    const double end = std::min(geometry.segueEndTime(index).value_or(duration), duration);
    const double fadeSeconds = std::max(std::min(fade, end - 0.05), 0.0);
    if (!(fadeSeconds > 0.05)) {
        return;
    }
    const double now = player->currentTime();
    const double fadeStart = std::max(end - fadeSeconds, 0.05);
    if (now < fadeStart - 0.06) {
        removeBoundaryObserver(m_activeDeck, BoundaryObserverKind::fade, player);
        const QPointer<MediaPlayer> observed(player);
        BoundaryObserverSlot& slot = boundarySlot(m_activeDeck, BoundaryObserverKind::fade);
        slot.player = deckPlayerHandle(m_activeDeck);
        slot.token = player->addBoundaryTimeObserver(
            {fadeStart}, [this, observed, index, fadeSeconds] { fadeBoundaryHandler(observed, index, fadeSeconds); },
            this);
        return;
    }
    if (m_manualFadeOutTimer == kNoTimer) {
        startFadeOut(player, deck(player).value_or(m_activeDeck), fadeSeconds);
    }
}

void PlayoutEngine::fadeBoundaryHandler(const QPointer<MediaPlayer>& player, int index, double fadeSeconds)
{
    if (!player || !m_isPlaying || m_currentIndex != index || m_manualFadeOutTimer != kNoTimer) {
        return;
    }
    startFadeOut(player, deck(player).value_or(m_activeDeck), fadeSeconds);
}

// Fades from where the deck's fade factor stands, so a fade-out started again after a re-plan
// goes on down rather than jumping back up.
void PlayoutEngine::startFadeOut(MediaPlayer* player, Deck deck, double fadeSeconds)
{
    const QPointer<MediaPlayer> fading(player);
    const FadeRun run{m_clock.monotonicSeconds(), fadeSeconds, startLevel(deck)};
    m_manualFadeOutTimer = m_clock.every(kFadeStep, [this, fading, run, deck] { fadeOutTick(fading, run, deck); }, this);
}

float PlayoutEngine::startLevel(Deck deck) const
{
    const float level = deck == Deck::b ? m_deckBManualVolumeMultiplier : m_deckAManualVolumeMultiplier;
    return level > 0.0f ? std::min(level, 1.0f) : 1.0f;
}

// A fade-out that ends by its own checks leaves its field set, so no second automatic fade-out
// starts for the row until the next re-plan clears it.
void PlayoutEngine::fadeOutTick(const QPointer<MediaPlayer>& player, const FadeRun& run, Deck deck)
{
    if (!player || !m_isPlaying) {
        m_clock.cancel(m_manualFadeOutTimer);
        return;
    }
    const double progress = fadeProgress(m_clock.monotonicSeconds() - run.startSeconds, run.seconds);
    setDeckFadeMultiplier(deck, run.level * float(1.0 - progress));
    if (progress >= 1.0) {
        cancelTimer(m_manualFadeOutTimer);
    }
}

void PlayoutEngine::startFadeIn(int index, MediaPlayer* player, const std::optional<SegueSettings>& incomingSegue)
{
    cancelTimer(m_manualFadeInTimer);
    std::optional<SegueSettings> segue = incomingSegue;
    if (!segue && isValidIndex(index - 1)) {
        segue = std::as_const(m_items)[index - 1].segueToNext;
    }
    const double fadeSeconds = segue ? fadeInSeconds(*segue) : 0.0;
    if (!(fadeSeconds > 0) || !player) {
        return;
    }
    const Deck fadedDeck = deck(player).value_or(m_activeDeck);
    setDeckFadeMultiplier(fadedDeck, 0.0f);
    const QPointer<MediaPlayer> fading(player);
    const FadeRun run{m_clock.monotonicSeconds(), fadeSeconds, 1.0f};
    m_manualFadeInTimer = m_clock.every(kFadeStep, [this, fading, run, fadedDeck] { fadeInTick(fading, run, fadedDeck); }, this);
}

double PlayoutEngine::fadeInSeconds(const SegueSettings& segue)
{
    if (segue.mode != SegueSettings::Mode::transition) {
        return 0.0;
    }
    const double seconds = std::min(std::max(segue.trackBFadeInSeconds, 0.0), kLongestFadeIn);
    return seconds > 0.05 ? seconds : 0.0;
}

void PlayoutEngine::fadeInTick(const QPointer<MediaPlayer>& player, const FadeRun& run, Deck deck)
{
    if (!player || !m_isPlaying) {
        m_clock.cancel(m_manualFadeInTimer);
        return;
    }
    const double progress = fadeProgress(m_clock.monotonicSeconds() - run.startSeconds, run.seconds);
    setDeckFadeMultiplier(deck, float(progress));
    if (progress >= 1.0) {
        cancelTimer(m_manualFadeInTimer);
    }
}

} // namespace kestovane
