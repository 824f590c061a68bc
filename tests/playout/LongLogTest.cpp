// An hour of programme rendered offline: twenty rows of mono files with cross-fades, imaging laid
// over a song's intro and a stop point. Every hand-over must start the incoming row on the frame on
// which the outgoing row reached its overlap start.

#include "PlaybackFixture.h"

#include "platform/audio/AudioGraph.h"

#include <QFile>
#include <QtEndian>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// 16-bit mono PCM at the graph's rate holding one level: nothing is converted to another rate
// during the hour, which would cost more than everything else the render does.
bool writeMonoWav(const QString& path, double seconds, float level)
{
    constexpr int rate = AudioGraph::kDefaultSampleRate;
    const qint32 frames = qint32(seconds * rate);
    QByteArray data(frames * 2, Qt::Uninitialized);
    const qint16 sample = qint16(std::lround(level * 32767.0f));
    for (qint32 i = 0; i < frames; ++i) {
        qToLittleEndian<qint16>(sample, data.data() + 2 * i);
    }
    QByteArray header;
    const auto put32 = [&header](quint32 value) {
        char bytes[4];
        qToLittleEndian<quint32>(value, bytes);
        header.append(bytes, 4);
    };
    const auto put16 = [&header](quint16 value) {
        char bytes[2];
        qToLittleEndian<quint16>(value, bytes);
        header.append(bytes, 2);
    };
    header.append("RIFF");
    put32(quint32(36 + data.size()));
    header.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    header.append("data");
    put32(quint32(data.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// Remembers where each row started: its player and the file time it started at.
class StartLog : public RecordingSinks {
public:
    void didStartItem(PlayoutEngine& engine, const PlayoutItem& item, const QString& label, double seconds) override
    {
        RecordingSinks::didStartItem(engine, item, label, seconds);
        starts[item.id] = {label, seconds};
    }
    struct Start {
        QString label;
        double seconds = 0;
    };
    QHash<QUuid, Start> starts;
};

class LongLogTest : public PlaybackFixture {
protected:
    struct HandOver {
        QUuid incomingID;
        std::int64_t expectedFrame = 0; // where the outgoing row reached its overlap start
        double at = 0;
    };

    MediaPlayer* player(const QString& label) const { return label == QStringLiteral("B") ? engine.deckB() : engine.deckA(); }
};

TEST_F(LongLogTest, AnHourOfRowsHandsOverEveryTimeOnTheFrameTheGeometryGives)
{
    auto log = std::make_shared<StartLog>();
    engine.setRecordingControlSink(log);
    setRemovePlayed(false);
    const QString longSong = home.file(QStringLiteral("song-a.wav"));
    const QString otherSong = home.file(QStringLiteral("song-b.wav"));
    const QString sweeper = home.file(QStringLiteral("sweeper.wav"));
    ASSERT_TRUE(writeMonoWav(longSong, 230, 0.3f));
    ASSERT_TRUE(writeMonoWav(otherSong, 205, -0.2f));
    ASSERT_TRUE(writeMonoWav(sweeper, 6, 0.1f));

    QList<PlayoutItem> rows;
    for (int i = 0; i < 20; ++i) {
        PlayoutItem row = songRow(QStringLiteral("row %1").arg(i));
        const bool imaging = i % 5 == 2;
        row.url = QUrl::fromLocalFile(imaging ? sweeper : (i % 2 ? otherSong : longSong));
        row.duration = imaging ? QStringLiteral("0:06") : (i % 2 ? QStringLiteral("3:25") : QStringLiteral("3:50"));
        if (imaging) {
            row.itemType = PlayoutItem::PlayoutItemType::imaging;
            if (i == 7) { // laid over the intro of the song after it
                row.segueToNext.mode = SegueSettings::Mode::overlay;
                row.segueToNext.overlayStartSeconds = 4.0;
            } else {
                row.segueToNext.overlapSeconds = 1.0;
            }
        } else {
            row.segueToNext.overlapSeconds = 2.0 + i % 4;
            row.segueToNext.trackAVolumeEnd = 0.0;
            row.segueToNext.trackAFadeOutSeconds = i % 3 == 0 ? 3.0 : 0.0;
            row.segueToNext.trackBFadeInSeconds = i % 4 == 1 ? 1.5 : 0.0;
        }
        row.stopAfter = i == 11;
        rows.append(row);
    }
    engine.appendItems(rows);

    QList<HandOver> handOvers;
    std::optional<QUuid> onAir;
    QObject::connect(&engine, &PlayoutEngine::currentIndexChanged, [&] {
        // A hand-over changes the current row while the outgoing one still plays on its deck.
        const std::optional<QUuid> current =
            engine.currentIndex() ? std::optional<QUuid>(engine.items()[*engine.currentIndex()].id) : std::nullopt;
        if (onAir && current && current != onAir && engine.isPlaying()) {
            for (int i = 0; i < engine.items().size(); ++i) {
                const PlayoutItem& row = engine.items()[i];
                if (row.id == *onAir && row.status == PlayoutItem::PlayoutStatus::playing) {
                    const SegueGeometry geometry = engine.segueGeometry();
                    const double overlapStart = std::max(
                        geometry.segueEndTime(i).value_or(0.0) - geometry.effectiveOverlapSeconds(i), 0.05);
                    MediaPlayer* outgoingPlayer = engine.activeDeck() == Deck::b ? engine.deckB() : engine.deckA();
                    const auto frame = outgoingPlayer->timelineFrameForTime(overlapStart);
                    EXPECT_TRUE(frame) << "the outgoing row is not sounding at the hand-over from row " << i;
                    handOvers.append({*current, frame.value_or(-1), clock.monotonicSeconds()});
                }
            }
        }
        onAir = current;
    });

    // Each hand-over is checked once the incoming row has sounded a little, while it is still on
    // its deck.
    int checked = 0;
    const auto checkHandOvers = [&] {
        for (; checked < handOvers.size() && clock.monotonicSeconds() - handOvers[checked].at >= 0.2; ++checked) {
            const HandOver& handOver = handOvers[checked];
            ASSERT_TRUE(log->starts.contains(handOver.incomingID));
            const StartLog::Start start = log->starts[handOver.incomingID];
            const auto onset = player(start.label)->timelineFrameForTime(start.seconds);
            ASSERT_TRUE(onset) << "hand-over " << checked;
            EXPECT_EQ(*onset, handOver.expectedFrame) << "hand-over " << checked;
        }
    };

    engine.play();
    bool halted = false;
    for (int step = 0; step < 6 * 3600 && (engine.isPlaying() || engine.awaitingManualAdvanceAtStopPoint()); ++step) {
        clock.advance(0.25);
        checkHandOvers();
        if (engine.awaitingManualAdvanceAtStopPoint()) {
            ASSERT_FALSE(halted);
            halted = true;
            EXPECT_EQ(engine.items()[engine.currentIndex().value_or(0)].title, QStringLiteral("row 12"));
            engine.skipToNext();
        }
    }
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(halted) << "the log halted once, at its stop point";
    EXPECT_EQ(handOvers.size(), 17) << "every cross-fade but the one after the stop point and the overlay's";
    for (const PlayoutItem& row : engine.items()) {
        EXPECT_EQ(row.status, PlayoutItem::PlayoutStatus::played) << row.title.toStdString();
    }
    EXPECT_EQ(engine.playHistory().size(), 20) << "each row, the overlay included, played once";
    EXPECT_GT(clock.monotonicSeconds(), 3400.0) << "an hour of programme";
}

} // namespace
