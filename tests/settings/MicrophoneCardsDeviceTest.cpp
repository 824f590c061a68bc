// The Audio page's Microphone card over the real microphone service on a private pulseaudio
// daemon: a null sink's monitor is the microphone, fed by a tone the test plays into the sink,
// and a null source is a second device to move to.

#include "../microphone/TonePlayer.h"
#include "PulseDaemonFixture.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "microphone/views/ThrottledMicLevelMeter.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/AudioPage.h"
#include "settings/views/MicrophoneInputCard.h"
#include "settings/views/MicrophoneProcessingCard.h"

#include <QCheckBox>
#include <QPushButton>

#include <memory>

namespace kestovane::test {
namespace {

// Drives the Audio page against a live sound daemon: a click on a card changes AudioSettings, the
// MicrophoneService follows by opening, moving or stopping its capture, and the result comes back
// as status text and meter levels. SetUp builds the service and the device list on the daemon's
// address before the page that is given both, and TearDown removes the page before the service.
// Capture and device listing finish in their own time, so the test waits with waitUntil wherever
// the daemon has to answer.
class MicrophoneCardsDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("mic_sink"), QStringLiteral("Studio Mic")}};
    }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // lines below would go on to use the daemon.
        if (IsSkipped()) {
            return;
        }
        ASSERT_GE(daemon.loadNullSource(QStringLiteral("guest_mic"), QStringLiteral("Guest Mic")), 0);
        engineOutput.start();
        MicrophoneService::Options options;
        options.serverAddress = daemon.address();
        options.monitorOnDevice = false;
        service = std::make_unique<MicrophoneService>(options);
        service->configure(&engine, &settings);
        AudioDevices::Options listOptions;
        listOptions.serverAddress = daemon.address();
        devices = std::make_unique<AudioEngine>(listOptions);
        // The device list arrives from the daemon asynchronously. The page is built once at least
        // one input is known.
        ASSERT_TRUE(waitUntil([this] { return !devices->inputDevices().isEmpty(); }));
        page = std::make_unique<AudioPage>(settings, *devices, nullptr, nullptr, service.get(), [] {});
        page->resize(820, 1100);
        page->show();
    }
    void TearDown() override
    {
        // The page was given a plain pointer to the service, so it has to go first. The service
        // then goes before the base class tears down its part.
        page.reset();
        service.reset();
        PulseDaemonTest::TearDown();
    }
    MicrophoneInputCard& card() { return *page->microphoneInputCard(); }

    AudioSettings settings{UserDefaults::standard(), &clock};
    PlayoutEngine engine;
    // Declared after the engine because it is built on the engine's graph. Members are destroyed
    // in reverse, so the output is gone before that graph.
    OfflineAudioOutput engineOutput{engine.audioGraph(), clock};
    std::unique_ptr<MicrophoneService> service;
    std::unique_ptr<AudioEngine> devices;
    std::unique_ptr<AudioPage> page;
};

TEST_F(MicrophoneCardsDeviceTest, OnCapturesTheChosenSourceTheMeterMovesAnotherSourceMovesCaptureResetStops)
{
    // Stored directly because the picker does not offer a sink's monitor, and before the input
    // goes on so that the first capture already uses it.
    settings.setInputDeviceUID(QStringLiteral("mic_sink.monitor"));
    settings.setInputMuted(false);
    TonePlayer tone(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.3f);

    card().inputToggle().click();
    ASSERT_TRUE(waitUntil([this] { return service->isRunning() && service->lastInputDeviceKey() == QStringLiteral("mic_sink.monitor"); }));
    EXPECT_EQ(card().inputToggle().text(), "On");
    // The expected status text contains the device's name, so the name has to have arrived before
    // the two are compared.
    ASSERT_TRUE(waitUntil([this] { return service->activeInputDeviceName().contains(QStringLiteral("Studio Mic")); }));
    EXPECT_EQ(card().statusText(), service->statusText() + ". Using " + service->activeInputDeviceName() + ".");

    auto* meter = card().findChild<ThrottledMicLevelMeter*>();
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(waitUntil([meter] { return meter->snapshot().rmsMeterLevel > 0.2 && meter->snapshot().isSignalActive; }, 8.0))
        << "the meter follows the tone";

    AudioDevicePicker& picker = card().devicePicker();
    EXPECT_EQ(picker.currentText(), "Current device") << "a sink's monitor is not listed as a microphone";
    // The position of the source depends on the list, so it is looked up by tag. It stays -1 when
    // nothing matches, and the assertion then ends the test before choose() is called with it.
    int guest = -1;
    for (int i = 0; i < picker.items().size(); ++i) {
        guest = picker.items()[i].tag == QStringLiteral("guest_mic") ? i : guest;
    }
    ASSERT_GE(guest, 0);
    picker.choose(guest);
    // The choice is stored at once, while the move of the capture and the new status text have to
    // be waited for.
    EXPECT_EQ(UserDefaults::standard().object("inputEngineDeviceUID").toString(), "guest_mic");
    EXPECT_TRUE(waitUntil([this] { return service->lastInputDeviceKey() == QStringLiteral("guest_mic"); })) << "capture moved";
    EXPECT_TRUE(waitUntil([this] { return card().statusText().endsWith(QStringLiteral("Using Guest Mic.")); }));

    page->microphoneProcessingCard()->resetButton().click();
    EXPECT_TRUE(waitUntil([this] { return !service->isRunning(); })) << "Reset switches the input off";
    EXPECT_EQ(card().statusText(), "Audio input is disabled.");
    EXPECT_FALSE(card().deviceRow().isEnabled());
}

} // namespace
} // namespace kestovane::test
