#pragma once

#include "library/views/SavedSegueCategory.h"
#include "playout/ShowSnapshotItem.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestovane {

class ArtworkLoad;
class SavedSeguesLibraryModel;

// The cards of the Saved Segues tab: one row per visible record, reset when the visible list
// changes; a selection change or a landed voice-track length repaints the rows. Thumbnails load
// when a card is first painted and are kept by record and item. Main thread only.
class SavedSegueListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RecordIDRole = Qt::UserRole + 1, // QUuid
        SelectedRole, // bool
    };

    // What one card shows.
    struct Card {
        struct Chip {
            QString symbol;
            QString title;
            QColor color;
        };
        struct Thumbnail {
            bool hasArtwork = false;
            std::optional<QImage> image; // none while loading
            QString kindSymbol;
            QColor kindColor;
        };
        QUuid id;
        QString name;
        SavedSegueCategory primary = SavedSegueCategory::all;
        bool isSelected = false;
        bool isPreviewing = false;
        QList<Thumbnail> thumbnails; // the first three items, first in front
        QList<Chip> chain; // every item, in saved order
        QStringList tags;
        // The chain as one line of text, for its tooltip.
        QString chainText() const;
    };

    explicit SavedSegueListModel(SavedSeguesLibraryModel& model, QObject* parent = nullptr);
    ~SavedSegueListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Card card(int row) const;
    // Every card is drawn again (the selected card's preview mark follows the tab's preview).
    void repaintAll();

private:
    ArtworkLoad& artworkLoad(const QUuid& recordID, const ShowSnapshotItem& item, const QString& cacheKey) const;

    SavedSeguesLibraryModel& m_model;
    mutable QHash<QString, ArtworkLoad*> m_artwork;
};

} // namespace kestovane
