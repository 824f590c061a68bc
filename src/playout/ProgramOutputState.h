#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "playout/DuckingRamp.h"
#include "playout/OverlapVolumeCurve.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class AudioGraph;
class AudioSettings;
class PlayoutProgramCaptureSink;
class ProgramAudioTapBox;

// The engine's program output: its render graph, the output settings it follows, the ducking of
// each deck with the ramp that moves it, the running overlap curve and the program audio taps of
// its three players. The engine's ProgramOutput part holds one and is the only one to touch it
// (main thread).
struct ProgramOutputState {
    using DeviceRouter = std::function<void(const QString& deviceUID)>;

    // The three players play into this graph; whoever renders it (a device output, the offline
    // output of a test) attaches to it.
    std::shared_ptr<AudioGraph> graph;

    QPointer<AudioSettings> audioSettings;
    std::vector<ObserverId> settingsObservers;
    // The program device's unique id as last routed (empty: the system default output).
    std::optional<QString> routedDeviceUID;
    DeviceRouter deviceRouter;
    // True only while the on-air monitor really plays the broadcast back; until then an enabled
    // monitor setting does not silence the local program.
    bool onAirMonitorPlaying = false;

    // Each deck's ramped ducking gain. A deck that carries a voice track with voice-track ducking
    // is not lowered by that ducking (the music under the voice is).
    float deckADucking = 1.0f;
    float deckBDucking = 1.0f;
    bool deckACarriesDuckingVoiceTrack = false;
    bool deckBCarriesDuckingVoiceTrack = false;
    DuckingRamp::Levels lastDuckingTargets;
    DuckingRamp duckingRamp;
    int duckingStep = 0;

    // While a deck fades out to be emptied (a skip, the clean-up of a finished deck), the highest
    // gain it may still have: it only ever goes down, so a curve, a fade or a ducking release
    // still running on that deck cannot raise what is heard. Gone when the deck is reset.
    std::array<std::optional<float>, 2> deckCeilings;

    std::optional<OverlapVolumeCurve> overlapCurve;
    double overlapCurveStart = 0;
    bool overlapOutgoingIsDeckB = false;
    // Decks the running curve no longer moves: they took a new row while it ran.
    std::array<bool, 2> curveReleasedDecks{false, false};

    std::shared_ptr<ProgramAudioTapBox> deckATapBox;
    std::shared_ptr<ProgramAudioTapBox> deckBTapBox;
    std::shared_ptr<ProgramAudioTapBox> overlayTapBox;
    std::shared_ptr<ProgramAudioTapBox> secondOverlayTapBox;
};

} // namespace kestovane
