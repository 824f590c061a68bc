#pragma once

#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "streaming/BroadcastService.h"

namespace kestovane::test {

// The streaming service wired as the application wires it, for the on-air monitor on a private
// pulseaudio daemon: the playout engine renders on the null device, and the service's monitor
// plays on the daemon at `serverAddress`.
struct OnAirMonitorRig {
    explicit OnAirMonitorRig(const TestHome& home) : defaults(home.file(QStringLiteral("config/preferences.json"))) {}

    void start(const QString& serverAddress)
    {
        engineOutput.start();
        engine.observeOutputSettings(&settings);
        BroadcastService::MixOutputs outputs;
        outputs.monitorOptions.serverAddress = serverAddress;
        service.setMixOutputs(std::move(outputs));
        service.configure(&engine, &microphone, &settings);
    }

    UserDefaults defaults;
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    NullAudioOutput engineOutput{engine.audioGraph()};
    MicrophoneService microphone;
    BroadcastService service;
};

} // namespace kestovane::test
