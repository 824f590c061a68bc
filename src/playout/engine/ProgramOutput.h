#pragma once

#include "playout/DuckingRamp.h"
#include "playout/PlayoutEngine.h"
#include "playout/ProgramCaptureState.h"
#include "playout/ProgramOutputState.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestovane {

// The engine's program output: the graph its three players play into, player volumes from the
// output settings, the ducking of the decks and its ramp, the overlap curve, the fade factor, the
// program capture gains and the program audio taps of the players.
//
// A deck is heard at: program volume × its gain, where the gain is its ducking × its curve factor ×
// its fade factor, held under the deck's ceiling while it fades out to be emptied. Each of the
// three writers (the ducking ramp, the overlap curve, the fades) sets only its own factor and then
// has the volumes recomputed, so none of them overwrites another's work. The factors themselves
// are the engine's properties; this part composes them.
//
// A part of the engine. Main thread only; timers come from the engine's Clock.
class ProgramOutput {
public:
    using Deck = PlayoutEngine::Deck;

    explicit ProgramOutput(PlayoutEngine& engine);
    ~ProgramOutput();
    ProgramOutput(const ProgramOutput&) = delete;
    ProgramOutput& operator=(const ProgramOutput&) = delete;

    // --- Players -------------------------------------------------------------------------------
    // The graph and the engine's three players on it.
    void createProgramPlayers();
    // The graph the three players play into. Whatever renders the program attaches to it: the
    // device output, or OfflineAudioOutput(engine.audioGraph(), clock) in tests.
    AudioGraph& audioGraph() const { return *m_state.graph; }
    // A new, empty player on the engine's graph, for a deck or the overlay player.
    std::shared_ptr<MediaPlayer> makeProgramPlayer();

    // --- Output settings -----------------------------------------------------------------------
    // Assigning the settings applies them at once; until then the players' volumes follow the
    // settings' defaults (program volume 1, no ducking). observeOutputSettings() also follows the
    // program and on-air monitor notifications of that settings object (a second call replaces the
    // observers).
    AudioSettings* audioSettings() const;
    void setAudioSettings(AudioSettings* settings);
    void observeOutputSettings(AudioSettings* settings);
    const std::vector<ObserverId>& settingsObservers() const { return m_state.settingsObservers; }
    // Every player's volume, then the program device.
    void applyOutputSettings();
    // Whether the on-air monitor plays the broadcast back right now. The local program is silenced
    // for an enabled monitor only while it plays, and heard again the moment it stops.
    void setOnAirMonitorPlaying(bool playing);
    bool onAirMonitorPlaying() const { return m_state.onAirMonitorPlaying; }
    // The volume of one player: the overlay player's rule for the overlay player, a deck's for any
    // other.
    void applyOverlayOutputSettings(MediaPlayer* player);
    // The program device goes to the output through `router` with the settings' unique id (empty:
    // the system default output): once when set, then whenever the id changes.
    void setProgramDeviceRouter(ProgramOutputState::DeviceRouter router);
    std::optional<QString> routedProgramDeviceUID() const { return m_state.routedDeviceUID; }

    // --- Volumes -------------------------------------------------------------------------------
    // 0 under mute or a playing on-air monitor; otherwise the main volume as a fraction (0...1) times
    // the current ducking.
    float programOutputVolume() const;
    // The overlay player's volume: the same fraction times the smaller of the microphone and
    // voice-track ducking, without a ramp and without its own overlay ducking.
    float programOutputVolumeWithDucking() const;
    // Sets the volume of every player that holds an item.
    void applyPlayerVolumes();
    // A deck's ducking × curve factor × fade factor, within 0...1 and under its ceiling while it
    // fades out to be emptied: what the capture gets, and what is heard times the program volume.
    float deckGain(Deck deck) const;
    // From now until the deck is reset, its gain never rises above what it is now (a skip or a
    // clean-up fade starts from what is heard, whatever else still moves on the deck).
    void holdDeckBelowItsLevel(Deck deck);
    // Lowers the deck's ceiling to `ceiling` (never raises it) and applies it.
    void lowerDeckCeiling(Deck deck, float ceiling);
    void releaseDeckCeiling(Deck deck);
    // Capture gains: each deck's ducking × volume × manual volume, the overlay's the smaller of
    // the microphone and voice-track ducking; each limited to 0...1.
    void syncProgramCaptureGains();
    ProgramCaptureState& programCaptureState() { return m_captureState; }

    // --- Ducking -------------------------------------------------------------------------------
    // Ducking of each deck: equals the program ducking (currentDuckingMultiplier) except on a deck
    // that carries a voice track with voice-track ducking, which that ducking leaves at level.
    float deckDuckingMultiplier(Deck deck) const;
    // The program ducking assigned from outside: it reaches every deck that voice-track ducking
    // does not spare, and the capture gains.
    void applyProgramDucking(float factor);
    void updateVoiceTrackDucking();
    // Ramps the decks' ducking to the lowest of the microphone, overlay and voice-track ducking
    // over `rampSeconds`; the same request again leaves a running ramp alone.
    void updateDuckingTarget(double rampSeconds);
    bool isDuckingRampRunning() const { return m_duckingTimer != kNoTimer; }
    void cancelDuckingRamp();

    // --- Fades and the overlap curve -----------------------------------------------------------
    // A fade writes only the deck's fade factor (within 0...1), never a player volume; the capture
    // gains and the deck's volume follow.
    void setDeckFadeMultiplier(Deck deck, float value);
    void setDeckVolumeMultiplier(Deck deck, float factor);
    // Runs the segue's volume curve over the two decks from now on; a curve already running ends
    // first. The curve writes only the curve factors, so a fade under way keeps its own factor.
    void startOverlapVolumeCurve(const SegueSettings& segue, Deck outgoingDeck);
    bool isOverlapCurveRunning() const { return m_overlapCurveTimer != kNoTimer; }
    void cancelOverlapCurve();
    // A deck that takes a new row leaves a curve that still runs.
    void releaseDeckFromOverlapCurve(Deck deck);

    // --- Program audio taps --------------------------------------------------------------------
    // Program capture consumers, held weakly. Adding or removing one re-installs the taps, so
    // players carry a tap only while somebody listens or their playback gain is not 1.
    void addProgramCaptureSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink);
    void removeProgramCaptureSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink);
    // Re-installs the tap of every player that holds an item, with its playback gain.
    void installProgramAudioTaps();
    // Taps the current item of a deck (or the overlay player) afresh, or removes its tap when
    // nobody listens and the gain is within 0.0005 of 1. A player without a usable item keeps what
    // it had.
    void installProgramAudioTap(Deck deck, float playbackGain);
    // The overlay player's voice 0 delivers as "Overlay", its second voice as "Overlay 2".
    void installOverlayProgramAudioTap(float playbackGain, int voice = 0);
    // Builds a tap for the player's current item and sets it on the player; none (and nothing
    // changed) when the player holds no item or its item failed.
    std::shared_ptr<ProgramAudioTapBox> makeProgramAudioTap(MediaPlayer* player, const QString& deckLabel,
        float playbackGain);
    const std::shared_ptr<ProgramAudioTapBox>& deckATapBox() const { return m_state.deckATapBox; }
    const std::shared_ptr<ProgramAudioTapBox>& deckBTapBox() const { return m_state.deckBTapBox; }
    const std::shared_ptr<ProgramAudioTapBox>& overlayTapBox() const { return m_state.overlayTapBox; }
    // Forgets the tap of a deck or the overlay player (the player keeps what it carries).
    void dropDeckTapBox(Deck deck);
    void dropOverlayTapBox(int voice = 0);
    // Blocks until the taps on the players have delivered every block rendered so far.
    void waitForProgramCaptureDeliveries();

private:
    float programVolumeFraction() const;
    // The deck gain without its ceiling.
    float composedDeckGain(Deck deck) const;
    // The overlay's own gain: the smaller of the microphone and voice-track ducking.
    float overlayGain() const;
    float operatorLevel() const;
    float monitorGivesWay() const;
    void applyProgramLevel();
    // `player` heard at the program volume times `gain`, rendering `gain` only.
    void setProgramPlayerVolume(MediaPlayer* player, float gain);
    void routeProgramDevice();
    DuckingRamp::Levels duckingTargets() const;
    DuckingRamp::Levels duckingLevels() const;
    void setDuckingLevels(const DuckingRamp::Levels& levels);
    void rampDucking(const DuckingRamp::Levels& targets, double seconds);
    void duckingRampStep();
    void overlapCurveStep();
    void applyProgramAudioTap(MediaPlayer* player, const QString& deckLabel, float playbackGain,
        std::shared_ptr<ProgramAudioTapBox>& field);

    PlayoutEngine& m_engine;
    ProgramCaptureState m_captureState;
    ProgramOutputState m_state;
    TimerId m_overlapCurveTimer = kNoTimer;
    TimerId m_duckingTimer = kNoTimer;
};

} // namespace kestovane
