#pragma once

#include "playout/views/PlayoutCardImages.h"
#include "playout/views/PlayoutLogEntry.h"
#include "playout/views/PlayoutRowPresentation.h"
#include "playout/views/SegueSummaryPresentation.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace kestovane {

class PlayoutArtworkCache;
class PlayoutEngine;
class PlayoutLogSelection;

// Paints each entry of the log list: the row card and, below it where the entry has one, the
// segue summary row. It also says where the row's buttons and the segue chip are, so the list can
// hit-test clicks and show their help. Sizes are logical pixels.
class PlayoutLogDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 66;      // the card (60) and 3 above and below
    static constexpr int segueRowHeight = 28; // 24 and 2 above and below

    // What a point of an entry hits.
    struct Hit {
        enum class Kind { row, button, segueChip };
        Kind kind = Kind::row;
        PlayoutRowPresentation::Button button = PlayoutRowPresentation::Button::stopAfter;
        QString help;
    };

    PlayoutLogDelegate(PlayoutEngine& engine, const PlayoutLogSelection& selection, PlayoutArtworkCache& artwork,
        std::function<QDateTime()> now, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What `point` (in the same coordinates as `entryRect`) hits in the entry at `row`; none
    // outside the entry's card and segue row.
    std::optional<Hit> hitTest(int row, const QRect& entryRect, const QPoint& point) const;

    // Whether the segue chip and the overlay button can open the segue editor; they are drawn
    // faint while they cannot.
    void setSegueEditingEnabled(bool enabled) { m_segueEditingEnabled = enabled; }
    bool isSegueEditingEnabled() const { return m_segueEditingEnabled; }

private:
    struct RowGeometry;
    RowGeometry layoutRow(const QRect& entryRect, const PlayoutRowPresentation& row) const;
    QRect chipRect(const QRect& entryRect, const SegueSummaryPresentation& segue) const;
    void paintRow(QPainter& painter, const QRect& entryRect, const PlayoutLogEntry& entry,
        const PlayoutRowPresentation& row) const;
    void paintSegueRow(QPainter& painter, const QRect& entryRect, const SegueSummaryPresentation& segue) const;

    PlayoutEngine& m_engine;
    const PlayoutLogSelection& m_selection;
    PlayoutArtworkCache& m_artwork;
    std::function<QDateTime()> m_now;
    bool m_segueEditingEnabled = false;
    mutable PlayoutCardImages m_cards;

    QFont m_timeFont;
    QFont m_scheduledTimeFont;
    QFont m_countdownFont;
    QFont m_symbolFont;
    QFont m_titleFont;
    QFont m_captionFont;
    QFont m_badgeFont;
    QFont m_durationFont;
    QFont m_segueFont;
    QFont m_overlayFont;
};

} // namespace kestovane
