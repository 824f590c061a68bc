/*
 * Fits the general category sheet to imaging: a config gives it the texts, icons and fallbacks,
 * and two overrides receive what the user enters. The name is taken over through its own callback,
 * colour and icon only on commit, where the save handler has the last word.
 */
#include "imaging/views/ImagingCategoryEditorSheet.h"

#include "platform/views/NamedColor.h"

#include <QCheckBox>

namespace kestovane {
namespace {

CategoryEditorSheet::Config imagingCategorySheet()
{
    CategoryEditorSheet::Config config;
    config.width = ImagingCategoryEditorSheet::kWidth;
    config.newTitle = QStringLiteral("New Imaging Category");
    config.editTitle = QStringLiteral("Edit Imaging Category");
    config.optionBoxText = QStringLiteral("Publish metadata when this category plays");
    config.iconHeading = QStringLiteral("Category icon");
    config.iconLook = {.headingPixelSize = 12, .packedCellSpacing = 6, .chosenProperty = "highlighted"};
    config.iconOptions = ImagingCategoryEditorSheet::iconOptions();
    config.fallbackColor = namedColor(NamedColor::orange);
    config.fallbackSymbol = QStringLiteral("tag.fill");
    config.nameTakenNote = QStringLiteral("Another category already has this name.");
    return config;
}

} // namespace

const QStringList& ImagingCategoryEditorSheet::iconOptions()
{
    static const QStringList options{"tag.fill", "megaphone.fill", "clock.fill", "sun.max.fill", "moon.stars.fill",
        "sparkles", "radio.fill", "bolt.fill", "music.note", "mic.fill"};
    return options;
}

// The base class is built first, so it reads the category's fields before the move into m_category
// can empty them.
ImagingCategoryEditorSheet::ImagingCategoryEditorSheet(ImagingCustomCategory category, bool publishesMetadata,
    SaveHandler onSave, QWidget* parent)
    : CategoryEditorSheet(imagingCategorySheet(), {category.name, category.colorHex, category.iconSymbol}, parent)
    , m_category(std::move(category))
    , m_onSave(std::move(onSave))
{
    optionBox()->setChecked(publishesMetadata);
}

void ImagingCategoryEditorSheet::nameEdited(const QString& name)
{
    m_category.name = name;
}

// Works on a copy, so a refusal by the handler leaves m_category as it was and is passed on as
// false. Without a handler every commit is accepted.
bool ImagingCategoryEditorSheet::commit(const Fields& finished)
{
    ImagingCustomCategory edited = m_category;
    edited.colorHex = finished.colorHex;
    edited.iconSymbol = finished.iconSymbol;
    if (m_onSave && !m_onSave(edited, optionBox()->isChecked())) {
        return false;
    }
    m_category = edited;
    return true;
}

} // namespace kestovane
