#pragma once

#include "platform/views/CategorySidebarView.h"

namespace kestovane {

class VoiceTrackLibraryModel;
struct VoiceTrackCategory;

// The Voice Tracks tab's left pane: "All Voice Tracks", "Uncategorized" and one row per category
// with its number of takes, a "+" that opens the category editor, and a menu per category row to
// edit or delete it. Rebuilt whenever the library or the chosen category changes. Main thread only.
class VoiceTrackCategorySidebarView final : public CategorySidebarView {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 190;
    static constexpr int kMaximumWidth = 230;

    explicit VoiceTrackCategorySidebarView(VoiceTrackLibraryModel& model, QWidget* parent = nullptr);

    QMenu* makeRowMenu(const VoiceTrackCategory& category, QWidget* parent);

private:
    void rebuildRows() override;
    std::function<void()> selecting(const std::optional<QString>& selection);

    VoiceTrackLibraryModel& m_model;
};

} // namespace kestovane
