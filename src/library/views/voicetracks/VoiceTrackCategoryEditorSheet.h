#pragma once

#include "platform/views/CategoryEditorSheet.h"
#include "recording/VoiceTrackCategory.h"

#include <functional>

namespace kestovane {

// The sheet that creates or edits a voice-track category: name, colour and icon. Save hands the
// finished record to the handler, which answers whether it was taken. Main thread only.
class VoiceTrackCategoryEditorSheet final : public CategoryEditorSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    // Answers false when another category already bears the name.
    using SaveHandler = std::function<bool(const VoiceTrackCategory& category)>;

    VoiceTrackCategoryEditorSheet(VoiceTrackCategory category, SaveHandler onSave, QWidget* parent = nullptr);

    static const QStringList& iconOptions();

    // The record as typed so far (and, after Save, as stored).
    const VoiceTrackCategory& category() const { return m_category; }

private:
    void nameEdited(const QString& name) override;
    bool commit(const Fields& finished) override;

    VoiceTrackCategory m_category;
    SaveHandler m_onSave;
};

} // namespace kestovane
