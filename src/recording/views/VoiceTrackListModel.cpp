/*
 * Presents voice tracks to a Qt view as a flat list, one row per track. setTracks() replaces the
 * rows together with the ids of the current and previewed tracks, and data() compares each row
 * with those ids to choose its icon, tooltip and background.
 */
#include "recording/views/VoiceTrackListModel.h"

#include "platform/views/SymbolIcons.h"
#include "recording/views/VoiceTrackSheet.h"

#include <QColor>

namespace kestovane {

// The date function is called without a check for every detail line, so it must be callable.
VoiceTrackListModel::VoiceTrackListModel(DateText dateText, QObject* parent)
    : QAbstractListModel(parent)
    , m_dateText(std::move(dateText))
{
}

void VoiceTrackListModel::setTracks(QList<VoiceTrackItem> tracks, std::optional<QUuid> currentID,
    std::optional<QUuid> previewingID)
{
    // A full reset makes views drop their selection and existing indexes, even if only a mark
    // changed.
    beginResetModel();
    m_tracks = std::move(tracks);
    m_currentID = currentID;
    m_previewingID = previewingID;
    endResetModel();
}

// Length, "Trimmed" if either end is cut, and date, joined by three spaces.
QString VoiceTrackListModel::detailLine(const VoiceTrackItem& track) const
{
    QStringList parts{VoiceTrackSheet::formatDuration(track.trimmedLengthSeconds())};
    if (track.trimStartSeconds > 0 || track.trimEndSeconds > 0) {
        parts << QStringLiteral("Trimmed");
    }
    parts << m_dateText(track);
    return parts.join(QStringLiteral("   "));
}

int VoiceTrackListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children.
    return parent.isValid() ? 0 : int(m_tracks.size());
}

QVariant VoiceTrackListModel::data(const QModelIndex& index, int role) const
{
    // Also rejects rows past the end, which at() must not receive.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const VoiceTrackItem& track = m_tracks.at(index.row());
    // An empty id matches no track, so no row is marked.
    const bool previewing = m_previewingID == track.id;
    switch (role) {
    case Qt::DisplayRole:
        return track.title + QLatin1Char('\n') + detailLine(track);
    case Qt::DecorationRole:
        return previewing ? SymbolIcons::icon(QStringLiteral("speaker.wave.2.fill"), QColor(255, 149, 0))
                          : SymbolIcons::icon(QStringLiteral("waveform"), QColor(150, 150, 150));
    case Qt::ToolTipRole:
        return previewing ? QStringLiteral("Stop preview") : QStringLiteral("Preview voice track");
    case Qt::BackgroundRole:
        return m_currentID == track.id ? QVariant(QColor(10, 132, 255, 41)) : QVariant();
    case titleRole:
        return track.title;
    case trackIdRole:
        return track.id;
    case detailRole:
        return detailLine(track);
    case previewingRole:
        return previewing;
    case currentRole:
        return m_currentID == track.id;
    default:
        return {};
    }
}

} // namespace kestovane
