#pragma once

#include "platform/views/NowPlayingArtworkView.h"
#include "playout/PlaybackStatistics.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace kestovane {

class ArtworkImageCache;
class ElidedLabel;

// One play of the statistics sheet's Recently Played list: the artwork with its type badge, the
// title with its SONG or IMG pill, the artist, the album when there is one, and the time of play.
// Only an item typed exactly "imaging" is shown as imaging. Main thread only.
class RecentPlayRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArtworkSize = 54;

    RecentPlayRow(std::shared_ptr<ArtworkImageCache> cache, NowPlayingArtworkView::Loader loader, QWidget* parent = nullptr);

    // Shows another play; the sheet reuses its rows from one snapshot to the next.
    void setItem(const RecentPlayedItem& item);

    static bool isImaging(const RecentPlayedItem& item) { return item.itemType == QStringLiteral("imaging"); }
    // The artist, unless absent or empty: then "Imaging" or "Unknown Artist".
    static QString artistText(const RecentPlayedItem& item);
    // The time of play in the locale's short time format, without the date.
    static QString timeText(const RecentPlayedItem& item);

    bool showsImaging() const { return m_imaging; }
    NowPlayingArtworkView* artwork() const { return m_artwork; }
    ElidedLabel* titleLabel() const { return m_title; }
    QLabel* pill() const { return m_pill; }
    ElidedLabel* artistLabel() const { return m_artist; }
    // Hidden when the item has no album name.
    ElidedLabel* albumLabel() const { return m_album; }
    QLabel* timeLabel() const { return m_time; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeArtwork(std::shared_ptr<ArtworkImageCache> cache, NowPlayingArtworkView::Loader loader);
    QLayout* makeTexts();

    bool m_imaging = false;
    QWidget* m_badge = nullptr;
    NowPlayingArtworkView* m_artwork = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_pill = nullptr;
    ElidedLabel* m_artist = nullptr;
    ElidedLabel* m_album = nullptr;
    QLabel* m_time = nullptr;
};

} // namespace kestovane
