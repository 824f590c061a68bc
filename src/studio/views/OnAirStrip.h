#pragma once

#include "analysis/AudioAnalysis.h"
#include "platform/foundation/Clock.h"
#include "playout/PlayoutItem.h"

#include <QColor>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace kestovane {

class ElidedLabel;
class NowPlayingArtworkView;
class PlayoutEngine;
class RoundedPanel;
class SeekableWaveformView;
class StripCapsuleLabel;
class StripProgressBar;
class StripSkeletonForm;

// The band across the studio window that tells the operator what is on air: the playing item with
// its artwork, kind and details, its waveform (or a skeleton while none is cached, or a plain bar
// when "appearanceShowWaveform" is off) on which a click or drag seeks, the time to the hand-over,
// the intro countdown and the next item. Without a playing item it shows a short idle message and
// the length of the log.
//
// It only reads the engine, apart from seeking. The clocks move on a 0.15 s tick that runs while
// the strip is shown and the engine plays, and repaints only the waveform column and the time
// panel. The waveform comes from the analysis caches only; on a miss the file is analysed 2 s later
// in the background for the next time the item plays. Main thread only.
class OnAirStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRenderTickSeconds = 0.15;
    static constexpr double kWaveformWarmUpDelaySeconds = 2.0;
    static constexpr int kWarmUpResolution = 900;

    enum class WaveformForm { progressBar, waveform, skeleton };

    explicit OnAirStrip(PlayoutEngine& engine, QWidget* parent = nullptr);

    // "MM:SS" below an hour, "H:MM:SS" from an hour on; "00:00" for what is not a positive number.
    static QString formatClock(double seconds);

    // The current item while its status is playing.
    std::optional<PlayoutItem> playingItem() const;
    // The item after the current one, whatever its status.
    std::optional<PlayoutItem> nextItem() const;
    // "appearanceWaveformColorHex" as a colour, else the accent colour.
    QColor waveformColor() const;
    // The share of the item played up to its hand-over, 0...1.
    double progressFraction() const;
    // From the trimmed start to the intro point of a playing song whose intro lies ahead of it.
    std::optional<std::pair<double, double>> introHighlightRange() const;

    WaveformForm waveformForm() const;
    const std::optional<AudioAnalysis>& waveformAnalysis() const { return m_waveformAnalysis; }
    const std::optional<QUuid>& waveformItemID() const { return m_waveformItemID; }
    bool loadingWaveform() const { return m_loadingWaveform; }
    bool isRenderTickRunning() const { return m_renderTick != kNoTimer; }

    // What one render tick does: the clocks, the progress and the playhead follow the engine.
    void renderTick();

    // As high as the taller face, whichever is shown.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The strip for a short screen: tighter margins, a smaller artwork and waveform, the chips
    // beside the badges and "Up next" beside the clocks, so every face is about half as high and
    // shows all it shows at full height. Both faces keep one height, as at full height.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makePlayingFace();
    QWidget* makeArtworkBlock();
    QWidget* makeTitleColumn();
    QWidget* makeWaveformColumn();
    QWidget* makeTimePanel();
    QWidget* makeIdleFace();

    void refresh();
    void refreshPlaying(const PlayoutItem& item);
    void refreshTimes();
    void refreshWaveformArea();
    void followRenderTick();
    void readSettings();
    void startWaveformLoad();
    void finishWaveformLookup(const QUuid& itemID, const QUrl& url, std::optional<AudioAnalysis> analysis);
    void seekFromSkeleton(double fraction);

    PlayoutEngine& m_engine;
    Clock& m_clock;
    bool m_showWaveform = true;
    QColor m_waveformColor;

    std::optional<AudioAnalysis> m_waveformAnalysis;
    std::optional<QUuid> m_waveformItemID;
    bool m_loadingWaveform = false;
    // The playing item's id the last load started for, and whether one started since shown.
    std::optional<QUuid> m_waveformLoadKey;
    bool m_waveformLoadStarted = false;
    // Answers of a lookup started under another number are dropped.
    quint64 m_waveformGeneration = 0;
    TimerId m_renderTick = kNoTimer;
    // The background gradient, drawn once per size: each tick repaints the parts under the clocks.
    QPixmap m_background;

    QStackedLayout* m_faces = nullptr;
    bool m_compact = false;
    QWidget* m_artworkBlock = nullptr;
    QWidget* m_artworkOutline = nullptr;
    QWidget* m_livePill = nullptr;
    QVBoxLayout* m_titleLayout = nullptr;
    QHBoxLayout* m_badgeRow = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QWidget* m_waveformSlot = nullptr;
    QBoxLayout* m_timeLayout = nullptr;
    QWidget* m_timeDivider = nullptr;
    QWidget* m_nextBlock = nullptr;
    QWidget* m_playingFace = nullptr;
    QWidget* m_idleFace = nullptr;
    NowPlayingArtworkView* m_artwork = nullptr;
    StripCapsuleLabel* m_kindBadge = nullptr;
    StripCapsuleLabel* m_introBadge = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_artist = nullptr;
    StripCapsuleLabel* m_albumChip = nullptr;
    StripCapsuleLabel* m_durationChip = nullptr;
    QWidget* m_waveformColumn = nullptr;
    QStackedLayout* m_waveformArea = nullptr;
    StripProgressBar* m_progressBar = nullptr;
    SeekableWaveformView* m_waveformView = nullptr;
    StripSkeletonForm* m_skeleton = nullptr;
    QLabel* m_elapsedClock = nullptr;
    QLabel* m_durationClock = nullptr;
    RoundedPanel* m_timePanel = nullptr;
    QWidget* m_introBlock = nullptr;
    QLabel* m_introClock = nullptr;
    QLabel* m_remainingClock = nullptr;
    ElidedLabel* m_nextTitle = nullptr;
    ElidedLabel* m_nextArtist = nullptr;
    QLabel* m_itemCount = nullptr;
};

} // namespace kestovane
