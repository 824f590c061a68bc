#pragma once

#include "VoiceTrackFixture.h"

#include "playout/VoiceTakeRecorder.h"

#include <QFile>

namespace kestovane::test {

// A microphone for the recorder: it writes a real take file when a take starts and finishes it as
// the test says: at once with the file, at once with another result, or only when the test calls
// completeFinish() (a finish still in progress).
class FakeTakeSource final : public VoiceTakeRecorder {
public:
    PermissionState permission = PermissionState::authorized;
    std::optional<VoiceTakeError> refusal;
    double takeSeconds = 1.0;
    // The result of the next finish; none holds it until completeFinish().
    std::optional<Finished> nextFinish = Finished{};
    QStringList startedPaths;
    int finishCalls = 0;

    PermissionState permissionState() const override { return permission; }
    bool isRunning() const override { return true; }

    std::optional<VoiceTakeError> startVoiceTrackRecording(const QString& path) override
    {
        if (refusal) {
            return refusal;
        }
        startedPaths.append(path);
        writeTake(path, takeSeconds);
        return std::nullopt;
    }

    void finishVoiceTrackRecording(FinishHandler done) override
    {
        ++finishCalls;
        if (!nextFinish) {
            m_held = std::move(done);
            return;
        }
        Finished finished = *nextFinish;
        if (finished.path.isEmpty() && !finished.error) {
            finished.path = startedPaths.last();
        }
        done(finished);
    }

    void completeFinish(const Finished& finished) { std::exchange(m_held, {})(finished); }
    void release(const QString& path) { emit fileReleased(path); }

private:
    FinishHandler m_held;
};

} // namespace kestovane::test
