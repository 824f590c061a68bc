#pragma once

#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"

#include <QList>

namespace kestovane::test {

// A streaming service whose state the test sets; it notes every start and stop.
class FakeBroadcastService : public BroadcastService {
public:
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

} // namespace kestovane::test
