#pragma once

#include "imaging/ImagingCustomizationStore.h"
#include "platform/views/CategoryEditorSheet.h"

#include <functional>

namespace kestovane {

// The sheet that creates or edits an imaging category: name, colour, icon and whether its carts
// publish now-playing metadata. Save hands the finished category and the publish flag to the
// handler, which answers whether it was taken. Main thread only.
class ImagingCategoryEditorSheet final : public CategoryEditorSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    // Answers false when the name is taken by another category.
    using SaveHandler = std::function<bool(const ImagingCustomCategory& category, bool publishes)>;

    ImagingCategoryEditorSheet(ImagingCustomCategory category, bool publishesMetadata, SaveHandler onSave,
        QWidget* parent = nullptr);

    static const QStringList& iconOptions();

    const ImagingCustomCategory& category() const { return m_category; }
    QCheckBox* publishBox() const { return optionBox(); }

private:
    void nameEdited(const QString& name) override;
    bool commit(const Fields& finished) override;

    ImagingCustomCategory m_category;
    SaveHandler m_onSave;
};

} // namespace kestovane
