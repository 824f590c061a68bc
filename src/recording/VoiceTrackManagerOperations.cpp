/*
 * Edits the voice track library and keeps the files on disk in step with its records. Changes are
 * made on a copy of a list, handed over through setItems, setMissingItems or setCategories, and
 * then written by save(). A new take's file is moved into place before its record is added, so a
 * failed move leaves the library as it was. Takes refer to categories by name, compared without
 * regard to case, so renaming or deleting a category also has to rewrite the takes in m_items and
 * m_missingItems.
 */
#include "recording/VoiceTrackManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace kestovane {

namespace {

// A trimmed category name, or none when nothing is left.
std::optional<QString> categoryText(const std::optional<QString>& name)
{
    // " News " becomes "News", while a name of blanks means no category, just as a missing one
    // does.
    if (!name) {
        return std::nullopt;
    }
    const QString trimmed = name->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

bool namesMatch(const QString& a, const QString& b)
{
    // "News" and "news" are the same category. Surrounding blanks still count, so names are
    // trimmed before they are stored.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool categoryMatches(const std::optional<QString>& categoryName, const QString& name)
{
    // A take without a category matches no name, so renames and deletions pass it by.
    return categoryName && namesMatch(*categoryName, name);
}

// The lower-case extension of a file, or `fallback` when it has none.
QString extensionOf(const QString& path, const QString& fallback)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? fallback : suffix;
}

QSet<QUuid> idsOf(const QList<VoiceTrackItem>& tracks)
{
    // Takes are matched by id from here on, so it does not matter whether the caller's copies are
    // out of date or repeated.
    QSet<QUuid> ids;
    for (const VoiceTrackItem& track : tracks) {
        ids.insert(track.id);
    }
    return ids;
}

// The takes with the category `from` moved to `to` (cleared for none).
QList<VoiceTrackItem> withCategoryRenamed(QList<VoiceTrackItem> items, const QString& from, const std::optional<QString>& to)
{
    for (VoiceTrackItem& item : items) {
        if (categoryMatches(item.categoryName, from)) {
            item.categoryName = to;
        }
    }
    return items;
}

} // namespace

std::optional<VoiceTrackError> VoiceTrackManager::moveFile(const QString& sourcePath, const QString& destinationPath)
{
    // QFile::rename refuses an existing destination, so that has to be removed first.
    QFile existing(destinationPath);
    if (existing.exists() && !existing.remove()) {
        return VoiceTrackError::fileSystem(destinationPath + QStringLiteral(": ") + existing.errorString());
    }
    // Across file systems rename copies and then removes; a failed copy leaves the source.
    QFile source(sourcePath);
    if (!source.rename(destinationPath)) {
        return VoiceTrackError::fileSystem(sourcePath + QStringLiteral(": ") + source.errorString());
    }
    return std::nullopt;
}

VoiceTrackResult<VoiceTrackItem> VoiceTrackManager::addRecording(const QString& sourcePath, const QString& title,
    const std::optional<QString>& categoryName, double durationSeconds)
{
    const QDateTime now = Clock::shared().now();
    VoiceTrackItem track;
    track.title = title.trimmed();
    // A blank title is replaced by one made of the local date and time in the user's short format,
    // while createdAt keeps the clock's own value.
    if (track.title.isEmpty()) {
        const QLocale locale;
        const QDateTime local = now.toLocalTime();
        track.title = QStringLiteral("Voice Track ") + locale.toString(local.date(), QLocale::ShortFormat)
            + QStringLiteral(" ") + locale.toString(local.time(), QLocale::ShortFormat);
    }
    // The file gets a UUID of its own, not track.id; rendered clips are the ones named after the
    // id. The name must be set before storedFilePath is asked where to move the file.
    track.fileName = QStringLiteral("vt-") + uuidText(QUuid::createUuid()) + QStringLiteral(".")
        + extensionOf(sourcePath, QStringLiteral("m4a"));
    if (const std::optional<VoiceTrackError> error = moveFile(sourcePath, storedFilePath(track))) {
        return {std::nullopt, error};
    }
    track.createdAt = now;
    track.durationSeconds = std::max(durationSeconds, 0.0);
    track.categoryName = categoryText(categoryName);

    QList<VoiceTrackItem> items = m_items;
    // New takes go to the front of the list.
    items.prepend(track);
    setItems(std::move(items));
    save();
    return {track, std::nullopt};
}

VoiceTrackResult<PlayoutItem> VoiceTrackManager::makeUnsavedPlayoutItem(const QString& sourcePath,
    const QString& title, double durationSeconds)
{
    QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) {
        trimmed = QStringLiteral("Segue Voice Track");
    }
    // No library record is made for this file. removeCachedClips does not match it either, since
    // that looks for a take's id directly after "vt-".
    const QString destination = QDir(clipsDirectory()).filePath(QStringLiteral("vt-unsaved-") + uuidText(QUuid::createUuid())
        + QStringLiteral(".") + extensionOf(sourcePath, QStringLiteral("caf")));
    if (const std::optional<VoiceTrackError> error = moveFile(sourcePath, destination)) {
        return {std::nullopt, error};
    }
    // Without a track, the item gets the general "Voice Track" artist and a scan covering the
    // whole duration.
    return {buildPlayoutItem(trimmed, destination, std::nullopt, durationSeconds), std::nullopt};
}

void VoiceTrackManager::updateTrack(const VoiceTrackItem& track)
{
    const auto stored = std::find_if(m_items.cbegin(), m_items.cend(),
        [&track](const VoiceTrackItem& item) { return item.id == track.id; });
    // An unknown id changes nothing and is not added as a new take.
    if (stored == m_items.cend()) {
        return;
    }
    VoiceTrackItem normalised = track;
    // A take's file is fixed when it is made: a caller's copy cannot point it elsewhere.
    normalised.fileName = stored->fileName;
    normalised.title = track.title.trimmed();
    if (normalised.title.isEmpty()) {
        normalised.title = QStringLiteral("Voice Track");
    }
    const double duration = std::max(track.durationSeconds, 0.0);
    normalised.durationSeconds = duration;
    // The start trim is settled first and the end trim gets what is left, so that at least 0.1 s
    // stays playable. For a 5 s take with trims of 2 s and 4 s, the start stays 2 and the end
    // becomes 2.9. A take of 0.1 s or less loses both trims.
    normalised.trimStartSeconds = std::min(std::max(track.trimStartSeconds, 0.0), std::max(0.0, duration - 0.1));
    normalised.trimEndSeconds = std::min(std::max(track.trimEndSeconds, 0.0),
        std::max(0.0, duration - normalised.trimStartSeconds - 0.1));
    normalised.categoryName = categoryText(track.categoryName);

    QList<VoiceTrackItem> items = m_items;
    // The position comes from an iterator into m_items, so m_items must not change between the
    // search and this line.
    items[stored - m_items.cbegin()] = normalised;
    setItems(std::move(items));
    save();
}

void VoiceTrackManager::removeTrackFiles(const VoiceTrackItem& track, bool removeTake) const
{
    // Even when the take's file stays for another record, the rendered clips go, as they are named
    // after this take's id.
    if (removeTake && hasTakeFile(track)) {
        QFile::remove(storedFilePath(track));
    }
    removeCachedClips(track.id);
}

void VoiceTrackManager::deleteTrack(const VoiceTrackItem& track)
{
    deleteTracks({track});
}

void VoiceTrackManager::deleteTracks(const QList<VoiceTrackItem>& tracks)
{
    const QSet<QUuid> ids = idsOf(tracks);
    // A file another record names stays (a copied record in a hand-merged library plays it too).
    QSet<QString> namedByOthers;
    // Missing records count as well, so a file that one of them names is kept. If takes A and B
    // share a file, deleting A keeps it, and deleting both in one call removes it.
    for (const VoiceTrackItem& other : m_items + m_missingItems) {
        if (!ids.contains(other.id)) {
            namedByOthers.insert(other.fileName);
        }
    }
    // The files named by the stored records, never by the caller's copies.
    for (const VoiceTrackItem& stored : std::as_const(m_items)) {
        if (ids.contains(stored.id)) {
            removeTrackFiles(stored, !namedByOthers.contains(stored.fileName));
        }
    }
    // The records go after the files, because the loop above reads the file names from them.
    // Records in m_missingItems are not removed.
    QList<VoiceTrackItem> items = m_items;
    items.removeIf([&ids](const VoiceTrackItem& item) { return ids.contains(item.id); });
    setItems(std::move(items));
    save();
}

void VoiceTrackManager::setCategory(const std::optional<QString>& categoryName, const VoiceTrackItem& track)
{
    // The list type is spelled out because a bare {track} also fits this overload, which would
    // then call itself.
    setCategory(categoryName, QList<VoiceTrackItem>{track});
}

void VoiceTrackManager::setCategory(const std::optional<QString>& categoryName, const QList<VoiceTrackItem>& tracks)
{
    const QSet<QUuid> ids = idsOf(tracks);
    // A blank name clears the category. The name is not looked up in m_categories.
    const std::optional<QString> name = categoryText(categoryName);
    QList<VoiceTrackItem> items = m_items;
    bool found = false;
    for (VoiceTrackItem& item : items) {
        if (ids.contains(item.id)) {
            item.categoryName = name;
            found = true;
        }
    }
    // When no id matched, neither setItems nor save() runs.
    if (!found) {
        return;
    }
    setItems(std::move(items));
    save();
}

QList<VoiceTrackItem> VoiceTrackManager::tracksInCategory(const std::optional<QString>& categoryName) const
{
    QList<VoiceTrackItem> tracks;
    for (const VoiceTrackItem& item : m_items) {
        // Compares the display name rather than the stored one, so takes without a category can be
        // asked for by the name they are shown under. No argument selects all takes.
        if (!categoryName || namesMatch(item.categoryDisplayName(), *categoryName)) {
            tracks.append(item);
        }
    }
    // Newest first; takes with equal times keep their order from m_items.
    std::stable_sort(tracks.begin(), tracks.end(),
        [](const VoiceTrackItem& a, const VoiceTrackItem& b) { return a.createdAt > b.createdAt; });
    return tracks;
}

void VoiceTrackManager::addCategory(const QString& name, const QString& colorHex, const QString& iconSymbol)
{
    const QString trimmed = name.trimmed();
    // The lookup ignores case, so adding "news" beside "News" does nothing and leaves the existing
    // colour and icon alone.
    if (trimmed.isEmpty() || category(trimmed)) {
        return;
    }
    VoiceTrackCategory added;
    added.name = trimmed;
    added.colorHex = colorHex;
    added.iconSymbol = iconSymbol;
    QList<VoiceTrackCategory> categories = m_categories;
    categories.append(added);
    // Sorted before it is stored, because categoryNames() returns the list in the order it finds
    // it.
    setCategories(sortedByName(std::move(categories)));
    save();
}

void VoiceTrackManager::updateCategory(const VoiceTrackCategory& category)
{
    const QString trimmed = category.name.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    QList<VoiceTrackCategory> categories = m_categories;
    // Found by id, as the name may be the very thing that changed.
    const auto stored = std::find_if(categories.begin(), categories.end(),
        [&category](const VoiceTrackCategory& existing) { return existing.id == category.id; });
    if (stored == categories.end()) {
        // For an unknown id a category is added from the name, colour and icon; the caller's id is
        // not carried over.
        addCategory(trimmed, category.colorHex, category.iconSymbol);
        return;
    }
    // Kept before it is overwritten: the takes still hold the old name and are found by it below.
    const QString oldName = stored->name;
    stored->name = trimmed;
    stored->colorHex = category.colorHex;
    stored->iconSymbol = category.iconSymbol.trimmed().isEmpty() ? QStringLiteral("mic.fill") : category.iconSymbol;

    setItems(withCategoryRenamed(m_items, oldName, trimmed));
    setMissingItems(withCategoryRenamed(m_missingItems, oldName, trimmed));
    setCategories(sortedByName(std::move(categories)));
    save();
}

void VoiceTrackManager::deleteCategory(const QString& name)
{
    QList<VoiceTrackCategory> categories = m_categories;
    categories.removeIf([&name](const VoiceTrackCategory& category) { return namesMatch(category.name, name); });
    setCategories(std::move(categories));
    // The takes themselves stay and only lose their category. This happens even when no entry in
    // m_categories had the name.
    setItems(withCategoryRenamed(m_items, name, std::nullopt));
    setMissingItems(withCategoryRenamed(m_missingItems, name, std::nullopt));
    save();
}

std::optional<VoiceTrackCategory> VoiceTrackManager::category(const QString& name) const
{
    for (const VoiceTrackCategory& category : m_categories) {
        if (namesMatch(category.name, name)) {
            // A copy, so changes to it reach the library only through updateCategory.
            return category;
        }
    }
    return std::nullopt;
}

QStringList VoiceTrackManager::categoryNames() const
{
    // The categories are kept in this order.
    QStringList names;
    for (const VoiceTrackCategory& category : m_categories) {
        names.append(category.name);
    }
    return names;
}

} // namespace kestovane
