// The preview engine's own stream on a private pulseaudio daemon: it opens on the preview device
// the preferences name, on the server's default when they name none, and goes with the engine.

#include "AudioFixtures.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"
#include "SegueEditorTestSupport.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "segues/SeguePreviewEngine.h"

#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace kestovane::test {
namespace {

// Records, block by block, which channels of a sink's monitor carry sound: 1 the left, 2 the
// right, 3 both.
class ChannelMonitor {
public:
    // The store gets its full size up front, so the handler never makes the vector reallocate
    // while it is being read. Blocks after the first 4000 are dropped.
    ChannelMonitor(const QString& address, const QString& sink) : m_states(4000)
    {
        AudioCaptureStream::Options options;
        options.serverAddress = address;
        m_capture = std::make_unique<AudioCaptureStream>(options);
        // PulseAudio offers what a sink plays as a source named after the sink with ".monitor"
        // added.
        m_started = m_capture->start(sink + QStringLiteral(".monitor"), [this](const AudioCaptureStream::Block& block) {
            float left = 0;
            float right = 0;
            // A block that is not stereo skips the loop, keeps both peaks at 0 and so counts as
            // silence.
            for (int i = 0; block.channels == 2 && i < block.frames; ++i) {
                left = std::max(left, std::abs(block.samples[2 * i]));
                right = std::max(right, std::abs(block.samples[2 * i + 1]));
            }
            // The handler is the sole writer of the count, so a relaxed load is enough here. The
            // release store after the entry is written pairs with the acquire in lastingStates():
            // a reader that sees a count of n also sees n finished entries.
            const std::size_t count = m_count.load(std::memory_order_relaxed);
            if (count < m_states.size()) {
                // The test tones peak at 0.25, well above the 0.05 limit. A peak of 0.25 on the
                // left and 0 on the right gives 1; 0.25 on both gives 3.
                m_states[count] = (left > 0.05f ? 1 : 0) | (right > 0.05f ? 2 : 0);
                m_count.store(count + 1, std::memory_order_release);
            }
        });
    }
    // Members are destroyed in reverse order, so m_states and m_count go before m_capture.
    // Stopping first keeps the handler from writing to them after that.
    ~ChannelMonitor() { m_capture->stop(); }
    bool started() const { return m_started; }
    // The states that held for at least `blocks` blocks in a row, in order, silence left out.
    std::vector<int> lastingStates(int blocks) const
    {
        std::vector<int> states;
        const std::size_t count = m_count.load(std::memory_order_acquire);
        // Each turn takes one run of equal states. With a limit of 20, runs of 1 x 30, 3 x 2, 1 x
        // 25, 0 x 5 and 2 x 40 give {1, 2}: the short run is dropped and the second run of 1
        // merges with the first.
        for (std::size_t i = 0; i < count;) {
            std::size_t end = i;
            while (end < count && m_states[end] == m_states[i]) {
                ++end;
            }
            if (m_states[i] != 0 && end - i >= std::size_t(blocks) && (states.empty() || states.back() != m_states[i])) {
                states.push_back(m_states[i]);
            }
            i = end;
        }
        return states;
    }

private:
    std::unique_ptr<AudioCaptureStream> m_capture;
    std::vector<int> m_states;
    std::atomic<std::size_t> m_count{0};
    bool m_started = false;
};

class SeguePreviewOnServer : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        // The tests count on main_sink being the server's default until one of them changes it.
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("cue_sink"), QStringLiteral("Cue Speakers")}};
    }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip in the base class returns from its own SetUp() only, so this one has to stop by
        // itself before it uses the daemon.
        if (IsSkipped()) {
            return;
        }
        for (PlayoutItem* item : {&itemA, &itemB}) {
            const QString path = home.file(item->title + QStringLiteral(".wav"));
            const QString tone = sineExpression(440.0, 0.25);
            ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wavFloat, {{tone, tone}, 4.0, 48000}));
            item->url = QUrl::fromLocalFile(path);
        }
        SeguePreviewEngine::Options options;
        // Ties the engine to the test's private daemon instead of the sound server of the user's
        // session.
        options.serverAddress = daemon.address();
        options.reconnectSeconds = 0.2;
        engine = std::make_unique<SeguePreviewEngine>(options);
    }
    void TearDown() override
    {
        // Members outlive TearDown(), so without this the engine would still hold its stream while
        // the base class tears down.
        engine.reset();
        PulseDaemonTest::TearDown();
    }

    // Two items of 4 s, B coming in `overlap` seconds before A's end.
    static SegueTimelineModel transitionTimeline(double overlap)
    {
        SegueTimelineModel timeline;
        timeline.settings.overlapSeconds = overlap;
        // An overlap of 1.5 s leaves 6.5 s in all and puts B's start at 2.5; with no overlap it is
        // 8 s, with B at 4.
        timeline.totalVisibleSeconds = 8.0 - overlap;
        timeline.visibleTailSeconds = 4.0;
        timeline.audioEndA = 4.0;
        timeline.maxStartA = 3.85;
        timeline.maxStartB = 3.85;
        timeline.trackA = {0.0, 4.0, 0.0, 4.0, 4.0};
        timeline.trackB = {0.0, 4.0, 4.0 - overlap, 4.0, 4.0};
        return timeline;
    }
    // The overlap goes into both the settings and the timeline, so the two agree. `from` is a
    // position on the timeline, not within a track.
    void start(double overlap = 0.0, double from = 1.0)
    {
        SegueSettings settings;
        settings.overlapSeconds = overlap;
        engine->startPreview(itemA, itemB, settings, std::nullopt, std::nullopt, transitionTimeline(overlap), from);
    }
    // The sink that the server lists the "Segue Preview" stream on; empty when there is no such
    // stream.
    QString previewStreamSink()
    {
        // The stream list gives a sink by its number alone, so the names are fetched first: a row
        // with 1 and cue_sink turns "Sink: 1" into cue_sink.
        QMap<QString, QString> sinkNames;
        for (const QString& line : daemon.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 1) {
                sinkNames.insert(fields[0], fields[1]);
            }
        }
        const QString inputs = daemon.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        for (const QString& input : inputs.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
            if (!input.contains(QStringLiteral("media.name = \"Segue Preview\""))) {
                continue;
            }
            const QRegularExpressionMatch sink = QRegularExpression(QStringLiteral("\\n\\s*Sink: (\\d+)")).match(input);
            // "?" stands for a stream whose sink can't be told. It stays distinct from the empty
            // result, which callers take as proof that the stream is gone.
            return sink.hasMatch() ? sinkNames.value(sink.captured(1), QStringLiteral("?")) : QStringLiteral("?");
        }
        return {};
    }

    PlayoutItem itemA = editorItem(QStringLiteral("A"));
    PlayoutItem itemB = editorItem(QStringLiteral("B"));
    std::unique_ptr<SeguePreviewEngine> engine;
};

TEST_F(SeguePreviewOnServer, theStreamOpensOnThePreviewDeviceAndOnTheDefaultOnceNoneIsChosen)
{
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(previewStreamSink(), QString()) << "the stream opens at the first start, not before";

    defaults.setString(QStringLiteral("previewDeviceUID"), QStringLiteral("cue_sink"));
    start();
    EXPECT_EQ(previewStreamSink(), QStringLiteral("cue_sink"));
    // This pointer is read again after the second start, so the engine has to move the same output
    // rather than build a new one.
    auto* output = dynamic_cast<DeviceAudioOutput*>(engine->output());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->options().serverBufferSeconds, DeviceAudioOutput::kCueServerBufferSeconds) << "not the cue output's buffers";

    // The operator switches the cue output back to the system default: the next start follows.
    defaults.setString(QStringLiteral("previewDeviceUID"), QString());
    start();
    // The server may list the stream on its old sink for a moment, so the move is waited for
    // instead of being checked once.
    EXPECT_TRUE(waitUntil([&] { return previewStreamSink() == QStringLiteral("main_sink"); }))
        << "the preview stayed on " << previewStreamSink().toStdString();
    EXPECT_EQ(output->device(), QString());

    engine.reset();
    EXPECT_TRUE(waitUntil([&] { return previewStreamSink().isEmpty(); })) << "the stream outlived its engine";
}

TEST_F(SeguePreviewOnServer, withNoDeviceChosenTheStreamFollowsTheServersDefault)
{
    start();
    EXPECT_EQ(previewStreamSink(), QStringLiteral("main_sink"));
    // The default changes while the preview runs and start() is not called again, so the open
    // stream itself has to move.
    daemon.pactl({QStringLiteral("set-default-sink"), QStringLiteral("cue_sink")});
    EXPECT_TRUE(waitUntil([&] { return previewStreamSink() == QStringLiteral("cue_sink"); }));
}

TEST_F(SeguePreviewOnServer, aMissingDeviceIsNamedOnceAndThePreviewPlaysOnTheDefault)
{
    UserDefaults::standard().setString(QStringLiteral("previewDeviceUID"), QStringLiteral("studio_cue"));
    // The capture spans both starts, so a single line break in the text shows that the second
    // start did not repeat the message.
    testing::internal::CaptureStdout();
    start();
    start();
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(printed.startsWith(QStringLiteral("SeguePreviewEngine: No device found for UID studio_cue; "))) << printed.toStdString();
    EXPECT_EQ(printed.count(QLatin1Char('\n')), 1) << printed.toStdString();
    EXPECT_EQ(previewStreamSink(), QStringLiteral("main_sink"));
}

// A on the left only, B on the right only: 1 s of A, 1.5 s of both, then B.
TEST_F(SeguePreviewOnServer, aTransitionIsHeardOnThePreviewSinkAndNowhereElse)
{
    // One row per track, left channel then right. As each track has a side to itself, the channel
    // state tells which tracks are sounding.
    const QString tones[2][2] = {{QStringLiteral("0.25*sin(2*PI*440*t)"), QStringLiteral("0")},
        {QStringLiteral("0"), QStringLiteral("0.25*sin(2*PI*660*t)")}};
    for (int track = 0; track < 2; ++track) {
        const QString path = home.file(QStringLiteral("side%1.wav").arg(track));
        ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wavFloat, {{tones[track][0], tones[track][1]}, 4.0, 48000}));
        (track == 0 ? itemA : itemB).url = QUrl::fromLocalFile(path);
    }
    UserDefaults::standard().setString(QStringLiteral("previewDeviceUID"), QStringLiteral("cue_sink"));

    // An idle null sink wakes up only every 2 s: the stream is opened first, then listened to.
    start(1.5, 1.5);
    // The condition never holds, so this just keeps events running for 2.2 s, longer than the
    // sink's 2 s sleep.
    waitUntil([] { return false; }, 2.2);
    engine->stop();
    ChannelMonitor cue(daemon.address(), QStringLiteral("cue_sink"));
    MonitorListener main(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(cue.started() && main.started());
    // B comes in at 4 - 1.5 = 2.5. From 1.5 on, A is alone for 1 s, both sound until A ends at
    // 4.0, and B goes on alone. The 3.5 s wait thus takes in 1 s of B.
    start(1.5, 1.5);
    waitUntil([] { return false; }, 3.5);

    // Asking for 20 equal blocks in a row leaves out brief states at the changes, such as a block
    // in which one track is just starting.
    EXPECT_EQ(cue.lastingStates(20), (std::vector<int>{1, 3, 2})) << "not A, then A and B, then B";
    EXPECT_EQ(main.soundFrames(), 0) << "the preview was heard on the default sink";
}

} // namespace
} // namespace kestovane::test
