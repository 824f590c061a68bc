/*
 * Sets up the shared category editor for voice-track categories and turns its finished fields back
 * into a record. The constructor seeds the base sheet with the name, colour and symbol, and keeps
 * the whole record so that its other fields survive an edit. Typed names reach m_category through
 * nameEdited(), while colour and symbol arrive at commit().
 */
#include "library/views/voicetracks/VoiceTrackCategoryEditorSheet.h"

#include "platform/views/NamedColor.h"

namespace kestovane {
namespace {

CategoryEditorSheet::Config voiceTrackCategorySheet()
{
    CategoryEditorSheet::Config config;
    config.width = VoiceTrackCategoryEditorSheet::kWidth;
    config.newTitle = QStringLiteral("New Voice Track Category");
    config.editTitle = QStringLiteral("Edit Voice Track Category");
    config.iconLook = {.packedCellSpacing = 6, .chosenProperty = "highlighted"};
    config.iconOptions = VoiceTrackCategoryEditorSheet::iconOptions();
    config.fallbackColor = namedColor(NamedColor::purple);
    // Only a blank field falls back to the microphone.
    config.fallbackSymbol = QStringLiteral("mic.fill");
    config.keepsSymbolAsTyped = true;
    config.nameTakenNote = QStringLiteral("Another category already has this name.");
    // Neither button answers Return: the name field's Return would otherwise save half-typed names.
    config.returnSaves = false;
    config.cancelTakesReturn = false;
    return config;
}

} // namespace

const QStringList& VoiceTrackCategoryEditorSheet::iconOptions()
{
    static const QStringList options{"mic.fill", "quote.bubble.fill", "sparkles", "person.wave.2.fill", "clock.fill",
        "bolt.fill", "moon.stars.fill", "sun.max.fill", "radio.fill", "tag.fill"};
    return options;
}

// The base is built before the members, so its fields are copied out of `category` before the move
// into m_category.
VoiceTrackCategoryEditorSheet::VoiceTrackCategoryEditorSheet(VoiceTrackCategory category, SaveHandler onSave, QWidget* parent)
    : CategoryEditorSheet(voiceTrackCategorySheet(), {category.name, category.colorHex, category.iconSymbol}, parent)
    , m_category(std::move(category))
    , m_onSave(std::move(onSave))
{
}

void VoiceTrackCategoryEditorSheet::nameEdited(const QString& name)
{
    m_category.name = name;
}

bool VoiceTrackCategoryEditorSheet::commit(const Fields& finished)
{
    // Edits a copy, so a refused save leaves the held colour and symbol untouched. The name is
    // already in it from nameEdited().
    VoiceTrackCategory edited = m_category;
    edited.colorHex = finished.colorHex;
    edited.iconSymbol = finished.iconSymbol;
    // With no handler set, the save counts as accepted.
    if (m_onSave && !m_onSave(edited)) {
        return false;
    }
    m_category = edited;
    return true;
}

} // namespace kestovane
