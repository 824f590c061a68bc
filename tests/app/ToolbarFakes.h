#pragma once

#include "platform/audio/NullAudioOutput.h"
#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kestovane::test {

// A streaming service whose state the test sets; it notes every start and stop.
class FakeBroadcastService : public BroadcastService {
public:
    // The mix renders on the null device, the monitor too (it counts as playing while it runs).
    FakeBroadcastService()
    {
        MixOutputs outputs;
        outputs.makeSilentOutput = [](AudioGraph& graph) { return std::make_unique<NullAudioOutput>(graph); };
        outputs.makeMonitorOutput = [](AudioGraph& graph, const QString&) {
            return std::make_unique<NullAudioOutput>(graph);
        };
        setMixOutputs(std::move(outputs));
    }

    using BroadcastService::setIsConnecting;
    using BroadcastService::setIsStreaming;

    void startStreaming(const BroadcastStreamConfig& config) override
    {
        started.append(config);
        BroadcastService::startStreaming(config);
    }
    void stopStreaming() override
    {
        ++stops;
        BroadcastService::stopStreaming();
    }

    QList<BroadcastStreamConfig> started;
    int stops = 0;
};

// A recorder whose state the test sets; it counts starts and stops.
class FakeRecordingService : public RecordingService {
public:
    using RecordingService::setIsFinalizing;
    using RecordingService::setIsRecording;
    using RecordingService::setRecordingDuration;

    void startRecording() override { ++starts; }
    void stopRecording() override { ++stops; }

    int starts = 0;
    int stops = 0;
};

// One stored streaming server profile with all sixteen keys, with `changes` laid over it. Its server
// is a loopback address: Go Live dials it, and a host name would be looked up on the network, a
// lookup that crashes the test program when it is still under way as the program ends.
inline QJsonObject storedProfile(const QString& id, const QString& name, const QJsonObject& changes = {})
{
    QJsonObject object{{"id", id}, {"name", name}, {"enabled", true}, {"providerRaw", "Icecast"},
        {"host", "127.0.0.1"}, {"port", "8000"}, {"mount", "/live"}, {"username", "source"},
        {"password", "hackme"}, {"streamName", "Station"}, {"streamDescription", "Radio"}, {"streamGenre", "Pop"},
        {"isPublic", false}, {"autoReconnect", true}, {"formatRaw", "AAC"}, {"bitrateKbps", 128}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

} // namespace kestovane::test
