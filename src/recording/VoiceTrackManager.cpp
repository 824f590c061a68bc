/*
 * Holds the voice-track library in memory and keeps it in one JSON file. Construction creates the
 * folder and loads: the file is parsed record by record, takes are split by whether their audio
 * file is there, and the setters put the lists in place. Saving joins the two take lists again, so
 * a take without audio keeps its record. Loading also decides whether saving may write at all,
 * which is why it runs before anything else can change the lists.
 */
#include "recording/VoiceTrackManager.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/TextCollation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

namespace kestovane {

namespace {

// What the library file held: the readable records and how many were not.
struct StoredLibrary {
    QList<VoiceTrackItem> items;
    QList<VoiceTrackCategory> categories;
    int skipped = 0;
    QString firstError;
};

// Adds one list's skipped records to the running total. The text is taken only while the total is
// still 0, so that test has to come before the addition: with 2 bad items and 1 bad category the
// total ends at 3 and the text is that of the items.
template <typename Record>
void addSkipped(StoredLibrary& library, const DecodedRecords<Record>& decoded, const QString& listName)
{
    if (decoded.skipped > 0 && library.skipped == 0) {
        library.firstError = listName + QStringLiteral(" ") + decoded.firstError;
    }
    library.skipped += decoded.skipped;
}

// The object form {"items": [...], "categories": [...]}, or the older bare array of items. A
// missing "categories" reads as none; an object without an "items" array is not a library.
std::optional<StoredLibrary> parseLibrary(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    if (!tree->ok()) {
        return std::nullopt;
    }
    const JsonNode root = tree->root();
    StoredLibrary library;
    if (root.isArray()) {
        const auto items = decodeRecordList(root, VoiceTrackItem::decode);
        library.items = items.records;
        addSkipped(library, items, QStringLiteral("items:"));
        return library;
    }
    if (!root.isObject()) {
        return std::nullopt;
    }
    const std::optional<JsonNode> items = root.member(QStringLiteral("items"));
    if (!items || !items->isArray()) {
        return std::nullopt;
    }
    const auto decodedItems = decodeRecordList(*items, VoiceTrackItem::decode);
    library.items = decodedItems.records;
    addSkipped(library, decodedItems, QStringLiteral("items:"));
    if (const std::optional<JsonNode> categories = root.member(QStringLiteral("categories"))) {
        // A "categories" value that is not an array rejects the whole file, items included, while
        // a bad record inside the array is only counted and left out.
        if (!categories->isArray()) {
            return std::nullopt;
        }
        const auto decodedCategories = decodeRecordList(*categories, VoiceTrackCategory::decode);
        library.categories = decodedCategories.records;
        addSkipped(library, decodedCategories, QStringLiteral("categories:"));
    }
    return library;
}

} // namespace

VoiceTrackManager::VoiceTrackManager(QObject* parent)
    : VoiceTrackManager(defaultBaseDirectory(), parent)
{
}

VoiceTrackManager::VoiceTrackManager(QString baseDir, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_baseDir(std::move(baseDir))
{
    QDir().mkpath(m_baseDir);
    load();
}

VoiceTrackManager::~VoiceTrackManager() = default;

QString VoiceTrackManager::defaultBaseDirectory()
{
    const QString folder = QDir(AppPaths::kestovaneFolder()).filePath(QStringLiteral("VoiceTracks"));
    QDir().mkpath(folder);
    return folder;
}

QString VoiceTrackManager::clipsDirectory() const
{
    const QString folder = QDir(m_baseDir).filePath(QStringLiteral("PlayoutClips"));
    QDir().mkpath(folder);
    return folder;
}

QString VoiceTrackManager::storedFilePath(const VoiceTrackItem& track) const
{
    return QDir(m_baseDir).filePath(track.fileName);
}

bool VoiceTrackManager::hasTakeFile(const VoiceTrackItem& track) const
{
    const QFileInfo file(storedFilePath(track));
    // isFile() follows a link to its target, so the link has to be ruled out separately.
    return file.isFile() && !file.isSymLink();
}

QString VoiceTrackManager::libraryFilePath() const
{
    return QDir(m_baseDir).filePath(QStringLiteral("voiceTracks.json"));
}

void VoiceTrackManager::setItems(QList<VoiceTrackItem> items)
{
    assignIfChanged(m_items, items, &VoiceTrackManager::itemsChanged);
}

void VoiceTrackManager::setMissingItems(QList<VoiceTrackItem> items)
{
    assignIfChanged(m_missingItems, items, &VoiceTrackManager::missingItemsChanged);
}

// Splits the missing takes by a fresh look at the disk, keeping their order in both parts. The
// missing list shrinks before the other grows, so no take is ever in both. Nothing is saved here,
// since a save writes the records of both lists anyway.
void VoiceTrackManager::findReturnedTakes()
{
    QList<VoiceTrackItem> returned;
    QList<VoiceTrackItem> stillMissing;
    for (const VoiceTrackItem& item : std::as_const(m_missingItems)) {
        (hasTakeFile(item) ? returned : stillMissing).append(item);
    }
    if (returned.isEmpty()) {
        return;
    }
    setMissingItems(std::move(stillMissing));
    setItems(m_items + returned);
}

void VoiceTrackManager::setCategories(QList<VoiceTrackCategory> categories)
{
    assignIfChanged(m_categories, categories, &VoiceTrackManager::categoriesChanged);
}

void VoiceTrackManager::load()
{
    const QString path = libraryFilePath();
    removeStaleTemporaryFiles(path);
    LoadResult<StoredLibrary> loaded = loadStoredFile(path, parseLibrary);
    m_fileWritable = loaded.mayWrite();
    // A take's audio is a regular file of the folder: a link would play, and could be deleted
    // through, a file elsewhere, so its record is kept aside as a damaged one is.
    const qsizetype linked = loaded.value.items.removeIf([this](const VoiceTrackItem& item) {
        // A path with nothing there passes this test and goes to the missing takes below. exists()
        // follows links and is false for a broken one, so isSymLink() is what catches that case.
        const QFileInfo file(storedFilePath(item));
        return file.isSymLink() || (file.exists() && !file.isFile());
    });
    // An earlier decoding error keeps its text: 1 unreadable record and 2 linked takes give a
    // count of 3 with the text of the unreadable one.
    if (linked > 0 && loaded.value.skipped == 0) {
        loaded.value.firstError = QStringLiteral("items: a take's file is a link or not a regular file");
    }
    loaded.value.skipped += int(linked);
    if (loaded.outcome == LoadOutcome::Read && loaded.value.skipped > 0) {
        // Every byte of the file is kept before a save writes the readable records over it.
        const QString reason = QStringLiteral("%1 voice-track record(s) could not be read (%2)")
                                   .arg(loaded.value.skipped)
                                   .arg(loaded.value.firstError);
        // An empty result turns saving off, so the file on disk goes on holding the records that
        // were left out of memory.
        m_fileWritable = !keepCopyAside(path, reason).isEmpty();
    }

    // Takes whose audio is not there are held apart and kept in the file: a folder that is
    // briefly unavailable must not cost their titles, trims and categories.
    QList<VoiceTrackItem> items;
    QList<VoiceTrackItem> missing;
    for (const VoiceTrackItem& item : std::as_const(loaded.value.items)) {
        (hasTakeFile(item) ? items : missing).append(item);
    }
    setItems(std::move(items));
    setMissingItems(std::move(missing));
    setCategories(sortedByName(std::move(loaded.value.categories)));
    // Set last, when all three lists are in place.
    m_isLoaded = true;
}

void VoiceTrackManager::save()
{
    if (!m_fileWritable) {
        return;
    }
    // Missing takes are written after the present ones, so file order can change: A, B, C with B
    // missing is saved as A, C, B.
    const EncodedRecords items = encodeRecordList(m_items + m_missingItems, VoiceTrackItem::encode);
    const EncodedRecords categories = encodeRecordList(m_categories, VoiceTrackCategory::encode);
    // One record that fails to encode stops the whole write, because a file written without it
    // would lose it. When both lists have failures, the line printed gives the one from the items.
    if (items.failed > 0 || categories.failed > 0) {
        printDiagnosticLine(QStringLiteral("VoiceTrackManager: %1 was not written: %2")
                                .arg(libraryFilePath(), items.failed > 0 ? items.firstError : categories.firstError));
        return;
    }
    QJsonObject library;
    library.insert(QStringLiteral("items"), items.array);
    library.insert(QStringLiteral("categories"), categories.array);
    // The file keeps its last good form; the next change writes the whole library again.
    if (const FileWriteResult written = writeFileAtomically(libraryFilePath(), toCompactJson(library)); !written) {
        printDiagnosticLine(QStringLiteral("VoiceTrackManager: could not save ") + written.error);
    }
}

QList<VoiceTrackCategory> VoiceTrackManager::sortedByName(QList<VoiceTrackCategory> categories)
{
    const QCollator& collator = caseInsensitiveCollator();
    // Names that compare equal, such as "News" and "news", keep the order they came in, so
    // repeated sorting does not shuffle them.
    std::stable_sort(categories.begin(), categories.end(),
        [&collator](const VoiceTrackCategory& a, const VoiceTrackCategory& b) { return collator.compare(a.name, b.name) < 0; });
    return categories;
}

void VoiceTrackManager::setClipFrameReader(ClipFrameReader reader)
{
    // The manager keeps the callable until another replaces it or the manager is destroyed, so
    // whatever it captures by reference has to live as long.
    m_clipFrameReader = std::move(reader);
}

} // namespace kestovane
