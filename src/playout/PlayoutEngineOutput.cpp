#include "playout/PlayoutEngine.h"

#include "audio/AudioSettings.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <algorithm>
#include <cmath>

// The engine's program output: player volumes from the output settings, the ducking of the decks
// and its ramp, the overlap curve, the fade factor and the program capture gains.
//
// A deck is heard at: program volume × its gain, where the gain is its ducking × its curve factor ×
// its fade factor, held under the deck's ceiling while it fades out to be emptied. Each of the
// three writers (the ducking ramp, the overlap curve, the fades) sets only its own factor and then
// has the volumes recomputed, so none of them overwrites another's work. The capture gains that
// the streamed and recorded program gets are the deck gains without the program volume (main
// volume, mute and the on-air monitor concern the local output only).
//
// Without output settings the composition works with their defaults (program volume 1, no
// ducking), so fades and ramps are heard before settings are attached.

namespace kestovane {

namespace {

// Within 0...1; not a number gives 0.
float unitGain(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

} // namespace

// --- Players --------------------------------------------------------------------------------------

void PlayoutEngine::createProgramPlayers()
{
    m_programOutput.graph = std::make_shared<AudioGraph>();
    m_deckA = makeProgramPlayer();
    m_deckB = makeProgramPlayer();
    m_overlayPlayer = makeProgramPlayer();
}

std::shared_ptr<MediaPlayer> PlayoutEngine::makeProgramPlayer()
{
    auto player = std::make_shared<MediaPlayer>();
    player->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    player->setOutput(m_programOutput.graph.get());
    return player;
}

MediaPlayer* PlayoutEngine::deckPlayer(Deck deck) const
{
    return deck == Deck::b ? m_deckB.get() : m_deckA.get();
}

// --- Output settings --------------------------------------------------------------------------------

AudioSettings* PlayoutEngine::audioSettings() const
{
    return m_programOutput.audioSettings.data();
}

void PlayoutEngine::setAudioSettings(AudioSettings* settings)
{
    m_programOutput.audioSettings = settings;
    applyOutputSettings();
}

void PlayoutEngine::observeOutputSettings(AudioSettings* settings)
{
    setAudioSettings(settings);
    applyOutputSettings();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (ObserverId observer : m_programOutput.settingsObservers) {
        center.removeObserver(observer);
    }
    m_programOutput.settingsObservers.clear();
    if (!settings) {
        return;
    }
    for (const QLatin1String name :
        {NotificationName::programOutputSettingsDidChange, NotificationName::onAirMonitorSettingsDidChange}) {
        m_programOutput.settingsObservers.push_back(
            center.observe(name, this, [this](const Notification&) { applyOutputSettings(); }, settings));
    }
}

void PlayoutEngine::applyOutputSettings()
{
    m_deckA->setVolume(deckOutputVolume(Deck::a));
    m_deckB->setVolume(deckOutputVolume(Deck::b));
    m_overlayPlayer->setVolume(programOutputVolumeWithDucking());
    if (m_programOutput.audioSettings) {
        routeProgramDevice();
    }
}

void PlayoutEngine::setOnAirMonitorPlaying(bool playing)
{
    if (m_programOutput.onAirMonitorPlaying == playing) {
        return;
    }
    m_programOutput.onAirMonitorPlaying = playing;
    applyOutputSettings();
}

void PlayoutEngine::applyOverlayOutputSettings(MediaPlayer* player)
{
    if (!player) {
        return;
    }
    if (player == m_overlayPlayer.get()) {
        player->setVolume(programOutputVolumeWithDucking());
    } else if (player == m_deckA.get() || player == m_deckB.get()) {
        player->setVolume(deckOutputVolume(player == m_deckB.get() ? Deck::b : Deck::a));
    } else {
        player->setVolume(programOutputVolume()); // a player not yet on a deck
    }
}

void PlayoutEngine::setProgramDeviceRouter(ProgramOutputState::DeviceRouter router)
{
    m_programOutput.deviceRouter = std::move(router);
    if (m_programOutput.deviceRouter && m_programOutput.routedDeviceUID) {
        m_programOutput.deviceRouter(*m_programOutput.routedDeviceUID);
    }
}

// The three players share the engine's graph, so the device is the graph output's: it is handed
// on only when it changes, never re-opened for an unchanged id.
void PlayoutEngine::routeProgramDevice()
{
    const QString deviceUID = m_programOutput.audioSettings->mainDeviceUID();
    if (m_programOutput.routedDeviceUID == deviceUID) {
        return;
    }
    m_programOutput.routedDeviceUID = deviceUID;
    if (m_programOutput.deviceRouter) {
        m_programOutput.deviceRouter(deviceUID);
    }
}

// --- Volumes ----------------------------------------------------------------------------------------

// The main volume as a fraction, 0 under mute or while the on-air monitor plays in its place; 1
// without settings. An enabled monitor that plays nothing never silences the station.
float PlayoutEngine::programVolumeFraction() const
{
    const AudioSettings* settings = m_programOutput.audioSettings.data();
    if (!settings) {
        return 1.0f;
    }
    const bool monitorReplacesProgram = settings->onAirMonitorEnabled() && m_programOutput.onAirMonitorPlaying;
    if (monitorReplacesProgram || settings->mainMuted()) {
        return 0.0f;
    }
    return unitGain(settings->mainVolume() / 100.0f);
}

float PlayoutEngine::programOutputVolume() const
{
    return programVolumeFraction() * m_currentDuckingMultiplier;
}

float PlayoutEngine::programOutputVolumeWithDucking() const
{
    return unitGain(programVolumeFraction() * std::min(m_voiceTrackDuckingMultiplier, m_microphoneDuckingMultiplier));
}

float PlayoutEngine::deckOutputVolume(Deck deck) const
{
    return unitGain(programVolumeFraction() * deckGain(deck));
}

float PlayoutEngine::composedDeckGain(Deck deck) const
{
    const bool b = deck == Deck::b;
    const float curve = b ? m_deckBVolumeMultiplier : m_deckAVolumeMultiplier;
    const float fade = b ? m_deckBManualVolumeMultiplier : m_deckAManualVolumeMultiplier;
    return unitGain(deckDuckingMultiplier(deck) * curve * fade);
}

float PlayoutEngine::deckGain(Deck deck) const
{
    const float composed = composedDeckGain(deck);
    const std::optional<float>& ceiling = m_programOutput.deckCeilings[deckSlot(deck)];
    return ceiling ? std::min(composed, *ceiling) : composed;
}

void PlayoutEngine::holdDeckBelowItsLevel(Deck deck)
{
    std::optional<float>& ceiling = m_programOutput.deckCeilings[deckSlot(deck)];
    ceiling = deckGain(deck);
}

void PlayoutEngine::lowerDeckCeiling(Deck deck, float ceiling)
{
    std::optional<float>& held = m_programOutput.deckCeilings[deckSlot(deck)];
    held = std::min(held.value_or(1.0f), unitGain(ceiling));
    syncProgramCaptureGains();
    applyPlayerVolumes();
}

void PlayoutEngine::releaseDeckCeiling(Deck deck)
{
    m_programOutput.deckCeilings[deckSlot(deck)].reset();
}

float PlayoutEngine::deckDuckingMultiplier(Deck deck) const
{
    return deck == Deck::b ? m_programOutput.deckBDucking : m_programOutput.deckADucking;
}

void PlayoutEngine::applyPlayerVolumes()
{
    for (const Deck deck : {Deck::a, Deck::b}) {
        MediaPlayer* player = deckPlayer(deck);
        if (player && player->hasItem()) {
            player->setVolume(deckOutputVolume(deck));
        }
    }
    if (m_overlayPlayer && m_overlayPlayer->hasItem()) {
        m_overlayPlayer->setVolume(programOutputVolumeWithDucking());
    }
}

// Every change of a deck factor comes through here, so this is where a ceiling follows the deck
// down: what a fading deck has gone down to, it never comes back up from.
void PlayoutEngine::syncProgramCaptureGains()
{
    for (const Deck deck : {Deck::a, Deck::b}) {
        if (std::optional<float>& ceiling = m_programOutput.deckCeilings[deckSlot(deck)]) {
            ceiling = std::min(*ceiling, composedDeckGain(deck));
        }
    }
    ProgramCaptureState::Gains gains;
    gains.deckA = deckGain(Deck::a);
    gains.deckB = deckGain(Deck::b);
    gains.overlay = unitGain(std::min(m_voiceTrackDuckingMultiplier, m_microphoneDuckingMultiplier));
    m_programCaptureState.setGains(gains);
}

// --- Ducking ----------------------------------------------------------------------------------------

namespace {

// Whether the log row with that id is a voice track that asks for ducking.
bool isDuckingVoiceTrack(const QList<PlayoutItem>& items, const std::optional<QUuid>& id)
{
    if (!id) {
        return false;
    }
    const auto found = std::find_if(items.cbegin(), items.cend(),
        [&id](const PlayoutItem& item) { return item.id == *id && item.isVoiceTrack; });
    return found != items.cend() && found->voiceTrackDuckingEnabled;
}

} // namespace

void PlayoutEngine::updateVoiceTrackDucking()
{
    const AudioSettings* settings = m_programOutput.audioSettings.data();
    const bool onDeckA = settings && isDuckingVoiceTrack(m_items, m_deckAActiveItemID);
    const bool onDeckB = settings && isDuckingVoiceTrack(m_items, m_deckBActiveItemID);
    m_programOutput.deckACarriesDuckingVoiceTrack = onDeckA;
    m_programOutput.deckBCarriesDuckingVoiceTrack = onDeckB;
    if (!settings) {
        setVoiceTrackDuckingMultiplier(1.0f);
        updateDuckingTarget(0.05);
        return;
    }
    const float depthPercent = float(settings->micDuckingStrength() / 24.0 * 90.0);
    setVoiceTrackDuckingMultiplier(onDeckA || onDeckB ? DuckingRamp::gainForDepth(depthPercent) : 1.0f);
    updateDuckingTarget(std::max(settings->micDuckingFade(), 0.01));
}

// The program ducking is the lowest of the three sources; a deck that carries a ducking voice
// track is spared that track's own ducking.
DuckingRamp::Levels PlayoutEngine::duckingTargets() const
{
    const float spared = std::min(m_overlayDuckingMultiplier, m_microphoneDuckingMultiplier);
    const float program = std::min(spared, m_voiceTrackDuckingMultiplier);
    return {program, m_programOutput.deckACarriesDuckingVoiceTrack ? spared : program,
        m_programOutput.deckBCarriesDuckingVoiceTrack ? spared : program};
}

DuckingRamp::Levels PlayoutEngine::duckingLevels() const
{
    return {m_currentDuckingMultiplier, m_programOutput.deckADucking, m_programOutput.deckBDucking};
}

void PlayoutEngine::setDuckingLevels(const DuckingRamp::Levels& levels)
{
    m_programOutput.deckADucking = levels.deckA;
    m_programOutput.deckBDucking = levels.deckB;
    assignIfChanged(m_currentDuckingMultiplier, levels.program, &PlayoutEngine::currentDuckingMultiplierChanged);
    syncProgramCaptureGains();
}

void PlayoutEngine::updateDuckingTarget(double rampSeconds)
{
    const DuckingRamp::Levels targets = duckingTargets();
    const DuckingRamp::Levels& last = m_programOutput.lastDuckingTargets;
    const auto same = [](double a, double b) { return std::fabs(a - b) < 0.0005; };
    if (same(m_lastCombinedDuckingTarget, targets.program) && same(m_lastCombinedDuckingDuration, rampSeconds)
        && same(last.deckA, targets.deckA) && same(last.deckB, targets.deckB)) {
        return; // a repeated request leaves a running ramp alone
    }
    setLastCombinedDuckingTarget(targets.program);
    setLastCombinedDuckingDuration(rampSeconds);
    m_programOutput.lastDuckingTargets = targets;
    rampDucking(targets, rampSeconds);
}

void PlayoutEngine::rampDucking(const DuckingRamp::Levels& targets, double seconds)
{
    cancelTimer(m_duckingTimer);
    const DuckingRamp ramp(duckingLevels(), targets, seconds);
    if (ramp.isJump()) {
        setDuckingLevels(ramp.target());
        applyPlayerVolumes();
        return;
    }
    m_programOutput.duckingRamp = ramp;
    m_programOutput.duckingStep = 0;
    m_duckingTimer = m_clock.every(ramp.interval(), [this] { duckingRampStep(); }, this);
}

void PlayoutEngine::duckingRampStep()
{
    const DuckingRamp& ramp = m_programOutput.duckingRamp;
    const int step = ++m_programOutput.duckingStep;
    setDuckingLevels(ramp.levelsAtStep(step));
    applyPlayerVolumes();
    if (step >= ramp.steps()) {
        cancelTimer(m_duckingTimer);
    }
}

// --- Fades and the overlap curve ------------------------------------------------------------------

void PlayoutEngine::setDeckFadeMultiplier(Deck deck, float value)
{
    const float factor = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (deck == Deck::b) {
        setDeckBManualVolumeMultiplier(factor);
    } else {
        setDeckAManualVolumeMultiplier(factor);
    }
    applyPlayerVolumes();
}

void PlayoutEngine::setDeckVolumeMultiplier(Deck deck, float factor)
{
    if (deck == Deck::b) {
        setDeckBVolumeMultiplier(factor);
    } else {
        setDeckAVolumeMultiplier(factor);
    }
}

void PlayoutEngine::startOverlapVolumeCurve(const SegueSettings& segue, Deck outgoingDeck)
{
    cancelTimer(m_overlapCurveTimer);
    m_programOutput.overlapCurve.reset();
    m_programOutput.curveReleasedDecks = {false, false};
    setDeckAVolumeMultiplier(1.0f);
    setDeckBVolumeMultiplier(1.0f);
    const std::optional<OverlapVolumeCurve> curve = OverlapVolumeCurve::forSegue(segue);
    if (!curve) {
        applyPlayerVolumes();
        return;
    }
    const Deck incomingDeck = outgoingDeck == Deck::a ? Deck::b : Deck::a;
    setDeckVolumeMultiplier(outgoingDeck, curve->outgoingStart);
    setDeckVolumeMultiplier(incomingDeck, curve->incomingStart);
    applyPlayerVolumes();

    m_programOutput.overlapCurve = curve;
    m_programOutput.overlapCurveStart = m_clock.monotonicSeconds();
    m_programOutput.overlapOutgoingIsDeckB = outgoingDeck == Deck::b;
    m_overlapCurveTimer = m_clock.every(OverlapVolumeCurve::stepSeconds, [this] { overlapCurveStep(); }, this);
}

// A deck that takes a new row owes nothing to the curve of an earlier overlap: the curve, if it
// still runs, leaves that deck alone from now on.
void PlayoutEngine::releaseDeckFromOverlapCurve(Deck deck)
{
    if (m_programOutput.overlapCurve) {
        m_programOutput.curveReleasedDecks[deckSlot(deck)] = true;
    }
    setDeckVolumeMultiplier(deck, 1.0f);
}

void PlayoutEngine::overlapCurveStep()
{
    const std::optional<OverlapVolumeCurve>& curve = m_programOutput.overlapCurve;
    if (!curve) {
        cancelTimer(m_overlapCurveTimer);
        return;
    }
    const double elapsed = m_clock.monotonicSeconds() - m_programOutput.overlapCurveStart;
    const OverlapVolumeCurve::Levels levels = curve->levelsAt(elapsed);
    const Deck outgoingDeck = m_programOutput.overlapOutgoingIsDeckB ? Deck::b : Deck::a;
    const Deck incomingDeck = otherDeck(outgoingDeck);
    if (!m_programOutput.curveReleasedDecks[deckSlot(outgoingDeck)]) {
        setDeckVolumeMultiplier(outgoingDeck, levels.outgoing);
    }
    if (!m_programOutput.curveReleasedDecks[deckSlot(incomingDeck)]) {
        setDeckVolumeMultiplier(incomingDeck, levels.incoming);
    }
    applyPlayerVolumes();
    if (curve->progressAt(elapsed) >= 1.0) {
        cancelTimer(m_overlapCurveTimer);
        m_programOutput.overlapCurve.reset();
    }
}

} // namespace kestovane
