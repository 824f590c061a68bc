#pragma once

#include <QWidget>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class CustomCategorySidebarRow;
class VoiceTrackLibraryModel;
struct VoiceTrackCategory;

// The Voice Tracks tab's left pane: "All Voice Tracks", "Uncategorized" and one row per category
// with its number of takes, a "+" that opens the category editor, and a menu per category row to
// edit or delete it. Rebuilt whenever the library or the chosen category changes. Main thread only.
class VoiceTrackCategorySidebarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 190;
    static constexpr int kMaximumWidth = 230;

    explicit VoiceTrackCategorySidebarView(VoiceTrackLibraryModel& model, QWidget* parent = nullptr);

    QToolButton* addButton() const { return m_add; }
    // The rows as shown, "All Voice Tracks" first.
    QList<CustomCategorySidebarRow*> rows() const;
    QMenu* makeRowMenu(const VoiceTrackCategory& category, QWidget* parent);

private:
    void rebuildRows();
    void addRow(CustomCategorySidebarRow* row, const std::optional<QString>& selection);

    VoiceTrackLibraryModel& m_model;
    QToolButton* m_add = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

} // namespace kestovane
