/*
 * Checks how loud each player sounds locally and how loud it goes to the captured program, by
 * setting volumes, mutes, fades and ducking on an engine and reading the results back. A deck's
 * local volume is the program volume times ducking, curve and fade. Its capture gain is the same
 * product without the program volume, mute and on-air monitor. Ducking targets reach the decks
 * through stepped ramps on the manual clock, so a ramp moves only when a test advances the clock.
 * Settings reach the engine either by setAudioSettings() or by observeOutputSettings(), whose
 * observers also apply later changes by themselves.
 */
#include "ProgramOutputFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/engine/ProgramOutput.h"

#include <QStringList>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Deck = PlayoutEngine::Deck;

// The fixture builds its settings store but does not hand it to the engine, so each test attaches
// it itself and can also check the state before that.
class ProgramOutputVolumeTest : public ProgramOutputFixture {};

} // namespace

TEST_F(ProgramOutputVolumeTest, ADeckIsHeardAtTheProgramVolumeTimesItsDuckingCurveAndFade)
{
    load(engine.deckA(), constantFile("a.wav", 0.5f));
    // The 0.3 is there to be overwritten: the fade call below recomputes the volume from its
    // factors instead of scaling what the player had, which would give 0.15.
    engine.deckA()->setVolume(0.3f);
    engine.programOutput().setDeckFadeMultiplier(Deck::a, 0.5f);
    EXPECT_EQ(engine.deckA()->volume(), 0.5f) << "without settings their defaults apply: program volume 1";

    engine.programOutput().setAudioSettings(&settings);
    // The main volume is a percentage. The third row multiplies every factor: 80 / 100 × 0.5 × 0.5
    // × 0.5 = 0.1, while its capture gain leaves out the 0.8 and is 0.125.
    const struct {
        float mainVolume;
        bool muted;
        bool monitor;
        bool monitorPlaying;
        float ducking;
        float curve;
        float fade;
        float expected;
    } cases[] = {
        {100, false, false, false, 1.0f, 1.0f, 1.0f, 1.0f},
        {50, false, false, false, 0.1f, 1.0f, 1.0f, 0.05f},
        {80, false, false, false, 0.5f, 0.5f, 0.5f, 0.1f},
        {100, false, false, false, 1.0f, 1.0f, 1.7f, 1.0f}, // a fade factor is held within 0...1
        {100, false, false, false, 1.0f, 0.8f, -0.2f, 0.0f},
        {100, true, false, false, 1.0f, 1.0f, 1.0f, 0.0f},
        {100, false, true, true, 1.0f, 1.0f, 1.0f, 0.0f},
        {100, false, true, false, 1.0f, 1.0f, 1.0f, 1.0f}, // a monitor that plays nothing silences nothing
        {100, false, false, true, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& row : cases) {
        // Each row sets every input again because the engine and settings carry over: the mute of
        // one row would otherwise silence the next.
        settings.setMainVolume(row.mainVolume);
        settings.setMainMuted(row.muted);
        settings.setOnAirMonitorEnabled(row.monitor);
        engine.programOutput().setOnAirMonitorPlaying(row.monitorPlaying);
        engine.deckB()->setVolume(0.123f); // while playing, an empty deck keeps its volume
        // Sets the present ducking value directly, with no ramp, so the clock need not advance
        // before the volume is read.
        engine.setCurrentDuckingMultiplier(row.ducking);
        engine.setDeckAVolumeMultiplier(row.curve);
        engine.programOutput().setDeckFadeMultiplier(Deck::a, row.fade); // applies the volumes itself
        EXPECT_FLOAT_EQ(engine.deckA()->volume(), row.expected) << row.mainVolume << " " << row.ducking;
        // The captured program knows nothing of the local volume, mute or monitor.
        EXPECT_FLOAT_EQ(engine.programOutput().programCaptureState().gain(u"A"),
            std::clamp(row.ducking * row.curve * std::clamp(row.fade, 0.0f, 1.0f), 0.0f, 1.0f));
    }
    EXPECT_EQ(engine.deckB()->volume(), 0.123f);
}

TEST_F(ProgramOutputVolumeTest, MuteAndTheOnAirMonitorSilenceTheLocalOutputButNotTheCapturedProgram)
{
    // Observing is needed here, as the mute and monitor switches below must reach the players with
    // no further call on the engine.
    engine.observeOutputSettings(&settings);
    for (const bool monitor : {false, true}) {
        // The first pass ends muted, so the switches are cleared before the second. Loading the
        // files again starts both players afresh.
        settings.setMainMuted(false);
        settings.setOnAirMonitorEnabled(false);
        load(engine.deckA(), constantFile("a.wav", 0.5f));
        load(engine.overlayPlayer(), constantFile("o.wav", 0.25f));
        engine.programOutput().addProgramCaptureSink(sink);
        engine.deckA()->play();
        engine.overlayPlayer()->play();
        renderFor(0.05);
        // Both players run at full volume and the output sums them: 0.5 + 0.25 = 0.75.
        EXPECT_FLOAT_EQ(heardLeft(heardFrames() - 1), 0.75f);

        // The monitor silences the local output only when it is both enabled and playing, so the
        // volume is read between the two calls.
        if (monitor) {
            settings.setOnAirMonitorEnabled(true);
            EXPECT_EQ(engine.deckA()->volume(), 1.0f) << "no dead air while the monitor plays nothing";
            engine.programOutput().setOnAirMonitorPlaying(true);
        } else {
            settings.setMainMuted(true);
        }
        // Deck B holds no item, yet it too must read 0.
        for (MediaPlayer* player : {engine.deckA(), engine.deckB(), engine.overlayPlayer()}) {
            EXPECT_EQ(player->volume(), 0.0f) << monitor;
        }
        // Drops the blocks captured before the silence; otherwise the check for captured audio
        // below could pass on those alone. renderFor() has waited for the deliveries, so no
        // earlier block can turn up after this.
        sink->clear();
        const std::int64_t silentFrom = heardFrames() + output.blockFrames(); // one block to ramp down
        renderFor(0.05);
        for (std::int64_t frame = silentFrom; frame < heardFrames(); ++frame) {
            ASSERT_EQ(heardLeft(frame), 0.0f) << monitor << " " << frame;
        }
        // The capture gains are still 1, so the samples must equal the file constants exactly. A
        // leak of the local silence would show as 0.
        for (const auto& [label, level] : {std::pair{"A", 0.5f}, std::pair{"Overlay", 0.25f}}) {
            const std::vector<float> captured = sink->left(label);
            ASSERT_FALSE(captured.empty());
            for (float sample : captured) {
                ASSERT_EQ(sample, level) << monitor << " " << label;
            }
        }
        engine.programOutput().removeProgramCaptureSink(sink);
        engine.programOutput().setOnAirMonitorPlaying(false);
        // The monitor is still enabled in the settings here; only its playing state has ended, and
        // that suffices to restore the volume.
        if (monitor) {
            EXPECT_EQ(engine.deckA()->volume(), 1.0f) << "a monitor that stops gives the local output back at once";
        }
    }
}

TEST_F(ProgramOutputVolumeTest, TheEngineFollowsTheOutputNotificationsOfItsSettingsObject)
{
    load(engine.deckA(), constantFile("a.wav", 0.5f));
    QStringList routed;
    // The router records each device id it is handed. The list below holds a single entry after
    // two observe calls, because an unchanged device is not routed again.
    engine.setProgramDeviceRouter([&routed](const QString& uid) { routed.append(uid); });

    engine.observeOutputSettings(&settings);
    engine.observeOutputSettings(&settings); // replaces the observers, never doubles them
    EXPECT_EQ(engine.programOutput().settingsObservers().size(), 2u);
    EXPECT_EQ(routed, QStringList{QString()}) << "an empty id is the system default output";

    settings.setMainVolume(40);
    EXPECT_FLOAT_EQ(engine.deckA()->volume(), 0.4f);
    // The overlay player holds no item, yet it follows the program volume too: 40 / 100 = 0.4.
    EXPECT_FLOAT_EQ(engine.overlayPlayer()->volume(), 0.4f);
    settings.setMainDeviceUID(QStringLiteral("alsa_output.usb-studio"));
    settings.setMainVolume(60);
    // Marked as playing first, so that enabling the monitor in the settings is the one change that
    // silences the deck.
    engine.programOutput().setOnAirMonitorPlaying(true);
    settings.setOnAirMonitorEnabled(true);
    EXPECT_EQ(engine.deckA()->volume(), 0.0f);
    settings.setOnAirMonitorEnabled(false);
    // The volume comes from the settings anew, not from a level saved before the silence: 60 / 100
    // = 0.6.
    EXPECT_FLOAT_EQ(engine.deckA()->volume(), 0.6f);
    EXPECT_EQ(routed, (QStringList{QString(), QStringLiteral("alsa_output.usb-studio")}))
        << "the device is routed when it changes, not on every notification";

    // A router set later hears the device in force at once.
    QStringList lateRouted;
    engine.setProgramDeviceRouter([&lateRouted](const QString& uid) { lateRouted.append(uid); });
    EXPECT_EQ(lateRouted, QStringList{QStringLiteral("alsa_output.usb-studio")});

    // Posts from another settings object are not followed.
    UserDefaults otherDefaults(home.file(QStringLiteral("config/other.json")));
    // It posts under the same notification names, so the engine has to tell senders apart;
    // following this one would bring the deck to 0.1.
    AudioSettings other(otherDefaults);
    other.setMainVolume(10);
    EXPECT_FLOAT_EQ(engine.deckA()->volume(), 0.6f);
}

TEST_F(ProgramOutputVolumeTest, TheDuckingRampEasesOutInTheStepsOfItsDuration)
{
    engine.programOutput().setAudioSettings(&settings);
    load(engine.deckA(), constantFile("a.wav", 0.5f));
    // The step counts fit one step per 0.03 s, rounded down, with at least 6: 0.4 / 0.03 = 13.3
    // gives 13, while 0.05 / 0.03 = 1.7 is raised to 6.
    const struct {
        double seconds;
        int steps;
    } ramps[] = {{0.05, 6}, {0.08, 6}, {0.4, 13}, {1.0, 33}};
    float start = 1.0f;
    for (const auto& ramp : ramps) {
        const float target = start == 1.0f ? 0.2f : 1.0f; // down, up, down, up
        engine.setMicrophoneDuckingMultiplier(target);
        std::vector<std::pair<double, float>> steps;
        // The lambda writes to a vector local to this turn of the loop, so it must be disconnected
        // before the turn ends.
        const auto connection = QObject::connect(&engine, &PlayoutEngine::currentDuckingMultiplierChanged, [&] {
            steps.emplace_back(clock.monotonicSeconds(), engine.currentDuckingMultiplier());
        });
        const double begin = clock.monotonicSeconds();
        engine.programOutput().updateDuckingTarget(ramp.seconds);
        // The extra 0.1 s would expose steps that arrive after the ramp should have ended.
        clock.advance(ramp.seconds + 0.1);
        QObject::disconnect(connection);

        ASSERT_EQ(int(steps.size()), ramp.steps) << ramp.seconds;
        for (int k = 1; k <= ramp.steps; ++k) {
            const double p = double(k) / ramp.steps;
            // Quadratic ease-out: the first ramp goes from 1 to 0.2 in 6 steps, and at k = 3, p =
            // 0.5 gives 1 − 0.25 = 0.75 of the way, so 0.4.
            const float expected = start + (target - start) * float(1.0 - (1.0 - p) * (1.0 - p));
            EXPECT_NEAR(steps[k - 1].first - begin, k * ramp.seconds / ramp.steps, 1e-9) << ramp.seconds << " " << k;
            EXPECT_NEAR(steps[k - 1].second, expected, 1e-6f) << ramp.seconds << " " << k;
        }
        EXPECT_EQ(engine.currentDuckingMultiplier(), target) << "the last step lands exactly";
        EXPECT_FALSE(engine.programOutput().isDuckingRampRunning());
        EXPECT_FLOAT_EQ(engine.deckA()->volume(), target);
        // The capture gain of deck B follows the ramp although no item is loaded there.
        EXPECT_FLOAT_EQ(engine.programOutput().programCaptureState().gain(u"B"), target);
        start = target;
    }
}

TEST_F(ProgramOutputVolumeTest, RepeatedRequestsLeaveARampAloneAndANewDurationRestartsItFromWhereItStands)
{
    engine.programOutput().setAudioSettings(&settings);
    engine.setMicrophoneDuckingMultiplier(0.5f);
    engine.programOutput().updateDuckingTarget(0.4); // 13 steps of 0.4 / 13 s
    const double step = 0.4 / 13;
    // The extra microsecond puts the clock clearly past the third step, so rounding cannot decide
    // whether it has fired.
    clock.advance(3 * step + 1e-6);
    engine.programOutput().updateDuckingTarget(0.4);
    // A duration that differs by 0.0003 s counts as the same and must not restart the ramp either.
    engine.programOutput().updateDuckingTarget(0.4003);
    // The clock now stands at 13 steps minus 1 µs, just before the last step. A ramp restarted at
    // step 3 would still be running after the next 2 µs.
    clock.advance(10 * step - 2e-6);
    EXPECT_TRUE(engine.programOutput().isDuckingRampRunning()) << "the ramp was not restarted";
    clock.advance(2e-6);
    EXPECT_EQ(engine.currentDuckingMultiplier(), 0.5f);
    EXPECT_FALSE(engine.programOutput().isDuckingRampRunning());

    // The same target with another duration restarts from the present value.
    engine.setMicrophoneDuckingMultiplier(1.0f);
    engine.programOutput().updateDuckingTarget(0.4);
    clock.advance(3 * step + 1e-6);
    // Three of 13 steps from 0.5 to 1 give 0.5 + 0.5 × (1 − (10/13)²) ≈ 0.704. The first of the 6
    // new steps covers 11/36 of the rest, reaching about 0.795.
    const float reached = engine.currentDuckingMultiplier();
    engine.programOutput().updateDuckingTarget(0.08); // 6 steps of 0.08 / 6 s
    clock.advance(0.08 / 6 + 1e-6);
    EXPECT_NEAR(engine.currentDuckingMultiplier(), reached + (1.0f - reached) * float(1.0 - (5.0 / 6) * (5.0 / 6)), 1e-6f);
    // Lets the ramp finish at 1.0, which leaves the next target of 0.9995 only 0.0005 away.
    clock.advance(1);

    // Within 0.001 of the target the value jumps; below 0.1 it stops at 0.1.
    engine.setMicrophoneDuckingMultiplier(0.9995f);
    engine.programOutput().updateDuckingTarget(0.4);
    EXPECT_EQ(engine.currentDuckingMultiplier(), 0.9995f);
    EXPECT_FALSE(engine.programOutput().isDuckingRampRunning());
    engine.setMicrophoneDuckingMultiplier(0.0f);
    engine.programOutput().updateDuckingTarget(0.05);
    clock.advance(1);
    EXPECT_EQ(engine.currentDuckingMultiplier(), 0.1f);
}

TEST_F(ProgramOutputVolumeTest, AVoiceTrackIsNotDuckedWithTheMusicUnderIt)
{
    engine.programOutput().setAudioSettings(&settings);
    load(engine.deckA(), constantFile("a.wav", 0.5f));
    load(engine.deckB(), constantFile("b.wav", 0.5f));
    load(engine.overlayPlayer(), constantFile("o.wav", 0.5f));

    PlayoutItem song;
    song.title = QStringLiteral("Song");
    PlayoutItem voiceTrack;
    voiceTrack.title = QStringLiteral("Link");
    voiceTrack.isVoiceTrack = true;
    voiceTrack.voiceTrackDuckingEnabled = true;
    PlayoutItem quietVoiceTrack = voiceTrack;
    // The copy carries the id of its source, and the decks name their active item by id alone, so
    // each voice track needs its own.
    quietVoiceTrack.id = QUuid::createUuid();
    quietVoiceTrack.voiceTrackDuckingEnabled = false;
    PlayoutItem secondVoiceTrack = voiceTrack;
    secondVoiceTrack.id = QUuid::createUuid();
    engine.setItems({song, voiceTrack, quietVoiceTrack, secondVoiceTrack});

    // The decks' expected levels fit 1 − 0.9 × strength / 24: 12 gives 0.55 and 24 gives 0.1. The
    // strength is thus not converted as decibels, where 12 dB down would be about 0.25. With the
    // microphone at 0.3 the lower value wins, min(0.3, 0.55) = 0.3, not the product.
    const struct {
        const char* name;
        std::optional<QUuid> onDeckA;
        std::optional<QUuid> onDeckB;
        double strengthDB;
        float microphone;
        float deckA;
        float deckB;
    } cases[] = {
        {"voice track on deck A", voiceTrack.id, song.id, 12, 1.0f, 1.0f, 0.55f},
        {"voice track on deck B", song.id, voiceTrack.id, 12, 1.0f, 0.55f, 1.0f},
        {"full strength", voiceTrack.id, song.id, 24, 1.0f, 1.0f, 0.1f},
        {"no strength", voiceTrack.id, song.id, 0, 1.0f, 1.0f, 1.0f},
        {"ducking off for the voice track", quietVoiceTrack.id, song.id, 12, 1.0f, 1.0f, 1.0f},
        {"voice tracks on both decks", voiceTrack.id, secondVoiceTrack.id, 12, 1.0f, 1.0f, 1.0f},
        {"the microphone ducks the voice track too", voiceTrack.id, song.id, 12, 0.3f, 0.3f, 0.3f},
        {"nothing on air", std::nullopt, std::nullopt, 12, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& row : cases) {
        engine.setDeckAActiveItemID(row.onDeckA);
        engine.setDeckBActiveItemID(row.onDeckB);
        settings.setMicDuckingStrength(row.strengthDB);
        engine.setMicrophoneDuckingMultiplier(row.microphone);
        engine.programOutput().updateVoiceTrackDucking();
        // The decks reach their levels by a ramp, so the clock must run before they are read.
        clock.advance(0.5);
        EXPECT_FLOAT_EQ(engine.deckA()->volume(), row.deckA) << row.name;
        EXPECT_FLOAT_EQ(engine.deckB()->volume(), row.deckB) << row.name;
        EXPECT_FLOAT_EQ(engine.programOutput().programCaptureState().gain(u"A"), row.deckA) << row.name;
        EXPECT_FLOAT_EQ(engine.programOutput().programCaptureState().gain(u"B"), row.deckB) << row.name;
        // The overlay follows the microphone and voice-track ducking at once, without a ramp.
        EXPECT_FLOAT_EQ(engine.overlayPlayer()->volume(),
            std::min(row.microphone, engine.voiceTrackDuckingMultiplier())) << row.name;
    }

    // Switching the voice track's ducking off while it plays never dips the voice.
    engine.setMicrophoneDuckingMultiplier(1.0f);
    engine.setDeckAActiveItemID(voiceTrack.id);
    engine.setDeckBActiveItemID(song.id);
    engine.programOutput().updateVoiceTrackDucking();
    clock.advance(0.5);
    engine.setVoiceTrackDucking(false, 1);
    // Reads the deck every 0.01 s while the song's level is rising, since a brief dip of the voice
    // would be missed by a check at the end alone.
    for (int i = 0; i < 20; ++i) {
        clock.advance(0.01);
        EXPECT_EQ(engine.deckA()->volume(), 1.0f) << i;
    }
    EXPECT_EQ(engine.deckB()->volume(), 1.0f);

    // Without settings there is no voice-track ducking.
    engine.setVoiceTrackDucking(true, 1);
    // Null is a valid argument here. The voice track is still active on deck A, so the multiplier
    // of 1 below comes from the absent settings.
    engine.programOutput().setAudioSettings(nullptr);
    engine.programOutput().updateVoiceTrackDucking();
    EXPECT_EQ(engine.voiceTrackDuckingMultiplier(), 1.0f);
}

TEST_F(ProgramOutputVolumeTest, TheOverlayIsNotLoweredByItsOwnDucking)
{
    engine.programOutput().setAudioSettings(&settings);
    load(engine.deckA(), constantFile("a.wav", 0.5f));
    load(engine.overlayPlayer(), constantFile("o.wav", 0.5f));
    // Overlay ducking is an input of its own: it lowers the decks under the overlay, whereas
    // microphone ducking lowers the overlay as well.
    engine.setOverlayDuckingMultiplier(0.4f);
    engine.programOutput().updateDuckingTarget(0.05);
    clock.advance(0.2);
    EXPECT_FLOAT_EQ(engine.deckA()->volume(), 0.4f);
    EXPECT_EQ(engine.overlayPlayer()->volume(), 1.0f);
    // The label "O" selects the overlay's gain, just as "Overlay" does.
    EXPECT_EQ(engine.programOutput().programCaptureState().gain(u"O"), 1.0f);
}
