#pragma once

#include "playout/VoiceTrackItem.h"

#include <QAbstractListModel>

#include <functional>
#include <optional>

namespace kestovane {

// The voice-track sheet's take list: one row per listed take, with its detail line, its preview
// marks and whether it is the current take. The whole list is replaced at once when the library,
// the search or the order changes.
class VoiceTrackListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { trackIdRole = Qt::UserRole + 1, titleRole, detailRole, previewingRole, currentRole };
    using DateText = std::function<QString(const VoiceTrackItem&)>;

    explicit VoiceTrackListModel(DateText dateText, QObject* parent = nullptr);

    void setTracks(QList<VoiceTrackItem> tracks, std::optional<QUuid> currentID, std::optional<QUuid> previewingID);
    const QList<VoiceTrackItem>& tracks() const { return m_tracks; }
    // "m:ss", "Trimmed" for a trimmed take, then the date text.
    QString detailLine(const VoiceTrackItem& track) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    DateText m_dateText;
    QList<VoiceTrackItem> m_tracks;
    std::optional<QUuid> m_currentID;
    std::optional<QUuid> m_previewingID;
};

} // namespace kestovane
