#pragma once

#include "library/MusicCustomBucket.h"
#include "platform/views/CategoryEditorSheet.h"

#include <functional>

namespace kestovane {

// Names a custom music folder and chooses its colour and symbol, for a new folder or an existing
// one. It edits a working copy and hands it to `onSave`; the caller creates or updates the folder.
// When the caller refuses (another folder bears the name), the sheet says so and stays open.
// Main thread only.
class MusicBucketEditorSheet final : public CategoryEditorSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static const QStringList& iconOptions();

    // True when the folder was saved.
    using OnSave = std::function<bool(const MusicCustomBucket&)>;

    MusicBucketEditorSheet(MusicCustomBucket workingCopy, OnSave onSave, QWidget* parent = nullptr);

    const MusicCustomBucket& workingCopy() const { return m_bucket; }
    QToolButton* iconButton(const QString& symbol) const;
    QLabel* problemLabel() const { return nameTakenNote(); }

private:
    void nameEdited(const QString& name) override;
    bool commit(const Fields& finished) override;

    MusicCustomBucket m_bucket;
    OnSave m_onSave;
};

} // namespace kestovane
