// MicrophoneService: talkover ducking, the status line and the meter publications.

#include "microphone/MicrophoneService.h"

#include "audio/AudioSettings.h"
#include "playout/DuckingRamp.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// Used by the forced release only; the other releases take the configured fade.
constexpr double kReleaseRampSeconds = 0.05;
// Share of a new RMS reading in the smoothed RMS readout.
constexpr double kRMSSmoothing = 0.28;

} // namespace

// Converts a strength in dB to a linear gain, then hands DuckingRamp the matching depth in
// percent. A strength of 6 gives a gain of about 0.501 and so a depth of about 49.9.
float MicrophoneService::duckingMultiplier(double strengthDB)
{
    double gain = std::pow(10.0, -strengthDB / 20.0);
    // A negative strength would otherwise amplify: -6 gives a gain of about 2.0 and a depth near
    // -99.5. It counts as no ducking, depth 0.
    if (strengthDB < 0) {
        gain = 1.0;
    } else if (strengthDB >= 30) {
        // Equals the formula's result at exactly 30 dB, so the curve has no jump there and the
        // depth stops growing at about 96.8.
        gain = 0.03162277660168379;
    }
    return DuckingRamp::gainForDepth((1.0f - float(gain)) * 100.0f);
}

double MicrophoneService::duckingFade(double fadeSeconds)
{
    // A fade of zero or less still becomes a 10 ms ramp.
    return std::max(fadeSeconds, 0.01);
}

// Not a plain query: it also clears the stored talk flag of a microphone that is switched off or
// muted. Such a flag stays down after unmuting until updateTalkover or publishMeters sets it
// again. Without settings the flags are returned untouched.
bool MicrophoneService::isAnyMicTalking()
{
    if (m_settings) {
        m_mainTalkover = m_mainTalkover && m_settings->inputEnabled() && !m_settings->inputMuted();
        m_secondTalkover = m_secondTalkover && m_settings->doubleShowEnabled() && m_settings->secondInputEnabled()
            && !m_settings->secondInputMuted();
    }
    return m_mainTalkover || m_secondTalkover;
}

// Stores the flag of one microphone but ducks by both, so the program stays down when one
// presenter stops while the other still talks.
void MicrophoneService::updateTalkover(bool speechPresent, bool isSecond)
{
    if (!m_settings) {
        return;
    }
    (isSecond ? m_secondTalkover : m_mainTalkover) = speechPresent;
    duckProgram(isAnyMicTalking());
}

void MicrophoneService::applyTalkover(bool speechPresent, bool forceRelease)
{
    if (!m_settings) {
        return;
    }
    // A forced release skips the ducking settings and leaves the flags of the two microphones
    // alone, so a later publication that still reports talk can duck the program again.
    if (forceRelease) {
        assignIfChanged(m_isTalkoverActive, false, &MicrophoneService::isTalkoverActiveChanged);
        handToEngine(1.0f, kReleaseRampSeconds);
        return;
    }
    duckProgram(speechPresent);
}

// Dereferences m_settings without a test, so callers must check it first. With no speech, ducking
// disabled or no live microphone, the same path releases the program with a multiplier of 1 over
// the configured fade.
void MicrophoneService::duckProgram(bool speechPresent)
{
    const bool active = speechPresent && m_settings->micDuckingEnabled() && isAnyMicLive(*m_settings);
    assignIfChanged(m_isTalkoverActive, active, &MicrophoneService::isTalkoverActiveChanged);
    const float multiplier = active ? duckingMultiplier(m_settings->micDuckingStrength()) : 1.0f;
    handToEngine(multiplier, duckingFade(m_settings->micDuckingFade()));
}

void MicrophoneService::handToEngine(float multiplier, double rampSeconds)
{
    // Without an engine nothing can be lowered, so the ducked flag must not stay set.
    if (!m_engine) {
        assignIfChanged(m_isProgramDucked, false, &MicrophoneService::isProgramDuckedChanged);
        return;
    }
    // The multiplier goes in before the target update, which is given the ramp length alone.
    m_engine->setMicrophoneDuckingMultiplier(multiplier);
    m_engine->programOutput().updateDuckingTarget(rampSeconds);
    // Judged by the multiplier and not by the talkover: an active talkover whose multiplier comes
    // out as 1 does not count as ducked.
    assignIfChanged(m_isProgramDucked, multiplier < 1.0f, &MicrophoneService::isProgramDuckedChanged);
}

// The first matching rule wins, so the order is the priority: conditions that keep the input from
// working come before mute, clipping and talk. A disabled input, for example, hides a denied
// permission.
QString MicrophoneService::statusRule() const
{
    if (!m_settings) {
        return QStringLiteral("Input unavailable");
    }
    if (!m_settings->inputEnabled() && !(m_settings->doubleShowEnabled() && m_settings->secondInputEnabled())) {
        return QStringLiteral("Input disabled");
    }
    if (m_permissionState == PermissionState::denied) {
        return QStringLiteral("Microphone access denied");
    }
    if (!m_isRunning) {
        return QStringLiteral("Preparing input");
    }
    // The main microphone is asked first, so its text wins when both have a fallback.
    for (const CaptureMicrophone microphone : {CaptureMicrophone::main, CaptureMicrophone::second}) {
        if (const QString fallback = fallbackText(microphone); !fallback.isEmpty()) {
            return fallback;
        }
    }
    if (!isAnyMicLive(*m_settings)) {
        return QStringLiteral("Muted");
    }
    if (m_isClipDetected) {
        return QStringLiteral("Input clipping");
    }
    // Both flags are needed, since a talkover can be active with no engine or with a multiplier of
    // 1.
    if (m_isTalkoverActive && m_isProgramDucked) {
        return QStringLiteral("Mic live, program ducked");
    }
    if (m_isTalkoverActive || m_isSignalActive) {
        return QStringLiteral("Mic live");
    }
    return QStringLiteral("Mic armed");
}

void MicrophoneService::updateStatusText()
{
    assignIfChanged(m_statusText, statusRule(), &MicrophoneService::statusTextChanged);
}

// Maps -60 to 0 dBFS linearly onto 0 to 1: -30 gives 0.5, and anything above 0 stays at 1.
double MicrophoneService::meterLevel(double dbfs)
{
    if (dbfs <= -60) {
        return 0;
    }
    return std::clamp((dbfs + 60) / 60, 0.0, 1.0);
}

void MicrophoneService::publishMeters(bool signalActive, bool talkoverActive, bool isSecond, double rmsDB, double peakDB)
{
    // Raising readings to the floor keeps a minus infinity from silence out of the smoothed RMS,
    // which could never recover from it.
    const double rms = std::max(rmsDB, kFloorDB);
    const double peak = std::max(peakDB, kFloorDB);
    if (isSecond) {
        publishSecondMicrophone(rms, peak, signalActive);
    }
    publishSharedMeters(rms, peak);

    // Read from the processor of the publishing microphone, so the shared reduction readouts
    // follow whichever one published last.
    const MicProcessorState::GainReductions reductions = processor(isSecond).smoothedGainReductions();
    assignIfChanged(m_compressorGainReductionDB, double(reductions.compressorDB), &MicrophoneService::compressorGainReductionDBChanged);
    assignIfChanged(m_limiterGainReductionDB, double(reductions.limiterDB), &MicrophoneService::limiterGainReductionDBChanged);

    assignIfChanged(m_isSignalActive, signalActive, &MicrophoneService::isSignalActiveChanged);
    (isSecond ? m_secondTalkover : m_mainTalkover) = talkoverActive;
    // The new flag has to be stored before this call, which combines both microphones and drops
    // the muted ones.
    const bool talking = isAnyMicTalking();
    assignIfChanged(m_isTalkoverActive, talking, &MicrophoneService::isTalkoverActiveChanged);
    // Runs before the status update because the status line reads the ducked flag that this may
    // change.
    followTalkInDucking(talking);
    updateStatusText();
}

// The program follows the talk the publications show as well: a microphone that comes back while
// the presenter talks reports no talkover change (its flag never fell), only publications.
void MicrophoneService::followTalkInDucking(bool talking)
{
    if (!m_settings) {
        return;
    }
    // The multiplier test mirrors the one in handToEngine. Without it, a strength that lowers
    // nothing would differ from the ducked flag at each publication and send the engine a new ramp
    // every time.
    const bool shouldDuck = talking && m_settings->micDuckingEnabled() && isAnyMicLive(*m_settings)
        && duckingMultiplier(m_settings->micDuckingStrength()) < 1.0f;
    if (shouldDuck != m_isProgramDucked) {
        duckProgram(talking);
    }
}

// The second microphone's own readouts take the floored values directly, without the smoothing or
// peak hold of the shared ones.
void MicrophoneService::publishSecondMicrophone(double rms, double peak, bool signalActive)
{
    assignIfChanged(m_secondRMSDBFS, rms, &MicrophoneService::secondRMSDBFSChanged);
    assignIfChanged(m_secondPeakDBFS, peak, &MicrophoneService::secondPeakDBFSChanged);
    assignIfChanged(m_secondRMSMeterLevel, meterLevel(rms), &MicrophoneService::secondRMSMeterLevelChanged);
    assignIfChanged(m_secondPeakMeterLevel, meterLevel(peak), &MicrophoneService::secondPeakMeterLevelChanged);
    assignIfChanged(m_isSecondClipDetected, peak >= kClipDB, &MicrophoneService::isSecondClipDetectedChanged);
    assignIfChanged(m_isSecondSignalActive, signalActive, &MicrophoneService::isSecondSignalActiveChanged);
}

// Both microphones feed the shared readouts: a smoothed RMS and a held peak that falls back
// towards the floor at each publication, never below the peak just published.
void MicrophoneService::publishSharedMeters(double rms, double peak)
{
    // From a smoothed -60, a reading of -10 gives 0.28 * -10 + 0.72 * -60 = -46, so the readout
    // approaches a steady level over several publications.
    const double smoothedRMS = kRMSSmoothing * rms + (1 - kRMSSmoothing) * m_smoothedRMSDB;
    // Scales the distance above the floor, not the dB value itself, so the fall ends at the floor.
    const double fallenBack = kFloorDB + (m_smoothedPeakDB - kFloorDB) * kPeakFallBack;
    const double heldPeak = peak > m_smoothedPeakDB ? peak : std::max(fallenBack, peak);
    assignIfChanged(m_smoothedRMSDB, smoothedRMS, &MicrophoneService::smoothedRMSDBChanged);
    assignIfChanged(m_smoothedPeakDB, heldPeak, &MicrophoneService::smoothedPeakDBChanged);
    assignIfChanged(m_rmsDBFS, smoothedRMS, &MicrophoneService::rmsDBFSChanged);
    assignIfChanged(m_peakDBFS, heldPeak, &MicrophoneService::peakDBFSChanged);
    assignIfChanged(m_rmsMeterLevel, meterLevel(smoothedRMS), &MicrophoneService::rmsMeterLevelChanged);
    assignIfChanged(m_peakMeterLevel, meterLevel(heldPeak), &MicrophoneService::peakMeterLevelChanged);
    // Uses the peak just published, not the held one, so the next publication below the threshold
    // clears the flag, even if it comes from the other microphone.
    assignIfChanged(m_isClipDetected, peak >= kClipDB, &MicrophoneService::isClipDetectedChanged);
}

} // namespace kestovane
