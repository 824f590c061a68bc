#pragma once

#include "statistics/StatisticsModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/views/NowPlayingArtworkView.h"

#include <QColor>
#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestovane {

class ArtworkImageCache;
class BackgroundTaskRunner;
class ElidedLabel;
class HourlyActivityChart;
class RankingBar;
class RecentPlayRow;
class PlayoutEngine;
class RoundedPanel;
class StatisticsSummaryPanel;
class WrappingTextLabel;

// The statistics sheet: what the play history says about the station, as a header with the streak
// badge, the summary panel, the grid of eight figures, the hourly activity, the rankings, the
// longest title, the latest plays with their artwork and the notes. The recent rows are rebuilt on
// every refresh; their pictures come from the sheet's artwork cache, so they are read once. It only reads: while it is
// shown it takes one snapshot when it appears and a new one on every play-history change; hidden,
// it computes nothing. Every sheet starts from the empty snapshot. A history loaded from disk may
// be long, so the statistics are computed on a worker and drawn when they are ready: until the
// first snapshot is in, the figures are hidden rather than shown as zeros, and later
// the figures shown stay until the newest snapshot replaces them. Main thread only.
class StatisticsView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 680;
    static constexpr int kIdealWidth = 1080;
    static constexpr int kIdealHeight = 760;
    static constexpr int kRightColumnWidth = 360;
    // The streak badge's text is cut short beyond this width, so a long artist name never widens
    // the sheet.
    static constexpr int kStreakTextMaximumWidth = 280;
    static constexpr int kRecentRowsShown = 14;

    // One ranked card as it is drawn: its rows' labels, counts and bars, or its empty text.
    struct RankingCardView {
        QLabel* emptyText = nullptr;
        QWidget* rows = nullptr;
        QList<ElidedLabel*> labels;
        QList<QLabel*> counts;
        QList<RankingBar*> bars;
    };

    // Computes the statistics; runs on a worker thread, so it holds its own copy of the history.
    using SnapshotWork = std::function<PlaybackStatisticsSnapshot()>;
    // Reads the play history on the main thread and gives the work that computes its statistics
    // with that many recent plays.
    using SnapshotSource = std::function<SnapshotWork(int recentLimit)>;

    explicit StatisticsView(PlayoutEngine& engine, QWidget* parent = nullptr);
    explicit StatisticsView(SnapshotSource source, QWidget* parent = nullptr,
        std::shared_ptr<BackgroundTaskRunner> runner = nullptr);
    ~StatisticsView() override;

    // The engine's statistics, as the sheet asks for them.
    static SnapshotSource engineSource(PlayoutEngine& engine);
    // The statistics of a fixed history.
    static SnapshotSource historySource(QList<PlayHistoryEntry> history);
    // The frame of every card of the sheet: a rounded panel in the control colour with a faint
    // outline and 14 px of padding, whose vertical layout takes the content full width.
    static RoundedPanel* statisticsCard(QWidget* parent);

    // Reads the recent rows' artwork through `loader` from now on (the default reads the files).
    void setArtworkLoader(NowPlayingArtworkView::Loader loader);

    // Takes a new snapshot of the last 80 plays; every figure is redrawn from it once it is
    // computed. A snapshot asked for earlier and ready later is dropped.
    void refreshStatistics();
    // Whether a snapshot asked for is still being computed.
    bool isComputing() const { return m_computing; }
    // Whether the figures are on show: from the first computed snapshot on.
    bool showsFigures() const;

    const StatisticsModel& model() const { return m_model; }
    StatisticsSummaryPanel* summaryPanel() const { return m_summary; }
    ElidedLabel* streakLabel() const { return m_streakText; }
    QPushButton* doneButton() const { return m_done; }
    const QList<QLabel*>& statCardTitles() const { return m_statTitles; }
    const QList<QLabel*>& statCardValues() const { return m_statValues; }
    const QList<WrappingTextLabel*>& noteSentences() const { return m_noteSentences; }
    HourlyActivityChart* hourlyChart() const { return m_hourlyChart; }
    const RankingCardView& topArtistsCard() const { return m_topArtists; }
    const RankingCardView& topSongsCard() const { return m_topSongs; }
    WrappingTextLabel* longestTitleValue() const { return m_longestValue; }
    WrappingTextLabel* longestTitleCaption() const { return m_longestCaption; }
    QLabel* recentCountLabel() const { return m_recentCount; }
    QWidget* recentEmptyCard() const { return m_recentEmpty; }
    const QList<RecentPlayRow*>& recentRows() const { return m_recentRows; }
    // The two columns below the summary: the figures on the left, the notes on the right.
    QVBoxLayout* leftColumn() const { return m_leftColumn; }
    QVBoxLayout* rightColumn() const { return m_rightColumn; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class HeaderBar;
    class IconTile;
    class CardValue;

    QWidget* makeHeader();
    QWidget* makeStreakBadge(QWidget* parent);
    QWidget* makeScrollingContent();
    QWidget* makeStatGrid(QWidget* parent);
    QWidget* makeNotesCard(QWidget* parent);
    QWidget* makeHourlyActivityCard(QWidget* parent);
    QWidget* makeRankingsRow(QWidget* parent);
    QWidget* makeRankingCard(const QString& title, RankingCardView& view, QWidget* parent);
    QWidget* makeLongestTitleCard(QWidget* parent);
    QWidget* makeRecentlyPlayedSection(QWidget* parent);
    void present(PlaybackStatisticsSnapshot snapshot);
    void render();
    void renderRankingCard(RankingCardView& view, const QList<QPair<QString, qint64>>& rows, const QColor& tint);
    void renderLongestTitle();
    void renderRecentlyPlayed();
    void renderStreakBadge();

    SnapshotSource m_source;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    // Tells the snapshot last asked for from those that came before it, and a sheet gone from one
    // still alive when a computation ends.
    std::shared_ptr<quint64> m_request;
    bool m_computing = false;
    StatisticsModel m_model;
    QWidget* m_figures = nullptr;
    ObserverId m_historyObserver = kNoObserver;
    StatisticsSummaryPanel* m_summary = nullptr;
    RoundedPanel* m_streakBadge = nullptr;
    QLabel* m_streakSymbol = nullptr;
    ElidedLabel* m_streakText = nullptr;
    QColor m_streakTint;
    QPushButton* m_done = nullptr;
    QVBoxLayout* m_leftColumn = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QList<QLabel*> m_statTitles;
    QList<QLabel*> m_statValues;
    QList<WrappingTextLabel*> m_noteSentences;
    HourlyActivityChart* m_hourlyChart = nullptr;
    RankingCardView m_topArtists;
    RankingCardView m_topSongs;
    WrappingTextLabel* m_longestValue = nullptr;
    WrappingTextLabel* m_longestCaption = nullptr;
    QLabel* m_recentCount = nullptr;
    QWidget* m_recentEmpty = nullptr;
    QWidget* m_recentList = nullptr;
    QList<RecentPlayRow*> m_recentRows;
    std::shared_ptr<ArtworkImageCache> m_artworkCache;
    NowPlayingArtworkView::Loader m_artworkLoader;
};

} // namespace kestovane
