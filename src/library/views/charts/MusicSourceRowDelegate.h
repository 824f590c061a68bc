#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

#include <functional>

namespace kestovane {

// Where the five columns of the source list lie in a row (or the column header) of `width`:
// rank 42, song `songWidth`, album and source sharing the rest 200 : 160 (each at least 120),
// duration 88.
struct MusicSourceColumns {
    QRectF rank;
    QRectF song;
    QRectF album;
    QRectF source;
    QRectF duration;

    static constexpr int kRankWidth = 42;
    static constexpr int kDurationWidth = 88;
    static constexpr int kSongMinimum = 320;
    // The song column: the music library's row-width setting, never under 320.
    static int songWidth();
    static MusicSourceColumns layout(const QRectF& row, int songWidth);
};

// Paints one row of the source list: the row's tint, then rank, artwork with title and artist,
// album, "In Library" or "Not in Library", duration. A row without a library song is drawn at
// 0.46 opacity over an undimmed background, its rank fainter still.
class MusicSourceRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kArtworkSize = 38;
    static constexpr double kUnmatchedOpacity = 0.46;
    static constexpr double kUnmatchedRankOpacity = 0.55;

    // Paints the artwork of a row without a library song (its cover, or the placeholder).
    using ChartArtworkPainter = std::function<void(QPainter&, const QRectF&, const QModelIndex&)>;

    explicit MusicSourceRowDelegate(QObject* parent = nullptr);

    void setChartArtworkPainter(ChartArtworkPainter painter) { m_chartArtwork = std::move(painter); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ChartArtworkPainter m_chartArtwork;
};

} // namespace kestovane
