#pragma once

#include "recording/views/VoiceTrackDateTexts.h"

#include <QAbstractTableModel>

#include <optional>

namespace kestovane {

class VoiceTrackLibraryModel;
struct VoiceTrackItem;

// The take table's rows: the tab's visible takes in four columns (Title, Category, Length,
// Created). Reset when the visible list changes; selection and hover repaint the rows.
// Main thread only.
class VoiceTrackTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { titleColumn, categoryColumn, lengthColumn, createdColumn, columnCount_ };
    enum Role {
        TrackIDRole = Qt::UserRole + 1,
        CategoryColorRole, // QColor of the take's category label
        SelectionFillRole, // QColor of the selection or hover layer, invalid when clear
    };

    explicit VoiceTrackTableModel(VoiceTrackLibraryModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::optional<VoiceTrackItem> trackAt(int row) const;

private:
    void repaintRows();

    VoiceTrackLibraryModel& m_model;
    VoiceTrackDateTexts m_dates;
};

} // namespace kestovane
