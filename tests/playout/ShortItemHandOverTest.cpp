// A short imaging item between two songs with long overlaps: the song before it is still sounding
// on the idle deck when the row after it is prepared there, so that row is settled (and, with
// played rows removed, taken out of the log) while the hand-overs of the rows after it are armed.
// Whatever the item's length, the rule, the clock's steps and where the audio events fall against
// the engine's tick, every row plays from its own start to its settling, in log order, and two
// rows sound together only over a hand-over.

#include "PlaybackFixture.h"

#include <QHash>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// One row of the log under test: its file's length, level and overlap into the next row.
struct RowPlan {
    QString title;
    double seconds;
    float level;
    double overlap;
    bool imaging = false;
    double fadeOut = 0; // the automatic fade-out at its end
};

// When each row started, by the engine's own report.
class StartTimes : public RecordingSinks {
public:
    explicit StartTimes(const Clock& clock)
        : m_clock(clock)
    {
    }
    void didStartItem(PlayoutEngine& engine, const PlayoutItem& item, const QString& label, double seconds) override
    {
        RecordingSinks::didStartItem(engine, item, label, seconds);
        order.append(item.title);
        at.insert(item.title, m_clock.monotonicSeconds());
    }
    QStringList order;
    QHash<QString, double> at;

private:
    const Clock& m_clock;
};

class ShortItemHandOverTest : public PlaybackFixture {
protected:
    // A hand-over is due when the row before reaches its overlap start, within the engine's margins.
    static constexpr double kTolerance = 0.12;
    // A row is settled by the end of its file, or after the clean-up fade of a row pushed off its
    // deck, at the latest this long after that.
    static constexpr double kLongestSettling = 1.6;

    void loadRows(const QList<RowPlan>& plan)
    {
        engine.setRecordingControlSink(starts);
        QList<PlayoutItem> rows;
        for (const RowPlan& row : plan) {
            PlayoutItem item = row.imaging ? imagingRow(row.title) : songRow(row.title);
            item.url = QUrl::fromLocalFile(constantFile(row.title + ".wav", row.level, row.seconds));
            item.duration = QStringLiteral("0:%1").arg(int(std::ceil(row.seconds)), 2, 10, QLatin1Char('0'));
            item.silenceScan = SilenceScanResult::certain(0, row.seconds, row.seconds);
            item.segueToNext.overlapSeconds = row.overlap;
            item.segueToNext.trackAFadeOutSeconds = row.fadeOut;
            rows.append(item);
        }
        engine.appendItems(rows);
        m_plan = plan;
    }

    // Plays the log `phase` seconds after one of the engine's 0.1 s ticks.
    void playAfterTick(double phase)
    {
        const double sinceTick = std::fmod(clock.monotonicSeconds(), 0.1);
        renderFor(0.1 - sinceTick + phase);
        m_playedAt = clock.monotonicSeconds();
        engine.play();
    }

    QStringList playingTitles() const
    {
        QStringList out;
        for (const PlayoutItem& item : engine.items()) {
            if (item.status == Status::playing) {
                out.append(item.title);
            }
        }
        return out;
    }

    QStringList settledTitles() const
    {
        QStringList out;
        for (const PlayHistoryEntry& entry : engine.playHistory()) {
            out.append(entry.title);
        }
        return out;
    }

    // What must hold after every step of the clock.
    void expectSoundHandOvers()
    {
        const double now = clock.monotonicSeconds();
        SCOPED_TRACE(QStringLiteral("at %1 s of play").arg(now - m_playedAt, 0, 'f', 2).toStdString());
        QStringList planned;
        for (const RowPlan& row : m_plan) {
            planned.append(row.title);
        }
        // Rows start once each, in log order.
        ASSERT_EQ(starts->order.join(", ").toStdString(), planned.mid(0, starts->order.size()).join(", ").toStdString());
        for (int i = 1; i < starts->order.size(); ++i) {
            const RowPlan& before = m_plan[i - 1];
            const double due = starts->at[before.title] + before.seconds - before.overlap;
            EXPECT_GE(starts->at[m_plan[i].title], due - kTolerance)
                << m_plan[i].title.toStdString() << " came in early";
        }
        // A row plays only from its start to its settling, and not past the end of its file.
        const QStringList settled = settledTitles();
        for (const QString& title : playingTitles()) {
            EXPECT_TRUE(starts->at.contains(title)) << title.toStdString() << " plays without having started";
            EXPECT_FALSE(settled.contains(title)) << title.toStdString() << " plays after it was settled";
            const int at = int(planned.indexOf(title));
            EXPECT_LE(now, starts->at.value(title) + m_plan[at].seconds + kLongestSettling)
                << title.toStdString() << " plays past its end";
        }
        for (const QString& title : settled) {
            EXPECT_EQ(settled.count(title), 1) << title.toStdString() << " settled twice";
        }
        // Away from every hand-over (every earlier row past its end and its clean-up, the row on
        // air not yet at its overlap start or its fade-out) only the row on air is heard, in full.
        if (!starts->order.isEmpty()) {
            const int on = int(starts->order.size()) - 1;
            const RowPlan& row = m_plan[on];
            bool alone = now < starts->at[row.title] + row.seconds - std::max(row.overlap, row.fadeOut) - 0.1;
            for (int i = 0; i <= on; ++i) {
                alone = alone && now > starts->at[m_plan[i].title] + (i < on ? m_plan[i].seconds : 0) + kLongestSettling;
            }
            if (alone) {
                EXPECT_NEAR(heardSecondsAgo(0.01), row.level, 1e-3) << "only " << row.title.toStdString() << " is heard";
            }
        }
    }

    // Plays the log from the start, `phase` after a tick, in steps of `step` seconds for
    // `seconds`, checking after every step; stops at the first step that breaks a rule.
    void playInSteps(const QList<RowPlan>& plan, bool removePlayed, double phase, double step, double seconds)
    {
        engine.stop();
        engine.clearLog();
        engine.setPlayHistory({});
        starts->order.clear();
        starts->at.clear();
        setRemovePlayed(removePlayed);
        loadRows(plan);
        playAfterTick(phase);
        const bool failedBefore = HasFailure();
        for (double played = 0; played < seconds - 1e-9 && (failedBefore || !HasFailure()); played += step) {
            renderFor(std::min(step, seconds - played));
            expectSoundHandOvers();
        }
    }

    std::shared_ptr<StartTimes> starts = std::make_shared<StartTimes>(clock);
    QList<RowPlan> m_plan;
    double m_playedAt = 0;
};

TEST_F(ShortItemHandOverTest, TheSongAfterAOneSecondItemIsNotJoinedByTheOneAfterIt)
{
    // The song before the item still sounds on the deck the song after it is prepared on; that
    // settles and removes it while the item's own hand-over is armed.
    for (const double step : {0.01, 0.5, 2.0}) {
        SCOPED_TRACE(QStringLiteral("steps of %1 s").arg(step).toStdString());
        playInSteps({{"song", 20, 0.4f, 4.0}, {"ident", 1, 0.2f, 0.8, true}, {"A", 60, 0.1f, 0}, {"B", 40, 0.05f, 0}},
            true, 0.03, step, 16.3);
        EXPECT_EQ(playingTitles().join(", ").toStdString(), "ident, A") << "the item ends 0.8 s after A came in";
        EXPECT_EQ(starts->order.join(", ").toStdString(), "song, ident, A");
    }
}

TEST_F(ShortItemHandOverTest, EveryRowPlaysFromItsStartToItsSettlingWhateverTheItemTheRuleTheStepsAndTheTick)
{
    for (const double itemSeconds : {0.5, 1.0, 2.0, 5.0}) {
        for (const bool removePlayed : {true, false}) {
            for (const double step : {0.01, 0.5, 2.0}) {
                // Where the boundary events fall against the engine's 0.1 s tick: just after it,
                // between two, and just before the next.
                for (const double phase : {0.0, 0.03, 0.07}) {
                    SCOPED_TRACE(QStringLiteral("a %1 s item, played rows %2, steps of %3 s, %4 s after a tick")
                                     .arg(itemSeconds)
                                     .arg(removePlayed ? "removed" : "kept")
                                     .arg(step)
                                     .arg(phase)
                                     .toStdString());
                    // Each row's fade-out is armed on its player too, as its hand-over is.
                    const QList<RowPlan> plan{{"song", 6, 0.4f, 4.0, false, 1.0},
                        {"ident", itemSeconds, 0.2f, 0.8, true, 0.3}, {"A", 6, 0.1f, 0, false, 1.0}, {"B", 3, 0.05f, 0}};
                    playInSteps(plan, removePlayed, phase, step, 2 + itemSeconds + 6 + 1);
                    EXPECT_EQ(starts->order.join(", ").toStdString(), "song, ident, A, B");
                    EXPECT_EQ(playingTitles().join(", ").toStdString(), "B");
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

} // namespace
