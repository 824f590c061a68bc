// The preview engine's own stream on a private pulseaudio daemon: it opens on the preview device
// the preferences name, on the server's default when they name none, and goes with the engine.

#include "AudioFixtures.h"
#include "PulseDaemonFixture.h"
#include "SegueEditorTestSupport.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "segues/SeguePreviewEngine.h"

#include <QRegularExpression>

#include <memory>

namespace kestovane::test {
namespace {

class SeguePreviewOnServer : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("cue_sink"), QStringLiteral("Cue Speakers")}};
    }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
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
        options.serverAddress = daemon.address();
        options.reconnectSeconds = 0.2;
        engine = std::make_unique<SeguePreviewEngine>(options);
    }
    void TearDown() override
    {
        engine.reset();
        PulseDaemonTest::TearDown();
    }

    void start()
    {
        SegueTimelineModel timeline;
        timeline.totalVisibleSeconds = 8.0;
        timeline.visibleTailSeconds = 4.0;
        timeline.audioEndA = 4.0;
        timeline.maxStartA = 3.85;
        timeline.maxStartB = 3.85;
        timeline.trackA = {0.0, 4.0, 0.0, 4.0, 4.0};
        timeline.trackB = {0.0, 4.0, 4.0, 4.0, 4.0};
        engine->startPreview(itemA, itemB, {}, std::nullopt, std::nullopt, timeline, 1.0);
    }
    // The sink that the server lists the "Segue Preview" stream on; empty when there is no such
    // stream.
    QString previewStreamSink()
    {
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
    auto* output = dynamic_cast<DeviceAudioOutput*>(engine->output());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->options().serverBufferSeconds, DeviceAudioOutput::kCueServerBufferSeconds) << "not the cue output's buffers";

    // The operator switches the cue output back to the system default: the next start follows.
    defaults.setString(QStringLiteral("previewDeviceUID"), QString());
    start();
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
    daemon.pactl({QStringLiteral("set-default-sink"), QStringLiteral("cue_sink")});
    EXPECT_TRUE(waitUntil([&] { return previewStreamSink() == QStringLiteral("cue_sink"); }));
}

TEST_F(SeguePreviewOnServer, aMissingDeviceIsNamedOnceAndThePreviewPlaysOnTheDefault)
{
    UserDefaults::standard().setString(QStringLiteral("previewDeviceUID"), QStringLiteral("studio_cue"));
    testing::internal::CaptureStdout();
    start();
    start();
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(printed.startsWith(QStringLiteral("SeguePreviewEngine: No device found for UID studio_cue; "))) << printed.toStdString();
    EXPECT_EQ(printed.count(QLatin1Char('\n')), 1) << printed.toStdString();
    EXPECT_EQ(previewStreamSink(), QStringLiteral("main_sink"));
}

} // namespace
} // namespace kestovane::test
