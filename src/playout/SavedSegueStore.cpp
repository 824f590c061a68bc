/*
 * Keeps the list of saved segues in memory and mirrors it to one JSON file. Loading fills the
 * list, sorts it and decides whether the file may be written; saving and deleting change the list
 * first, signal it, and then persist. The writable flag set by the last load gates persist, so
 * memory can run ahead of the disk.
 */
#include "playout/SavedSegueStore.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <QDir>

#include <algorithm>

namespace kestovane {

namespace {

void reportPersistFailure(const QString& reason)
{
    printDiagnosticLine(QStringLiteral("Failed to persist saved segues: ") + reason);
}

std::optional<DecodedRecords<SavedSegueRecord>> parseRecords(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    // Text that is not a JSON array fails as a whole, while a bad record inside an array is only
    // counted as skipped.
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    return decodeRecordList(tree->root(), SavedSegueRecord::decode);
}

} // namespace

SavedSegueStore::SavedSegueStore(QObject* parent)
    : SavedSegueStore(defaultStorageURL(), parent)
{
}

SavedSegueStore::SavedSegueStore(QUrl storageURL, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_clock(Clock::shared())
    , m_storageURL(std::move(storageURL))
{
    // Nothing can be connected to seguesChanged yet, so the owner reads the first list through
    // segues().
    reload();
}

QUrl SavedSegueStore::defaultStorageURL()
{
    return QUrl::fromLocalFile(QDir(AppPaths::kestovaneFolder()).filePath(QStringLiteral("savedSegues.json")));
}

QString SavedSegueStore::storagePath() const
{
    return m_storageURL.toLocalFile();
}

void SavedSegueStore::setSegues(QList<SavedSegueRecord> segues)
{
    m_segues = std::move(segues);
    emit seguesChanged();
}

SavedSegueRecord SavedSegueStore::saveSegue(const QString& name, const QList<ShowSnapshotItem>& items)
{
    SavedSegueRecord record;
    const QString trimmed = name.trimmed();
    record.name = trimmed.isEmpty() ? QStringLiteral("Saved Segue") : trimmed;
    record.createdAt = m_clock.now();
    // Copied from createdAt, not read from the clock again, so the two are exactly equal.
    record.updatedAt = record.createdAt;
    record.items = items;

    // The change is made on a copy so that the list is replaced, and the signal sent, in setSegues
    // alone.
    QList<SavedSegueRecord> segues = m_segues;
    segues.prepend(record);
    setSegues(std::move(segues));
    persist();
    return record;
}

void SavedSegueStore::deleteSegue(const QUuid& id)
{
    QList<SavedSegueRecord> segues = m_segues;
    segues.removeIf([&id](const SavedSegueRecord& record) { return record.id == id; });
    // An unknown id leaves the size unchanged, so no seguesChanged is sent although the file is
    // still written.
    if (segues.size() != m_segues.size()) {
        setSegues(std::move(segues));
    }
    persist();
}

void SavedSegueStore::reload()
{
    const QString path = storagePath();
    removeStaleTemporaryFiles(path);
    LoadResult<DecodedRecords<SavedSegueRecord>> loaded = loadStoredFile(path, parseRecords);
    m_fileWritable = loaded.mayWrite();

    QList<SavedSegueRecord> records = std::move(loaded.value.records);
    // The comparison must stay strict: with >= equal dates would break the ordering the sort
    // relies on.
    std::stable_sort(records.begin(), records.end(), [](const SavedSegueRecord& a, const SavedSegueRecord& b) {
        return a.updatedAt > b.updatedAt;
    });
    // Must come before the write-back below, because writeFile encodes m_segues and not the local
    // list.
    setSegues(std::move(records));

    if (loaded.outcome == LoadOutcome::Read && loaded.value.skipped > 0) {
        // Keep every byte of the file before the readable records replace it; the file stays in
        // place until they do.
        const QString reason = QStringLiteral("%1 saved segue(s) could not be read (%2)")
                                   .arg(loaded.value.skipped)
                                   .arg(loaded.value.firstError);
        // An empty result means no copy was kept; the flag then stays false and later persist
        // calls leave the file alone.
        m_fileWritable = !keepCopyAside(path, reason).isEmpty();
        if (m_fileWritable) {
            QString error;
            // Calls writeFile directly, so this write-back during a load posts no
            // savedSeguesDidChange.
            if (!writeFile(&error)) {
                reportPersistFailure(error);
            }
        }
    }
}

bool SavedSegueStore::writeFile(QString* error) const
{
    const EncodedRecords encoded = encodeRecordList(m_segues, SavedSegueRecord::encode);
    // One record that cannot be encoded stops the whole write; otherwise the new file would
    // silently lack it.
    if (encoded.failed > 0) {
        *error = encoded.firstError;
        return false;
    }
    const FileWriteResult written = writeFileAtomically(storagePath(), toCompactJson(encoded.array));
    if (!written) {
        *error = written.error;
        return false;
    }
    return true;
}

bool SavedSegueStore::persist()
{
    // This text is reported only when the flag blocks the write; a failing writeFile replaces it
    // with its own reason.
    QString error = storagePath() + QStringLiteral(": the file could not be read and is left as it is");
    if (m_fileWritable && writeFile(&error)) {
        NotificationCenter::defaultCenter().post(NotificationName::savedSeguesDidChange);
        return true;
    }
    reportPersistFailure(error);
    return false;
}

} // namespace kestovane
