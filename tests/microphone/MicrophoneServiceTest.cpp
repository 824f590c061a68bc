/*
 * Drives the microphone service by hand: tests set the settings, push buffers through a processor
 * or publish meter values, then read the public properties back. Each chain keeps its own
 * processing state while one settings update reaches both. Meter publications feed a smoothed set
 * of readouts shared by both microphones, and those marked as the second microphone's also feed a
 * set of its own, unsmoothed. The status text is derived from settings, permission, running state,
 * talkover and the latest publication. Expected values assume a service whose readouts still sit
 * at the -80 dB floor, so the order of publications inside a test matters.
 */
#include "MicrophoneFixture.h"

#include "microphone/SettingsSnapshot.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kestovane::test {
namespace {

using MicrophoneServiceTest = MicrophoneFixture;

// Uses a service that was never configured, because the fixture's own is already wired and
// running. Its text is a stored starting value, not the outcome of the status rules: with nothing
// configured those give "Input unavailable", as the status line test shows.
TEST_F(MicrophoneServiceTest, StartsAtRest)
{
    const MicrophoneService rest;
    EXPECT_EQ(rest.statusText(), QStringLiteral("Input disabled"));
    EXPECT_EQ(rest.permissionState(), MicrophoneService::PermissionState::authorized);
    EXPECT_FALSE(rest.isRunning());
    EXPECT_EQ(rest.activeInputDeviceName(), QStringLiteral("System Default"));
    EXPECT_EQ(rest.activeSecondInputDeviceName(), QStringLiteral("Second mic"));
    EXPECT_EQ(rest.activeMonitorDeviceName(), QStringLiteral("None"));
    EXPECT_EQ(rest.inputFormatLabel(), QStringLiteral("Unknown"));
    // -80 is the floor of the dB readouts, and the smoothing and peak hold tests below count from
    // it.
    for (const double dbfs : {rest.smoothedRMSDB(), rest.smoothedPeakDB(), rest.rmsDBFS(), rest.peakDBFS(), rest.secondRMSDBFS(), rest.secondPeakDBFS()}) {
        EXPECT_EQ(dbfs, -80);
    }
    // A level of 0 agrees with the -80 dB readouts, since the meter scale only begins at -60.
    for (const double zero : {rest.rmsMeterLevel(), rest.peakMeterLevel(), rest.secondRMSMeterLevel(), rest.secondPeakMeterLevel(),
             rest.compressorGainReductionDB(), rest.limiterGainReductionDB(), rest.inputCallbackMS(), rest.inputBufferBudgetMS()}) {
        EXPECT_EQ(zero, 0);
    }
    EXPECT_EQ(rest.inputOverloadCount(), 0);
    for (const bool flag : {rest.isSignalActive(), rest.isClipDetected(), rest.isSecondSignalActive(), rest.isSecondClipDetected(),
             rest.isTalkoverActive(), rest.isProgramDucked()}) {
        EXPECT_FALSE(flag);
    }
}

// Stereo tones in 441-frame buffers, the capture's buffer size.
std::vector<std::vector<float>> toneBuffers(double hz, int count)
{
    // Each buffer is planar: the left channel fills samples 0 to 440, the right one 441 to 881.
    std::vector<std::vector<float>> buffers;
    for (int b = 0; b < count; ++b) {
        std::vector<float> planes(2 * 441);
        for (int i = 0; i < 441; ++i) {
            // Time runs on across buffers (buffer 1 starts at frame 441, 0.01 s), so the tone has
            // no jump at a buffer edge that would disturb the processors.
            const double t = double(b * 441 + i) / 44100.0;
            planes[std::size_t(i)] = 0.6f * float(std::sin(2 * M_PI * hz * t));
            // The right channel differs in loudness and phase, so swapped or merged channels would
            // show.
            planes[std::size_t(441 + i)] = 0.5f * float(std::sin(2 * M_PI * hz * t + 1.0));
        }
        buffers.push_back(std::move(planes));
    }
    return buffers;
}

// Processes the buffer in place, so the caller's samples become the output. The buffer must hold
// two planes of 441 samples, and the state carries over from one call to the next.
void processBuffer(MicProcessorState& state, std::vector<float>& planes)
{
    float* channels[2] = {planes.data(), planes.data() + 441};
    state.process(channels, 2, 441);
}

// Compares the service's two chains with two separate processors, sample for sample. The tones
// differ, so any filter, envelope or reverb state shared between the chains would change at least
// one result.
TEST_F(MicrophoneServiceTest, EachMicrophoneHasItsOwnChainFollowingTheSameSettings)
{
    SettingsSnapshot voice;
    voice.reverbMix = 25;
    voice.reverbTime = 0.4;
    SettingsSnapshot brighter = voice;
    brighter.highEQDB = 8;
    brighter.compressionRatio = 6;

    // Each voice alone through a chain of its own.
    const auto alone = [&](double hz) {
        MicProcessorState state;
        auto buffers = toneBuffers(hz, 60);
        for (std::size_t b = 0; b < buffers.size(); ++b) {
            // Here the settings are handed over before each buffer, while the service gets them
            // only at buffers 0 and 30. Equal output therefore also requires that repeating the
            // same settings changes nothing in the sound.
            state.updateSettings(b < 30 ? voice : brighter);
            processBuffer(state, buffers[b]);
        }
        return buffers;
    };
    const auto mainAlone = alone(180);
    const auto secondAlone = alone(1250);

    // Both through the service, buffer by buffer in turns.
    auto mainBuffers = toneBuffers(180, 60);
    auto secondBuffers = toneBuffers(1250, 60);
    for (std::size_t b = 0; b < mainBuffers.size(); ++b) {
        // A single update must reach both chains before either processes its buffer, or one of
        // them would switch a buffer later than its reference.
        if (b == 0 || b == 30) {
            service.updateProcessorSettings(b == 0 ? voice : brighter);
        }
        // The argument picks the chain: false for the main microphone, true for the second.
        processBuffer(service.processor(false), mainBuffers[b]);
        processBuffer(service.processor(true), secondBuffers[b]);
    }
    EXPECT_EQ(mainBuffers, mainAlone);
    EXPECT_EQ(secondBuffers, secondAlone);
}

// Cases run from the rule that wins to the one left over. Inputs count as disabled or muted when
// no microphone in use is left: with double show off, the second one's enabled and unmuted
// settings don't matter.
TEST_F(MicrophoneServiceTest, TheStatusLineTakesTheFirstRuleThatApplies)
{
    using Setup = std::function<void(AudioSettings&, CapturelessMicrophoneService&)>;
    const struct {
        const char* status;
        Setup setup;
    } cases[] = {
        {"Input unavailable", [](AudioSettings&, CapturelessMicrophoneService& s) { s.configure(nullptr, nullptr); }},
        {"Input disabled", [](AudioSettings& a, CapturelessMicrophoneService&) { a.setInputEnabled(false); a.setSecondInputEnabled(false); }},
        {"Input disabled", [](AudioSettings& a, CapturelessMicrophoneService&) { a.setInputEnabled(false); a.setDoubleShowEnabled(false); }},
        {"Microphone access denied", [](AudioSettings&, CapturelessMicrophoneService& s) { s.setPermissionState(MicrophoneService::PermissionState::denied); }},
        {"Preparing input", [](AudioSettings&, CapturelessMicrophoneService& s) { s.setIsRunning(false); }},
        {"Muted", [](AudioSettings& a, CapturelessMicrophoneService&) { a.setInputMuted(true); a.setSecondInputMuted(true); }},
        {"Muted", [](AudioSettings& a, CapturelessMicrophoneService&) { a.setInputMuted(true); a.setDoubleShowEnabled(false); }},
        {"Input clipping", [](AudioSettings&, CapturelessMicrophoneService& s) {
             // Talkover is started here as well as in the next case, but the peak of -0.5 reaches
             // the clip limit, so clipping must win over the ducked text. The next case peaks at
             // -6 and leaves that rule out.
             s.updateTalkover(true, false);
             s.publishMeters(true, true, false, -6, -0.5);
         }},
        {"Mic live, program ducked", [](AudioSettings&, CapturelessMicrophoneService& s) {
             s.updateTalkover(true, true);
             s.publishMeters(true, true, true, -20, -6);
         }},
        {"Mic live", [](AudioSettings&, CapturelessMicrophoneService& s) { s.publishMeters(true, false, false, -30, -20); }},
        {"Mic armed", [](AudioSettings&, CapturelessMicrophoneService& s) { s.publishMeters(false, false, false, -70, -60); }},
    };
    for (const auto& c : cases) {
        // The settings object is shared by all cases, so changes from the previous one must be
        // undone first; otherwise inputs switched off early would keep later rules from being
        // reached. Permission, running state and meters start afresh with the new service.
        makeBothMicrophonesLive();
        CapturelessMicrophoneService subject;
        subject.configure(&engine, &settings);
        subject.setIsRunning(true);
        c.setup(settings, subject);
        subject.updateStatusText();
        EXPECT_EQ(subject.statusText(), QString::fromUtf8(c.status));
    }
}

// The level is (dBFS + 60) / 60, held between 0 and 1: -45 gives 15 / 60 = 0.25, and 3 would give
// 1.05 but stops at 1.
TEST_F(MicrophoneServiceTest, MeterLevelsRunFromMinus60ToFullScale)
{
    const struct {
        double dbfs;
        double level;
    } levels[] = {{-90, 0}, {-60, 0}, {-45, 0.25}, {-30, 0.5}, {0, 1}, {3, 1}};
    // The shared readouts already rest at -80 and the incoming -90 is raised to -80, so smoothing
    // has nothing to move.
    service.publishMeters(false, false, false, -90, -90);
    EXPECT_EQ(service.rmsDBFS(), -80) << "-90 dBFS publishes as -80";
    EXPECT_EQ(service.peakDBFS(), -80);
    for (const auto& c : levels) {
        EXPECT_DOUBLE_EQ(CapturelessMicrophoneService::meterLevel(c.dbfs), c.level) << c.dbfs;
        // Published as the second microphone's, because its own readouts take each value directly
        // and a row doesn't depend on the one before. The dB value is limited only at the bottom:
        // +3 stays +3 while its level stops at 1.
        service.publishMeters(false, false, true, c.dbfs, c.dbfs);
        EXPECT_DOUBLE_EQ(service.secondRMSDBFS(), std::max(c.dbfs, -80.0));
        EXPECT_DOUBLE_EQ(service.secondRMSMeterLevel(), c.level) << c.dbfs;
        EXPECT_DOUBLE_EQ(service.secondPeakMeterLevel(), c.level) << c.dbfs;
    }
}

// The limit is -0.5 dB, inclusive: -0.5 sets the flag and -0.5001 clears it. Rows alternate
// between clipping and not, so a flag that latched would fail on the second row.
TEST_F(MicrophoneServiceTest, TheClipFlagFollowsEachPublication)
{
    const struct {
        double peakDB;
        bool clip;
    } cases[] = {{-0.5, true}, {-0.6, false}, {0, true}, {-12, false}, {-0.4, true}, {-0.5001, false}};
    for (const auto& c : cases) {
        service.publishMeters(true, false, false, -20, c.peakDB);
        EXPECT_EQ(service.isClipDetected(), c.clip) << c.peakDB;
        // A second microphone publication sets both its own flag and the shared one.
        service.publishMeters(true, false, true, -20, c.peakDB);
        EXPECT_EQ(service.isSecondClipDetected(), c.clip) << c.peakDB;
        EXPECT_EQ(service.isClipDetected(), c.clip) << c.peakDB;
    }
}

TEST_F(MicrophoneServiceTest, TheSharedReadoutsSmoothTheRMSAndHoldThePeak)
{
    // The held peak decays by its distance above the floor. From -10 that is 70 dB, then 58.8
    // (-21.2), 49.392 (-30.608) and about 41.49 (-38.51). The next step would give about -45.15,
    // below the published -40, so -40 is taken.
    const struct {
        double rms, peak;
        double heldPeak;
    } publications[] = {
        {-90, -90, -80},                          // the floor
        {-20, -10, -10},                          // a louder peak sets the hold at once
        {-30, -40, -80 + 70 * 0.84},              // then it falls back per publication
        {-30, -40, -80 + 70 * 0.84 * 0.84},
        {-30, -40, -80 + 70 * 0.84 * 0.84 * 0.84},
        {-30, -40, -40},                          // never below the peak just published
        {-30, -5, -5},
    };
    double smoothedRMS = -80;
    for (const auto& p : publications) {
        service.publishMeters(true, false, false, p.rms, p.peak);
        // Tracks the expected average alongside the service. The second row gives 0.28 * -20 +
        // 0.72 * -80 = -63.2 and the third -53.904; the meter level follows this average, not the
        // raw value.
        smoothedRMS = 0.28 * std::max(p.rms, -80.0) + 0.72 * smoothedRMS;
        EXPECT_NEAR(service.smoothedRMSDB(), smoothedRMS, 1e-9);
        EXPECT_EQ(service.rmsDBFS(), service.smoothedRMSDB());
        EXPECT_DOUBLE_EQ(service.rmsMeterLevel(), CapturelessMicrophoneService::meterLevel(smoothedRMS));
        EXPECT_NEAR(service.smoothedPeakDB(), p.heldPeak, 1e-9) << p.peak;
        EXPECT_EQ(service.peakDBFS(), service.smoothedPeakDB());
        EXPECT_DOUBLE_EQ(service.peakMeterLevel(), CapturelessMicrophoneService::meterLevel(service.smoothedPeakDB()));
    }
}

TEST_F(MicrophoneServiceTest, ASecondMicrophonePublicationUpdatesItsOwnAndTheSharedReadouts)
{
    // Only the second microphone's chain has worked: its reductions are the ones shown.
    auto loud = toneBuffers(300, 40);
    // Gain reductions come from real processing, not from the published numbers, so the second
    // chain has to work before there is something to show.
    for (auto& buffer : loud) {
        processBuffer(service.processor(true), buffer);
    }
    service.publishMeters(true, false, true, -20, -6);
    EXPECT_EQ(service.secondRMSDBFS(), -20);
    EXPECT_EQ(service.secondPeakDBFS(), -6);
    EXPECT_DOUBLE_EQ(service.secondRMSMeterLevel(), 40.0 / 60);
    EXPECT_DOUBLE_EQ(service.secondPeakMeterLevel(), 54.0 / 60);
    EXPECT_TRUE(service.isSecondSignalActive());
    // The shared RMS moves only part of the way, to -63.2, while the shared peak jumps straight to
    // -6.
    EXPECT_DOUBLE_EQ(service.rmsDBFS(), 0.28 * -20 + 0.72 * -80);
    EXPECT_EQ(service.peakDBFS(), -6);
    EXPECT_TRUE(service.isSignalActive());
    const MicProcessorState::GainReductions reductions = service.processor(true).smoothedGainReductions();
    // Without a real reduction the comparisons below could pass with zeros on both sides.
    ASSERT_GT(reductions.compressorDB, 0.5f);
    EXPECT_EQ(service.compressorGainReductionDB(), double(reductions.compressorDB));
    EXPECT_EQ(service.limiterGainReductionDB(), double(reductions.limiterDB));

    // The main microphone's publication leaves the second's own readouts alone.
    service.publishMeters(false, false, false, -50, -45);
    EXPECT_EQ(service.secondRMSDBFS(), -20);
    EXPECT_EQ(service.secondPeakDBFS(), -6);
    EXPECT_TRUE(service.isSecondSignalActive());
    EXPECT_FALSE(service.isSignalActive());
    EXPECT_EQ(service.compressorGainReductionDB(), 0) << "the main chain has reduced nothing";
}

// Puts a spy on each property's change signal and checks which ones fire at each step.
TEST_F(MicrophoneServiceTest, OnlyAChangedValueSendsItsChangeSignal)
{
    // Settles the text first, so a status left over from the setup isn't counted as a change
    // below.
    service.updateStatusText();
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = service.metaObject();
    // propertyOffset skips what QObject declares. The test subclass has no Q_OBJECT, so
    // metaObject() is that of MicrophoneService; adding the macro there would move the offset past
    // the properties under test.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        spies[QString::fromLatin1(property.name())] = std::make_unique<QSignalSpy>(&service, property.notifySignal());
    }
    ASSERT_EQ(spies.size(), 28u);
    // Lists the properties that changed since the last call, then clears the spies. Names come out
    // in the map's sorted order, which the expected strings rely on, and one step may signal a
    // property at most once.
    const auto changed = [&spies] {
        std::string names;
        for (auto& [name, spy] : spies) {
            EXPECT_LE(spy->count(), 1) << name.toStdString();
            if (!spy->isEmpty()) {
                names += (names.empty() ? "" : " ") + name.toStdString();
            }
            spy->clear();
        }
        return names;
    };

    service.publishMeters(false, false, false, -90, -95);
    EXPECT_EQ(changed(), "") << "a publication at rest changes nothing";
    // -5 is loud enough to lift the average to -59, just above the bottom of the meter; with -20
    // it would be -63.2 and rmsMeterLevel would stay at 0 without a signal.
    service.publishMeters(true, false, false, -5, -6);
    EXPECT_EQ(changed(), "isSignalActive peakDBFS peakMeterLevel rmsDBFS rmsMeterLevel smoothedPeakDB smoothedRMSDB statusText");
    // The decayed hold would be -17.84, so the published -6 wins again and the peak stays put,
    // while the average goes on from -59 to -43.88.
    service.publishMeters(true, false, false, -5, -6);
    EXPECT_EQ(changed(), "rmsDBFS rmsMeterLevel smoothedRMSDB") << "only the smoothing moves";
    service.requestPermission();
    service.updateStatusText();
    service.updateTalkover(false, false);
    EXPECT_EQ(changed(), "");
}

} // namespace
} // namespace kestovane::test
