/*
 * Sets up the shared category editor with the wording, symbols and defaults of music folders, and
 * carries its results into a working copy. The name enters the copy through nameEdited(), colour
 * and symbol at commit(), which then offers the whole copy to the save callback. A refusal makes
 * commit() return false and puts the reason in the sheet's note.
 */
#include "library/views/MusicBucketEditorSheet.h"

#include "library/LibraryText.h"
#include "platform/foundation/ModuleHelpers.h"

#include <QLabel>

namespace kestovane {
namespace {

CategoryEditorSheet::Config musicBucketSheet()
{
    CategoryEditorSheet::Config config;
    config.width = MusicBucketEditorSheet::kWidth;
    config.titlePixelSize = 15;
    config.newTitle = QStringLiteral("New Music Folder");
    config.editTitle = QStringLiteral("Edit Music Folder");
    config.namePlaceholder = QStringLiteral("Folder name");
    config.colorLabel = QStringLiteral("Folder color");
    config.iconHeading = QStringLiteral("Folder icon");
    config.iconOptions = MusicBucketEditorSheet::iconOptions();
    // The result is dereferenced unchecked, so the literal must stay a colour that colorFromHex()
    // can parse.
    config.fallbackColor = *colorFromHex(QStringLiteral("#3B82F6"));
    config.fallbackSymbol = QStringLiteral("folder.fill");
    config.keepsColorAsRgb = true;
    config.saveNeedsName = false;
    config.cancelTakesReturn = false;
    return config;
}

} // namespace

const QStringList& MusicBucketEditorSheet::iconOptions()
{
    // The position in this list is also the button index that iconButton() looks up, so the
    // configuration and the lookup must share it.
    static const QStringList options{QStringLiteral("folder.fill"), QStringLiteral("music.note.list"),
        QStringLiteral("guitars.fill"), QStringLiteral("sparkles"), QStringLiteral("bolt.fill"), QStringLiteral("moon.stars.fill"),
        QStringLiteral("sun.max.fill"), QStringLiteral("car.fill"), QStringLiteral("heart.fill"), QStringLiteral("star.fill")};
    return options;
}

// The base is built before the members, so its fields are copied out of `workingCopy` before the
// move empties it.
MusicBucketEditorSheet::MusicBucketEditorSheet(MusicCustomBucket workingCopy, OnSave onSave, QWidget* parent)
    : CategoryEditorSheet(musicBucketSheet(), {workingCopy.name, workingCopy.colorHex, workingCopy.iconSymbol}, parent)
    , m_bucket(std::move(workingCopy))
    , m_onSave(std::move(onSave))
{
}

QToolButton* MusicBucketEditorSheet::iconButton(const QString& symbol) const
{
    return CategoryEditorSheet::iconButton(iconOptions().indexOf(symbol));
}

void MusicBucketEditorSheet::nameEdited(const QString& name)
{
    m_bucket.name = name;
}

bool MusicBucketEditorSheet::commit(const Fields& finished)
{
    m_bucket.colorHex = finished.colorHex;
    m_bucket.iconSymbol = finished.iconSymbol;
    if (!m_onSave(m_bucket)) {
        // Another folder bears the name (ignoring case): nothing changed, the sheet stays.
        nameTakenNote()->setText(QStringLiteral("A folder named “%1” already exists.").arg(trimmedText(m_bucket.name)));
        return false;
    }
    return true;
}

} // namespace kestovane
