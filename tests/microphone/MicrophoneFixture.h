#pragma once

#include "FakeCaptureInput.h"
#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"

namespace kestovane::test {

// The service with the capture side's reports in the test's hands: its inputs are fakes the test
// feeds.
class CapturelessMicrophoneService : public MicrophoneService {
public:
    CapturelessMicrophoneService()
        : MicrophoneService(fakeInputOptions())
    {
    }
    FakeCaptureInput& input(int mic)
    {
        return static_cast<FakeCaptureInput&>(captureInput(mic == 1 ? CaptureMicrophone::second : CaptureMicrophone::main));
    }

    using MicrophoneService::setIsRunning;
    using MicrophoneService::setPermissionState;

    using MicrophoneService::applyTalkover;
    using MicrophoneService::duckingFade;
    using MicrophoneService::duckingMultiplier;
    using MicrophoneService::isAnyMicLive;
    using MicrophoneService::isAnyMicTalking;
    using MicrophoneService::meterLevel;
    using MicrophoneService::publishMeters;
    using MicrophoneService::updateProcessorSettings;
    using MicrophoneService::updateStatusText;
    using MicrophoneService::updateTalkover;
};

// A service wired to a real engine on the offline output, both microphones enabled and unmuted
// for a double show, the sessions reported running.
class MicrophoneFixture : public KestovaneTest {
protected:
    MicrophoneFixture()
    {
        output.start();
        makeBothMicrophonesLive();
        service.configure(&engine, &settings);
        service.setIsRunning(true);
    }

    void makeBothMicrophonesLive()
    {
        settings.setInputEnabled(true);
        settings.setInputMuted(false);
        settings.setDoubleShowEnabled(true);
        settings.setSecondInputEnabled(true);
        settings.setSecondInputMuted(false);
        settings.setMicDuckingEnabled(true);
        settings.setMicDuckingStrength(12);
        settings.setMicDuckingFade(0.08);
    }

    // The program's ducking once any ramp has ended.
    float programDuckingSettled()
    {
        clock.advance(0.5);
        return engine.currentDuckingMultiplier();
    }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    OfflineAudioOutput output{engine.audioGraph(), clock};
    CapturelessMicrophoneService service;
};

} // namespace kestovane::test
