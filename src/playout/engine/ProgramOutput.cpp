#include "playout/engine/ProgramOutput.h"

#include "audio/AudioSettings.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/ProgramAudioTapBox.h"
#include "playout/engine/OverlayPlayback.h"

#include <algorithm>
#include <cmath>

// The capture gains that the streamed and recorded program gets are the deck gains without the
// program volume (main volume, mute and the on-air monitor concern the local output only).
//
// Without output settings the composition works with their defaults (program volume 1, no
// ducking), so fades and ramps are heard before settings are attached.
//
// A player's item carries a program audio tap only while a consumer is registered or its playback
// gain is not 1 (within 0.0005); with neither, playback runs without any processing.

namespace kestovane {

namespace {

// Within 0...1; not a number gives 0.
float unitGain(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

bool holdsUsableItem(const MediaPlayer* player)
{
    return player && player->hasItem() && player->status() != MediaPlayer::Status::failed;
}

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

ProgramOutput::ProgramOutput(PlayoutEngine& engine)
    : m_engine(engine)
{
}

ProgramOutput::~ProgramOutput()
{
    cancelOverlapCurve();
    cancelDuckingRamp();
}

// --- Players --------------------------------------------------------------------------------------

void ProgramOutput::createProgramPlayers()
{
    m_state.graph = std::make_shared<AudioGraph>();
    m_engine.m_deckA = makeProgramPlayer();
    m_engine.m_deckB = makeProgramPlayer();
    m_engine.m_overlayPlayer = makeProgramPlayer();
    m_engine.overlay().secondOverlayPlayerHandle() = makeProgramPlayer();
}

std::shared_ptr<MediaPlayer> ProgramOutput::makeProgramPlayer()
{
    auto player = std::make_shared<MediaPlayer>();
    player->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    player->setOutput(m_state.graph.get());
    return player;
}

// --- Output settings --------------------------------------------------------------------------------

AudioSettings* ProgramOutput::audioSettings() const
{
    return m_state.audioSettings.data();
}

void ProgramOutput::setAudioSettings(AudioSettings* settings)
{
    m_state.audioSettings = settings;
    applyOutputSettings();
}

void ProgramOutput::observeOutputSettings(AudioSettings* settings)
{
    setAudioSettings(settings);
    applyOutputSettings();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (ObserverId observer : m_state.settingsObservers) {
        center.removeObserver(observer);
    }
    m_state.settingsObservers.clear();
    if (!settings) {
        return;
    }
    for (const QLatin1String name :
        {NotificationName::programOutputSettingsDidChange, NotificationName::onAirMonitorSettingsDidChange}) {
        m_state.settingsObservers.push_back(
            center.observe(name, &m_engine, [this](const Notification&) { applyOutputSettings(); }, settings));
    }
}

void ProgramOutput::applyOutputSettings()
{
    applyProgramLevel();
    setProgramPlayerVolume(m_engine.m_deckA.get(), deckGain(Deck::a));
    setProgramPlayerVolume(m_engine.m_deckB.get(), deckGain(Deck::b));
    setProgramPlayerVolume(m_engine.m_overlayPlayer.get(), overlayGain());
    if (MediaPlayer* second = m_engine.overlay().secondOverlayPlayer()) {
        setProgramPlayerVolume(second, overlayGain());
    }
    if (m_state.audioSettings) {
        routeProgramDevice();
    }
}

void ProgramOutput::setOnAirMonitorPlaying(bool playing)
{
    if (m_state.onAirMonitorPlaying == playing) {
        return;
    }
    m_state.onAirMonitorPlaying = playing;
    applyOutputSettings();
}

void ProgramOutput::applyOverlayOutputSettings(MediaPlayer* player)
{
    if (!player) {
        return;
    }
    if (player == m_engine.m_overlayPlayer.get() || player == m_engine.overlay().secondOverlayPlayer()) {
        setProgramPlayerVolume(player, overlayGain());
    } else if (player == m_engine.m_deckA.get() || player == m_engine.m_deckB.get()) {
        setProgramPlayerVolume(player, deckGain(player == m_engine.m_deckB.get() ? Deck::b : Deck::a));
    } else {
        setProgramPlayerVolume(player, m_engine.currentDuckingMultiplier()); // a player not yet on a deck
    }
}

void ProgramOutput::setProgramDeviceRouter(ProgramOutputState::DeviceRouter router)
{
    m_state.deviceRouter = std::move(router);
    if (m_state.deviceRouter && m_state.routedDeviceUID) {
        m_state.deviceRouter(*m_state.routedDeviceUID);
    }
}

// The three players share the engine's graph, so the device is the graph output's: it is handed
// on only when it changes, never re-opened for an unchanged id.
void ProgramOutput::routeProgramDevice()
{
    const QString deviceUID = m_state.audioSettings->mainDeviceUID();
    if (m_state.routedDeviceUID == deviceUID) {
        return;
    }
    m_state.routedDeviceUID = deviceUID;
    if (m_state.deviceRouter) {
        m_state.deviceRouter(deviceUID);
    }
}

// --- Volumes ----------------------------------------------------------------------------------------

// The main volume as a fraction, 0 under mute or while the on-air monitor plays in its place; 1
// without settings. An enabled monitor that plays nothing never silences the station. Hear
// On-Air's own mute hands the program to the monitor: until the monitor has faded in, the local
// output plays on as the operator had it.
float ProgramOutput::programVolumeFraction() const
{
    return monitorGivesWay() * operatorLevel();
}

// The operator's own main volume and mute: the graph's output level, heard at once.
float ProgramOutput::operatorLevel() const
{
    const AudioSettings* settings = m_state.audioSettings.data();
    if (!settings) {
        return 1.0f;
    }
    return settings->mainMutedBeforeHearOnAir() ? 0.0f : unitGain(settings->mainVolume() / 100.0f);
}

// 0 while the on-air monitor plays in the program's place, else 1. The players render it: the
// hand-over's crossfade is timed on the graph as it renders, and the monitor takes over only once
// the local fade-out has been rendered, not yet heard.
float ProgramOutput::monitorGivesWay() const
{
    const AudioSettings* settings = m_state.audioSettings.data();
    return settings && settings->onAirMonitorEnabled() && m_state.onAirMonitorPlaying ? 0.0f : 1.0f;
}

float ProgramOutput::programOutputVolume() const
{
    return programVolumeFraction() * m_engine.currentDuckingMultiplier();
}

float ProgramOutput::programOutputVolumeWithDucking() const
{
    return unitGain(programVolumeFraction() * overlayGain());
}

float ProgramOutput::overlayGain() const
{
    return unitGain(std::min(m_engine.voiceTrackDuckingMultiplier(), m_engine.microphoneDuckingMultiplier()));
}

// The operator's main volume and mute are the graph's output level, which the device output applies
// after its queue, so that the main fader is heard at once; the players render the rest.
void ProgramOutput::applyProgramLevel()
{
    if (m_state.graph) {
        m_state.graph->setOutputLevel(operatorLevel());
    }
}

void ProgramOutput::setProgramPlayerVolume(MediaPlayer* player, float gain)
{
    if (player) {
        player->setVolume(unitGain(programVolumeFraction() * gain), monitorGivesWay() * gain);
    }
}

float ProgramOutput::composedDeckGain(Deck deck) const
{
    const bool b = deck == Deck::b;
    const float curve = b ? m_engine.deckBVolumeMultiplier() : m_engine.deckAVolumeMultiplier();
    const float fade = b ? m_engine.deckBManualVolumeMultiplier() : m_engine.deckAManualVolumeMultiplier();
    return unitGain(deckDuckingMultiplier(deck) * curve * fade);
}

float ProgramOutput::deckGain(Deck deck) const
{
    const float composed = composedDeckGain(deck);
    const std::optional<float>& ceiling = m_state.deckCeilings[PlayoutEngine::deckSlot(deck)];
    return ceiling ? std::min(composed, *ceiling) : composed;
}

void ProgramOutput::holdDeckBelowItsLevel(Deck deck)
{
    std::optional<float>& ceiling = m_state.deckCeilings[PlayoutEngine::deckSlot(deck)];
    ceiling = deckGain(deck);
}

void ProgramOutput::lowerDeckCeiling(Deck deck, float ceiling)
{
    std::optional<float>& held = m_state.deckCeilings[PlayoutEngine::deckSlot(deck)];
    held = std::min(held.value_or(1.0f), unitGain(ceiling));
    syncProgramCaptureGains();
    applyPlayerVolumes();
}

void ProgramOutput::releaseDeckCeiling(Deck deck)
{
    m_state.deckCeilings[PlayoutEngine::deckSlot(deck)].reset();
}

float ProgramOutput::deckDuckingMultiplier(Deck deck) const
{
    return deck == Deck::b ? m_state.deckBDucking : m_state.deckADucking;
}

void ProgramOutput::applyPlayerVolumes()
{
    applyProgramLevel();
    for (const Deck deck : {Deck::a, Deck::b}) {
        MediaPlayer* player = m_engine.deckPlayer(deck);
        if (player && player->hasItem()) {
            setProgramPlayerVolume(player, deckGain(deck));
        }
    }
    for (MediaPlayer* overlay : {m_engine.m_overlayPlayer.get(), m_engine.overlay().secondOverlayPlayer()}) {
        if (overlay && overlay->hasItem()) {
            setProgramPlayerVolume(overlay, overlayGain());
        }
    }
}

// Every change of a deck factor comes through here, so this is where a ceiling follows the deck
// down: what a fading deck has gone down to, it never comes back up from.
void ProgramOutput::syncProgramCaptureGains()
{
    for (const Deck deck : {Deck::a, Deck::b}) {
        if (std::optional<float>& ceiling = m_state.deckCeilings[PlayoutEngine::deckSlot(deck)]) {
            ceiling = std::min(*ceiling, composedDeckGain(deck));
        }
    }
    ProgramCaptureState::Gains gains;
    gains.deckA = deckGain(Deck::a);
    gains.deckB = deckGain(Deck::b);
    gains.overlay = unitGain(std::min(m_engine.voiceTrackDuckingMultiplier(), m_engine.microphoneDuckingMultiplier()));
    m_captureState.setGains(gains);
}

// --- Ducking ----------------------------------------------------------------------------------------

// Sets the ducking of every deck that voice-track ducking does not spare along with it.
void ProgramOutput::applyProgramDucking(float factor)
{
    if (!m_state.deckACarriesDuckingVoiceTrack) {
        m_state.deckADucking = factor;
    }
    if (!m_state.deckBCarriesDuckingVoiceTrack) {
        m_state.deckBDucking = factor;
    }
    syncProgramCaptureGains();
}

void ProgramOutput::updateVoiceTrackDucking()
{
    const AudioSettings* settings = m_state.audioSettings.data();
    const bool onDeckA = settings && isDuckingVoiceTrack(m_engine.items(), m_engine.deckAActiveItemID());
    const bool onDeckB = settings && isDuckingVoiceTrack(m_engine.items(), m_engine.deckBActiveItemID());
    m_state.deckACarriesDuckingVoiceTrack = onDeckA;
    m_state.deckBCarriesDuckingVoiceTrack = onDeckB;
    if (!settings) {
        m_engine.setVoiceTrackDuckingMultiplier(1.0f);
        updateDuckingTarget(0.05);
        return;
    }
    const float depthPercent = float(settings->micDuckingStrength() / 24.0 * 90.0);
    m_engine.setVoiceTrackDuckingMultiplier(onDeckA || onDeckB ? DuckingRamp::gainForDepth(depthPercent) : 1.0f);
    updateDuckingTarget(std::max(settings->micDuckingFade(), 0.01));
}

// The program ducking is the lowest of the three sources; a deck that carries a ducking voice
// track is spared that track's own ducking.
DuckingRamp::Levels ProgramOutput::duckingTargets() const
{
    const float spared = std::min(m_engine.overlayDuckingMultiplier(), m_engine.microphoneDuckingMultiplier());
    const float program = std::min(spared, m_engine.voiceTrackDuckingMultiplier());
    return {program, m_state.deckACarriesDuckingVoiceTrack ? spared : program,
        m_state.deckBCarriesDuckingVoiceTrack ? spared : program};
}

DuckingRamp::Levels ProgramOutput::duckingLevels() const
{
    return {m_engine.currentDuckingMultiplier(), m_state.deckADucking, m_state.deckBDucking};
}

void ProgramOutput::setDuckingLevels(const DuckingRamp::Levels& levels)
{
    m_state.deckADucking = levels.deckA;
    m_state.deckBDucking = levels.deckB;
    m_engine.assignIfChanged(m_engine.m_currentDuckingMultiplier, levels.program,
        &PlayoutEngine::currentDuckingMultiplierChanged);
    syncProgramCaptureGains();
}

void ProgramOutput::updateDuckingTarget(double rampSeconds)
{
    const DuckingRamp::Levels targets = duckingTargets();
    const DuckingRamp::Levels& last = m_state.lastDuckingTargets;
    const auto same = [](double a, double b) { return std::fabs(a - b) < 0.0005; };
    if (same(m_engine.lastCombinedDuckingTarget(), targets.program)
        && same(m_engine.lastCombinedDuckingDuration(), rampSeconds) && same(last.deckA, targets.deckA)
        && same(last.deckB, targets.deckB)) {
        return; // a repeated request leaves a running ramp alone
    }
    m_engine.setLastCombinedDuckingTarget(targets.program);
    m_engine.setLastCombinedDuckingDuration(rampSeconds);
    m_state.lastDuckingTargets = targets;
    rampDucking(targets, rampSeconds);
}

void ProgramOutput::cancelDuckingRamp()
{
    m_engine.cancelTimer(m_duckingTimer);
}

void ProgramOutput::rampDucking(const DuckingRamp::Levels& targets, double seconds)
{
    m_engine.cancelTimer(m_duckingTimer);
    const DuckingRamp ramp(duckingLevels(), targets, seconds);
    if (ramp.isJump()) {
        setDuckingLevels(ramp.target());
        applyPlayerVolumes();
        return;
    }
    m_state.duckingRamp = ramp;
    m_state.duckingStep = 0;
    m_duckingTimer = m_engine.m_clock.every(ramp.interval(), [this] { duckingRampStep(); }, &m_engine);
}

void ProgramOutput::duckingRampStep()
{
    const DuckingRamp& ramp = m_state.duckingRamp;
    const int step = ++m_state.duckingStep;
    setDuckingLevels(ramp.levelsAtStep(step));
    applyPlayerVolumes();
    if (step >= ramp.steps()) {
        m_engine.cancelTimer(m_duckingTimer);
    }
}

// --- Fades and the overlap curve ------------------------------------------------------------------

void ProgramOutput::setDeckFadeMultiplier(Deck deck, float value)
{
    const float factor = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (deck == Deck::b) {
        m_engine.setDeckBManualVolumeMultiplier(factor);
    } else {
        m_engine.setDeckAManualVolumeMultiplier(factor);
    }
    applyPlayerVolumes();
}

void ProgramOutput::setDeckVolumeMultiplier(Deck deck, float factor)
{
    if (deck == Deck::b) {
        m_engine.setDeckBVolumeMultiplier(factor);
    } else {
        m_engine.setDeckAVolumeMultiplier(factor);
    }
}

void ProgramOutput::startOverlapVolumeCurve(const SegueSettings& segue, Deck outgoingDeck)
{
    m_engine.cancelTimer(m_overlapCurveTimer);
    m_state.overlapCurve.reset();
    m_state.curveReleasedDecks = {false, false};
    m_engine.setDeckAVolumeMultiplier(1.0f);
    m_engine.setDeckBVolumeMultiplier(1.0f);
    const std::optional<OverlapVolumeCurve> curve = OverlapVolumeCurve::forSegue(segue);
    if (!curve) {
        applyPlayerVolumes();
        return;
    }
    const Deck incomingDeck = outgoingDeck == Deck::a ? Deck::b : Deck::a;
    setDeckVolumeMultiplier(outgoingDeck, curve->outgoingStart);
    setDeckVolumeMultiplier(incomingDeck, curve->incomingStart);
    applyPlayerVolumes();

    m_state.overlapCurve = curve;
    m_state.overlapCurveStart = m_engine.m_clock.monotonicSeconds();
    m_state.overlapOutgoingIsDeckB = outgoingDeck == Deck::b;
    m_overlapCurveTimer = m_engine.m_clock.every(OverlapVolumeCurve::stepSeconds, [this] { overlapCurveStep(); }, &m_engine);
}

void ProgramOutput::cancelOverlapCurve()
{
    m_engine.cancelTimer(m_overlapCurveTimer);
}

// A deck that takes a new row owes nothing to the curve of an earlier overlap: the curve, if it
// still runs, leaves that deck alone from now on.
void ProgramOutput::releaseDeckFromOverlapCurve(Deck deck)
{
    if (m_state.overlapCurve) {
        m_state.curveReleasedDecks[PlayoutEngine::deckSlot(deck)] = true;
    }
    setDeckVolumeMultiplier(deck, 1.0f);
}

void ProgramOutput::overlapCurveStep()
{
    const std::optional<OverlapVolumeCurve>& curve = m_state.overlapCurve;
    if (!curve) {
        m_engine.cancelTimer(m_overlapCurveTimer);
        return;
    }
    const double elapsed = m_engine.m_clock.monotonicSeconds() - m_state.overlapCurveStart;
    const OverlapVolumeCurve::Levels levels = curve->levelsAt(elapsed);
    const Deck outgoingDeck = m_state.overlapOutgoingIsDeckB ? Deck::b : Deck::a;
    const Deck incomingDeck = PlayoutEngine::otherDeck(outgoingDeck);
    if (!m_state.curveReleasedDecks[PlayoutEngine::deckSlot(outgoingDeck)]) {
        setDeckVolumeMultiplier(outgoingDeck, levels.outgoing);
    }
    if (!m_state.curveReleasedDecks[PlayoutEngine::deckSlot(incomingDeck)]) {
        setDeckVolumeMultiplier(incomingDeck, levels.incoming);
    }
    applyPlayerVolumes();
    if (curve->progressAt(elapsed) >= 1.0) {
        m_engine.cancelTimer(m_overlapCurveTimer);
        m_state.overlapCurve.reset();
    }
}

// --- Program audio taps -----------------------------------------------------------------------------

void ProgramOutput::addProgramCaptureSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    m_captureState.addSink(sink);
    installProgramAudioTaps();
}

void ProgramOutput::removeProgramCaptureSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    m_captureState.removeSink(sink);
    installProgramAudioTaps();
}

void ProgramOutput::installProgramAudioTaps()
{
    if (m_engine.m_deckA && m_engine.m_deckA->hasItem()) {
        installProgramAudioTap(Deck::a, m_engine.deckAPlaybackGain());
    }
    if (m_engine.m_deckB && m_engine.m_deckB->hasItem()) {
        installProgramAudioTap(Deck::b, m_engine.deckBPlaybackGain());
    }
    if (m_engine.m_overlayPlayer && m_engine.m_overlayPlayer->hasItem()) {
        installOverlayProgramAudioTap(m_engine.overlayPlaybackGain(), 0);
    }
    if (MediaPlayer* second = m_engine.overlay().secondOverlayPlayer(); second && second->hasItem()) {
        installOverlayProgramAudioTap(m_engine.overlay().secondOverlayPlaybackGain(), 1);
    }
}

void ProgramOutput::installProgramAudioTap(Deck deck, float playbackGain)
{
    applyProgramAudioTap(m_engine.deckPlayer(deck), PlayoutEngine::deckLabel(deck), playbackGain,
        deck == Deck::b ? m_state.deckBTapBox : m_state.deckATapBox);
}

void ProgramOutput::installOverlayProgramAudioTap(float playbackGain, int voice)
{
    if (voice == 0) {
        applyProgramAudioTap(m_engine.m_overlayPlayer.get(), QStringLiteral("Overlay"), playbackGain, m_state.overlayTapBox);
    } else {
        applyProgramAudioTap(m_engine.overlay().secondOverlayPlayer(), QStringLiteral("Overlay 2"), playbackGain,
            m_state.secondOverlayTapBox);
    }
}

void ProgramOutput::applyProgramAudioTap(MediaPlayer* player, const QString& deckLabel, float playbackGain,
    std::shared_ptr<ProgramAudioTapBox>& field)
{
    if (!holdsUsableItem(player)) {
        return;
    }
    if (m_captureState.consumerCount() == 0 && std::fabs(playbackGain - 1.0f) <= 0.0005f) {
        player->setProcessingTap(nullptr);
        field.reset();
        return;
    }
    // Built afresh every time, also over an existing tap: the new one replaces it on the item.
    if (std::shared_ptr<ProgramAudioTapBox> box = makeProgramAudioTap(player, deckLabel, playbackGain)) {
        field = std::move(box);
    }
}

std::shared_ptr<ProgramAudioTapBox> ProgramOutput::makeProgramAudioTap(MediaPlayer* player, const QString& deckLabel,
    float playbackGain)
{
    if (!holdsUsableItem(player)) {
        return nullptr;
    }
    const auto pacing = m_state.graph->waitsForDecodedData() ? ProgramAudioTapBox::Pacing::offline
                                                             : ProgramAudioTapBox::Pacing::realTime;
    auto box = std::make_shared<ProgramAudioTapBox>(deckLabel, m_captureState, playbackGain, pacing,
        m_state.graph->playedTimeline());
    player->setProcessingTap(box);
    return box;
}

void ProgramOutput::dropDeckTapBox(Deck deck)
{
    (deck == Deck::b ? m_state.deckBTapBox : m_state.deckATapBox).reset();
}

void ProgramOutput::dropOverlayTapBox(int voice)
{
    (voice == 0 ? m_state.overlayTapBox : m_state.secondOverlayTapBox).reset();
}

void ProgramOutput::waitForProgramCaptureDeliveries()
{
    for (MediaPlayer* player : {m_engine.m_deckA.get(), m_engine.m_deckB.get(), m_engine.m_overlayPlayer.get(),
             m_engine.overlay().secondOverlayPlayer()}) {
        if (!player) {
            continue;
        }
        if (auto box = std::dynamic_pointer_cast<ProgramAudioTapBox>(player->processingTap())) {
            box->waitUntilDelivered();
        }
    }
    for (const auto* box : {&m_state.deckATapBox, &m_state.deckBTapBox, &m_state.overlayTapBox, &m_state.secondOverlayTapBox}) {
        if (*box) {
            (*box)->waitUntilDelivered();
        }
    }
}

} // namespace kestovane
