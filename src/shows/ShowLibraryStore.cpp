/*
 * Keeps the show records in memory and mirrors them to one JSON file. A change edits m_shows at
 * once and goes through persist(), which hands a copy of the list to the shared queue; there
 * writeFile() fits the artwork, encodes and writes. The result travels back to reportWrite() on
 * the main thread. For an existing file load() has to come before the first change, because each
 * write replaces the whole file with the list in memory. load() also settles m_fileWritable, which
 * persist() obeys.
 */
#include "shows/ShowLibraryStore.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PlayoutFileStore.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace kestovane {

namespace {

// Gives nothing when the bytes are not valid JSON or the root is not an array. A single record
// that cannot be decoded does not fail the parse; it shows up in the skipped count, which load()
// checks.
std::optional<DecodedRecords<SavedShowRecord>> parseShows(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    if (!tree->ok() || !tree->root().isArray()) {
        return std::nullopt;
    }
    return decodeRecordList(tree->root(), SavedShowRecord::decode);
}

// The shows with their artwork as the file may hold it: each picture as StoredArtwork gives it,
// and none on the rows after the file's artwork reaches the log files' total.
QList<SavedShowRecord> withStorableArtwork(QList<SavedShowRecord> shows, StoredArtwork& storedArtwork)
{
    qsizetype total = 0;
    int leftOut = 0;
    for (SavedShowRecord& show : shows) {
        for (ShowSnapshotItem& item : show.items) {
            if (!item.albumArt) {
                continue;
            }
            std::optional<QByteArray> artwork = storedArtwork.storable(*item.albumArt);
            // A picture that is left out adds nothing to the total, so a smaller one further on
            // may still fit. With a limit of 10 and sizes 6, 5 and 3, the 6 is stored, the 5 is
            // dropped (11 is over 10) and the 3 is stored, for a total of 9.
            if (artwork && total + artwork->size() > PlayoutFileStore::kLargestArtworkPerFile) {
                artwork.reset();
                ++leftOut;
            }
            total += artwork ? artwork->size() : 0;
            // Compares buffer addresses, not contents: a picture handed back in its own buffer
            // needs no replacing.
            if (!artwork || artwork->constData() != item.albumArt->constData()) {
                item.albumArt = std::move(artwork);
            }
        }
    }
    storedArtwork.forgetUnused();
    // Counts just the pictures dropped for the total; those for which storable() gave nothing are
    // not in this number.
    if (leftOut > 0) {
        printDiagnosticLine(QStringLiteral("%1 saved show rows are stored without their artwork: the artwork of the file reached %2 MB")
                      .arg(leftOut)
                      .arg(PlayoutFileStore::kLargestArtworkPerFile >> 20));
    }
    return shows;
}

// The one writer of the saved shows' file, whichever store asks; quitting waits for its writes.
SerialQueue& savedShowWrites()
{
    // Made on first use and never deleted, so it outlives every store. The quit handler is
    // connected only if the application object exists at that moment, so the first store should be
    // made after it.
    static SerialQueue* const queue = [] {
        auto* made = new SerialQueue(QStringLiteral("Kestovane.SavedShows.Writes"));
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [made] { made->waitUntilIdle(); });
        }
        return made;
    }();
    return *queue;
}

} // namespace

ShowLibraryStore::ShowLibraryStore(QObject* parent)
    : ShowLibraryStore(defaultStorageURL(), parent)
{
}

// The path is worked out here and captured by value, so the queued clean-up never touches the
// store and may run after it is gone.
ShowLibraryStore::ShowLibraryStore(QUrl storageURL, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_storageURL(std::move(storageURL))
{
    // On the writer, after the writes already asked for: their temporary files are not stale.
    savedShowWrites().async([path = storagePath()] { removeStaleTemporaryFiles(path); });
}

// Does not wait for queued writes. They own their list, path and artwork cache and still reach the
// disk; only their reports are dropped, because m_reportTarget goes with the store.
ShowLibraryStore::~ShowLibraryStore() = default;

QUrl ShowLibraryStore::defaultStorageURL()
{
    return QUrl::fromLocalFile(QDir(AppPaths::kestovaneFolder()).filePath(QStringLiteral("savedShows.json")));
}

QString ShowLibraryStore::storagePath() const
{
    return m_storageURL.toLocalFile();
}

void ShowLibraryStore::setShows(QList<SavedShowRecord> shows)
{
    // Does not sort, so callers pass a list already in order.
    m_shows = std::move(shows);
    emit showsChanged();
}

void ShowLibraryStore::load()
{
    savedShowWrites().waitUntilIdle();
    const QString path = storagePath();
    LoadResult<DecodedRecords<SavedShowRecord>> loaded = loadStoredFile(path, parseShows);
    // Set anew by each load, so a refusal to write lasts until a later load finds the file
    // writable.
    m_fileWritable = loaded.mayWrite();
    m_keptAsidePath = loaded.movedAsideTo;

    m_shows = std::move(loaded.value.records);
    sortShows();

    // With five records of which one is unreadable, four are listed by now; the file is copied
    // aside and then rewritten with those four. If the copy fails its path is empty,
    // m_fileWritable turns false and the file with all five stays untouched.
    if (loaded.outcome == LoadOutcome::Read && loaded.value.skipped > 0) {
        // Keep every byte of the file before the readable shows replace it; the file stays in
        // place until they do.
        const QString reason = QStringLiteral("%1 saved show(s) could not be read (%2)")
                                   .arg(loaded.value.skipped)
                                   .arg(loaded.value.firstError);
        m_keptAsidePath = keepCopyAside(path, reason);
        m_fileWritable = !m_keptAsidePath.isEmpty();
        if (m_fileWritable) {
            persist();
        }
    }
}

void ShowLibraryStore::sortShows()
{
    std::stable_sort(m_shows.begin(), m_shows.end(), [](const SavedShowRecord& a, const SavedShowRecord& b) {
        return a.updatedAt > b.updatedAt;
    });
    // Sent even when the order did not change: load() and changeShow() rely on it as their only
    // notice of new contents.
    emit showsChanged();
}

void ShowLibraryStore::addShow(const SavedShowRecord& record, WriteReport report)
{
    QList<SavedShowRecord> shows = m_shows;
    // Goes in front without a sort, which keeps the order as long as the record's updatedAt is not
    // older than that of the first show.
    shows.prepend(record);
    setShows(std::move(shows));
    persist(std::move(report));
}

void ShowLibraryStore::changeShow(const QUuid& id, const std::function<void(SavedShowRecord&)>& change, WriteReport report)
{
    const auto found = std::find_if(m_shows.begin(), m_shows.end(),
        [&id](const SavedShowRecord& record) { return record.id == id; });
    if (found == m_shows.end()) {
        if (report) {
            report({true, {}});
        }
        return;
    }
    change(*found);
    // Stamped before the sort, so the changed show moves to the front, even after a mere rename.
    // The iterator must not be used after sortShows(), which may put another record in its place.
    found->updatedAt = Clock::shared().now();
    sortShows();
    persist(std::move(report));
}

void ShowLibraryStore::updateShow(const QUuid& id, const QString& name, const QString& iconSymbol,
    const QList<ShowSnapshotItem>& items, WriteReport report)
{
    changeShow(id, [&](SavedShowRecord& record) {
        record.name = name;
        record.iconSymbol = iconSymbol;
        record.items = items;
    }, std::move(report));
}

void ShowLibraryStore::updateMetadata(const QUuid& id, const QString& name, const QString& iconSymbol, WriteReport report)
{
    changeShow(id, [&](SavedShowRecord& record) {
        record.name = name;
        record.iconSymbol = iconSymbol;
    }, std::move(report));
}

void ShowLibraryStore::deleteShow(const QUuid& id, WriteReport report)
{
    QList<SavedShowRecord> shows = m_shows;
    // Works on a copy because id may refer to a record inside m_shows, as it does when the show
    // manager deletes; removing in place could overwrite the id while it is still being compared.
    shows.removeIf([&id](const SavedShowRecord& record) { return record.id == id; });
    if (shows.size() != m_shows.size()) {
        setShows(std::move(shows));
    }
    persist(std::move(report));
}

FileWriteResult ShowLibraryStore::writeFile(QList<SavedShowRecord> shows, const QString& path, StoredArtwork& storedArtwork)
{
    const EncodedRecords encoded = encodeRecordList(withStorableArtwork(std::move(shows), storedArtwork), SavedShowRecord::encode);
    // One record that fails to encode stops the whole write. Writing the rest would replace the
    // file with one that lacks that show.
    if (encoded.failed > 0) {
        return {false, encoded.firstError};
    }
    return writeFileAtomically(path, toCompactJson(encoded.array));
}

void ShowLibraryStore::persist(WriteReport report)
{
    if (!m_fileWritable) {
        const FileWriteResult refused{false, storagePath() + QStringLiteral(": the file could not be read and is left as it is")};
        printDiagnosticLine(QStringLiteral("Failed to persist saved shows: ") + refused.error);
        // A refused write reports before persist() returns, while a queued one reports later, so
        // callers must cope with both orders.
        reportWrite(refused, report);
        return;
    }
    // The list is copied as it stands (its texts and pictures are shared, not duplicated), so
    // later changes on the main thread never reach a write under way.
    savedShowWrites().async([shows = m_shows, path = storagePath(), artwork = m_storedArtwork,
                                target = std::weak_ptr<ShowLibraryStore*>(m_reportTarget), report = std::move(report)]() mutable {
        const FileWriteResult written = writeFile(std::move(shows), path, *artwork);
        if (!written) {
            printDiagnosticLine(QStringLiteral("Failed to persist saved shows: ") + written.error);
        }
        // Only the weak pointer travels back. Locking it keeps the pointer's holder alive, not the
        // store itself; that is enough because stores live on the main thread and cannot be
        // destroyed between the lock and the call.
        runOnMainThread([target, written, report] {
            if (const std::shared_ptr<ShowLibraryStore*> store = target.lock()) {
                (*store)->reportWrite(written, report);
            }
        });
    });
}

void ShowLibraryStore::reportWrite(const FileWriteResult& written, const WriteReport& report)
{
    m_lastWrite = written;
    if (report) {
        report(written);
    }
}

void ShowLibraryStore::waitForAllWrites()
{
    savedShowWrites().waitUntilIdle();
}

FileWriteResult ShowLibraryStore::waitForWrites()
{
    waitForAllWrites();
    // An idle queue means the files are written, but reports may still wait as posted calls.
    // Delivering those of the application object here lets them update m_lastWrite before it is
    // returned.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    return m_lastWrite;
}

} // namespace kestovane
