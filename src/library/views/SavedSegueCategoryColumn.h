#pragma once

#include "library/views/SavedSegueCategory.h"

#include <QWidget>

namespace kestovane {

class SavedSeguesLibraryModel;

// The Saved Segues tab's category column: "SAVED" over one row per category with its symbol,
// name and number of records, the chosen one tinted; a click anywhere on a row chooses it. Main
// thread only.
class SavedSegueCategoryColumn final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 170;
    static constexpr int kMaximumWidth = 210;

    explicit SavedSegueCategoryColumn(SavedSeguesLibraryModel& model, QWidget* parent = nullptr);

    QRect rowRect(SavedSegueCategory category) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SavedSeguesLibraryModel& m_model;
};

} // namespace kestovane
