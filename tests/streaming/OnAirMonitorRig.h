#pragma once

#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "streaming/BroadcastService.h"

#include <memory>

namespace kestovane::test {

// The streaming service wired as the application wires it, for the on-air monitor on a private
// pulseaudio daemon: the playout engine renders on the null device, and the service's monitor
// plays on the daemon at `serverAddress`.
struct OnAirMonitorRig {
    explicit OnAirMonitorRig(const TestHome& home) : defaults(home.file(QStringLiteral("config/preferences.json"))) {}

    // The engine renders on `localOutput` (the null device when none is given).
    void start(const QString& serverAddress, std::unique_ptr<AudioOutput> localOutput = {})
    {
        engineOutput = localOutput ? std::move(localOutput) : std::make_unique<NullAudioOutput>(engine.audioGraph());
        engineOutput->start();
        engine.observeOutputSettings(&settings);
        BroadcastService::MixOutputs outputs;
        outputs.monitorOptions.serverAddress = serverAddress;
        service.setMixOutputs(std::move(outputs));
        service.configure(&engine, &microphone, &settings);
    }

    UserDefaults defaults;
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    std::unique_ptr<AudioOutput> engineOutput;
    MicrophoneService microphone;
    BroadcastService service;
};

} // namespace kestovane::test
