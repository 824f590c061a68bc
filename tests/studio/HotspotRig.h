#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "RecordedAudio.h"
#include "TestHome.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutDragPayload.h"
#include "studio/HotspotManager.h"

#include <QFile>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace kestovane::test {

// A hotspot wall whose graph renders offline on the test's ManualClock, recording what it plays,
// with its preferences in a store of the test's own.
class HotspotRig : public KestovaneTest {
protected:
    static constexpr int kRate = 48000;

    HotspotRig() : defaults(std::make_unique<UserDefaults>(home.file(QStringLiteral("config/preferences.json")))) {}

    HotspotManager& makeManager()
    {
        HotspotManager::Options options;
        options.defaults = defaults.get();
        options.makeOutput = [this](AudioGraph& graph) {
            auto output = std::make_unique<OfflineAudioOutput>(graph, clock);
            output->setRecording(true);
            return output;
        };
        manager = std::make_unique<HotspotManager>(options);
        return *manager;
    }

    // Frame n holds RecordedAudio::indexSample(n) on both channels.
    QUrl indexFile(const QString& name, double seconds)
    {
        return writeFile(name, seconds, [](std::int64_t n, int) { return RecordedAudio::indexSample(n); });
    }
    // A constant level: what is recorded is the level times the pad's gain.
    QUrl flatFile(const QString& name, double seconds, float level = 0.5f)
    {
        return writeFile(name, seconds, [level](std::int64_t, int) { return level; });
    }
    QUrl toneFile(const QString& name, double seconds, double frequency = 1000.0)
    {
        return writeFile(name, seconds, [frequency](std::int64_t n, int) {
            return float(0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(n) / kRate));
        });
    }
    QUrl writeFile(const QString& name, double seconds, const std::function<float(std::int64_t, int)>& sample)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(writeGeneratedWav(path, kRate, seconds, sample));
        return QUrl::fromLocalFile(path);
    }
    QUrl garbageFile(const QString& name)
    {
        QFile file(home.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not audio at all, just text in a file named like one");
        return QUrl::fromLocalFile(file.fileName());
    }

    // Puts a clip on pad `index` with the changes `edit` makes to the record.
    HotspotSlot loadPad(int index, const QUrl& url, const std::function<void(HotspotSlot&)>& edit = {})
    {
        HotspotSlot slot = manager->padSlots().at(index);
        slot.url = url;
        slot.itemTitle = QStringLiteral("Clip");
        if (edit) {
            edit(slot);
        }
        manager->updateSlot(slot);
        advance(0);
        return manager->padSlots().at(index);
    }

    // A press as the wall makes it: stop, then play.
    void press(const HotspotSlot& slot)
    {
        manager->stop(slot.id);
        manager->play(slot);
    }

    void advance(double seconds)
    {
        clock.advance(seconds);
        processEvents();
    }

    OfflineAudioOutput& output() { return *static_cast<OfflineAudioOutput*>(manager->output()); }
    std::int64_t recordedFrames() { return output().recordedFrames(); }
    // The recorded frame that sounded at monotonic clock time `seconds` (while the whole play is
    // recorded, from the first frame on).
    std::int64_t frameAt(double seconds) { return std::llround((seconds - output().timeOfFrame(0)) * kRate); }
    float sample(std::int64_t frame, int channel = 0)
    {
        if (frame < 0 || frame >= recordedFrames()) {
            ADD_FAILURE() << "frame " << frame << " was not recorded";
            return std::nanf("");
        }
        return output().recorded()[std::size_t(2 * frame + channel)];
    }
    float sampleAt(double seconds) { return sample(frameAt(seconds)); }
    static std::int64_t fileFrameOf(float value) { return RecordedAudio::fileFrameOf(value); }
    std::int64_t firstSound(std::int64_t from = 0) { return RecordedAudio::firstSound(output().recorded(), from); }
    std::int64_t lastSound() { return RecordedAudio::lastSound(output().recorded()); }
    std::int64_t soundingFrames(std::int64_t from = 0) { return RecordedAudio::soundingFrames(output().recorded(), from); }
    // The largest magnitude among the recorded frames [from, from + frames).
    float peak(std::int64_t from, std::int64_t frames)
    {
        float largest = 0;
        for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::min(from + frames, recordedFrames()); ++i) {
            largest = std::max(largest, std::abs(sample(i)));
        }
        return largest;
    }

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<HotspotManager> manager;
};

inline PlayoutDragPayload songPayload(const QUrl& url, const QString& title)
{
    PlayoutDragPayload payload;
    payload.url = url;
    payload.title = title;
    payload.artist = QStringLiteral("The Artist");
    payload.itemType = QStringLiteral("song");
    return payload;
}

} // namespace kestovane::test
